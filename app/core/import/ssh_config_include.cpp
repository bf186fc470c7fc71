/*
 * Reads the files that one Include argument names, for the SSH config parser. includeFiles splits
 * the argument at its last slash or backslash and either reads the one named file or lists the
 * folder, keeping the regular files whose names match the glob, in sorted order. Every read goes
 * through readUtf8File, which refuses anything that is not a regular file, anything above the size
 * limit and any bytes that are not valid UTF-8. A single failure empties the whole result, so a
 * partly read include is never returned.
 */
#include "app/core/import/ssh_config_include.h"

#include "app/core/import/ssh_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>

namespace {

bool hasWildcard(const QString& s) {
    return s.contains(u'*') || s.contains(u'?');
}

std::optional<SshIncludedFile> readFile(const QString& file) {
    auto text = readUtf8File(file, kSshConfigMaxFileBytes);
    if (!text) return std::nullopt;
    // canonicalFilePath resolves links, giving the path the parser compares to skip a file that is
    // still being read.
    return SshIncludedFile{QFileInfo(file).canonicalFilePath(), std::move(*text)};
}

} // namespace

std::optional<QString> readUtf8File(const QString& file, qint64 maxBytes) {
    // A FIFO or a device would block the reader or never end.
    if (!QFileInfo(file).isFile()) return std::nullopt;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    if (f.size() > maxBytes) return std::nullopt;
    // Reading one byte past the limit catches a file that grew after size() was checked.
    const QByteArray bytes = f.read(maxBytes + 1);
    if (bytes.size() > maxBytes || f.error() != QFileDevice::NoError) return std::nullopt;
    // Stateless decoding checked with hasError rejects malformed UTF-8 instead of replacing it.
    QStringDecoder decode(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decode(bytes);
    if (decode.hasError()) return std::nullopt;
    return text;
}

QStringList includeReader(const QString& path) {
    QStringList texts;
    for (SshIncludedFile& f : includeFiles(path))
        texts.push_back(std::move(f.text));
    return texts;
}

std::vector<SshIncludedFile> includeFiles(const QString& path) {
    const qsizetype sep = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QString folder = sep < 0 ? QString() : path.left(sep + 1); // keeps its separator
    const QString name = sep < 0 ? path : path.mid(sep + 1);
    if (hasWildcard(folder)) return {};

    if (!hasWildcard(name)) {
        auto file = readFile(path);
        if (!file) return {};
        return {std::move(*file)};
    }

    QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (!dir.exists() || !dir.isReadable()) return {};
    const QRegularExpression re = globRegExp(name);
    // As glob(3) does, a wildcard does not match a leading "." (editor swap files, ".DS_Store").
    const bool dotsToo = name.startsWith(u'.');
    QStringList files;
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort)) {
        const QString fileName = fi.fileName();
        if (fileName.startsWith(u'.') && !dotsToo) continue;
        if (!re.match(fileName).hasMatch()) continue;
        if (!fi.isFile()) continue; // only regular files count: a FIFO or a device would never end
        files.push_back(folder + fileName);
        // The check runs inside the loop, so a huge folder gives up at the 257th match.
        if (files.size() > kSshConfigMaxIncludedFiles) return {};
    }
    std::sort(files.begin(), files.end()); // by UTF-16 code unit, not by locale
    std::vector<SshIncludedFile> out;
    for (const QString& f : files) {
        auto file = readFile(f);
        if (!file) return {};
        out.push_back(std::move(*file));
    }
    return out;
}
