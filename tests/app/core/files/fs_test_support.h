// Small helpers the file-system tests share: local files in and out, random content, a folder closed to new
// files, the code of an FsError, a writer fed.
#pragma once

#include "app/core/files/fs.h"
#include "app/core/files/fs_error.h"
#include "app/core/files/transfer_queue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

inline void put(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(content), content.size()) << path.toStdString();
    ASSERT_TRUE(f.flush()) << path.toStdString();
}

inline QByteArray get(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline QByteArray randomContent(qsizetype n) {
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(b.data()), n / 4);
    return b;
}

// Closes a folder to new files for this process: root writes anywhere, so for root the folder is made
// immutable (which binds root too); for anyone else its write permission goes. Returns the undo.
inline std::function<void()> lockFolder(const QString& dir) {
    const QByteArray p = QFile::encodeName(dir);
    if (::geteuid() != 0) {
        EXPECT_EQ(::chmod(p.constData(), 0555), 0);
        return [p] { ::chmod(p.constData(), 0755); };
    }
    auto setImmutable = [p](bool on) {
        int fd = ::open(p.constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0) ::close(fd);
        return ok;
    };
    EXPECT_TRUE(setImmutable(true)) << "the immutable flag could not be set on " << p.constData();
    return [setImmutable] { setImmutable(false); };
}

inline FsError::Code codeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const FsError& e) {
        return e.code();
    }
    ADD_FAILURE() << "no FsError";
    return FsError::Code::io;
}

// The code of a job's error (io for an error of another kind); none while the job has none.
inline std::optional<FsError::Code> errorCode(const TransferJob& job) {
    if (!job.error) return std::nullopt;
    try {
        std::rethrow_exception(job.error);
    } catch (const FsError& e) {
        return e.code();
    } catch (...) {
    }
    return FsError::Code::io;
}

inline QCoro::Task<void> writeAll(FsWriter& w, QList<QByteArray> parts) {
    for (const QByteArray& p : parts)
        co_await w.write(p);
}
