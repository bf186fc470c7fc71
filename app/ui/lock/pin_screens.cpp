/*
 * Builds the lock screens and the two PIN dialogs from PinEntry and kit widgets. PinLockScreen
 * stacks two views, the entry and the reset question, and showResetQuestion switches between them.
 * Its unlocked signal comes either from the entry's own unlocked signal or from a reset callback
 * that finished without throwing. SetPinDialog checks its two fields locally, then awaits
 * PinLock::set with busy_ raised so that sync disables every control. The free show functions hand
 * each dialog to the kit overlay and turn its optional answer into a bool.
 */
#include "app/ui/lock/pin_screens.h"

#include "app/core/base/spawn.h"
#include "app/core/lock/pin_lock.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "app/l10n/texts_common.h"
#include "app/l10n/texts_lock.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/overlay.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"
#include "app/ui/lock/pin_entry.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

constexpr int iconSize = 64;
// Upper bound of the width of centred content; the dialogs are fixed at this plus 48, that is 408
// pixels.
constexpr int contentWidth = 360;
constexpr int margin = 24;

// A label in the title role, centred and wrapping; its text is set later by retranslate.
QLabel* heading(QWidget* parent) {
    QLabel* l = kit::plainLabel({}, parent);
    kit::setTextRole(l, kit::TextRole::title);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    return l;
}

// Centres `content` (at most 360 wide) in a scrolling area that fills `outer`.
void centre(QWidget* outer, QWidget* content) {
    auto* scroll = new QScrollArea(outer);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* area = new QWidget(scroll);
    auto* grid = new QVBoxLayout(area);
    grid->setContentsMargins(margin, margin, margin, margin);
    // The stretches above and below the row centre the content vertically; once the content is
    // taller than the viewport, the scroll area scrolls instead.
    grid->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    content->setParent(area);
    content->setMaximumWidth(contentWidth);
    // std::min(360, 280) is 280, so the content never gets narrower than 280 pixels, and any
    // viewport narrower than that plus the margins scrolls sideways.
    content->setMinimumWidth(std::min(contentWidth, 280));
    // Stretch factors of 1, 4 and 1 split the spare width until the content reaches its 360
    // maximum; after that, the side stretches take the rest.
    row->addWidget(content, 4);
    row->addStretch(1);
    grid->addLayout(row);
    grid->addStretch(1);
    scroll->setWidget(area);
    // `outer` must not already have a layout, because Qt refuses to install a second one; the zero
    // margins let the scroll area fill it edge to edge.
    auto* layout = new QVBoxLayout(outer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

} // namespace

LockIcon::LockIcon(QWidget* parent) : QWidget(parent) {
    setFixedSize(iconSize, iconSize);
}

// Every coordinate is a fraction of the widget size, so the drawing follows iconSize; at 64 pixels
// the pen is 0.09 × 64 = 5.76 wide.
void LockIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = palette().color(QPalette::Highlight);
    const qreal w = width(), h = height();
    QPen pen(c, w * 0.09);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree: a start of 0 and a span of 2880 draw the upper half of
    // the ellipse as the shackle.
    p.drawArc(QRectF(w * 0.3, h * 0.12, w * 0.4, h * 0.46), 0, 180 * 16);
    // The arc's rectangle spans 0.12 to 0.58 in height, so its ends lie at 0.35; the legs run from
    // there to 0.45, just inside the body's top at 0.44.
    p.drawLine(QPointF(w * 0.3, h * 0.35), QPointF(w * 0.3, h * 0.45));
    p.drawLine(QPointF(w * 0.7, h * 0.35), QPointF(w * 0.7, h * 0.45));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(w * 0.18, h * 0.44, w * 0.64, h * 0.46), w * 0.08, w * 0.08);
    // The keyhole is filled with the window colour; against the auto-filled background it reads as
    // a hole.
    p.setBrush(palette().color(QPalette::Window));
    p.drawEllipse(QPointF(w * 0.5, h * 0.64), w * 0.06, w * 0.06);
}

PinLockScreen::PinLockScreen(PinLock& pinLock, LockReset onReset, QWidget* parent, bool resetFirst)
    : QWidget(parent), onReset_(std::move(onReset)), views_(new QStackedWidget) {
    setObjectName(QStringLiteral("pinLockScreen"));
    setAutoFillBackground(true);
    auto* normal = new QWidget(views_);
    auto* n = new QVBoxLayout(normal);
    n->setSpacing(16);
    n->addWidget(new LockIcon(normal), 0, Qt::AlignHCenter);
    title_ = heading(normal);
    n->addWidget(title_);
    entry_ = new PinEntry(pinLock, false, normal);
    n->addWidget(entry_);
    forgot_ = kit::makeButton({}, kit::ButtonStyle::text, normal);
    forgot_->setObjectName(QStringLiteral("pinForgot"));
    n->addWidget(forgot_, 0, Qt::AlignHCenter);

    auto* confirm = new QWidget(views_);
    auto* c = new QVBoxLayout(confirm);
    c->setSpacing(16);
    resetHeading_ = heading(confirm);
    resetText_ = kit::plainLabel({}, confirm);
    resetText_->setWordWrap(true);
    resetError_ = kit::plainLabel({}, confirm);
    resetError_->setObjectName(QStringLiteral("resetError"));
    resetError_->setWordWrap(true);
    kit::setTextRole(resetError_, kit::TextRole::error);
    resetError_->hide();
    reset_ = kit::makeButton({}, kit::ButtonStyle::danger, confirm);
    reset_->setObjectName(QStringLiteral("pinReset"));
    cancelReset_ = kit::makeButton({}, kit::ButtonStyle::text, confirm);
    cancelReset_->setObjectName(QStringLiteral("pinResetCancel"));
    c->addWidget(resetHeading_);
    c->addWidget(resetText_);
    c->addWidget(resetError_);
    c->addWidget(reset_);
    c->addWidget(cancelReset_, 0, Qt::AlignHCenter);
    // The order of these two lines fixes the normal view at index 0 and the confirmation at index
    // 1; confirmingReset and showResetQuestion depend on it.
    views_->addWidget(normal);
    views_->addWidget(confirm);
    centre(this, views_);

    connect(entry_, &PinEntry::unlocked, this, &PinLockScreen::unlocked);
    connect(forgot_, &QPushButton::clicked, this, [this] { showResetQuestion(true); });
    connect(cancelReset_, &QPushButton::clicked, this, [this] { showResetQuestion(false); });
    // spawn runs the task detached; reset itself ignores clicks while a reset is in progress.
    connect(reset_, &QPushButton::clicked, this, [this] { spawn(reset()); });
    retranslate();
    // With resetFirst there is no PIN to go back to, so Cancel is hidden; showResetQuestion then
    // focuses the view itself instead of Cancel.
    cancelReset_->setVisible(!resetFirst);
    showResetQuestion(resetFirst);
}

bool PinLockScreen::confirmingReset() const {
    // Index 1 is the confirmation view added second in the constructor.
    return views_->currentIndex() == 1;
}

void PinLockScreen::showResetQuestion(bool on) {
    views_->setCurrentIndex(on ? 1 : 0);
    // Each switch drops an error left by an earlier failed reset.
    resetError_->hide();
    if (!on) {
        entry_->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Whatever hid the link would pass the focus on to the red button: Enter or Space there removes the keys.
    if (!cancelReset_->isHidden())
        cancelReset_->setFocus(Qt::OtherFocusReason);
    else
        views_->currentWidget()->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<void> PinLockScreen::reset() {
    // resetting_ stops a second reset while the first is awaited; without a callback the button
    // does nothing.
    if (resetting_ || !onReset_) co_return;
    // The screen can be destroyed while onReset_ runs; alive is checked before any member is
    // touched again.
    kit::Mounted alive(this);
    resetting_ = true;
    // Both buttons stay disabled during the await, so neither a second reset nor a cancel can
    // start meanwhile.
    reset_->setEnabled(false);
    cancelReset_->setEnabled(false);
    QString failure;
    // Only std::exception is turned into a message; anything else thrown propagates out of the
    // task.
    try {
        co_await onReset_();
    } catch (const std::exception& e) {
        failure = describeError(AppLocalizations::current(), e);
    }
    if (!alive) co_return;
    resetting_ = false;
    reset_->setEnabled(true);
    cancelReset_->setEnabled(true);
    // An empty failure means the callback returned normally, so the screen reports itself
    // unlocked.
    if (failure.isEmpty()) {
        emit unlocked();
        co_return;
    }
    // Still locked: what is left of the lock keeps the screens behind it.
    kit::setPlainText(resetError_, failure);
    resetError_->show();
}

void PinLockScreen::retranslate() {
    const Texts<CommonTexts, LockTexts> l;
    // The title is a fixed string that no language change alters.
    kit::setPlainText(title_, QStringLiteral("Nuvrel SSH"));
    forgot_->setText(l.pinForgot());
    kit::setPlainText(resetHeading_, l.pinResetTitle());
    kit::setPlainText(resetText_, l.pinResetText());
    reset_->setText(l.pinResetConfirm());
    cancelReset_->setText(l.commonCancel());
}

void PinLockScreen::changeEvent(QEvent* event) {
    // Texts are read again on each language change, before the base class handles the event.
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// offerPin chooses the visible set: either the unavailable message with "set a PIN", or the Unlock
// button alone.
SystemLockScreen::SystemLockScreen(QWidget* parent, bool offerPin) : QWidget(parent) {
    setObjectName(QStringLiteral("systemLockScreen"));
    setAutoFillBackground(true);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(16);
    layout->addWidget(new LockIcon(content), 0, Qt::AlignHCenter);
    title_ = heading(content);
    layout->addWidget(title_);
    unavailable_ = kit::plainLabel({}, content);
    unavailable_->setObjectName(QStringLiteral("systemUnlockUnavailable"));
    unavailable_->setWordWrap(true);
    unavailable_->setAlignment(Qt::AlignHCenter);
    unavailable_->setVisible(offerPin);
    layout->addWidget(unavailable_);
    unlock_ = kit::makeButton({}, kit::ButtonStyle::filled, content);
    unlock_->setObjectName(QStringLiteral("systemUnlock"));
    unlock_->setVisible(!offerPin);
    layout->addWidget(unlock_, 0, Qt::AlignHCenter);
    setPin_ = kit::makeButton({}, kit::ButtonStyle::filled, content);
    setPin_->setObjectName(QStringLiteral("systemSetPin"));
    setPin_->setVisible(offerPin);
    layout->addWidget(setPin_, 0, Qt::AlignHCenter);
    centre(this, content);
    // The screen only forwards clicks as signals; the verification and the PIN setup are left to
    // whoever listens.
    connect(unlock_, &QPushButton::clicked, this, &SystemLockScreen::unlockRequested);
    connect(setPin_, &QPushButton::clicked, this, &SystemLockScreen::setPinRequested);
    retranslate();
}

void SystemLockScreen::retranslate() {
    const LockTexts l;
    kit::setPlainText(title_, QStringLiteral("Nuvrel SSH"));
    kit::setPlainText(unavailable_, l.systemUnlockUnavailable());
    unlock_->setText(l.pinUnlock());
    setPin_->setText(l.pinSetTitle());
}

void SystemLockScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

SetPinDialog::SetPinDialog(PinLock& pinLock, QWidget* parent) : kit::Dialog({}, parent), pinLock_(pinLock) {
    setObjectName(QStringLiteral("setPinDialog"));
    const Texts<CommonTexts, LockTexts> l;
    setTitle(l.pinSetTitle());
    auto* choice = new QHBoxLayout;
    choice->setSpacing(0);
    pinChoice_ = kit::makeButton(l.pinChoicePin(), kit::ButtonStyle::outlined, this);
    passwordChoice_ = kit::makeButton(l.pinChoicePassword(), kit::ButtonStyle::outlined, this);
    pinChoice_->setObjectName(QStringLiteral("pinChoicePin"));
    passwordChoice_->setObjectName(QStringLiteral("pinChoicePassword"));
    // The group is exclusive, so checking one choice unchecks the other; sync still sets both
    // explicitly from numeric_.
    auto* group = new QButtonGroup(this);
    for (QPushButton* b : {pinChoice_, passwordChoice_}) {
        b->setCheckable(true);
        group->addButton(b);
        choice->addWidget(b, 1);
    }
    body()->addLayout(choice);
    firstLabel_ = kit::plainLabel({}, this);
    first_ = new SecretField(true, this);
    first_->setObjectName(QStringLiteral("pinFirst"));
    repeatLabel_ = kit::plainLabel(l.pinRepeat(), this);
    repeat_ = new SecretField(true, this);
    repeat_->setObjectName(QStringLiteral("pinRepeat"));
    error_ = kit::plainLabel({}, this);
    error_->setObjectName(QStringLiteral("setPinError"));
    error_->setWordWrap(true);
    kit::setTextRole(error_, kit::TextRole::error);
    auto* bar = new QProgressBar(this);
    // A range of 0 to 0 makes the bar an indeterminate busy indicator with no value to update.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumHeight(4);
    progress_ = bar;
    for (QWidget* w :
         std::initializer_list<QWidget*>{firstLabel_, first_, repeatLabel_, repeat_, error_, bar})
        body()->addWidget(w);
    cancel_ = addAnswer(l.commonCancel(), kit::ButtonStyle::text, false);
    save_ = addButton(l.commonSave(), kit::ButtonStyle::filled, [this] { spawn(save()); });
    connect(pinChoice_, &QPushButton::clicked, this, [this] { setNumeric(true); });
    connect(passwordChoice_, &QPushButton::clicked, this, [this] { setNumeric(false); });
    // Enter in the repeat field saves as the button does; save ignores it while busy.
    connect(repeat_, &QLineEdit::returnPressed, this, [this] { spawn(save()); });
    setFixedWidth(contentWidth + 48);
    // The first sync marks PIN as chosen, hides the progress bar and hides the still empty error.
    sync();
}

void SetPinDialog::setNumeric(bool numeric) {
    // A switch while storing is ignored, so the kind of entry cannot change under the running
    // save.
    if (busy_) return;
    const bool changed = numeric != numeric_;
    numeric_ = numeric;
    if (changed) {
        // New fields: nothing typed for one kind of entry survives into the other.
        first_->clear();
        repeat_->clear();
        first_->setNumeric(numeric);
        repeat_->setNumeric(numeric);
        showError({});
    }
    // Choosing the kind already selected still re-syncs and refocuses the first field, without
    // clearing anything.
    sync();
    first_->setFocus(Qt::OtherFocusReason);
}

void SetPinDialog::showError(const QString& text) {
    kit::setPlainText(error_, text);
    error_->setVisible(!text.isEmpty());
}

void SetPinDialog::sync() {
    const LockTexts l;
    pinChoice_->setChecked(numeric_);
    passwordChoice_->setChecked(!numeric_);
    kit::setButtonStyle(pinChoice_, numeric_ ? kit::ButtonStyle::filled : kit::ButtonStyle::outlined);
    kit::setButtonStyle(passwordChoice_, numeric_ ? kit::ButtonStyle::outlined : kit::ButtonStyle::filled);
    kit::setPlainText(firstLabel_, numeric_ ? l.pinFieldPin() : l.pinFieldPassword());
    // All the inputs and both answer buttons follow busy_, so nothing can be edited or closed
    // while PinLock::set is awaited.
    for (QWidget* w :
         std::initializer_list<QWidget*>{pinChoice_, passwordChoice_, first_, repeat_, save_, cancel_})
        w->setEnabled(!busy_);
    progress_->setVisible(busy_);
    // sync only ever hides the error; showing it is left to showError, which decides visibility
    // from the text.
    if (error_->text().isEmpty()) error_->hide();
}

QCoro::Task<void> SetPinDialog::save() {
    if (busy_) co_return;
    const LockTexts l;
    const QString entry = first_->text();
    // validate returns a code only on failure; "pinLength" picks the PIN rule and any other code
    // the password rule.
    if (const auto code = PinLock::validate(entry, numeric_)) {
        showError(*code == QLatin1String("pinLength") ? l.pinLengthRule() : l.passwordLengthRule());
        co_return;
    }
    // The length is checked before the match, so a short entry reports the length rule even when
    // the repeat differs.
    if (entry != repeat_->text()) {
        showError(l.pinEntriesDiffer());
        co_return;
    }
    kit::Mounted alive(this);
    busy_ = true;
    // The earlier error is cleared before the await, so only this attempt's result is shown.
    showError({});
    sync();
    QString failure;
    try {
        co_await pinLock_.set(entry, numeric_);
    } catch (const std::exception& e) {
        failure = describeError(AppLocalizations::current(), e);
    }
    if (!alive) co_return;
    busy_ = false;
    if (failure.isEmpty()) {
        // finish(true) is the answer that showSetPinDialog turns into true.
        finish(true);
        co_return;
    }
    // On failure, both fields keep their text, so the user can retry without typing again.
    showError(failure);
    sync();
}

VerifyPinDialog::VerifyPinDialog(PinLock& pinLock, QWidget* parent)
    : kit::Dialog(LockTexts().pinVerifyTitle(), parent), entry_(new PinEntry(pinLock, true, this)) {
    setObjectName(QStringLiteral("verifyPinDialog"));
    body()->addWidget(entry_);
    addAnswer(CommonTexts().commonCancel(), kit::ButtonStyle::text, false);
    connect(entry_, &PinEntry::unlocked, this, [this] { finish(true); });
    setFixedWidth(contentWidth + 48);
}

namespace {

QCoro::Task<bool> answer(QCoro::Task<std::optional<bool>> shown) {
    // An empty optional, meaning the dialog closed without an answer, becomes false.
    co_return (co_await std::move(shown)).value_or(false);
}

} // namespace

QCoro::Task<bool> showSetPinDialog(QWidget* context, PinLock& pinLock) {
    // The unique_ptr deletes the dialog if showDialog throws; ownership is released only once
    // showDialog has returned.
    auto dialog = std::make_unique<SetPinDialog>(pinLock);
    // Only its own buttons close it: a click beside it must not end it while the new entry is stored.
    auto shown = kit::showDialog<bool>(context, dialog.get(), {.dismissible = false});
    dialog.release(); // owned by its overlay now
    return answer(std::move(shown));
}

QCoro::Task<bool> showVerifyPinDialog(QWidget* context, PinLock& pinLock) {
    auto dialog = std::make_unique<VerifyPinDialog>(pinLock);
    // Default options, unlike the set dialog, so a click beside this dialog may close it, which
    // answers false.
    auto shown = kit::showDialog<bool>(context, dialog.get());
    dialog.release();
    return answer(std::move(shown));
}
