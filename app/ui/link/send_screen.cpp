/*
 * Turns a typed code or an offer link into a DeviceOffer and opens the matching screen. The typed
 * code is fetched sealed from the relay and opened with LinkSecrets built from the code; the link
 * is parsed from its URL. Web offers go to WebAccessScreen and device offers to
 * SendToDeviceScreen. That screen keeps ticked host ids in chosen_ and per-host progress in the
 * shared marks_ map, and redraws every row from those together with busy_ and result_. send runs
 * sendToDevice once under running_, which updates marks_ and asks for redraws. Its outcome becomes
 * result_, after which the action button only closes the screen.
 */
#include "app/ui/link/send_screen.h"
#include "app/ui/link/web_access_screen.h"

#include "app/core/base/diag.h"
#include "app/core/base/spawn.h"
#include "app/core/link/relay_client.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "app/l10n/describe_link_error.h"
#include "app/l10n/texts_common.h"
#include "app/l10n/texts_link.h"
#include "app/state/app_state.h"
#include "app/state/link_send_work.h"
#include "app/ui/kit/dialog.h"
#include "app/ui/kit/icons.h"
#include "app/ui/kit/message_bar.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/overlay.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"
#include "app/ui/kit/title_bar.h"
#include "app/ui/terminal/terminal_screen_bars.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int maxContentWidth = 720;
constexpr int buttonMargin = 16;

// The code field: capitals as typed, Enter answers like "Next".
class CodeDialog : public kit::Dialog {
  public:
    // The dialog finishes with the raw field text; callers normalise it themselves.
    CodeDialog() {
        const Texts<CommonTexts, LinkTexts> l;
        setObjectName(QStringLiteral("linkCodeDialog"));
        setTitle(l.hostsSendServers());
        auto* label = kit::plainLabel(l.sendCodeLabel(), this);
        body()->addWidget(label);
        field_ = new QLineEdit(this);
        field_->setObjectName(QStringLiteral("linkCode"));
        field_->setPlaceholderText(QStringLiteral("ABCD-EFGH-JKMN"));
        field_->setMinimumWidth(280);
        // textEdited fires only for user edits, not for setText, so upper-casing here does not
        // loop. The cursor is restored because setText moves it to the end.
        connect(field_, &QLineEdit::textEdited, field_, [this](const QString& text) {
            const int at = field_->cursorPosition();
            field_->setText(text.toUpper());
            field_->setCursorPosition(at);
        });
        connect(field_, &QLineEdit::returnPressed, this, [this] { answer(); });
        body()->addWidget(field_);
        error_ = kit::plainLabel(QString(), this);
        error_->setObjectName(QStringLiteral("codeError"));
        error_->setWordWrap(true);
        kit::setTextRole(error_, kit::TextRole::error);
        error_->hide();
        body()->addWidget(error_);
        addButton(l.commonCancel(), kit::ButtonStyle::text, [this] { dismiss(); });
        addButton(l.commonNext(), kit::ButtonStyle::filled, [this] { answer(); });
        setFocusProxy(field_);
        // Queued, so focus is requested from the event loop after the constructor returns rather
        // than while the dialog is being built.
        QMetaObject::invokeMethod(field_, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
    }

  private:
    // A code that cannot be one stays in the field with the reason beneath it, to be mended.
    void answer() {
        const QString text = field_->text();
        // A code that normalises is accepted as typed; any other text keeps the dialog open.
        if (normalizeLinkCode(text)) {
            finish(text);
            return;
        }
        const LinkTexts l;
        // When a specific character rules the code out, the error names it; otherwise a general
        // invalid-code text is shown.
        const std::optional<QChar> foreign = foreignLinkCodeChar(text);
        kit::setPlainText(error_, foreign ? l.sendCodeForeignChar(*foreign) : l.sendInvalidCode());
        error_->show();
        field_->setFocus();
    }

    QLineEdit* field_;
    QLabel* error_;
};

// Picks the screen for the offer and waits on the navigator until that screen is done. It does
// nothing when context has no navigator.
QCoro::Task<void> openOfferScreen(QWidget* context, AppState& state, DeviceOffer offer, LinkSecrets secrets,
                                  bool external) {
    kit::Navigator* nav = kit::Navigator::of(context);
    if (!nav) co_return;
    if (isWebOffer(offer)) {
        // Browser keys expire on the agent; they never go the way of a device's key.
        co_await nav->pushAny(new WebAccessScreen(state, std::move(offer), std::move(secrets), external));
        co_return;
    }
    co_await nav->pushAny(new SendToDeviceScreen(state, std::move(offer), std::move(secrets), external));
}

} // namespace

QCoro::Task<void> enterLinkCode(QWidget* context, AppState& state) {
    // alive follows context across the awaits, so nothing is shown or opened after context goes
    // away.
    kit::Mounted alive(context);
    auto* dialog = new CodeDialog;
    const std::optional<QString> text = co_await kit::showDialog<QString>(context, dialog);
    // A cancelled dialog yields no text.
    if (!text || !alive) co_return;
    const LinkTexts l;
    // The dialog returns unnormalised text, so the code is normalised again before it is used for
    // the secrets.
    const std::optional<QString> code = normalizeLinkCode(*text);
    if (!code) {
        kit::showMessage(context, l.sendInvalidCode());
        co_return;
    }
    std::optional<DeviceOffer> offer;
    std::exception_ptr failure;
    // The secrets come from the normalised code; the same secrets open the sealed offer and go on
    // to the offer screen.
    LinkSecrets secrets(*code);
    try {
        const QString sealed = co_await RelayBox(state.relay()).offer(secrets);
        offer = DeviceOffer::open(secrets, sealed);
    } catch (...) {
        // The failure is kept and reported only after alive is checked, so no message appears on a
        // context that went away during the relay call.
        failure = std::current_exception();
    }
    if (!alive) co_return;
    if (failure) {
        kit::showMessage(context, describeLinkError(l.catalogue(), failure));
        co_return;
    }
    // A typed code counts as not external, so the offer screen may start with hosts already ticked
    // and shows no warning card.
    co_await openOfferScreen(context, state, std::move(*offer), secrets, false);
}

QCoro::Task<void> openDeviceLink(QWidget* context, AppState& state, QString url, bool external) {
    // A link is outside input however it came in: pasted or opened, nothing is ticked for the user.
    Q_UNUSED(external);
    std::optional<DeviceOffer> offer;
    try {
        // A URL that does not parse throws, and the user sees the described link error.
        offer = DeviceOffer::parseUrl(url);
    } catch (...) {
        kit::showMessage(context, describeLinkError(AppLocalizations::current(), std::current_exception()));
        co_return;
    }
    // The secrets are derived from the code carried inside the parsed offer.
    LinkSecrets secrets(offer->code);
    co_await openOfferScreen(context, state, std::move(*offer), secrets, true);
}

SendToDeviceScreen::SendToDeviceScreen(AppState& state, DeviceOffer offer, LinkSecrets secrets, bool external,
                                       LinkSendWork work, QWidget* parent)
    : kit::Screen(parent), state_(state), offer_(std::move(offer)), secrets_(std::move(secrets)),
      external_(external), work_(std::move(work)),
      marks_(std::make_shared<std::map<QString, LinkHostState>>()) {
    setObjectName(QStringLiteral("sendToDevice"));
    // An empty openClient marks a default-constructed LinkSendWork, which is replaced by the app's
    // own.
    if (!work_.openClient) work_ = linkSendWorkFor(state_);
    // The starting ticks come from initialLinkChoice, which also takes the external flag and the
    // jump-chain lookup.
    chosen_ = initialLinkChoice(state_.hosts, external_, [this](const Host& h) { return chain(h); });
    const Texts<CommonTexts, LinkTexts> l;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* bar = new kit::TitleBar(this);
    bar->setBackText(l.commonBack());
    // Back is ignored while a send is running, so the screen cannot leave mid-send.
    connect(bar->back(), &QToolButton::clicked, this, [this] {
        if (!busy_) dismiss();
    });
    kit::setPlainText(bar->title(), l.hostsSendServers());
    bar->title()->setObjectName(QStringLiteral("screenTitle"));
    outer->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* centre = new QHBoxLayout(page);
    auto* content = new QWidget(page);
    content->setMaximumWidth(maxContentWidth);
    centre->addWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 96); // room for the floating button
    column->setSpacing(12);

    // Only an offer that came from outside gets the warning card.
    if (external_) {
        banner_ = new QFrame(content);
        banner_->setObjectName(QStringLiteral("linkFromOutside"));
        banner_->setStyleSheet(
            QStringLiteral("#linkFromOutside { background: #f9dedc; border-radius: 12px; } "
                           "#linkFromOutside QLabel { color: #410e0b; }"));
        auto* row = new QHBoxLayout(banner_);
        row->setContentsMargins(12, 12, 12, 12);
        auto* sign = kit::plainLabel(QStringLiteral("⚠"), banner_);
        QFont big = sign->font();
        big.setPointSize(big.pointSize() + 6);
        sign->setFont(big);
        row->addWidget(sign, 0, Qt::AlignTop);
        auto* text = kit::plainLabel(l.linkFromOutside(), banner_);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        column->addWidget(banner_);
    }

    auto* header = kit::plainLabel(l.sendHeader(offer_.name), content);
    header->setObjectName(QStringLiteral("sendHeader"));
    header->setWordWrap(true);
    kit::setTextRole(header, kit::TextRole::title);
    column->addWidget(header);
    auto* subtitle = kit::plainLabel(l.sendSubtitle(), content);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);
    // Only the text before the first space of the offer key is shown; for "a b" that is "a".
    auto* keyInfo = kit::plainLabel(l.sendOfferKey(offer_.key.section(QLatin1Char(' '), 0, 0),
                                                   offerKeyFingerprint(offer_), formatLinkCode(offer_.code)),
                                    content);
    keyInfo->setObjectName(QStringLiteral("offerKey"));
    keyInfo->setWordWrap(true);
    keyInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    kit::setTextRole(keyInfo, kit::TextRole::caption);
    column->addWidget(keyInfo);

    for (const HostPtr& host : state_.hosts) {
        auto* rowWidget = new QFrame(content);
        rowWidget->setObjectName(QStringLiteral("host_") + host->id);
        auto* row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 4, 0, 4);
        auto* tick = new QCheckBox(rowWidget);
        row->addWidget(tick, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = kit::plainLabel(host->name, rowWidget);
        texts->addWidget(name);
        // A host without addresses shows an empty string after the @.
        QString line = host->user + QLatin1Char('@') + host->addresses.value(0);
        if (HostPtr jump = state_.hostById(host->jumpHostId))
            line += QStringLiteral(" · ") + l.sendVia(jump->name);
        auto* first = kit::plainLabel(line, rowWidget);
        kit::setTextRole(first, kit::TextRole::caption);
        texts->addWidget(first);
        auto* detail = kit::plainLabel({}, rowWidget);
        detail->setWordWrap(true);
        kit::setTextRole(detail, kit::TextRole::caption);
        texts->addWidget(detail);
        row->addLayout(texts, 1);
        // The mark holds a label and a spinner; redraw finds them again with findChild and shows
        // one or the other.
        auto* mark = new QWidget(rowWidget);
        auto* markLayout = new QHBoxLayout(mark);
        markLayout->setContentsMargins(0, 0, 0, 0);
        markLayout->addWidget(kit::plainLabel({}, mark));
        markLayout->addWidget(new Spinner(mark));
        row->addWidget(mark, 0, Qt::AlignTop);
        column->addWidget(rowWidget);
        // The id is copied so the click lambda does not hold on to the HostPtr.
        const QString id = host->id;
        connect(tick, &QCheckBox::clicked, this, [this, id](bool on) { setTicked(id, on); });
        // Rows exist only for the hosts present now; redraw skips hosts without a row.
        rows_[id] = Row{tick, detail, mark};
    }
    resultLabel_ = kit::plainLabel({}, content);
    resultLabel_->setObjectName(QStringLiteral("sendResult"));
    resultLabel_->setWordWrap(true);
    column->addWidget(resultLabel_);
    column->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    action_ = kit::makeButton({}, kit::ButtonStyle::filled, this);
    action_->setObjectName(QStringLiteral("sendAction"));
    // Once result_ is set the button is "Done" and ends the screen; before that it starts the send
    // as a detached task.
    connect(action_, &QPushButton::clicked, this, [this] {
        if (result_)
            finish(true);
        else
            spawn(send());
    });
    redraw();
}

SendToDeviceScreen::~SendToDeviceScreen() = default;

std::vector<HostPtr> SendToDeviceScreen::chain(const Host& host) const {
    return state_.jumpChain(host);
}

void SendToDeviceScreen::setTicked(const QString& hostId, bool ticked) {
    HostPtr host = state_.hostById(hostId);
    // The checkbox has already flipped itself on click, so a refused change still calls redraw to
    // put it back in line with chosen_.
    if (!host || busy_ || result_ || !isLinkUsable(*host, [this](const Host& h) { return chain(h); })) {
        redraw();
        return;
    }
    // tickLinkHost and untickLinkHost edit chosen_ using the same jump-chain lookup that
    // isLinkUsable uses.
    auto chainOf = [this](const Host& h) { return chain(h); };
    if (ticked)
        tickLinkHost(chosen_, *host, chainOf);
    else
        untickLinkHost(chosen_, *host, state_.hosts, chainOf);
    redraw();
}

// A host with no entry in marks_ reads as idle.
LinkStatus SendToDeviceScreen::status(const QString& hostId) const {
    auto it = marks_->find(hostId);
    return it == marks_->end() ? LinkStatus::idle : it->second.status;
}

QString SendToDeviceScreen::rowDetail(const QString& hostId) const {
    auto it = rows_.find(hostId);
    return it == rows_.end() ? QString() : it->second.detail->text();
}

// Rebuilds each row from state, not from earlier widget contents. Ticks mirror chosen_ and are
// enabled only for usable hosts while no send is running or finished. The second line and the sign
// follow the host's mark.
void SendToDeviceScreen::redraw() {
    const Texts<CommonTexts, LinkTexts> l;
    auto chainOf = [this](const Host& h) { return chain(h); };
    for (const HostPtr& host : state_.hosts) {
        auto it = rows_.find(host->id);
        if (it == rows_.end()) continue;
        const Row& row = it->second;
        const bool usable = isLinkUsable(*host, chainOf);
        row.tick->setChecked(chosen_.count(host->id) > 0);
        row.tick->setEnabled(usable && !busy_ && !result_);
        // A host not yet touched by the send gets a default LinkHostState.
        const LinkHostState mark = marks_->count(host->id) ? marks_->at(host->id) : LinkHostState{};
        QString detail;
        // The first matching case wins: an unusable host, then a failure, then a restricted
        // success, then the plain note for the host's mode.
        if (!usable)
            detail = l.sendNoPinnedKey();
        else if (mark.status == LinkStatus::failed)
            detail = mark.jumpHostName ? l.sendJumpFailed(*mark.jumpHostName)
                                       : describeError(l.catalogue(), mark.error);
        else if (mark.status == LinkStatus::ok && mark.restricted)
            detail = l.sendKeyRestricted();
        else
            detail = host->mode == SessionMode::agent ? l.hostsPersistentSessions() : l.sendPlainNote();
        kit::setPlainText(row.detail, detail);
        kit::setTextRole(row.detail,
                         mark.status == LinkStatus::failed ? kit::TextRole::error : kit::TextRole::caption);
        auto* sign = row.mark->findChild<QLabel*>();
        auto* spinner = row.mark->findChild<Spinner*>();
        // While working only the spinner shows. The sign's text is then left as it was, which is
        // why the working case sets nothing.
        spinner->setVisible(mark.status == LinkStatus::working);
        sign->setVisible(mark.status != LinkStatus::working);
        switch (mark.status) {
        case LinkStatus::idle:
            sign->setText(host->mode == SessionMode::agent ? QStringLiteral("∞") : QStringLiteral(">_"));
            sign->setStyleSheet({});
            break;
        case LinkStatus::ok:
            sign->setText(QStringLiteral("✓"));
            sign->setStyleSheet(QStringLiteral("color: #1e8e3e; font-weight: bold;"));
            break;
        case LinkStatus::failed:
            sign->setText(QStringLiteral("⚠"));
            sign->setStyleSheet(QStringLiteral("color: #d93025; font-weight: bold;"));
            break;
        case LinkStatus::working:
            break;
        }
    }
    resultLabel_->setVisible(result_.has_value());
    kit::setPlainText(resultLabel_, result_.value_or(QString()));
    if (result_)
        action_->setText(QStringLiteral("✓  ") + kit::escapeMnemonics(l.commonDone()));
    else
        action_->setText(kit::escapeMnemonics(l.sendAddDevice()));
    // After a result the button always works as "Done"; before that it needs at least one chosen
    // host and no running send.
    action_->setEnabled(result_ || (!busy_ && !chosen_.empty()));
    // The text may have changed width, so the button is placed again.
    placeButton();
}

QCoro::Task<void> SendToDeviceScreen::send() {
    // sending_ is never cleared in this code, so a screen sends at most once even after busy_
    // drops.
    if (busy_ || result_ || sending_) co_return;
    sending_ = true;
    busy_ = true;
    redraw();
    // self turns null if the screen is destroyed while the run is awaited.
    QPointer<SendToDeviceScreen> self(this);
    Diag::log(QStringLiteral("sending hosts to a device"));
    // The run holds its own copies: nothing in it points back at this screen.
    JumpChainOf chainOf = [st = QPointer<AppState>(&state_)](const Host& h) {
        return st ? st->jumpChain(h) : std::vector<HostPtr>{};
    };
    // marks_ is shared with the run, so its per-host updates land in the same map redraw reads.
    auto run = sendToDevice(
        state_.hosts, chosen_, std::move(chainOf), offer_, secrets_, work_, marks_,
        [self] {
            if (self) self->redraw();
        },
        running_.stop());
    LinkSendResult r;
    try {
        r = co_await running_.run(std::move(run));
    } catch (const nuvrel::async::Cancelled&) {
        co_return; // the screen is being destroyed
    }
    if (!self) co_return;
    const LinkTexts l;
    // Each outcome kind becomes the text shown under the hosts, and its presence switches the
    // button to "Done".
    switch (r.kind) {
    case LinkSendResult::Kind::sent:
        result_ = l.linkDone(offer_.name, r.count);
        break;
    case LinkSendResult::Kind::expired:
        result_ = l.sendExpired();
        break;
    case LinkSendResult::Kind::nothingAccepted:
        result_ = l.sendNothingAccepted();
        break;
    case LinkSendResult::Kind::deliveryFailed:
        result_ = describeLinkError(l.catalogue(), r.error);
        break;
    }
    // busy_ is cleared, but result_ now keeps the ticks disabled.
    busy_ = false;
    redraw();
}

void SendToDeviceScreen::resizeEvent(QResizeEvent* event) {
    kit::Screen::resizeEvent(event);
    // The button is not in a layout, so it is moved by hand on every resize.
    placeButton();
}

void SendToDeviceScreen::placeButton() {
    action_->adjustSize();
    // The button is pinned to the bottom-right corner. For example, in a 400 by 600 screen a 150
    // by 40 button lands at 234, 544. raise keeps it above the scroll area.
    action_->move(width() - action_->width() - buttonMargin, height() - action_->height() - buttonMargin);
    action_->raise();
}
