/*
 * Defines ImportTexts, the translated strings for importing servers from an SSH config file or
 * saved client sessions, and for imported key files. Most methods pass one fixed English text to
 * tr and fill %1 or %2 with QString::arg. importCount picks between two texts by its count. The
 * four keyFileText variants cover where the device key and the imported keys are kept, and the
 * keyStorage texts at the end are phrases for their `where` slot. Nothing is stored, so calls can
 * come in any order.
 */
#include "app/l10n/texts_import.h"

// ---- Server imports and imported keys ----

QString ImportTexts::importNotFound(const QString& path) const {
    return tr("%1 not found").arg(path);
}
QString ImportTexts::importNoServers() const {
    return tr("No servers found");
}
QString ImportTexts::importNoNewServers() const {
    return tr("No new servers");
}
QString ImportTexts::importCannotRead(const QString& what, const QString& reason) const {
    // what names the source and reason the cause, and one arg call places both; the importReason
    // texts are lower-case phrases that fit after this colon. For example, "~/.ssh/config" with
    // importReasonNotUtf8() gives "Cannot read ~/.ssh/config: not UTF-8 text".
    return tr("Cannot read %1: %2").arg(what, reason);
}
QString ImportTexts::importPuttySessions() const {
    return tr("PuTTY sessions");
}
QString ImportTexts::importReasonNotFound() const {
    return tr("not found");
}
QString ImportTexts::importReasonNotAFile() const {
    return tr("not a regular file");
}
QString ImportTexts::importReasonTooLarge() const {
    return tr("the file is too large");
}
QString ImportTexts::importReasonNotUtf8() const {
    return tr("not UTF-8 text");
}
QString ImportTexts::importReasonNoStart(const QString& detail) const {
    // detail is placed inside the brackets as given, so the phrase still reads as one reason after
    // a colon.
    return tr("the program did not start (%1)").arg(detail);
}
QString ImportTexts::importReasonTimedOut() const {
    return tr("no answer in time");
}
QString ImportTexts::importPreviewTitle() const {
    return tr("Import servers");
}
QString ImportTexts::importPreviewKeyNote() const {
    return tr("Key files of the chosen servers are imported too (the app asks for passphrases). A server "
              "whose key cannot be read will ask for a password.");
}
QString ImportTexts::importVia(const QString& jump) const {
    return tr("via %1").arg(jump);
}
QString ImportTexts::importAlreadySaved() const {
    return tr("Already saved");
}
QString ImportTexts::importLike(const QString& name) const {
    return tr("like %1").arg(name);
}
QString ImportTexts::importButton() const {
    return tr("Import");
}
QString ImportTexts::importButtonCount(int count) const {
    // The count is inserted with arg, not through tr's %n, so there is no plural form: 4 gives
    // "Import (4)".
    return tr("Import (%1)").arg(count);
}
QString ImportTexts::keyPassphraseTitle(const QString& name) const {
    return tr("Passphrase for %1").arg(name);
}
QString ImportTexts::keyImportTitle() const {
    return tr("Import key file");
}
QString ImportTexts::keyChooseFile() const {
    return tr("Choose file");
}
QString ImportTexts::keyNoFileDialog() const {
    return tr("No file dialog on this system (on Linux install xdg-desktop-portal).");
}
QString ImportTexts::keyImported(const QString& name) const {
    return tr("Key %1 imported").arg(name);
}
QString ImportTexts::keyCannotRead(const QString& reason) const {
    return tr("Cannot read the key: %1").arg(reason);
}
QString ImportTexts::keyFileText() const {
    // The four keyFileText variants repeat their first sentence word for word, yet each one is a
    // separate catalogue entry, so any change to the shared wording has to be made in all four to
    // keep them alike.
    return tr("OpenSSH (ed25519, ECDSA, RSA) and PuTTY .ppk keys, with or without a passphrase. An imported "
              "key was a file, so copies of it may exist elsewhere; the app keeps it in its secure storage. "
              "The device key is safer: it is created in secure hardware and never leaves it.");
}
QString ImportTexts::keyFileTextSoftware(const QString& where) const {
    // The .arg follows the whole joined literal, so where is filled in after tr has looked the
    // text up and lands at the end of the last sentence. With keyStorageFile() the sentence ends
    // "kept in a file in the app's folder, not encrypted (no secure storage on this computer).".
    return tr("OpenSSH (ed25519, ECDSA, RSA) and PuTTY .ppk keys, with or without a passphrase. An imported "
              "key was a file, so copies of it may exist elsewhere; the app keeps it in its secure storage. "
              "The device key was made on this device and was never a file; its private key is kept in %1.")
        .arg(where);
}
QString ImportTexts::keyFileTextInFile() const {
    return tr("OpenSSH (ed25519, ECDSA, RSA) and PuTTY .ppk keys, with or without a passphrase. An imported "
              "key was a file, so copies of it may exist elsewhere. This computer has no secure storage, so "
              "the app keeps imported keys in a file in its folder: a key with a passphrase stays encrypted "
              "with it, and the app asks for the passphrase once each time it runs, when the key is first "
              "used; a key without a passphrase is kept there unencrypted. The device key is safer: it is "
              "created in secure hardware and never leaves it.");
}
QString ImportTexts::keyFileTextSoftwareInFile(const QString& where) const {
    return tr("OpenSSH (ed25519, ECDSA, RSA) and PuTTY .ppk keys, with or without a passphrase. An imported "
              "key was a file, so copies of it may exist elsewhere. This computer has no secure storage, so "
              "the app keeps imported keys in a file in its folder: a key with a passphrase stays encrypted "
              "with it, and the app asks for the passphrase once each time it runs, when the key is first "
              "used; a key without a passphrase is kept there unencrypted. The device key was made on this "
              "device and was never a file; its private key is kept in %1.")
        .arg(where);
}
QString ImportTexts::keysTitle() const {
    return tr("Imported keys");
}
QString ImportTexts::keysCopyPublic() const {
    return tr("Copy public key");
}
QString ImportTexts::keysDeleteTitle(const QString& name) const {
    return tr("Delete key %1?").arg(name);
}
QString ImportTexts::keysDeleteText() const {
    return tr("Servers that use it will ask for a password.");
}
QString ImportTexts::importCount(int count) const {
    // Zero is checked before tr because the plural text would read "0 servers imported"; it
    // returns importNoNewServers() instead, while 3 gives "3 servers imported".
    if (count == 0) return importNoNewServers();
    return tr("%n servers imported", nullptr, count);
}

// ---- Where the device key is kept; the host list shows it too ----

QString ImportTexts::keyStorageSoftware() const {
    return tr("encrypted system storage (no secure hardware on this device)");
}
QString ImportTexts::keyStorageFile() const {
    return tr("a file in the app's folder, not encrypted (no secure storage on this computer)");
}
