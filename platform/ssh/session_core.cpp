#include "platform/ssh/session_core.h"

#include <QCoreApplication>
#include <QEvent>
#include <fcntl.h>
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
    char buf[256];
    while (::read(wakeFd_, buf, sizeof buf) > 0) {
    }
}

void Core::post(Command c) {
    {
        std::lock_guard lk(m);
        if (!workerDone_) {
            commands_.push_back(std::move(c));
            wake();
            return;
        }
    }
    toUi([c = std::move(c)] { c(nullptr); });
}

void Core::toUi(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    static UiCalls* const calls = [app] {
        auto* c = new UiCalls;
        c->moveToThread(app->thread());
        return c;
    }();
    auto* call = new UiCall(std::move(fn));
    handedOver(static_cast<QEvent*>(call));
    QCoreApplication::postEvent(calls, call);
}

std::deque<Command> Core::takeCommands() {
    std::lock_guard lk(m);
    return std::exchange(commands_, {});
}

std::deque<Command> Core::finish() {
    std::lock_guard lk(m);
    workerDone_ = true;
    return std::exchange(commands_, {});
}

void Core::answerHostKey(bool ok) {
    {
        std::lock_guard lk(m);
        hostKeyAnswer = ok;
    }
    cv.notify_all();
}

void Core::answerPassword(std::optional<QByteArray> password) {
    {
        std::lock_guard lk(m);
        passwordAnswered = true;
        passwordAnswer = std::move(password);
    }
    cv.notify_all();
}

void Core::requestStop() {
    {
        std::lock_guard lk(m);
        stopRequested = true;
    }
    cv.notify_all();
    wake();
}

} // namespace sshcore
