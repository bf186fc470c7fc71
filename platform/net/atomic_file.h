// Replaces a file whole or not at all: a temporary sibling is written, flushed to disk and renamed over the
// target, and the folder is flushed so that a power cut cannot bring back the old file; a failure removes the
// temporary file and leaves the target as it was. `atomicReplace` does it for bytes in memory (the JSON
// writer of app/core/base/json_file, the fallback secrets file of app/core/secrets); `FileWriter` is the same
// commit for a file that arrives a piece at a time (the local disk of app/core/files). The POSIX build is
// atomic_file_posix.cpp; on Windows the rename is MoveFileExW(MOVEFILE_REPLACE_EXISTING).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace nuvrel::net {

// Picks the number in a temporary file's name.
using TempSuffixSource = std::function<uint32_t()>;

struct AtomicReplaceOptions {
    // Mode 0600 from the temporary file's creation on. Otherwise the replaced file's mode is kept, and a
    // new file gets 0644, whatever the umask.
    bool ownerOnly = false;
    // Random numbers when empty.
    TempSuffixSource suffix;
};

struct AtomicReplaceFailure {
    enum class Step {
        folder,    // the target's folder could not be made
        create,    // the temporary file could not be created
        write,     // writing, flushing or closing the temporary file failed
        replace,   // the rename over the target failed
        size,      // the file on disk does not hold what was written to it
        overwrite, // writing the staged content over the target failed part-way: the target is damaged
    };
    Step step;
    int code;            // errno; EIO at the size step
    QString temporary;   // the file written: the temporary file, or the target written in place; empty at the
                         // folder step
    int64_t onDisk = -1; // the size found at the size step
    int64_t expected = -1; // the bytes written, at the size step
};

// A file written a piece at a time and committed whole: either a temporary sibling renamed over the target,
// or (where that cannot be) a staged copy that the commit writes over the target in place once it is whole,
// so that the target keeps its links, owner and mode. Until the commit, a temporary or staged file is
// removed when the writer goes and the target is untouched. Nothing is thrown. Writes and the commit run on
// one thread at a time; `removeTemporary` may be called from another meanwhile. Paths reach the disk as
// nameBytes makes them, so a name that is no UTF-8 is written under its own bytes.
class FileWriter {
  public:
    FileWriter() = default;
    ~FileWriter();
    FileWriter(FileWriter&& o) noexcept;
    FileWriter& operator=(FileWriter&& o) noexcept;
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Creates `temporary` (never through a link or over a file already there) with `mode` narrowed by the
    // umask; the commit renames it over `target`.
    [[nodiscard]] std::optional<AtomicReplaceFailure> openTemporary(const QString& target,
                                                                    const QString& temporary, uint32_t mode);
    // Opens the target for writing as it is, and creates `staging` (owner-only, as openTemporary does) for
    // the new content; the commit writes it over the target and cuts the target at the new end.
    [[nodiscard]] std::optional<AtomicReplaceFailure> openStaged(const QString& target,
                                                                 const QString& staging);
    // Keeps the temporary file opened by openTemporary as the staged copy of a target written over in place.
    [[nodiscard]] std::optional<AtomicReplaceFailure> stageOver();
    // Gives the file the owner and group asked for, where they differ and this user may give them;
    // `refused` tells that they could not be given.
    [[nodiscard]] std::optional<AtomicReplaceFailure> takeOwner(uint32_t uid, uint32_t gid, bool& refused);
    // The mode in full, whatever the umask did at the creation.
    [[nodiscard]] std::optional<AtomicReplaceFailure> setMode(uint32_t mode);
    // Every piece in order, resuming after short writes.
    [[nodiscard]] std::optional<AtomicReplaceFailure> write(QByteArrayView bytes);
    [[nodiscard]] std::optional<AtomicReplaceFailure> write(std::span<const QByteArray> pieces);
    // Starts the disk on bytes already written, without waiting: the commit's flush then has less left.
    // Only a start; a failure shows at the commit.
    void startWriteBack(uint64_t from, uint64_t length);
    // The data on the disk before the name is, the size checked, the file closed, then (for a temporary
    // file) renamed over the target and the folder flushed. A staged file is checked whole, room for it is
    // taken on the target's disk, and only then is it written over the target.
    [[nodiscard]] std::optional<AtomicReplaceFailure> commit();
    // Removes the temporary file by its name at once; the descriptor closes when the writer goes.
    void removeTemporary();

    bool isOpen() const { return fd_ >= 0; }
    bool inPlace() const { return overOld_; }
    uint64_t written() const { return written_; }

  private:
    AtomicReplaceFailure failure(AtomicReplaceFailure::Step step, int code) const;
    AtomicReplaceFailure targetFailure(AtomicReplaceFailure::Step step, int code) const;
    std::optional<AtomicReplaceFailure> writeOver();
    void release();

    int fd_ = -1;
    int targetFd_ = -1; // the target, when it is written over in place
    bool overOld_ = false;
    QString target_;
    QString temporary_; // the temporary or staged file
    uint64_t written_ = 0;
    bool committed_ = false;
    std::atomic<bool> removed_{false};
};

// Makes the target's folder when it is missing. Nothing is thrown: a failure says which step failed, and
// the callers give it their own error types.
[[nodiscard]] std::optional<AtomicReplaceFailure> atomicReplace(const QString& path, QByteArrayView bytes,
                                                                const AtomicReplaceOptions& options = {});

// Removes what replaces of `path` killed half-way left beside it: regular files named "<file name>.<hex>.tmp"
// with the hex part as a replace makes it (lower case, no leading zero, at most 8 digits). Links, folders and
// other names are left alone. Returns how many were removed.
int removeReplaceLeftovers(const QString& path);

} // namespace nuvrel::net
