#include "platform/plugins/linux/single_instance_links.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringDecoder>
#include <QTimer>

#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace nuvrel::plugins {

namespace {

const QByteArray ackLine = QByteArrayLiteral("ok\n");

// The peer of a connected local socket runs as this process's user.
bool peerIsSameUser(qintptr fd) {
    if (fd < 0) return false;
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::getuid();
}

} // namespace

QString SingleInstanceLinks::defaultServerName() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(QStringLiteral("nuvrelssh.sock"));
    return QDir(QDir::tempPath()).filePath(QStringLiteral("nuvrelssh-%1.sock").arg(::getuid()));
}

bool SingleInstanceLinks::isForwardableLink(const QString& link) {
    if (link.toUtf8().size() > maxLinkBytes) return false;
    for (QChar c : link)
        if (c.category() == QChar::Other_Control) return false;
    return true;
}

namespace {

enum class HandOff { nobodyListens, answered, noAnswer };

HandOff handOffTo(const QString& serverName, const QString& link, QDeadlineTimer deadline) {
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
        const auto e = socket.error();
        return e == QLocalSocket::ServerNotFoundError || e == QLocalSocket::ConnectionRefusedError
                   ? HandOff::nobodyListens
                   : HandOff::noAnswer;
    }
    if (!peerIsSameUser(socket.socketDescriptor())) return HandOff::noAnswer;

    // A link that cannot travel is left out; the running instance is still brought forward.
    const QByteArray line =
        (SingleInstanceLinks::isForwardableLink(link) ? link.toUtf8() : QByteArray()) + '\n';
    socket.write(line);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) return HandOff::noAnswer;

    QByteArray answer;
    while (answer.size() < ackLine.size()) {
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return HandOff::noAnswer;
        answer += socket.read(ackLine.size() - answer.size());
    }
    return answer == ackLine ? HandOff::answered : HandOff::noAnswer;
}

} // namespace

bool SingleInstanceLinks::handOff(const QString& link, const QString& serverName,
                                  std::chrono::milliseconds timeout) {
    return handOffTo(serverName, link, QDeadlineTimer(timeout)) == HandOff::answered;
}

bool SingleInstanceLinks::instanceListens(const QString& serverName) {
    QLocalSocket socket;
    socket.connectToServer(serverName);
    // A listening socket accepts at once, even when its process is too busy to answer.
    const bool listens = socket.waitForConnected(1000);
    socket.abort();
    return listens;
}

SingleInstanceLinks::SingleInstanceLinks(QString serverName, std::chrono::milliseconds readTimeout,
                                         QObject* parent)
    : DeepLinks(parent), serverName_(std::move(serverName)), readTimeout_(readTimeout) {}

SingleInstanceLinks::~SingleInstanceLinks() {
    if (server_) server_->close(); // removes the socket file
}

bool SingleInstanceLinks::listen() {
    if (server_) return server_->isListening();
    // With access options Qt binds a temporary name and renames it over this one, which would silently
    // take a live instance's name: ask first.
    if (instanceListens(serverName_)) return false;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->setMaxPendingConnections(maxConnections);
    if (!server_->listen(serverName_)) {
        // A socket nobody accepts on was left by an instance that died.
        if (server_->serverError() != QAbstractSocket::AddressInUseError) return false;
        QLocalServer::removeServer(serverName_);
        if (!server_->listen(serverName_)) return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstanceLinks::acceptConnections);
    return true;
}

void SingleInstanceLinks::setInitialLink(const QString& link) {
    if (!link.isEmpty() && isForwardableLink(link)) deliver(link);
}

void SingleInstanceLinks::acceptConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (open_ >= maxConnections || !peerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++open_;
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this] { --open_; });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // A launch that connects and never finishes its line is cut off.
        QTimer::singleShot(readTimeout_, socket, [socket] { socket->abort(); });
        readFrom(socket);
    }
}

void SingleInstanceLinks::readFrom(QLocalSocket* socket) {
    if (socket->property("done").toBool()) return;
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maxLinkBytes) socket->abort();
        return;
    }
    QByteArray line = socket->readLine(maxLinkBytes + 2);
    socket->setProperty("done", true);
    if (!line.endsWith('\n')) {
        socket->abort();
        return;
    }
    line.chop(1);
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString link = decode(line);
    // The launch is taken either way; only a well-formed link joins the stream.
    if (!decode.hasError() && isForwardableLink(link) && !link.isEmpty()) deliver(link);
    emit activationRequested();
    socket->write(ackLine);
    socket->disconnectFromServer();
}

namespace {

// The lock that decides which launch is the instance: an exclusive flock on a file beside the socket, open
// for the claim's life. -1 when another process holds it; -2 when the file cannot be opened at all.
int tryLock(const QString& serverName) {
    const QByteArray path = QFile::encodeName(serverName + QStringLiteral(".lock"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -2;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    const int e = errno;
    ::close(fd);
    return e == EWOULDBLOCK ? -1 : -2;
}

} // namespace

InstanceClaim InstanceClaim::decide(const QString& link, const QString& serverName,
                                    std::chrono::milliseconds wait) {
    QDeadlineTimer deadline(wait);
    for (;;) {
        const int fd = tryLock(serverName);
        if (fd >= 0) return InstanceClaim(Outcome::claimed, fd);
        // The holder listens early in its start and then answers; until it listens we ask again. Once
        // connected the link is sent once and the answer awaited for the rest of the wait, so that a slow
        // answer never makes a link arrive twice.
        switch (handOffTo(serverName, link, deadline)) {
        case HandOff::answered:
            return InstanceClaim(Outcome::handedOver, -1);
        case HandOff::nobodyListens:
            // Without a lock file of our own (one we may not open) the socket alone decides, as before.
            if (fd == -2) return InstanceClaim(Outcome::claimed, -1);
            break;
        case HandOff::noAnswer:
            break; // the holder may have ended meanwhile, which frees the lock
        }
        if (deadline.hasExpired()) return InstanceClaim(Outcome::noAnswer, -1);
        QThread::msleep(20);
    }
}

InstanceClaim::InstanceClaim(InstanceClaim&& other) noexcept
    : outcome_(other.outcome_), lockFd_(std::exchange(other.lockFd_, -1)) {}

InstanceClaim& InstanceClaim::operator=(InstanceClaim&& other) noexcept {
    if (this != &other) {
        if (lockFd_ >= 0) ::close(lockFd_);
        outcome_ = other.outcome_;
        lockFd_ = std::exchange(other.lockFd_, -1);
    }
    return *this;
}

InstanceClaim::~InstanceClaim() {
    if (lockFd_ >= 0) ::close(lockFd_);
}

} // namespace nuvrel::plugins
