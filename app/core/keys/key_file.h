// Reading a private-key file that the user imports (OpenSSH, PEM or PuTTY): whether it needs a passphrase,
// the passphrase loop, the key's fingerprint and what of an import error may be shown.
#pragma once

#include "app/core/keys/key_pair.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringView>
#include <exception>
#include <functional>
#include <optional>

// Key files are small; a longer text is refused before any parsing.
constexpr qsizetype maxKeyFileChars = 1 << 20;

// "SHA256:" + the unpadded base64 of the SHA-256 of the public-key blob, as ssh-keygen -l prints it.
QString keyFingerprint(const KeyPair& key);
// UTF-8 with malformed sequences replaced (and a leading byte-order mark dropped); never fails.
QString keyFileText(const QByteArray& bytes);
// Whether the file needs a passphrase. A file that cannot be read as far as its encryption is a
// KeyFormatError; a text with no key in it is not encrypted (parsing it then says "no key in file").
bool isEncryptedKeyFile(QStringView text);
// The key of the file. An encrypted file without passphrase (or with an empty one) is
// KeyPassphraseRequired; a passphrase given for an unencrypted file is ignored. Runs the file's key
// derivation on the calling thread: from the UI thread use parsePrivateKeyFileAsync.
KeyPair parsePrivateKeyFile(QStringView text, const std::optional<QString>& passphrase = std::nullopt);
// The same on a QtConcurrent worker; the result and any error arrive on the caller's thread.
QCoro::Task<KeyPair> parsePrivateKeyFileAsync(QString text, std::optional<QString> passphrase);

// Asked for each passphrase attempt; retry is true after a wrong passphrase. Nothing means cancelled.
using AskPassphrase = std::function<QCoro::Task<std::optional<QString>>(bool retry)>;
// The key of the file, asking for the passphrase until it is right or the question is cancelled (then
// nothing). An unencrypted file never asks. Errors other than a wrong passphrase go to the caller.
QCoro::Task<std::optional<KeyPair>> readKeyFile(QString text, AskPassphrase askPassphrase);

// The English text for an import failure: the key-file errors and file-system errors say what they are,
// anything else only its safe detail.
QString keyImportErrorText(const std::exception& error);
