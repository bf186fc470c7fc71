/*
 * Holds what the sessions sheet shows for one agent host. Each list request is a shared Listing:
 * startList makes it current and spawns runList, and finished shows only the current one's answer,
 * so a late answer to an older request is dropped. control sends one change, then patches the
 * answered row into the current listing once that listing is done. A hand-over starts watchLoop,
 * which lists after each pause until no watched session is alive, the deadline passes or the model
 * is gone.
 */
#include "app/state/sessions_model.h"

#include "app/core/base/spawn.h"
#include "app/state/agent_sessions.h"
#include "app/state/app_state.h"
#include "platform/async/wake.h"

#include <algorithm>

// One list request: its answer or failure, and a wake for those who wait for it.
struct SessionsModel::Listing {
    // The session id to end with this request; empty for a plain list.
    std::optional<QString> kill;
    std::optional<std::vector<AgentSessionInfo>> sessions;
    std::exception_ptr failure;
    // Fired once the request has answered or failed, also when the model is already gone.
    nuvrel::async::Wake done;
};

namespace {

bool listedAlive(const std::vector<AgentSessionInfo>& list, const QString& id) {
    return std::any_of(list.begin(), list.end(),
                       [&](const AgentSessionInfo& s) { return s.id == id && s.alive; });
}

} // namespace

SessionsModel::Api SessionsModel::requestsFor(AppState& state, HostPtr host, AgentTrustPrompt trust) {
    AppState* s = &state;
    Api api;
    api.list = [s, host, trust](std::optional<QString> kill) {
        return listAgentSessions(*s, host, trust, std::move(kill));
    };
    api.control = [s, host, trust](QString id, QString ctl, std::optional<QString> user, bool view) {
        return controlAgentSession(*s, host, std::move(id), std::move(ctl), std::move(user), view, trust);
    };
    return api;
}

SessionsModel::SessionsModel(AppState& state, HostPtr host, Api api, QObject* parent)
    : QObject(parent), state_(state), host_(std::move(host)), api_(std::move(api)) {
    if (!api_.timers) api_.timers = &nuvrel::async::timerWake;
    if (!api_.now) api_.now = [] { return Clock::now(); };
    startList(std::nullopt);
}

SessionsModel::~SessionsModel() = default;

QStringList SessionsModel::names() const {
    QStringList out;
    if (shown_)
        for (const auto& s : *shown_)
            out << s.name;
    return out;
}

void SessionsModel::refresh() {
    startList(std::nullopt);
}

void SessionsModel::end(const QString& id) {
    startList(id);
}

std::shared_ptr<SessionsModel::Listing> SessionsModel::startList(std::optional<QString> kill) {
    auto listing = std::make_shared<Listing>();
    listing->kill = std::move(kill);
    // Becoming current before the spawn means finished ignores any older listing still running.
    current_ = listing;
    pending_ = true;
    emit changed();
    spawn(runList(this, listing));
    return listing;
}

QCoro::Task<void> SessionsModel::runList(QPointer<SessionsModel> self, std::shared_ptr<Listing> listing) {
    // The request and the host outlive the sheet; the state outlives everything.
    auto list = self->api_.list;
    HostPtr host = self->host_;
    AppState* state = &self->state_;
    try {
        auto asking = list(listing->kill);
        listing->sessions = co_await std::move(asking);
    } catch (...) {
        listing->failure = std::current_exception();
    }
    // Only an answer tells that the session is gone; a failed request may have ended nothing.
    if (listing->sessions && listing->kill && host->lastSessionId == listing->kill) {
        // Example: ending the host's last session clears lastSessionId and saves the state in the
        // background; ending any other session leaves it as it is.
        host->lastSessionId.reset();
        spawn(state->persist());
    }
    // A destroyed model is skipped, but done still fires, so waiters in control or the watch are
    // released.
    if (self) self->finished(listing);
    listing->done.fire();
}

void SessionsModel::finished(const std::shared_ptr<Listing>& listing) {
    if (listing != current_) return; // a newer request is what the sheet shows
    pending_ = false;
    // A failed request sets shown_ to empty, so the earlier list disappears and failure_ holds the
    // reason.
    shown_ = listing->sessions;
    failure_ = listing->failure;
    emit changed();
}

QCoro::Task<SessionsModel::ControlOutcome> SessionsModel::control(QString id, QString ctl,
                                                                  std::optional<QString> user, bool view) {
    QPointer<SessionsModel> self(this);
    std::optional<AgentSessionInfo> answer;
    try {
        auto asking = api_.control(id, ctl, std::move(user), view);
        answer = co_await std::move(asking);
    } catch (...) {
        co_return ControlOutcome{std::current_exception()};
    }
    // The model may have been destroyed while the request ran; none of its members may be touched
    // then.
    if (!self) co_return ControlOutcome{};
    if (ctl == QLatin1String("handover")) watch(id);
    if (!answer) {
        refresh();
        co_return ControlOutcome{};
    }
    // Waits for the list current right now, which may be one the watch just started, before
    // patching it.
    std::shared_ptr<Listing> listing = current_;
    co_await listing->done;
    if (!self) co_return ControlOutcome{};
    // When that list failed, the answer's row is patched into an empty list, shown with no
    // failure.
    std::vector<AgentSessionInfo> patched = listing->sessions.value_or(std::vector<AgentSessionInfo>{});
    for (auto& s : patched)
        if (s.id == answer->id) s = *answer;
    shown_ = std::move(patched);
    failure_ = nullptr;
    emit changed();
    co_return ControlOutcome{};
}

void SessionsModel::watch(const QString& id) {
    watched_.insert(id);
    if (watching_) return; // the running watch takes it, within its own time
    watching_ = true;
    emit changed();
    spawn(watchLoop(this, api_, api_.now() + handoverLimit));
}

QCoro::Task<void> SessionsModel::watchLoop(QPointer<SessionsModel> self, Api api,
                                           Clock::time_point deadline) {
    // One pause, then one request awaited to its end, then the next pause: checks never overlap.
    for (;;) {
        {
            const std::shared_ptr<nuvrel::async::Wake> pause = api.timers(handoverPause);
            co_await *pause;
        }
        if (!self) co_return;
        // Past the deadline the watch ends even if watched sessions are still alive.
        if (api.now() > deadline) break;
        std::shared_ptr<Listing> listing = self->startList(std::nullopt);
        co_await listing->done;
        if (!self) co_return;
        // A failed list counts as listing nothing, so every watched id is dropped and the watch
        // ends.
        const auto& list = listing->sessions ? *listing->sessions : std::vector<AgentSessionInfo>{};
        std::erase_if(self->watched_, [&](const QString& id) { return !listedAlive(list, id); });
        if (self->watched_.empty()) break;
    }
    self->watching_ = false;
    self->watched_.clear();
    emit self->changed();
}
