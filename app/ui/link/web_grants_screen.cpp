/*
 * Shows the device's browser grants as a list that is rebuilt from scratch on every change. The
 * constructor draws a spinner. load then fetches the grants from AppState and, on the first load
 * only, starts sweep. sweep marks boxes as ending while it runs and reloads if any of them ended.
 * disconnectGrant marks one box as ending, ends it through endGrant with the screen's RelayAccess,
 * reports leftover keys or an unreachable relay, and reloads. Each coroutine checks kit::Mounted
 * after each await, so a screen closed in the meantime is not touched.
 */
#include "app/ui/link/web_grants_screen.h"

#include "app/core/base/spawn.h"
#include "app/l10n/texts_link.h"
#include "app/state/app_state.h"
#include "app/state/web_access.h"
#include "app/ui/kit/icons.h"
#include "app/ui/kit/message_bar.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"
#include "app/ui/link/web_bridge_screen.h"
#include "app/ui/link/web_screen_parts.h"
#include "app/ui/terminal/terminal_screen_bars.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

WebGrantsScreen::WebGrantsScreen(AppState& state, std::optional<RelayAccess> relay, QWidget* parent)
    : kit::Screen(parent), state_(state), relay_(relay ? std::move(*relay) : state.relay()) {
    setObjectName(QStringLiteral("webGrantsScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    weblink::addTitleBar(this, layout, LinkTexts().webGrantsTitle());
    column_ = weblink::addColumn(this, layout);
    // Draws the loading state first, because grants_ stays empty until load answers.
    redraw();
    // true only here: the reloads after a sweep or a disconnect pass false, so a reload never
    // starts a second sweep.
    spawn(load(true));
}

WebGrantsScreen::~WebGrantsScreen() = default;

QCoro::Task<void> WebGrantsScreen::load(bool withSweep) {
    kit::Mounted alive(this);
    std::vector<WebGrant> grants = co_await state_.webGrants();
    // The screen may have been closed while the grants were fetched, and its members must not be
    // touched then.
    if (!alive) co_return;
    grants_ = grants;
    redraw();
    // The local list is moved into the sweep, while grants_ keeps its own copy for drawing.
    if (withSweep) spawn(sweep(std::move(grants)));
}

QCoro::Task<void> WebGrantsScreen::sweep(std::vector<WebGrant> grants) {
    kit::Mounted alive(this);
    // The callbacks capture a QPointer, not `this`, so a call made after the screen is deleted
    // finds null instead of a dangling pointer.
    QPointer<WebGrantsScreen> self(this);
    sweeping_ = true;
    // Answers whether the screen is still mounted, for the sweep to query.
    std::function<bool()> wanted = [self] { return kit::isMounted(self.data()); };
    // Each box that the sweep starts to end is marked ending, and its row is redrawn with a
    // spinner.
    std::function<void(const QString&)> onEnding = [self](const QString& box) {
        if (!self) return;
        self->ending_.insert(box);
        self->redraw();
    };
    const std::vector<QString> ended =
        co_await sweepWebGrants(state_, std::move(grants), std::move(wanted), std::move(onEnding), relay_);
    if (!alive) co_return;
    sweeping_ = false;
    // Clears the spinners of the boxes that the sweep reports as ended.
    for (const QString& box : ended)
        ending_.erase(box);
    // A reload is needed only when grants went away. Otherwise a redraw refreshes the rows from
    // ending_.
    if (!ended.empty())
        co_await load(false);
    else
        redraw();
}

QCoro::Task<void> WebGrantsScreen::disconnectGrant(WebGrant grant) {
    kit::Mounted alive(this);
    // Marked before the await, so the row shows a spinner and offers no second Disconnect while
    // the grant ends.
    ending_.insert(grant.box);
    redraw();
    const WebEndResult r = co_await endGrant(state_, grant, relay_);
    if (!alive) co_return;
    const LinkTexts l;
    QString message;
    // Leftover keys take priority. Unreachable with 2 keys left gives the unreachable text, a
    // space, then the keys-left text. Reached with no keys left shows nothing. Unreachable with no
    // keys left has its own text.
    if (r.keysLeft > 0)
        message =
            (r.reached ? QString() : l.webRelayUnreachable() + QLatin1Char(' ')) + l.webKeysLeft(r.keysLeft);
    else if (!r.reached)
        message = l.webRelayUnreachableKeysRemoved();
    if (!message.isEmpty()) kit::showMessage(this, message);
    // Cleared before the reload, so the reloaded list draws this box with its button again.
    ending_.erase(grant.box);
    co_await load(false);
}

void WebGrantsScreen::redraw() {
    const LinkTexts l;
    // The whole list is rebuilt each time: the old widget, with all its rows and buttons, is
    // deleted, and a new one is put at the top of the column.
    delete list_;
    list_ = new QWidget(this);
    auto* layout = new QVBoxLayout(list_);
    layout->setContentsMargins(0, 0, 0, 0);
    column_->insertWidget(0, list_);
    // No answer from load yet, so only a spinner is shown.
    if (!grants_) {
        layout->addWidget(new Spinner(list_), 0, Qt::AlignHCenter);
        emit redrawn();
        return;
    }
    auto* intro = kit::plainLabel(l.webGrantsIntro(), list_);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    // The intro stays even for an empty list, followed by a hint that names the page where a
    // browser shows its code.
    if (grants_->empty()) {
        auto* empty = kit::plainLabel(l.webGrantsEmpty(QLatin1String(webAccessPage)), list_);
        empty->setObjectName(QStringLiteral("noGrants"));
        empty->setWordWrap(true);
        layout->addWidget(empty);
    }
    for (const WebGrant& g : *grants_) {
        auto* icon = weblink::webSignLabel(g.view ? weblink::WebSign::viewOnly : weblink::WebSign::browser,
                                           kit::iconColor(this), 24);
        auto* row = new weblink::StatusRow(icon, list_);
        row->setObjectName(QStringLiteral("grant-") + g.box);
        // g.until is read as seconds since the epoch, and only the local time of day is shown, in
        // the locale's short form.
        const QString time =
            QLocale().toString(QDateTime::fromSecsSinceEpoch(g.until).time(), QLocale::ShortFormat);
        QString subtitle =
            l.webGrantUntil(time) + QStringLiteral(" · ") + l.webServerCount(int(g.servers.size()));
        if (g.transport == WebTransport::phone) subtitle += QStringLiteral(" · ") + l.webViaPhone();
        row->setTexts(g.name, subtitle);
        // An ending row gets a spinner instead of a button, so one grant cannot be disconnected
        // twice at once.
        if (ending_.count(g.box)) {
            row->setTrailing(new Spinner);
        } else {
            auto* button = kit::makeButton(l.webDisconnect(), kit::ButtonStyle::text);
            button->setObjectName(QStringLiteral("disconnect"));
            // The grant is captured by value, so the handler still has it after grants_ is
            // replaced.
            connect(button, &QPushButton::clicked, this, [this, g] { spawn(disconnectGrant(g)); });
            row->setTrailing(button);
        }
        // Only phone grants are clickable; the row opens a bridge screen for that grant with the
        // same relay.
        if (g.transport == WebTransport::phone)
            connect(row, &weblink::StatusRow::clicked, this, [this, g] {
                if (kit::Navigator* nav = navigator()) nav->open(new WebBridgeScreen(state_, g, {}, relay_));
            });
        layout->addWidget(row);
    }
    emit redrawn();
}
