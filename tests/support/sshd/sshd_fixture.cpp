#include "sshd_fixture.h"

#include "child_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef NUVREL_SSHD_SUPPORT_DIR
#error "NUVREL_SSHD_SUPPORT_DIR must point at tests/support/sshd"
#endif

namespace {

const char* const kSshd = "/usr/sbin/sshd";
const char* const kSlotDir = "/var/lib/nuvrel-test";
// Test accounts "nuvreltest0", "nuvreltest1", ...: each fixture holds one of its own for its lifetime, so
// that fixtures of one run, of two runs or of two clones never share a home folder, a tmux server or an
// agent.
constexpr int kSlots = 128;

QString slotUser(int slot) {
    return QStringLiteral("nuvreltest%1").arg(slot);
}

// The first free slot, locked for as long as the descriptor stays open (the lock is the open file's, so a
// second fixture of the same process takes another slot); -1 when all are taken.
int takeSlot(int* slot) {
    ::mkdir(kSlotDir, 0700);
    for (int i = 0; i < kSlots; ++i) {
        QByteArray path = QByteArray(kSlotDir) + "/slot-" + QByteArray::number(i) + ".lock";
        int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            *slot = i;
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

// A port free at this moment; another process may take it before sshd binds it, so start() tries again.
quint16 freePort(const QString& address) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = 0;
    inet_pton(AF_INET, address.toLatin1().constData(), &sa.sin_addr);
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
        socklen_t len = sizeof sa;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0) port = ntohs(sa.sin_port);
    }
    ::close(fd);
    return port;
}

QString safeHomePath(const QString& home, const QString& relPath) {
    QString clean = QDir::cleanPath(relPath);
    if (clean.isEmpty() || clean.startsWith(QLatin1Char('/')) || clean == QLatin1String("..") ||
        clean.startsWith(QLatin1String("../")))
        throw std::invalid_argument("path outside the test account's home");
    return home + QLatin1Char('/') + clean;
}

} // namespace

SshdFixture::SshdFixture() : SshdFixture(Options{}) {}

QString SshdFixture::supportFile(const QString& name) {
    return QStringLiteral(NUVREL_SSHD_SUPPORT_DIR "/") + name;
}

SshdFixture::SshdFixture(Options options) : options_(std::move(options)) {
    start();
}

SshdFixture::~SshdFixture() {
    stop();
    if (!user_.isEmpty()) {
        // Processes the account still runs (a tmux server, an agent) end with the fixture.
        bool ok = false;
        runChild(QStringLiteral("pkill"), {QStringLiteral("-KILL"), QStringLiteral("-U"), user_}, &ok);
    }
    if (!dir_.isEmpty()) QDir(dir_).removeRecursively();
    if (slotFd_ >= 0) ::close(slotFd_);
}

QString SshdFixture::homeDir() const {
    passwd* pw = ::getpwnam(user_.toLatin1().constData());
    return pw ? QString::fromLocal8Bit(pw->pw_dir) : QString();
}

void SshdFixture::start() {
    if (::geteuid() != 0) {
        reason_ = QStringLiteral("the sshd fixture needs root");
        return;
    }
    if (!QFileInfo::exists(QString::fromLatin1(kSshd))) {
        reason_ = QStringLiteral("no /usr/sbin/sshd (scripts/setup installs openssh-server)");
        return;
    }
    int slot = -1;
    slotFd_ = takeSlot(&slot);
    if (slotFd_ < 0) {
        reason_ = QStringLiteral("every test account is taken");
        return;
    }
    bool ok = false;
    QByteArray pwFile =
        runChild(QStringLiteral("/bin/bash"),
                 {QStringLiteral(NUVREL_SSHD_SUPPORT_DIR "/ensure_user.sh"), slotUser(slot)}, &ok)
            .trimmed();
    if (!ok) {
        reason_ = QStringLiteral("ensure_user.sh failed");
        return;
    }
    QFile pf(QString::fromLocal8Bit(pwFile));
    if (!pf.open(QIODevice::ReadOnly)) {
        reason_ = QStringLiteral("cannot read the test account's password");
        return;
    }
    password_ = QString::fromUtf8(pf.readAll()).trimmed();
    user_ = slotUser(slot);

    QByteArray tmpl = QDir::tempPath().toLocal8Bit() + "/nuvrel-sshd-XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
        reason_ = QStringLiteral("mkdtemp failed");
        return;
    }
    dir_ = QString::fromLocal8Bit(tmpl);
    // sshd reads the authorized keys as the test account: the folder must be searchable.
    ::chmod(tmpl.constData(), 0755);
    for (const QString& type : options_.hostKeyTypes) {
        QStringList args{QStringLiteral("-q"),
                         QStringLiteral("-t"),
                         type,
                         QStringLiteral("-N"),
                         QString(),
                         QStringLiteral("-C"),
                         QStringLiteral("fixture-host"),
                         QStringLiteral("-f"),
                         dir_ + QStringLiteral("/host_") + type};
        if (type == QLatin1String("rsa")) args << QStringLiteral("-b") << QStringLiteral("2048");
        runChild(QStringLiteral("ssh-keygen"), args, &ok);
        if (!ok) {
            reason_ = QStringLiteral("ssh-keygen failed for ") + type;
            return;
        }
    }
    QFile ak(dir_ + QStringLiteral("/authorized_keys"));
    ak.open(QIODevice::WriteOnly);
    ak.close();
    ::chmod(QFile::encodeName(ak.fileName()).constData(), 0644);

    for (int attempt = 0; attempt < 8 && pid_ <= 0; ++attempt) {
        port_ = freePort(address());
        if (port_ == 0 || !writeConfig()) continue;
        QByteArray cfg = QFile::encodeName(dir_ + QStringLiteral("/sshd_config"));
        QByteArray logPath = QFile::encodeName(dir_ + QStringLiteral("/sshd.log"));
        // sshd appends: a fresh log for each attempt, so that only this one's lines count.
        ::unlink(logPath.constData());
        QByteArray limit = QByteArray::number(options_.lifetimeSeconds);
        std::vector<QByteArray> argv{
            "/usr/bin/timeout", "-s", "TERM", limit, kSshd, "-D", "-f", cfg, "-E", logPath};
        std::vector<char*> cargv;
        for (QByteArray& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        pid_t parent = ::getpid();
        pid_t pid = ::fork();
        if (pid == 0) {
            // Dies with the test process even when it is killed.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(1);
            ::setpgid(0, 0);
            ::execv(cargv[0], cargv.data());
            ::_exit(127);
        }
        if (pid < 0) {
            reason_ = QStringLiteral("fork failed");
            return;
        }
        pid_ = pid;
        if (!waitListening(10000)) {
            stop();
            reason_ = QStringLiteral("sshd did not start: ") + QString::fromLocal8Bit(log().right(2000));
        }
    }
    if (pid_ > 0) reason_.clear();
}

bool SshdFixture::writeConfig() {
    QFile f(dir_ + QStringLiteral("/sshd_config"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QStringList lines;
    const bool kbd = options_.keyboardInteractive;
    lines << QStringLiteral("Port %1").arg(port_);
    for (const QString& a : options_.addresses)
        lines << QStringLiteral("ListenAddress %1").arg(a);
    for (const QString& type : options_.hostKeyTypes)
        lines << QStringLiteral("HostKey %1/host_%2").arg(dir_, type);
    lines << QStringLiteral("PidFile %1/sshd.pid").arg(dir_)
          << QStringLiteral("AuthorizedKeysFile %1/authorized_keys %2")
                 .arg(dir_, options_.authorizedKeysFiles.join(QLatin1Char(' ')))
                 .trimmed()
          << QStringLiteral("StrictModes no") << QStringLiteral("UsePAM %1").arg(kbd ? "yes" : "no")
          << QStringLiteral("PasswordAuthentication %1").arg(kbd ? "no" : "yes")
          << QStringLiteral("KbdInteractiveAuthentication %1").arg(kbd ? "yes" : "no")
          << QStringLiteral("PubkeyAuthentication yes")
          << QStringLiteral("PermitRootLogin no")
          // Any test account: a test may log in to a second server as the first one's account.
          << QStringLiteral("AllowUsers nuvreltest?*") << QStringLiteral("AllowTcpForwarding yes")
          << QStringLiteral("PermitTTY yes")
          << QStringLiteral("Subsystem sftp %1").arg(options_.sftpSubsystem)
          << QStringLiteral("LogLevel VERBOSE") << QStringLiteral("MaxStartups 200")
          << QStringLiteral("MaxSessions 100") << QStringLiteral("MaxAuthTries 20")
          << QStringLiteral("LoginGraceTime 120") << QStringLiteral("UseDNS no")
          << QStringLiteral("PrintMotd no") << QStringLiteral("PrintLastLog no")
          << QStringLiteral("AcceptEnv LANG");
    lines << options_.extraConfig;
    f.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    return f.flush();
}

bool SshdFixture::waitListening(int ms) const {
    for (int waited = 0; waited < ms; waited += 20) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) return false;
        // The log says when each address listens; a probe connection would count as a client.
        QByteArray text = log();
        // The port was taken after it was probed (sshd may go on with the other addresses): try another.
        if (text.contains("Bind to port " + QByteArray::number(port_) + " on ")) return false;
        bool all = true;
        for (const QString& a : options_.addresses)
            all = all &&
                  text.contains("Server listening on " + a.toLatin1() + " port " + QByteArray::number(port_));
        if (all) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void SshdFixture::stop() {
    if (pid_ <= 0) return;
    // The listener and the per-connection servers share the process group made at start.
    ::kill(-pid_, SIGTERM);
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 250; ++i) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

QString SshdFixture::hostKeyFingerprint(const QString& type) const {
    bool ok = false;
    QByteArray out =
        runChild(QStringLiteral("ssh-keygen"),
                 {QStringLiteral("-l"), QStringLiteral("-E"), QStringLiteral("sha256"), QStringLiteral("-f"),
                  dir_ + QStringLiteral("/host_") + type + QStringLiteral(".pub")},
                 &ok);
    QList<QByteArray> parts = out.split(' ');
    return ok && parts.size() > 1 ? QString::fromLatin1(parts[1]) : QString();
}

QByteArray SshdFixture::hostPublicKeyLine(const QString& type) const {
    QFile f(dir_ + QStringLiteral("/host_") + type + QStringLiteral(".pub"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().trimmed();
}

void SshdFixture::authorize(const QByteArray& publicKeyLine) {
    QFile f(dir_ + QStringLiteral("/authorized_keys"));
    if (!f.open(QIODevice::Append)) throw std::runtime_error("cannot write authorized_keys");
    f.write(publicKeyLine.trimmed() + '\n');
}

void SshdFixture::clearAuthorized() {
    QFile f(dir_ + QStringLiteral("/authorized_keys"));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

void SshdFixture::writeHomeFile(const QString& relPath, const QByteArray& content, int mode) const {
    passwd* pw = ::getpwnam(user_.toLatin1().constData());
    if (!pw) throw std::runtime_error("no test account");
    QString home = homeDir();
    QString path = safeHomePath(home, relPath);
    // Parent folders are made one by one so that each belongs to the test account.
    QString rel = QDir::cleanPath(relPath);
    QStringList parts = rel.split(QLatin1Char('/'));
    QString cur = home;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        cur += QLatin1Char('/') + parts[i];
        if (!QFileInfo(cur).isDir()) {
            QDir().mkdir(cur);
            if (::chown(QFile::encodeName(cur).constData(), pw->pw_uid, pw->pw_gid) != 0)
                throw std::runtime_error("chown failed");
        }
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        throw std::runtime_error("cannot write a file in the test account's home");
    f.close();
    QByteArray native = QFile::encodeName(path);
    if (::chown(native.constData(), pw->pw_uid, pw->pw_gid) != 0 || ::chmod(native.constData(), mode) != 0)
        throw std::runtime_error("cannot hand a file to the test account");
}

QByteArray SshdFixture::readHomeFile(const QString& relPath) const {
    QFile f(safeHomePath(homeDir(), relPath));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void SshdFixture::removeHomePath(const QString& relPath) const {
    QString path = safeHomePath(homeDir(), relPath);
    QFileInfo fi(path);
    if (fi.isDir() && !fi.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

QByteArray SshdFixture::log() const {
    QFile f(dir_ + QStringLiteral("/sshd.log"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

int SshdFixture::connectionCount() const {
    QByteArray text = log();
    int n = 0;
    for (qsizetype at = text.indexOf("Connection from "); at >= 0;
         at = text.indexOf("Connection from ", at + 1))
        ++n;
    return n;
}

namespace {

pid_t parentOf(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    QByteArray st = stat.readAll();
    QList<QByteArray> fields = st.mid(st.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? pid_t(fields[1].toLong()) : -1;
}

} // namespace

void SshdFixture::signalConnections(int signal) const {
    QFile pidFile(dir_ + QStringLiteral("/sshd.pid"));
    if (!pidFile.open(QIODevice::ReadOnly)) return;
    pid_t listener = pid_t(pidFile.readAll().trimmed().toLong());
    if (listener <= 0) return;
    // Every process below the listener, found through /proc (pids in the log may have been reused).
    std::vector<pid_t> all;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        pid_t pid = pid_t(name.toLong(&ok));
        if (ok) all.push_back(pid);
    }
    std::vector<pid_t> tree{listener};
    for (size_t i = 0; i < tree.size(); ++i)
        for (pid_t pid : all)
            if (parentOf(pid) == tree[i]) tree.push_back(pid);
    // Each connection's monitor leads a process group of its own, which the child that serves the logged-in
    // user joins. That child may be forked only after the client has seen its login succeed, so it can be
    // missing from the walk; signalling the group reaches it all the same, and never leaves it behind
    // (orphaned, out of the tree) holding the connection open.
    const pid_t listenerGroup = ::getpgid(listener);
    for (size_t i = 1; i < tree.size(); ++i) {
        const pid_t group = ::getpgid(tree[i]);
        if (group > 0 && group != listenerGroup && group != ::getpgrp()) ::kill(-group, signal);
        ::kill(tree[i], signal);
    }
}
