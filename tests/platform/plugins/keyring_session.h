// A private session bus with a real Secret Service on it (dbus-daemon and gnome-keyring-daemon, unlocked),
// started before anything in the process touches D-Bus and stopped at the end. The bus has no service
// activation: once the keyring is stopped nothing restarts it.
#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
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

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace keyringtest {

struct Service {
    pid_t pid = -1;
};

// Starts argv with extra environment; stdinText (may be empty) is written to its standard input.
inline Service start(const std::vector<std::string>& argv,
                     const std::vector<std::pair<std::string, std::string>>& env,
                     const std::string& stdinText) {
    int in[2];
    if (::pipe(in) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0); // its own group: gnome-keyring signals its whole group when it ends
        ::dup2(in[0], 0);
        ::close(in[0]);
        ::close(in[1]);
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
                      "test-password");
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

inline void stopKeyring() {
    Session& s = session();
    stop(s.keyring);
    stop(s.bus);
    delete s.scratch;
    s.scratch = nullptr;
}

} // namespace keyringtest
