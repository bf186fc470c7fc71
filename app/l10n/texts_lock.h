// The texts of the app lock's PIN screens (app/ui/lock).
#pragma once

#include "app/l10n/app_localizations.h"

class LockTexts : public AreaTexts {
#if 0 // lupdate reads this: the texts keep the context "AppLocalizations" of the one catalogue.
    Q_DECLARE_TR_FUNCTIONS(AppLocalizations)
#endif
  public:
    using AreaTexts::AreaTexts;

    // The PIN screens.
    QString pinFieldPin() const;
    QString pinFieldPassword() const;
    QString pinTooManyAttempts(const QString& wait) const;
    QString pinWrong() const;
    QString pinUnlock() const;
    QString pinForgot() const;
    QString pinResetTitle() const;
    QString pinResetText() const;
    QString pinResetConfirm() const;
    QString pinSetTitle() const;
    QString pinChoicePin() const;
    QString pinChoicePassword() const;
    QString pinRepeat() const;
    QString pinLengthRule() const;
    QString passwordLengthRule() const;
    QString pinEntriesDiffer() const;
    QString pinVerifyTitle() const;
    // Also when the lock is turned on in the settings.
    QString systemUnlockUnavailable() const;
};
