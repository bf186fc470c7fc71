/*
 * Starts an update install, first asking whether all terminal tabs may be closed when an installer
 * will run and a tabs screen exists. If the answer is no, or the context widget is destroyed
 * during the dialog, nothing is installed.
 */
#include "app/ui/update/update_install.h"

#include "app/core/update/desktop_updater.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/texts_terminal.h"
#include "app/l10n/texts_update.h"
#include "app/ui/kit/dialog.h"
#include "app/ui/terminal/terminal_tabs.h"

#include <QPointer>

QCoro::Task<void> askAndInstallUpdate(QWidget* context, DesktopUpdater& updater) {
    const Texts<TerminalTexts, UpdateTexts> l;
    // Only an installer closes the tabs; the download page leaves them.
    if (updater.hasInstaller() && TerminalTabsScreen::current()) {
        QPointer<QWidget> alive(context);
        const bool yes = co_await kit::confirm(context, l.tabsCloseAllTitle(), l.updateCloseTabsText(),
                                               l.updateCancel(), l.updateDownloadAndInstall());
        if (!yes || !alive) co_return;
    }
    // The updater receives the current locale name.
    co_await updater.install(AppLocalizations::current().localeName());
}
