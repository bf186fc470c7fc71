#include "platform/ssh/session_core.h"

#include "platform/ssh/worker_registry.h"

#include <QCoreApplication>
#include <QEvent>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace sshcore {
namespace {

// Qt's event queue locks with a futex that the thread sanitizer does not see, so the handover of a call is
// told to it: what the worker wrote before posting counts as seen by the UI thread that runs the call.
void handedOver([[maybe_unused]] void* call) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(call);
#endif
}
void takenOver([[maybe_unused]] void* call) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(call);
#endif
}

const QEvent::Type uiCallType = QEvent::Type(QEvent::registerEventType());

struct UiCall : QEvent {
    explicit UiCall(std::function<void()> f) : QEvent(uiCallType), fn(std::move(f)) {}
    std::function<void()> fn;
};

// Lives on the UI thread for the whole run and runs the calls posted to it, in the order they came.
class UiCalls : public QObject {
  public:
    bool event(QEvent* e) override {
        // Before the event is read at all (a no-op for events that are not calls).
        takenOver(e);
        if (e->type() != uiCallType) return QObject::event(e);
        static_cast<UiCall*>(e)->fn();
        return true;
    }
};

} // namespace

Core::Core() {
    int p[2];
    if (::pipe2(p, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeFd_ = p[0];
        wakeWrite_ = p[1];
    }
}

Core::~Core() {
    if (wakeFd_ >= 0) ::close(wakeFd_);
    if (wakeWrite_ >= 0) ::close(wakeWrite_);
}

void Core::wake() const {
    char b = 1;
    (void)!::write(wakeWrite_, &b, 1);
}

void Core::drainWake() const {
    assertWorker();
    char buf[256];
    while (::read(wakeFd_, buf, sizeof buf) > 0) {
    }
}

void Core::post(Command c) {
    assertUi();
    {
        std::lock_guard lk(m_);
        if (!workerDone_) {
            commands_.push_back(std::move(c));
            wake();
            return;
        }
    }
    toUi([c = std::move(c)] { c(nullptr); });
}

void Core::toUi(std::function<void()> fn) {
    WorkerRegistry::postFromHere([&] {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        static UiCalls* const calls = [app] {
            auto* c = new UiCalls;
            c->moveToThread(app->thread());
            return c;
        }();
        auto* call = new UiCall(std::move(fn));
        handedOver(static_cast<QEvent*>(call));
        // One poster at a time: Qt's own lock on the queue is invisible to the thread sanitizer, which
        // then takes two workers' appends for a race. Posting is short, so the wait is too.
        static std::mutex posting;
        std::lock_guard lk(posting);
        QCoreApplication::postEvent(calls, call);
    });
}

std::deque<Command> Core::takeCommands() {
    assertWorker();
    std::lock_guard lk(m_);
    return std::exchange(commands_, {});
}

std::deque<Command> Core::finish() {
    assertWorker();
    std::lock_guard lk(m_);
    workerDone_ = true;
    return std::exchange(commands_, {});
}

void Core::answerHostKey(bool ok) {
    assertUi();
    {
        std::lock_guard lk(m_);
        hostKeyAnswer_ = ok;
    }
    cv_.notify_all();
}

void Core::answerPassword(std::optional<QByteArray> password) {
    assertUi();
    {
        std::lock_guard lk(m_);
        passwordAnswered_ = true;
        passwordAnswer_ = std::move(password);
    }
    cv_.notify_all();
}

namespace {
void shutDown(int fd) {
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}
} // namespace

void Core::interruptOnStop(int socket, int agentSocket) {
    assertWorker();
    std::lock_guard lk(m_);
    interruptSocket_ = socket;
    interruptAgent_ = agentSocket;
    if (stopRequested_) {
        shutDown(interruptSocket_);
        shutDown(interruptAgent_);
    }
}

void Core::requestStop() {
    {
        std::lock_guard lk(m_);
        stopRequested_ = true;
        shutDown(interruptSocket_);
        shutDown(interruptAgent_);
    }
    cv_.notify_all();
    wake();
}

bool Core::stopRequested() const {
    std::lock_guard lk(m_);
    return stopRequested_;
}

void Core::bindWorkerThread() {
    workerThread_ = std::this_thread::get_id();
}

void Core::expectPassword() {
    assertWorker();
    std::lock_guard lk(m_);
    passwordAnswered_ = false;
}

std::optional<bool> Core::awaitHostKey() {
    assertWorker();
    std::unique_lock lk(m_);
    cv_.wait(lk, [&] { return hostKeyAnswer_ || deadlineFired_ || stopRequested_; });
    return hostKeyAnswer_;
}

std::optional<QByteArray> Core::awaitPassword() {
    assertWorker();
    std::unique_lock lk(m_);
    cv_.wait(lk, [&] { return passwordAnswered_ || stopRequested_; });
    if (!passwordAnswered_) return std::nullopt;
    return std::exchange(passwordAnswer_, std::nullopt);
}

void Core::markDeadline() {
    {
        std::lock_guard lk(m_);
        deadlineFired_ = true;
    }
    cv_.notify_all();
}

Core::Interruption Core::interruption() const {
    std::lock_guard lk(m_);
    return {deadlineFired_, stopRequested_};
}

} // namespace sshcore
