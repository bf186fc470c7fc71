// One interface over the two file systems the file manager shows and copies between: this computer's disk
// (LocalFs) and one server's files through SFTP (SftpFs). The transfer queue copies between any two of them
// without knowing which is which; each panel shows one. Operations run on the UI thread as tasks and throw
// FsError.
#pragma once

#include "app/core/files/fs_path.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct FsEntry {
    QString name;
    QString path;
    bool isDir = false; // for a link: whether its target is a folder
    int64_t size = 0;
    std::optional<QDateTime> modified;
    std::optional<uint32_t> mode; // all twelve permission bits (set-id and sticky included); server only
    bool link = false;
};

// Folders first, then by lower-cased name.
bool fsOrder(const FsEntry& a, const FsEntry& b);

// The content of one file in order, a chunk at a time.
class FsReader {
  public:
    virtual ~FsReader() = default;
    // The next bytes; none at the end of the file.
    virtual QCoro::Task<std::optional<QByteArray>> next() = 0;
    // Releases the file, reporting a failure to do so.
    virtual QCoro::Task<void> close() = 0;
    // From any point, also while next() waits: abandons what is outstanding (the waiter gets
    // FsError::cancelled) and lets the file go without waiting for anything.
    virtual void abort() = 0;
    // The permission bits of the file being read, where the reader knows them.
    virtual std::optional<uint32_t> mode() const { return std::nullopt; }
};

// Why a file was written over in place rather than beside it and renamed: a new file in its place would
// lose what the old one had.
enum class InPlaceReason {
    none,
    otherOwner,   // it belongs to another user or group, which a new file could not keep
    hardLinks,    // it has other names (hard links), which would keep the old content
    lockedFolder, // its folder takes no new files, though the file itself may be written
};

// A file written beside its target under a temporary hidden name and put in the target's place only when
// every byte and the close succeeded, so the old target stays whole until then. A link is followed: what
// it points at is written. Where a new file cannot keep what the old one had (inPlace()), the new content is
// staged whole (beside the target, or where its folder takes no new files, elsewhere on the same side) and
// the commit writes it over the old file and cuts it to the new length; a failure of that last step leaves
// the file part new and is told as FsError::damaged.
class FsWriter {
  public:
    virtual ~FsWriter() = default;
    virtual QCoro::Task<void> write(QByteArray data) = 0;
    // How many bytes the file is to have (the source's size when it was looked at), for a writer that plans
    // by what is still to come.
    virtual void expect(uint64_t bytes) { (void)bytes; }
    // Waits for every write, checks the size written, closes, sets `mode` (when given and the file system
    // keeps modes; otherwise a replaced target's own mode is kept) and replaces the target.
    virtual QCoro::Task<void> commit(std::optional<uint32_t> mode) = 0;
    // Abandons the writes and removes the temporary file; the target is left as it was. Never throws.
    virtual QCoro::Task<void> discard() = 0;
    // Like discard() but without waiting for anything (a cancel of a stalled write).
    virtual void abort() = 0;
    virtual QString temporaryPath() const = 0;
    virtual uint64_t written() const = 0;
    // The file that is written (a link's target) and what stood there when it was opened.
    virtual QString targetPath() const = 0;
    virtual std::optional<FsEntry> existing() const { return std::nullopt; }
    virtual InPlaceReason inPlace() const { return InPlaceReason::none; }
};

class Fs {
  public:
    virtual ~Fs() = default;
    virtual PathKind kind() const = 0;
    // Whether entries carry permission bits that are worth copying to this file system.
    virtual bool keepsModes() const = 0;

    // The folder's entries in fsOrder; links are not followed into, but their target's type and size show.
    virtual QCoro::Task<std::vector<FsEntry>> list(QString path) = 0;
    // Following links; none when nothing is there.
    virtual QCoro::Task<std::optional<FsEntry>> stat(QString path) = 0;
    // Not following links; none when nothing is there.
    virtual QCoro::Task<std::optional<FsEntry>> lstat(QString path) = 0;
    // The path with every link resolved.
    virtual QCoro::Task<QString> resolve(QString path) = 0;
    virtual QCoro::Task<std::unique_ptr<FsReader>> openRead(QString path) = 0;
    // `sourceMode`: the permission bits of what is copied, where known. A new file never gets more than a
    // private source allows: on this computer's disk none of the bits that it lacks, on a server (which
    // otherwise gives its default) none for the group and others when the source had none for them.
    virtual QCoro::Task<std::unique_ptr<FsWriter>>
    openReplace(QString target, std::optional<uint32_t> sourceMode = std::nullopt) = 0;
    // One folder (the parent must exist), with `mode` when given and kept.
    virtual QCoro::Task<void> mkdir(QString path, std::optional<uint32_t> mode = std::nullopt) = 0;
    // Never replaces an existing `to` (FsError::exists).
    virtual QCoro::Task<void> rename(QString from, QString to) = 0;
    // A folder with everything in it; a link as the link, never what it points at.
    virtual QCoro::Task<void> remove(QString path) = 0;
    virtual QCoro::Task<void> chmod(QString path, uint32_t mode) = 0;
    virtual QCoro::Task<QString> home() = 0;

    QString basename(const QString& path) const { return fspath::basename(kind(), path); }
    QString join(const QString& folder, const QString& name) const {
        return fspath::join(kind(), folder, name);
    }
    QString parent(const QString& path) const { return fspath::parent(kind(), path); }
    bool isSafeName(const QString& name) const { return fspath::isSafeName(kind(), name); }
};

// Declares, inside a class derived from Fs, every operation a file system has to implement, so that the
// file systems keep one list and it follows the interface.
#define NUVREL_FS_OPERATIONS                                                                                 \
    QCoro::Task<std::vector<FsEntry>> list(QString path) override;                                           \
    QCoro::Task<std::optional<FsEntry>> stat(QString path) override;                                         \
    QCoro::Task<std::optional<FsEntry>> lstat(QString path) override;                                        \
    QCoro::Task<QString> resolve(QString path) override;                                                     \
    QCoro::Task<std::unique_ptr<FsReader>> openRead(QString path) override;                                  \
    QCoro::Task<std::unique_ptr<FsWriter>> openReplace(QString target, std::optional<uint32_t> sourceMode =  \
                                                                           std::nullopt) override;           \
    QCoro::Task<void> mkdir(QString path, std::optional<uint32_t> mode = std::nullopt) override;             \
    QCoro::Task<void> rename(QString from, QString to) override;                                             \
    QCoro::Task<void> remove(QString path) override;                                                         \
    QCoro::Task<void> chmod(QString path, uint32_t mode) override;                                           \
    QCoro::Task<QString> home() override

// The temporary sibling a write goes to before it replaces `target`: hidden, with a random suffix. A long
// name is shortened in it so that it stays within what a file system holds; the final name never is.
QString temporarySibling(PathKind kind, const QString& target);
// Where an old file waits while its replacement is renamed into its place, on a server that cannot rename
// over a file.
QString asideSibling(PathKind kind, const QString& target);
// The longest name, in bytes of UTF-8 on the server and in UTF-16 units on Windows, that a folder holds.
constexpr qsizetype maxNameUnits = 255;
// Whether a name is one of those temporary siblings (tests and cleanup look for leftovers).
bool isTemporarySibling(const QString& name);
