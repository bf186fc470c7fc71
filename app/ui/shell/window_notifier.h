// The desktop notifier of this machine: the window is in front when the application has an active window;
// local notices go to the host program's notifications through Push (a click on one comes back as a tap).
#pragma once

#include "app/core/desktop/desktop_notifier.h"

class WindowNotifier : public DesktopNotifier {
  public:
    std::optional<bool> windowInFront() override;
    void showLocal(const QString& title, const QString& body, const nlohmann::ordered_json& data) override;
};
