/*
 * Returns the texts of the update flow by passing fixed source strings to tr. These cover the
 * state lines from idle through checking, downloading and installing, a line per failure kind, the
 * buttons of the question before installing, and the settings rows. Only updateAvailable and
 * updateDownloading take values, which they fill with arg; the rest return their text as the
 * catalogue gives it.
 */
#include "app/l10n/texts_update.h"

// ---- Updates: the banner, the settings rows and the question before installing ----

QString UpdateTexts::updateIdle() const {
    return tr("At start and every 12 hours. Only signed updates are installed.");
}
QString UpdateTexts::updateChecking() const {
    return tr("Checking for updates…");
}
QString UpdateTexts::updateUpToDate() const {
    return tr("You have the latest version");
}
QString UpdateTexts::updateAvailable(const QString& label) const {
    return tr("New version %1 is available").arg(label);
}
QString UpdateTexts::updateDownloading(int percent) const {
    // arg replaces only %1. The % after it is not followed by a digit, so it stays a literal
    // percent sign: 42 gives "Downloading update… 42%".
    return tr("Downloading update… %1%").arg(percent);
}
QString UpdateTexts::updateInstalling() const {
    return tr("Installing update…");
}
QString UpdateTexts::updateOpened() const {
    return tr("The installer is open — drag Nuvrel SSH to Applications.");
}
QString UpdateTexts::updateErrorSignature() const {
    return tr("Invalid update signature — nothing was installed");
}
QString UpdateTexts::updateErrorChecksum() const {
    return tr("The download is damaged (checksum) — nothing was installed");
}
QString UpdateTexts::updateErrorInstall() const {
    return tr("The installer failed — download the new version from the website");
}
QString UpdateTexts::updateErrorNetwork() const {
    return tr("Could not reach the update server");
}
QString UpdateTexts::updateLater() const {
    return tr("Later");
}
QString UpdateTexts::updateDownloadAndInstall() const {
    return tr("Download and install");
}
QString UpdateTexts::updateOpenDownloadPage() const {
    return tr("Open the download page");
}
QString UpdateTexts::updateNoInstaller() const {
    return tr("There is no installer for this system: new versions are on the download page.");
}
QString UpdateTexts::updateCheckSwitch() const {
    return tr("Check for updates");
}
QString UpdateTexts::updateFromStore() const {
    return tr("Updates come from the store this app was installed from");
}
QString UpdateTexts::updateTestBuild() const {
    return tr("Automatic updates are turned off in this test build");
}
QString UpdateTexts::updateAutoInstall() const {
    return tr("Install automatically at start");
}
QString UpdateTexts::updateAutoInstallHint() const {
    return tr("When no session is open; the app restarts in the new version.");
}
QString UpdateTexts::updateCheckNow() const {
    return tr("Check now");
}
QString UpdateTexts::updateCloseTabsText() const {
    // Body of the question before installing. Its choices are updateDownloadAndInstall and
    // updateCancel, and it names what the restart does to tabs, transfers and the two kinds of
    // session.
    return tr("Installing the update closes every open tab and file transfer. Agent sessions keep "
              "running on "
              "the server; plain SSH shells end.");
}
QString UpdateTexts::updateCancel() const {
    return tr("Cancel");
}
