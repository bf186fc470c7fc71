/*
 * Routes device-link codes to the given road. Any other code is parsed as a pairing URL,
 * optionally confirmed, and paired with pairWithServer while a progress dialog shows. The new host
 * is then saved, or a saved host with the same fingerprint and user is updated after the user sees
 * what would change. Each failure, whether in parsing, pairing or saving, ends in a message rather
 * than an exception.
 */
#include "app/ui/link/pair_flow.h"

#include "app/core/base/device_label.h"
#include "app/core/base/diag.h"
#include "app/core/connect/connect_ssh.h"
#include "app/core/link/pairing.h"
#include "app/l10n/describe_error.h"
#include "app/l10n/texts_common.h"
#include "app/l10n/texts_link.h"
#include "app/state/app_state.h"
#include "app/ui/kit/dialog.h"
#include "app/ui/kit/message_bar.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/overlay.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/terminal/terminal_screen_bars.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace {

// The spinner and "Pairing…"; a click outside does not close it.
class PairingProgress : public kit::Dialog {
  public:
    PairingProgress() {
        setObjectName(QStringLiteral("pairingProgress"));
        auto* row = new QHBoxLayout;
        row->addWidget(new Spinner(this));
        row->addWidget(kit::plainLabel(LinkTexts().pairingProgress(), this), 1);
        body()->addLayout(row);
    }
};

QString loginName(const LinkTexts& l, AuthMethod m) {
    switch (m) {
    case AuthMethod::deviceKey:
        return l.hostFormDeviceKey();
    case AuthMethod::password:
        return l.hostFormPassword();
    case AuthMethod::key:
        return l.hostFormKeyFile();
    }
    // Reached only for a value outside the enum, which yields empty text.
    return {};
}

QString modeName(const LinkTexts& l, SessionMode m) {
    // Agent mode is shown with the persistent-sessions text, and every other mode with the
    // add-manually subtitle.
    return m == SessionMode::agent ? l.hostsPersistentSessions() : l.hostsAddManuallySubtitle();
}

// The saved host for the same server and account, or null.
HostPtr savedMatch(const AppState& state, const Host& paired) {
    // The first match wins; the same host key under another user counts as a different host.
    for (const HostPtr& saved : state.hosts)
        if (saved->fingerprint == paired.fingerprint && saved->user == paired.user) return saved;
    return nullptr;
}

// What taking the code's way in would change on the saved host, one text per field.
QStringList changesOf(const LinkTexts& l, const Host& saved, const Host& paired) {
    QStringList out;
    const QString comma = QStringLiteral(", ");
    // The address lists are compared in order, so ["a","b"] against ["b","a"] counts as a change.
    if (saved.addresses != paired.addresses)
        out << l.pairChangeAddresses(saved.addresses.join(comma), paired.addresses.join(comma));
    if (saved.port != paired.port)
        out << l.pairChangePort(QString::number(saved.port), QString::number(paired.port));
    if (saved.auth != paired.auth)
        out << l.pairChangeLogin(loginName(l, saved.auth), loginName(l, paired.auth));
    if (saved.mode != paired.mode) out << l.pairChangeMode(modeName(l, saved.mode), modeName(l, paired.mode));
    return out;
}

} // namespace

QCoro::Task<void> pairFromCode(QWidget* context, AppState& state, QString code, bool confirm,
                               DeviceLinkRoad deviceLink) {
    // The prefix is checked on trimmed text, so a paste with leading spaces still takes the
    // device-link road; with no road given, such a code is dropped.
    if (code.trimmed().startsWith(QLatin1String("nuvrel://device"))) {
        if (deviceLink) co_await deviceLink(context, state, code, confirm);
        co_return;
    }
    const Texts<CommonTexts, LinkTexts> l;
    // alive reports whether context still exists after each suspension.
    kit::Mounted alive(context);
    PairingUrl url;
    try {
        url = PairingUrl::parse(code);
    } catch (const PairingCodeError& e) {
        kit::showMessage(context, describeError(l.catalogue(), e));
        co_return;
    }
    if (confirm) {
        const QString text =
            l.pairAskText(url.name, url.user, url.addresses.join(QStringLiteral(", ")), url.port);
        const bool yes =
            co_await kit::confirm(context, l.hostsAddServer(), text, l.commonCancel(), l.hostsAddServer());
        // The context may close while the question is open, so nothing more is shown on it then.
        if (!yes || !alive) co_return;
    }
    // Closed through the navigator held now, whatever happens to the screen meanwhile.
    QPointer<QWidget> root(kit::Navigator::of(context));
    // Without a navigator, the dialog and the closing message go to the context itself.
    if (!root) root = context;
    auto* progress = new PairingProgress;
    // The dialog may already be gone when pairing ends, so it is dismissed only while it still
    // exists.
    QPointer<PairingProgress> shown(progress);
    auto closing = kit::showDialogAny(root, progress, kit::OverlayOptions{false});
    Diag::log(QStringLiteral("pairing started"));
    QString message;
    HostPtr host;
    try {
        host = co_await pairWithServer(url, *state.deviceKey(), deviceName());
        Diag::log(QStringLiteral("pairing done"));
    } catch (const HostKeyMismatch&) {
        message = l.pairingFailedMessage(l.pairingKeyMismatch());
        Diag::log(QStringLiteral("pairing stopped: host key mismatch"));
    } catch (...) {
        message = l.pairingFailedMessage(describeError(l.catalogue(), std::current_exception()));
        Diag::log(QStringLiteral("pairing failed"));
    }
    // The dialog is dismissed and fully closed before any update question or message appears.
    if (shown) shown->dismiss();
    co_await std::move(closing);
    // A null host means pairing failed, and message already holds the reason.
    if (host) {
        try {
            HostPtr saved = savedMatch(state, *host);
            const QStringList changes = saved ? changesOf(l, *saved, *host) : QStringList();
            // A new server is always taken; a saved match with no differences writes nothing and
            // takes the "paired with" message.
            bool take = !saved;
            // A saved host changes only when the user says so, seeing what would change.
            if (saved && !changes.isEmpty() && root)
                take =
                    co_await kit::confirm(root, l.pairUpdateTitle(),
                                          l.pairUpdateText(saved->name, changes.join(QStringLiteral("; "))),
                                          l.pairKeepOld(), l.pairChangeIt());
            if (!saved) {
                co_await state.upsert(host);
            } else if (take && !changes.isEmpty()) {
                // Only the four compared fields are copied, so the saved host keeps its name and
                // everything else.
                saved->addresses = host->addresses;
                saved->port = host->port;
                saved->auth = host->auth;
                saved->mode = host->mode;
                co_await state.upsert(saved);
            }
            // For example, a saved host with two changes where the user keeps the old way gets the
            // kept-old text; every other outcome gets paired-with.
            message =
                saved && !changes.isEmpty() && !take ? l.pairedKeptOld(host->name) : l.pairedWith(host->name);
        } catch (...) {
            message = l.pairingFailedMessage(describeError(l.catalogue(), std::current_exception()));
            Diag::log(QStringLiteral("pairing: saving the server failed"));
        }
    }
    // If the navigator or context is gone by now, no message is shown.
    if (root) kit::showMessage(root, message);
}
