// The in-memory diagnostics log, the application's only log: one line per event (connects, errors,
// timings, character counts; never terminal content, passwords, keys or typed text), each the local time
// of day to the millisecond and the text, at most 3000 lines. When the user allows it ("diagShipping"),
// agent sessions ship new lines to the agent's "applog" on the user's own server (ship()). A line that
// belongs to one host's connection carries that host's id as its scope and is shipped only to that host;
// lines without a scope are the application's own and ship nowhere.
#pragma once

#include "platform/async/deadline.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>
#include <chrono>
#include <deque>
#include <functional>

class RemoteExec;

class Diag : public QObject {
    Q_OBJECT
  public:
    static constexpr int maxLines = 3000;
    static constexpr std::chrono::milliseconds shipStartLimit{10000};
    static constexpr std::chrono::milliseconds shipEndLimit{10000};

    using Clock = std::function<QTime()>; // local time of day
    using DeadlineSource =
        std::function<nuvrel::async::Deadline(std::chrono::milliseconds)>; // timerDeadline by default

    explicit Diag(Clock clock = {}, DeadlineSource deadlines = {}, QObject* parent = nullptr);

    // The process-wide log, made on first use and never destroyed.
    static Diag& instance();
    static void log(const QString& text) { instance().add(text); }
    static void logFor(const QString& scope, const QString& text) { instance().add(text, scope); }

    // Appends one line; beyond 3000 lines the oldest go.
    void add(const QString& text, const QString& scope = {});
    void append(const QString& text) { add(text); }

    QStringList lines() const;
    // "device: <device>, dropped: <n>", then every line.
    QString dump() const;
    // Index of the first line not shipped yet.
    int shipped() const;
    qint64 dropped() const { return dropped_; }
    bool busy() const { return busy_; }

    // This device's name in shipped lines; start-up sets "windows " and the system's version.
    QString device = QStringLiteral("unknown");

    // A copy of the setting "diagShipping".
    bool shipping() const { return shipping_; }
    void setShipping(bool on) { shipping_ = on; }

    enum class ShipResult { nothing, shipped, failed, agentMissing };
    // Sends the lines not yet shipped that `scope`'s server may see (its own and the unscoped ones) to
    // `command` (the agent's "applog") over `exec`, an open connection to that server. Lines count as shipped
    // only when the command exits with 0; on any failure or time-out they go again next time; exit status 127
    // means the agent is not there. One shipment at a time: a call while one runs returns at once. `exec`
    // must outlive its own tasks.
    QCoro::Task<ShipResult> ship(RemoteExec& exec, QString command, QString scope = {});

  signals:
    void changed();

  private:
    Clock clock_;
    DeadlineSource deadlines_;
    struct Line {
        QString text;
        QString scope;
        bool shipped = false;
    };
    std::deque<Line> lines_;
    qint64 dropped_ = 0;
    bool shipping_ = false;
    bool busy_ = false;
};

// Whether the one-time question about shipping the log is due: not asked yet, no question showing, and
// at least one host runs the agent.
inline bool diagConsentDue(bool asked, bool questionPending, bool anyAgentHost) {
    return !asked && !questionPending && anyAgentHost;
}
