// One command on an exec channel of a connection that the caller holds, with its whole standard output as
// text and its exit code: what key installation and browser grants need of a server. Standard error is
// read and dropped (unread, it would stall the channel's window).
#pragma once

#include "app/core/base/errors.h"
#include "platform/async/clock.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

class SshClient;

struct RemoteResult {
    int exitCode = -1; // -1 when the server reported no exit status
    QString output;
};

struct RemoteLimits {
    std::chrono::milliseconds open{15000};   // for the channel to open
    std::chrono::milliseconds output{20000}; // for the whole standard output
    std::chrono::milliseconds end{5000};     // for the exit status after the output; not an error
    qsizetype outputBytes = 1024 * 1024;
    nuvrel::async::Clock clock = &nuvrel::async::timerWake;
};

// An answer that cannot be used: over the size limit, or not UTF-8 text.
class RemoteAnswerError : public AppError {
  public:
    explicit RemoteAnswerError(const QString& text) : AppError(text) {}
};

// Throws TimeoutError when the channel does not open or the output does not end in time, and
// RemoteAnswerError; errors of the SSH layer pass through.
QCoro::Task<RemoteResult> runRemote(SshClient& client, QString command,
                                    std::optional<QString> input = std::nullopt, RemoteLimits limits = {});
