// Desktop integration of a self-contained Linux image. On this platform it only looks at the environment
// and does nothing; main starts it once after the window is shown and does not wait for it.
#pragma once

#include <QCoro/QCoroTask>

namespace AppImageIntegration {
QCoro::Task<void> run();
}
