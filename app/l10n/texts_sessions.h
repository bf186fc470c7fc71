// The texts of the terminal's sessions sheet, the new-session dialog and the agent help page
// (app/ui/terminal).
#pragma once

#include "app/l10n/app_localizations.h"

// Like LockTexts and LinkTexts, SessionsTexts holds no state of its own and takes its constructors
// from AreaTexts. Every member is a const getter, so one instance can be shared by all screens of
// the terminal area.
class SessionsTexts : public AreaTexts {
#if 0 // lupdate reads this: the texts keep the context "AppLocalizations" of the one catalogue.
    // This macro is never compiled and only names the context for lupdate, so the tr that the
    // matching .cpp calls is not declared by this macro.
    Q_DECLARE_TR_FUNCTIONS(AppLocalizations)
#endif
  public:
    using AreaTexts::AreaTexts;

    // Sessions sheet and new sessions.
    QString sessionsButton() const;
    QString sessionsTitle(const QString& host) const;
    QString sessionsRefresh() const;
    QString sessionsNone() const;
    QString sessionsUnnamed() const;
    // sessionsHandsOver and sessionsFrom both take the owner's name: the first builds a full
    // sentence, the second only a short prefix.
    QString sessionsHandsOver(const QString& owner) const;
    QString sessionsFrom(const QString& owner) const;
    QString sessionsViewOnly() const;
    QString sessionsInterrupted() const;
    QString sessionsShared(const QString& users) const;
    // %1: why the hosts file could not be saved.
    QString sessionsNotSaved(const QString& reason) const;
    QString sessionsOpenOn(const QString& device) const;
    // count selects the plural form and devices is the already-joined list. They are passed
    // separately so that the number is not read back out of the text.
    QString sessionsOpenOnMany(int count, const QString& devices) const;
    QString sessionsAnotherDevice() const;
    QString sessionsShare() const;
    QString sessionsHandOver() const;
    QString sessionsStopSharing() const;
    QString sessionsEnd() const;
    // name is the session's name; sessionsDeleteTemplate takes a template's name instead.
    QString sessionsEndTitle(const QString& name) const;
    QString sessionsEndText() const;
    QString sessionsDeleteTemplate(const QString& name) const;
    QString sessionsShareTitle() const;
    QString sessionsHandOverTitle() const;
    QString sessionsShareText() const;
    QString sessionsHandOverText() const;
    QString sessionsUserField() const;
    QString sessionsViewOnlySwitch() const;
    QString sessionsShareButton() const;
    QString sessionsHandOverButton() const;
    QString newSessionName() const;
    // name is the directory name that the text places under ~/.
    QString newSessionCreateDir(const QString& name) const;
    QString newSessionRun() const;
    QString newSessionSaveTemplate() const;
    QString newSessionShareWith() const;
    QString newSessionBadUser() const;
    QString newSessionStart() const;

    // The agent help page and the link to it.
    QString agentHelpLink() const;
    // None of the help page's getters takes an argument; commands, flags and time limits are all
    // written into their strings.
    QString agentHelpTitle() const;
    QString agentHelpIntro() const;
    QString agentHelpInstallStep() const;
    QString agentHelpInstallText() const;
    QString agentHelpInstallNote() const;
    QString agentHelpPackages() const;
    QString agentHelpAptNote() const;
    QString agentHelpRpmNote() const;
    QString agentHelpOther() const;
    QString agentHelpStaticNote() const;
    QString agentHelpManual() const;
    QString agentHelpManualNote() const;
    QString agentHelpRunStep() const;
    QString agentHelpRunText() const;
    QString agentHelpRootWarning() const;
    QString agentHelpRunNote() const;
    QString agentHelpScanStep() const;
    QString agentHelpScanText() const;
    QString agentHelpTrouble() const;
    QString agentHelpAddressTitle() const;
    QString agentHelpAddressText() const;
    QString agentHelpNatTitle() const;
    QString agentHelpNatText() const;
    QString agentHelpPortTitle() const;
    QString agentHelpPortText() const;
    QString agentHelpFirewallTitle() const;
    QString agentHelpFirewallText() const;
    QString agentHelpRejectedTitle() const;
    QString agentHelpRejectedText() const;
    QString agentHelpNoSshTitle() const;
    QString agentHelpNoSshText() const;
    QString agentHelpManaging() const;
    QString agentHelpDevicesTitle() const;
    QString agentHelpDevicesText() const;
    QString agentHelpRevokeTitle() const;
    QString agentHelpRevokeText() const;
    QString agentHelpSessionsTitle() const;
    QString agentHelpSessionsText() const;
    QString agentHelpComputerTitle() const;
    QString agentHelpComputerText() const;
    QString agentHelpShareTitle() const;
    QString agentHelpShareText() const;
    QString agentHelpHandOverTitle() const;
    QString agentHelpHandOverText() const;
    QString agentHelpHooksTitle() const;
    QString agentHelpHooksText() const;
    QString agentHelpStatusTitle() const;
    QString agentHelpStatusText() const;
};
