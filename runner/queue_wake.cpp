/*
 * Makes a WindowTaskQueue wake by queuing a drain of the given message on a QObject that lives
 * until the process ends, so the drain runs from the application thread's Qt event loop.
 */
#include "runner/queue_wake.h"

#include "runner/window_task_queue.h"

#include <QCoreApplication>
#include <QObject>

namespace nuvrel::runner {

namespace {

QObject* drainer() {
    static auto* object = [] {
        auto* o = new QObject;
        // The object is moved only when an application already exists; otherwise it stays on the
        // thread that first asked for it.
        if (auto* app = QCoreApplication::instance()) o->moveToThread(app->thread());
        return o;
    }();
    return object;
}

} // namespace

void drainOnWindowThread(WindowTaskQueue& queue) {
    queue.setWake([&queue, target = drainer()](unsigned message) {
        QMetaObject::invokeMethod(
            target, [&queue, message] { queue.drain(message); }, Qt::QueuedConnection);
    });
}

} // namespace nuvrel::runner
