/*
 * Builds the add-server sheet as a column of rows, each tied to an action string. Clicking a row,
 * or the ? button beside the paste row, closes the sheet through finish() with that string. Some
 * rows depend on the state: "send" appears only when hosts exist and "import-putty" only when
 * offered. "browsers" is hidden unless some host runs in agent mode or a web grant turns up later.
 * actions() reports the rows still visible, in order.
 */
#include "app/ui/hosts/host_list_add_sheet.h"

#include "app/l10n/texts_hosts.h"
#include "app/l10n/texts_link.h"
#include "app/l10n/texts_sessions.h"
#include "app/ui/kit/host_form_widgets.h"

#include "app/core/base/spawn.h"
#include "app/core/link/web_grant.h"
#include "app/state/app_state.h"
#include "app/ui/kit/mounted.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

AddServerSheet::AddServerSheet(AppState& state, bool offerPutty, QWidget* parent) : kit::Screen(parent) {
    setObjectName(QStringLiteral("addServerSheet"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 16, 8, 16);
    layout->setSpacing(2);
    const Texts<SessionsTexts, LinkTexts, HostsTexts> l;
    addEntry(QStringLiteral("paste"), l.hostsPastePairingCode(), {});
    // The way to the agent's help sits right beside the pairing code it prints.
    auto* pasteHelp = new QToolButton(this);
    pasteHelp->setObjectName(QStringLiteral("pasteHelp"));
    pasteHelp->setText(QStringLiteral("?"));
    pasteHelp->setAutoRaise(true);
    pasteHelp->setCursor(Qt::PointingHandCursor);
    pasteHelp->setToolTip(l.agentHelpLink());
    pasteHelp->setAccessibleName(l.agentHelpLink());
    connect(pasteHelp, &QToolButton::clicked, this, [this] { finish(QStringLiteral("help")); });
    // findChild relies on addEntry having named the row after its action, so the paste row must
    // already exist at this point.
    findChild<hostform::Row*>(QStringLiteral("paste"))->addTrailing(pasteHelp);
    addEntry(QStringLiteral("link"), l.linkTitle(), l.linkConnectSubtitle());
    if (!state.hosts.empty())
        addEntry(QStringLiteral("send"), l.hostsSendServers(), l.hostsSendServersSubtitle());
    browsers_ = addEntry(QStringLiteral("browsers"), l.hostsBrowsers(), l.hostsBrowsersSubtitle());
    // With an agent host the entry stays shown; otherwise it stays hidden until
    // showBrowsersIfGranted finds a grant.
    if (!std::any_of(state.hosts.begin(), state.hosts.end(),
                     [](const HostPtr& h) { return h->mode == SessionMode::agent; })) {
        browsers_->hide();
        spawn(showBrowsersIfGranted(state));
    }
    addEntry(QStringLiteral("manual"), l.hostsAddManually(), l.hostsAddManuallySubtitle());
    addEntry(QStringLiteral("import-ssh"), l.hostsImportSsh(), {});
    if (offerPutty) addEntry(QStringLiteral("import-putty"), l.hostsImportPutty(), {});
    addEntry(QStringLiteral("help"), l.agentHelpLink(), {});
}

QCoro::Task<void> AddServerSheet::showBrowsersIfGranted(AppState& state) {
    // The sheet can be dismissed while webGrants() is pending, so alive is checked before
    // browsers_ is touched.
    kit::Mounted alive(this);
    const std::vector<WebGrant> grants = co_await state.webGrants();
    if (alive && !grants.empty()) browsers_->show();
}

std::vector<QString> AddServerSheet::actions() const {
    std::vector<QString> out;
    for (const auto& [action, row] : entries_)
        if (!row->isHidden()) out.push_back(action);
    return out;
}

QWidget* AddServerSheet::addEntry(const QString& action, const QString& title, const QString& subtitle) {
    auto* row = new hostform::Row(this);
    row->setObjectName(action);
    row->setTexts(title, subtitle);
    row->setMinimumHeight(56);
    connect(row, &hostform::Row::clicked, this, [this, action] { finish(action); });
    layout()->addWidget(row);
    // entries_ keeps insertion order, which is the top-to-bottom order that actions() reports.
    entries_.emplace_back(action, row);
    return row;
}
