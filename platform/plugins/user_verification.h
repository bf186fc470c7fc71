// UserVerification: the system's own check that the user is present (Windows Hello on Windows), used
// by the application lock. Not available on Linux.
#pragma once

#include "platform/plugins/export.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace nuvrel::plugins {

class NUVREL_PLUGINS_EXPORT UserVerification {
  public:
    enum class Outcome {
        Verified,
        Refused,     // the user cancelled or failed; the service itself works
        Unavailable, // no service, no credentials set up, no hardware, or no user interface for it
    };
    virtual ~UserVerification();
    // Whether the device supports verification at all; an error counts as no.
    virtual QCoro::Task<bool> available() = 0;
    // Asks the user; reason is shown in the system's prompt. keepAcrossBackground asks the prompt to
    // survive the application going to the background.
    virtual QCoro::Task<Outcome> verify(QString reason, bool keepAcrossBackground) = 0;
};

} // namespace nuvrel::plugins
