// Scrolling a form with the wheel must never change the value under the pointer: combo boxes, spin boxes and
// sliders take wheel events only while they have focus; otherwise the event goes to what is around them, so
// the form scrolls.
#pragma once

class QApplication;

namespace kit {

// Installs the guard for the whole application (once; later calls do nothing).
void installWheelGuard(QApplication& app);

} // namespace kit
