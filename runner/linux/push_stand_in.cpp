/*
 * Answers the push channel where no push service exists. "show", "initialTap" and "token" succeed
 * with no value, and "foreground" reports whether the window is in front.
 */
#include "runner/linux/push_stand_in.h"

namespace nuvrel::runner {

using engine::MethodResult;

MethodResult pushStandInAnswer(const QString& method, const engine::Value&, bool windowInFront) {
    if (method == QLatin1String("show") || method == QLatin1String("initialTap") ||
        method == QLatin1String("token"))
        return MethodResult::success();
    if (method == QLatin1String("foreground")) return MethodResult::success(windowInFront);
    return MethodResult::notImplemented();
}

void installPushStandIn(engine::Messenger& messenger, std::function<bool()> windowInFront) {
    messenger.nativeEnd(pushChannelName)
        ->setHandler([windowInFront = std::move(windowInFront)](
                         QString method, engine::Value args) -> QCoro::Task<MethodResult> {
            // The window is asked only for "foreground"; an empty callback counts as not in front.
            const bool inFront = method == QLatin1String("foreground") && windowInFront && windowInFront();
            co_return pushStandInAnswer(method, args, inFront);
        });
}

} // namespace nuvrel::runner
