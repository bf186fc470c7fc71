// The "nuvrel" URL protocol on a freedesktop desktop: a desktop entry "nuvrelssh.desktop" in the user's
// applications folder that opens links with the running executable, and the scheme's default in the
// user's "mimeapps.list". Idempotent (an unchanged file is not rewritten); writes nothing outside the
// user's data and config folders. Run at every start that was not handed to another instance.
#pragma once

#include <QString>

namespace nuvrel::runner {

struct XdgFolders {
    QString dataHome;   // $XDG_DATA_HOME, else ~/.local/share
    QString configHome; // $XDG_CONFIG_HOME, else ~/.config
    static XdgFolders fromEnvironment();
};

inline constexpr const char* desktopEntryName = "nuvrelssh.desktop";

// One Exec= argument quoted by the Desktop Entry rules; empty when the text cannot be one (control
// characters).
QString quotedExecArgument(const QString& argument);
QString desktopEntryText(const QString& executablePath);
// mimeapps.list with the scheme's default set, every other line kept.
QString withSchemeDefault(const QString& mimeApps);

// false when a file could not be written (or the path cannot be quoted); start-up goes on either way.
bool registerUrlScheme(const QString& executablePath,
                       const XdgFolders& folders = XdgFolders::fromEnvironment());

} // namespace nuvrel::runner
