/*
 * Stops every SSH client's workers through SshClient::shutdownAll within limit, logging how many
 * outlived it.
 */
#include "app/core/connect/ssh_shutdown.h"

#include "app/core/base/diag.h"
#include "platform/ssh/ssh_client.h"

void joinSshWorkers(std::chrono::milliseconds limit) {
    if (const int left = SshClient::shutdownAll(limit); left > 0)
        Diag::log(QStringLiteral("exit: %1 SSH connections did not end in time").arg(left));
}
