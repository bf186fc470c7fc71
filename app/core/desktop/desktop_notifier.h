// Desktop notices of terminal tabs (an agent's message, a finished long command): whether the window is
// in front, and showing a local notice. The app makes one and hands it to its screens.
#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// The data key of a notice shown while the app is locked ("unlock to see it"): such notices are withdrawn
// at the unlock, when what they stand for is shown in the app.
inline constexpr const char* lockedNoticeKey = "locked";

class DesktopNotifier {
  public:
    virtual ~DesktopNotifier() = default;
    // True while the application's window is the active one; none when it cannot be told.
    virtual std::optional<bool> windowInFront() = 0;
    // data: {"fp": ..., "session": ...}, each key only when known.
    virtual void showLocal(const QString& title, const QString& body, const nlohmann::ordered_json& data) = 0;
};

// The notifier of this machine without a window to ask: logs "local notice" (never the body).
class LoggingNotifier : public DesktopNotifier {
  public:
    std::optional<bool> windowInFront() override { return std::nullopt; }
    void showLocal(const QString& title, const QString& body, const nlohmann::ordered_json& data) override;
};
