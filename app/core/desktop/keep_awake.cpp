#include "app/core/desktop/keep_awake.h"

#include "app/core/base/diag.h"

namespace KeepAwake {
namespace {

int counter = 0;

void platformSwitch(bool on) {
    // No display service here: the switch is only recorded.
    Diag::log(on ? QStringLiteral("keep awake on") : QStringLiteral("keep awake off"));
}

Switch& service() {
    static Switch s = platformSwitch;
    return s;
}

} // namespace

int count() {
    return counter;
}

void acquire() {
    if (counter++ == 0) service()(true);
}

void release() {
    const int was = counter--;
    if (was == 1 || counter < 0) {
        counter = 0;
        service()(false);
    }
}

void setSwitch(Switch s) {
    service() = s ? std::move(s) : Switch(platformSwitch);
}

} // namespace KeepAwake
