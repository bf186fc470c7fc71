/*
 * Builds the screen that answers a browser's offer and runs the grant once. The constructor lays
 * out the duration, view-only, relay-or-phone choices and one checkbox row per usable host. Each
 * control writes to member state only while the screen is not locked, then calls refresh, which
 * pushes that state back into every widget, so a click made while busy or after a result is undone
 * on screen. act starts letIn, closes the screen, or after a phone grant swaps it for the bridge
 * screen. letIn gathers the ticked hosts, runs grantWebAccess with a per-host progress callback
 * and turns the outcome into result_. openWebOfferLink parses an offer link and opens the screen
 * for web offers only.
 */
#include "app/ui/link/web_access_screen.h"

#include "app/core/base/spawn.h"
#include "app/core/link/key_install.h"
#include "app/core/link/link_crypto.h"
#include "app/core/link/link_send.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "app/l10n/describe_link_error.h"
#include "app/l10n/texts_errors.h"
#include "app/l10n/texts_link.h"
#include "app/state/app_state.h"
#include "app/ui/kit/message_bar.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"
#include "app/ui/link/web_bridge_screen.h"
#include "app/ui/link/web_screen_parts.h"
#include "app/ui/terminal/terminal_screen_bars.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Stacks a control over its caption with no margins or spacing, the caption indented 24 pixels and
// word-wrapped so long subtitles stay under the control.
QWidget* choice(QWidget* button, const QString& subtitle, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(button);
    auto* sub = kit::plainLabel(subtitle, box);
    sub->setWordWrap(true);
    sub->setContentsMargins(24, 0, 0, 0);
    kit::setTextRole(sub, kit::TextRole::caption);
    l->addWidget(sub);
    return box;
}

} // namespace

WebAccessScreen::WebAccessScreen(AppState& state, DeviceOffer offer, LinkSecrets secrets, bool external,
                                 WebAccessDeps deps, QWidget* parent)
    : kit::Screen(parent), state_(state), offer_(std::move(offer)), secrets_(std::move(secrets)),
      external_(external), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("webAccessScreen"));
    // When the caller gave no relay, the state's is used; act later dereferences deps_.relay to
    // open the bridge, so it must be set here.
    if (!deps_.relay) deps_.relay = state_.relay();
    const LinkTexts l;
    usable_ = webUsableHosts(state_);
    // Only an offer from inside the app starts with every usable host ticked; an external link
    // starts with none, so the action stays disabled until the user picks a host.
    if (!external_)
        for (const HostPtr& h : usable_)
            chosen_.insert(h->id);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    weblink::addTitleBar(this, layout, l.webAccessTitle());
    QVBoxLayout* column = weblink::addColumn(this, layout);
    if (external_) {
        auto* warning = kit::plainLabel(l.linkFromOutside(), this);
        warning->setObjectName(QStringLiteral("outsideWarning"));
        warning->setWordWrap(true);
        warning->setStyleSheet(
            QStringLiteral("background: rgba(230, 160, 0, 40); border-radius: 8px; padding: 10px;"));
        column->addWidget(warning);
    }
    auto* header = new QHBoxLayout;
    header->addWidget(
        weblink::webSignLabel(weblink::WebSign::browser, palette().color(QPalette::Highlight), 32, this), 0,
        Qt::AlignTop);
    auto* headerTexts = new QVBoxLayout;
    auto* headerTitle = kit::plainLabel(l.webAccessHeader(offer_.name), this);
    headerTitle->setObjectName(QStringLiteral("webHeader"));
    headerTitle->setWordWrap(true);
    kit::setTextRole(headerTitle, kit::TextRole::title);
    auto* headerSub = kit::plainLabel(l.webAccessSubtitle(), this);
    headerSub->setWordWrap(true);
    headerTexts->addWidget(headerTitle);
    headerTexts->addWidget(headerSub);
    header->addLayout(headerTexts, 1);
    column->addLayout(header);
    // What the browser's page shows beside its code, to be compared before anything is let in.
    auto* keyInfo = kit::plainLabel(l.webOfferKey(offer_.key.section(QLatin1Char(' '), 0, 0),
                                                  offerKeyFingerprint(offer_), formatLinkCode(offer_.code)),
                                    this);
    keyInfo->setObjectName(QStringLiteral("offerKey"));
    keyInfo->setWordWrap(true);
    keyInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    kit::setTextRole(keyInfo, kit::TextRole::caption);
    column->addWidget(keyInfo);

    auto* forRow = new QHBoxLayout;
    forRow->addWidget(kit::plainLabel(l.webAccessFor(), this));
    duration_ = new QComboBox(this);
    duration_->setObjectName(QStringLiteral("duration"));
    for (int h : hourChoices)
        duration_->addItem(l.webHours(h), h);
    // Index 1 of hourChoices is 4 hours, matching the default of hours_; refresh re-selects from
    // hours_ anyway.
    duration_->setCurrentIndex(1);
    // When locked, hours_ keeps its value and the refresh below re-selects the old item, so the
    // combo never drifts from hours_.
    connect(duration_, &QComboBox::activated, this, [this](int index) {
        if (!locked()) hours_ = duration_->itemData(index).toInt();
        refresh();
    });
    forRow->addWidget(duration_);
    forRow->addStretch(1);
    column->addLayout(forRow);

    viewOnly_ = new QCheckBox(l.webViewOnly(), this);
    viewOnly_->setObjectName(QStringLiteral("viewOnly"));
    connect(viewOnly_, &QCheckBox::clicked, this, [this](bool on) {
        if (!locked()) view_ = on;
        refresh();
    });
    column->addWidget(choice(viewOnly_, l.webViewOnlySubtitle(), this));
    viaRelay_ = new QRadioButton(l.webViaRelay(), this);
    viaRelay_->setObjectName(QStringLiteral("viaRelay"));
    viaPhone_ = new QRadioButton(l.webViaPhone(), this);
    viaPhone_->setObjectName(QStringLiteral("viaPhone"));
    connect(viaRelay_, &QRadioButton::clicked, this, [this] {
        if (!locked()) transport_ = WebTransport::relay;
        refresh();
    });
    connect(viaPhone_, &QRadioButton::clicked, this, [this] {
        if (!locked()) transport_ = WebTransport::phone;
        refresh();
    });
    column->addWidget(choice(viaRelay_, l.webViaRelaySubtitle(), this));
    column->addWidget(choice(viaPhone_, l.webViaPhoneSubtitle(), this));
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    // With no usable host the label explains why the list is empty; chosen_ stays empty and the
    // action button stays disabled.
    if (usable_.empty()) {
        auto* none = kit::plainLabel(l.webNoUsableHost(), this);
        none->setObjectName(QStringLiteral("noUsableHost"));
        none->setWordWrap(true);
        column->addWidget(none);
    }
    for (const HostPtr& h : usable_) {
        auto* box = new QCheckBox;
        box->setObjectName(QStringLiteral("choose-") + h->id);
        auto* row = new weblink::StatusRow(box, this);
        row->setObjectName(QStringLiteral("host-") + h->id);
        // The host id is captured by value, so each row's handler adds or removes only its own
        // host in chosen_.
        connect(box, &QCheckBox::clicked, this, [this, id = h->id](bool on) {
            if (!locked()) {
                if (on)
                    chosen_.insert(id);
                else
                    chosen_.erase(id);
            }
            refresh();
        });
        // Both maps are keyed by host id and filled for exactly the hosts in usable_; refresh
        // indexes them with operator[] for the same hosts, so they must stay in step.
        boxes_[h->id] = box;
        rows_[h->id] = row;
        column->addWidget(row);
    }
    resultLabel_ = kit::plainLabel(QString(), this);
    resultLabel_->setObjectName(QStringLiteral("result"));
    resultLabel_->setWordWrap(true);
    column->addWidget(resultLabel_);
    column->addStretch(1);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(16, 8, 16, 16);
    actions->addStretch(1);
    action_ = kit::makeButton(QString(), kit::ButtonStyle::filled, this);
    action_->setObjectName(QStringLiteral("webAction"));
    connect(action_, &QPushButton::clicked, this, [this] { act(); });
    actions->addWidget(action_);
    layout->addLayout(actions);
    refresh();
}

WebAccessScreen::~WebAccessScreen() = default;

void WebAccessScreen::refresh() {
    const Texts<ErrorTexts, LinkTexts> l;
    // findData returns -1 for a value not among hourChoices, which would clear the combo; hours_
    // only ever takes values from the combo's items.
    duration_->setCurrentIndex(duration_->findData(hours_));
    viewOnly_->setChecked(view_);
    viaRelay_->setChecked(transport_ == WebTransport::relay);
    viaPhone_->setChecked(transport_ == WebTransport::phone);
    for (const HostPtr& h : usable_) {
        boxes_[h->id]->setChecked(chosen_.count(h->id) > 0);
        // operator[] inserts a default-constructed report for a host that has not been reported
        // yet.
        const WebHostReport& r = reports_[h->id];
        // value(0) gives an empty string when the host has no address, leaving "user@".
        QString subtitle = h->user + QLatin1Char('@') + h->addresses.value(0);
        if (r.status == LinkStatus::failed) {
            subtitle += QLatin1Char('\n');
            // couldNotVouch takes precedence; otherwise the stored exception is rethrown so an
            // InstallFailed is worded with its own error and anything else goes through
            // describeError.
            if (r.couldNotVouch) {
                subtitle += l.webCouldNotVouch(QLatin1String(relayHost));
            } else {
                try {
                    std::rethrow_exception(r.error);
                } catch (const InstallFailed& e) {
                    subtitle += l.keyNotAdded(e.error());
                } catch (...) {
                    subtitle += describeError(l.catalogue(), r.error);
                }
            }
        }
        weblink::StatusRow* row = rows_[h->id];
        row->setTexts(h->name, subtitle);
        // A spinner is only created when the trailing widget is not one already, so repeated
        // refreshes during work keep the same spinner; an ok or failed host gets a fresh mark on
        // each refresh.
        if (r.status == LinkStatus::working && !qobject_cast<Spinner*>(row->trailing()))
            row->setTrailing(new Spinner);
        else if (r.status == LinkStatus::ok || r.status == LinkStatus::failed)
            row->setTrailing(weblink::statusMark(r.status == LinkStatus::ok, nullptr));
        else if (r.status == LinkStatus::idle)
            row->setTrailing(nullptr);
    }
    kit::setPlainText(resultLabel_, result_.value_or(QString()));
    resultLabel_->setVisible(result_.has_value());
    // Once there is a result the button is always enabled and reads done, or start bridge after a
    // phone grant; before that it shows an ellipsis while busy and is enabled only with at least
    // one host ticked.
    if (result_) {
        action_->setText(QStringLiteral("✓  ") + (made_ && made_->transport == WebTransport::phone
                                                      ? l.webStartBridge()
                                                      : l.webDone()));
        action_->setEnabled(true);
    } else {
        action_->setText(busy_ ? QStringLiteral("…") : QStringLiteral("→  ") + l.webLetIn());
        action_->setEnabled(!busy_ && !chosen_.empty());
    }
}

void WebAccessScreen::act() {
    // busy_ blocks a second run while letIn is in flight; with no result yet, a press with no host
    // ticked does nothing.
    if (busy_) return;
    if (!result_) {
        if (!chosen_.empty()) spawn(letIn());
        return;
    }
    // The navigator, grant, relay and state are read into locals before dismiss, so the bridge
    // screen is built from values that do not depend on this screen once it has closed; the bridge
    // gets a default keep-awake.
    if (made_ && made_->transport == WebTransport::phone) {
        kit::Navigator* nav = navigator();
        const WebGrant grant = *made_;
        RelayAccess relay = *deps_.relay;
        AppState& state = state_;
        dismiss();
        if (nav) nav->open(new WebBridgeScreen(state, grant, {}, relay));
        return;
    }
    dismiss();
}

QCoro::Task<void> WebAccessScreen::letIn() {
    // alive tells, after the co_await, whether the screen still exists; busy_ and the refresh lock
    // every control before the request is built.
    kit::Mounted alive(this);
    busy_ = true;
    refresh();
    WebGrantRequest request{offer_, secrets_, {}, hours_, view_, transport_};
    // Hosts go into the request in usable_ order, filtered by chosen_.
    for (const HostPtr& h : usable_)
        if (chosen_.count(h->id)) request.hosts.push_back(h);
    // The progress callback holds a QPointer rather than this, so reports that arrive after the
    // screen is gone are dropped.
    QPointer<WebAccessScreen> self(this);
    std::function<void(const WebHostReport&)> onHost = [self](const WebHostReport& r) {
        if (!self) return;
        self->reports_[r.hostId] = r;
        self->refresh();
    };
    const WebGrantOutcome outcome =
        co_await grantWebAccess(state_, std::move(request), std::move(onHost), deps_);
    if (!alive) co_return;
    const LinkTexts l;
    // Each outcome kind becomes the result text; only a grant sets made_, which act reads to offer
    // the bridge.
    switch (outcome.kind) {
    case WebGrantOutcome::Kind::granted:
        result_ = l.webGranted(offer_.name, outcome.count);
        made_ = outcome.grant;
        break;
    case WebGrantOutcome::Kind::failed:
        result_ = describeLinkError(l.catalogue(), outcome.error);
        break;
    case WebGrantOutcome::Kind::expired:
        result_ = l.sendExpired();
        break;
    case WebGrantOutcome::Kind::noneAccepted:
        result_ = l.sendNothingAccepted();
        break;
    }
    // busy_ is cleared after result_ is set, so locked() stays true and the choices stay frozen;
    // finished follows the final refresh.
    busy_ = false;
    refresh();
    emit finished();
}

QCoro::Task<void> openWebOfferLink(QWidget* context, AppState& state, QString url, bool external) {
    const auto& l = AppLocalizations::current();
    kit::Navigator* nav = kit::Navigator::of(context);
    // Without a navigator for the context there is nowhere to open the screen, so the link is
    // ignored.
    if (!nav) co_return;
    // Errors thrown while parsing the link or deriving its secrets are shown in a message bar on
    // the context widget.
    try {
        DeviceOffer offer = DeviceOffer::parseUrl(url);
        if (!isWebOffer(offer)) co_return; // another device's offer: the sending road answers those
        LinkSecrets secrets(offer.code);
        nav->open(new WebAccessScreen(state, std::move(offer), std::move(secrets), external));
    } catch (const std::exception&) {
        kit::showMessage(context, describeLinkError(l, std::current_exception()));
    }
}
