// UrlLauncher: opens a web address in the user's browser. Only absolute http and https addresses with
// a host are opened; anything else (file:, javascript:, custom schemes) is refused, so that text from a
// server or a link can never start a local program.
#pragma once

#include "platform/plugins/export.h"

#include <QString>

namespace nuvrel::plugins {

class NUVREL_PLUGINS_EXPORT UrlLauncher {
  public:
    virtual ~UrlLauncher();
    // false when the address is refused or the system could not open it.
    virtual bool openUrl(const QString& url) = 0;
};

// The rule above, as a pure function.
NUVREL_PLUGINS_EXPORT bool isLaunchableUrl(const QString& url);

} // namespace nuvrel::plugins
