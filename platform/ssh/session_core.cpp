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
    WorkerRegistry::postFromHere([&] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
    });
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

namespace {
void shutDown(int fd) {
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}
} // namespace

void Core::interruptOnStop(int socket, int agentSocket) {
    std::lock_guard lk(m);
    interruptSocket_ = socket;
    interruptAgent_ = agentSocket;
    if (stopRequested) {
        shutDown(interruptSocket_);
        shutDown(interruptAgent_);
    }
}

void Core::requestStop() {
    {
        std::lock_guard lk(m);
        stopRequested = true;
        shutDown(interruptSocket_);
        shutDown(interruptAgent_);
    }
    cv.notify_all();
    wake();
}

} // namespace sshcore
