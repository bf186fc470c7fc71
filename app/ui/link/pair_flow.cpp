#include "app/ui/link/pair_flow.h"

#include "app/core/base/device_label.h"
#include "app/core/base/diag.h"
#include "app/core/connect/connect_ssh.h"
#include "app/core/link/pairing.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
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
        row->addWidget(kit::plainLabel(AppLocalizations::current().pairingProgress(), this), 1);
        body()->addLayout(row);
    }
};

// A saved host for the same server and account takes the new way in and keeps everything else.
QCoro::Task<void> savePaired(AppState& state, HostPtr paired) {
    for (const HostPtr& saved : state.hosts) {
        if (saved->fingerprint != paired->fingerprint || saved->user != paired->user) continue;
        saved->addresses = paired->addresses;
        saved->port = paired->port;
        saved->auth = paired->auth;
        saved->mode = paired->mode;
        co_await state.upsert(saved);
        co_return;
    }
    co_await state.upsert(paired);
}

} // namespace

QCoro::Task<void> pairFromCode(QWidget* context, AppState& state, QString code, bool confirm,
                               DeviceLinkRoad deviceLink) {
    if (code.trimmed().startsWith(QLatin1String("nuvrel://device"))) {
        if (deviceLink) co_await deviceLink(context, state, code, confirm);
        co_return;
    }
    const AppLocalizations& l = AppLocalizations::current();
    kit::Mounted alive(context);
    PairingUrl url;
    try {
        url = PairingUrl::parse(code);
    } catch (const PairingCodeError& e) {
        kit::showMessage(context, describeError(l, e));
        co_return;
    }
    if (confirm) {
        const QString text =
            l.pairAskText(url.name, url.user, url.addresses.join(QStringLiteral(", ")), url.port);
        const bool yes =
            co_await kit::confirm(context, l.hostsAddServer(), text, l.commonCancel(), l.hostsAddServer());
        if (!yes || !alive) co_return;
    }
    // Closed through the navigator held now, whatever happens to the screen meanwhile.
    QPointer<QWidget> root(kit::Navigator::of(context));
    if (!root) root = context;
    auto* progress = new PairingProgress;
    QPointer<PairingProgress> shown(progress);
    auto closing = kit::showDialogAny(root, progress, kit::OverlayOptions{false});
    Diag::log(QStringLiteral("pairing started"));
    QString message;
    try {
        HostPtr host = co_await pairWithServer(url, *state.deviceKey(), deviceName());
        co_await savePaired(state, host);
        message = l.pairedWith(host->name);
        Diag::log(QStringLiteral("pairing done"));
    } catch (const HostKeyMismatch&) {
        message = l.pairingFailedMessage(l.pairingKeyMismatch());
        Diag::log(QStringLiteral("pairing stopped: host key mismatch"));
    } catch (...) {
        message = l.pairingFailedMessage(describeError(l, std::current_exception()));
        Diag::log(QStringLiteral("pairing failed"));
    }
    if (root) kit::showMessage(root, message);
    if (shown) shown->dismiss();
    co_await std::move(closing);
}
