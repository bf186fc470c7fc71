/*
 * Shows an offer to update above the host list. The widgets are created once in the constructor.
 * rebuild() decides whether the banner is visible and refreshes its texts, icon, progress and
 * buttons. It runs on each updater change, on language or palette changes, and after "Later".
 * dismissed_ holds the label of the version last dismissed, so an offer stays hidden until the
 * manifest carries a different label.
 */
#include "app/ui/update/update_banner.h"

#include "app/core/base/spawn.h"
#include "app/core/update/desktop_updater.h"
#include "app/l10n/texts_update.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"
#include "app/ui/update/update_icons.h"
#include "app/ui/update/update_install.h"
#include "app/ui/update/update_texts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int bannerIconSize = 28;

// The statuses in which the banner stays up. Idle, checking and upToDate hide it.
bool offersUpdate(UpdateStatus s) {
    return s == UpdateStatus::available || s == UpdateStatus::downloading || s == UpdateStatus::installing ||
           s == UpdateStatus::opened || s == UpdateStatus::failed;
}

} // namespace

UpdateBanner::UpdateBanner(DesktopUpdater& updater, QWidget* parent)
    : QFrame(parent), updater_(updater), icon_(new QLabel(this)), title_(kit::plainLabel({}, this)),
      status_(kit::plainLabel({}, this)), progress_(new QProgressBar(this)),
      later_(kit::makeButton({}, kit::ButtonStyle::text, this)),
      install_(kit::makeButton({}, kit::ButtonStyle::filled, this)) {
    setObjectName(QStringLiteral("updateBanner"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addWidget(icon_, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    title_->setWordWrap(true);
    status_->setWordWrap(true);
    // The range 0..1000 matches the scaling in rebuild(): a progress of 0.4235 gives the value
    // 423.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(6);
    column->addWidget(title_);
    column->addWidget(status_);
    column->addWidget(progress_);
    row->addLayout(column, 1);
    row->addWidget(later_, 0, Qt::AlignVCenter);
    row->addWidget(install_, 0, Qt::AlignVCenter);
    later_->setObjectName(QStringLiteral("updateLater"));
    install_->setObjectName(QStringLiteral("updateInstall"));

    connect(later_, &QPushButton::clicked, this, [this] {
        // With no manifest, nothing is remembered, but the banner is still redrawn.
        if (updater_.manifest()) dismissed_ = updater_.manifest()->label();
        rebuild();
    });
    connect(install_, &QPushButton::clicked, this, [this] { spawn(askAndInstallUpdate(this, updater_)); });
    connect(&updater_, &DesktopUpdater::changed, this, &UpdateBanner::rebuild);
    rebuild();
}

void UpdateBanner::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    // The texts and the icon colour depend on the language and the palette, so both kinds of
    // change redraw the banner.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) rebuild();
}

void UpdateBanner::rebuild() {
    const auto& manifest = updater_.manifest();
    const bool show =
        updater_.enabled() && manifest && manifest->label() != dismissed_ && offersUpdate(updater_.status());
    setVisible(show);
    if (!show) return;
    const UpdateTexts l;
    // The icon is drawn again in the palette's highlight colour on every rebuild.
    icon_->setPixmap(updateSignIcon(UpdateSign::update, palette().color(QPalette::Highlight), bannerIconSize)
                         .pixmap(bannerIconSize, bannerIconSize));
    kit::setPlainText(title_, l.updateAvailable(manifest->label()));
    const bool available = updater_.status() == UpdateStatus::available;
    // While a version is only available, the title already says so, so the status line is hidden.
    status_->setVisible(!available);
    if (!available) kit::setPlainText(status_, updateStatusText(l, updater_));
    progress_->setVisible(updater_.status() == UpdateStatus::downloading);
    progress_->setValue(static_cast<int>(updater_.progress() * 1000));
    later_->setText(kit::escapeMnemonics(l.updateLater()));
    install_->setText(kit::escapeMnemonics(updater_.hasInstaller() ? l.updateDownloadAndInstall()
                                                                   : l.updateOpenDownloadPage()));
    // Both buttons stay disabled while the updater is busy, so a second install or a dismissal
    // cannot start mid-operation.
    later_->setEnabled(!updater_.busy());
    install_->setEnabled(!updater_.busy());
}
