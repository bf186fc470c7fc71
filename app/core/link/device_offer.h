// A new device's offer: who it is, the SSH key that servers will accept, its X25519 key for the sealed
// payload and its expiry. It travels as a "nuvrel://device" link (a QR code or an opened link) and sealed
// under the code's offer key in the relay mailbox; every field is checked when one is read.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <utility>
#include <vector>

struct LinkSecrets;

// Seconds since the Unix epoch, now.
qint64 linkNowSecs();

struct DeviceOffer {
    QString code;     // normalised link code
    QString key;      // "type base64"
    QByteArray x;     // X25519 public key, 32 bytes
    QString name;     // cleaned
    QString platform; // lower case
    qint64 expires = 0;

    // An offer is good up to and including its expiry second.
    bool expired(qint64 nowSecs = linkNowSecs()) const { return nowSecs > expires; }
    // "nuvrel://device?v=1&c=…&k=…&x=…&n=…&p=…&e=…"
    QString toUrl() const;
    // base64url of the field map sealed under the offer key.
    QString seal(const LinkSecrets& secrets) const;

    static DeviceOffer parseUrl(const QString& text, qint64 nowSecs = linkNowSecs());
    static DeviceOffer open(const LinkSecrets& secrets, const QString& sealed,
                            qint64 nowSecs = linkNowSecs());
    // The checks shared by both readers, on the field map ("k", "x", "n", "p", "e") as texts.
    static DeviceOffer fromFields(const QString& code, const QMap<QString, QString>& fields);
};

bool isWebOffer(const DeviceOffer& offer);
// "type base64" of an SSH public-key blob of one of the accepted types.
QString sshKeyFromBlob(const QByteArray& blob);
// Control characters and the quotes, backslash and backquote dropped, 64 code points at most, trimmed;
// "device" when nothing is left.
QString cleanDeviceName(const QString& text);

// The query form of the offer links: unreserved characters as they are, a blank as "+", every other byte
// as "%XX". The reader throws std::invalid_argument for a malformed escape or text that is not UTF-8.
QString formEncode(const std::vector<std::pair<QString, QString>>& pairs);
std::vector<std::pair<QString, QString>> formDecode(const QString& query);
