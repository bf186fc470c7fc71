// The two host-key refusals that end a session's reconnect loop for good (with AuthRejected of the SSH
// layer) are the connection's own: HostKeyMismatch and TrustDeclined.
#pragma once

#include "app/core/connect/connect_ssh.h"
