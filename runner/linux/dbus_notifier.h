// DbusNotifier: notices through the desktop's freedesktop Notifications service on the session bus.
// Each notice carries the "default" action (labelled with the product name, the same in every
// language), so a click on it comes back as ActionInvoked and is reported as that notice. Calls are
// asynchronous: a service that hangs never blocks the window. The body is escaped as markup only when the
// service says it reads markup.
#pragma once

#include "runner/push_bridge.h"

#include <QDBusConnection>
#include <QObject>
#include <map>
#include <set>

namespace nuvrel::runner {

class DbusNotifier final : public QObject, public Notifier {
    Q_OBJECT
  public:
    static constexpr int remembered = 64; // service ids kept for clicks

    using Clicked = std::function<void(std::uint64_t notice)>;
    DbusNotifier(QDBusConnection bus, Clicked clicked, QObject* parent = nullptr);

    void show(const QString& title, const QString& body, std::uint64_t notice) override;
    void withdraw(std::uint64_t notice) override;
    // The service answered (or failed) GetCapabilities; until then bodies go as plain text.
    bool capabilitiesKnown() const { return capabilitiesKnown_; }

  private slots:
    void onActionInvoked(uint id, const QString& action);

  private:
    QDBusConnection bus_;
    Clicked clicked_;
    bool markup_ = false;
    bool capabilitiesKnown_ = false;
    void close(uint id);
    std::map<uint, std::uint64_t> notices_; // the service's id -> our notice
    std::set<std::uint64_t> withdrawn_;     // withdrawn before the service said its id
};

} // namespace nuvrel::runner
