/*
 * Opens a connection through the state, fetches server information over it, then tries to close
 * the connection whatever the fetch gave.
 */
#include "app/state/server_probe.h"

#include "app/core/hosts/server_info_fetch.h"
#include "app/state/app_state.h"
#include "platform/ssh/ssh_client.h"

#include <exception>

QCoro::Task<ServerInfo> probeServerInfo(AppState& state, HostPtr host) {
    std::unique_ptr<SshClient> client = co_await state.openClient(std::move(host));
    // Holding the fetch failure lets the close run before it is rethrown.
    std::exception_ptr failure;
    ServerInfo info;
    try {
        info = co_await fetchServerInfo(*client);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await client->close();
    } catch (...) {
        // The probe's answer counts; a failing close changes nothing for it.
    }
    if (failure) std::rethrow_exception(failure);
    co_return info;
}
