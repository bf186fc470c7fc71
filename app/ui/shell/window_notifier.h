// The desktop notifier of this machine: the window is in front when the application has an active window;
// local notices are only logged (no notification service is used here).
#pragma once

#include "app/core/desktop/desktop_notifier.h"

class WindowNotifier : public LoggingNotifier {
  public:
    std::optional<bool> windowInFront() override;
};
