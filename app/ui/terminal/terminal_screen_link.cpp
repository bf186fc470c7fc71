/*
 * Answers the terminal controller's calls out for one screen. Trust and password dialogs open over
 * the screen widget. Hosts, settings, device identity, saved passwords and SSH clients come from
 * the application state, and texts come from the message catalogues. The link only forwards or
 * formats: it keeps no state beyond the state reference and a QPointer to the screen. That pointer
 * turns null once the screen widget is destroyed, which is how askPassword can tell the screen has
 * gone.
 */
#include "app/ui/terminal/terminal_screen_link.h"

#include "app/core/base/session_language.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "app/l10n/texts_errors.h"
#include "app/l10n/texts_sessions.h"
#include "app/l10n/texts_terminal.h"
#include "app/state/agent_sessions.h"
#include "app/state/app_state.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/lock/lock_gate.h"
#include "app/ui/terminal/prompts.h"
#include "app/ui/terminal/terminal_tabs.h"

#include <QLocale>

// Nothing is checked here; the screen may be deleted later, and shown() is how a caller learns
// whether it is still mounted.
ScreenLink::ScreenLink(AppState& state, QWidget* screen) : state_(state), screen_(screen) {}

bool ScreenLink::shown() const {
    return kit::isMounted(screen_);
}

QCoro::Task<void> ScreenLink::askMissingPasswords(HostPtr host) {
    co_await ::askMissingPasswords(screen_, state_, std::move(host));
}

QCoro::Task<ConnectOptions> ScreenLink::optionsFor(HostPtr host, ConnectOptions::TrustCallback onTrust,
                                                   PasswordPrompt onPassword) {
    co_return co_await state_.optionsFor(std::move(host), std::move(onTrust), std::move(onPassword));
}

QCoro::Task<bool> ScreenLink::askTrust(QString keyType, QString keyText, QString name) {
    co_return co_await ::askTrust(screen_, std::move(keyType), std::move(keyText), std::move(name));
}

QCoro::Task<std::optional<QString>> ScreenLink::askPassword(HostPtr host) {
    // With the screen widget gone there is nothing to open the dialog over, so the answer is no
    // password (nullopt) without asking.
    if (!screen_) co_return std::nullopt;
    co_return co_await ::askPassword(screen_, std::move(host), true);
}

QCoro::Task<void> ScreenLink::savePassword(HostPtr host, QString password) {
    // The password is stored with the host through the state's upsert.
    co_await state_.upsert(std::move(host), std::move(password));
}

QCoro::Task<void> ScreenLink::persist() {
    co_await state_.persist();
}

HostPtr ScreenLink::hostById(const QString& id) const {
    return state_.hostById(id);
}

QCoro::Task<std::unique_ptr<SshClient>> ScreenLink::openClient(HostPtr host) {
    // The state's task itself, not a coroutine of its own: the screens never hold an SSH client.
    return state_.openClient(std::move(host));
}

QString ScreenLink::deviceId() const {
    return state_.deviceId();
}

QString ScreenLink::devicePublicKey() const {
    return state_.devicePublicKey();
}

QString ScreenLink::sessionLanguage() const {
    // The saved locale setting and the system locale's name (for example de_DE) are both handed to
    // the shared sessionLanguage rule, which derives the session's language from them.
    return ::sessionLanguage(state_.settings().locale(), QLocale::system().name());
}

bool ScreenLink::keepAwakeOn() const {
    return state_.settings().keepAwake;
}

bool ScreenLink::noticesOn() const {
    return state_.settings().push;
}

bool ScreenLink::locked() const {
    // Locked exactly when a lock gate is found standing over the screen.
    return LockGate::lockedOver(screen_) != nullptr;
}

std::optional<QString> ScreenLink::noticeTab() const {
    // The tag of the tab whose page holds the screen. A screen outside any tabs screen has no tab,
    // so its notices name none.
    if (const TerminalTabPtr tab = TerminalTabs::tabOf(screen_)) return tab->tag();
    return std::nullopt;
}

QString ScreenLink::altScroll() const {
    return state_.settings().altScroll;
}

QString ScreenLink::tmuxPrefix() const {
    return state_.settings().tmuxPrefix;
}

SessionNotices ScreenLink::notices() const {
    // All eight notice texts are read in one pass from the error and terminal catalogues combined,
    // so the controller receives them as one value.
    const Texts<ErrorTexts, TerminalTexts> l10n;
    SessionNotices n;
    n.gone = l10n.sessionGoneNotice();
    n.reconnected = l10n.sessionReconnectedNotice();
    n.reconnectedNewShell = l10n.sessionReconnectedNewShellNotice();
    n.noLongerShared = l10n.sessionNoLongerSharedNotice();
    n.historyOff = l10n.sessionHistoryOffNotice();
    n.agentMissing = l10n.sessionAgentMissingNotice();
    n.tmuxMissing = l10n.sessionTmuxMissingNotice();
    n.inputTooLarge = l10n.sessionInputTooLargeNotice();
    return n;
}

QString ScreenLink::text(Text which) const {
    const TerminalTexts l10n;
    switch (which) {
    case Text::passwordRejected:
        return l10n.terminalPasswordRejected();
    case Text::deviceRejected:
        return l10n.terminalDeviceRejected();
    case Text::sessionEnded:
        return l10n.terminalSessionEnded();
    case Text::sessionEndedCode:
        return l10n.terminalSessionEndedCode();
    case Text::jumpHostRefused:
        // The host names are not known here. The text comes back with literal %1 and %2 markers in
        // their place, to be filled in by the caller, for example with QString::arg.
        return l10n.terminalJumpHostRefused(QStringLiteral("%1"), QStringLiteral("%2"));
    case Text::lockedNotice:
        return l10n.terminalLockedNotice();
    }
    // Reached only for a value outside the listed cases; the answer is then an empty string.
    return {};
}

QString ScreenLink::describe(const std::exception_ptr& error) const {
    // The exception is turned into a message in the language of the current AppLocalizations.
    return describeError(AppLocalizations::current(), error);
}

QString ScreenLink::finished(const QString& command, const QString& duration) const {
    return TerminalTexts().terminalFinished(command, duration);
}

QCoro::Task<void> ScreenLink::shareSession(HostPtr host, QString id, QString user, bool viewOnly) {
    // Sharing is the agent session control's "share" action, sent with the user to share with and
    // whether that user may only view.
    co_await controlAgentSession(state_, std::move(host), std::move(id), QStringLiteral("share"),
                                 std::move(user), viewOnly);
}

QString ScreenLink::sharedWith(const QString& user) const {
    return SessionsTexts().sessionsShared(user);
}
