/*
 * Puts a peer's public key on a server over a connection the caller supplies. installDeviceKey
 * checks the key text, tries the agent's add command on agent-mode hosts and falls back to a shell
 * script that edits authorized_keys. installWebKey and revokeWebKey talk only to the agent. Agent
 * replies are read from the last output line starting with "{", and time-outs and remote answer
 * errors become InstallFailed through runForKey.
 */
#include "app/core/link/key_install.h"

#include "app/core/base/json_text.h"
#include "app/core/hosts/host.h"
#include "app/core/session/agent_commands.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::ordered_json;

// The reason used when an answer has no non-empty string "error".
const QString agentRefused = QStringLiteral("agent refused");
// Shown when the agent does not know the web-device command.
const QString oldAgentText = QStringLiteral("agent 0.1.27+ (nuvrel-ssh update)");

// A key that came from another device lands in a file of the server: only a type and base64, so that it
// can never carry a line break, options or a second key.
void checkKey(const QString& key) {
    // Anchored, so the whole text must be a lower-case type, exactly one blank and base64 with at
    // most two "=". For example, "ssh-ed25519 AAAAC3Nz..." passes, while a trailing "user@host"
    // comment fails because a second blank is not allowed.
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9@.-]{1,64} [A-Za-z0-9+/]+={0,2}")));
    if (!form.match(key).hasMatch()) throw InstallFailed(QStringLiteral("the key is not an SSH public key"));
}

// What may stand between the double quotes of name="...".
QString quotableName(const QString& name) {
    // Control characters, DEL, '"', '\\' and '`' are dropped, so the name cannot end the quoted
    // value early.
    QString out;
    for (QChar c : name)
        if (c.unicode() > 31 && c.unicode() != 127 && c != QLatin1Char('"') && c != QLatin1Char('\\') &&
            c != QLatin1Char('`'))
            out += c;
    return out;
}

// The last line of the output that begins with "{": the agent's answer.
std::optional<json> agentAnswer(const QString& output) {
    // Scans from the end so the agent's final JSON line wins over earlier log lines. Only the last
    // line starting with "{" is tried: if it does not parse to an object, the function throws
    // instead of looking further up. Lines are not trimmed one by one, so a "{" after leading
    // blanks is not seen.
    const QStringList lines = output.trimmed().split(QLatin1Char('\n'));
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (!it->startsWith(QLatin1Char('{'))) continue;
        json value = jsontext::parseOrDiscard(it->toStdString());
        if (!value.is_object()) throw InstallFailed(QStringLiteral("the agent's answer is not JSON"));
        return value;
    }
    return std::nullopt;
}

QString errorOf(const json& answer) {
    auto it = answer.find("error");
    if (it != answer.end() && it->is_string() && !it->get<std::string>().empty())
        return QString::fromStdString(it->get<std::string>());
    return agentRefused;
}

// Only a boolean true counts; "ok": 1 or "ok": "true" do not.
bool isOk(const json& answer) {
    auto it = answer.find("ok");
    return it != answer.end() && it->is_boolean() && it->get<bool>();
}

// The command's own failures read as a reason for the key not being added.
QCoro::Task<RemoteResult> runForKey(SshClient& client, QString command, std::optional<QString> input,
                                    const RemoteLimits& limits) {
    // Only these two errors are turned into InstallFailed; any other exception passes up
    // unchanged.
    try {
        co_return co_await runRemote(client, std::move(command), std::move(input), limits);
    } catch (const TimeoutError& e) {
        throw InstallFailed(e.text());
    } catch (const RemoteAnswerError& e) {
        throw InstallFailed(e.text());
    }
}

// Empty output gives "", since splitting an empty text yields one empty part.
QString lastLine(const QString& output) {
    return output.trimmed().split(QLatin1Char('\n')).constLast().trimmed();
}

} // namespace

InstallFailed::InstallFailed(QString error)
    : AppError(AppErrorCode::installFailed, QStringLiteral("Key not added: ") + error),
      error_(std::move(error)) {}

QString agentAddCommand(const KeyOffer& offer) {
    return agentDevicesAddCommand(offer.key, offer.name, offer.platform);
}

// " 2>&1" folds the agent's error output into the output, where installWebKey looks for the
// unknown-flag message.
QString webAddCommand(const KeyOffer& offer, qint64 untilEpochSeconds, const QString& confirm, bool view) {
    return agentWebDevicesAddCommand(offer.key, offer.name, untilEpochSeconds, view, confirm) +
           QStringLiteral(" 2>&1");
}

// An invalid date, the default, means today in UTC. The platform keeps only a–z and 0–9, so
// "ios-17" becomes "ios17" and "Web!" becomes "eb". The tag is 32 random bits printed as 8 hex
// digits, so 0x2a becomes "0000002a".
QString deviceKeyLine(const KeyOffer& offer, QDate today) {
    if (!today.isValid()) today = QDateTime::currentDateTimeUtc().date();
    QString platform;
    for (QChar c : offer.platform)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            platform += c;
    if (platform.isEmpty()) platform = QStringLiteral("unknown");
    const quint32 tag = QRandomGenerator::system()->generate();
    return offer.key + QStringLiteral(" nuvrel-ssh-device:") +
           QStringLiteral("%1").arg(tag, 8, 16, QLatin1Char('0')) + QStringLiteral(" name=\"") +
           quotableName(offer.name) + QStringLiteral("\" platform=") + platform + QStringLiteral(" added=") +
           today.toString(Qt::ISODate);
}

QString plainAddScript(const KeyOffer& offer) {
    // The key and line reach the shell through shQuote, and umask 077 makes any new ~/.ssh or file
    // private. The awk pass drops CR and leading blanks and skips comment lines. It compares the
    // first two words with the key, then strips an options prefix (quoted parts may hold blanks)
    // and compares the next two. A bare match wins over a restricted one, and a newline is added
    // first when the file does not end with one.
    QStringList lines{
        QStringLiteral("key=") + shQuote(offer.key),
        QStringLiteral("line=") + shQuote(deviceKeyLine(offer)),
        QStringLiteral("umask 077"),
        QStringLiteral("f=\"$HOME/.ssh/authorized_keys\""),
        QStringLiteral("mkdir -p \"$HOME/.ssh\" && touch \"$f\" || exit 3"),
        // Present means an uncommented line whose key is this one, comment or not. Behind options (from=,
        // command=, restrict, ...) it is present too: a second, bare line would undo the server's limits.
        QStringLiteral(
            R"SH(s=$(awk -v k="$key" '{ sub(/\r$/, ""); sub(/^[ \t]+/, "") } /^#/ { next } )SH"
            R"SH($1 " " $2 == k { bare = 1; exit } )SH"
            R"SH(match($0, /^([^ \t"]|"([^"\\]|\\.)*")+[ \t]+/) { n = split(substr($0, RLENGTH + 1), )SH"
            R"SH(w, /[ \t]+/); if (n >= 2 && w[1] " " w[2] == k) limited = 1 } )SH"
            R"SH(END { if (bare) print "exists"; else if (limited) print "restricted" }' "$f"))SH"),
        QStringLiteral(R"SH(if [ -n "$s" ]; then echo "$s"; exit 0; fi)SH"),
        QStringLiteral("if [ -s \"$f\" ] && [ -n \"$(tail -c1 \"$f\")\" ]; then echo >> \"$f\"; fi"),
        QStringLiteral("printf '%s\\n' \"$line\" >> \"$f\" && echo ok"),
    };
    // The final newline ends the last command of the script that "sh -s" reads from standard
    // input.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QCoro::Task<KeyInstallOutcome> installDeviceKey(SshClient& client, const Host& host, KeyOffer offer,
                                                RemoteLimits limits) {
    // Checked before any command reaches the server.
    checkKey(offer.key);
    if (host.mode == SessionMode::agent) {
        const RemoteResult r = co_await runForKey(client, agentAddCommand(offer), std::nullopt, limits);
        if (std::optional<json> answer = agentAnswer(r.output)) {
            if (isOk(*answer)) co_return KeyInstallOutcome::added;
            throw InstallFailed(errorOf(*answer));
        }
        // Only exit 2 or 127 with no JSON answer falls through to the script; any other exit stops
        // here.
        if (r.exitCode != 2 && r.exitCode != 127)
            throw InstallFailed(QStringLiteral("agent: exit ") + QString::number(r.exitCode));
    }
    const RemoteResult r = co_await runForKey(client, QStringLiteral("sh -s"), plainAddScript(offer), limits);
    const QString answer = lastLine(r.output);
    // Exit 0 and one of the three words are both needed, so a script that exits 3 reports
    // "authorized_keys: exit 3".
    if (r.exitCode == 0) {
        if (answer == QLatin1String("ok")) co_return KeyInstallOutcome::added;
        if (answer == QLatin1String("exists")) co_return KeyInstallOutcome::present;
        if (answer == QLatin1String("restricted")) co_return KeyInstallOutcome::presentRestricted;
    }
    throw InstallFailed(QStringLiteral("authorized_keys: exit ") + QString::number(r.exitCode));
}

// The answer needs "ok" true and a string "device_id". A "confirm_error", when present, must be a
// string, though its text is not used here. "confirmed" counts only as a boolean true.
QCoro::Task<WebKeyResult> installWebKey(SshClient& client, KeyOffer offer, qint64 untilEpochSeconds,
                                        QString confirm, bool view, RemoteLimits limits) {
    checkKey(offer.key);
    const RemoteResult r = co_await runForKey(client, webAddCommand(offer, untilEpochSeconds, confirm, view),
                                              std::nullopt, limits);
    if (std::optional<json> answer = agentAnswer(r.output)) {
        auto id = answer->find("device_id");
        if (!isOk(*answer) || id == answer->end() || !id->is_string()) throw InstallFailed(errorOf(*answer));
        auto confirmError = answer->find("confirm_error");
        if (confirmError != answer->end() && !confirmError->is_string())
            throw InstallFailed(QStringLiteral("the agent's answer is not understood"));
        auto confirmed = answer->find("confirmed");
        co_return WebKeyResult{QString::fromStdString(id->get<std::string>()), confirmed != answer->end() &&
                                                                                   confirmed->is_boolean() &&
                                                                                   confirmed->get<bool>()};
    }
    // With no JSON answer, exit 2 or 127, or the flag-parsing message, is read as an agent too old
    // for this command.
    if (r.exitCode == 2 || r.exitCode == 127 ||
        r.output.contains(QLatin1String("flag provided but not defined")))
        throw InstallFailed(oldAgentText);
    throw InstallFailed(QStringLiteral("agent: exit ") + QString::number(r.exitCode));
}

// Calls runRemote directly, so time-outs are not wrapped in InstallFailed. An unparsable answer is
// rethrown as an AppError with the bare reason. An answer with "ok" false is checked before the
// exit code, but an "ok" true still fails on a non-zero exit. No answer with exit 0 returns true.
QCoro::Task<bool> revokeWebKey(SshClient& client, QString deviceId, RemoteLimits limits) {
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{1,32}")));
    if (!form.match(deviceId).hasMatch()) co_return false;
    const RemoteResult r = co_await runRemote(client, agentRevokeCommand(deviceId), std::nullopt, limits);
    std::optional<json> answer;
    try {
        answer = agentAnswer(r.output);
    } catch (const InstallFailed& e) {
        throw AppError(e.error());
    }
    if (answer && !isOk(*answer)) throw AppError(errorOf(*answer));
    if (r.exitCode != 0) throw AppError(QStringLiteral("agent: exit ") + QString::number(r.exitCode));
    co_return true;
}
