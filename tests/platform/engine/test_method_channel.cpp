/*
 * Checks Messenger and MethodChannel: ends are paired by name, and invoke carries a handler's
 * result, error, thrown exception or missing handler back to the caller. An answer is always
 * delivered through the Qt event loop to the UI thread, even when the handler answered at once,
 * resumed on another thread, or the channels were destroyed in between. MethodReply lets a handler
 * answer later from any copy; only the first send counts, and a reply dropped unanswered becomes a
 * "noreply" error. The helpers block on a call, move a handler onto a fresh thread, and join those
 * threads when a test ends.
 */
#include "platform/engine/method_channel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <random>
#include <thread>

using namespace nuvrel::engine;

namespace {

// Starts the call and runs the event loop until its answer arrives.
MethodResult call(MethodChannel* channel, const QString& method, Value args = {}) {
    return QCoro::waitFor(channel->invoke(method, std::move(args)));
}

// True on the thread that owns the application object, the UI thread.
bool onUiThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Resumes the awaiting coroutine on a thread of its own: a handler whose work ends elsewhere.
struct ResumeOnNewThread {
    std::vector<std::thread>* threads;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const {
        threads->emplace_back([h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};

// Joins every worker before its std::thread is destroyed, since destroying a joinable std::thread
// terminates the program.
struct Threads {
    std::vector<std::thread> list;
    ~Threads() {
        for (auto& t : list)
            t.join();
    }
};

// The messenger owns both ends, so the raw pointers stay valid only as long as the fixture does.
class Channel : public ::testing::Test {
  protected:
    Messenger messenger;
    MethodChannel* app = messenger.appEnd(QStringLiteral("test/channel"));
    MethodChannel* native = messenger.nativeEnd(QStringLiteral("test/channel"));
};

} // namespace

// Asking for a name again returns the same end. Asking for a new name creates that channel, so
// hasChannel then holds for "test/other", but not for a name never asked.
TEST_F(Channel, EndsArePairedByName) {
    EXPECT_EQ(app->peer(), native);
    EXPECT_EQ(native->peer(), app);
    EXPECT_EQ(messenger.appEnd(QStringLiteral("test/channel")), app);
    EXPECT_EQ(app->side(), MethodChannel::Side::App);
    EXPECT_EQ(native->side(), MethodChannel::Side::Native);
    EXPECT_NE(messenger.appEnd(QStringLiteral("test/other")), app);
    EXPECT_TRUE(messenger.hasChannel(QStringLiteral("test/other")));
    EXPECT_FALSE(messenger.hasChannel(QStringLiteral("test/never")));
}

// A handler that throws becomes error "exception" with the message of what(). An unknown method
// falls to notImplemented, and so does a call to an end with no handler.
TEST_F(Channel, ResultsOfEveryKindReachTheCaller) {
    native->setHandler([](QString method, Value args) -> QCoro::Task<MethodResult> {
        if (method == QLatin1String("echo")) co_return MethodResult::success(std::move(args));
        if (method == QLatin1String("fail"))
            co_return MethodResult::error(QStringLiteral("unavailable"), QStringLiteral("TPM 0x80090030"));
        if (method == QLatin1String("throw")) throw std::runtime_error("boom");
        co_return MethodResult::notImplemented();
    });
    ValueMap args;
    args["alias"] = Value("device");
    args["data"] = Value(QByteArray("\x00\xff", 2));
    EXPECT_EQ(call(app, "echo", Value(args)), MethodResult::success(Value(args)));
    EXPECT_EQ(call(app, "fail"), MethodResult::error("unavailable", "TPM 0x80090030"));
    EXPECT_EQ(call(app, "throw"), MethodResult::error("exception", "boom"));
    EXPECT_TRUE(call(app, "other").isNotImplemented());
    // The other direction has no handler.
    EXPECT_TRUE(call(native, "echo").isNotImplemented());
}

TEST_F(Channel, HandlerThatThrowsBeforeItsTaskExists) {
    // The lambda has no co_ keyword, so it is an ordinary function that throws before any task
    // exists; this is still reported as "exception".
    native->setHandler([](QString, Value) -> QCoro::Task<MethodResult> { throw std::logic_error("early"); });
    EXPECT_EQ(call(app, "x"), MethodResult::error("exception", "early"));
}

TEST_F(Channel, AnswerNeverArrivesInsideTheCall) {
    native->setHandler(
        [](QString, Value) -> QCoro::Task<MethodResult> { co_return MethodResult::success(Value(1)); });
    bool answered = false;
    // A named closure: the coroutine reads its captures after the first suspension.
    auto callOnce = [&]() -> QCoro::Task<void> {
        const MethodResult r = co_await app->invoke(QStringLiteral("now"));
        EXPECT_TRUE(onUiThread());
        EXPECT_EQ(r.value(), Value(1));
        answered = true;
    };
    auto caller = callOnce();
    // Even though the handler answered without suspending, the caller resumes only when the event
    // loop runs.
    EXPECT_FALSE(answered); // the handler answered at once, but delivery goes through the event loop
    QCoro::waitFor(caller);
    EXPECT_TRUE(answered);
}

// The channels go (their messenger is destroyed) after the handler has answered and before the answer
// is delivered: the caller still gets it.
TEST(ChannelGone, AnAnswerInFlightStillReachesTheCaller) {
    auto messenger = std::make_unique<Messenger>();
    MethodChannel* app = messenger->appEnd(QStringLiteral("test/gone"));
    messenger->nativeEnd(QStringLiteral("test/gone"))
        ->setHandler(
            [](QString, Value) -> QCoro::Task<MethodResult> { co_return MethodResult::success(Value(5)); });
    std::optional<MethodResult> answer;
    auto callOnce = [&]() -> QCoro::Task<void> { answer = co_await app->invoke(QStringLiteral("now")); };
    auto caller = callOnce();
    ASSERT_FALSE(answer); // delivery waits for the event loop
    // The messenger and both ends are destroyed while the answer waits for delivery.
    messenger.reset();
    QEventLoop loop;
    // Quits after 10 seconds, so that a caller that is never resumed fails the test instead of
    // hanging it.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit); // a safety net only
    // Ends the loop as soon as the caller's coroutine finishes.
    auto watch = [&]() -> QCoro::Task<void> {
        co_await caller;
        loop.quit();
    };
    auto watching = watch();
    // The loop runs only if the answer has not already arrived.
    if (!answer) loop.exec();
    ASSERT_TRUE(answer) << "the caller was never resumed";
    EXPECT_EQ(answer->value(), Value(5));
}

TEST_F(Channel, AnswerFromAnotherThreadArrivesOnTheUiThread) {
    Threads threads;
    // The handler resumes on a new thread and reports whether it is off the UI thread. The caller
    // must still resume on the UI thread.
    native->setHandler([&](QString, Value) -> QCoro::Task<MethodResult> {
        co_await ResumeOnNewThread{&threads.list};
        co_return MethodResult::success(Value(!onUiThread()));
    });
    auto caller = [&]() -> QCoro::Task<bool> {
        const MethodResult r = co_await app->invoke(QStringLiteral("far"));
        EXPECT_TRUE(r.value().toBool()) << "the handler did not run elsewhere";
        co_return onUiThread();
    };
    EXPECT_TRUE(QCoro::waitFor(caller()));
}

TEST_F(Channel, ManyRepliesFromWorkersEachReachTheirOwnCaller) {
    Threads threads;
    // Each call sleeps a delay taken from its argument's hash modulo 3000 microseconds, so the
    // workers answer out of order. Each reply must still reach the call that made it.
    native->setHandler([&](QString, Value args) -> QCoro::Task<MethodResult> {
        MethodReply reply;
        const auto delay = std::chrono::microseconds(std::hash<std::int64_t>{}(args.toInt()) % 3000);
        // The reply is copied into the worker, and sending through the copy answers the handler's
        // co_await.
        threads.list.emplace_back([reply, args, delay] {
            std::this_thread::sleep_for(delay);
            reply.send(MethodResult::success(Value(args.toInt() * 10)));
        });
        const MethodResult r = co_await reply;
        EXPECT_TRUE(onUiThread()); // the awaiting handler resumes on its own thread too
        co_return r;
    });
    constexpr int calls = 40;
    int answered = 0;
    std::vector<QCoro::Task<void>> tasks;
    auto callOne = [&](int n) -> QCoro::Task<void> {
        const MethodResult r = co_await app->invoke(QStringLiteral("n"), Value(n));
        EXPECT_EQ(r.value(), Value(std::int64_t{n} * 10));
        EXPECT_TRUE(onUiThread());
        ++answered;
    };
    // All 40 calls are started before any is awaited, so their replies overlap.
    for (int i = 0; i < calls; ++i)
        tasks.push_back(callOne(i));
    for (auto& t : tasks)
        QCoro::waitFor(t);
    EXPECT_EQ(answered, calls);
}

TEST_F(Channel, ReplyKeepsTheFirstAnswerAndReportsADroppedCall) {
    native->setHandler([](QString method, Value) -> QCoro::Task<MethodResult> {
        MethodReply reply;
        if (method == QLatin1String("twice")) {
            // Only the first send counts; the second is ignored.
            reply.send(MethodResult::success(Value("first")));
            reply.send(MethodResult::success(Value("second")));
        } else {
            // A worker that ends without answering.
            std::thread([copy = reply] { (void)copy; }).join();
        }
        co_return co_await reply;
    });
    EXPECT_EQ(call(app, "twice").value(), Value("first"));
    const MethodResult dropped = call(app, "drop");
    EXPECT_EQ(dropped.error().code, "noreply");
}

TEST_F(Channel, NativeSideCallsTheAppHandler) {
    QStringList taps;
    app->setHandler([&](QString method, Value args) -> QCoro::Task<MethodResult> {
        taps << method + QLatin1Char(' ') + args.stringAt("fp").value_or(QString());
        co_return MethodResult::success();
    });
    ValueMap data;
    data["fp"] = Value("SHA256:x");
    // send does not wait, yet its handler still runs before that of the following call, as the
    // order of taps shows.
    native->send(QStringLiteral("tap"), Value(data)); // nobody awaits the answer
    // A string argument has no "fp" field, so that tap is recorded as "raw " with an empty rest.
    EXPECT_EQ(call(native, "raw", Value("{}")), MethodResult::success());
    EXPECT_EQ(taps, QStringList({"tap SHA256:x", "raw "}));
}

TEST_F(Channel, ReplacingTheHandlerLeavesCallsInFlightAlone) {
    std::optional<MethodReply> pending;
    // Keeps a copy of the first call's reply so it can be answered after the handler has been
    // replaced.
    native->setHandler([&](QString, Value) -> QCoro::Task<MethodResult> {
        MethodReply reply;
        pending = reply;
        co_return co_await reply;
    });
    auto first = app->invoke(QStringLiteral("a"));
    native->setHandler(
        [](QString, Value) -> QCoro::Task<MethodResult> { co_return MethodResult::success(Value("new")); });
    // Calls made after the replacement use the new handler, while the first call still waits on
    // its old reply.
    EXPECT_EQ(call(app, "b").value(), Value("new"));
    pending->send(MethodResult::success(Value("old")));
    EXPECT_EQ(QCoro::waitFor(first).value(), Value("old"));
    // An empty handler clears it, and calls then get notImplemented.
    native->setHandler({});
    EXPECT_FALSE(native->hasHandler());
    EXPECT_TRUE(call(app, "c").isNotImplemented());
}
