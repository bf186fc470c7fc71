/*
 * Checks a pairing code and performs the pairing login. PairingUrl::parse reads the URL query
 * strictly: the first failing check throws, and texts shown to the user are cleaned.
 * pairWithServer derives an Ed25519 key from the code's seed and connects pinned to the code's
 * fingerprint. pairOn then writes a JSON request to the remote side and turns the last line of its
 * answer into a new Host. The connection is closed on success and on failure before any error is
 * rethrown.
 */
#include "app/core/link/pairing.h"

#include "app/core/base/json_text.h"
#include "app/core/connect/connect_ssh.h"
#include "app/core/device/device_key.h"
#include "app/core/keys/key_identity.h"
#include "platform/ssh/ssh_client.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

namespace {

using json = nlohmann::ordered_json;

constexpr int seedBytes = 32;
constexpr int fingerprintBytes = 32;
constexpr int maxNameLength = 64;
constexpr int maxAddressLength = 253;

// Indexed by PairingCodeProblem's value, so its order must match the enum's order.
const char* problemNames[] = {"notNuvrel", "unsupportedVersion", "missingField", "corrupted", "badPort",
                              "badId"};

// Text from the code shown to the user: no control characters, quotes, backslashes or backquotes, cut at
// `limit` code points, trimmed.
QString cleaned(const QString& text, int limit) {
    QString out;
    int points = 0;
    for (char32_t c : text.toUcs4()) {
        // Skipped characters do not count toward limit, and the count is checked before appending,
        // so at most limit code points remain; limit 3 on a"bcde keeps abc, and trimming may
        // shorten it further.
        if (c <= 31 || c == 127 || c == U'"' || c == U'\'' || c == U'\\' || c == U'`') continue;
        if (points++ == limit) break;
        out += QString::fromUcs4(&c, 1);
    }
    return out.trimmed();
}

// Base64url with or without "=" padding; nullopt for anything else.
std::optional<QByteArray> tryUnb64url(const QString& text) {
    // The pattern rejects standard base64's plus and slash and any stray character;
    // AbortOnBase64DecodingErrors then rejects what the pattern lets through but cannot decode.
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]*={0,2}")));
    if (!form.match(text).hasMatch()) return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

QString required(const QUrlQuery& query, const char* key) {
    const QString value = query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
    // An empty value counts as missing, and the error names the key.
    if (value.isEmpty()) throw PairingCodeError(PairingCodeProblem::missingField, QString::fromLatin1(key));
    return value;
}

QString pairingRequest(const DeviceKey& key, const QString& deviceName) {
    json request = json::object();
    request["v"] = 1;
    request["pubkey"] = key.authorizedKey().toStdString();
    request["device"] = deviceName.toStdString();
    request["platform"] = "windows";
    return QString::fromStdString(jsontext::dump(request));
}

// The reply's last line as an object; anything else is no answer of a pairing command.
json pairingReply(const QString& output) {
    // Only the last line of the trimmed output is read, so anything the command prints before its
    // answer is ignored.
    const QString last = output.trimmed().split(QLatin1Char('\n')).constLast();
    json reply = jsontext::parseOrDiscard(last.toStdString());
    if (reply.is_discarded() || !reply.is_object()) throw PairingFailed(PairingProblem::badResponse);
    return reply;
}

std::optional<QString> stringField(const json& reply, const char* key) {
    auto it = reply.find(key);
    // A missing or null field counts as absent; any other non-string value makes the whole reply a
    // bad response.
    if (it == reply.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw PairingFailed(PairingProblem::badResponse);
    return QString::fromStdString(it->get<std::string>());
}

QCoro::Task<HostPtr> pairOn(Connected& connected, const PairingUrl& code, const DeviceKey& deviceKey,
                            const QString& deviceName, const RemoteLimits& limits) {
    RemoteResult result;
    try {
        result =
            co_await runRemote(*connected.client, QString(), pairingRequest(deviceKey, deviceName), limits);
    } catch (const RemoteAnswerError&) {
        throw PairingFailed(PairingProblem::badResponse);
    }
    const json reply = pairingReply(result.output);
    auto ok = reply.find("ok");
    // Anything but a literal true in ok is a rejection, carrying the server's error text when it
    // is a string.
    if (ok == reply.end() || !ok->is_boolean() || !ok->get<bool>())
        throw PairingFailed(PairingProblem::rejected, stringField(reply, "error"));
    // The address that answered goes first, followed by the code's other addresses in their order,
    // without a duplicate of it.
    QStringList addresses{connected.address};
    for (const QString& a : code.addresses)
        if (a != connected.address) addresses << a;
    // A user reported by the server wins over the code's user.
    auto host = std::make_shared<Host>(addresses, code.name, stringField(reply, "user").value_or(code.user));
    host->port = code.port;
    host->auth = AuthMethod::deviceKey;
    host->mode = SessionMode::agent;
    host->fingerprint = code.fingerprint;
    co_return host;
}

} // namespace

QString pairingCodeProblemName(PairingCodeProblem problem) {
    return QString::fromLatin1(problemNames[int(problem)]);
}

PairingCodeError::PairingCodeError(PairingCodeProblem problem, std::optional<QString> field)
    : FamilyError(AppErrorCode::pairingCode, "PairingCodeError", pairingCodeProblemName(problem),
                  std::move(field)),
      problem_(problem) {}

PairingFailed::PairingFailed(PairingProblem problem, std::optional<QString> error)
    : FamilyError(AppErrorCode::pairingFailed, "PairingFailed",
                  problem == PairingProblem::rejected ? QStringLiteral("rejected")
                                                      : QStringLiteral("badResponse"),
                  std::move(error)),
      problem_(problem) {}

PairingUrl PairingUrl::parse(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("nuvrel") ||
        url.host() != QLatin1String("pair"))
        throw PairingCodeError(PairingCodeProblem::notNuvrel);
    // Form encoding: "+" stands for a blank.
    QString rawQuery = url.query(QUrl::FullyEncoded);
    // The plus is replaced while the query is still encoded, so a literal plus, which arrives as
    // %2B, stays a plus.
    rawQuery.replace(QLatin1Char('+'), QStringLiteral("%20"));
    const QUrlQuery query(rawQuery);
    if (query.queryItemValue(QStringLiteral("v")) != QLatin1String("1"))
        throw PairingCodeError(PairingCodeProblem::unsupportedVersion);
    const std::optional<QByteArray> seed = tryUnb64url(required(query, "k"));
    if (!seed) throw PairingCodeError(PairingCodeProblem::corrupted);
    const std::optional<QByteArray> fp = tryUnb64url(required(query, "fp"));
    if (!fp) throw PairingCodeError(PairingCodeProblem::corrupted);
    // Both values must decode to exactly 32 bytes; an unpadded 43-character value, for example,
    // gives 32.
    if (seed->size() != seedBytes || fp->size() != fingerprintBytes)
        throw PairingCodeError(PairingCodeProblem::corrupted);
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,5}")));
    const QString portText = required(query, "p");
    // Text that is not one to five digits becomes 0 and fails the range check; 99999 matches the
    // pattern but is over 65535.
    const int port = digits.match(portText).hasMatch() ? portText.toInt() : 0;
    if (port < 1 || port > 65535) throw PairingCodeError(PairingCodeProblem::badPort);
    static const QRegularExpression id(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{12}")));
    // The id is only checked for form; it is not stored in the result.
    if (!id.match(required(query, "id")).hasMatch()) throw PairingCodeError(PairingCodeProblem::badId);
    const QString user = cleaned(required(query, "u"), maxNameLength);
    if (user.isEmpty()) throw PairingCodeError(PairingCodeProblem::missingField, QStringLiteral("u"));
    QStringList addresses;
    // Each comma-separated address is cleaned on its own, and empty results are dropped before the
    // non-empty check.
    for (const QString& a : required(query, "a").split(QLatin1Char(','))) {
        const QString address = cleaned(a, maxAddressLength);
        if (!address.isEmpty()) addresses << address;
    }
    if (addresses.isEmpty()) throw PairingCodeError(PairingCodeProblem::missingField, QStringLiteral("a"));

    PairingUrl code;
    code.user = user;
    code.addresses = addresses;
    code.port = port;
    // The fingerprint is re-encoded as standard unpadded base64 after the SHA256 prefix, whatever
    // form the code carried.
    code.fingerprint =
        QStringLiteral("SHA256:") + QString::fromLatin1(fp->toBase64(QByteArray::OmitTrailingEquals));
    code.seed = *seed;
    const QString name =
        cleaned(query.queryItemValue(QStringLiteral("n"), QUrl::FullyDecoded), maxNameLength);
    // Without a usable name, the first cleaned address names the host.
    code.name = name.isEmpty() ? addresses.first() : name;
    return code;
}

QCoro::Task<HostPtr> pairWithServer(PairingUrl code, const DeviceKey& deviceKey, QString deviceName,
                                    PairingLimits limits) {
    QByteArray seed = code.seed;
    KeyPair pairingKey = KeyPair::ed25519FromSeed(
        ByteView(reinterpret_cast<const uint8_t*>(seed.constData()), size_t(seed.size())),
        QStringLiteral("nuvrel-ssh-pairing"));
    // Only this local copy of the seed is wiped; code is held by value and keeps its own seed
    // until it goes.
    OPENSSL_cleanse(seed.data(), size_t(seed.size()));
    ConnectOptions options;
    options.addresses = code.addresses;
    options.port = code.port;
    options.username = code.user;
    options.identities = std::vector<std::shared_ptr<SshIdentity>>{sshIdentity(std::move(pairingKey))};
    options.hostKey = code.fingerprint;
    options.timeout = limits.connect;
    // A failed connection throws from here, before there is anything to close.
    Connected connected = co_await connectSsh(std::move(options));
    std::exception_ptr failure;
    HostPtr host;
    try {
        host = co_await pairOn(connected, code, deviceKey, deviceName, limits.remote);
    } catch (...) {
        failure = std::current_exception();
    }
    // Closing happens before the rethrow, so a failed pairing still ends its session.
    co_await connected.close();
    if (failure) std::rethrow_exception(failure);
    co_return host;
}
