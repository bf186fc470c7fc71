// This computer's disk as an Fs. Every system call runs on a worker of the Qt thread pool, so a slow disk
// never holds the UI thread; results come back to the UI thread.
#pragma once

#include "app/core/files/fs.h"

class LocalFs : public Fs {
  public:
    // Chunk size of reads: large, so that a big file costs few trips to the pool and back.
    static constexpr qsizetype chunkBytes = 1024 * 1024;

    PathKind kind() const override { return localPathKind(); }
    bool keepsModes() const override { return false; }
    NUVREL_FS_OPERATIONS;
};
