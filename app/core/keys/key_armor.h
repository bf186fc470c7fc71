// The text armour of key files: "-----BEGIN <label>-----", optional "Name: value" headers, standard base64,
// "-----END <label>-----"; and the strict base64 that PEM, OpenSSH and PuTTY files share.
#pragma once

#include "app/core/keys/key_bytes.h"

#include <QString>
#include <QStringView>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

struct ArmorBlock {
    QString label;
    std::vector<std::pair<QString, QString>> headers; // in file order
    SecureBytes data;                                 // the decoded body
    std::optional<QString> header(const QString& name) const;
};

// Whether a "-----BEGIN <label>-----" line is in the text.
bool hasArmor(QStringView text, std::string_view label);
// The first block whose label is one of labels (other blocks are skipped); nothing when there is none.
// A block without its end line or with bad base64 is a KeyFormatError "damaged file".
std::optional<ArmorBlock> findArmor(QStringView text, std::initializer_list<std::string_view> labels);
QString writeArmor(std::string_view label, ByteView data); // 70 base64 characters a line, LF line ends

// Standard base64 with "=" padding and nothing else (no white space); false for anything malformed.
bool decodeBase64(std::string_view in, SecureBytes& out);
