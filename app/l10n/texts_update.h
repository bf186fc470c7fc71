// The texts of updates (app/ui/update): the banner, the settings rows and the question before installing.
#pragma once

#include "app/l10n/app_localizations.h"

class UpdateTexts : public AreaTexts {
#if 0 // lupdate reads this: the texts keep the context "AppLocalizations" of the one catalogue.
    Q_DECLARE_TR_FUNCTIONS(AppLocalizations)
#endif
  public:
    using AreaTexts::AreaTexts;

    // Updates: the banner, the settings rows and the question before installing.
    QString updateIdle() const;
    QString updateChecking() const;
    QString updateUpToDate() const;
    QString updateAvailable(const QString& label) const;
    QString updateDownloading(int percent) const;
    QString updateInstalling() const;
    QString updateOpened() const;
    QString updateErrorSignature() const;
    QString updateErrorChecksum() const;
    QString updateErrorInstall() const;
    QString updateErrorNetwork() const;
    QString updateLater() const;
    QString updateDownloadAndInstall() const;
    QString updateOpenDownloadPage() const;
    QString updateNoInstaller() const;
    QString updateCheckSwitch() const;
    QString updateFromStore() const;
    QString updateTestBuild() const;
    QString updateAutoInstall() const;
    QString updateAutoInstallHint() const;
    QString updateCheckNow() const;
    QString updateCloseTabsText() const;
    QString updateCancel() const;
};
