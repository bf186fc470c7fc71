// A private session bus with a real Secret Service on it (dbus-daemon and gnome-keyring-daemon, unlocked),
// started before anything in the process touches D-Bus and stopped at the end. The bus has no service
// activation: once the keyring is stopped nothing restarts it.
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace keyringtest {

// The collection that the keyring made from the password given at its start, and that password.
inline const QString loginCollection = QStringLiteral("/org/freedesktop/secrets/collection/login");
inline const QByteArray loginPassword = QByteArrayLiteral("test-password");

struct Service {
    pid_t pid = -1;
};

// Starts argv with extra environment; stdinText (may be empty) is written to its standard input, and its
// standard error goes to errFile when one is given.
inline Service start(const std::vector<std::string>& argv,
                     const std::vector<std::pair<std::string, std::string>>& env,
                     const std::string& stdinText, const std::string& errFile = {}) {
    int in[2];
    if (::pipe(in) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0); // its own group: gnome-keyring signals its whole group when it ends
        ::dup2(in[0], 0);
        ::close(in[0]);
        ::close(in[1]);
        if (!errFile.empty()) {
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (err >= 0) ::dup2(err, 2);
        }
        for (const auto& [k, v] : env)
            ::setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(in[0]);
    if (!stdinText.empty()) (void)!::write(in[1], stdinText.data(), stdinText.size());
    ::close(in[1]);
    return {pid};
}

inline void stop(Service& s) {
    if (s.pid <= 0) return;
    ::kill(s.pid, SIGTERM);
    ::waitpid(s.pid, nullptr, 0);
    s.pid = -1;
}

struct Session {
    QTemporaryDir* scratch = nullptr;
    Service bus, keyring;
};

inline Session& session() {
    static Session s;
    return s;
}

// Starts the bus and the keyring and points DBUS_SESSION_BUS_ADDRESS of this process at the bus.
inline bool startKeyring() {
    using namespace std::chrono_literals;
    Session& s = session();
    s.scratch = new QTemporaryDir;
    const std::string dir = s.scratch->path().toStdString();
    const std::string socket = dir + "/bus";
    const std::string address = "unix:path=" + socket;
    QFile config(QString::fromStdString(dir + "/bus.conf"));
    if (!config.open(QIODevice::WriteOnly)) return false;
    config.write(("<busconfig><type>session</type><listen>" + address +
                  "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                  "eavesdrop=\"true\"/>"
                  "<allow receive_sender=\"*\"/><allow user=\"*\"/>"
                  "<allow own=\"*\"/></policy></busconfig>")
                     .c_str());
    config.close();
    s.bus = start({"dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + dir + "/bus.conf"}, {}, "");
    QDeadlineTimer deadline(10s);
    while (!QFile::exists(QString::fromStdString(socket)) && !deadline.hasExpired())
        QThread::msleep(20);
    if (!QFile::exists(QString::fromStdString(socket))) return false;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    ::mkdir((dir + "/run").c_str(), 0700);
    s.keyring = start({"gnome-keyring-daemon", "--unlock", "--components=secrets", "--foreground"},
                      {{"HOME", dir}, {"XDG_DATA_HOME", dir + "/data"}, {"XDG_RUNTIME_DIR", dir + "/run"}},
                      loginPassword.toStdString(), dir + "/keyring.log");
    return s.keyring.pid > 0;
}

// Waits (bounded) for the keyring's name on the bus; needs the application object.
inline bool keyringOnBus() {
    using namespace std::chrono_literals;
    QDeadlineTimer deadline(15s);
    while (!deadline.hasExpired()) {
        auto* iface = QDBusConnection::sessionBus().interface();
        if (iface && iface->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value())
            return true;
        QThread::msleep(50);
    }
    return false;
}

inline QDBusMessage secretCall(const QString& path, const QString& interface, const QString& method,
                               const QVariantList& args) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), path, interface, method);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 30000);
}

inline bool loginLocked() {
    const QDBusMessage reply =
        secretCall(loginCollection, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                   {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
    return reply.type() == QDBusMessage::ReplyMessage &&
           reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
}

// Locks the login collection as the desktop does after a while; unlocking it again needs a prompt, and
// this bus has no prompter.
inline bool lockLogin() {
    const QDBusMessage reply =
        secretCall(QStringLiteral("/org/freedesktop/secrets"),
                   QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"),
                   {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(loginCollection)})});
    return reply.type() == QDBusMessage::ReplyMessage && loginLocked();
}

// Unlocks it with its password, without a prompt (the keyring's own interface for its tools).
inline bool unlockLogin() {
    const QDBusMessage opened =
        secretCall(QStringLiteral("/org/freedesktop/secrets"),
                   QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("OpenSession"),
                   {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() < 2) return false;
    QDBusArgument master;
    master.beginStructure();
    master << opened.arguments()[1].value<QDBusObjectPath>() << QByteArray() << loginPassword
           << QStringLiteral("text/plain");
    master.endStructure();
    const QDBusMessage reply =
        secretCall(QStringLiteral("/org/freedesktop/secrets"),
                   QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                   QStringLiteral("UnlockWithMasterPassword"),
                   {QVariant::fromValue(QDBusObjectPath(loginCollection)), QVariant::fromValue(master)});
    return reply.type() == QDBusMessage::ReplyMessage && !loginLocked();
}

// How often the keyring has wanted to ask the user (to unlock) since it started. No prompter can be reached
// on this bus, so each attempt leaves a line in its log.
inline int promptsAsked() {
    QFile log(session().scratch->filePath(QStringLiteral("keyring.log")));
    if (!log.open(QIODevice::ReadOnly)) return 0;
    return int(log.readAll().count("couldn't create system prompt"));
}

inline void stopKeyring() {
    Session& s = session();
    stop(s.keyring);
    stop(s.bus);
    delete s.scratch;
    s.scratch = nullptr;
}

} // namespace keyringtest
