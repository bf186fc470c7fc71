#include "platform/async/clock.h"

#include <QTimer>

namespace nuvrel::async {

namespace {

// The timer is destroyed before the wake (members go in reverse order), so it never fires into a dead one.
struct TimerWake {
    Wake wake;
    QTimer timer;
};

} // namespace

std::shared_ptr<Wake> timerWake(std::chrono::milliseconds after) {
    auto t = std::make_shared<TimerWake>();
    t->timer.setSingleShot(true);
    // A waiter may drop the last pointer while the timer signals: nothing of it is touched after fire().
    QObject::connect(&t->timer, &QTimer::timeout, [wake = &t->wake] { wake->fire(); });
    t->timer.start(after);
    return std::shared_ptr<Wake>(t, &t->wake);
}

} // namespace nuvrel::async
