/*
 * Runs SFTP on the UI thread: each request gets the next id, its promise is kept in waiting_ under
 * that id, and its frame is written to the channel behind the earlier ones. onData splits what
 * arrives into answers and resolves the promise with the matching id, or version_ for the answer
 * to the init. A timer fails every waiting request once a server with requests outstanding stays
 * silent too long, and failAll also runs when the channel closes, the stream cannot be parsed or
 * the client goes. SftpFileReader and SftpFileWriter build on send and sendWrite, keeping up to
 * depth requests at consecutive offsets in flight.
 */
#include "platform/ssh/sftp_client.h"

#include "platform/async/spawn.h"
#include "platform/async/wake.h"

#include "platform/ssh/ssh_channel.h"
#include "platform/ssh/ssh_client.h"
#include "platform/ssh/wire.h"

#include <QDateTime>

using nuvrel::async::Promise;
using ssh_wire::WireReader;
using ssh_wire::WireWriter;

namespace {

// A path argument goes out as one SFTP string holding the encoded path, so requests with two paths
// simply concatenate two of these.
QByteArray pathField(const QString& path) {
    WireWriter w;
    w.string(sftp::encodePath(path));
    return w.data();
}

// Text for a status whose server message is empty; codes not listed read as "error".
const char* codeName(uint32_t code) {
    switch (code) {
    case sftp::eof:
        return "end of file";
    case sftp::noSuchFile:
        return "no such file";
    case sftp::permissionDenied:
        return "permission denied";
    case sftp::failure:
        return "failure";
    case sftp::badMessage:
        return "bad message";
    case sftp::opUnsupported:
        return "operation unsupported";
    default:
        return "error";
    }
}

// An answer that is not a status where a status was the only other choice is reported as
// badMessage; otherwise the text joins op, the path when given, the server's message (or codeName)
// and the code, as in "SFTP stat /tmp/x: no such file (2)".
[[noreturn]] void throwStatus(const sftp::Response& r, const char* op, const QString& path) {
    if (r.type != sftp::status)
        throw SftpError(sftp::badMessage, std::string("SFTP ") + op + ": unexpected answer");
    std::string text = std::string("SFTP ") + op + (path.isEmpty() ? "" : " " + path.toStdString()) + ": " +
                       (r.message.isEmpty() ? std::string(codeName(r.code)) : r.message.toStdString()) +
                       " (" + std::to_string(r.code) + ")";
    throw SftpError(r.code, text);
}

void expectStatusOk(const sftp::Response& r, const char* op, const QString& path) {
    if (r.type != sftp::status || r.code != sftp::ok) throwStatus(r, op, path);
}

// The channel may be gone before this coroutine writes, so the QPointer is checked; the frame is
// then dropped and the request waits for failAll.
QCoro::Task<void> sendFrame(QPointer<SshChannel> ch, QByteArray frame) {
    if (ch) co_await ch->write(std::move(frame));
}

} // namespace

// The watch runs ten times per answer limit, at least every 10 ms, so with the default 30 s a
// silent server is noticed every 3 s, at most about 3 s past the limit.
SftpClient::SftpClient(std::unique_ptr<SshChannel> channel) : channel_(std::move(channel)) {
    answerWatch_ = new QTimer(this);
    connect(answerWatch_, &QTimer::timeout, this, &SftpClient::checkAnswers);
    answerWatch_->start(
        std::max<std::chrono::milliseconds>(answerTimeout_ / 10, std::chrono::milliseconds(10)));
    connect(channel_.get(), &SshChannel::received, this, &SftpClient::onData);
    connect(channel_.get(), &SshChannel::closed, this,
            [this] { failAll(QStringLiteral("SFTP session closed")); });
}

SftpClient::~SftpClient() {
    failAll(QStringLiteral("SFTP session closed"));
}

// The version promise is taken into a local before the init is written, and the wait is on that
// local; the version answer carries the protocol version in its id field, and below 3 is refused.
// connection_ is set only once the version is agreed.
QCoro::Task<std::unique_ptr<SftpClient>> SftpClient::open(SshClient& client) {
    std::unique_ptr<SshChannel> ch = co_await client.openSubsystem(QStringLiteral("sftp"));
    std::unique_ptr<SftpClient> s(new SftpClient(std::move(ch)));
    Promise<sftp::Response> version = s->version_;
    co_await s->channel_->write(sftp::encodeInit());
    sftp::Response v = co_await version;
    if (v.id < 3)
        throw SshError(SshErrorKind::protocol, "SFTP version " + std::to_string(v.id) + " is not supported");
    s->extensions_ = std::move(v.extensions);
    s->connection_ = &client;
    co_return s;
}

// Both this client and the connection are watched through QPointers because the open suspends; if
// this one was destroyed meanwhile, the new session is dropped and null returned, otherwise it
// becomes a QObject child so it is deleted with this one.
QCoro::Task<QPointer<SftpClient>> SftpClient::openSibling() {
    QPointer<SftpClient> self(this);
    QPointer<SshClient> connection = connection_;
    if (!connection || !connection->isConnected() || !isOpen())
        throw SshError(SshErrorKind::closed, "SFTP session closed");
    std::unique_ptr<SftpClient> sibling = co_await open(*connection);
    if (!self) co_return QPointer<SftpClient>();
    sibling->setAnswerTimeout(answerTimeout_);
    sibling->setParent(this);
    co_return QPointer<SftpClient>(sibling.release());
}

// failAll keeps the first reason it is given, so a session that failed earlier still reports that
// cause after shutdown.
void SftpClient::shutdown() {
    if (channel_) channel_->close();
    failAll(QStringLiteral("SFTP session closed"));
}

// One caller of settle: wake fires when no request is left waiting or when the limit passes, and
// expired tells which of the two it was.
struct SftpClient::Settle {
    nuvrel::async::Wake wake;
    bool expired = false;
};

// The timer holds only a weak_ptr, so if the wait already ended and the Settle is freed, its later
// firing does nothing; it is parented to this client and does not fire after it is gone.
QCoro::Task<bool> SftpClient::settle(std::chrono::milliseconds limit) {
    if (waiting_.empty()) co_return true;
    auto s = std::make_shared<Settle>();
    settles_.push_back(s);
    QTimer::singleShot(limit, this, [w = std::weak_ptr<Settle>(s)] {
        if (std::shared_ptr<Settle> alive = w.lock()) {
            alive->expired = true;
            alive->wake.fire();
        }
    });
    co_await s->wake;
    co_return !s->expired;
}

// The list is taken out before firing, so a waiter that resumes and calls settle again registers
// in a fresh list instead of the one being walked.
void SftpClient::wakeSettled() {
    for (const std::weak_ptr<Settle>& w : std::exchange(settles_, {}))
        if (std::shared_ptr<Settle> alive = w.lock()) alive->wake.fire();
}

void SftpClient::failAll(const QString& why) {
    if (!failed_) {
        failed_ = true;
        failure_ = why;
    }
    // Everything to tell is taken out first: a waiter resumed below may destroy this client (an open that
    // fails drops the one it made), so nothing of it is touched once the first has run.
    auto waiting = std::exchange(waiting_, {});
    auto settles = std::exchange(settles_, {});
    Promise<sftp::Response> version = version_;
    auto e = std::make_exception_ptr(SshError(SshErrorKind::closed, why.toStdString()));
    version.fail(e);
    for (auto& [id, p] : waiting)
        p.fail(e);
    for (const std::weak_ptr<Settle>& w : settles)
        if (std::shared_ptr<Settle> alive = w.lock()) alive->wake.fire();
}

// Any bytes, even part of an answer, count as the server answering. A stream that cannot be parsed
// ends the session. The entry is erased before its promise resolves, so the resumed code sees
// waiting_ without it; self is checked each turn because that code may destroy this client.
// Answers with unknown ids are skipped.
void SftpClient::onData(const QByteArray& bytes) {
    lastAnswerMs_ = QDateTime::currentMSecsSinceEpoch();
    std::vector<sftp::Response> answers;
    if (!stream_.take(bytes, answers)) {
        shutdown();
        return;
    }
    QPointer<SftpClient> self(this);
    for (sftp::Response& r : answers) {
        if (!self) return;
        if (r.type == sftp::version) {
            version_.resolve(std::move(r));
            continue;
        }
        auto it = waiting_.find(r.id);
        if (it == waiting_.end()) continue;
        Promise<sftp::Response> p = it->second;
        waiting_.erase(it);
        p.resolve(std::move(r));
    }
    if (self && waiting_.empty()) wakeSettled();
}

// Ids start at 1 and grow by one per request, shared by every kind of request on this session.
Promise<sftp::Response> SftpClient::send(uint8_t type, QByteArray fields) {
    const uint32_t id = nextId_++;
    return enqueue(id, sftp::encodeRequest(type, id, fields));
}

Promise<sftp::Response> SftpClient::sendWrite(const QByteArray& handle, uint64_t offset,
                                              QByteArrayView data) {
    const uint32_t id = nextId_++;
    return enqueue(id, sftp::encodeWrite(id, handle, offset, data));
}

// On a failed or closed session the promise fails at once with the stored reason. The clock
// restarts when a request goes out after an idle spell: after 60 s with nothing waiting, a new
// request would otherwise be failed by the next check.
Promise<sftp::Response> SftpClient::enqueue(uint32_t id, QByteArray frame) {
    Promise<sftp::Response> p;
    if (failed_ || !channel_) {
        p.fail(
            SshError(SshErrorKind::closed,
                     (failure_.isEmpty() ? QStringLiteral("SFTP session closed") : failure_).toStdString()));
        return p;
    }
    if (waiting_.empty()) lastAnswerMs_ = QDateTime::currentMSecsSinceEpoch();
    waiting_.emplace(id, p);
    // Writes keep their order in the channel, so requests reach the server in the order they were made.
    // A write that fails means the channel closed, which fails every waiting request.
    nuvrel::async::spawn(sendFrame(QPointer<SshChannel>(channel_.get()), std::move(frame)), {});
    return p;
}

QCoro::Task<sftp::Response> SftpClient::request(uint8_t type, QByteArray fields) {
    Promise<sftp::Response> p = send(type, std::move(fields));
    co_return co_await p;
}

// Anything but a NAME answer with exactly one entry is treated as an error.
QCoro::Task<QString> SftpClient::realpath(QString path) {
    sftp::Response r = co_await request(sftp::realpath, pathField(path));
    if (r.type != sftp::name || r.names.size() != 1) throwStatus(r, "realpath", path);
    co_return sftp::decodePath(r.names[0].filename);
}

QCoro::Task<sftp::Attributes> SftpClient::stat(QString path) {
    sftp::Response r = co_await request(sftp::stat, pathField(path));
    if (r.type != sftp::attrs) throwStatus(r, "stat", path);
    co_return r.attrs;
}

QCoro::Task<sftp::Attributes> SftpClient::lstat(QString path) {
    sftp::Response r = co_await request(sftp::lstat, pathField(path));
    if (r.type != sftp::attrs) throwStatus(r, "lstat", path);
    co_return r.attrs;
}

QCoro::Task<void> SftpClient::setstat(QString path, sftp::Attributes attrs) {
    sftp::Response r = co_await request(sftp::setstat, pathField(path) + sftp::encodeAttributes(attrs));
    expectStatusOk(r, "setstat", path);
}

// The handle is encoded once into h and reused for every READDIR and for the CLOSE.
QCoro::Task<std::vector<sftp::Name>> SftpClient::readdir(QString path) {
    sftp::Response opened = co_await request(sftp::opendir, pathField(path));
    if (opened.type != sftp::handle) throwStatus(opened, "opendir", path);
    WireWriter h;
    h.string(opened.bytes);
    std::vector<sftp::Name> all;
    std::exception_ptr error;
    // Several READDIRs of the handle are kept on their way: the server answers them in order, each with
    // the next names, and with end-of-file once they are all sent; a large folder then costs a few round
    // trips instead of one per batch of names.
    constexpr int ahead = 8;
    std::deque<Promise<sftp::Response>> asked;
    bool ended = false;
    try {
        for (;;) {
            while (!ended && asked.size() < size_t(ahead))
                asked.push_back(send(sftp::readdir, h.data()));
            if (asked.empty()) break;
            Promise<sftp::Response> next = asked.front();
            asked.pop_front();
            sftp::Response r = co_await next;
            if (r.type == sftp::status && r.code == sftp::eof) {
                ended = true;
                continue;
            }
            // Once end-of-file has come, the later answers still queued are awaited but their
            // contents ignored, whatever they are.
            if (ended) continue;
            if (r.type != sftp::name) throwStatus(r, "readdir", path);
            for (sftp::Name& n : r.names)
                all.push_back(std::move(n));
        }
    } catch (...) {
        error = std::current_exception();
    }
    // The answers still on their way are of no interest; the handle is closed after them.
    asked.clear();
    // CLOSE is sent only on a live session, where it queues behind the dropped READDIRs; on a
    // failed one it would fail at once and hide the first error. Its answer is not checked.
    if (!failed_) co_await request(sftp::close, h.data());
    if (error) std::rethrow_exception(error);
    co_return all;
}

QCoro::Task<void> SftpClient::mkdir(QString path) {
    sftp::Response r = co_await request(sftp::mkdir, pathField(path) + sftp::encodeAttributes({}));
    expectStatusOk(r, "mkdir", path);
}

QCoro::Task<void> SftpClient::rmdir(QString path) {
    sftp::Response r = co_await request(sftp::rmdir, pathField(path));
    expectStatusOk(r, "rmdir", path);
}

QCoro::Task<void> SftpClient::remove(QString path) {
    sftp::Response r = co_await request(sftp::remove, pathField(path));
    expectStatusOk(r, "remove", path);
}

// An error names only the source path.
QCoro::Task<void> SftpClient::rename(QString from, QString to) {
    sftp::Response r = co_await request(sftp::rename, pathField(from) + pathField(to));
    expectStatusOk(r, "rename", from);
}

bool SftpClient::hasExtension(QByteArrayView name) const {
    for (const auto& [n, v] : extensions_)
        if (n == name) return true;
    return false;
}

// An EXTENDED request: the extension name, then the source and target paths as strings.
QCoro::Task<void> SftpClient::posixRename(QString from, QString to) {
    WireWriter w;
    w.string(QByteArrayLiteral("posix-rename@openssh.com"))
        .string(sftp::encodePath(from))
        .string(sftp::encodePath(to));
    sftp::Response r = co_await request(sftp::extended, w.data());
    expectStatusOk(r, "rename", from);
}

// The watch period is recomputed the same way as in the constructor, one tenth of the limit and at
// least 10 ms.
void SftpClient::setAnswerTimeout(std::chrono::milliseconds limit) {
    answerTimeout_ = limit;
    answerWatch_->start(std::max<std::chrono::milliseconds>(limit / 10, std::chrono::milliseconds(10)));
}

// Nothing is checked while no request waits or after the session failed; the message gives the
// limit in seconds, so 30000 ms reads "30 s".
void SftpClient::checkAnswers() {
    if (waiting_.empty() || failed_) return;
    if (QDateTime::currentMSecsSinceEpoch() - lastAnswerMs_ < answerTimeout_.count()) return;
    failure_ = QStringLiteral("SFTP server did not answer for %1 s").arg(answerTimeout_.count() / 1000.0);
    failed_ = true;
    failAll(failure_);
    if (channel_) channel_->close();
}

// The handle is the server's opaque bytes, passed back unchanged to read, write and closeFile.
QCoro::Task<QByteArray> SftpClient::openFile(QString path, uint32_t flags, sftp::Attributes attrs) {
    WireWriter w;
    w.string(sftp::encodePath(path)).u32(flags).raw(sftp::encodeAttributes(attrs));
    sftp::Response r = co_await request(sftp::open, w.data());
    if (r.type != sftp::handle) throwStatus(r, "open", path);
    co_return r.bytes;
}

QCoro::Task<void> SftpClient::closeFile(QByteArray handle) {
    WireWriter w;
    w.string(handle);
    sftp::Response r = co_await request(sftp::close, w.data());
    expectStatusOk(r, "close", {});
}

// End-of-file becomes an empty result; DATA longer than asked for is rejected like any unexpected
// answer.
QCoro::Task<QByteArray> SftpClient::read(QByteArray handle, uint64_t offset, uint32_t length) {
    WireWriter w;
    w.string(handle).u64(offset).u32(length);
    sftp::Response r = co_await request(sftp::read, w.data());
    if (r.type == sftp::status && r.code == sftp::eof) co_return QByteArray();
    if (r.type != sftp::data || r.bytes.size() > qsizetype(length)) throwStatus(r, "read", {});
    co_return r.bytes;
}

QCoro::Task<void> SftpClient::write(QByteArray handle, uint64_t offset, QByteArray data) {
    Promise<sftp::Response> p = sendWrite(handle, offset, data);
    sftp::Response r = co_await p;
    expectStatusOk(r, "write", {});
}

// ---------------------------------------------------------------------------------------------------------

namespace {

Promise<sftp::Response> sendRead(SftpClient& c, const QByteArray& handle, uint64_t offset, uint32_t length) {
    WireWriter w;
    w.string(handle).u64(offset).u32(length);
    return c.send(sftp::read, w.data());
}

} // namespace

SftpFileReader::SftpFileReader(SftpClient& client, QByteArray handle, uint32_t chunk, int depth)
    : client_(client), handle_(std::move(handle)), chunk_(chunk), depth_(depth) {}

// Keeps depth reads of chunk bytes each outstanding; with the defaults (32768, 64) that is 2 MiB
// requested ahead of what next has returned.
void SftpFileReader::fill() {
    while (!eof_ && !cancelled_ && int(slots_.size()) < depth_) {
        slots_.push_back({nextOffset_, chunk_, sendRead(client_, handle_, nextOffset_, chunk_)});
        nextOffset_ += chunk_;
    }
}

// A short answer is continued where it stopped: a read at 0 for 32768 that brings 10000 queues a
// read at 10000 for 22768 ahead of the slots for later offsets, keeping file order. An empty DATA
// answer yields nothing and the loop goes on.
QCoro::Task<std::optional<QByteArray>> SftpFileReader::next() {
    for (;;) {
        if (cancelled_) co_return std::nullopt;
        fill();
        if (slots_.empty()) co_return std::nullopt;
        Slot s = std::move(slots_.front());
        slots_.pop_front();
        sftp::Response r = co_await s.answer;
        if (cancelled_) co_return std::nullopt;
        if (r.type == sftp::status && r.code == sftp::eof) {
            // Every read after this one lies past the end too.
            eof_ = true;
            slots_.clear();
            co_return std::nullopt;
        }
        if (r.type != sftp::data || r.bytes.size() > qsizetype(s.length)) throwStatus(r, "read", {});
        uint32_t got = uint32_t(r.bytes.size());
        if (got < s.length)
            slots_.push_front(
                {s.offset + got, s.length - got, sendRead(client_, handle_, s.offset + got, s.length - got)});
        if (got == 0) continue;
        co_return r.bytes;
    }
}

// The dropped reads stay in the client's waiting_ until the server answers them; those answers
// resolve promises no one awaits.
void SftpFileReader::cancel() {
    cancelled_ = true;
    slots_.clear();
}

SftpFileWriter::SftpFileWriter(SftpClient& client, QByteArray handle, uint32_t chunk, int depth)
    : client_(client), handle_(std::move(handle)), chunk_(chunk), depth_(depth) {}

// After cancel the answer is awaited but a refusal is no longer thrown.
QCoro::Task<void> SftpFileWriter::awaitOldest() {
    Promise<sftp::Response> p = inFlight_.front();
    inFlight_.pop_front();
    sftp::Response r = co_await p;
    if (!cancelled_) expectStatusOk(r, "write", {});
}

// Data is cut into chunk-sized writes at consecutive offsets: 100000 bytes with chunk 32768 make
// writes of 32768, 32768, 32768 and 1696. A refusal of an earlier write surfaces here or in
// finish, when its answer is awaited.
QCoro::Task<void> SftpFileWriter::write(QByteArray data) {
    for (qsizetype at = 0; at < data.size() && !cancelled_;) {
        while (int(inFlight_.size()) >= depth_ && !cancelled_)
            co_await awaitOldest();
        qsizetype n = std::min<qsizetype>(chunk_, data.size() - at);
        inFlight_.push_back(client_.sendWrite(handle_, offset_, QByteArrayView(data).sliced(at, n)));
        offset_ += uint64_t(n);
        at += n;
    }
}

QCoro::Task<void> SftpFileWriter::finish() {
    while (!inFlight_.empty() && !cancelled_)
        co_await awaitOldest();
}

// The writes already sent stay with the client; only their answers go unwatched.
void SftpFileWriter::cancel() {
    cancelled_ = true;
    inFlight_.clear();
}
