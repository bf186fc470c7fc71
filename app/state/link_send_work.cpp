/*
 * Builds the standard link-send work from the state's relay and an opener that connects each host
 * through the state.
 */
#include "app/state/link_send_work.h"

#include "app/state/app_state.h"
#include "platform/ssh/ssh_client.h"

#include <QPointer>

LinkSendWork linkSendWorkFor(AppState& state) {
    QPointer<AppState> st(&state);
    return standardLinkSendWork(
        [st](HostPtr host) -> QCoro::Task<std::unique_ptr<SshClient>> {
            // A destroyed state fails the open with a StateError.
            if (!st) throw StateError(QStringLiteral("the application state is gone"));
            co_return co_await st->openClient(host);
        },
        state.relay());
}
