// Small helpers the file-system tests share: local files in and out, the code of an FsError, a writer fed.
#pragma once

#include "app/core/files/fs.h"
#include "app/core/files/fs_error.h"
#include "app/core/files/transfer_queue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

inline void put(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

inline QByteArray get(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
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
