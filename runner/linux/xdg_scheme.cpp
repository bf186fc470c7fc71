/*
 * Registers the nuvrel URL scheme for the current user. It builds a desktop entry whose Exec line
 * runs the given executable and merges the scheme's default into mimeapps.list. Each file is
 * written only when its bytes change. A path containing control characters yields no entry at all.
 */
#include "runner/linux/xdg_scheme.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace nuvrel::runner {

namespace {

const QString schemeKey = QStringLiteral("x-scheme-handler/nuvrel");
const QString defaultsGroup = QStringLiteral("[Default Applications]");

// Only absolute values count; a relative one is ignored as the base directory rules say.
QString absoluteOr(const char* variable, const QString& fallback) {
    const QString v = qEnvironmentVariable(variable);
    // An unset variable gives an empty string, which is not absolute, so the fallback is used.
    return QDir::isAbsolutePath(v) ? v : fallback;
}

bool writeIfChanged(const QString& path, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    QFile current(path);
    // Identical bytes count as success without touching the file; a missing or unreadable file
    // falls through to the write.
    if (current.open(QIODevice::ReadOnly) && current.readAll() == bytes) return true;
    current.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    // QSaveFile renames a temporary file on commit, so a failed write leaves the old file intact.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(bytes);
    return out.commit();
}

} // namespace

XdgFolders XdgFolders::fromEnvironment() {
    const QString home = QDir::homePath();
    return {absoluteOr("XDG_DATA_HOME", home + QStringLiteral("/.local/share")),
            absoluteOr("XDG_CONFIG_HOME", home + QStringLiteral("/.config"))};
}

QString quotedExecArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    for (QChar c : argument) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return {};
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
        if (c == QLatin1Char('%')) quoted += QLatin1Char('%'); // "%%" is a literal percent sign
    }
    quoted += QLatin1Char('"');
    // The value is a string first: its own escape turns every backslash into two.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return quoted;
}

QString desktopEntryText(const QString& executablePath) {
    const QString exec = quotedExecArgument(executablePath);
    // The empty text makes registerUrlScheme return false without writing anything.
    if (exec.isEmpty()) return {};
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Nuvrel SSH\n"
                          "Exec=%1 %u\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "MimeType=x-scheme-handler/nuvrel;\n")
        .arg(exec);
}

QString withSchemeDefault(const QString& mimeApps) {
    const QString entry = schemeKey + QLatin1Char('=') + QLatin1String(desktopEntryName);
    QStringList lines = mimeApps.split(QLatin1Char('\n'));
    // Drops the empty element left by a trailing newline; the join below adds exactly one back.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    qsizetype group = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString t = lines[i].trimmed();
        if (t == defaultsGroup) {
            group = i;
            continue;
        }
        if (t.startsWith(QLatin1Char('['))) {
            if (group >= 0) {
                qsizetype at = i;
                // Inserts before the blank lines ahead of the next group. For "[Default
                // Applications]", "a=b", "", "[X]", the entry lands at index 2.
                while (at > group + 1 && lines[at - 1].trimmed().isEmpty())
                    --at;
                lines.insert(at, entry);
                return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
            }
            continue;
        }
        // Reached only inside the defaults group, because a later group header returns first; an
        // existing scheme line is replaced in place.
        if (group >= 0 && t.section(QLatin1Char('='), 0, 0).trimmed() == schemeKey) {
            lines[i] = entry;
            return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
        }
    }
    // With no defaults group, one is appended, after a blank line unless the text is empty or
    // already ends blank.
    if (group < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
        lines << defaultsGroup;
    }
    lines << entry;
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool registerUrlScheme(const QString& executablePath, const XdgFolders& folders) {
    const QString entry = desktopEntryText(executablePath);
    if (entry.isEmpty() || folders.dataHome.isEmpty() || folders.configHome.isEmpty()) return false;
    const bool wroteEntry = writeIfChanged(
        folders.dataHome + QStringLiteral("/applications/") + QLatin1String(desktopEntryName), entry);
    const QString listPath = folders.configHome + QStringLiteral("/mimeapps.list");
    QString list;
    QFile in(listPath);
    if (in.open(QIODevice::ReadOnly)) list = QString::fromUtf8(in.readAll());
    in.close();
    // Both files are attempted; a missing mimeapps.list reads as empty and gains only the defaults
    // group.
    return writeIfChanged(listPath, withSchemeDefault(list)) && wroteEntry;
}

} // namespace nuvrel::runner
