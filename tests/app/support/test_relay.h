// The stand-in relay (tests/support/relay/relay.py, HTTPS on 127.0.0.1 with a test CA that it makes with
// the openssl tool), the stand-in sender (sender.py) and a clock whose waits fire when a test says so
// (test_manual_clock.h).
#pragma once

#include "app/core/connect/http_trust.h"
#include "app/core/link/relay_client.h"
#include "platform/async/wake.h"
#include "tests/app/support/test_manual_clock.h"
#include "tests/app/support/test_trust.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

namespace relaytest {

using json = nlohmann::ordered_json;

inline QString supportFile(const char* name) {
    return qEnvironmentVariable("NUVREL_SOURCE_DIR") + QStringLiteral("/tests/support/relay/") +
           QLatin1String(name);
}

using nuvrel::test::ManualClock;

class Relay {
  public:
    Relay() {
        if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
        process_.start(QStringLiteral("python3"), {supportFile("relay.py"), dir_.path()});
        if (!process_.waitForStarted(10000)) throw std::runtime_error("relay did not start");
        port_ = readLine().toInt();
        roots_ = QSslCertificate::fromPath(dir_.filePath(QStringLiteral("ca.pem")));
    }
    ~Relay() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }

    int port() const { return port_; }
    QString baseUrl() const { return QStringLiteral("https://127.0.0.1:%1/nuvrel-relay").arg(port_); }
    QString caFile() const { return dir_.filePath(QStringLiteral("ca.pem")); }
    const QList<QSslCertificate>& roots() const { return roots_; }
    // Requests that trust the test CA only, timed by `clock` (the system's timers when empty).
    RelayAccess access(nuvrel::async::Clock clock = {}) const {
        RelayAccess a;
        a.baseUrl = baseUrl();
        a.trust = [certs = roots_] { return testtrust::trustingOnly(certs); };
        a.clock = clock ? clock : nuvrel::async::Clock(&nuvrel::async::timerWake);
        return a;
    }

    json command(json c) {
        process_.write(QByteArray::fromStdString(c.dump()) + '\n');
        return json::parse(readLine().toStdString());
    }
    // The next `times` requests of `route` ("GET /v1/box/{id}") get `answer` (status, body, hang, ...).
    void fault(const std::string& route, json answer, int times = 1) {
        answer["cmd"] = "fault";
        answer["route"] = route;
        answer["times"] = times;
        command(answer);
    }
    json log() { return command({{"cmd", "log"}})["log"]; }
    json boxes() { return command({{"cmd", "boxes"}})["boxes"]; }

  private:
    QByteArray readLine() {
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(20000))
                throw std::runtime_error("relay gave no answer: " +
                                         process_.readAllStandardError().toStdString());
        return process_.readLine().trimmed();
    }

    QTemporaryDir dir_;
    QProcess process_;
    QList<QSslCertificate> roots_;
    int port_ = 0;
};

// Runs sender.py with `args`; answers its exit code and its output line.
inline std::pair<int, json> runSender(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("python3"), QStringList{supportFile("sender.py")} + args);
    if (!p.waitForFinished(30000)) throw std::runtime_error("sender did not finish");
    const QByteArray out = p.readAllStandardOutput().trimmed();
    if (out.isEmpty()) throw std::runtime_error("sender failed: " + p.readAllStandardError().toStdString());
    return {p.exitCode(), json::parse(out.toStdString())};
}

// One relay for a whole test program, left running to its end.
inline Relay& relay() {
    static Relay* r = new Relay;
    return *r;
}

// Lets the event loop run until `done` holds; a bounded wait for work started without being awaited.
template <typename F> bool settle(F done) {
    QDeadlineTimer limit(30000);
    while (!done() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

} // namespace relaytest
