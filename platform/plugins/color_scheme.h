// ColorScheme: whether the desktop asks applications for a light or a dark look, and when the user
// switches it while the application runs. The application's "system" theme follows it. The runner
// registers the desktop's reader (the portal's appearance setting here); tests register fakes. Without
// one the application keeps the look the toolkit reported at start.
#pragma once

#include "platform/plugins/export.h"

#include <QObject>

namespace nuvrel::plugins {

class NUVREL_PLUGINS_EXPORT ColorScheme : public QObject {
    Q_OBJECT
  public:
    // none: not known (yet), or the desktop states no preference.
    enum class Scheme { none, light, dark };

    using QObject::QObject;
    ~ColorScheme() override;
    // The scheme as last learned.
    virtual Scheme scheme() const = 0;
    // Starts reading and watching the desktop's setting; later calls do nothing. Nothing is asked of the
    // desktop before, so an application in a fixed light or dark theme never reaches it.
    virtual void watch() = 0;

  signals:
    // scheme() is another than before.
    void changed();
};

} // namespace nuvrel::plugins
