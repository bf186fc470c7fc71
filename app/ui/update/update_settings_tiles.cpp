/*
 * Builds the three update rows for the settings page and keeps them in step with AppSettings and
 * DesktopUpdater. Switch clicks only write the setting. The settings' change signal then calls
 * rebuild(), which sets every text, icon, checked state and visibility from the two sources.
 * updaterSettingsHook passes the settings on to the updater.
 */
#include "app/ui/update/update_settings_tiles.h"

#include "app/core/base/spawn.h"
#include "app/core/update/desktop_updater.h"
#include "app/l10n/texts_update.h"
#include "app/ui/kit/icons.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"
#include "app/ui/kit/tile.h"
#include "app/ui/update/update_icons.h"
#include "app/ui/update/update_install.h"
#include "app/ui/update/update_texts.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int tileIconSize = 22;

// A row: sign, title over a caption line, and the control at its end.
kit::Tile* makeRow(QWidget* parent, QLabel* icon, QWidget* control) {
    // Every row's icon gets the same fixed size, whatever its pixmap.
    auto* row = new kit::Tile(kit::TileDensity::roomy, parent);
    icon->setFixedSize(tileIconSize, tileIconSize);
    row->addLeading(icon);
    row->addTrailing(control);
    return row;
}

} // namespace

AppSettings::ServiceHook updaterSettingsHook(DesktopUpdater& updater) {
    // Captures the updater by reference, so the updater has to outlive the hook.
    return [&updater](const AppSettings& s) {
        updater.autoInstall = s.autoInstallUpdates;
        updater.setAutoCheck(s.checkUpdates);
    };
}

UpdateSettingsTiles::UpdateSettingsTiles(AppSettings& settings, DesktopUpdater& updater, QWidget* parent)
    : QWidget(parent), settings_(settings), updater_(updater), check_(new QCheckBox(this)),
      checkIcon_(new QLabel(this)), auto_(new QCheckBox(this)), autoIcon_(new QLabel(this)),
      nowIcon_(new QLabel(this)), nowInstall_(kit::makeButton({}, kit::ButtonStyle::filled, this)) {
    setObjectName(QStringLiteral("updateTiles"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    check_->setObjectName(QStringLiteral("updateCheckSwitch"));
    auto_->setObjectName(QStringLiteral("updateAutoSwitch"));
    nowInstall_->setObjectName(QStringLiteral("updateCheckNowInstall"));
    checkRow_ = makeRow(this, checkIcon_, check_);
    column->addWidget(checkRow_);
    autoRow_ = makeRow(this, autoIcon_, auto_);
    column->addWidget(autoRow_);
    // The "Check now" row answers a click or Enter/Space anywhere on it.
    nowRow_ = makeRow(this, nowIcon_, nowInstall_);
    nowRow_->setObjectName(QStringLiteral("updateCheckNow"));
    // A click anywhere on the row runs tapCheckNow, not only a click on the trailing button.
    nowRow_->setClickable(true);
    connect(nowRow_, &kit::Tile::clicked, this, &UpdateSettingsTiles::tapCheckNow);
    column->addWidget(nowRow_);

    // Connected to clicked rather than toggled. The setChecked calls in rebuild() do not emit
    // clicked, so they never write back into the settings.
    connect(check_, &QCheckBox::clicked, this,
            [this](bool on) { spawn(settings_.update([on](AppSettings& s) { s.checkUpdates = on; })); });
    connect(auto_, &QCheckBox::clicked, this, [this](bool on) {
        spawn(settings_.update([on](AppSettings& s) { s.autoInstallUpdates = on; }));
    });
    connect(nowInstall_, &QPushButton::clicked, this, [this] { spawn(askAndInstallUpdate(this, updater_)); });
    // Both settings and updater changes lead to a full rebuild().
    connect(&settings_, &AppSettings::changed, this, &UpdateSettingsTiles::rebuild);
    connect(&updater_, &DesktopUpdater::changed, this, &UpdateSettingsTiles::rebuild);
    rebuild();
}

void UpdateSettingsTiles::tapCheckNow() {
    // Nothing happens when updates are disabled or an operation is already running.
    if (!updater_.enabled() || updater_.busy()) return;
    spawn(updater_.check());
}

QLabel* UpdateSettingsTiles::checkLine() const {
    return checkRow_->subtitleLabel();
}

QWidget* UpdateSettingsTiles::autoRow() const {
    return autoRow_;
}

QWidget* UpdateSettingsTiles::checkNowRow() const {
    return nowRow_;
}

QLabel* UpdateSettingsTiles::checkNowLine() const {
    return nowRow_->subtitleLabel();
}

void UpdateSettingsTiles::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) rebuild();
}

void UpdateSettingsTiles::rebuild() {
    const UpdateTexts l;
    const QColor ink = kit::iconColor(this);
    checkIcon_->setPixmap(
        updateSignIcon(UpdateSign::update, ink, tileIconSize).pixmap(tileIconSize, tileIconSize));
    autoIcon_->setPixmap(
        updateSignIcon(UpdateSign::restart, ink, tileIconSize).pixmap(tileIconSize, tileIconSize));
    nowIcon_->setPixmap(
        updateSignIcon(UpdateSign::refresh, ink, tileIconSize).pixmap(tileIconSize, tileIconSize));

    const bool enabled = updater_.enabled();
    // The caption explains the switch state. When enabled, it shows the idle text or notes a
    // missing installer. When disabled, it says updates come from the store, or otherwise that
    // this is a test build.
    checkRow_->setTexts(l.updateCheckSwitch(),
                        enabled ? (updater_.hasInstaller() ? l.updateIdle() : l.updateNoInstaller())
                        : updater_.storeManaged() ? l.updateFromStore()
                                                  : l.updateTestBuild());
    check_->setAccessibleName(l.updateCheckSwitch());
    // The switch shows on only when updates are enabled, and it cannot be changed while they are
    // disabled. The stored setting is left as it is.
    check_->setChecked(enabled && settings_.checkUpdates);
    check_->setEnabled(enabled);

    // The row is hidden entirely where automatic install is not possible.
    autoRow_->setVisible(updater_.canAutoInstall());
    autoRow_->setTexts(l.updateAutoInstall(), l.updateAutoInstallHint());
    auto_->setAccessibleName(l.updateAutoInstall());
    // The switch shows off and is greyed while checks are off, but the stored autoInstallUpdates
    // value is kept.
    auto_->setChecked(settings_.checkUpdates && settings_.autoInstallUpdates);
    auto_->setEnabled(settings_.checkUpdates);

    nowRow_->setVisible(enabled);
    const bool idle = updater_.status() == UpdateStatus::idle;
    // The caption is empty while idle; otherwise it shows the current status.
    nowRow_->setTexts(l.updateCheckNow(), idle ? QString() : updateStatusText(l, updater_));
    // The install button appears only while a version is available.
    nowInstall_->setVisible(updater_.status() == UpdateStatus::available);
    nowInstall_->setText(kit::escapeMnemonics(updater_.hasInstaller() ? l.updateDownloadAndInstall()
                                                                      : l.updateOpenDownloadPage()));
}
