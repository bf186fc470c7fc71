// Keeping the display awake while terminals are open: one count shared by every terminal screen of the
// process. The first screen that counts switches the platform service on, the last one switches it off.
#pragma once

#include <functional>

namespace KeepAwake {

using Switch = std::function<void(bool on)>;

int count();
// Adds one screen; switches on when the count was 0.
void acquire();
// Removes one screen; switches off (and settles at 0) when the count was 1 or has fallen below 0.
void release();
// The platform service (logs only on this machine); replaceable in tests. Empty restores the default.
void setSwitch(Switch service);

} // namespace KeepAwake
