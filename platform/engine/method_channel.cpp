#include "platform/engine/method_channel.h"

#include <QMetaObject>
#include <QPointer>
#include <mutex>

namespace nuvrel::engine {

namespace {

// Resumes the awaiting coroutine from the event loop of context's thread, even when already there, so
// that an answer never arrives re-entrantly inside the caller's own call.
class ResumeThrough {
  public:
    explicit ResumeThrough(QObject* context) : context_(context) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const {
        QMetaObject::invokeMethod(
            context_, [h] { h.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}

  private:
    QObject* context_;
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
    std::optional<MethodResult> result;
    std::coroutine_handle<> waiter;
    QObject* context = nullptr; // lives on the awaiting thread; resumption is posted to it

    void complete(MethodResult r) {
        std::coroutine_handle<> h;
        QObject* ctx = nullptr;
        {
            std::lock_guard lock(mutex);
            if (result) return;
            result = std::move(r);
            h = std::exchange(waiter, {});
            ctx = context;
        }
        if (h)
            QMetaObject::invokeMethod(
                ctx, [h] { h.resume(); }, Qt::QueuedConnection);
    }
};
} // namespace detail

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

bool MethodReply::Awaiter::await_ready() const {
    std::lock_guard lock(state_->mutex);
    return state_->result.has_value();
}

bool MethodReply::Awaiter::await_suspend(std::coroutine_handle<> handle) {
    auto* ctx = new QObject; // on this thread; released after resumption
    std::lock_guard lock(state_->mutex);
    if (state_->result) {
        delete ctx;
        return false;
    }
    state_->waiter = handle;
    state_->context = ctx;
    return true;
}

MethodResult MethodReply::Awaiter::await_resume() {
    std::lock_guard lock(state_->mutex);
    if (state_->context) std::exchange(state_->context, nullptr)->deleteLater();
    return *state_->result;
}

// ---- MethodChannel ----

MethodChannel::MethodChannel(QString name, Side side, QObject* parent)
    : QObject(parent), name_(std::move(name)), side_(side) {}

QCoro::Task<MethodResult> MethodChannel::invoke(QString method, Value args) {
    // A copy: the handler may be replaced while this call runs.
    MethodHandler handler = peer_ ? peer_->handler_ : MethodHandler{};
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
    co_await ResumeThrough(this);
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
