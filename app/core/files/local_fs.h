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
    NUVREL_FS_OPERATIONS;
};
