/*
 * Checks and reads the signed update manifest. verifySignedJson decodes the signature, tries it
 * against each trusted Ed25519 key through OpenSSL, and parses the bytes as a JSON object only
 * after a key verifies them. UpdateManifest::parse requires the product name, a dotted version and
 * a non-negative build, and keeps each artifact entry that readArtifact accepts. compareVersions
 * orders two version and build pairs numerically. Failures are UpdateException values whose text
 * reads "update <kind>: <detail>".
 */
#include "app/core/update/update_manifest.h"

#include "app/core/base/json_text.h"

#include <QRegularExpression>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <optional>

namespace {

// An Ed25519 signature is 64 bytes and a raw public key is 32; decoded texts of any other length
// are rejected before OpenSSL sees them.
constexpr int signatureBytes = 64;
constexpr int publicKeyBytes = 32;
const char* const product = "nuvrel-ssh-desktop";

QString withMessage(UpdateError error, const QString& message) {
    // With an empty message only the kind is named, as in "update signature"; otherwise the detail
    // follows, as in "update network: too large".
    QString text = QStringLiteral("update ") + updateErrorName(error);
    if (!message.isEmpty()) text += QStringLiteral(": ") + message;
    return text;
}

bool verifyEd25519(const QByteArray& key, const QByteArray& signature, const QByteArray& data) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(key.constData()), key.size()),
        &EVP_PKEY_free);
    if (!pkey) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 uses the one-shot EVP_DigestVerify with no digest type; any OpenSSL failure here
    // counts as a bad signature.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            signature.size(), reinterpret_cast<const unsigned char*>(data.constData()),
                            data.size()) == 1;
}

bool matches(const QString& text, const char* pattern) {
    // anchoredPattern makes the whole text match, so "12a" fails the digit pattern.
    const QRegularExpression re(QRegularExpression::anchoredPattern(QString::fromLatin1(pattern)));
    return re.match(text).hasMatch();
}

std::optional<qint64> nonNegativeInteger(const nlohmann::ordered_json& v) {
    // JSON integers may arrive as unsigned or signed. An unsigned value above qint64's range, a
    // negative value, a float or any other type yields nullopt.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return std::nullopt;
        return static_cast<qint64>(u);
    }
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        if (i < 0) return std::nullopt;
        return i;
    }
    return std::nullopt;
}

std::optional<UpdateArtifact> readArtifact(const nlohmann::ordered_json& v) {
    if (!v.is_object()) return std::nullopt;
    const auto url = v.find("url");
    // A url of the wrong type is no skipped entry but a broken manifest.
    if (url != v.end() && !url->is_string())
        throw AppError(QStringLiteral("update manifest: an artifact url is not a text"));
    // An entry without a url is skipped, so the manifest still parses when its other entries are
    // usable.
    if (url == v.end()) return std::nullopt;
    UpdateArtifact a;
    a.url = QUrl(QString::fromStdString(url->get<std::string>()), QUrl::StrictMode);
    // Only absolute https URLs with a host are kept; an http or relative URL drops the entry
    // silently.
    if (!a.url.isValid() || a.url.scheme() != QLatin1String("https") || a.url.host().isEmpty())
        return std::nullopt;
    const auto sha = v.find("sha256");
    if (sha == v.end() || !sha->is_string()) return std::nullopt;
    a.sha256 = QString::fromStdString(sha->get<std::string>());
    // Lowercase hex only: an uppercase digest drops the entry.
    if (!matches(a.sha256, "[0-9a-f]{64}")) return std::nullopt;
    const auto size = v.find("size");
    if (size == v.end()) return std::nullopt;
    const auto n = nonNegativeInteger(*size);
    // A size of 0 or above maxArtifactSize drops the entry as well.
    if (!n || *n < 1 || *n > UpdateManifest::maxArtifactSize) return std::nullopt;
    a.size = *n;
    return a;
}

// A version part as a number without leading zeros; anything but digits reads as "0".
QString versionPart(const QStringList& parts, int i) {
    if (i >= parts.size()) return QStringLiteral("0");
    const QString& p = parts[i];
    if (p.isEmpty() || !matches(p, "[0-9]+")) return QStringLiteral("0");
    int start = 0;
    // Stops one short of the end, so "000" keeps a single "0" while "007" becomes "7".
    while (start < p.size() - 1 && p[start] == QLatin1Char('0'))
        ++start;
    return p.mid(start);
}

int compareBuilds(qint64 a, qint64 b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

QString updateErrorName(UpdateError error) {
    switch (error) {
    case UpdateError::checksum:
        return QStringLiteral("checksum");
    case UpdateError::install:
        return QStringLiteral("install");
    case UpdateError::network:
        return QStringLiteral("network");
    case UpdateError::signature:
        return QStringLiteral("signature");
    }
    return QStringLiteral("network");
}

UpdateException::UpdateException(UpdateError error, QString message)
    : AppError(withMessage(error, message)), error_(error), message_(std::move(message)) {}

QString UpdateManifest::label() const {
    return version + QStringLiteral(" (") + QString::number(build) + QLatin1Char(')');
}

const UpdateArtifact* UpdateManifest::artifact(const QString& key) const {
    for (const auto& [k, a] : artifacts)
        if (k == key) return &a;
    return nullptr;
}

UpdateManifest UpdateManifest::parse(const nlohmann::ordered_json& object) {
    const auto productIt = object.find("product");
    // A manifest that is correctly signed but names another product is refused as a signature
    // failure.
    if (productIt == object.end() || !productIt->is_string() || productIt->get<std::string>() != product)
        throw UpdateException(UpdateError::signature, QStringLiteral("product"));
    UpdateManifest m;
    const auto version = object.find("version");
    const auto build = object.find("build");
    const auto buildValue = build == object.end() ? std::nullopt : nonNegativeInteger(*build);
    if (version == object.end() || !version->is_string() || !buildValue ||
        !matches(QString::fromStdString(version->get<std::string>()), "[0-9]+(\\.[0-9]+){0,3}"))
        throw UpdateException(UpdateError::signature, QStringLiteral("version"));
    m.version = QString::fromStdString(version->get<std::string>());
    m.build = *buildValue;
    const auto artifacts = object.find("artifacts");
    if (artifacts == object.end() || !artifacts->is_object())
        throw UpdateException(UpdateError::signature, QStringLiteral("artifacts"));
    // ordered_json keeps the keys in document order, and artifact() later searches them in that
    // order; entries that readArtifact rejects are left out.
    for (const auto& [key, value] : artifacts->items())
        if (auto a = readArtifact(value))
            m.artifacts.emplace_back(QString::fromStdString(key), std::move(*a));
    return m;
}

QUrl manifestUrl(const QString& host) {
    return QUrl(QStringLiteral("https://") + host +
                QStringLiteral("/nuvrel-ssh/desktop/stable/manifest.json"));
}

QUrl signatureUrl(const QUrl& manifest) {
    QUrl sig = manifest;
    sig.setPath(manifest.path() + QStringLiteral(".sig"));
    return sig;
}

nlohmann::ordered_json verifySignedJson(const QByteArray& bytes, const QString& signatureText,
                                        const QStringList& trustedKeys) {
    const auto decoded = QByteArray::fromBase64Encoding(signatureText.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Surrounding whitespace is trimmed first; invalid base64 or a length other than 64 fails as
    // "malformed" before any key is tried.
    if (!decoded || decoded.decoded.size() != signatureBytes)
        throw UpdateException(UpdateError::signature, QStringLiteral("malformed"));
    for (const auto& text : trustedKeys) {
        const auto key = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
        // A key that does not decode to 32 bytes is skipped, so one bad entry does not disable the
        // others.
        if (!key || key.decoded.size() != publicKeyBytes) continue;
        if (!verifyEd25519(key.decoded, decoded.decoded, bytes)) continue;
        nlohmann::ordered_json value;
        try {
            // Parsing happens only after a key has verified the bytes; a JSON error or a
            // non-object value still throws.
            value = jsontext::parse(jsontext::view(bytes));
        } catch (const nlohmann::ordered_json::exception&) {
            throw UpdateException(UpdateError::signature, QStringLiteral("json"));
        }
        if (!value.is_object()) throw UpdateException(UpdateError::signature, QStringLiteral("json"));
        return value;
    }
    // No key verified the signature, which includes an empty trustedKeys; the text is just "update
    // signature".
    throw UpdateException(UpdateError::signature);
}

UpdateManifest verifyUpdateManifest(const QByteArray& bytes, const QString& signatureText,
                                    const QStringList& trustedKeys) {
    return UpdateManifest::parse(verifySignedJson(bytes, signatureText, trustedKeys));
}

int compareVersions(const QString& versionA, qint64 buildA, const QString& versionB, qint64 buildB) {
    const QStringList a = versionA.split(QLatin1Char('.'));
    const QStringList b = versionB.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i) {
        const QString pa = versionPart(a, i);
        const QString pb = versionPart(b, i);
        // Without leading zeros, the longer number is the larger one; equal lengths compare digit by digit.
        if (pa.size() != pb.size()) return pa.size() < pb.size() ? -1 : 1;
        const int c = QString::compare(pa, pb);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    return compareBuilds(buildA, buildB);
}
