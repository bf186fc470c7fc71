// The "nuvrelid/push" channel on Linux: no push service, so "token" answers no token (null); "show" and
// "initialTap" answer null; "foreground" tells whether the main window is in front.
#pragma once

#include "platform/engine/method_channel.h"

#include <functional>

namespace nuvrel::runner {

inline const QString pushChannelName = QStringLiteral("nuvrelid/push");

// The answer to one call; pure, so that it can be checked without a channel.
engine::MethodResult pushStandInAnswer(const QString& method, const engine::Value& args, bool windowInFront);

// Sets the native end's handler of "nuvrelid/push"; windowInFront is asked for "foreground".
void installPushStandIn(engine::Messenger& messenger, std::function<bool()> windowInFront);

} // namespace nuvrel::runner
