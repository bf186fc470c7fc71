// The signed update manifest: the error type of all update code, the manifest's model, the Ed25519 check
// over the manifest's exact bytes (made before anything is parsed) and the comparison of versions.
// Pure functions; the fetch is in update_fetch.h.
#pragma once

#include "app/core/base/errors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <nlohmann/json_fwd.hpp>
#include <utility>
#include <vector>

enum class UpdateError { checksum, install, network, signature };
QString updateErrorName(UpdateError error);

// Prints as "update <error>" or "update <error>: <message>".
class UpdateException : public AppError {
  public:
    UpdateException(UpdateError error, QString message = {});
    UpdateError error() const { return error_; }
    const QString& message() const { return message_; }

  private:
    UpdateError error_;
    QString message_;
};

struct UpdateArtifact {
    QUrl url; // https only
    QString sha256;
    qint64 size = 0;
};

struct UpdateManifest {
    static constexpr qint64 maxArtifactSize = 512LL * 1024 * 1024;

    QString version;
    qint64 build = 0;
    // In the manifest's order.
    std::vector<std::pair<QString, UpdateArtifact>> artifacts;

    QString label() const;
    const UpdateArtifact* artifact(const QString& key) const;
    // Throws UpdateException(signature, ...) for a wrong product, version or artifacts; skips bad artifacts.
    static UpdateManifest parse(const nlohmann::ordered_json& object);
};

inline constexpr qint64 manifestMaxBytes = 65536;
inline constexpr qint64 signatureMaxBytes = 4096;

// "https://<host>/nuvrel-ssh/desktop/stable/manifest.json" and the same with ".sig".
QUrl manifestUrl(const QString& host);
QUrl signatureUrl(const QUrl& manifest);

// The object that `bytes` hold once one of `trustedKeys` (base64 Ed25519 public keys) verifies the
// signature over exactly those bytes.
nlohmann::ordered_json verifySignedJson(const QByteArray& bytes, const QString& signatureText,
                                        const QStringList& trustedKeys);
UpdateManifest verifyUpdateManifest(const QByteArray& bytes, const QString& signatureText,
                                    const QStringList& trustedKeys);

// Negative, 0 or positive; parts that are not numbers count as 0, very long ones saturate.
int compareVersions(const QString& versionA, qint64 buildA, const QString& versionB, qint64 buildB);
