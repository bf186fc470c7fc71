// FileDrop: lets a widget accept files and folders dropped from the operating system and hands over
// their local paths (the server panel of the file manager uploads them). Drags inside the window are the
// widgets' own business.
#pragma once

#include "platform/plugins/export.h"

#include <QStringList>
#include <functional>

class QWidget;

namespace nuvrel::plugins {

class NUVREL_PLUGINS_EXPORT FileDrop {
  public:
    struct Handlers {
        std::function<void()> entered;                   // a drag with local paths came over the target
        std::function<void()> left;                      // it left without dropping
        std::function<void(const QStringList&)> dropped; // local paths, in the order the system gave
    };
    virtual ~FileDrop();
    // target accepts drops until it is destroyed or detached; attaching again replaces the handlers.
    virtual void attach(QWidget* target, Handlers handlers) = 0;
    virtual void detach(QWidget* target) = 0;
};

} // namespace nuvrel::plugins
