/*
 * Converts port forwards to and from JSON and renders each as an ssh option text. toJson leaves
 * defaults out, writing the kind only when not local, "all" only when set and "auto" only when
 * off, and fromJson fills the same defaults back when those keys are missing, so a round trip
 * keeps the record.
 */
#include "app/core/hosts/port_forward.h"

#include "app/core/base/json_read.h"

using namespace jsonread;

QString forwardKindName(ForwardKind k) {
    switch (k) {
    case ForwardKind::local:
        return QStringLiteral("local");
    case ForwardKind::remote:
        return QStringLiteral("remote");
    case ForwardKind::dynamic:
        return QStringLiteral("dynamic");
    }
    // Reached only for a value outside the enum, which is named local.
    return QStringLiteral("local");
}

std::optional<ForwardKind> forwardKindByName(const QString& name) {
    for (auto k : {ForwardKind::local, ForwardKind::remote, ForwardKind::dynamic})
        if (forwardKindName(k) == name) return k;
    return std::nullopt;
}

nlohmann::ordered_json PortForward::toJson() const {
    json j = json::object();
    j["l"] = l;
    j["h"] = str(h);
    j["r"] = r;
    if (kind != ForwardKind::local) j["k"] = str(forwardKindName(kind));
    if (all) j["all"] = true;
    if (!autoStart) j["auto"] = false;
    return j;
}

namespace {
int portValue(const json& obj, const char* key, bool required) {
    const json* v = find(obj, key);
    // An absent or null port is 0 when optional and an error when required; l is required, r is
    // not.
    if (!v || v->is_null()) {
        if (required) throw JsonFormatError(std::string("\"") + key + "\" must be an integer");
        return 0;
    }
    const int64_t n = requireInt(obj, key);
    // The range is checked before narrowing to int.
    if (n < 0 || n > 65535) throw JsonFormatError(std::string("\"") + key + "\" is not a port");
    return static_cast<int>(n);
}
} // namespace

std::shared_ptr<PortForward> PortForward::fromJson(const nlohmann::ordered_json& obj) {
    object(obj, "port forward");
    auto f = std::make_shared<PortForward>();
    f->l = portValue(obj, "l", true);
    f->h = optString(obj, "h").value_or(QString());
    f->r = portValue(obj, "r", false);
    const json* k = find(obj, "k");
    // An unknown kind name reads as local instead of failing the whole host; a non-string "k" is
    // ignored.
    if (k && k->is_string())
        f->kind =
            forwardKindByName(QString::fromStdString(k->get<std::string>())).value_or(ForwardKind::local);
    f->all = optBool(obj, "all", false);
    f->autoStart = optBool(obj, "auto", true);
    return f;
}

QString PortForward::toString() const {
    // In one pass, so that a "%" in the target stays text; an IPv6 target in brackets.
    const QString target = h.contains(QLatin1Char(':')) ? QLatin1Char('[') + h + QLatin1Char(']') : h;
    switch (kind) {
    case ForwardKind::local:
        return QStringLiteral("-L %1:%2:%3:%4")
            .arg(QLatin1String(all ? "0.0.0.0" : "127.0.0.1"), QString::number(l), target,
                 QString::number(r));
    case ForwardKind::remote:
        // A remote forward without all binds "localhost" on the server side.
        return QStringLiteral("-R %1:%2:%3:%4")
            .arg(QLatin1String(all ? "0.0.0.0" : "localhost"), QString::number(l), target,
                 QString::number(r));
    case ForwardKind::dynamic:
        return QStringLiteral("-D %1:%2").arg(all ? "0.0.0.0" : "127.0.0.1").arg(l);
    }
    return {};
}
