/*
 * Reads incoming pushes and makes this device's push key. openRaw decides from the raw JSON
 * whether a push is sealed (an "e" string) or plain, and which of the two may be read given
 * whether a key is held. A sealed one goes through openPush: the key and payload are
 * base64url-decoded and size-checked, gcmOpen decrypts them with AES-256-GCM using the seal label
 * as additional data, and the result must be valid UTF-8 before parsePushJson reads it. newPushKey
 * makes the key that senders later seal with.
 */
#include "app/core/desktop/push_message.h"

#include "app/core/base/json_text.h"

#include <QStringDecoder>
#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace {

using json = nlohmann::ordered_json;

constexpr qsizetype nonceSize = 12;
constexpr qsizetype tagSize = 16;
constexpr qsizetype keySize = 32;

// Strict decoding: toLatin1 turns any non-Latin-1 character into '?', which is outside the
// base64url alphabet, so such text gives none rather than a partial result.
std::optional<QByteArray> unb64url(const QString& text) {
    auto r = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::Base64UrlEncoding |
                                                                 QByteArray::AbortOnBase64DecodingErrors);
    if (!r) return std::nullopt;
    return r.decoded;
}

// Strings keep their own text; any other JSON value (number, bool, object, array) becomes the text
// jsontext::dump gives for it.
QString textOf(const json& v) {
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(jsontext::dump(v));
}

// Splits `sealed` into the nonce (first 12 bytes), the ciphertext and the tag (last 16 bytes);
// e.g. 40 bytes give a 12-byte ciphertext. openPush guarantees at least 28 bytes, so the middle
// length is never negative.
std::optional<QByteArray> gcmOpen(const QByteArray& key, const QByteArray& sealed) {
    const QByteArray nonce = sealed.left(nonceSize);
    const QByteArray body = sealed.mid(nonceSize, sealed.size() - nonceSize - tagSize);
    QByteArray tag = sealed.right(tagSize);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    const auto u = [](const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); };
    QByteArray plain(body.size(), '\0');
    int len = 0;
    int total = 0;
    // The IV length is set before the key and nonce are given, and the label is fed as additional
    // data (null output) before any ciphertext, as GCM requires.
    if (!ctx || !EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) ||
        !EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) ||
        !EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, u(key), u(nonce)) ||
        !EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(pushSealLabel),
                           int(sizeof pushSealLabel - 1)) ||
        !EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, u(body),
                           int(body.size())))
        return std::nullopt;
    total = len;
    // The tag is only checked at the final step. By then the decrypted bytes have already been
    // written, so on a mismatch (wrong key or altered data) they are wiped before returning none.
    if (!EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tagSize, tag.data()) ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + total, &len) <= 0) {
        OPENSSL_cleanse(plain.data(), static_cast<size_t>(plain.size()));
        return std::nullopt;
    }
    plain.resize(total + len);
    return plain;
}

} // namespace

std::optional<PushMessage> parsePushJson(const QString& text) {
    const json j = jsontext::parseOrDiscard(text.toStdString());
    // Anything that does not come out as a JSON object gives none. Missing "t" or "b" leave empty
    // strings, and a "d" that is not an object is ignored.
    if (!j.is_object()) return std::nullopt;
    PushMessage m;
    if (auto t = j.find("t"); t != j.end()) m.title = textOf(*t);
    if (auto b = j.find("b"); b != j.end()) m.body = textOf(*b);
    if (auto d = j.find("d"); d != j.end() && d->is_object())
        for (const auto& [k, v] : d->items())
            m.data[QString::fromStdString(k)] = textOf(v);
    return m;
}

std::optional<PushMessage> openPush(const QString& key, const QString& e) {
    const auto k = unb64url(key);
    const auto sealed = unb64url(e);
    // The key must decode to exactly 32 bytes and the payload to at least nonce plus tag (28
    // bytes), so an empty ciphertext is still allowed.
    if (!k || !sealed || k->size() != keySize || sealed->size() < nonceSize + tagSize) return std::nullopt;
    const auto plain = gcmOpen(*k, *sealed);
    if (!plain) return std::nullopt;
    // Stateless decoding with a hasError check rejects invalid UTF-8 instead of replacing it.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decode(*plain);
    if (decode.hasError()) return std::nullopt;
    return parsePushJson(text);
}

std::optional<PushMessage> openRaw(const std::optional<QString>& key, const QString& raw) {
    const json j = jsontext::parseOrDiscard(raw.toStdString());
    if (!j.is_object()) return std::nullopt;
    const auto e = j.find("e");
    // Only a string "e" marks a sealed push: {"e": 5} is treated as plain and, when no key is
    // held, is read by parsePushJson.
    if (e != j.end() && e->is_string()) {
        if (!key) return std::nullopt;
        return openPush(*key, QString::fromStdString(e->get<std::string>()));
    }
    if (key) return std::nullopt;
    return parsePushJson(raw);
}

// Draws 32 bytes from OpenSSL's generator and throws std::runtime_error if it cannot. The raw
// bytes are wiped once their base64url text exists.
QString newPushKey() {
    QByteArray bytes(keySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), int(bytes.size())) != 1)
        throw std::runtime_error("no random bytes for the push key");
    const QString key =
        QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
    return key;
}
