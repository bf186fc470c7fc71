// Every command line that the client runs on the server agent `nuvrel-ssh`, in one place. All of them run
// the agent with the user's "~/.local/bin" searched first. Values from outside (keys, names, ids) are
// always passed as single-quoted shell words.
#pragma once

#include <QString>
#include <QStringList>

// The text that starts every direct agent call: env PATH="$HOME/.local/bin:$PATH" nuvrel-ssh
QString agentCommandPrefix();
// One single-quoted shell word holding `text` exactly.
QString shQuote(const QString& text);

// The framed protocol (attach, list and control): exec without a pseudo-terminal.
QString agentAttachCommand();
// The diagnostics log on standard input; the agent appends it to its app.log.
QString agentApplogCommand();
// "devices add" for a device key; the last output line starting with "{" is the JSON answer.
QString agentDevicesAddCommand(const QString& key, const QString& name, const QString& platform);
// "devices add" for a browser key, valid until `expiresEpochSeconds`; `confirm` may be empty.
QString agentWebDevicesAddCommand(const QString& key, const QString& name, qint64 expiresEpochSeconds,
                                  bool viewOnly, const QString& confirm);
// "revoke" of a device id.
QString agentRevokeCommand(const QString& deviceId);
// Pairing runs an exec with an empty command on a connection logged in with the one-time pairing key.
inline QString agentPairingCommand() {
    return QString();
}
