// The texts of server imports and imported keys (app/ui/import).
#pragma once

#include "app/l10n/app_localizations.h"

class ImportTexts : public AreaTexts {
#if 0 // lupdate reads this: the texts keep the context "AppLocalizations" of the one catalogue.
    Q_DECLARE_TR_FUNCTIONS(AppLocalizations)
#endif
  public:
    using AreaTexts::AreaTexts;

    // Server imports and imported keys.
    QString importNotFound(const QString& path) const;
    QString importNoServers() const;
    QString importNoNewServers() const;
    QString importCannotRead(const QString& what, const QString& reason) const;
    QString importPuttySessions() const;
    QString importReasonNotFound() const;
    QString importReasonNotAFile() const;
    QString importReasonTooLarge() const;
    QString importReasonNotUtf8() const;
    QString importReasonNoStart(const QString& detail) const;
    QString importReasonTimedOut() const;
    QString importPreviewTitle() const;
    QString importPreviewKeyNote() const;
    QString importVia(const QString& jump) const;
    QString importAlreadySaved() const;
    QString importLike(const QString& name) const;
    QString importButton() const;
    QString importButtonCount(int count) const;
    QString keyPassphraseTitle(const QString& name) const;
    QString keyImportTitle() const;
    QString keyChooseFile() const;
    QString keyNoFileDialog() const;
    QString keyImported(const QString& name) const;
    QString keyCannotRead(const QString& reason) const;
    QString keyFileText() const; // the device key is in secure hardware
    // The device key is a software key kept in `where` (keyStorageSoftware or keyStorageFile).
    QString keyFileTextSoftware(const QString& where) const;
    // The same two where the imported keys are in the app's own secrets file (no secure storage).
    QString keyFileTextInFile() const;
    QString keyFileTextSoftwareInFile(const QString& where) const;
    QString keysTitle() const;
    QString keysCopyPublic() const;
    QString keysDeleteTitle(const QString& name) const;
    QString keysDeleteText() const;
    // "No new servers" for 0.
    QString importCount(int count) const;

    // Where the device key is kept; the host list shows it too.
    QString keyStorageSoftware() const;
    QString keyStorageFile() const;
};
