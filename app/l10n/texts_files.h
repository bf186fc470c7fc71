// The texts of the file manager (app/ui/files).
#pragma once

#include "app/l10n/app_localizations.h"

// FilesTexts adds only text methods to AreaTexts and takes over its constructors through the
// using-declaration. It has no fields of its own, so each method is a const call whose result
// depends on its arguments and the loaded catalogue.
class FilesTexts : public AreaTexts {
#if 0 // lupdate reads this: the texts keep the context "AppLocalizations" of the one catalogue.
    // Because of the #if 0, the compiler never sees this macro, so the tr calls in the .cpp must
    // reach FilesTexts through AreaTexts or its header. The macro only tells lupdate which context
    // to file these strings under.
    Q_DECLARE_TR_FUNCTIONS(AppLocalizations)
#endif
  public:
    using AreaTexts::AreaTexts;

    // File manager (SFTP).
    QString sftpDeleteMany(int count) const; // two or more items
    QString sftpTitle(const QString& host) const;
    QString sftpThisComputer() const;
    QString sftpUpload() const;
    QString sftpDownload() const;
    QString sftpFileError(const QString& error) const;
    QString sftpTransfers() const;
    QString sftpClearFinished() const;
    QString sftpQueueHint() const;
    QString sftpWaiting() const;
    // Both numbers are printed as given, and nothing requires done to be at most total.
    QString sftpFileCount(int done, int total) const;
    QString sftpFailed(const QString& error) const;
    QString sftpCancelled() const;
    QString sftpSkipped() const;
    // Methods that take an int count pass it to tr as %n, so the returned text already carries the
    // number and its plural form.
    QString sftpLinksSkipped(int count) const;
    QString sftpWrittenInPlace(int count) const;
    QString sftpInPlaceOwner(const QString& path) const;
    QString sftpInPlaceHardLinks(const QString& path) const;
    QString sftpInPlaceFolder(const QString& path) const;
    QString sftpLinkToFolder(const QString& path) const;
    QString sftpLinkDangling(const QString& path) const;
    QString sftpLinkUnreadable(const QString& path) const;
    QString sftpLinksOut(int count) const;
    QString sftpLinkOut(const QString& path, const QString& target) const;
    QString sftpLinkOutUnknown(const QString& path) const;
    QString sftpRetry() const;
    QString sftpRemoveFromList() const;
    QString sftpExistsTitle(const QString& name) const;
    QString sftpReplaceText(const QString& path, const QString& size) const;
    QString sftpCancelTransfer() const;
    QString sftpSkipAll() const;
    QString sftpSkip() const;
    QString sftpOverwriteAll() const;
    QString sftpOverwrite() const;
    QString sftpNewFolder() const;
    QString sftpRefresh() const;
    QString sftpUp() const;
    QString sftpHomeFolder() const;
    QString sftpEmptyFolder() const;
    QString sftpOpen() const;
    QString sftpRename() const;
    QString sftpPermissions() const;
    QString sftpDeleteOne(const QString& name) const;
    QString sftpDeleteText() const;
    QString sftpPermissionsOf(const QString& name) const;
    QString sftpRead() const;
    QString sftpWrite() const;
    QString sftpExecute() const;
    QString sftpOwner() const;
    QString sftpGroup() const;
    QString sftpOthers() const;
};
