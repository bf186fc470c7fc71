/*
 * Answers the hardware-key channel on a machine without a TPM. The pure answer function is wrapped
 * by an asynchronous handler that ignores the arguments.
 */
#include "runner/linux/hwkey_stand_in.h"

namespace nuvrel::runner {

using engine::MethodResult;

MethodResult hardwareKeyStandInAnswer(const QString& method, const engine::Value&) {
    if (method == QLatin1String("load") || method == QLatin1String("create"))
        return MethodResult::error(QStringLiteral("unavailable"),
                                   QStringLiteral("TPM not available on this system"));
    // No key can exist here, so "sign" reports nokey and "delete" succeeds with nothing to remove.
    if (method == QLatin1String("sign"))
        return MethodResult::error(QStringLiteral("nokey"), QStringLiteral("no device key"));
    if (method == QLatin1String("delete")) return MethodResult::success();
    return MethodResult::notImplemented();
}

void installHardwareKeyStandIn(engine::Messenger& messenger) {
    messenger.nativeEnd(hardwareKeyChannelName)
        ->setHandler([](QString method, engine::Value args) -> QCoro::Task<MethodResult> {
            co_return hardwareKeyStandInAnswer(method, args);
        });
}

} // namespace nuvrel::runner
