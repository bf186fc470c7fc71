/*
 * Counts screens needing the display awake; only transitions 0→1 and 1→0 reach the switch.
 */
#include "app/core/desktop/keep_awake.h"

#include "app/core/base/diag.h"

namespace {

void platformSwitch(bool on) {
    // No display service here: the switch is only recorded.
    Diag::log(on ? QStringLiteral("keep awake on") : QStringLiteral("keep awake off"));
}

} // namespace

// An empty Switch falls back to platformSwitch, so service_ is never empty.
KeepAwake::KeepAwake(Switch service) : service_(service ? std::move(service) : Switch(platformSwitch)) {}

void KeepAwake::acquire() {
    if (count_++ == 0) service_(true);
}

void KeepAwake::release() {
    const int was = count_--;
    // A release without acquire (0 → -1) resets to 0 and switches off again.
    if (was == 1 || count_ < 0) {
        count_ = 0;
        service_(false);
    }
}
