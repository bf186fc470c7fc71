/*
 * Converts the login-method and session-mode enums to and from their stored names, makes random
 * host ids, and turns SessionTemplate and Host records into JSON and back. Host::fromJson throws
 * JsonFormatError for a bad port, login method, mode or list shape, so one malformed host fails as
 * a whole rather than being half read. toJson writes the fields fromJson reads, with optional ones
 * either left out or set to null.
 */
#include "app/core/hosts/host.h"

#include "app/core/base/json_read.h"

#include <openssl/rand.h>

using namespace jsonread;

QString authMethodName(AuthMethod m) {
    switch (m) {
    case AuthMethod::deviceKey:
        return QStringLiteral("deviceKey");
    case AuthMethod::password:
        return QStringLiteral("password");
    case AuthMethod::key:
        return QStringLiteral("key");
    }
    // Reached only for a value outside the enum; the empty name it gives is never matched by
    // authMethodByName.
    return {};
}

std::optional<AuthMethod> authMethodByName(const QString& name) {
    // Reverse lookup by trying each method's name, so the names are defined in one place.
    for (auto m : {AuthMethod::deviceKey, AuthMethod::password, AuthMethod::key})
        if (authMethodName(m) == name) return m;
    return std::nullopt;
}

QString sessionModeName(SessionMode m) {
    // Every mode other than agent is written as plain.
    return m == SessionMode::agent ? QStringLiteral("agent") : QStringLiteral("plain");
}

std::optional<SessionMode> sessionModeByName(const QString& name) {
    if (name == QLatin1String("agent")) return SessionMode::agent;
    if (name == QLatin1String("plain")) return SessionMode::plain;
    return std::nullopt;
}

QString newId() {
    unsigned char b[8];
    // RAND_bytes returns 1 only on success, so an id is never made from bytes it did not fill.
    if (RAND_bytes(b, sizeof b) != 1) throw std::runtime_error("secure random source failed");
    // toHex writes two lower-case digits per byte, so 8 bytes give 16 characters.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(b), sizeof b).toHex());
}

nlohmann::ordered_json SessionTemplate::toJson() const {
    json j = json::object();
    j["name"] = str(name);
    if (dir) j["dir"] = str(*dir);
    // An empty command is not written and reads back as absent; a dir is written even when empty.
    if (cmd && !cmd->isEmpty()) j["cmd"] = str(*cmd);
    return j;
}

SessionTemplate SessionTemplate::fromJson(const nlohmann::ordered_json& obj) {
    object(obj, "template");
    SessionTemplate t;
    t.name = requireString(obj, "name");
    t.dir = optString(obj, "dir");
    t.cmd = optString(obj, "cmd");
    return t;
}

Host::Host(QStringList addresses_, QString name_, QString user_, std::optional<QString> id_)
    : id(id_ ? *id_ : newId()), name(std::move(name_)), addresses(std::move(addresses_)),
      user(std::move(user_)) {}

nlohmann::ordered_json Host::toJson() const {
    // Absent fingerprint and lastSessionId are written as JSON null, while absent keyId, jump host
    // and terminal theme are left out entirely.
    auto opt = [](const std::optional<QString>& v) { return v ? json(str(*v)) : json(nullptr); };
    json j = json::object();
    j["id"] = str(id);
    j["name"] = str(name);
    json addrs = json::array();
    for (const auto& a : addresses)
        addrs.push_back(str(a));
    j["addresses"] = addrs;
    j["port"] = port;
    j["user"] = str(user);
    j["auth"] = str(authMethodName(auth));
    j["mode"] = str(sessionModeName(mode));
    j["tmux"] = tmux;
    j["fingerprint"] = opt(fingerprint);
    j["lastSessionId"] = opt(lastSessionId);
    if (keyId) j["keyId"] = str(*keyId);
    // Stored under the key "jump", the name fromJson reads it back from.
    if (jumpHostId) j["jump"] = str(*jumpHostId);
    json fw = json::array();
    for (const auto& f : forwards)
        fw.push_back(f->toJson());
    j["forwards"] = fw;
    if (terminalTheme) j["terminalTheme"] = str(*terminalTheme);
    // The templates list is written only when non-empty; fromJson treats a missing list as no
    // templates.
    if (!templates.empty()) {
        json ts = json::array();
        for (const auto& t : templates)
            ts.push_back(t.toJson());
        j["templates"] = ts;
    }
    return j;
}

std::shared_ptr<Host> Host::fromJson(const nlohmann::ordered_json& obj) {
    object(obj, "host");
    const QString id = requireString(obj, "id");
    const QString name = requireString(obj, "name");
    const QStringList addresses = requireStringList(obj, "addresses");
    const int64_t port = requireInt(obj, "port");
    // The range is checked before the narrowing to int below, so a large stored number cannot wrap
    // into a valid-looking port.
    if (port < 0 || port > 65535) throw JsonFormatError("\"port\" is not a port");
    const QString user = requireString(obj, "user");
    const auto auth = authMethodByName(requireString(obj, "auth"));
    if (!auth) throw JsonFormatError("\"auth\" names no login method");
    const auto mode = sessionModeByName(requireString(obj, "mode"));
    if (!mode) throw JsonFormatError("\"mode\" names no session mode");

    // The stored id is passed on, so reading a host never generates a new one.
    auto h = std::make_shared<Host>(addresses, name, user, id);
    h->port = static_cast<int>(port);
    h->auth = *auth;
    h->mode = *mode;
    h->tmux = optBool(obj, "tmux", false);
    h->fingerprint = optString(obj, "fingerprint");
    h->lastSessionId = optString(obj, "lastSessionId");
    h->keyId = optString(obj, "keyId");
    h->jumpHostId = optString(obj, "jump");
    h->terminalTheme = optString(obj, "terminalTheme");
    // A missing or null list means no entries; any other non-array value throws, naming the key.
    auto list = [&](const char* key) -> const json* {
        const json* v = find(obj, key);
        if (!v || v->is_null()) return nullptr;
        if (!v->is_array()) throw JsonFormatError(std::string("\"") + key + "\" must be a list");
        return v;
    };
    if (const json* fw = list("forwards"))
        for (const auto& f : *fw)
            h->forwards.push_back(PortForward::fromJson(f));
    if (const json* ts = list("templates"))
        for (const auto& t : *ts)
            h->templates.push_back(SessionTemplate::fromJson(t));
    return h;
}
