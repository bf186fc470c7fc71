// PushBridge: the native end of "nuvrelid/push". "show" hands a notice to the platform's Notifier and
// keeps the data of the last 20 (older ones can no longer be clicked); "withdraw" takes those of them whose
// data holds every entry of the given "data" off the desktop; a click restores the window and,
// when its data is not empty, calls the application's "tap" with it; "foreground" tells whether the
// window is in front; "initialTap" and, without a push service, "token" answer null. Clicks and raw
// pushes may arrive on any thread: they come back through WindowTaskQueue::push(). After shutdown()
// nothing reaches the application any more.
#pragma once

#include "platform/engine/method_channel.h"

#include <QPointer>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace nuvrel::runner {

inline const QString pushChannelName = QStringLiteral("nuvrelid/push");

// The desktop's notifications (freedesktop over D-Bus here, toasts on Windows).
class Notifier {
  public:
    virtual ~Notifier() = default;
    // Shows one notice; a click on it is reported as `notice`. Failures are silent.
    virtual void show(const QString& title, const QString& body, std::uint64_t notice) = 0;
    // Takes a notice shown before off the desktop. Failures are silent; where the desktop cannot, it stays.
    virtual void withdraw(std::uint64_t notice) { (void)notice; }
};

// Makes the real notifier at the first notice, so that a run that shows none never opens the desktop's
// notification service (on Linux: never connects to the session bus nor starts its thread).
class DeferredNotifier final : public Notifier {
  public:
    using Make = std::function<std::unique_ptr<Notifier>()>;
    explicit DeferredNotifier(Make make) : make_(std::move(make)) {}
    void show(const QString& title, const QString& body, std::uint64_t notice) override;
    void withdraw(std::uint64_t notice) override;

  private:
    Make make_;
    std::unique_ptr<Notifier> made_;
};

struct PushWindow {
    std::function<bool()> inFront; // the window, or a dialog it owns, is the active one
    std::function<void()> restore; // un-minimise and bring forward
};

class PushBridge {
  public:
    static constexpr std::size_t retainedNotices = 20;

    PushBridge(engine::Messenger& messenger, std::unique_ptr<Notifier> notifier, PushWindow window);
    ~PushBridge();
    PushBridge(const PushBridge&) = delete;
    PushBridge& operator=(const PushBridge&) = delete;

    // Any thread: the user clicked this notice.
    void activated(std::uint64_t notice);
    // Any thread: a raw push's content.
    void rawArrived(const QString& content);
    // Window thread, when the window goes: nothing is shown or delivered afterwards.
    void shutdown();

    engine::MethodResult handle(const QString& method, const engine::Value& args);

  private:
    struct Retained {
        std::uint64_t notice;
        engine::ValueMap data;
    };
    struct Shared; // what tasks posted from other threads may still find after the bridge is gone

    std::shared_ptr<Shared> shared_;
    std::unique_ptr<Notifier> notifier_;
    PushWindow window_;
    std::deque<Retained> retained_;
    std::uint64_t next_ = 1;
};

} // namespace nuvrel::runner
