#include "app/ui/update/update_settings_tiles.h"

#include "app/core/base/spawn.h"
#include "app/core/update/desktop_updater.h"
#include "app/l10n/app_localizations.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"
#include "app/ui/update/update_icons.h"
#include "app/ui/update/update_install.h"
#include "app/ui/update/update_texts.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int iconSize = 22;

// A row: sign, title over a caption line, and the control at its end.
QWidget* makeRow(QWidget* parent, QLabel* icon, QLabel* title, QLabel* line, QWidget* control,
                 QFrame* row = nullptr) {
    if (!row) row = new QFrame(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(16, 8, 16, 8);
    h->setSpacing(16);
    icon->setParent(row);
    icon->setFixedSize(iconSize, iconSize);
    h->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title->setParent(row);
    line->setParent(row);
    line->setWordWrap(true);
    kit::setTextRole(line, kit::TextRole::caption);
    texts->addWidget(title);
    texts->addWidget(line);
    h->addLayout(texts, 1);
    if (control) {
        control->setParent(row);
        h->addWidget(control, 0, Qt::AlignVCenter);
    }
    return row;
}

// The "Check now" row answers a click or Enter/Space anywhere on it.
class TapRow : public QFrame {
  public:
    TapRow(QWidget* parent, std::function<void()> onTap) : QFrame(parent), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap_();
        QFrame::mouseReleaseEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)
            onTap_();
        else
            QFrame::keyPressEvent(e);
    }

  private:
    std::function<void()> onTap_;
};

} // namespace

AppSettings::ServiceHook updaterSettingsHook(DesktopUpdater& updater) {
    return [&updater](const AppSettings& s) {
        updater.autoInstall = s.autoInstallUpdates;
        updater.setAutoCheck(s.checkUpdates);
    };
}

UpdateSettingsTiles::UpdateSettingsTiles(AppSettings& settings, DesktopUpdater& updater, QWidget* parent)
    : QWidget(parent), settings_(settings), updater_(updater), check_(new QCheckBox(this)),
      checkTitle_(kit::plainLabel({}, this)), checkLine_(kit::plainLabel({}, this)),
      checkIcon_(new QLabel(this)), auto_(new QCheckBox(this)), autoTitle_(kit::plainLabel({}, this)),
      autoLine_(kit::plainLabel({}, this)), autoIcon_(new QLabel(this)), nowTitle_(kit::plainLabel({}, this)),
      nowLine_(kit::plainLabel({}, this)), nowIcon_(new QLabel(this)),
      nowInstall_(kit::makeButton({}, kit::ButtonStyle::filled, this)) {
    setObjectName(QStringLiteral("updateTiles"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    check_->setObjectName(QStringLiteral("updateCheckSwitch"));
    auto_->setObjectName(QStringLiteral("updateAutoSwitch"));
    nowInstall_->setObjectName(QStringLiteral("updateCheckNowInstall"));
    column->addWidget(makeRow(this, checkIcon_, checkTitle_, checkLine_, check_));
    autoRow_ = makeRow(this, autoIcon_, autoTitle_, autoLine_, auto_);
    column->addWidget(autoRow_);
    nowRow_ = new TapRow(this, [this] { tapCheckNow(); });
    nowRow_->setObjectName(QStringLiteral("updateCheckNow"));
    column->addWidget(makeRow(this, nowIcon_, nowTitle_, nowLine_, nowInstall_, nowRow_));

    connect(check_, &QCheckBox::clicked, this,
            [this](bool on) { spawn(settings_.update([on](AppSettings& s) { s.checkUpdates = on; })); });
    connect(auto_, &QCheckBox::clicked, this, [this](bool on) {
        spawn(settings_.update([on](AppSettings& s) { s.autoInstallUpdates = on; }));
    });
    connect(nowInstall_, &QPushButton::clicked, this, [this] { spawn(askAndInstallUpdate(this, updater_)); });
    connect(&settings_, &AppSettings::changed, this, &UpdateSettingsTiles::rebuild);
    connect(&updater_, &DesktopUpdater::changed, this, &UpdateSettingsTiles::rebuild);
    rebuild();
}

void UpdateSettingsTiles::tapCheckNow() {
    if (!updater_.enabled() || updater_.busy()) return;
    spawn(updater_.check());
}

void UpdateSettingsTiles::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) rebuild();
}

void UpdateSettingsTiles::rebuild() {
    const auto& l = AppLocalizations::current();
    const QColor ink = palette().color(QPalette::WindowText);
    checkIcon_->setPixmap(updateSignIcon(UpdateSign::update, ink, iconSize).pixmap(iconSize, iconSize));
    autoIcon_->setPixmap(updateSignIcon(UpdateSign::restart, ink, iconSize).pixmap(iconSize, iconSize));
    nowIcon_->setPixmap(updateSignIcon(UpdateSign::refresh, ink, iconSize).pixmap(iconSize, iconSize));

    const bool enabled = updater_.enabled();
    kit::setPlainText(checkTitle_, l.updateCheckSwitch());
    kit::setPlainText(checkLine_, enabled                   ? l.updateIdle()
                                  : updater_.storeManaged() ? l.updateFromStore()
                                                            : l.updateTestBuild());
    check_->setAccessibleName(l.updateCheckSwitch());
    check_->setChecked(enabled && settings_.checkUpdates);
    check_->setEnabled(enabled);

    autoRow_->setVisible(updater_.canAutoInstall());
    kit::setPlainText(autoTitle_, l.updateAutoInstall());
    kit::setPlainText(autoLine_, l.updateAutoInstallHint());
    auto_->setAccessibleName(l.updateAutoInstall());
    auto_->setChecked(settings_.checkUpdates && settings_.autoInstallUpdates);
    auto_->setEnabled(settings_.checkUpdates);

    nowRow_->setVisible(enabled);
    kit::setPlainText(nowTitle_, l.updateCheckNow());
    const bool idle = updater_.status() == UpdateStatus::idle;
    nowLine_->setVisible(!idle);
    if (!idle) kit::setPlainText(nowLine_, updateStatusText(l, updater_));
    nowInstall_->setVisible(updater_.status() == UpdateStatus::available);
    nowInstall_->setText(kit::escapeMnemonics(l.updateDownloadAndInstall()));
}
