// PortalColorScheme: the desktop's light or dark preference, read from the desktop portal's
// "org.freedesktop.appearance" "color-scheme" setting on the session bus and followed through its
// SettingChanged signal. The bus is reached only once the application asks to watch (in its "system"
// theme); calls are asynchronous, so a portal that hangs or is missing never blocks the window and leaves
// the scheme unknown.
#pragma once

#include "platform/plugins/color_scheme.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <functional>
#include <optional>

namespace nuvrel::runner {

class PortalColorScheme final : public plugins::ColorScheme {
    Q_OBJECT
  public:
    using Bus = std::function<QDBusConnection()>;
    explicit PortalColorScheme(Bus bus, QObject* parent = nullptr);

    Scheme scheme() const override { return scheme_; }
    void watch() override;

    // The portal's value: 1 prefers dark, 2 prefers light, anything else states no preference.
    static Scheme fromPortal(const QVariant& value);

  private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

  private:
    void take(Scheme scheme);
    Bus bus_;
    std::optional<QDBusConnection> connection_;
    Scheme scheme_ = Scheme::none;
    bool changedSinceRead_ = false; // a signal that came before the first answer wins over it
};

} // namespace nuvrel::runner
