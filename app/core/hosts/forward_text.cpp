/*
 * Parses the listen and target texts of a port forward and builds a PortForward from them. decimal
 * accepts a whole signed integer, portIn bounds it to a port range, and listen and target split on
 * the last colon so an IPv6 address keeps its own colons; forward combines them and sets the
 * all-interfaces flag from the bind.
 */
#include "app/core/hosts/forward_text.h"

namespace forwardtext {

std::optional<qint64> decimal(const QString& text) {
    int i = 0;
    // At most one leading sign; "+" alone leaves no digits and is refused.
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
    const int digits = int(text.size()) - i;
    // 18 digits always fit in 64 bits, so the conversion below cannot overflow.
    if (digits < 1 || digits > 18) return std::nullopt;
    for (int k = i; k < text.size(); ++k)
        if (text[k] < u'0' || text[k] > u'9') return std::nullopt;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

namespace {
std::optional<int> portIn(const QString& text, int low) {
    const auto v = decimal(text);
    if (!v || *v < low || *v > 65535) return std::nullopt;
    return int(*v);
}

QString unbracket(const QString& s) {
    if (s.size() >= 2 && s.startsWith(u'[') && s.endsWith(u']')) return s.mid(1, s.size() - 2);
    return s;
}
} // namespace

std::optional<Listen> listen(const QString& text) {
    // Splitting on the last colon turns "[::1]:80" into bind "[::1]", unbracketed to "::1", and
    // port 80; without a colon the whole text is the port.
    const qsizetype colon = text.lastIndexOf(u':');
    // Port 0 passes here; forward refuses it.
    const auto port = portIn(colon < 0 ? text : text.mid(colon + 1), 0);
    if (!port) return std::nullopt;
    Listen l;
    l.port = *port;
    if (colon >= 0) l.bind = unbracket(text.left(colon));
    return l;
}

std::optional<Target> target(const QString& text) {
    const qsizetype colon = text.lastIndexOf(u':');
    // No colon, or one at the start as in ":22", leaves no host.
    if (colon <= 0) return std::nullopt;
    const auto port = portIn(text.mid(colon + 1), 1);
    if (!port) return std::nullopt;
    const QString host = unbracket(text.left(colon));
    // A host containing "/" is refused, so a socket path never becomes a target.
    if (host.isEmpty() || host.contains(u'/')) return std::nullopt;
    return Target{host, *port};
}

bool allInterfaces(const std::optional<QString>& bind) {
    if (!bind) return false;
    // An empty bind comes from a text such as ":8080", which is taken as every interface.
    return bind->isEmpty() || *bind == u"*" || *bind == u"0.0.0.0" || *bind == u"::";
}

PortForwardPtr forward(ForwardKind kind, const QString& listenText,
                       const std::optional<QString>& targetText) {
    const auto l = listen(listenText);
    if (!l || l->port == 0) return nullptr;
    auto f = std::make_shared<PortForward>();
    f->kind = kind;
    f->l = l->port;
    f->all = allInterfaces(l->bind);
    f->autoStart = true;
    // A dynamic forward returns without reading the target text, so a given target is ignored.
    if (kind == ForwardKind::dynamic) return f;
    if (!targetText) return nullptr;
    const auto t = target(*targetText);
    if (!t) return nullptr;
    f->h = t->host;
    f->r = t->port;
    return f;
}

} // namespace forwardtext
