#include "platform/engine/method_channel.h"

#include "platform/async/result.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <mutex>

namespace nuvrel::engine {

namespace {

// Resumes the awaiting coroutine from the event loop of `thread`, even when already there, so that an
// answer never arrives re-entrantly inside the caller's own call. Posted through the thread's event
// dispatcher, which lasts as long as the thread's loop: the object that started the wait may be gone by
// the time the call runs, and its queued calls with it.
class ResumeOn {
  public:
    explicit ResumeOn(QThread* thread) : thread_(thread) {}
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> h) const {
        QAbstractEventDispatcher* loop = thread_ ? QAbstractEventDispatcher::instance(thread_) : nullptr;
        if (!loop) return false; // no event loop to come back through: go on here
        QMetaObject::invokeMethod(
            loop, [h] { h.resume(); }, Qt::QueuedConnection);
        return true;
    }
    void await_resume() const noexcept {}

  private:
    QThread* thread_;
};

} // namespace

// ---- MethodResult ----

MethodResult MethodResult::success(Value value) {
    MethodResult r;
    r.kind_ = Kind::Success;
    r.value_ = std::move(value);
    return r;
}

MethodResult MethodResult::error(QString code, QString message) {
    MethodResult r;
    r.kind_ = Kind::Error;
    r.error_ = {std::move(code), std::move(message)};
    return r;
}

MethodResult MethodResult::notImplemented() {
    MethodResult r;
    r.kind_ = Kind::NotImplemented;
    return r;
}

QString MethodResult::debugText() const {
    switch (kind_) {
    case Kind::Success:
        return QStringLiteral("success ") + value_.debugText();
    case Kind::Error:
        return QStringLiteral("error %1: %2").arg(error_.code, error_.message);
    case Kind::NotImplemented:
        return QStringLiteral("not implemented");
    }
    return {};
}

// ---- MethodReply ----

namespace detail {
struct ReplyState {
    std::mutex mutex;
    bool answered = false;
    std::optional<MethodResult> early;                     // answered before anyone waited
    QObject* context = nullptr;                            // the waiter's, on its thread
    nuvrel::async::Result<MethodResult>* result = nullptr; // the waiter's

    void complete(MethodResult r) {
        std::lock_guard lock(mutex);
        if (answered) return;
        answered = true;
        if (!context) {
            early = std::move(r);
            return;
        }
        // Resolved on the waiter's thread. Posted under the lock: a waiter that goes away first clears
        // the context under it, and its context takes a call still queued with it.
        QMetaObject::invokeMethod(
            context, [res = result, r = std::move(r)]() mutable { res->resolve(std::move(r)); },
            Qt::QueuedConnection);
    }
};
} // namespace detail

// What an awaiter keeps while it waits, on the awaiting thread.
struct MethodReply::Awaiter::Waiting {
    QObject* context = new QObject; // released later: the answer is delivered through it
    nuvrel::async::Result<MethodResult> result;
    std::optional<nuvrel::async::Result<MethodResult>::Awaiter> parked;
    ~Waiting() { context->deleteLater(); }
};

struct MethodReply::Sender {
    std::shared_ptr<detail::ReplyState> state;
    ~Sender() {
        state->complete(MethodResult::error(QStringLiteral("noreply"),
                                            QStringLiteral("the call ended without an answer")));
    }
};

MethodReply::MethodReply() : state_(std::make_shared<detail::ReplyState>()), sender_(new Sender{state_}) {}

void MethodReply::send(MethodResult result) const {
    state_->complete(std::move(result));
}

MethodReply::Awaiter MethodReply::operator co_await() {
    sender_.reset(); // the awaiting copy cannot answer itself any more
    return Awaiter(state_);
}

MethodReply::Awaiter::Awaiter(std::shared_ptr<detail::ReplyState> state) : state_(std::move(state)) {}
MethodReply::Awaiter::Awaiter(Awaiter&&) noexcept = default;

MethodReply::Awaiter::~Awaiter() {
    if (!waiting_) return;
    std::lock_guard lock(state_->mutex);
    state_->context = nullptr;
    state_->result = nullptr;
}

bool MethodReply::Awaiter::await_ready() const {
    std::lock_guard lock(state_->mutex);
    return state_->early.has_value();
}

bool MethodReply::Awaiter::await_suspend(std::coroutine_handle<> handle) {
    auto waiting = std::make_unique<Waiting>();
    {
        std::lock_guard lock(state_->mutex);
        if (state_->early) return false;
        state_->context = waiting->context;
        state_->result = &waiting->result;
    }
    // An answer given from here on is queued to this thread, so it finds the waiter parked.
    waiting_ = std::move(waiting);
    waiting_->parked.emplace(waiting_->result.operator co_await());
    waiting_->parked->await_suspend(handle);
    return true;
}

MethodResult MethodReply::Awaiter::await_resume() {
    if (waiting_) return waiting_->parked->await_resume();
    std::lock_guard lock(state_->mutex);
    return *state_->early;
}

// ---- MethodChannel ----

MethodChannel::MethodChannel(QString name, Side side, QObject* parent)
    : QObject(parent), name_(std::move(name)), side_(side) {}

QCoro::Task<MethodResult> MethodChannel::invoke(QString method, Value args) {
    // A copy: the handler may be replaced while this call runs.
    MethodHandler handler = peer_ ? peer_->handler_ : MethodHandler{};
    // The caller's thread, taken while this channel is surely there: the handler may outlive it.
    QThread* home = thread();
    MethodResult result = MethodResult::notImplemented();
    if (handler) {
        try {
            result = co_await handler(std::move(method), std::move(args));
        } catch (const std::exception& e) {
            result = MethodResult::error(QStringLiteral("exception"), QString::fromUtf8(e.what()));
        } catch (...) {
            result = MethodResult::error(QStringLiteral("exception"), QStringLiteral("unknown error"));
        }
    }
    // Possibly on another thread now (a handler that finished elsewhere): come back to ours.
    co_await ResumeOn(home);
    co_return result;
}

void MethodChannel::send(QString method, Value args) {
    // Dropping the task is safe: the coroutine frees itself when it ends.
    (void)invoke(std::move(method), std::move(args));
}

void MethodChannel::setHandler(MethodHandler handler) {
    handler_ = std::move(handler);
}

// ---- Messenger ----

Messenger::Messenger(QObject* parent) : QObject(parent) {}

Messenger::~Messenger() = default;

Messenger::Pair& Messenger::pair(const QString& name) {
    auto it = channels_.find(name);
    if (it == channels_.end()) {
        auto* app = new MethodChannel(name, MethodChannel::Side::App, this);
        auto* native = new MethodChannel(name, MethodChannel::Side::Native, this);
        app->peer_ = native;
        native->peer_ = app;
        it = channels_.emplace(name, Pair{app, native}).first;
    }
    return it->second;
}

MethodChannel* Messenger::appEnd(const QString& name) {
    return pair(name).app;
}

MethodChannel* Messenger::nativeEnd(const QString& name) {
    return pair(name).native;
}

bool Messenger::hasChannel(const QString& name) const {
    return channels_.count(name) != 0;
}

} // namespace nuvrel::engine
