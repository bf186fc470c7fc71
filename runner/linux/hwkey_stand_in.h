// The "nuvrelid/hwkey" channel on Linux: there is no TPM here, so "load" and "create" answer
// "unavailable" and the application keeps its software device key.
#pragma once

#include "platform/engine/method_channel.h"

namespace nuvrel::runner {

inline const QString hardwareKeyChannelName = QStringLiteral("nuvrelid/hwkey");

// The answer to one call; pure, so that it can be checked without a channel.
engine::MethodResult hardwareKeyStandInAnswer(const QString& method, const engine::Value& args);

// Sets the native end's handler of "nuvrelid/hwkey".
void installHardwareKeyStandIn(engine::Messenger& messenger);

} // namespace nuvrel::runner
