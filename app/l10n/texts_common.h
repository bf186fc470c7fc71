// The texts every area shows: the common answers and the single words several screens share.
#pragma once

#include "app/l10n/app_localizations.h"

class CommonTexts : public AreaTexts {
#if 0 // lupdate reads this: the texts keep the context "AppLocalizations" of the one catalogue.
    Q_DECLARE_TR_FUNCTIONS(AppLocalizations)
#endif
  public:
    using AreaTexts::AreaTexts;

    // Answers and actions.
    QString commonCancel() const;
    QString commonSave() const;
    QString commonOk() const;
    QString commonBack() const;
    QString commonNext() const;
    QString commonDone() const;
    QString commonEdit() const;
    QString commonDelete() const;
    QString commonCopy() const;
    QString commonCopied() const;
    // A name field's label.
    QString commonName() const;
};
