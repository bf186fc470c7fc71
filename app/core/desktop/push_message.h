// Raw pushes and their sealed content: a JSON object that is either plain ("t", "b", "d") or sealed ("e":
// base64url of a 12-byte nonce, the AES-256-GCM ciphertext and its tag, under this device's push key).
// Pure functions: the push service opens what the host program's push channel hands it.
#pragma once

#include <QString>
#include <map>
#include <optional>

struct PushMessage {
    QString title;
    QString body;
    std::map<QString, QString> data;
    bool operator==(const PushMessage&) const = default;
};

// The additional authenticated data of every sealed push; the sender seals with the same 14 bytes.
inline constexpr char pushSealLabel[] = "nuvrel-push-v1";
static_assert(sizeof pushSealLabel == 15);

// The plain form; none when the text is not a JSON object.
std::optional<PushMessage> parsePushJson(const QString& text);
// "e" opened with key (both base64url, padding optional); none on any fault.
std::optional<PushMessage> openPush(const QString& key, const QString& e);
// A sealed push is read only with a key, a plain one only without.
std::optional<PushMessage> openRaw(const std::optional<QString>& key, const QString& raw);
// 32 random bytes, base64url without padding (43 characters).
QString newPushKey();
