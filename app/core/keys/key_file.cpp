/*
 * Reads imported private-key files in PuTTY, OpenSSH or PEM format. Every entry point first
 * refuses an oversized text, then tries PuTTY, OpenSSH and PEM in that order. asKeyFileError turns
 * any other exception into a KeyFormatError that carries only its safe detail. readKeyFile runs
 * the passphrase question and parses on a worker each time an answer comes.
 */
#include "app/core/keys/key_file.h"

#include "app/core/async/on_worker.h"
#include "app/core/keys/key_errors.h"
#include "app/core/keys/key_pem.h"
#include "app/core/keys/openssh_key.h"
#include "app/core/keys/putty_key.h"

#include <QStringDecoder>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

void checkSize(QStringView text) {
    // The limit counts UTF-16 code units, not bytes.
    if (text.size() > maxKeyFileChars) throw KeyFormatError(QStringLiteral("file too large"));
}

// Lets key-file errors through and turns anything else into a format error with its safe detail.
template <typename F> auto asKeyFileError(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const KeyFileError&) {
        throw;
    } catch (const std::exception& e) {
        throw KeyFormatError(safeErrorDetail(e));
    }
}

} // namespace

QString keyFingerprint(const KeyPair& key) {
    return key.fingerprint();
}

QString keyFileText(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder(bytes);
}

bool isEncryptedKeyFile(QStringView text) {
    return asKeyFileError([&] {
        checkSize(text);
        if (isPpk(text)) return isEncryptedPpk(text);
        if (isOpenSshKeyText(text)) return isEncryptedOpenSshKey(text);
        if (isPemKeyText(text)) return isEncryptedPemKey(text);
        return false;
    });
}

KeyPair parsePrivateKeyFile(QStringView text, const std::optional<QString>& passphrase) {
    return asKeyFileError([&] {
        checkSize(text);
        // PuTTY files are parsed before the encryption check and get the passphrase as it was
        // given, so any passphrase rule for them is left to parsePpk.
        if (isPpk(text)) return parsePpk(text, passphrase);
        const bool encrypted = isEncryptedKeyFile(text);
        if (encrypted && (!passphrase || passphrase->isEmpty())) throw KeyPassphraseRequired();
        // A passphrase given for an unencrypted file is dropped here, so the parsers see one only
        // when it is needed.
        const std::optional<QString> pass = encrypted ? passphrase : std::nullopt;
        if (isOpenSshKeyText(text)) return parseOpenSshKey(text, pass);
        if (isPemKeyText(text)) return parsePemKey(text, pass);
        throw KeyFormatError(QStringLiteral("no key in file"));
    });
}

QCoro::Task<KeyPair> parsePrivateKeyFileAsync(QString text, std::optional<QString> passphrase) {
    // The lambda keeps its own copies of text and passphrase because it runs on another thread.
    auto job = [text, passphrase] {
        return parsePrivateKeyFile(text, passphrase);
    }; // named, as onWorker says
    co_return co_await onWorker<KeyPair>(std::move(job));
}

QCoro::Task<std::optional<KeyPair>> readKeyFile(QString text, AskPassphrase askPassphrase) {
    // An unencrypted file is parsed at once on the calling thread, without asking for a
    // passphrase.
    if (!isEncryptedKeyFile(text)) co_return parsePrivateKeyFile(text);
    bool retry = false;
    for (;;) {
        const std::optional<QString> answer = co_await askPassphrase(retry);
        if (!answer) co_return std::nullopt;
        try {
            co_return co_await parsePrivateKeyFileAsync(text, answer);
        } catch (const KeyWrongPassphrase&) {
            // Only a wrong passphrase loops; any other error leaves the coroutine.
            retry = true;
        }
    }
}

QString keyImportErrorText(const std::exception& error) {
    // These three kinds are shown with their own what() text.
    if (dynamic_cast<const KeyFileError*>(&error) ||
        dynamic_cast<const std::filesystem::filesystem_error*>(&error) ||
        dynamic_cast<const std::system_error*>(&error))
        return QString::fromUtf8(error.what());
    return safeErrorDetail(error);
}
