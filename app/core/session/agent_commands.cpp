/*
 * Builds each agent command line as plain text: the direct calls append their subcommand and
 * single-quoted arguments to the shared prefix, while the attach command repeats the same PATH
 * setup inside its own sh -c so that it can exec the agent.
 */
#include "app/core/session/agent_commands.h"

QString agentCommandPrefix() {
    return QStringLiteral("env PATH=\"$HOME/.local/bin:$PATH\" nuvrel-ssh");
}

QString shQuote(const QString& text) {
    QString out = text;
    // Each ' becomes '\'' (close the quote, an escaped quote, reopen), so "it's" comes out as
    // 'it'\''s' and the shell reads back exactly the input; an empty text gives ''.
    out.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

QString agentAttachCommand() {
    return QStringLiteral("sh -c 'PATH=\"$HOME/.local/bin:$PATH\"; exec nuvrel-ssh attach'");
}

QString agentApplogCommand() {
    return agentCommandPrefix() + QStringLiteral(" applog");
}

QString agentDevicesAddCommand(const QString& key, const QString& name, const QString& platform) {
    return agentCommandPrefix() + QStringLiteral(" devices add --json --key ") + shQuote(key) +
           QStringLiteral(" --name ") + shQuote(name) + QStringLiteral(" --platform ") + shQuote(platform);
}

QString agentWebDevicesAddCommand(const QString& key, const QString& name, qint64 expiresEpochSeconds,
                                  bool viewOnly, const QString& confirm) {
    QString cmd = agentCommandPrefix() + QStringLiteral(" devices add --json --key ") + shQuote(key) +
                  QStringLiteral(" --name ") + shQuote(name) + QStringLiteral(" --platform web --expires ") +
                  QString::number(expiresEpochSeconds);
    if (viewOnly) cmd += QStringLiteral(" --view");
    if (!confirm.isEmpty()) cmd += QStringLiteral(" --confirm ") + shQuote(confirm);
    return cmd;
}

QString agentRevokeCommand(const QString& deviceId) {
    return agentCommandPrefix() + QStringLiteral(" revoke ") + shQuote(deviceId);
}
