#include "app/core/base/json_file.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const QString& what, const QString& path, int err) {
    throw std::runtime_error(QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(err))).toStdString());
}

} // namespace

void replaceFileAtomic(const QString& path, const QByteArray& bytes, const TempSuffixSource& suffix) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) fail(QStringLiteral("Cannot create folder for"), path, errno);
    const uint32_t n = suffix ? suffix() : QRandomGenerator::global()->generate();
    const QString tmp = path + QLatin1Char('.') + QString::number(n, 16) + QStringLiteral(".tmp");
    const QByteArray tmpName = QFile::encodeName(tmp);
    const int fd = ::open(tmpName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) fail(QStringLiteral("Cannot write"), tmp, errno);
    auto cleanup = [&](const QString& what, int err) {
        ::close(fd);
        ::unlink(tmpName.constData());
        fail(what, path, err);
    };
    // Keep the mode of the file being replaced; new files get the usual 0644 (the secrets file sets 0600).
    struct stat st {};
    const mode_t mode = ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    if (::fchmod(fd, mode) != 0) cleanup(QStringLiteral("Cannot write"), errno);
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t w = ::write(fd, p, static_cast<size_t>(left));
        if (w < 0) {
            if (errno == EINTR) continue;
            cleanup(QStringLiteral("Cannot write"), errno);
        }
        p += w;
        left -= w;
    }
    if (::fsync(fd) != 0) cleanup(QStringLiteral("Cannot write"), errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpName.constData());
        fail(QStringLiteral("Cannot write"), path, err);
    }
    if (::rename(tmpName.constData(), QFile::encodeName(path).constData()) != 0) {
        const int err = errno;
        ::unlink(tmpName.constData());
        fail(QStringLiteral("Cannot replace"), path, err);
    }
}

QCoro::Task<void> writeJsonAtomic(QString path, const nlohmann::ordered_json& value, TempSuffixSource suffix) {
    // Encoded at the call, so later changes of the caller's objects do not reach this write. The write itself
    // is a small local file and completes before the task returns, so writes of one path land in call order.
    const std::string text = value.dump();
    replaceFileAtomic(path, QByteArray::fromStdString(text), suffix);
    co_return;
}
