/*
 * Carries calls and answers between the UI thread and one connection's worker thread. The UI
 * queues commands under the mutex and writes a byte to a non-blocking pipe so the worker's poll
 * wakes. The worker then drains the pipe and takes the queue. Once finish() marks the worker gone,
 * later posts run on the UI thread with nullptr. Connect-time answers and the stop and deadline
 * flags are set under the same mutex and announced through the condition variable the worker waits
 * on. A stop also shuts down the sockets registered through interruptOnStop.
 */
#include "platform/ssh/session_core.h"

#include "platform/ssh/worker_registry.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sshcore {

Core::Core() {
    int p[2];
    // O_NONBLOCK keeps wake() from blocking when the pipe is full, and lets drainWake stop once
    // the pipe is empty.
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
    // Reads until the pipe is empty, so many wakes since the last poll cost a single wake-up.
    while (::read(wakeFd_, buf, sizeof buf) > 0) {
    }
}

void Core::post(Command c) {
    assertUi();
    {
        std::lock_guard lk(m_);
        // finish() sets the flag under the same lock, so each command is either taken by the
        // worker or handed back to the UI, never dropped.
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
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
    });
}

std::deque<Command> Core::takeCommands() {
    assertWorker();
    std::lock_guard lk(m_);
    // Leaves the queue empty and returns everything queued so far in one step under the lock.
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
    // A stop that came before the sockets were registered shuts them down here at once.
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
    // An answer, the deadline or a stop ends the wait; only an answer sets hostKeyAnswer_, so the
    // other two return nullopt.
    cv_.wait(lk, [&] { return hostKeyAnswer_ || deadlineFired_ || stopRequested_; });
    return hostKeyAnswer_;
}

std::optional<QByteArray> Core::awaitPassword() {
    assertWorker();
    std::unique_lock lk(m_);
    cv_.wait(lk, [&] { return passwordAnswered_ || stopRequested_; });
    if (!passwordAnswered_) return std::nullopt;
    // The password is moved out and nullopt is left behind, so Core no longer holds it once it has
    // been read.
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
