#include "app/core/files/sftp_fs.h"

#include "app/core/base/diag.h"
#include "app/core/base/spawn.h"
#include "app/core/files/fs_error.h"
#include "platform/async/wake.h"
#include "platform/ssh/sftp_client.h"
#include "platform/ssh/wire.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <set>

using ssh_wire::WireWriter;

namespace {

constexpr uint32_t typeMask = 0170000, typeDir = 0040000, typeLink = 0120000;

FsError::Code codeOf(uint32_t status) {
    switch (status) {
    case sftp::noSuchFile:
        return FsError::Code::notFound;
    case sftp::permissionDenied:
        return FsError::Code::permissionDenied;
    case sftp::noConnection:
    case sftp::connectionLost:
        return FsError::Code::connectionLost;
    default:
        return FsError::Code::io;
    }
}

// Called inside a catch block: the error in flight as an FsError about `path`.
[[noreturn]] void rethrowAsFs(const QString& path) {
    try {
        throw;
    } catch (const FsError&) {
        throw;
    } catch (const SftpError& e) {
        throw FsError(codeOf(e.code()), path, QString::fromUtf8(e.what()));
    } catch (const SshError& e) {
        throw FsError(FsError::Code::connectionLost, path, QString::fromUtf8(e.what()));
    }
}

[[noreturn]] void throwAnswer(const sftp::Response& r, const QString& path) {
    if (r.type != sftp::status) throw FsError(FsError::Code::io, path, QStringLiteral("unexpected answer"));
    throw FsError(codeOf(r.code), path, QString::fromUtf8(r.message));
}

void expectOk(const sftp::Response& r, const QString& path) {
    if (r.type != sftp::status || r.code != sftp::ok) throwAnswer(r, path);
}

FsEntry entryFrom(const QString& path, const sftp::Attributes& a, bool link) {
    FsEntry e;
    e.path = path;
    e.name = fspath::basename(PathKind::posix, path);
    e.isDir = a.permissions && (*a.permissions & typeMask) == typeDir;
    e.size = int64_t(a.size.value_or(0));
    if (a.mtime) e.modified = QDateTime::fromSecsSinceEpoch(*a.mtime);
    if (a.permissions) e.mode = *a.permissions & 07777;
    e.link = link;
    return e;
}

bool isLink(const sftp::Attributes& a) {
    return a.permissions && (*a.permissions & typeMask) == typeLink;
}

QByteArray handleField(const QByteArray& handle) {
    WireWriter w;
    w.string(handle);
    return w.data();
}

// Lets a handle go without waiting for the answer (after a cancel the link may be stalled).
void closeLater(SftpClient* c, const QByteArray& handle) {
    if (c && c->isOpen()) c->send(sftp::close, handleField(handle));
}

// Fails every pending answer with a cancel; the waiter, if any, resumes at once and may destroy the
// caller, so nothing of the caller is used here (the path is a copy).
void abandon(std::deque<nuvrel::async::Promise<sftp::Response>> pending, QString path) {
    for (nuvrel::async::Promise<sftp::Response>& p : pending)
        p.fail(FsError(FsError::Code::cancelled, path));
}

// The sessions of this run that are still open: a sweep leaves their files alone.
std::set<QString>& openSessions() {
    static std::set<QString> sessions;
    return sessions;
}

// Where the file manager's hidden files on a server are noted: the book and the names it files them under.
struct Ledger {
    PartialFiles book{QString()};
    QString server, session;
    void note(const QString& path, const QString& restoreTo = {}) const {
        book.note(server, {path, restoreTo, session});
    }
    void strike(const QString& path) const { book.strike(server, path); }
};

// Removes a temporary file; one that cannot be removed now stays in the book for a later session.
QCoro::Task<void> removeOrKeep(QPointer<SftpClient> c, QString temp, Ledger ledger) {
    try {
        if (c && c->isOpen()) {
            co_await c->remove(temp);
            ledger.strike(temp);
            co_return;
        }
    } catch (const SftpError&) {
        // Gone already, or refused for good: nothing a later session could do better.
        ledger.strike(temp);
        co_return;
    } catch (const SshError&) {
    }
}

class SftpReader : public FsReader {
  public:
    SftpReader(SftpClient& c, QByteArray handle, QString path, SftpFs::Window w)
        : client_(&c), handle_(std::move(handle)), path_(std::move(path)), window_(w) {}
    ~SftpReader() override {
        if (!closed_) abort();
    }

    QCoro::Task<std::optional<QByteArray>> next() override {
        for (;;) {
            if (aborted_) throw FsError(FsError::Code::cancelled, path_);
            fill();
            if (slots_.empty()) co_return std::nullopt;
            // The slot stays queued while it is awaited, so that abort() can reach it.
            nuvrel::async::Promise<sftp::Response> answer = slots_.front().answer;
            sftp::Response r;
            try {
                r = co_await answer;
            } catch (...) {
                rethrowAsFs(path_);
            }
            if (aborted_) throw FsError(FsError::Code::cancelled, path_);
            Slot s = std::move(slots_.front());
            slots_.pop_front();
            if (r.type == sftp::status && r.code == sftp::eof) {
                eof_ = true;
                slots_.clear();
                co_return std::nullopt;
            }
            if (r.type != sftp::data || r.bytes.size() > qsizetype(s.length)) throwAnswer(r, path_);
            uint32_t got = uint32_t(r.bytes.size());
            // The window opens as full answers come, so that a small file costs a request or two, not a
            // whole window of them.
            if (got == s.length) depth_ = std::min(window_.readDepth, depth_ * 2);
            // A short answer: ask again for the rest of this slot, ahead of the others.
            if (got < s.length) slots_.push_front(request(s.offset + got, s.length - got));
            if (got > 0) co_return std::move(r.bytes);
        }
    }

    QCoro::Task<void> close() override {
        if (closed_) co_return;
        closed_ = true;
        slots_.clear();
        SftpClient* c = client_.data();
        if (!c) throw FsError(FsError::Code::connectionLost, path_);
        try {
            sftp::Response r = co_await c->send(sftp::close, handleField(handle_));
            expectOk(r, path_);
        } catch (...) {
            rethrowAsFs(path_);
        }
    }

    void abort() override {
        if (aborted_) return;
        aborted_ = true;
        // A second CLOSE could hit another file that the server gave the same handle meanwhile.
        if (!closed_) closeLater(client_.data(), handle_);
        closed_ = true;
        std::deque<nuvrel::async::Promise<sftp::Response>> pending;
        for (Slot& s : slots_)
            pending.push_back(s.answer);
        slots_.clear();
        abandon(std::move(pending), path_);
    }

  private:
    struct Slot {
        uint64_t offset;
        uint32_t length;
        nuvrel::async::Promise<sftp::Response> answer;
    };
    Slot request(uint64_t offset, uint32_t length) {
        SftpClient* c = client_.data();
        if (!c) throw FsError(FsError::Code::connectionLost, path_);
        WireWriter w;
        w.string(handle_).u64(offset).u32(length);
        return Slot{offset, length, c->send(sftp::read, w.data())};
    }
    void fill() {
        while (!eof_ && int(slots_.size()) < depth_) {
            slots_.push_back(request(nextOffset_, window_.readChunk));
            nextOffset_ += window_.readChunk;
        }
    }

    QPointer<SftpClient> client_;
    QByteArray handle_;
    QString path_;
    SftpFs::Window window_;
    int depth_ = std::min(window_.readDepth, 2);
    uint64_t nextOffset_ = 0;
    bool eof_ = false;
    bool aborted_ = false;
    bool closed_ = false;
    std::deque<Slot> slots_;
};

// How many bytes of writes a file keeps on their way: twice what the round trip holds at the speed seen,
// so that a distant server is never left waiting, and little more. Bytes beyond that only wait in the
// server's buffers, and OpenSSH's server pays for a full channel buffer on every packet it takes in: over
// loopback, 4 MiB on their way cost it three to four times the work of 1 MiB and halved the speed. The
// round trip is the quickest answer seen (the others waited behind bytes sent before them); the speed is
// measured over each window's worth of answers. A file starts with the narrowest window: a server that once
// held megabytes of a file stays slow for the rest of it, and a distant one is reached in a few trips.
class WritePace {
  public:
    using Clock = std::chrono::steady_clock;
    WritePace(uint32_t chunk, uint64_t ceiling)
        : floor_(std::max<uint64_t>(2 * uint64_t(chunk), leastWindow)), ceiling_(std::max(ceiling, floor_)),
          window_(floor_) {}
    uint64_t window() const { return window_; }
    // What one round trip held at the speed last measured (none before the first measure).
    uint64_t roundTripBytes() const { return roundTripBytes_; }
    // The same pace for another session over the same link, measured afresh from its first write.
    WritePace another() const {
        WritePace p = *this;
        p.measuring_ = false;
        p.acked_ = 0;
        return p;
    }
    void sent(Clock::time_point at) {
        if (!measuring_) {
            measuring_ = true;
            since_ = at;
        }
    }
    // One answer: to `bytes` sent `took` ago. True when it completed a measure.
    bool answered(uint64_t bytes, Clock::time_point now, Clock::duration took) {
        quickest_ = std::min(quickest_, took);
        acked_ += bytes;
        if (acked_ < window_ || now <= since_) return false;
        const double perSecond = double(acked_) / std::chrono::duration<double>(now - since_).count();
        const double trip = std::chrono::duration<double>(quickest_).count();
        roundTripBytes_ = uint64_t(perSecond * trip);
        window_ = std::clamp(2 * roundTripBytes_, floor_, ceiling_);
        acked_ = 0;
        since_ = now;
        return true;
    }

  private:
    static constexpr uint64_t leastWindow = 512 * 1024;
    uint64_t floor_, ceiling_, window_;
    uint64_t roundTripBytes_ = 0;
    bool measuring_ = false;
    Clock::time_point since_;
    uint64_t acked_ = 0;
    Clock::duration quickest_ = Clock::duration::max();
};

// How a writer goes about its file: beside it under a temporary name, or over it in place.
struct WritePlan {
    QString target; // the file written: a link's target
    QString temp;   // beside the target, or the staged copy of the new content for one written in place
    std::optional<FsEntry> existing;
    InPlaceReason inPlace = InPlaceReason::none;
    QByteArray targetHandle; // the target opened for writing, when it is written over in place
};

} // namespace

// They belong to the first session: they close and go with it.
struct SftpFs::Spares {
    QPointer<SftpClient> main;
    std::vector<QPointer<SftpClient>> open;
    bool opening = false;
    bool refused = false; // the server gave no further session: not asked again
};

namespace {

// One session's share of a file's writes: a handle of the file of its own, and what is on its way there.
struct Lane {
    struct Sent {
        nuvrel::async::Promise<sftp::Response> answer;
        uint64_t bytes;
        WritePace::Clock::time_point at;
    };
    QPointer<SftpClient> client;
    QByteArray handle;
    WritePace pace;
    std::deque<Sent> inFlight;
    uint64_t inFlightBytes = 0;
    bool handleOpen = true;
};

// A lane being opened for a writer, which waits for it (the bytes after the decision are shared out, whatever
// the timing) unless it is cancelled meanwhile: a handle that arrives after that is closed.
struct Joining {
    std::optional<Lane> lane;
    nuvrel::async::Wake ended;
    bool abandoned = false;
};

// Opens a lane for the file at `path` on the session `index` of the spares, opening that session first
// when it is the next one. Ends without a lane when the server gives no further session (not asked again
// on this connection), while another file is opening it, or when the handle cannot be had.
QCoro::Task<void> join(std::shared_ptr<SftpFs::Spares> spares, std::shared_ptr<Joining> joining, size_t index,
                       QString path, WritePace pace) {
    struct Ended {
        Joining& j;
        ~Ended() { j.ended.fire(); }
    } ended{*joining};
    std::erase_if(spares->open, [](const QPointer<SftpClient>& c) { return !c || !c->isOpen(); });
    if (index > spares->open.size() || (index == spares->open.size() && (spares->opening || spares->refused)))
        co_return;
    QPointer<SftpClient> c;
    try {
        if (index == spares->open.size()) {
            spares->opening = true;
            QPointer<SftpClient> made;
            try {
                if (spares->main) made = co_await spares->main->openSibling();
            } catch (const std::exception& e) {
                Diag::log(
                    QStringLiteral("files: no further SFTP session: %1").arg(QString::fromUtf8(e.what())));
            }
            spares->opening = false;
            if (!made) {
                spares->refused = true;
                co_return;
            }
            spares->open.push_back(made);
        }
        c = spares->open[index];
        if (joining->abandoned || !c) co_return;
        QByteArray handle = co_await c->openFile(path, sftp::openWrite);
        if (joining->abandoned) {
            closeLater(c.data(), handle);
            co_return;
        }
        joining->lane.emplace(Lane{c, std::move(handle), pace, {}, 0, true});
    } catch (const std::exception& e) {
        // The file goes on over the lanes it has.
        Diag::log(
            QStringLiteral("files: a further lane for %1 failed: %2").arg(path, QString::fromUtf8(e.what())));
    }
}

class SftpWriter : public FsWriter {
  public:
    SftpWriter(SftpClient& c, QByteArray handle, WritePlan plan, SftpFs::Window w, Ledger ledger,
               std::shared_ptr<SftpFs::Spares> spares)
        : target_(plan.target), temp_(plan.temp), existing_(std::move(plan.existing)), inPlace_(plan.inPlace),
          targetHandle_(std::move(plan.targetHandle)), targetOpen_(!targetHandle_.isEmpty()), window_(w),
          ledger_(std::move(ledger)), spares_(std::move(spares)) {
        lanes_.push_back(Lane{&c, std::move(handle), freshPace(), {}, 0, true});
    }
    ~SftpWriter() override {
        if (!committed_) abort();
        letJoiningGo();
    }

    QCoro::Task<void> write(QByteArray data) override {
        for (qsizetype at = 0; at < data.size();) {
            const qsizetype n = std::min<qsizetype>(window_.chunk, data.size() - at);
            if (joining_ && !joining_->ended.fired()) {
                const std::shared_ptr<Joining> j = joining_;
                co_await j->ended;
                if (aborted_) throw FsError(FsError::Code::cancelled, target_);
            }
            adoptJoined();
            // Answers that are in free their lane's room before a lane is chosen.
            if (lanes_.size() > 1) co_await takeArrived();
            std::optional<size_t> lane;
            while (!(lane = roomFor(uint64_t(n)))) {
                co_await awaitOldest();
                adoptJoined();
            }
            if (aborted_) throw FsError(FsError::Code::cancelled, target_);
            Lane& l = lanes_[*lane];
            SftpClient* c = l.client.data();
            if (!c) throw FsError(FsError::Code::connectionLost, target_);
            l.inFlightBytes += uint64_t(n);
            const WritePace::Clock::time_point now = WritePace::Clock::now();
            l.pace.sent(now);
            l.inFlight.push_back(
                {c->sendWrite(l.handle, offset_, QByteArrayView(data).sliced(at, n)), uint64_t(n), now});
            offset_ += uint64_t(n);
            at += n;
        }
    }

    void expect(uint64_t bytes) override { expected_ = bytes; }

    QCoro::Task<void> commit(std::optional<uint32_t> mode) override {
        try {
            while (inFlight())
                co_await awaitOldest();
            letJoiningGo();
            // The last steps on the handles go out together and are answered in order: one round trip
            // instead of one each. The name is taken only once they all succeeded.
            std::vector<nuvrel::async::Promise<sftp::Response>> lanesClosed;
            for (size_t i = 1; i < lanes_.size(); ++i) {
                lanes_[i].handleOpen = false;
                lanesClosed.push_back(live(i).send(sftp::close, handleField(lanes_[i].handle)));
            }
            const QByteArray h = handleField(lanes_[0].handle);
            std::optional<nuvrel::async::Promise<sftp::Response>> modeDone;
            const std::optional<uint32_t> keep = existing_ ? existing_->mode : std::nullopt;
            if (std::optional<uint32_t> m = mode ? mode : keep; m && !overOld()) {
                sftp::Attributes a;
                a.permissions = *m & 07777;
                modeDone = live().send(sftp::fsetstat, h + sftp::encodeAttributes(a));
            }
            nuvrel::async::Promise<sftp::Response> stDone = live().send(sftp::fstat, h);
            lanes_[0].handleOpen = false;
            nuvrel::async::Promise<sftp::Response> closeDone = live().send(sftp::close, h);
            for (nuvrel::async::Promise<sftp::Response>& closed : lanesClosed)
                expectOk(co_await closed, written_path());
            if (modeDone) expectOk(co_await *modeDone, written_path());
            sftp::Response st = co_await stDone;
            if (st.type != sftp::attrs) throwAnswer(st, written_path());
            if (st.attrs.size && *st.attrs.size != offset_)
                throw FsError(FsError::Code::sizeMismatch, target_,
                              QStringLiteral("%1 of %2 bytes").arg(*st.attrs.size).arg(offset_));
            expectOk(co_await closeDone, written_path());
            if (overOld()) {
                co_await writeOver();
                committed_ = true;
                co_return;
            }
            co_await putInPlace();
            ledger_.strike(temp_);
            committed_ = true;
        } catch (...) {
            rethrowAsFs(target_);
        }
    }

    QCoro::Task<void> discard() override {
        std::deque<nuvrel::async::Promise<sftp::Response>> pending = takeInFlight();
        aborted_ = true;
        letJoiningGo();
        abandon(std::move(pending), target_);
        if (committed_) co_return;
        committed_ = true; // nothing left for the destructor
        // Every handle is closed before the file goes: a server may refuse to remove an open file.
        std::vector<std::pair<QPointer<SftpClient>, QByteArray>> handles;
        for (Lane& l : lanes_)
            if (std::exchange(l.handleOpen, false)) handles.emplace_back(l.client, l.handle);
        if (std::exchange(targetOpen_, false)) handles.emplace_back(lanes_[0].client, targetHandle_);
        for (auto& [c, handle] : handles) {
            try {
                if (c && c->isOpen()) co_await c->send(sftp::close, handleField(handle));
            } catch (...) {
                // The link is gone; the temporary file stays in the book for a later session.
            }
        }
        // Also the staged copy of a file to be written in place: its target was not touched.
        co_await removeOrKeep(lanes_[0].client, temp_, ledger_);
    }

    void abort() override {
        if (committed_) return;
        committed_ = true;
        aborted_ = true;
        const std::shared_ptr<Joining> joining = joining_;
        letJoiningGo();
        for (Lane& l : lanes_)
            if (std::exchange(l.handleOpen, false)) closeLater(l.client.data(), l.handle);
        if (std::exchange(targetOpen_, false)) closeLater(lanes_[0].client.data(), targetHandle_);
        spawn(removeOrKeep(lanes_[0].client, temp_, ledger_));
        // Either resumes a waiting write, which may end this writer: nothing of it is used after them.
        abandon(takeInFlight(), target_);
        if (joining) joining->ended.fire();
    }

    QString temporaryPath() const override { return temp_; }
    uint64_t written() const override { return offset_; }
    QString targetPath() const override { return target_; }
    std::optional<FsEntry> existing() const override { return existing_; }
    InPlaceReason inPlace() const override { return inPlace_; }

  private:
    bool overOld() const { return inPlace_ != InPlaceReason::none; }
    const QString& written_path() const { return temp_.isEmpty() ? target_ : temp_; }
    SftpClient& live(size_t lane = 0) {
        SftpClient* c = lanes_[lane].client.data();
        if (!c || aborted_)
            throw FsError(aborted_ ? FsError::Code::cancelled : FsError::Code::connectionLost, target_);
        return *c;
    }
    WritePace freshPace() const {
        return WritePace(window_.chunk, uint64_t(window_.chunk) * uint64_t(std::max(window_.depth, 1)));
    }
    bool inFlight() const {
        return std::any_of(lanes_.begin(), lanes_.end(), [](const Lane& l) { return !l.inFlight.empty(); });
    }
    // The lane with room for `bytes` that has the fewest on their way.
    std::optional<size_t> roomFor(uint64_t bytes) const {
        std::optional<size_t> best;
        for (size_t i = 0; i < lanes_.size(); ++i) {
            const Lane& l = lanes_[i];
            if (!l.inFlight.empty() && l.inFlightBytes + bytes > l.pace.window()) continue;
            if (!best || l.inFlightBytes < lanes_[*best].inFlightBytes) best = i;
        }
        return best;
    }
    // A measure that found the lane's round trip holding what a channel's window does: the window, not the
    // link, holds the file back, and another session's window is worth opening while enough is left.
    void maybeSpread(const WritePace& pace) {
        if (joining_ || !spares_ || lanes_.size() >= size_t(std::max(window_.sessions, 1))) return;
        if (pace.roundTripBytes() < window_.spreadAt || expected_ < offset_ + window_.spreadLeast) return;
        joining_ = std::make_shared<Joining>();
        // The new lane starts where this one stands: it is the same server over the same link.
        spawn(join(spares_, joining_, lanes_.size() - 1, written_path(), pace.another()));
    }
    void adoptJoined() {
        if (!joining_ || !joining_->ended.fired()) return;
        if (joining_->lane) lanes_.push_back(std::move(*joining_->lane));
        joining_.reset();
    }
    // A lane still being opened is not waited for; one that is open but not taken yet is closed.
    void letJoiningGo() {
        if (!joining_) return;
        joining_->abandoned = true;
        if (joining_->lane) closeLater(joining_->lane->client.data(), joining_->lane->handle);
        joining_.reset();
    }
    QCoro::Task<bool> present(const QString& path) {
        try {
            co_await live().lstat(path);
            co_return true;
        } catch (const SftpError& e) {
            if (e.noSuchFile()) co_return false;
            throw;
        }
    }
    // The temporary file takes the target's name. Where the server cannot rename over a file, the old one
    // steps aside first and goes only once the new one is in its place; when that fails it comes back, so
    // one of the two versions is always under the name.
    QCoro::Task<void> putInPlace() {
        if (live().hasExtension("posix-rename@openssh.com")) {
            try {
                co_await live().posixRename(temp_, target_);
                co_return;
            } catch (const SftpError&) {
                // Offered but refused (a server may deny it): the way without it below.
            }
        }
        if (!existing_ || !co_await present(target_)) {
            std::exception_ptr refused;
            try {
                co_await live().rename(temp_, target_);
                co_return;
            } catch (const SftpError&) {
                refused = std::current_exception();
            }
            // Refused because a file came meanwhile: replaced the long way; any other refusal stands.
            if (!co_await present(target_)) std::rethrow_exception(refused);
        }
        const QString aside = asideSibling(PathKind::posix, target_);
        ledger_.note(aside, target_);
        try {
            co_await live().rename(target_, aside);
        } catch (...) {
            ledger_.strike(aside);
            throw;
        }
        std::exception_ptr failure;
        try {
            co_await live().rename(temp_, target_);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            co_await restore(lanes_[0].client, aside, target_, ledger_);
            std::rethrow_exception(failure);
        }
        try {
            co_await live().remove(aside);
            ledger_.strike(aside);
        } catch (const SftpError& e) {
            Diag::log(
                QStringLiteral("transfer: old file kept as %1: %2").arg(aside, QString::fromUtf8(e.what())));
        } catch (...) {
            // The link went: a later session removes it (the new file is in place).
        }
    }
    // The staged copy, whole and closed, goes over the target in place: on the server itself where it can
    // copy between files, else read back and written again. The target keeps its links, owner and mode; a
    // failure from here on leaves it part new, part old, and says so.
    QCoro::Task<void> writeOver() {
        const QByteArray staged = co_await live().openFile(temp_, sftp::openRead);
        std::exception_ptr failure;
        try {
            bool copied = false;
            if (live().hasExtension("copy-data")) {
                WireWriter w;
                w.string(QByteArrayLiteral("copy-data"))
                    .string(staged)
                    .u64(0)
                    .u64(0)
                    .string(targetHandle_)
                    .u64(0);
                // A server that offers it may still refuse it: then the long way, which writes it all again.
                const sftp::Response r = co_await live().send(sftp::extended, w.data());
                copied = r.type == sftp::status && r.code == sftp::ok;
            }
            if (!copied) {
                SftpFileReader from(live(), staged, window_.readChunk, window_.readDepth);
                SftpFileWriter to(live(), targetHandle_, window_.chunk, window_.depth);
                while (std::optional<QByteArray> chunk = co_await from.next())
                    co_await to.write(std::move(*chunk));
                co_await to.finish();
            }
            // Whatever the old file had beyond the new end goes.
            sftp::Attributes cut;
            cut.size = offset_;
            expectOk(co_await live().send(sftp::fsetstat,
                                          handleField(targetHandle_) + sftp::encodeAttributes(cut)),
                     target_);
            targetOpen_ = false;
            expectOk(co_await live().send(sftp::close, handleField(targetHandle_)), target_);
        } catch (...) {
            failure = std::current_exception();
        }
        closeLater(lanes_[0].client.data(), staged);
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                throw FsError(FsError::Code::damaged, target_, QString::fromUtf8(e.what()));
            }
        }
        co_await removeOrKeep(lanes_[0].client, temp_, ledger_);
    }
    static QCoro::Task<void> restore(QPointer<SftpClient> c, QString aside, QString target, Ledger ledger) {
        try {
            if (!c || !c->isOpen()) co_return;
            co_await c->rename(aside, target);
            ledger.strike(aside);
        } catch (...) {
            // Stays in the book: a later session puts it back.
        }
    }
    // Takes every answer that is in, on every lane, in order; true when there was one.
    QCoro::Task<bool> takeArrived() {
        bool took = false;
        for (size_t i = 0; i < lanes_.size(); ++i)
            while (!lanes_[i].inFlight.empty() && lanes_[i].inFlight.front().answer.done()) {
                co_await awaitFront(i);
                took = true;
            }
        co_return took;
    }
    // Takes the answers that are in; when none is, waits for the one sent first.
    QCoro::Task<void> awaitOldest() {
        if (co_await takeArrived()) co_return;
        std::optional<size_t> lane;
        for (size_t i = 0; i < lanes_.size(); ++i) {
            const Lane& l = lanes_[i];
            if (l.inFlight.empty()) continue;
            if (!lane || l.inFlight.front().at < lanes_[*lane].inFlight.front().at) lane = i;
        }
        if (lane) co_await awaitFront(*lane);
    }
    QCoro::Task<void> awaitFront(size_t lane) {
        nuvrel::async::Promise<sftp::Response> p = lanes_[lane].inFlight.front().answer;
        sftp::Response r;
        try {
            r = co_await p;
        } catch (...) {
            rethrowAsFs(target_);
        }
        if (aborted_) throw FsError(FsError::Code::cancelled, target_);
        // Lanes are only added between writes, never while this waits.
        Lane& l = lanes_[lane];
        const Lane::Sent sent = std::move(l.inFlight.front());
        l.inFlight.pop_front();
        l.inFlightBytes -= sent.bytes;
        // An answer that was in before it was looked at counts as later than it came: the pace errs on the
        // side of fewer bytes on their way.
        const WritePace::Clock::time_point now = WritePace::Clock::now();
        const bool measured = l.pace.answered(sent.bytes, now, now - sent.at);
        expectOk(r, written_path());
        if (measured) maybeSpread(l.pace);
    }
    std::deque<nuvrel::async::Promise<sftp::Response>> takeInFlight() {
        std::deque<nuvrel::async::Promise<sftp::Response>> answers;
        for (Lane& l : lanes_) {
            for (Lane::Sent& s : std::exchange(l.inFlight, {}))
                answers.push_back(std::move(s.answer));
            l.inFlightBytes = 0;
        }
        return answers;
    }

    QString target_, temp_;
    std::optional<FsEntry> existing_;
    InPlaceReason inPlace_;
    QByteArray targetHandle_;
    bool targetOpen_ = false;
    SftpFs::Window window_;
    Ledger ledger_;
    std::shared_ptr<SftpFs::Spares> spares_;
    std::vector<Lane> lanes_; // the first is the session that opened the file
    std::shared_ptr<Joining> joining_;
    uint64_t offset_ = 0;
    uint64_t expected_ = 0;
    bool aborted_ = false;
    bool committed_ = false;
};

} // namespace

SftpFs::SftpFs(SftpClient& client, Window window)
    : client_(&client), window_(window), spares_(std::make_shared<Spares>()),
      session_(QString::number(QRandomGenerator::global()->generate64(), 36)), book_(QString()) {
    spares_->main = &client;
    openSessions().insert(session_);
}

SftpFs::~SftpFs() {
    openSessions().erase(session_);
}

void SftpFs::setOrigin(QString origin, QString bookFile) {
    origin_ = std::move(origin);
    book_ = PartialFiles(std::move(bookFile));
}

SftpClient& SftpFs::client(const QString& path) const {
    if (!client_ || !client_->isOpen()) throw FsError(FsError::Code::connectionLost, path);
    return *client_;
}

QCoro::Task<std::vector<FsEntry>> SftpFs::list(QString path) {
    std::vector<FsEntry> entries;
    try {
        std::vector<sftp::Name> names = co_await client(path).readdir(path);
        // Links are looked up all at once; their answers come back in order.
        std::vector<std::pair<size_t, QCoro::Task<sftp::Attributes>>> followed;
        for (const sftp::Name& n : names) {
            // A name with a slash in it would lead somewhere else than this folder.
            if (n.filename == "." || n.filename == ".." || n.filename.isEmpty() || n.filename.contains('/'))
                continue;
            QString full = join(path, sftp::decodePath(n.filename));
            entries.push_back(entryFrom(full, n.attrs, isLink(n.attrs)));
            if (isLink(n.attrs)) followed.emplace_back(entries.size() - 1, client(path).stat(full));
        }
        for (auto& [index, task] : followed) {
            try {
                sftp::Attributes target = co_await std::move(task);
                entries[index] = entryFrom(entries[index].path, target, true);
            } catch (const SftpError&) {
                // A dangling link stays as the link itself.
            }
        }
    } catch (...) {
        rethrowAsFs(path);
    }
    std::sort(entries.begin(), entries.end(), fsOrder);
    co_return entries;
}

QCoro::Task<std::optional<FsEntry>> SftpFs::stat(QString path) {
    try {
        sftp::Attributes a = co_await client(path).stat(path);
        co_return entryFrom(path, a, false);
    } catch (const SftpError& e) {
        if (e.noSuchFile()) co_return std::nullopt;
        rethrowAsFs(path);
    } catch (...) {
        rethrowAsFs(path);
    }
}

QCoro::Task<std::optional<FsEntry>> SftpFs::lstat(QString path) {
    try {
        sftp::Attributes a = co_await client(path).lstat(path);
        co_return entryFrom(path, a, isLink(a));
    } catch (const SftpError& e) {
        if (e.noSuchFile()) co_return std::nullopt;
        rethrowAsFs(path);
    } catch (...) {
        rethrowAsFs(path);
    }
}

QCoro::Task<QString> SftpFs::resolve(QString path) {
    try {
        co_return co_await client(path).realpath(path);
    } catch (...) {
        rethrowAsFs(path);
    }
}

QCoro::Task<void> SftpFs::fitWindow(QString path) {
    if (std::exchange(fitted_, true)) co_return;
    SftpClient& c = client(path);
    if (!c.hasExtension("limits@openssh.com")) co_return;
    WireWriter w;
    w.string(QByteArrayLiteral("limits@openssh.com"));
    sftp::Response r = co_await c.send(sftp::extended, w.data());
    if (r.type != sftp::extendedReply) co_return;
    ssh_wire::WireReader limits(r.bytes);
    limits.u64(); // the longest message, which the lengths below already allow for
    const uint64_t readLength = limits.u64(), writeLength = limits.u64();
    if (!limits.ok()) co_return;
    auto fit = [](uint32_t& chunk, int& depth, uint64_t limit) {
        // OpenSSH's own client asks as much; beyond it an answer would be one message of megabytes.
        constexpr uint64_t largest = 255 * 1024;
        if (limit < 1024) return;
        const uint64_t inFlight = uint64_t(chunk) * uint64_t(depth);
        chunk = uint32_t(std::min(limit, largest));
        depth = int(std::max<uint64_t>(2, inFlight / chunk));
    };
    fit(window_.chunk, window_.depth, writeLength);
    fit(window_.readChunk, window_.readDepth, readLength);
}

QCoro::Task<std::unique_ptr<FsReader>> SftpFs::openRead(QString path) {
    try {
        co_await fitWindow(path);
        QByteArray h = co_await client(path).openFile(path, sftp::openRead);
        co_return std::make_unique<SftpReader>(client(path), h, path, window_);
    } catch (...) {
        rethrowAsFs(path);
    }
}

QCoro::Task<std::optional<uint32_t>> SftpFs::linkCount(QString path) {
    const QString folder = parent(path);
    const QByteArray name = sftp::encodePath(basename(path));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    auto cached = linkCounts_.find(folder);
    // A name the kept listing does not hold is newer than it: listed again.
    if (cached != linkCounts_.end() && now - cached->second.listedMs <= linkCountLifeMs) {
        auto it = cached->second.byName.find(name);
        if (it != cached->second.byName.end()) co_return it->second;
    }
    LinkCounts fresh{now, {}};
    for (const sftp::Name& n : co_await client(path).readdir(folder))
        if (n.links) fresh.byName[n.filename] = *n.links;
    std::optional<uint32_t> count;
    if (auto it = fresh.byName.find(name); it != fresh.byName.end()) count = it->second;
    linkCounts_[folder] = std::move(fresh);
    co_return count;
}

QCoro::Task<std::unique_ptr<FsWriter>> SftpFs::openReplace(QString target,
                                                           std::optional<uint32_t> sourceMode) {
    try {
        co_await fitWindow(target);
        // Through a link to the file it points at, so that the link stays a link.
        WritePlan plan;
        plan.target = target;
        // Both asked at once: the answer through a link is of use only for a link.
        QCoro::Task<std::optional<FsEntry>> ownAsked = lstat(target);
        QCoro::Task<std::optional<FsEntry>> thereAsked = stat(target);
        std::optional<FsEntry> own = co_await std::move(ownAsked);
        plan.existing = co_await std::move(thereAsked);
        if (own && own->link) {
            plan.target = co_await client(target).realpath(target);
            plan.existing = co_await stat(plan.target);
        }
        if (plan.existing && plan.existing->isDir) throw FsError(FsError::Code::isAFolder, target);
        const Ledger ledger{book_, origin_, session_};
        SftpClient& c = client(target);
        if (plan.existing) {
            std::optional<uint32_t> links = co_await linkCount(plan.target);
            if (links && *links > 1) plan.inPlace = InPlaceReason::hardLinks;
        }
        QByteArray handle;
        if (plan.inPlace == InPlaceReason::none) {
            plan.temp = temporarySibling(kind(), plan.target);
            // Noted before it exists: a link lost from here on leaves it for a later session to remove.
            ledger.note(plan.temp);
            bool refused = false;
            try {
                // The server's default, but a private source stays private from the creation on.
                sftp::Attributes made;
                if (sourceMode && (*sourceMode & 077) == 0) made.permissions = *sourceMode & 0666;
                handle = co_await c.openFile(plan.temp,
                                             sftp::openWrite | sftp::openCreate | sftp::openExclusive, made);
            } catch (const SftpError& e) {
                ledger.strike(plan.temp);
                // A folder closed to new files, while the file itself may still be written over.
                if (!plan.existing || e.code() != sftp::permissionDenied) throw;
                refused = true;
            }
            if (refused) {
                plan.temp.clear();
                plan.inPlace = InPlaceReason::lockedFolder;
            } else if (plan.existing) {
                // Of another owner, it stays as the staged copy of the new content.
                plan.inPlace = co_await keepOwner(handle, plan.target);
            }
        }
        if (plan.inPlace != InPlaceReason::none) {
            // Opened now, so that a target that cannot be written fails before anything is sent, and not cut:
            // it is written over only once the new content is staged whole.
            try {
                plan.targetHandle = co_await c.openFile(plan.target, sftp::openWrite);
            } catch (...) {
                if (!handle.isEmpty()) {
                    closeLater(&c, handle);
                    spawn(removeOrKeep(client_, plan.temp, ledger));
                }
                throw;
            }
            if (handle.isEmpty()) {
                // Beside the target where its folder takes new files, else in the home folder or /tmp.
                QStringList folders;
                if (plan.inPlace == InPlaceReason::hardLinks) folders << parent(plan.target);
                folders << co_await c.realpath(QStringLiteral(".")) << QStringLiteral("/tmp");
                std::exception_ptr refused;
                for (const QString& folder : folders) {
                    const QString staged = temporarySibling(kind(), join(folder, basename(plan.target)));
                    ledger.note(staged);
                    sftp::Attributes ownerOnly;
                    ownerOnly.permissions = 0600;
                    try {
                        handle = co_await c.openFile(
                            staged, sftp::openWrite | sftp::openCreate | sftp::openExclusive, ownerOnly);
                        plan.temp = staged;
                        break;
                    } catch (const SftpError&) {
                        ledger.strike(staged);
                        refused = std::current_exception();
                    }
                }
                if (handle.isEmpty()) {
                    closeLater(&c, plan.targetHandle);
                    std::rethrow_exception(refused);
                }
            } else {
                // Nobody else reads the staged copy meanwhile.
                sftp::Attributes ownerOnly;
                ownerOnly.permissions = 0600;
                (void)co_await c.send(sftp::fsetstat,
                                      handleField(handle) + sftp::encodeAttributes(ownerOnly));
            }
        }
        co_return std::make_unique<SftpWriter>(client(target), handle, std::move(plan), window_, ledger,
                                               spares_);
    } catch (...) {
        rethrowAsFs(target);
    }
}

QCoro::Task<InPlaceReason> SftpFs::keepOwner(QByteArray handle, QString target) {
    SftpClient& c = client(target);
    sftp::Attributes old = co_await c.stat(target);
    sftp::Response made = co_await c.send(sftp::fstat, handleField(handle));
    if (made.type != sftp::attrs) throwAnswer(made, target);
    const sftp::Attributes& mine = made.attrs;
    if (!old.uid || !mine.uid || !old.gid || !mine.gid) co_return InPlaceReason::none;
    if (*old.uid == *mine.uid && *old.gid == *mine.gid) co_return InPlaceReason::none;
    // Another owner cannot be given away; another group can, when the user is in it.
    sftp::Attributes owner;
    owner.uid = old.uid;
    owner.gid = old.gid;
    sftp::Response set = co_await c.send(sftp::fsetstat, handleField(handle) + sftp::encodeAttributes(owner));
    co_return set.type == sftp::status&& set.code == sftp::ok ? InPlaceReason::none
                                                              : InPlaceReason::otherOwner;
}

QCoro::Task<void> SftpFs::mkdir(QString path, std::optional<uint32_t> mode) {
    try {
        std::optional<FsEntry> there = co_await lstat(path);
        if (there) throw FsError(FsError::Code::exists, path);
        co_await client(path).mkdir(path);
        if (mode) co_await chmod(path, *mode);
    } catch (...) {
        rethrowAsFs(path);
    }
}

QCoro::Task<void> SftpFs::rename(QString from, QString to) {
    try {
        std::optional<FsEntry> there = co_await lstat(to);
        if (there) throw FsError(FsError::Code::exists, to);
        co_await client(from).rename(from, to);
    } catch (...) {
        rethrowAsFs(from);
    }
}

QCoro::Task<void> SftpFs::remove(QString path) {
    try {
        sftp::Attributes a = co_await client(path).lstat(path);
        if (!(a.permissions && (*a.permissions & typeMask) == typeDir)) {
            co_await client(path).remove(path);
            co_return;
        }
        std::vector<sftp::Name> names = co_await client(path).readdir(path);
        for (const sftp::Name& n : names) {
            if (n.filename == "." || n.filename == ".." || n.filename.isEmpty() || n.filename.contains('/'))
                continue;
            co_await remove(join(path, sftp::decodePath(n.filename)));
        }
        co_await client(path).rmdir(path);
    } catch (...) {
        rethrowAsFs(path);
    }
}

QCoro::Task<void> SftpFs::chmod(QString path, uint32_t mode) {
    try {
        sftp::Attributes a;
        a.permissions = mode & 07777;
        co_await client(path).setstat(path, a);
    } catch (...) {
        rethrowAsFs(path);
    }
}

QCoro::Task<QString> SftpFs::home() {
    try {
        co_return co_await client(QStringLiteral(".")).realpath(QStringLiteral("."));
    } catch (...) {
        rethrowAsFs(QStringLiteral("."));
    }
}

QCoro::Task<void> SftpFs::sweepLeftovers() {
    if (origin_.isEmpty()) co_return;
    const Ledger ledger{book_, origin_, session_};
    for (const PartialFiles::Entry& e : book_.of(origin_)) {
        if (openSessions().count(e.session)) continue;
        try {
            SftpClient& c = client(e.path);
            bool putBack = false;
            if (!e.restoreTo.isEmpty()) {
                // An old file set aside whose replacement never arrived goes back; otherwise it goes.
                try {
                    co_await c.lstat(e.restoreTo);
                } catch (const SftpError& missing) {
                    if (!missing.noSuchFile()) throw;
                    putBack = true;
                }
            }
            if (putBack)
                co_await c.rename(e.path, e.restoreTo);
            else
                co_await c.remove(e.path);
            ledger.strike(e.path);
        } catch (const SftpError&) {
            // Gone already, or removed by someone else: nothing to keep track of.
            ledger.strike(e.path);
        } catch (...) {
            // This session is gone too; the file waits for the next one.
        }
    }
}
