#include "app/core/files/sftp_fs.h"

#include "app/core/base/spawn.h"
#include "app/core/files/fs_error.h"
#include "platform/ssh/sftp_client.h"
#include "platform/ssh/wire.h"

#include <algorithm>
#include <deque>
#include <map>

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

// Temporary files that a dead link kept from being removed, by server, for a later session to remove.
std::map<QString, QStringList>& leftoverBook() {
    static std::map<QString, QStringList> book;
    return book;
}

void noteLeftover(const QString& origin, const QString& path) {
    if (!origin.isEmpty()) leftoverBook()[origin] << path;
}

QCoro::Task<void> removeOrNote(QPointer<SftpClient> c, QString temp, QString origin) {
    try {
        if (c && c->isOpen()) {
            co_await c->remove(temp);
            co_return;
        }
    } catch (const SftpError& e) {
        if (e.noSuchFile()) co_return;
    } catch (const SshError&) {
    }
    noteLeftover(origin, temp);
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
            slots_.push_back(request(nextOffset_, window_.chunk));
            nextOffset_ += window_.chunk;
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

class SftpWriter : public FsWriter {
  public:
    SftpWriter(SftpClient& c, QByteArray handle, QString target, QString temp,
               std::optional<uint32_t> keepMode, SftpFs::Window w, QString origin)
        : client_(&c), handle_(std::move(handle)), target_(std::move(target)), temp_(std::move(temp)),
          keepMode_(keepMode), window_(w), origin_(std::move(origin)) {}
    ~SftpWriter() override {
        if (!committed_) abort();
    }

    QCoro::Task<void> write(QByteArray data) override {
        for (qsizetype at = 0; at < data.size();) {
            while (int(inFlight_.size()) >= window_.depth)
                co_await awaitOldest();
            if (aborted_) throw FsError(FsError::Code::cancelled, target_);
            SftpClient* c = client_.data();
            if (!c) throw FsError(FsError::Code::connectionLost, target_);
            qsizetype n = std::min<qsizetype>(window_.chunk, data.size() - at);
            inFlight_.push_back(c->sendWrite(handle_, offset_, QByteArrayView(data).sliced(at, n)));
            offset_ += uint64_t(n);
            at += n;
        }
    }

    QCoro::Task<void> commit(std::optional<uint32_t> mode) override {
        try {
            while (!inFlight_.empty())
                co_await awaitOldest();
            sftp::Response st = co_await live().send(sftp::fstat, handleField(handle_));
            if (st.type != sftp::attrs) throwAnswer(st, temp_);
            if (st.attrs.size && *st.attrs.size != offset_)
                throw FsError(FsError::Code::sizeMismatch, target_,
                              QStringLiteral("%1 of %2 bytes").arg(*st.attrs.size).arg(offset_));
            handleOpen_ = false;
            sftp::Response closed = co_await live().send(sftp::close, handleField(handle_));
            expectOk(closed, temp_);
            if (std::optional<uint32_t> m = mode ? mode : keepMode_) {
                sftp::Attributes a;
                a.permissions = *m & 07777;
                co_await live().setstat(temp_, a);
            }
            if (live().hasExtension("posix-rename@openssh.com")) {
                co_await live().posixRename(temp_, target_);
            } else {
                // Without the extension a rename never replaces: an old target goes first.
                bool refused = false;
                try {
                    co_await live().rename(temp_, target_);
                } catch (const SftpError&) {
                    if (!keepMode_) throw;
                    refused = true;
                }
                if (refused) {
                    co_await live().remove(target_);
                    co_await live().rename(temp_, target_);
                }
            }
            committed_ = true;
        } catch (...) {
            rethrowAsFs(target_);
        }
    }

    QCoro::Task<void> discard() override {
        std::deque<nuvrel::async::Promise<sftp::Response>> pending = std::exchange(inFlight_, {});
        aborted_ = true;
        abandon(std::move(pending), target_);
        if (committed_) co_return;
        committed_ = true; // nothing left for the destructor
        try {
            if (handleOpen_ && client_ && client_->isOpen()) {
                handleOpen_ = false;
                co_await client_->send(sftp::close, handleField(handle_));
            }
        } catch (...) {
            // The link is gone; the removal below notes the file for a later session.
        }
        co_await removeOrNote(client_, temp_, origin_);
    }

    void abort() override {
        if (committed_) return;
        committed_ = true;
        aborted_ = true;
        SftpClient* c = client_.data();
        if (handleOpen_) closeLater(c, handle_);
        handleOpen_ = false;
        spawn(removeOrNote(client_, temp_, origin_));
        abandon(std::exchange(inFlight_, {}), target_);
    }

    QString temporaryPath() const override { return temp_; }
    uint64_t written() const override { return offset_; }

  private:
    SftpClient& live() {
        if (!client_ || aborted_)
            throw FsError(aborted_ ? FsError::Code::cancelled : FsError::Code::connectionLost, target_);
        return *client_;
    }
    QCoro::Task<void> awaitOldest() {
        nuvrel::async::Promise<sftp::Response> p = inFlight_.front();
        sftp::Response r;
        try {
            r = co_await p;
        } catch (...) {
            rethrowAsFs(target_);
        }
        if (aborted_) throw FsError(FsError::Code::cancelled, target_);
        inFlight_.pop_front();
        expectOk(r, temp_);
    }

    QPointer<SftpClient> client_;
    QByteArray handle_;
    QString target_, temp_;
    std::optional<uint32_t> keepMode_;
    SftpFs::Window window_;
    QString origin_;
    uint64_t offset_ = 0;
    bool handleOpen_ = true;
    bool aborted_ = false;
    bool committed_ = false;
    std::deque<nuvrel::async::Promise<sftp::Response>> inFlight_;
};

} // namespace

SftpFs::SftpFs(SftpClient& client, Window window) : client_(&client), window_(window) {}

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

QCoro::Task<std::unique_ptr<FsReader>> SftpFs::openRead(QString path) {
    try {
        QByteArray h = co_await client(path).openFile(path, sftp::openRead);
        co_return std::make_unique<SftpReader>(client(path), h, path, window_);
    } catch (...) {
        rethrowAsFs(path);
    }
}

QCoro::Task<std::unique_ptr<FsWriter>> SftpFs::openReplace(QString target) {
    try {
        std::optional<FsEntry> old = co_await stat(target);
        if (old && old->isDir) throw FsError(FsError::Code::isAFolder, target);
        QString temp = temporarySibling(kind(), target);
        QByteArray h =
            co_await client(target).openFile(temp, sftp::openWrite | sftp::openCreate | sftp::openExclusive);
        co_return std::make_unique<SftpWriter>(client(target), h, target, temp,
                                               old ? old->mode : std::nullopt, window_, origin_);
    } catch (...) {
        rethrowAsFs(target);
    }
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
    QStringList paths = leftoverBook()[origin_];
    leftoverBook().erase(origin_);
    for (const QString& path : paths) {
        try {
            co_await client(path).remove(path);
        } catch (const SftpError&) {
            // Gone already, or removed by someone else: nothing to keep track of.
        } catch (...) {
            // This session is gone too; the file waits for the next one.
            noteLeftover(origin_, path);
        }
    }
}
