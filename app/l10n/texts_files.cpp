/*
 * Defines FilesTexts, which returns the translated strings of the SFTP file manager. Each method
 * passes one fixed English source text to tr, which looks it up in the catalogue for the current
 * language. Where the text has markers, %1 and %2 are then filled with QString::arg, or tr puts a
 * count at %n with its plural form. The methods keep no state and can be called in any order. The
 * English text is itself the lookup key, so editing a string, even its punctuation or curly
 * quotes, leaves it untranslated until the catalogue is updated.
 */
#include "app/l10n/texts_files.h"

// ---- File manager (SFTP) ----

QString FilesTexts::sftpDeleteMany(int count) const {
    // The count goes to tr as its third argument, so %n is replaced by it and the catalogue can
    // pick the language's plural form; 5 gives "Delete 5 items?". The header says this is for two
    // or more items, but nothing here checks that; sftpDeleteOne handles a single name.
    return tr("Delete %n items?", nullptr, count);
}
QString FilesTexts::sftpTitle(const QString& host) const {
    return tr("%1 — SFTP").arg(host);
}
QString FilesTexts::sftpThisComputer() const {
    return tr("This computer");
}
QString FilesTexts::sftpUpload() const {
    return tr("Upload to server");
}
QString FilesTexts::sftpDownload() const {
    return tr("Download to computer");
}
QString FilesTexts::sftpFileError(const QString& error) const {
    return tr("File error: %1").arg(error);
}
QString FilesTexts::sftpTransfers() const {
    return tr("Transfers");
}
QString FilesTexts::sftpClearFinished() const {
    return tr("Clear finished");
}
QString FilesTexts::sftpQueueHint() const {
    return tr("Drag files between the panels or from your file manager");
}
QString FilesTexts::sftpWaiting() const {
    return tr("Waiting");
}
QString FilesTexts::sftpFileCount(int done, int total) const {
    // Both numbers become strings and go into one arg call, which fills %1 and %2 in a single
    // pass: done 3 and total 10 give "3/10 files". The numbers stay outside tr, so unlike the %n
    // texts this one has no plural form.
    return tr("%1/%2 files").arg(QString::number(done), QString::number(total));
}
QString FilesTexts::sftpFailed(const QString& error) const {
    return tr("Failed: %1").arg(error);
}
QString FilesTexts::sftpCancelled() const {
    return tr("Cancelled");
}
QString FilesTexts::sftpSkipped() const {
    return tr("Skipped");
}
QString FilesTexts::sftpLinksSkipped(int count) const {
    return tr("%n links skipped", nullptr, count);
}
QString FilesTexts::sftpWrittenInPlace(int count) const {
    return tr("%n files written in place", nullptr, count);
}
QString FilesTexts::sftpInPlaceOwner(const QString& path) const {
    // The three written-in-place reasons each take the path at %1 and differ only in the bracketed
    // cause; sftpWrittenInPlace is the matching count.
    return tr("Written in place: %1 (it belongs to another user or group)").arg(path);
}
QString FilesTexts::sftpInPlaceHardLinks(const QString& path) const {
    return tr("Written in place: %1 (it has other hard links)").arg(path);
}
QString FilesTexts::sftpInPlaceFolder(const QString& path) const {
    return tr("Written in place: %1 (its folder takes no new files)").arg(path);
}
QString FilesTexts::sftpLinkToFolder(const QString& path) const {
    return tr("Link skipped: %1 (it leads to a folder)").arg(path);
}
QString FilesTexts::sftpLinkDangling(const QString& path) const {
    return tr("Link skipped: %1 (it leads nowhere)").arg(path);
}
QString FilesTexts::sftpLinkUnreadable(const QString& path) const {
    return tr("Link skipped: %1 (it cannot be followed: a loop or no access)").arg(path);
}
QString FilesTexts::sftpLinksOut(int count) const {
    return tr("%n links lead out of the folder", nullptr, count);
}
QString FilesTexts::sftpLinkOut(const QString& path, const QString& target) const {
    // Path and target go through one arg call, so a path that itself contains "%2" is not filled
    // again with the target; "docs/l" and "/etc" give "Link followed out of the folder: docs/l →
    // /etc".
    return tr("Link followed out of the folder: %1 → %2").arg(path, target);
}
QString FilesTexts::sftpLinkOutUnknown(const QString& path) const {
    return tr("Link followed, its target unknown: %1").arg(path);
}
QString FilesTexts::sftpRetry() const {
    return tr("Retry");
}
QString FilesTexts::sftpRemoveFromList() const {
    return tr("Remove from list");
}
QString FilesTexts::sftpExistsTitle(const QString& name) const {
    return tr("“%1” already exists").arg(name);
}
QString FilesTexts::sftpReplaceText(const QString& path, const QString& size) const {
    // size arrives already formatted as text and is placed at %2 as given, after the path at %1,
    // in the same single-pass arg call.
    return tr("Replace %1 (%2)?").arg(path, size);
}
QString FilesTexts::sftpCancelTransfer() const {
    return tr("Cancel transfer");
}
QString FilesTexts::sftpSkipAll() const {
    return tr("Skip all");
}
QString FilesTexts::sftpSkip() const {
    return tr("Skip");
}
QString FilesTexts::sftpOverwriteAll() const {
    return tr("Overwrite all");
}
QString FilesTexts::sftpOverwrite() const {
    return tr("Overwrite");
}
QString FilesTexts::sftpNewFolder() const {
    return tr("New folder");
}
QString FilesTexts::sftpRefresh() const {
    return tr("Refresh");
}
QString FilesTexts::sftpUp() const {
    return tr("Up");
}
QString FilesTexts::sftpHomeFolder() const {
    return tr("Home folder");
}
QString FilesTexts::sftpEmptyFolder() const {
    return tr("Empty folder");
}
QString FilesTexts::sftpOpen() const {
    return tr("Open");
}
QString FilesTexts::sftpRename() const {
    return tr("Rename");
}
QString FilesTexts::sftpPermissions() const {
    return tr("Permissions");
}
QString FilesTexts::sftpDeleteOne(const QString& name) const {
    return tr("Delete “%1”?").arg(name);
}
QString FilesTexts::sftpDeleteText() const {
    return tr("Folders are deleted with everything inside. This cannot be undone.");
}
QString FilesTexts::sftpPermissionsOf(const QString& name) const {
    return tr("Permissions of “%1”").arg(name);
}
QString FilesTexts::sftpRead() const {
    return tr("Read");
}
QString FilesTexts::sftpWrite() const {
    return tr("Write");
}
QString FilesTexts::sftpExecute() const {
    return tr("Execute");
}
QString FilesTexts::sftpOwner() const {
    return tr("Owner");
}
QString FilesTexts::sftpGroup() const {
    return tr("Group");
}
QString FilesTexts::sftpOthers() const {
    return tr("Others");
}
