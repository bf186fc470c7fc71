// "Is still mounted" checks for code that resumes after a co_await. Take a guard before awaiting and test
// it afterwards; when it is false the step ends silently without touching the widget:
//     kit::Mounted alive(this);
//     auto answer = co_await kit::confirm(this, ...);
//     if (!alive) co_return;
#pragma once

#include <QPointer>
#include <QWidget>

namespace kit {

// True while the widget exists and no screen that holds it (itself included) has been popped, dismissed
// or destroyed.
bool isMounted(const QWidget* widget);

class Mounted {
  public:
    explicit Mounted(const QWidget* widget) : widget_(const_cast<QWidget*>(widget)) {}
    explicit operator bool() const { return isMounted(widget_.data()); }

  private:
    QPointer<QWidget> widget_;
};

} // namespace kit
