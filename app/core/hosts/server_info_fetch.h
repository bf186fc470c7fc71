// The one-shot server-information probe over an open connection: the probe command on one exec channel,
// standard output and error together in arrival order, within 15 s, then parsed. The caller opens and
// closes the connection.
#pragma once

#include "app/core/async/task_deadline.h"
#include "app/core/hosts/server_info.h"

#include <QCoro/QCoroTask>
#include <chrono>

class SshClient;

inline constexpr std::chrono::milliseconds serverInfoTimeLimit{15000};

// Throws the connection's error, or TimeoutError when the whole run takes longer than the limit (a 15 s
// timer unless a deadline is given).
QCoro::Task<ServerInfo> fetchServerInfo(SshClient& client, Deadline limit = {});
