// Share: hands a text to the system's sharing. On Linux the text goes to the clipboard.
#pragma once

#include "platform/plugins/export.h"

#include <QString>

namespace nuvrel::plugins {

class NUVREL_PLUGINS_EXPORT Share {
  public:
    virtual ~Share();
    // subject may be empty; where the system has no subject line it is ignored.
    virtual void shareText(const QString& text, const QString& subject) = 0;
};

} // namespace nuvrel::plugins
