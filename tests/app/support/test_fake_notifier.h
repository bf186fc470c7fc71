// A desktop notifier that records the notices instead of showing them; the window is in front or not as
// the test says.
#pragma once

#include "app/core/desktop/desktop_notifier.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace nuvrel::test {

class FakeNotifier : public DesktopNotifier {
  public:
    std::optional<bool> front = true;
    struct Notice {
        QString title, body;
        nlohmann::ordered_json data;
    };
    std::vector<Notice> shown;
    std::optional<bool> windowInFront() override { return front; }
    void showLocal(const QString& title, const QString& body, const nlohmann::ordered_json& data) override {
        shown.push_back({title, body, data});
    }
};

} // namespace nuvrel::test
