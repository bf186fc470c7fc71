#include "app/core/import/ssh_config_include.h"

#include "app/core/import/ssh_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>

namespace {

std::optional<QString> readUtf8(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    if (f.size() > kSshConfigMaxFileBytes) return std::nullopt;
    const QByteArray bytes = f.read(kSshConfigMaxFileBytes + 1);
    if (bytes.size() > kSshConfigMaxFileBytes || f.error() != QFileDevice::NoError) return std::nullopt;
    QStringDecoder decode(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decode(bytes);
    if (decode.hasError()) return std::nullopt;
    return text;
}

bool hasWildcard(const QString& s) {
    return s.contains(u'*') || s.contains(u'?');
}

} // namespace

QStringList includeReader(const QString& path) {
    const qsizetype sep = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QString folder = sep < 0 ? QString() : path.left(sep + 1); // keeps its separator
    const QString name = sep < 0 ? path : path.mid(sep + 1);
    if (hasWildcard(folder)) return {};

    if (!hasWildcard(name)) {
        if (!QFileInfo(path).isFile()) return {};
        const auto text = readUtf8(path);
        if (!text) return {};
        return {*text};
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
        files.push_back(folder + fileName);
        if (files.size() > kSshConfigMaxIncludedFiles) return {};
    }
    std::sort(files.begin(), files.end()); // by UTF-16 code unit, not by locale
    QStringList texts;
    for (const QString& f : files) {
        const auto text = readUtf8(f);
        if (!text) return {};
        texts.push_back(*text);
    }
    return texts;
}
