// Named method channels between the application module and the native side of the runner.
// Every name has two ends, the app end and the native end; invoke() on one end runs the handler that
// the other end set. The answer is always delivered on the thread of the calling end (the UI thread)
// through its event loop, whether the handler answered at once, later, or on another thread.
#pragma once

#include "platform/engine/export.h"
#include "platform/engine/value.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace nuvrel::engine {

struct MethodError {
    QString code;
    QString message;
    bool operator==(const MethodError&) const = default;
};

// The outcome of one call: a value, an error {code, message}, or "not implemented".
class NUVREL_ENGINE_EXPORT MethodResult {
  public:
    enum class Kind { Success, Error, NotImplemented };

    MethodResult() = default; // success with null
    static MethodResult success(Value value = {});
    static MethodResult error(QString code, QString message);
    static MethodResult notImplemented();

    Kind kind() const { return kind_; }
    bool isSuccess() const { return kind_ == Kind::Success; }
    bool isError() const { return kind_ == Kind::Error; }
    bool isNotImplemented() const { return kind_ == Kind::NotImplemented; }

    // value() is null unless isSuccess(); error() is empty unless isError().
    const Value& value() const { return value_; }
    const MethodError& error() const { return error_; }

    bool operator==(const MethodResult&) const = default;
    QString debugText() const;

  private:
    Kind kind_ = Kind::Success;
    Value value_;
    MethodError error_;
};

// A handler answers one call. An exception escaping it becomes the error {"exception", what()}.
using MethodHandler = std::function<QCoro::Task<MethodResult>(QString method, Value args)>;

namespace detail {
struct ReplyState;
}

// A one-shot answer that any thread may give, for handlers whose work finishes elsewhere:
//   MethodReply reply; startWorker([reply] { reply.send(...); }); co_return co_await reply;
// The first send() wins. Awaiting gives up the awaiting copy's right to answer; when every other copy
// is gone without a send, the awaiter gets the error {"noreply", ...} instead of waiting for ever.
// The awaiting coroutine resumes on its own thread, through that thread's event loop.
class NUVREL_ENGINE_EXPORT MethodReply {
  public:
    class NUVREL_ENGINE_EXPORT Awaiter {
      public:
        explicit Awaiter(std::shared_ptr<detail::ReplyState> state);
        Awaiter(Awaiter&&) noexcept;
        ~Awaiter();
        bool await_ready() const;
        bool await_suspend(std::coroutine_handle<> handle);
        MethodResult await_resume();

      private:
        struct Waiting;
        std::shared_ptr<detail::ReplyState> state_;
        std::unique_ptr<Waiting> waiting_;
    };

    MethodReply();
    void send(MethodResult result) const;
    Awaiter operator co_await();

  private:
    struct Sender;
    std::shared_ptr<detail::ReplyState> state_;
    std::shared_ptr<Sender> sender_;
};

class Messenger;

// One end of a named channel. Lives as long as its Messenger; use it on the Messenger's thread.
class NUVREL_ENGINE_EXPORT MethodChannel : public QObject {
    Q_OBJECT
  public:
    enum class Side { App, Native };

    const QString& name() const { return name_; }
    Side side() const { return side_; }
    MethodChannel* peer() const { return peer_; }

    // Calls the other end's handler; without one the answer is not implemented.
    QCoro::Task<MethodResult> invoke(QString method, Value args = {});
    // Fire and forget: the answer, whatever it is, is dropped.
    void send(QString method, Value args = {});

    // Answers calls from the other end; an empty handler removes it.
    void setHandler(MethodHandler handler);
    bool hasHandler() const { return static_cast<bool>(handler_); }

  private:
    friend class Messenger;
    MethodChannel(QString name, Side side, QObject* parent);

    QString name_;
    Side side_;
    MethodChannel* peer_ = nullptr;
    MethodHandler handler_;
};

// All channels of one process, by name. Both ends of a name are made together on first use.
class NUVREL_ENGINE_EXPORT Messenger : public QObject {
    Q_OBJECT
  public:
    explicit Messenger(QObject* parent = nullptr);
    ~Messenger() override;

    MethodChannel* appEnd(const QString& name);
    MethodChannel* nativeEnd(const QString& name);
    bool hasChannel(const QString& name) const;

  private:
    struct Pair {
        MethodChannel* app;
        MethodChannel* native;
    };
    Pair& pair(const QString& name);
    std::map<QString, Pair> channels_;
};

} // namespace nuvrel::engine
