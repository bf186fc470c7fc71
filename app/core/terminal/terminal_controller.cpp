/*
 * Drives one terminal tab around a session made in start(), whose connect step is the static
 * connectStep coroutine. Bytes flow from the session through onOutput and the UTF-8 decoder into
 * the terminal model. Keys flow the other way: the model's output callback goes to TerminalInput,
 * then to the tmux wheel, then to the session's write. State changes reach the screen as
 * changed(), ended() and notice(). Callbacks and coroutines hold the controller through a QPointer
 * and check disposed_, so after dispose() they stop touching it. Concurrent connect attempts share
 * one trust question per key through trustPrompts_, and each password dialog marks
 * awaitingPassword_ through a scoped PasswordWait.
 */
#include "app/core/terminal/terminal_controller.h"

#include "app/core/base/errors.h"
#include "app/core/base/spawn.h"
#include "app/core/connect/connect_ssh.h"
#include "app/core/desktop/push.h"
#include "app/core/hosts/snippet.h"
#include "app/core/session/agent_session.h"
#include "app/core/session/long_command.h"
#include "app/core/session/terminal_input.h"
#include "app/core/terminal/terminal_link.h"
#include "app/core/terminal/tmux_wheel.h"
#include "app/core/tunnel/tunnel_runner.h"
#include "nuvrel_core/utf8_stream.h"
#include "platform/async/wake.h"
#include "platform/ssh/ssh_client.h"
#include "platform/ssh/ssh_errors.h"
#include "platform/terminal/model/terminal.h"

#include <coroutine>
#include <nlohmann/json.hpp>
#include <vector>

namespace term = nuvrel::terminal;

// One trust question and its answer, shared by every connection attempt that presents the same key.
struct TerminalController::TrustAnswer {
    // Fired once the question is settled; attempts that found this entry in trustPrompts_ wait on
    // it.
    nuvrel::async::Wake answered;
    // Read only after answered fires; it stays false when the tab was not shown, the dialog failed
    // or the asking frame ended early.
    bool yes = false;
};

namespace {

// Gives the word written to the host's log for each lifecycle state; suspended is logged as
// "paused", and a value outside the four gives "unknown".
QString lifecycleName(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive:
        return QStringLiteral("resumed");
    case Qt::ApplicationInactive:
        return QStringLiteral("inactive");
    case Qt::ApplicationHidden:
        return QStringLiteral("hidden");
    case Qt::ApplicationSuspended:
        return QStringLiteral("paused");
    }
    return QStringLiteral("unknown");
}

// Dim bracketed line written into the terminal when a session ends. A missing or negative code
// picks the text without a code: code 0 still shows "0", while -1 shows the plain text.
QByteArray endedLine(const TerminalLink& link, std::optional<int> code) {
    const QString text = code && *code >= 0 ? link.text(TerminalLink::Text::sessionEndedCode).arg(*code)
                                            : link.text(TerminalLink::Text::sessionEnded);
    return "\r\n\x1b[2m[" + text.toUtf8() + "]\x1b[0m\r\n";
}

// The connect errors after which the session loop stops: the final refusals, and a host-key check that
// failed by itself (the trust question could not be asked).
bool endsForGood(const std::exception_ptr& e) {
    // isFinalConnectError decides first; only when it says no is the error rethrown to look for a
    // HostKeyRefused.
    if (isFinalConnectError(e)) return true;
    // Rethrowing a null exception_ptr is undefined behaviour, so a missing error stops here as not
    // final.
    if (!e) return false;
    try {
        std::rethrow_exception(e);
    } catch (const HostKeyRefused&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The password callback of each connect attempt. While the controller lives, it goes through
// password() so the host gets noted. Otherwise the stored password is passed through unchanged.
QCoro::Task<std::optional<QString>> offerStored(QPointer<TerminalController> self, HostPtr host,
                                                std::optional<QString> stored) {
    if (self) co_return co_await self->password(std::move(host), std::move(stored));
    co_return stored;
}

} // namespace

// Builds in dependency order: the model, which the decoder feeds; the wheel, whose sinks reach the
// session; the input, whose sinks reach the wheel. The model's callbacks come last because they
// use input_ and session_.
TerminalController::TerminalController(TerminalTarget target, std::shared_ptr<TerminalLink> link,
                                       TerminalServices services, QObject* parent)
    : QObject(parent), target_(std::move(target)), link_(std::move(link)), services_(services.completed()) {
    term::TerminalOptions options;
    // Scrollback is capped at scrollbackLines, 50000 lines.
    options.scrollbackLimit = scrollbackLines;
    model_ = std::make_unique<term::Terminal>(options);
    decoder_ = std::make_unique<nuvrel::Utf8Stream>(
        nuvrel::utf8Stream([this](std::string_view text) { model_->feed(text); }));
    // The watch gets the 120000 ms threshold and the clock; onForeground feeds it each foreground
    // change.
    longCommands_ = std::make_unique<LongCommandWatch>(longCommandThreshold, services_.clock);

    // The sinks hold this QPointer and test it, and disposed_, before touching the controller.
    QPointer<TerminalController> self(this);
    TmuxWheel::Sinks wheelSinks;
    // Wheel output reaches the session only once one exists; before start() or after dispose() it
    // is dropped.
    wheelSinks.write = [self](const QByteArray& bytes) {
        if (self && !self->disposed_ && self->session_) self->session_->write(bytes);
    };
    // Every line of a tab belongs to its host: it is shipped to that server only.
    const auto scoped = [log = services_.log, id = target_.host->id](const QString& text) { log(id, text); };
    wheelSinks.log = scoped;
    wheelSinks.clock = services_.timers;
    // Both lookups answer none while there is no session, for example before start().
    wheelSinks.foreground = [self]() -> std::optional<QString> {
        if (!self || !self->session_) return std::nullopt;
        return self->session_->foreground();
    };
    wheelSinks.sessionPrefix = [self]() -> std::optional<QString> {
        if (!self || !self->session_) return std::nullopt;
        return self->session_->tmuxPrefix();
    };
    // The link is asked for the prefix on each call, so a changed setting takes effect without
    // rebuilding the wheel.
    wheelSinks.prefixSetting = [link = link_] { return link->tmuxPrefix(); };
    wheel_ = std::make_unique<TmuxWheel>(std::move(wheelSinks));

    TerminalInput::Sinks sinks;
    sinks.log = scoped;
    // Text and keys both go through the wheel rather than straight to the session; only the second
    // argument differs, and sendSnippet uses false as keys do.
    sinks.write = [self](const QByteArray& bytes) {
        if (self && !self->disposed_) self->wheel_->send(bytes, true);
    };
    sinks.writeKey = [self](const QByteArray& bytes) {
        if (self && !self->disposed_) self->wheel_->send(bytes, false);
    };
    sinks.latchesChanged = [self] {
        if (self && !self->disposed_) emit self->latchesChanged();
    };
    input_ = std::make_unique<TerminalInput>(std::move(sinks));
    // Uses this rather than the QPointer because model_ is owned here and dispose() clears these
    // callbacks.
    model_->callbacks.output = [this](std::string_view bytes) {
        if (disposed_) return;
        // Bytes as they are: a mouse report past column 95 in the pre-SGR encoding is no UTF-8.
        input_->keyboard(QByteArray(bytes.data(), qsizetype(bytes.size())), model_->altScreenShown());
    };
    // Later model resizes follow the first sizing done in makeSession.
    model_->callbacks.resized = [this](int cols, int rows) {
        if (!disposed_ && session_) session_->resize(cols, rows);
    };
}

// dispose() returns at once when already run, so an explicit dispose() before destruction does
// nothing twice.
TerminalController::~TerminalController() {
    dispose();
}

// Runs at most once: started_ stays set, and a disposed controller never starts.
void TerminalController::start() {
    if (started_ || disposed_) return;
    started_ = true;
    // counted_ records the acquire so dispose() releases exactly once.
    if (link_->keepAwakeOn()) {
        counted_ = true;
        services_.keepAwake->acquire();
    }
    makeSession();
    emit changed();
}

void TerminalController::makeSession() {
    const HostPtr& host = target_.host;
    QPointer<TerminalController> self(this);
    TerminalLink::SessionRequest r;
    // Called by the session for each attempt; it hands back a fresh connectStep coroutine, which
    // checks the QPointer itself.
    r.connect = [self, link = link_, host]() { return connectStep(self, link, host); };
    r.notices = link_->notices();
    r.tmux = host->tmux;
    r.options.diagScope = host->id;
    r.options.clock = services_.timers;
    // Only agent-mode hosts get an agent configuration. A requested new session carries its name,
    // directory, mkdir flag and command; otherwise the host's last session id is asked for.
    if (host->mode == SessionMode::agent) {
        AgentSessionConfig c;
        c.deviceId = link_->deviceId();
        c.lang = link_->sessionLanguage();
        c.title = target_.title.value_or(QString());
        if (target_.newSession) {
            c.requestedName = target_.newSession->name;
            c.cwd = target_.newSession->cwd;
            c.mkdir = target_.newSession->mkdir;
            c.cmd = target_.newSession->cmd;
        } else {
            c.sessionId = host->lastSessionId;
        }
        // Replaced by onSessionId once the agent reports the id it uses.
        agentSessionId_ = c.sessionId;
        if (host->auth == AuthMethod::deviceKey) {
            // The push owner is the key's first two space-separated fields, e.g. "type data
            // comment" gives "type data". With fewer than two fields it stays unset.
            const QStringList fields = link_->devicePublicKey().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (fields.size() >= 2) c.pushOwner = fields[0] + QLatin1Char(' ') + fields[1];
        }
        c.take = target_.take;
        // Wrapped in a lambda so the token is read when the session asks for it, not when the
        // config is built.
        c.pushToken = [] { return Push::instance().agentPushToken(); };
        // Each callback checks that the controller is still there and not being taken down.
        c.onSessionId = [self](const QString& id) {
            if (self && !self->disposed_) self->onSessionId(id);
        };
        c.onNotice = [self](const QString& text) {
            if (self && !self->disposed_) self->onNotice(text);
        };
        c.onForeground = [self](const std::optional<QString>& name) {
            if (self && !self->disposed_) self->onForeground(name);
        };
        r.agent = std::move(c);
    }
    session_ = link_->makeSession(std::move(r));
    // Sized to the model before start(), so the first attempt already has the window size.
    session_->resize(model_->cols(), model_->rows());
    // Signals are wired before start(), so the first output and state changes reach this
    // controller.
    QObject::connect(session_.get(), &SessionBase::output, this, &TerminalController::onOutput);
    QObject::connect(session_.get(), &SessionBase::stateChanged, this, &TerminalController::onLinkState);
    QObject::connect(session_.get(), &SessionBase::retryWaitingChanged, this, [this] {
        if (!disposed_) emit changed();
    });
    session_->start();
}

// Only an agent session has a name; a plain session, or none yet, gives none.
std::optional<QString> TerminalController::sessionName() const {
    if (auto* agent = qobject_cast<AgentSession*>(session_.get())) return agent->name();
    return std::nullopt;
}

// The agent's reported name wins; an agent tab without one yet falls back to the target's title. A
// name "build" on host "srv" gives "build · srv", while an empty name gives just "srv".
QString TerminalController::tabTitle() const {
    std::optional<QString> name = sessionName();
    if (!name && host()->mode == SessionMode::agent) name = target_.title;
    if (name && !name->isEmpty()) return *name + QStringLiteral(" · ") + host()->name;
    return host()->name;
}

// The agent's own view flag overrides the target's when it reports one. An ended link makes any
// tab read-only.
bool TerminalController::readOnly() const {
    bool viewOnly = target_.view;
    if (auto* agent = qobject_cast<AgentSession*>(session_.get()))
        viewOnly = agent->view().value_or(target_.view);
    return linkState_ == LinkState::ended || viewOnly;
}

// exitCode() is optional, and the test is for its presence, so exit code 0 still counts.
bool TerminalController::endedWithCode() const {
    return session_ && session_->exitCode();
}

std::optional<TerminalController::ChangedKey> TerminalController::changedKey() const {
    // Only an ended link whose last error is a HostKeyMismatch gives a result.
    if (linkState_ != LinkState::ended || !lastError_) return std::nullopt;
    try {
        std::rethrow_exception(lastError_);
    } catch (const HostKeyMismatch& mismatch) {
        HostPtr hop = host();
        // A mismatch naming another hop points at that jump host; if that host no longer exists,
        // there is no result.
        if (mismatch.hop() && *mismatch.hop() != host()->id) hop = link_->hostById(*mismatch.hop());
        if (!hop) return std::nullopt;
        return ChangedKey{std::move(hop), mismatch.expected(), mismatch.got()};
    } catch (...) {
    }
    return std::nullopt;
}

void TerminalController::setActive(bool active) {
    active_ = active;
}

// The state is stored even when announce is false, so desktopNotice sees it. Only an announced
// change is logged, and becoming active nudges the session.
void TerminalController::setApplicationState(Qt::ApplicationState state, bool announce) {
    if (disposed_) return;
    appState_ = state;
    if (!announce) return;
    services_.log(host()->id, QStringLiteral("lifecycle ") + lifecycleName(state));
    if (state == Qt::ApplicationActive && session_) session_->nudge();
}

// Gathers the current facts afresh at each step and lets the wheel choose; a plain-mode host
// counts as tmux only when the host has tmux set.
void TerminalController::wheelStep(bool up) {
    if (disposed_) return;
    TmuxWheel::Facts f;
    f.altScroll = link_->altScroll();
    f.foreground = session_ ? session_->foreground() : std::nullopt;
    f.altScreen = model_->altScreenShown();
    f.typedTmux = input_->typedTmux();
    f.plainTmuxHost = host()->mode == SessionMode::plain && host()->tmux;
    wheel_->scrollFallback(up, f);
}

// A carriage return is appended only when run is true. The log gets the UTF-8 byte count, never
// the command.
void TerminalController::sendSnippet(const Snippet& snippet, bool run) {
    if (disposed_) return;
    const QByteArray bytes = snippet.command.toUtf8() + (run ? QByteArray("\r") : QByteArray());
    services_.log(host()->id, QStringLiteral("keybar %1 chars").arg(bytes.size()));
    // Past the latches and copy-mode, but never into a tmux prompt that is being typed.
    wheel_->send(bytes, false);
}

void TerminalController::nudge() {
    if (!disposed_ && session_) session_->nudge();
}

// replaying is true only while this chunk is decoded, so anything the model sends back meanwhile
// reaches input_ marked as coming from replayed output.
void TerminalController::onOutput(const QByteArray& chunk, bool replay) {
    if (disposed_) return;
    input_->replaying = replay;
    decoder_->add(
        nuvrel::ByteView(reinterpret_cast<const std::uint8_t*>(chunk.constData()), size_t(chunk.size())));
    input_->replaying = false;
    emit outputShown();
}

// An error is kept only while the tab is shown; null clears it, as connectStep does after a good
// connection.
void TerminalController::setLastError(std::exception_ptr error) {
    if (disposed_ || !link_->shown()) return;
    lastError_ = std::move(error);
    emit changed();
}

// Ignored while the tab is not shown, like setLastError.
void TerminalController::onLinkState(LinkState state) {
    if (disposed_ || !link_->shown()) return;
    linkState_ = state;
    emit changed();
    // Forwards start on the first connection only; later reconnects leave the runner as it is.
    if (state == LinkState::connected && !tunnelsStarted_) {
        tunnelsStarted_ = true;
        if (!host()->forwards.empty()) spawn(tunnels().startAll(host()->forwards));
    }
    if (state != LinkState::ended) return;

    // The ended line goes first, then, for a final error, the red reason under it.
    model_->feed(endedLine(*link_, session_->exitCode()).toStdString());
    const bool final = endsForGood(lastError_);
    if (final) model_->feed(("\x1b[31m" + endReason().toUtf8() + "\x1b[0m\r\n").toStdString());
    auto* agent = qobject_cast<AgentSession*>(session_.get());
    // sharedEnded_ is set when the ended agent session's id contains a slash.
    sharedEnded_ = agent && agent->sessionId() && agent->sessionId()->contains(QLatin1Char('/'));
    // Another tab on the same host may have stored an id of its own: only this session's id is cleared.
    if (agent && !final && host()->lastSessionId && host()->lastSessionId == agent->sessionId()) {
        // Cleared only when the end was not a final refusal, and saved at once.
        host()->lastSessionId.reset();
        spawn(link_->persist());
    }
    emit changed();
    // ended follows changed, so the screen has already seen the read-only state.
    emit ended();
}

QString TerminalController::endReason() const {
    // A refused login, a changed or untrusted key is explained for the hop it belongs to, maybe a jump host.
    HostPtr hop = host();
    // The refusing hop's id from the error selects that jump host when it differs from this host
    // and still exists; otherwise the reason belongs to this host.
    if (const std::optional<QString> id = refusingHop(lastError_); id && *id != host()->id)
        if (HostPtr jump = link_->hostById(*id)) hop = std::move(jump);
    QString reason;
    // An auth rejection gets its own text for password and device-key hops; any other error or
    // method falls back to describe().
    if (isAuthRejected(lastError_) && hop->auth == AuthMethod::password)
        reason = link_->text(TerminalLink::Text::passwordRejected);
    else if (isAuthRejected(lastError_) && hop->auth == AuthMethod::deviceKey)
        reason = link_->text(TerminalLink::Text::deviceRejected);
    else
        reason = link_->describe(lastError_);
    if (hop == host()) return reason;
    // A jump host's reason is wrapped with its name, e.g. the host name "jump1" and the reason
    // text.
    return link_->text(TerminalLink::Text::jumpHostRefused).arg(hop->name, reason);
}

// Stores the id on the host and saves it; the next agent tab without a new-session request asks
// for this id.
void TerminalController::onSessionId(const QString& id) {
    agentSessionId_ = id;
    host()->lastSessionId = id;
    spawn(link_->persist());
    const std::optional<NewSession>& fresh = target_.newSession;
    if (!fresh || !fresh->shareWith || shared_) return;
    shared_ = true; // once: a reconnect reports the same session again
    // Sharing runs in the background; its result arrives later as a notice.
    spawn(shareNewSession(this, link_, host(), id, *fresh->shareWith, fresh->viewOnly));
}

// Static with a QPointer so the share completes even if the tab closes meanwhile. Only the closing
// notice needs the controller, and a failure is turned into a notice too.
QCoro::Task<void> TerminalController::shareNewSession(QPointer<TerminalController> self,
                                                      std::shared_ptr<TerminalLink> link, HostPtr host,
                                                      QString id, QString user, bool viewOnly) {
    QString text;
    try {
        co_await link->shareSession(std::move(host), std::move(id), user, viewOnly);
        text = link->sharedWith(user);
    } catch (...) {
        text = link->describe(std::current_exception());
    }
    if (self && !self->disposed_ && link->shown()) emit self->notice(text);
}

void TerminalController::onNotice(const QString& text) {
    // Hidden tabs drop agent messages; shown ones get them in the tab and possibly on the desktop.
    if (!link_->shown()) return;
    emit notice(text);
    desktopNotice(text);
}

void TerminalController::onForeground(const std::optional<QString>& name) {
    // update yields a command's name and duration only when one finished past the threshold; that
    // becomes a desktop notice, not a tab notice.
    const auto finished = longCommands_->update(name);
    if (finished) desktopNotice(link_->finished(finished->first, shortDuration(finished->second)));
}

// Notifies when the tab is inactive, or when its window is known not to be in front, or, when that
// is unknown, when the app is known not to be active. An active tab in a front window gets no
// notice.
void TerminalController::desktopNotice(const QString& text) {
    if (!link_->shown() || !link_->noticesOn()) return;
    DesktopNotifier& notifier = *services_.notifier;
    std::optional<bool> inFront;
    if (active_) inFront = notifier.windowInFront();
    const bool notify =
        !active_ || (inFront && !*inFront) || (!inFront && appState_ && *appState_ != Qt::ApplicationActive);
    if (!notify) return;
    // The click finds this tab, and this tab's own session (the host's last one may be another tab's).
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    // Each field is added only when known, in the order fp, session, tab, which ordered_json
    // keeps.
    if (host()->fingerprint) data["fp"] = host()->fingerprint->toStdString();
    if (agentSessionId_) data["session"] = agentSessionId_->toStdString();
    if (const std::optional<QString> tab = link_->noticeTab()) data["tab"] = tab->toStdString();
    // Behind the lock the desktop shows neither the server nor what happened on it.
    if (link_->locked()) {
        data[lockedNoticeKey] = "1"; // withdrawn once the app is unlocked and the news shown in it
        notifier.showLocal(QStringLiteral("Nuvrel SSH"), link_->text(TerminalLink::Text::lockedNotice), data);
        return;
    }
    notifier.showLocal(host()->name, text, data);
}

// The flag goes first so callbacks running meanwhile return early. Then the model callbacks are
// cleared and the session is detached and closed in the background.
void TerminalController::dispose() {
    if (disposed_) return;
    disposed_ = true;
    // Typing is counted, never logged key by key.
    if (const qint64 typed = input_->typedChars(); typed > 0)
        services_.log(host()->id, QStringLiteral("keyboard %1 chars in this tab").arg(typed));
    model_->callbacks.output = nullptr;
    model_->callbacks.resized = nullptr;
    if (session_) {
        // Drops every signal connection from the session to this controller, so the close's own
        // state changes do not come back here.
        session_->disconnect(this);
        // The coroutine takes the session by value, keeping it alive until close() finishes, even
        // after the controller is gone.
        spawn([](std::shared_ptr<SessionBase> s) -> QCoro::Task<void> { co_await s->close(); }(session_));
    }
    if (counted_) {
        counted_ = false;
        services_.keepAwake->release();
    }
    // Resetting the wheel ends its paced steps and tmux commands.
    wheel_.reset(); // its paced steps and tmux commands end with it
    // The runner is disposed only if tunnels() ever made it.
    if (tunnels_) tunnels_->dispose();
}

TunnelRunner& TerminalController::tunnels() {
    // Each tunnel client is opened through the link for this tab's host. The runner's log goes to
    // the host's log, and its changed signal is relayed as the controller's.
    if (!tunnels_) {
        tunnels_ = std::make_unique<TunnelRunner>(
            [link = link_, host = target_.host] { return link->openClient(host); });
        tunnels_->setLog(
            [log = services_.log, id = target_.host->id](const QString& text) { log(id, text); });
        // The menu shows how many forwards are active.
        connect(tunnels_.get(), &TunnelRunner::changed, this, &TerminalController::changed);
    }
    return *tunnels_;
}

// Returns the stored password unchanged. The host is noted only when one is offered, so
// connectStep knows whose stored password a rejection concerns.
QCoro::Task<std::optional<QString>> TerminalController::password(HostPtr host,
                                                                 std::optional<QString> stored) {
    if (stored) passwordHost_ = std::move(host);
    co_return stored;
}

// The endpoint argument is unused. The work is in trustFor, which is static and takes a QPointer
// so it can check the controller itself.
QCoro::Task<std::optional<bool>> TerminalController::trust(QString keyType, QString keyText,
                                                           std::optional<QString> label, QString,
                                                           std::optional<QString> hop) {
    co_return co_await trustFor(QPointer<TerminalController>(this), link_, std::move(keyType),
                                std::move(keyText), std::move(label), std::move(hop));
}

QCoro::Task<std::optional<bool>> TerminalController::trustFor(QPointer<TerminalController> self,
                                                              std::shared_ptr<TerminalLink> link,
                                                              QString keyType, QString keyText,
                                                              std::optional<QString> label,
                                                              std::optional<QString> hop) {
    // A closed or disposed tab answers no without asking.
    if (!self || self->disposed_) co_return false;
    // Asked per hop and presented key: the addresses of one server show the same key and get one
    // question; another hop of the chain gets its own even when it shows the same key (one sshd).
    const std::pair<QString, QString> key{hop.value_or(label.value_or(self->host()->id)), keyText};
    // A question already asked for this key is awaited rather than asked again; entries answered
    // yes stay in the map, so later attempts reuse that yes.
    if (auto it = self->trustPrompts_.find(key); it != self->trustPrompts_.end()) {
        std::shared_ptr<TrustAnswer> pending = it->second;
        co_await pending->answered;
        co_return pending->yes;
    }
    auto answer = std::make_shared<TrustAnswer>();
    self->trustPrompts_[key] = answer;
    // Whatever ends this frame, the attempts waiting on the same key get an answer (no, unless given).
    struct Answering {
        std::shared_ptr<TrustAnswer> answer;
        // Fires on every way out of the coroutine, including an exception or destruction of the
        // suspended frame.
        ~Answering() { answer->answered.fire(); }
    } answering{answer};
    bool yes = false;
    std::exception_ptr error;
    // Only a shown tab asks; a hidden one answers no.
    if (link->shown()) {
        const QString name = label.value_or(self->host()->name);
        try {
            // A failing dialog is remembered and rethrown only after the waiters are released
            // below.
            yes = co_await link->askTrust(keyType, keyText, name);
        } catch (...) {
            error = std::current_exception();
        }
    }
    // A no is forgotten so the next attempt asks again. The entry is removed only if it is still
    // this frame's, not a newer question's.
    if (!yes && self) {
        auto it = self->trustPrompts_.find(key);
        if (it != self->trustPrompts_.end() && it->second == answer) self->trustPrompts_.erase(it);
    }
    answer->yes = yes;
    answer->answered.fire();
    if (error) std::rethrow_exception(error);
    co_return yes;
}

// Sets awaitingPassword for as long as the object lives, including when the awaited call throws;
// the QPointer skips a controller destroyed meanwhile.
struct TerminalController::PasswordWait {
    QPointer<TerminalController> controller;
    explicit PasswordWait(QPointer<TerminalController> c) : controller(std::move(c)) {
        if (controller) controller->setAwaitingPassword(true);
    }
    ~PasswordWait() {
        if (controller) controller->setAwaitingPassword(false);
    }
    // Not copyable, so one wait cannot clear the flag twice.
    PasswordWait(const PasswordWait&) = delete;
    PasswordWait& operator=(const PasswordWait&) = delete;
};

void TerminalController::setAwaitingPassword(bool on) {
    // A repeated value, or any call after dispose, emits nothing.
    if (awaitingPassword_ == on || disposed_) return;
    awaitingPassword_ = on;
    emit changed();
}

// One connect attempt: missing passwords first, then options carrying this tab's trust and
// password callbacks, then connect. The loop repeats only after a rejected stored password that
// the user enters again; any other failure is stored as lastError and rethrown to the session.
QCoro::Task<std::unique_ptr<SshClient>> TerminalController::connectStep(QPointer<TerminalController> self,
                                                                        std::shared_ptr<TerminalLink> link,
                                                                        HostPtr host) {
    for (;;) {
        if (!self || self->disposed_) throw StateError(QStringLiteral("terminal closed"));
        // Cleared each round, so only a stored password offered in this attempt can lead to asking
        // again.
        self->passwordHost_.reset();

        // The callbacks capture the QPointer, since they run inside connect after awaits that can
        // outlive the tab.
        ConnectOptions::TrustCallback onTrust = [self, link](QString keyType, QString keyText,
                                                             std::optional<QString> label, QString,
                                                             std::optional<QString> hop) {
            return trustFor(self, link, std::move(keyType), std::move(keyText), std::move(label),
                            std::move(hop));
        };
        TerminalLink::PasswordPrompt onPassword = [self](HostPtr h, std::optional<QString> stored) {
            return offerStored(self, std::move(h), std::move(stored));
        };
        const auto log = self->services_.log;
        std::exception_ptr error;
        Connected connected;
        try {
            // A stored password that cannot be read fails here: the banner says why while it retries.
            {
                // The password wait covers only the missing-password dialogs and ends before
                // options and connect.
                const PasswordWait waiting(self);
                co_await link->askMissingPasswords(host);
            }
            // Checked again because the tab may have closed while a dialog was open.
            if (!self || self->disposed_) throw StateError(QStringLiteral("terminal closed"));
            auto optionsTask = link->optionsFor(host, std::move(onTrust), std::move(onPassword));
            ConnectOptions options = co_await std::move(optionsTask);
            connected = co_await link->connect(std::move(options));
        } catch (...) {
            error = std::current_exception();
        }

        if (!error) {
            // Logged per host before any saving, so the address shows up even if the save below
            // fails.
            log(host->id, QStringLiteral("ssh connected via ") + connected.address);
            try {
                // The answering address moves to the front when it is listed but not first: [a, b]
                // connected via b becomes [b, a] and is saved. An unlisted address changes
                // nothing.
                if (!host->addresses.isEmpty() && host->addresses.first() != connected.address &&
                    host->addresses.contains(connected.address)) {
                    host->addresses.removeOne(connected.address);
                    host->addresses.prepend(connected.address);
                    co_await link->persist();
                }
                // The first key seen is pinned only when the host has none yet.
                if (!host->fingerprint && !connected.hostKey.isEmpty()) {
                    host->fingerprint = connected.hostKey;
                    co_await link->persist();
                }
            } catch (...) {
                error = std::current_exception();
            }
            if (!error) {
                // A good connection clears any error left from earlier attempts.
                if (self && self->lastError_) self->setLastError(nullptr);
                co_return std::move(connected.client);
            }
            // The hosts file could not be saved: this attempt fails and the loop tries again later.
            co_await connected.close();
        }

        // Every failure is shown. Only an auth rejection after this attempt offered a stored
        // password stays in the loop; any other failure is rethrown to the session.
        if (self) self->setLastError(error);
        if (!isAuthRejected(error) || !self || !self->passwordHost_) std::rethrow_exception(error);
        // Only the hop that refused may have its password asked again: a jump host whose password was
        // taken keeps it when the target refuses another login method.
        HostPtr refused = self->passwordHost_;
        // The hop named in the rejection must be the host whose stored password was offered.
        const std::optional<QString> hop = refusingHop(error);
        if (hop && *hop != refused->id) std::rethrow_exception(error);
        std::optional<QString> entered;
        {
            const PasswordWait waiting(self);
            auto ask = link->askPassword(refused);
            entered = co_await std::move(ask);
        }
        // A cancelled dialog, or a tab gone meanwhile, rethrows the original rejection.
        if (!entered || !self) std::rethrow_exception(error);
        // Saved first; the loop then starts a fresh attempt from the top.
        co_await link->savePassword(refused, *entered);
    }
}
