/*
 * Drives a LinkReceiver and shows its phase on one of four stacked pages: waiting, the code, a
 * problem, or the review of what arrived. redraw runs on every receiver change and language
 * change; it refreshes every text and then picks the page from the phase. When a delivery first
 * arrives, buildReview plans the merge with planLinkedHosts and creates one checkbox per plan
 * step; plan_ and boxes_ share indices. reviewTicked keeps ticks consistent along jump-host
 * chains. acceptSelected hands the chosen received ids to addLinkedHosts and finishes with the
 * host it returns.
 */
#include "app/ui/link/show_link_screen.h"

#include "app/core/base/device_label.h"
#include "app/core/base/spawn.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "app/l10n/describe_link_error.h"
#include "app/l10n/texts_common.h"
#include "app/l10n/texts_errors.h"
#include "app/l10n/texts_link.h"
#include "app/state/app_state.h"
#include "app/state/linked_hosts.h"
#include "app/ui/kit/message_bar.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"
#include "app/ui/kit/title_bar.h"
#include "app/ui/link/qr_code_view.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int qrSize = 260;
constexpr int qrMargin = 12;
constexpr int codePointSize = 28;
constexpr int columnWidth = 560;

// The values are the stack indices; the pages are inserted in this same order, so view() and
// setCurrentIndex agree.
enum Page { waitingPage, codePage, problemPage, reviewPage };

QLabel* label(QWidget* parent, kit::TextRole role = kit::TextRole::body, bool centred = true) {
    auto* l = kit::plainLabel({}, parent);
    kit::setTextRole(l, role);
    l->setWordWrap(true);
    if (centred) l->setAlignment(Qt::AlignHCenter);
    return l;
}

QProgressBar* spinner(QWidget* parent, int width) {
    auto* bar = new QProgressBar(parent);
    // A 0..0 range turns the progress bar into an endless busy indicator.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(width, 6);
    return bar;
}

// For example, user "a", first address "h" and port 22 give "a@h:22". A host without addresses
// gives "a@:22".
QString endpoint(const Host& h) {
    return h.user + QLatin1Char('@') + h.addresses.value(0) + QLatin1Char(':') + QString::number(h.port);
}

} // namespace

// The first line gives the name and endpoint and the second the fingerprint, which is empty when
// there is none. The third line depends on the step: a new server whose jump host is missing, a
// new server, a saved server left unchanged, or a saved server the delivery fills in.
QString reviewText(const LinkMergeStep& step) {
    const LinkTexts l;
    const Host& r = *step.received;
    QStringList lines{r.name + QStringLiteral("  ·  ") + endpoint(r), r.fingerprint.value_or(QString())};
    if (!step.saved && step.jumpMissing) {
        lines << l.linkReviewNoJump();
    } else if (!step.saved) {
        lines << l.linkReviewNew();
    } else if (!step.changesSaved()) {
        lines << l.linkReviewSame(step.saved->name);
    } else {
        QStringList what;
        if (step.takesSession) what << l.linkReviewSession(*r.lastSessionId);
        if (step.takesTemplates) what << l.linkReviewTemplates();
        lines << l.linkReviewFills(step.saved->name) + QLatin1Char(' ') + what.join(QStringLiteral(", "));
    }
    return lines.join(QLatin1Char('\n'));
}

QString linkCountdown(qint64 seconds) {
    // Minutes, then seconds padded to two digits; for example, 125 gives "2:05".
    return QString::number(seconds / 60) + QLatin1Char(':') +
           QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

ShowLinkScreen::ShowLinkScreen(AppState& state, std::optional<LinkReceiver::Options> options, QWidget* parent)
    : kit::Screen(parent), state_(state),
      receiver_(new LinkReceiver(
          sessionDeviceLabel(), state.devicePublicKey(),
          options ? std::move(*options) : LinkReceiver::Options{.relay = state.relay()}, this)),
      pages_(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("showLink"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* bar = new kit::TitleBar(this);
    bar->setBackText(CommonTexts().commonBack());
    connect(bar->back(), &QToolButton::clicked, this, [this] { leave(); });
    title_ = bar->title();
    title_->setObjectName(QStringLiteral("screenTitle"));
    outer->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* holder = new QWidget(scroll);
    auto* centre = new QHBoxLayout(holder);
    pages_->setMaximumWidth(columnWidth);
    centre->addWidget(pages_);
    scroll->setWidget(holder);
    outer->addWidget(scroll, 1);

    // Waiting for the mailbox.
    auto* waitingPageWidget = new QWidget(pages_);
    auto* wl = new QVBoxLayout(waitingPageWidget);
    wl->addStretch(1);
    wl->addWidget(spinner(waitingPageWidget, 120), 0, Qt::AlignHCenter);
    wl->addStretch(2);

    // The code.
    auto* codePageWidget = new QWidget(pages_);
    auto* cl = new QVBoxLayout(codePageWidget);
    cl->setSpacing(12);
    scanHint_ = label(codePageWidget);
    qr_ = new QrCodeView(qrSize, qrMargin, codePageWidget);
    qr_->setObjectName(QStringLiteral("linkQr"));
    noCamera_ = label(codePageWidget);
    code_ = label(codePageWidget);
    code_->setObjectName(QStringLiteral("linkCode"));
    code_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The theme's style sheet sets label fonts, so the code's own font goes in as a style sheet too.
    code_->setStyleSheet(
        QStringLiteral("font-family: \"%1\", monospace; font-size: %2pt; letter-spacing: 2px;")
            .arg(QFontDatabase::systemFont(QFontDatabase::FixedFont).family())
            .arg(codePointSize));
    validFor_ = label(codePageWidget);
    validFor_->setObjectName(QStringLiteral("linkValidFor"));
    waiting_ = label(codePageWidget, kit::TextRole::caption);
    waiting_->setWordWrap(false);
    note_ = label(codePageWidget, kit::TextRole::caption);
    cl->addWidget(scanHint_);
    cl->addWidget(qr_, 0, Qt::AlignHCenter);
    cl->addWidget(noCamera_);
    cl->addWidget(code_);
    cl->addWidget(validFor_);
    auto* waitRow = new QHBoxLayout;
    waitRow->addStretch(1);
    waitRow->addWidget(spinner(codePageWidget, 40));
    waitRow->addWidget(waiting_);
    waitRow->addStretch(1);
    cl->addLayout(waitRow);
    cl->addWidget(note_);
    cl->addStretch(1);

    // An error or the expiry.
    auto* problemPageWidget = new QWidget(pages_);
    auto* pl = new QVBoxLayout(problemPageWidget);
    pl->addStretch(1);
    pl->setSpacing(12);
    // Without a code the page still says what it is for and what the phone will do.
    purpose_ = label(problemPageWidget);
    purpose_->setObjectName(QStringLiteral("linkPurpose"));
    problem_ = label(problemPageWidget);
    problem_->setObjectName(QStringLiteral("linkProblem"));
    problemPhone_ = label(problemPageWidget);
    problemPhone_->setObjectName(QStringLiteral("linkProblemPhone"));
    problemNote_ = label(problemPageWidget, kit::TextRole::caption);
    newCode_ = kit::makeButton({}, kit::ButtonStyle::filled, problemPageWidget);
    newCode_->setObjectName(QStringLiteral("newCode"));
    // A new code restarts the same receiver; its changed signal then moves the page on.
    connect(newCode_, &QPushButton::clicked, this, [this] { receiver_->start(); });
    pl->addWidget(purpose_);
    pl->addWidget(problem_);
    pl->addWidget(newCode_, 0, Qt::AlignHCenter);
    pl->addWidget(problemPhone_);
    pl->addWidget(problemNote_);
    pl->addStretch(2);

    // The review of what arrived.
    auto* reviewPageWidget = new QWidget(pages_);
    auto* rl = new QVBoxLayout(reviewPageWidget);
    rl->setSpacing(10);
    reviewTitle_ = label(reviewPageWidget, kit::TextRole::title, false);
    reviewHint_ = label(reviewPageWidget, kit::TextRole::body, false);
    reviewList_ = new QVBoxLayout;
    mergeError_ = label(reviewPageWidget, kit::TextRole::error, false);
    mergeError_->setObjectName(QStringLiteral("mergeError"));
    mergeError_->hide();
    decline_ = kit::makeButton({}, kit::ButtonStyle::text, reviewPageWidget);
    decline_->setObjectName(QStringLiteral("decline"));
    accept_ = kit::makeButton({}, kit::ButtonStyle::filled, reviewPageWidget);
    accept_->setObjectName(QStringLiteral("accept"));
    connect(decline_, &QPushButton::clicked, this, [this] { decline(); });
    connect(accept_, &QPushButton::clicked, this, [this] { spawn(acceptSelected()); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(decline_);
    buttons->addWidget(accept_);
    rl->addWidget(reviewTitle_);
    rl->addWidget(reviewHint_);
    rl->addLayout(reviewList_);
    rl->addWidget(mergeError_);
    rl->addLayout(buttons);
    rl->addStretch(1);

    pages_->insertWidget(waitingPage, waitingPageWidget);
    pages_->insertWidget(codePage, codePageWidget);
    pages_->insertWidget(problemPage, problemPageWidget);
    pages_->insertWidget(reviewPage, reviewPageWidget);

    // Every receiver change re-runs redraw, which derives the whole page from the receiver's
    // phase.
    connect(receiver_, &LinkReceiver::changed, this, [this] { redraw(); });
    // The first redraw fills the texts before start sets the receiver going.
    redraw();
    receiver_->start();
}

ShowLinkScreen::~ShowLinkScreen() = default;

ShowLinkScreen::View ShowLinkScreen::view() const {
    switch (pages_->currentIndex()) {
    case codePage:
        return View::code;
    case problemPage:
        return View::problem;
    case reviewPage:
        return View::review;
    // Any index other than the code, problem and review pages, including none, reads as waiting.
    default:
        return View::waiting;
    }
}

// Every text is set on each call, so a language change rewrites the whole screen.
void ShowLinkScreen::redraw() {
    const Texts<ErrorTexts, LinkTexts> l;
    kit::setPlainText(title_, l.linkTitle());
    kit::setPlainText(scanHint_, l.linkScanHint());
    kit::setPlainText(noCamera_, l.linkNoCamera());
    kit::setPlainText(waiting_, l.linkWaiting());
    kit::setPlainText(note_, l.linkPasswordsNote());
    kit::setPlainText(purpose_, l.linkPurpose());
    kit::setPlainText(problemPhone_, l.linkProblemPhoneHint());
    kit::setPlainText(problemNote_, l.linkPasswordsNote());
    newCode_->setText(QStringLiteral("⟳  ") + kit::escapeMnemonics(l.linkNewCode()));
    kit::setPlainText(reviewHint_, l.linkReviewHint());
    accept_->setText(kit::escapeMnemonics(l.linkReviewAccept()));
    decline_->setText(kit::escapeMnemonics(l.linkReviewDecline()));

    switch (receiver_->phase()) {
    case LinkReceiver::Phase::opening:
        pages_->setCurrentIndex(waitingPage);
        break;
    case LinkReceiver::Phase::waiting: {
        const LinkWindow* w = receiver_->window();
        qr_->setText(w->offer.toUrl());
        kit::setPlainText(code_, formatLinkCode(w->secrets.code));
        // The time shown is whatever secondsLeft returns when redraw runs.
        kit::setPlainText(validFor_, l.linkValidFor(linkCountdown(receiver_->secondsLeft())));
        pages_->setCurrentIndex(codePage);
        break;
    }
    case LinkReceiver::Phase::expired:
        kit::setPlainText(problem_, l.linkErrorExpired());
        pages_->setCurrentIndex(problemPage);
        break;
    case LinkReceiver::Phase::failed:
        kit::setPlainText(problem_, describeLinkError(l.catalogue(), receiver_->error()));
        pages_->setCurrentIndex(problemPage);
        break;
    case LinkReceiver::Phase::received:
        // buildReview runs once per delivery. It can finish the screen when nothing was sent,
        // hence the isMounted check before the review is filled.
        if (!reviewBuilt_) buildReview();
        if (!isMounted()) break;
        kit::setPlainText(reviewTitle_, l.linkReviewTitle(receiver_->delivery()->from));
        // boxes_[i] and plan_[i] describe the same received host.
        for (size_t i = 0; i < boxes_.size(); ++i)
            boxes_[i]->setText(kit::escapeMnemonics(reviewText(plan_[i])));
        pages_->setCurrentIndex(reviewPage);
        break;
    }
}

void ShowLinkScreen::buildReview() {
    // The flag is set first, so a redraw during the work below does not build the list twice.
    reviewBuilt_ = true;
    const LinkDelivery& d = *receiver_->delivery();
    const LinkTexts l;
    if (d.hosts.empty()) {
        // Nothing to look at: the sender chose no servers.
        kit::showMessage(messageContext(), l.linkReceived(0, d.from));
        finish(HostPtr());
        return;
    }
    plan_ = planLinkedHosts(state_.hosts, d.hosts);
    for (size_t i = 0; i < plan_.size(); ++i) {
        const LinkMergeStep& step = plan_[i];
        auto* box = new QCheckBox(pages_->widget(reviewPage));
        box->setObjectName(QStringLiteral("reviewServer"));
        // New servers are ticked; a change to a saved server (a session to open, templates with start
        // commands) waits for the user's own tick; an unchanged match has nothing to accept. A new server
        // whose jump host did not come along cannot be added as sent.
        const bool broken = !step.saved && step.jumpMissing;
        // For example, a new server with its jump host present starts ticked and enabled. A saved
        // server with changes starts unticked but enabled. An unchanged saved match, or a new
        // server missing its jump host, is unticked and disabled.
        box->setChecked(!step.saved && !broken);
        box->setEnabled((!step.saved && !broken) || step.changesSaved());
        // The index is captured so the handler can find both the plan step and its box.
        connect(box, &QCheckBox::clicked, this, [this, i](bool on) { reviewTicked(i, on); });
        reviewList_->addWidget(box);
        boxes_.push_back(box);
    }
}

// Follows the received jumpHostId links from a new server through the other plan steps. The walk
// stops at a step not in the plan, at a saved one, or at a repeat, so a cycle ends it. For
// example, if A jumps via B and B via a saved C, A's chain is [B]. A saved step has an empty
// chain.
std::vector<size_t> ShowLinkScreen::reviewChain(size_t i) const {
    std::vector<size_t> chain;
    std::optional<QString> jump = plan_[i].saved ? std::nullopt : plan_[i].received->jumpHostId;
    while (jump) {
        auto it = std::find_if(plan_.begin(), plan_.end(),
                               [&](const LinkMergeStep& s) { return s.received->id == *jump; });
        if (it == plan_.end() || it->saved) break; // a saved jump host is there already
        const size_t at = size_t(it - plan_.begin());
        if (at == i || std::find(chain.begin(), chain.end(), at) != chain.end()) break;
        chain.push_back(at);
        jump = it->received->jumpHostId;
    }
    return chain;
}

// Ticking a new server takes its new jump hosts along; unticking one drops the new servers behind it.
void ShowLinkScreen::reviewTicked(size_t i, bool on) {
    // Saved servers bring no new jump hosts along, so ticking them changes nothing else.
    if (plan_[i].saved) return;
    if (on) {
        // Only enabled boxes are ticked, so a server that cannot be added stays unticked.
        for (size_t j : reviewChain(i))
            if (boxes_[j]->isEnabled()) boxes_[j]->setChecked(true);
        return;
    }
    // Every server whose chain contains i loses its tick. For example, if A jumps via B, unticking
    // B unticks A.
    for (size_t k = 0; k < plan_.size(); ++k) {
        const std::vector<size_t> chain = reviewChain(k);
        if (std::find(chain.begin(), chain.end(), i) != chain.end()) boxes_[k]->setChecked(false);
    }
}

QCoro::Task<void> ShowLinkScreen::acceptSelected() {
    if (merging_ || !receiver_->delivery()) co_return;
    std::set<QString> chosen;
    // Unchanged saved matches are always included, even though their boxes are disabled and
    // unticked.
    for (size_t i = 0; i < plan_.size(); ++i)
        if (boxes_[i]->isChecked() || (plan_[i].saved && !plan_[i].changesSaved()))
            chosen.insert(plan_[i].received->id);
    // The count covers enabled ticked boxes: new servers and saved ones whose changes were ticked.
    const int added = int(std::count_if(boxes_.begin(), boxes_.end(),
                                        [](QCheckBox* b) { return b->isEnabled() && b->isChecked(); }));
    const QString from = receiver_->delivery()->from;
    // merging_ and the disabled button keep a second click from starting another merge.
    merging_ = true;
    accept_->setEnabled(false);
    QPointer<ShowLinkScreen> self(this);
    try {
        std::vector<HostPtr> received = receiver_->delivery()->hosts;
        std::optional<std::set<QString>> merged = std::move(chosen);
        const HostPtr first = co_await addLinkedHosts(state_, std::move(received), std::move(merged));
        // The screen may have gone during the merge; then nothing is touched.
        if (!self || !isMounted()) co_return;
        merging_ = false;
        kit::showMessage(messageContext(),
                         added > 0 ? LinkTexts().linkReceived(added, from) : LinkTexts().linkDeclined());
        // The screen finishes with the host addLinkedHosts returned.
        finish(first);
    } catch (...) {
        if (!self) co_return;
        // The received list stays, so the merge can be tried again.
        merging_ = false;
        // The button comes back so the user can press accept again.
        accept_->setEnabled(true);
        kit::setPlainText(mergeError_, describeError(AppLocalizations::current(), std::current_exception()));
        mergeError_->show();
    }
}

void ShowLinkScreen::decline() {
    // The message goes to the navigator when there is one, so it outlives the screen.
    kit::showMessage(messageContext(), LinkTexts().linkDeclined());
    leave();
}

void ShowLinkScreen::leave() {
    // The receiver is closed before the screen is dismissed, both on decline and on back.
    receiver_->close();
    dismiss();
}

// The navigator is preferred, so messages shown just before finish or dismiss stay visible.
QWidget* ShowLinkScreen::messageContext() {
    if (kit::Navigator* nav = navigator()) return nav;
    return this;
}

void ShowLinkScreen::changeEvent(QEvent* event) {
    kit::Screen::changeEvent(event);
    // A language change re-runs redraw, which rewrites every text.
    if (event->type() == QEvent::LanguageChange) redraw();
}
