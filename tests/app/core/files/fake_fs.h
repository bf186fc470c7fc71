// An in-memory Fs for the transfer queue's tests: files, folders and links in a map, every operation waiting
// one turn of the event loop like real I/O, and faults on command (a read or a write that fails or stalls at
// chunk k). Writes go to temporary siblings as the real ones do, so leftovers can be counted.
#pragma once

#include "app/core/files/fs.h"
#include "app/core/files/fs_error.h"
#include "platform/async/result.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <functional>
#include <map>

// Tests drive this through the Fs interface and seed or inspect `nodes` and `faults` directly. The
// readers and writers it hands out hold a reference to it, so it must outlive them.
class FakeFs : public Fs {
  public:
    // One entry of the map. A link's target is followed by resolved(), for up to eight hops.
    struct Node {
        enum Type { file, dir, link } type = file;
        QByteArray data;
        QString target; // links: an absolute path
        // Absent unless set by file(), mkdir(), chmod() or a commit; entry() passes it on to
        // FsEntry::mode as it is.
        std::optional<uint32_t> mode;
    };
    // Chunk indexes count from 0 for each reader or writer: failReadAt[p("a")] = 1 makes the
    // second next() on a fresh reader of "a" throw io.
    struct Faults {
        std::map<QString, int> failReadAt, stallReadAt, failWriteAt; // by source or target path: chunk index
        std::function<void(const QString& path, int chunk)> onRead;  // before chunk `chunk` is handed out
        std::function<void(const QString& path)> onEnd;              // when a read reaches the end
    };

    // `chunk` is the most bytes one next() hands out. The root folder node is made here so that
    // top-level paths have a parent for openReplace() to find.
    explicit FakeFs(PathKind kind, qsizetype chunk = 4) : kind_(kind), chunk_(chunk) {
        nodes[root()] = Node{Node::dir};
    }
    QString root() const { return kind_ == PathKind::posix ? QStringLiteral("/") : QStringLiteral("C:\\"); }
    // Builds an absolute path from a relative one written with '|' between its parts, so one test
    // text serves both kinds: p("a|b") is "/a/b" on posix and "C:\\a\\b" on windows.
    QString p(const QString& rel) const {
        return join(root(), QString(rel).replace(QLatin1Char('|'), separator()));
    }
    QChar separator() const { return fspath::separator(kind_); }

    // file, dir and link replace any node already at the path and do not create the parent
    // folders.
    void file(const QString& rel, const QByteArray& data, std::optional<uint32_t> mode = std::nullopt) {
        nodes[p(rel)] = Node{Node::file, data, {}, mode};
    }
    void dir(const QString& rel) { nodes[p(rel)] = Node{Node::dir}; }
    void link(const QString& rel, const QString& targetRel) {
        nodes[p(rel)] = Node{Node::link, {}, p(targetRel)};
    }
    // Reads without waiting a turn or following links; gives nullopt for a folder, a link or a
    // missing path.
    std::optional<QByteArray> content(const QString& rel) const {
        auto it = nodes.find(p(rel));
        if (it == nodes.end() || it->second.type != Node::file) return std::nullopt;
        return it->second.data;
    }
    // Every path whose last part has a temporary sibling's name, which is whatever writers left
    // behind once their commit, discard or abort had run.
    QStringList temporaries() const {
        QStringList t;
        for (const auto& [path, n] : nodes)
            if (isTemporarySibling(basename(path))) t << path;
        return t;
    }

    PathKind kind() const override { return kind_; }
    // Only posix keeps modes, but commit stores whatever mode it is given on either kind.
    bool keepsModes() const override { return kind_ == PathKind::posix; }

    // Each operation first waits a turn, so callers suspend as they would with real I/O, and every
    // check runs after that wait.
    QCoro::Task<std::vector<FsEntry>> list(QString path) override {
        co_await turn();
        const Node* n = find(resolved(path));
        if (!n) throw FsError(FsError::Code::notFound, path);
        if (n->type != Node::dir) throw FsError(FsError::Code::notAFolder, path);
        std::vector<FsEntry> out;
        // Children are found by scanning the whole map for nodes whose parent is the given path.
        // The root is skipped because its parent is itself.
        for (const auto& [child, node] : nodes)
            if (child != root() && parent(child) == path) out.push_back(entry(child, true));
        std::sort(out.begin(), out.end(), fsOrder);
        co_return out;
    }
    QCoro::Task<std::optional<FsEntry>> stat(QString path) override {
        co_await turn();
        // Follows links, so a link to nothing reports as absent; lstat below sees the link itself.
        if (!find(resolved(path))) co_return std::nullopt;
        // `own` is false, so the entry never says link. It carries the target's type, size and
        // mode.
        co_return entry(path, false);
    }
    QCoro::Task<std::optional<FsEntry>> lstat(QString path) override {
        co_await turn();
        if (!find(path)) co_return std::nullopt;
        // `own` is true, so a link reports link = true with its target's details, or with defaults
        // when it dangles.
        co_return entry(path, true);
    }
    QCoro::Task<QString> resolve(QString path) override {
        co_await turn();
        QString r = resolved(path);
        if (!find(r)) throw FsError(FsError::Code::notFound, path);
        co_return r;
    }
    QCoro::Task<std::unique_ptr<FsReader>> openRead(QString path) override;
    QCoro::Task<std::unique_ptr<FsWriter>>
    openReplace(QString target, std::optional<uint32_t> sourceMode = std::nullopt) override;
    QCoro::Task<void> mkdir(QString path, std::optional<uint32_t> mode) override {
        co_await turn();
        // Any existing node counts as `exists`, whether it is a file, a folder or a link.
        if (find(path)) throw FsError(FsError::Code::exists, path);
        nodes[path] = Node{Node::dir, {}, {}, mode};
    }
    QCoro::Task<void> rename(QString from, QString to) override {
        co_await turn();
        if (find(to)) throw FsError(FsError::Code::exists, to);
        // nodes.at throws std::out_of_range, not an FsError, when `from` is missing.
        nodes[to] = nodes.at(from);
        nodes.erase(from);
    }
    QCoro::Task<void> remove(QString path) override {
        co_await turn();
        // Removes the path and everything under it. A key matches when it equals the path or
        // begins with the path plus a separator, so removing "/a" leaves "/ab". A missing path is
        // no error.
        std::erase_if(
            nodes, [&](const auto& kv) { return kv.first == path || kv.first.startsWith(join(path, {})); });
    }
    QCoro::Task<void> chmod(QString path, uint32_t mode) override {
        co_await turn();
        // As in rename, a missing path throws std::out_of_range.
        nodes.at(path).mode = mode;
    }
    // Returns the root without waiting a turn.
    QCoro::Task<QString> home() override { co_return root(); }

    // Public so that tests can seed and inspect the state between awaits.
    std::map<QString, Node> nodes;
    Faults faults;

  private:
    // Readers and writers reach turn() and chunk_ through these.
    friend class FakeReader;
    friend class FakeWriter;
    // A single-shot timer with zero interval resumes the coroutine on a later pass of the event
    // loop, so a running Qt event loop is required. The timer lives in the coroutine frame until
    // then.
    static QCoro::Task<void> turn() {
        QTimer t;
        t.setSingleShot(true);
        t.start(0);
        co_await t;
    }
    const Node* find(const QString& path) const {
        auto it = nodes.find(path);
        return it == nodes.end() ? nullptr : &it->second;
    }
    QString resolved(QString path) const {
        // Follows at most eight links so that a cycle ends. The path reached after the eighth hop
        // is returned even if it is still a link.
        for (int hops = 0; hops < 8; ++hops) {
            const Node* n = find(path);
            if (!n || n->type != Node::link) return path;
            path = n->target;
        }
        return path;
    }
    // `n` is the node at the path itself and `t` the node reached through links. With `own` false,
    // `n` is never read, so it may be null.
    FsEntry entry(const QString& path, bool own) const {
        const Node* n = find(path);
        const Node* t = find(resolved(path));
        FsEntry e;
        e.path = path;
        e.name = basename(path);
        e.link = own && n->type == Node::link;
        // A dangling link leaves isDir, size and mode at the FsEntry defaults.
        if (t) {
            e.isDir = t->type == Node::dir;
            e.size = t->data.size();
            e.mode = t->mode;
        }
        return e;
    }

    PathKind kind_;
    qsizetype chunk_;
};

class FakeReader : public FsReader {
  public:
    // `data` is the content as it was at openRead, so later changes to `nodes` do not reach this
    // reader.
    FakeReader(FakeFs& fs, QString path, QByteArray data)
        : fs_(fs), path_(std::move(path)), data_(std::move(data)) {}
    QCoro::Task<std::optional<QByteArray>> next() override {
        co_await FakeFs::turn();
        // Once abort() has run, every later next() throws cancelled.
        if (aborted_) throw FsError(FsError::Code::cancelled, path_);
        // At the end, onEnd fires on every call and nullopt comes back. With chunk 4 and 10 bytes,
        // the calls give 4, 4 and 2 bytes, and the fourth call gives nullopt.
        if (at_ >= data_.size()) {
            if (fs_.faults.onEnd) fs_.faults.onEnd(path_);
            co_return std::nullopt;
        }
        auto fail = fs_.faults.failReadAt.find(path_);
        // The failure check runs before the stall check, so an index named in both fails. chunk_
        // does not advance on a throw, so the same index throws again on the next call.
        if (fail != fs_.faults.failReadAt.end() && fail->second == chunk_)
            throw FsError(FsError::Code::io, path_, QStringLiteral("read fault"));
        auto stall = fs_.faults.stallReadAt.find(path_);
        // A stall reports through onRead and then waits on stalled_, which only abort() settles,
        // by failing it with cancelled. A test learns from onRead that the read is held there.
        if (stall != fs_.faults.stallReadAt.end() && stall->second == chunk_) {
            if (fs_.faults.onRead) fs_.faults.onRead(path_, chunk_);
            nuvrel::async::Promise<nuvrel::async::Unit> never = stalled_;
            co_await never;
        }
        // Runs once for each chunk handed out, before that chunk is cut.
        if (fs_.faults.onRead) fs_.faults.onRead(path_, chunk_);
        QByteArray part = data_.mid(at_, fs_.chunk_);
        at_ += part.size();
        ++chunk_;
        co_return part;
    }
    QCoro::Task<void> close() override { co_return; }
    void abort() override {
        aborted_ = true;
        // Fails the stall promise so that a read held at a stall stops. aborted_ stops the reads
        // that follow.
        stalled_.fail(FsError(FsError::Code::cancelled, path_));
    }

  private:
    FakeFs& fs_;
    QString path_;
    QByteArray data_;
    qsizetype at_ = 0;
    int chunk_ = 0;
    bool aborted_ = false;
    nuvrel::async::Promise<nuvrel::async::Unit> stalled_;
};

class FakeWriter : public FsWriter {
  public:
    // The temporary exists as an empty file node from construction, so temporaries() sees it while
    // the writer is open.
    FakeWriter(FakeFs& fs, QString target, std::optional<FsEntry> existing)
        : fs_(fs), target_(std::move(target)), existing_(std::move(existing)) {
        temp_ = temporarySibling(fs.kind(), target_);
        fs_.nodes[temp_] = FakeFs::Node{};
    }
    // Destroying a writer without a commit removes its temporary, the same as discard.
    ~FakeWriter() override { abort(); }
    QCoro::Task<void> write(QByteArray data) override {
        co_await FakeFs::turn();
        // After commit, discard or abort, every write throws cancelled.
        if (done_) throw FsError(FsError::Code::cancelled, target_);
        auto fail = fs_.faults.failWriteAt.find(target_);
        // The fault is keyed by the target path. chunks_ does not advance on a fault, so a
        // repeated write at that index fails again.
        if (fail != fs_.faults.failWriteAt.end() && fail->second == chunks_)
            throw FsError(FsError::Code::io, target_, QStringLiteral("write fault"));
        ++chunks_;
        // Data is appended to the temporary. written_ counts bytes and chunks_ counts calls.
        fs_.nodes.at(temp_).data += data;
        written_ += uint64_t(data.size());
    }
    // The target gets the mode passed here. The temporary's node is copied over whatever was at
    // the target, so the replace is a single map assignment.
    QCoro::Task<void> commit(std::optional<uint32_t> mode) override {
        co_await FakeFs::turn();
        if (done_) throw FsError(FsError::Code::cancelled, target_);
        FakeFs::Node n = fs_.nodes.at(temp_);
        n.mode = mode;
        fs_.nodes.erase(temp_);
        fs_.nodes[target_] = n;
        // done_ keeps the destructor's abort() away from the committed target.
        done_ = true;
    }
    QCoro::Task<void> discard() override {
        abort();
        co_return;
    }
    void abort() override {
        // Only the first call after open removes the temporary, so later calls do nothing.
        if (done_) return;
        done_ = true;
        fs_.nodes.erase(temp_);
    }
    QString temporaryPath() const override { return temp_; }
    uint64_t written() const override { return written_; }
    QString targetPath() const override { return target_; }
    // The target's stat at open time, or none if the target did not exist.
    std::optional<FsEntry> existing() const override { return existing_; }

  private:
    FakeFs& fs_;
    QString target_, temp_;
    std::optional<FsEntry> existing_;
    int chunks_ = 0;
    uint64_t written_ = 0;
    bool done_ = false;
};

// Follows links, so a link to a folder is refused as a folder.
inline QCoro::Task<std::unique_ptr<FsReader>> FakeFs::openRead(QString path) {
    co_await turn();
    const Node* n = find(resolved(path));
    if (!n) throw FsError(FsError::Code::notFound, path);
    if (n->type == Node::dir) throw FsError(FsError::Code::isAFolder, path);
    // Gets the path as the caller gave it, so read faults are keyed by that path and not by the
    // resolved one.
    co_return std::make_unique<FakeReader>(*this, path, n->data);
}

// The source mode is ignored; the mode comes only from commit.
inline QCoro::Task<std::unique_ptr<FsWriter>> FakeFs::openReplace(QString target, std::optional<uint32_t>) {
    co_await turn();
    // The target is not resolved, so a link there is replaced by the committed file.
    const Node* n = find(target);
    if (n && n->type == Node::dir) throw FsError(FsError::Code::isAFolder, target);
    // The parent folder must exist. It is looked up without following links.
    if (!find(parent(target))) throw FsError(FsError::Code::notFound, target);
    std::optional<FsEntry> existing;
    // Describes what the target resolves to, as stat would.
    if (n) existing = entry(target, false);
    co_return std::make_unique<FakeWriter>(*this, target, existing);
}
