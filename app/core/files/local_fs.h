// This computer's disk as an Fs. Every system call runs on a worker of the Qt thread pool, so a slow disk
// never holds the UI thread; results come back to the UI thread.
#pragma once

#include "app/core/files/fs.h"

class LocalFs : public Fs {
  public:
    // Chunk size of reads.
    static constexpr qsizetype chunkBytes = 256 * 1024;

    PathKind kind() const override { return localPathKind(); }
    bool keepsModes() const override { return false; }
    QCoro::Task<std::vector<FsEntry>> list(QString path) override;
    QCoro::Task<std::optional<FsEntry>> stat(QString path) override;
    QCoro::Task<std::optional<FsEntry>> lstat(QString path) override;
    QCoro::Task<QString> resolve(QString path) override;
    QCoro::Task<std::unique_ptr<FsReader>> openRead(QString path) override;
    QCoro::Task<std::unique_ptr<FsWriter>> openReplace(QString target) override;
    QCoro::Task<void> mkdir(QString path, std::optional<uint32_t> mode = std::nullopt) override;
    QCoro::Task<void> rename(QString from, QString to) override;
    QCoro::Task<void> remove(QString path) override;
    QCoro::Task<void> chmod(QString path, uint32_t mode) override;
    QCoro::Task<QString> home() override;
};
