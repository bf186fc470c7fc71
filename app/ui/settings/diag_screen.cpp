/*
 * Builds the diagnostics screen and runs the one-time question about shipping the log. The
 * screen's switch and the diagShipping setting mirror each other: a user toggle writes the setting
 * through an asynchronous settings update, and each settings change pushes the stored value back
 * into the switch with its signals blocked. All texts, including the notices about files kept
 * aside at start-up, are rebuilt on every language change. The consent question uses a
 * process-wide pending flag. maybeAskDiagConsent raises the flag and passes it to diagConsentDue,
 * and askConsent lowers it once its dialog ends, so a later call can be held back while a question
 * is queued or showing.
 */
#include "app/ui/settings/diag_screen.h"

#include "app/core/base/diag.h"
#include "app/core/base/spawn.h"
#include "app/l10n/texts_common.h"
#include "app/l10n/texts_settings.h"
#include "app/state/app_state.h"
#include "app/ui/kit/dialog.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/overlay.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"
#include "app/ui/kit/title_bar.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Runs the settings update as its own coroutine, so the switch handler can spawn it and return at
// once.
QCoro::Task<void> setShipping(AppSettings* settings, bool on) {
    co_await settings->update([on](AppSettings& s) { s.diagShipping = on; });
}

} // namespace

// Builds one paragraph per set-aside file, in the order AppState lists them. A file kept aside
// because it differs gets only the secrets notice with its aside path. Every other file gets the
// first text that matches: cut short, entries skipped, damaged but fully read, or plainly set
// aside.
QStringList setAsideNoticeLines(const AppState& state) {
    QStringList lines;
    const SettingsTexts l10n;
    for (const SetAsideFile& f : state.setAsideFiles()) {
        const QString name = QFileInfo(f.file).fileName();
        // Native separators make the path read the way the platform writes it, for example with
        // backslashes on Windows.
        const QString aside = QDir::toNativeSeparators(f.aside);
        if (f.why == SetAsideFile::Why::differs) {
            lines << l10n.secretsKeptAside(aside);
            continue;
        }
        QString line;
        if (f.cut)
            line = l10n.storeCutShort(name, aside, f.kept, f.skipped);
        else if (f.skipped > 0)
            line = l10n.storeEntriesSetAside(name, aside, f.skipped);
        else if (f.damaged)
            line = l10n.storeDamagedAllRead(name, aside);
        else
            line = l10n.storeSetAside(name, aside);
        // Names are appended only when entries were skipped and some of them still had a readable
        // name; otherwise the line ends with the chosen text.
        if (f.skipped > 0 && !f.skippedNames.isEmpty()) {
            QStringList quoted;
            for (const QString& n : f.skippedNames)
                quoted << l10n.quotedName(n);
            line += QLatin1Char(' ') + l10n.storeLeftOutNames(quoted.join(QStringLiteral(", ")));
        }
        lines << line;
    }
    return lines;
}

// Lays out the title bar, shipping switch, set-aside notices and log list from top to bottom, then
// syncs the switch and fills in the texts.
DiagScreen::DiagScreen(AppState& state, QWidget* parent) : kit::Screen(parent), state_(state) {
    setObjectName(QStringLiteral("diagScreen"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    bar_ = new kit::TitleBar(this);
    connect(bar_->back(), &QToolButton::clicked, this, [this] {
        if (auto* nav = navigator()) nav->pop();
    });
    title_ = bar_->title();
    title_->setObjectName(QStringLiteral("diagTitle"));
    copy_ = bar_->addIconAction(kit::Glyph::copy, QStringLiteral("diagCopy"));
    connect(copy_, &QToolButton::clicked, this, &DiagScreen::copyLog);
    root->addWidget(bar_);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 0, 16, 16);
    root->addLayout(body, 1);

    switch_ = new QCheckBox(this);
    switch_->setObjectName(QStringLiteral("diagShipping"));
    subtitle_ = kit::plainLabel(QString(), this);
    subtitle_->setWordWrap(true);
    kit::setTextRole(subtitle_, kit::TextRole::caption);
    body->addWidget(switch_);
    body->addWidget(subtitle_);
    // The comparison skips the write when the box already matches the stored value, so restating
    // the setting costs no settings update.
    connect(switch_, &QCheckBox::toggled, this, [this](bool on) {
        if (on != state_.settings().diagShipping) spawn(setShipping(&state_.settings(), on));
    });
    // Keeps the switch correct when the setting changes elsewhere, for example after the consent
    // question is answered.
    connect(&state_.settings(), &AppSettings::changed, this, &DiagScreen::syncSwitch);

    setAsideTitle_ = kit::plainLabel(QString(), this);
    setAsideTitle_->setObjectName(QStringLiteral("diagSetAsideTitle"));
    QFont strong = setAsideTitle_->font();
    strong.setWeight(QFont::DemiBold);
    setAsideTitle_->setFont(strong);
    setAside_ = kit::plainLabel(QString(), this);
    setAside_->setObjectName(QStringLiteral("diagSetAside"));
    setAside_->setWordWrap(true);
    setAside_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->addWidget(setAsideTitle_);
    body->addWidget(setAside_);

    // The log as it is now; lines logged later show the next time the screen opens.
    lines_ = new QListWidget(this);
    lines_->setObjectName(QStringLiteral("diagLines"));
    lines_->setSelectionMode(QAbstractItemView::NoSelection);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(11);
    lines_->setFont(mono);
    // A long line wraps inside the page instead of running past its right edge.
    lines_->setWordWrap(true);
    lines_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lines_->setResizeMode(QListView::Adjust);
    // The list is reversed so the last entry of Diag::lines() becomes the first row, which puts
    // the newest line on top.
    QStringList all = Diag::instance().lines();
    std::reverse(all.begin(), all.end());
    lines_->addItems(all); // items show text as it is, never as markup
    body->addWidget(lines_, 1);

    syncSwitch();
    retranslate();
}

// Reads Diag when the button is clicked, so the copy can hold lines logged after the list was
// filled.
void DiagScreen::copyLog() {
    QGuiApplication::clipboard()->setText(Diag::instance().dump());
}

void DiagScreen::syncSwitch() {
    // Without the blocker, setChecked would emit toggled and run the write handler for a value
    // that just came from the settings.
    const QSignalBlocker block(switch_);
    switch_->setChecked(state_.settings().diagShipping);
}

void DiagScreen::retranslate() {
    const Texts<CommonTexts, SettingsTexts> l;
    title_->setText(l.diagTitle());
    copy_->setToolTip(l.commonCopy());
    copy_->setAccessibleName(l.commonCopy());
    bar_->setBackText(l.commonBack());
    switch_->setText(kit::escapeMnemonics(l.diagShipSwitch()));
    subtitle_->setText(l.diagShipSubtitle());
    // Rebuilt here so the notices follow a language change; both labels hide when there is nothing
    // to report.
    const QStringList setAside = setAsideNoticeLines(state_);
    setAsideTitle_->setText(l.setAsideTitle());
    setAside_->setText(setAside.join(QStringLiteral("\n\n")));
    setAsideTitle_->setVisible(!setAside.isEmpty());
    setAside_->setVisible(!setAside.isEmpty());
}

void DiagScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    kit::Screen::changeEvent(event);
}

// ---- The question ----

namespace {

// Raised before the question is scheduled and lowered when it ends or cannot be shown. It is
// shared across the process, not kept per window.
bool questionPending = false;

// Shows the consent dialog and stores the answer. The context is a QPointer, so a window closed
// during the await is noticed once it resumes.
QCoro::Task<void> askConsent(QPointer<QWidget> context, AppState* state) {
    const SettingsTexts l;
    auto* dialog = new kit::Dialog(l.diagConsentTitle());
    dialog->setObjectName(QStringLiteral("diagConsent"));
    dialog->setText(l.diagConsentBody());
    dialog->addAnswer(l.diagDontSend(), kit::ButtonStyle::text, false);
    dialog->addAnswer(l.diagTurnOn(), kit::ButtonStyle::filled, true);
    bool answer = false;
    try {
        // When the dialog yields no answer, the empty optional counts as declining.
        answer =
            (co_await kit::showDialog<bool>(context, dialog, {.dismissible = false, .keepFirstClick = true}))
                .value_or(false);
    } catch (...) {
        // The flag is cleared before rethrowing, so a failed dialog does not block every later
        // question.
        questionPending = false;
        throw;
    }
    questionPending = false;
    // The question went with the screens that asked it (the window closed): nothing was answered, and the
    // state may be gone with them.
    if (!context) co_return;
    // Asked is asked: whatever the answer, the question never comes again.
    co_await state->settings().update([answer](AppSettings& s) {
        s.diagShipping = answer;
        s.diagAsked = true;
    });
}

} // namespace

// If the question is due, raises the pending flag at once so another call in the same frame sees
// it, then defers the dialog to the event loop.
void maybeAskDiagConsent(QWidget* context, AppState& state) {
    const bool anyAgentHost = std::any_of(state.hosts.begin(), state.hosts.end(),
                                          [](const HostPtr& h) { return h->mode == SessionMode::agent; });
    if (!diagConsentDue(state.settings().diagAsked, questionPending, anyAgentHost)) return;
    questionPending = true;
    // After the current frame: the host list that asks is still being built.
    QPointer<QWidget> where(context);
    AppState* s = &state;
    // A zero-delay single shot runs once control returns to the event loop; `where` has become
    // null if the context widget was deleted in the meantime.
    QTimer::singleShot(0, [where, s] {
        if (!where) {
            questionPending = false; // the host list went away first: ask another time
            return;
        }
        spawn(askConsent(where, s));
    });
}

// The hook reads diagShipping from each settings value it is given and passes it to Diag.
AppSettings::ServiceHook diagShippingHook() {
    return [](const AppSettings& s) { Diag::instance().setShipping(s.diagShipping); };
}
