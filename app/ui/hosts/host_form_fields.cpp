/*
 * Converts between a saved Host and the editable text fields of the host form, and checks those
 * fields. from fills the fields, checkHostForm reports an error for each bad field, and
 * applyHostForm writes the fields back onto a host. hostFormSnapshot flattens the fields into one
 * string, so two snapshots compare equal only when the form's values are the same. jumpCandidates
 * lists the hosts that may serve as a jump host without the chain leading back to the edited one.
 */
#include "app/ui/hosts/host_form_fields.h"

#include "app/core/base/json_text.h"
#include "app/core/hosts/host_address.h"
#include "app/core/hosts/terminal_themes.h"
#include "app/core/keys/key_store.h"
#include "app/l10n/texts_hosts.h"
#include "app/l10n/texts_terminal.h"
#include "app/state/app_state.h"

#include <QRegularExpression>
#include <QSet>
#include <nlohmann/json.hpp>

HostFormFields HostFormFields::from(const Host* host) {
    HostFormFields f;
    // A null host gives default fields, as for a new host.
    if (!host) return f;
    f.name = host->name;
    f.addr = host->addresses.join(QStringLiteral(", "));
    f.port = QString::number(host->port);
    f.user = host->user;
    f.auth = host->auth;
    f.mode = host->mode;
    f.tmux = host->tmux;
    f.keyId = host->keyId;
    f.jumpId = host->jumpHostId;
    // A theme is kept only while its key still names a known theme; otherwise the field stays
    // unset.
    if (host->terminalTheme && terminalThemeByKey(*host->terminalTheme)) f.theme = host->terminalTheme;
    f.forwards = host->forwards;
    f.templates = host->templates;
    return f;
}

// Fields are joined by '|', with forwards and templates as JSON texts joined by ';'; the
// fingerprint counts only for an existing host that is not set to forget it, so ticking forget
// changes the snapshot.
QString hostFormSnapshot(const HostFormFields& f, const Host* host) {
    auto opt = [](const std::optional<QString>& v) { return v.value_or(QString()); };
    QStringList forwards;
    for (const auto& fw : f.forwards)
        forwards << QString::fromStdString(jsontext::dump(fw->toJson()));
    QStringList templates;
    for (const auto& t : f.templates)
        templates << QString::fromStdString(jsontext::dump(t.toJson()));
    std::optional<QString> fingerprint;
    if (host && !f.forgetFingerprint) fingerprint = host->fingerprint;
    return QStringList{f.name,
                       f.addr,
                       f.port,
                       f.user,
                       f.password,
                       authMethodName(f.auth),
                       sessionModeName(f.mode),
                       f.tmux ? QStringLiteral("true") : QStringLiteral("false"),
                       opt(f.theme),
                       forwards.join(QLatin1Char(';')),
                       opt(f.keyId),
                       opt(f.jumpId),
                       opt(fingerprint),
                       templates.join(QLatin1Char(';'))}
        .join(QLatin1Char('|'));
}

// "a, ,b" gives ["a", "b"]; a text of commas and blanks gives an empty list.
QStringList parseAddresses(const QString& text) {
    QStringList out;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QString a = part.trimmed();
        if (!a.isEmpty()) out << a;
    }
    return out;
}

std::optional<int> parsePort(const QString& text) {
    // At most nine digits with an optional sign, so toInt cannot overflow: "+22" gives 22, while
    // "0" and "70000" are out of range and "1234567890" fails the pattern.
    static const QRegularExpression number(
        QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]{1,9}")));
    const QString t = text.trimmed();
    if (!number.match(t).hasMatch()) return std::nullopt;
    const int port = t.toInt();
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

HostFormErrors checkHostForm(const HostFormFields& f, const KeyStore* keys,
                             const AppLocalizations& catalogue) {
    const Texts<TerminalTexts, HostsTexts> l10n(catalogue);
    HostFormErrors e;
    // A text of commas and blanks only would give a host without any address: refused the same way.
    const QStringList addresses = parseAddresses(f.addr);
    if (addresses.isEmpty()) e.addr = l10n.hostFormEnterAddress();
    // Only the first bad address is reported.
    for (const QString& a : addresses)
        if (!e.addr && !isHostAddress(a)) e.addr = l10n.hostFormBadAddress(a);
    if (!parsePort(f.port)) e.port = l10n.hostFormPortRange();
    if (f.user.trimmed().isEmpty()) e.user = l10n.hostFormEnterUser();
    // Key authentication needs a key id that the store still resolves; a null store fails the
    // check.
    if (f.auth == AuthMethod::key && !(f.keyId && keys && keys->byId(*f.keyId))) e.key = l10n.hostFormNoKey();
    return e;
}

namespace {

// Whether following the jump hosts from `from` reaches the host with id `target`.
bool leadsTo(const AppState& state, const Host& from, const QString& target) {
    // The start host is seen from the outset, so a chain that loops back to it stops.
    QSet<QString> seen{from.id};
    HostPtr next = state.hostById(from.jumpHostId);
    while (next) {
        if (next->id == target) return true;
        if (seen.contains(next->id)) return false; // a loop that does not pass through the target
        seen.insert(next->id);
        next = state.hostById(next->jumpHostId);
    }
    return false;
}

} // namespace

std::vector<HostPtr> jumpCandidates(const AppState& state, const Host* edited) {
    std::vector<HostPtr> out;
    for (const auto& h : state.hosts) {
        // The edited host and every host whose jump chain reaches it are left out: if B jumps
        // through A and A is being edited, choosing B for A would make A → B → A.
        if (edited && (h->id == edited->id || leadsTo(state, *h, edited->id))) continue;
        out.push_back(h);
    }
    return out;
}

void applyHostForm(const HostFormFields& f, Host& host) {
    host.addresses = parseAddresses(f.addr);
    const QString name = f.name.trimmed();
    // An empty name takes the first address.
    host.name = name.isEmpty() && !host.addresses.isEmpty() ? host.addresses.first() : name;
    // A port that does not parse falls back to 22.
    host.port = parsePort(f.port).value_or(22);
    host.user = f.user.trimmed();
    host.auth = f.auth;
    host.mode = f.mode;
    host.tmux = f.tmux;
    // The key id is written only for key authentication; other methods leave the host's previous
    // key id as it was.
    if (f.auth == AuthMethod::key) host.keyId = f.keyId;
    host.jumpHostId = f.jumpId;
    host.terminalTheme = f.theme;
    host.forwards = f.forwards;
    host.templates = f.templates;
    if (f.forgetFingerprint) host.fingerprint.reset();
}
