// Reader of the OpenSSH client configuration: turns the text of "~/.ssh/config" (and the files it includes)
// into one ImportedServer per concrete Host alias, with what OpenSSH would use for that alias. Pure text
// processing; the only file access is through the include reader it is given.
#pragma once

#include "app/core/import/imported_server.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QRegularExpression;

// One file that an Include argument names: its path as the file system resolves it (links followed), and
// its text.
struct SshIncludedFile {
    QString path;
    QString text;
};
// The files that one Include argument names (after ~ and ~/.ssh expansion); an empty list when they cannot
// all be read.
using SshIncludeReader = std::function<std::vector<SshIncludedFile>(const QString& path)>;

// Limits that keep a hostile or broken configuration from running away.
inline constexpr int kSshConfigMaxDepth = 8;                           // Include nesting below the main file
inline constexpr qsizetype kSshConfigMaxLineLength = 16 * 1024;        // longer lines are skipped
inline constexpr qint64 kSshConfigMaxFileBytes = 1024 * 1024;          // larger included files are not read
inline constexpr int kSshConfigMaxIncludedFiles = 256;                 // included texts per parse
inline constexpr qint64 kSshConfigMaxIncludedChars = 16 * 1024 * 1024; // included text per parse
inline constexpr int kSshConfigMaxForwards = 1024;                     // forwards per server

// Never throws on the content: what cannot be used is skipped or falls back to its default. `home` may be "".
std::vector<ImportedServer> parseSshConfig(const QString& text, const QString& home);
// `path` is where `text` was read from: a file that includes a file still being read is skipped.
std::vector<ImportedServer> parseSshConfig(const QString& text, const QString& home,
                                           const SshIncludeReader& read, const QString& path = {});

// The words of one line as OpenSSH splits them: blanks separate, single and double quotes group, a backslash
// escapes a quote, a backslash or (outside quotes) a blank, one "=" may separate the keyword from the first
// argument, and a word that begins with "#" ends the line.
QStringList sshConfigWords(QStringView line);

// OpenSSH host patterns ("*", "?", "!" negation), compared without regard to letter case.
bool hostPatternsMatch(const QStringList& patterns, const QString& alias);

// "*" any run, "?" one character, everything else literal; anchored at both ends.
QRegularExpression globRegExp(const QString& glob, bool caseSensitive = true);

// The forward of a LocalForward, RemoteForward or DynamicForward line (keyword in lower case), or null.
PortForwardPtr sshConfigForward(const QString& keyword, const QStringList& arguments);

// "~" becomes `home`, "~/rest" becomes `home` + "/rest"; anything else is returned unchanged.
QString tilde(const QString& path, const QString& home);
