#include "app/core/files/fs.h"

#include <QRandomGenerator>

namespace {
const QLatin1String tempMark(".nvpart-");
}

bool fsOrder(const FsEntry& a, const FsEntry& b) {
    if (a.isDir != b.isDir) return a.isDir;
    return a.name.toLower() < b.name.toLower();
}

QString temporarySibling(PathKind kind, const QString& target) {
    QString suffix = QString::number(QRandomGenerator::global()->generate64(), 36);
    QString name = QLatin1Char('.') + fspath::basename(kind, target) + tempMark + suffix;
    return fspath::join(kind, fspath::parent(kind, target), name);
}

bool isTemporarySibling(const QString& name) {
    return name.startsWith(QLatin1Char('.')) && name.contains(tempMark);
}
