// At exit: the SSH connections' worker threads are stopped and joined before the application object goes,
// so that none of them posts into a half-destroyed application.
#pragma once

#include <chrono>

// Waits up to limit in all; a worker still running then is logged and left to end alone (it posts nothing).
void joinSshWorkers(std::chrono::milliseconds limit = std::chrono::seconds(5));
