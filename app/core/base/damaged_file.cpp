#include "app/core/base/damaged_file.h"

#include "app/core/base/diag.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

QCoro::Task<bool> loadOrSetAside(QString file, std::function<QCoro::Task<void>()> read,
                                 std::function<qint64()> nowMs) {
    QString problem;
    try {
        co_await read();
        co_return true;
    } catch (const std::exception& e) {
        problem = QString::fromUtf8(e.what());
    }
    const qint64 now = nowMs ? nowMs() : QDateTime::currentMSecsSinceEpoch();
    const QString aside = file + QStringLiteral(".damaged-") + QString::number(now);
    Diag::log(
        QStringLiteral("%1 unreadable (%2), kept as %3").arg(QFileInfo(file).fileName(), problem, aside));
    if (!QFile::copy(file, aside))
        throw std::runtime_error(
            QStringLiteral("Cannot keep the damaged file %1 as %2").arg(file, aside).toStdString());
    co_return false;
}
