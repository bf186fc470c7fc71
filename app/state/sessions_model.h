// What the sessions sheet shows and does for one agent host: the last list request started (the earlier
// list stays shown while a newer one runs), ending a session (the host forgets it as its last session only
// once the agent's answer has come), share / stop sharing / hand over, and the hand-over watch, which
// lists again after each pause until every handed-over session has gone or its time is up — one request of
// its own at a time. Owned by the sheet; nothing runs on for it once it is gone.
#pragma once

#include "app/core/hosts/host.h"
#include "app/core/session/agent_control.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class AppState;

class SessionsModel : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds handoverPause{4000};
    static constexpr std::chrono::milliseconds handoverLimit{600000};

    using Clock = std::chrono::steady_clock;
    struct Api {
        std::function<QCoro::Task<std::vector<AgentSessionInfo>>(std::optional<QString> kill)> list;
        std::function<QCoro::Task<std::optional<AgentSessionInfo>>(QString id, QString ctl,
                                                                   std::optional<QString> user, bool view)>
            control;
        // The watch's pauses; the system's timers when empty.
        nuvrel::async::Clock timers;
        // The watch's clock; the steady clock when empty.
        std::function<Clock::time_point()> now;
    };
    // The agent's list and control requests for `host` over the state's connections.
    static Api requestsFor(AppState& state, HostPtr host, AgentTrustPrompt trust);

    // Starts the first list request.
    SessionsModel(AppState& state, HostPtr host, Api api, QObject* parent = nullptr);
    ~SessionsModel() override;

    const HostPtr& host() const { return host_; }
    // Nothing to show yet: the request runs and no earlier list is there.
    bool loading() const { return pending_ && !shown_; }
    // The last request started has not answered yet.
    bool busy() const { return pending_; }
    // The list shown; none while loading or when the last request failed.
    const std::optional<std::vector<AgentSessionInfo>>& sessions() const { return shown_; }
    // Why the last request failed; null otherwise.
    std::exception_ptr failure() const { return failure_; }
    // The names of the listed sessions (for new sessions from templates).
    QStringList names() const;
    bool watching() const { return watching_; }
    const std::set<QString>& watched() const { return watched_; }

    void refresh();
    // Ends the session and lists the rest.
    void end(const QString& id);
    // A change to one session. Gives its failure (null on success), which the caller shows before
    // refresh(); a success whose answer holds the session replaces its row, one without refreshes, and a
    // hand-over starts the watch.
    struct ControlOutcome {
        std::exception_ptr failure;
    };
    QCoro::Task<ControlOutcome> control(QString id, QString ctl, std::optional<QString> user, bool view);

  signals:
    void changed();

  private:
    struct Listing;
    std::shared_ptr<Listing> startList(std::optional<QString> kill);
    static QCoro::Task<void> runList(QPointer<SessionsModel> self, std::shared_ptr<Listing> listing);
    void finished(const std::shared_ptr<Listing>& listing);
    void watch(const QString& id);
    static QCoro::Task<void> watchLoop(QPointer<SessionsModel> self, Api api, Clock::time_point deadline);

    AppState& state_;
    HostPtr host_;
    Api api_;
    std::shared_ptr<Listing> current_;
    bool pending_ = false;
    std::optional<std::vector<AgentSessionInfo>> shown_;
    std::exception_ptr failure_;
    std::set<QString> watched_;
    bool watching_ = false;
};
