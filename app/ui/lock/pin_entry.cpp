/*
 * Provides the PIN or password field used on the lock screen and in dialogs. start asks PinLock
 * whether the record is numeric and how long a lockout remains. submit sends the text to check,
 * which turns PinLock's verdict into unlocked, a wrong-PIN message or a new countdown. countdown
 * and tick drive a QTimer toward an end time on a monotonic clock. Each of these steps ends in
 * sync, which derives the label, the error text, the enabled states and the busy bar from
 * numeric_, remaining_, failure_, wrong_ and busy_.
 */
#include "app/ui/lock/pin_entry.h"

#include "app/core/base/spawn.h"
#include "app/core/lock/pin_lock.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "app/l10n/texts_lock.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int maxPinDigits = 8;

int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

QString formatWait(std::chrono::milliseconds wait) {
    // Rounds up to whole seconds, so 200 ms left shows as 1 s, not 0. For example, 61500 ms gives
    // 62 s, shown as "1 min 2 s", and 120000 ms gives "2 min".
    int64_t seconds = wait.count() / 1000 + (wait.count() % 1000 > 0 ? 1 : 0);
    // A negative wait shows as 0 s.
    if (seconds < 0) seconds = 0;
    if (seconds < 60) return QStringLiteral("%1 s").arg(seconds);
    const int64_t minutes = seconds / 60, rest = seconds % 60;
    if (rest == 0) return QStringLiteral("%1 min").arg(minutes);
    return QStringLiteral("%1 min %2 s").arg(minutes).arg(rest);
}

SecretField::SecretField(bool numeric, QWidget* parent) : QLineEdit(parent) {
    setEchoMode(QLineEdit::Password);
    setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                        Qt::ImhNoAutoUppercase);
    setMinimumHeight(34);
    setNumeric(numeric);
}

void SecretField::setNumeric(bool numeric) {
    numeric_ = numeric;
    const QValidator* old = validator();
    // The old validator is detached before it is deleted, so the field never holds a freed
    // validator; on the first call it is null.
    setValidator(nullptr);
    delete old;
    if (numeric) {
        // Accepts at most maxPinDigits digits: "12345678", but not a ninth digit or any letter. An
        // empty text is allowed, so the field can be cleared.
        setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(maxPinDigits)), this));
        setMaxLength(maxPinDigits);
        setInputMethodHints(inputMethodHints() | Qt::ImhDigitsOnly);
    } else {
        // 32767 is QLineEdit's default maximum length, restored for passwords.
        setMaxLength(32767);
        setInputMethodHints(inputMethodHints() & ~Qt::ImhDigitsOnly);
    }
}

PinEntry::PinEntry(PinLock& pinLock, bool dialogMode, QWidget* parent, Clock clock)
    : QWidget(parent), pinLock_(pinLock), dialogMode_(dialogMode),
      clock_(clock ? std::move(clock) : steadyMs), label_(kit::plainLabel({}, this)),
      // Any character until the record says it is a PIN: a password's first letters are not refused.
      field_(new SecretField(false, this)), error_(kit::plainLabel({}, this)),
      progress_(new QProgressBar(this)), timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("pinEntry"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    label_->setObjectName(QStringLiteral("pinFieldLabel"));
    field_->setObjectName(QStringLiteral("pinField"));
    error_->setObjectName(QStringLiteral("pinError"));
    error_->setWordWrap(true);
    kit::setTextRole(error_, kit::TextRole::error);
    progress_->setObjectName(QStringLiteral("pinBusy"));
    // A 0..0 range makes the bar an indeterminate busy indicator.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(4);
    layout->addWidget(label_);
    layout->addWidget(field_);
    layout->addWidget(error_);
    layout->addWidget(progress_);
    if (!dialogMode_) {
        // The screen centres its column: room kept for two lines of error and the progress bar, so that
        // the field does not move when they come and go.
        error_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        error_->setMinimumHeight(2 * error_->fontMetrics().lineSpacing());
        for (QWidget* w : {static_cast<QWidget*>(error_), static_cast<QWidget*>(progress_)}) {
            QSizePolicy policy = w->sizePolicy();
            // Hidden widgets keep their space, as the comment above requires.
            policy.setRetainSizeWhenHidden(true);
            w->setSizePolicy(policy);
        }
        unlock_ = kit::makeButton({}, kit::ButtonStyle::filled, this);
        unlock_->setObjectName(QStringLiteral("pinUnlock"));
        layout->addWidget(unlock_);
        connect(unlock_, &QPushButton::clicked, this, &PinEntry::submit);
    }
    // Focus given to the entry goes to the field.
    setFocusProxy(field_);
    connect(field_, &QLineEdit::returnPressed, this, &PinEntry::submit);
    timer_->setInterval(tickInterval);
    connect(timer_, &QTimer::timeout, this, &PinEntry::tick);
    sync();
    // sync runs once before start answers, so the field is usable at once with a first label.
    spawn(start());
}

QCoro::Task<void> PinEntry::start() {
    kit::Mounted alive(this);
    bool numeric = true;
    std::chrono::milliseconds wait{0};
    try {
        numeric = co_await pinLock_.isNumeric();
        wait = co_await pinLock_.waitLeft();
    } catch (const std::exception& e) {
        if (!alive) co_return;
        failure_ = describeError(AppLocalizations::current(), e);
    }
    if (!alive) co_return;
    numeric_ = numeric;
    if (numeric) {
        // What was typed before the answer stays when it can be a PIN.
        const QString typed = field_->text();
        const bool digits = std::all_of(typed.begin(), typed.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
        // "1234" typed before the answer stays, while "abc" or nine digits are cleared, since the
        // numeric validator would reject them.
        if (!digits || typed.size() > maxPinDigits) field_->clear();
    }
    field_->setNumeric(numeric);
    countdown(wait);
    sync();
}

void PinEntry::submit() {
    const QString text = field_->text();
    // Ignored while a check runs, during a lockout, or with nothing typed, so one text is never
    // sent twice.
    if (busy_ || remaining_.count() > 0 || text.isEmpty()) return;
    busy_ = true;
    failure_.clear();
    sync();
    spawn(check(text));
}

QCoro::Task<void> PinEntry::check(QString text) {
    kit::Mounted alive(this);
    PinVerdict verdict;
    QString failure;
    try {
        verdict = co_await pinLock_.verify(std::move(text));
    } catch (const std::exception& e) {
        failure = describeError(AppLocalizations::current(), e);
    }
    if (!alive) co_return;
    // The field is cleared after every answer, right or wrong.
    field_->clear();
    busy_ = false;
    failure_ = failure;
    // wrong_ is set only by a real wrong verdict; a failure shows its own text instead.
    wrong_ = failure.isEmpty() && verdict.check == PinCheck::wrong;
    if (failure.isEmpty() && verdict.check == PinCheck::ok) {
        sync();
        emit unlocked();
        co_return;
    }
    // A wrong verdict can carry a lockout, while a failure starts none.
    if (failure.isEmpty()) countdown(verdict.wait);
    sync();
    field_->setFocus(Qt::OtherFocusReason);
}

void PinEntry::countdown(std::chrono::milliseconds wait) {
    timer_->stop();
    remaining_ = wait.count() > 0 ? wait : std::chrono::milliseconds(0);
    if (remaining_.count() <= 0) return;
    // The end time is fixed once, and each tick recomputes what is left from the clock, so late
    // ticks do not make it drift.
    endMs_ = clock_() + remaining_.count();
    timer_->start();
}

void PinEntry::tick() {
    // Clamped at zero in case a tick comes after the end.
    remaining_ = std::chrono::milliseconds(std::max<int64_t>(0, endMs_ - clock_()));
    if (remaining_.count() <= 0) {
        timer_->stop();
        sync();
        field_->setFocus(Qt::OtherFocusReason);
        return;
    }
    sync();
}

void PinEntry::sync() {
    const LockTexts l;
    const bool waiting = remaining_.count() > 0;
    kit::setPlainText(label_, numeric_ ? l.pinFieldPin() : l.pinFieldPassword());
    QString error;
    // The lockout message wins over a failure, and a failure wins over "wrong".
    if (waiting)
        error = l.pinTooManyAttempts(formatWait(remaining_));
    else if (!failure_.isEmpty())
        error = failure_;
    else if (wrong_)
        error = l.pinWrong();
    kit::setPlainText(error_, error);
    error_->setVisible(!error.isEmpty());
    field_->setEnabled(!busy_ && !waiting);
    progress_->setVisible(busy_);
    if (unlock_) {
        unlock_->setText(l.pinUnlock());
        unlock_->setEnabled(!busy_ && !waiting);
    }
}

void PinEntry::changeEvent(QEvent* event) {
    // The texts are rebuilt when the language changes.
    if (event->type() == QEvent::LanguageChange) sync();
    QWidget::changeEvent(event);
}
