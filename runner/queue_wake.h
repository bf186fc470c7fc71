// Drains a WindowTaskQueue on the window thread through the Qt event loop: each post queues one drain on
// an object that lives until the process ends, so a worker that finishes late still has a target.
#pragma once

namespace nuvrel::runner {

class WindowTaskQueue;

void drainOnWindowThread(WindowTaskQueue& queue);

} // namespace nuvrel::runner
