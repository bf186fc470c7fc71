/*
 * Builds the app's TLS trust and an HTTPS client that applies it. appSecurityContext builds the
 * configuration once from Qt's default through withIsrgRootX2 and caches it. appHttpClient hands a
 * copy of that cached configuration to a new AppHttpClient. Before a request goes to the client's
 * QNetworkAccessManager, prepared stamps the configuration onto it.
 */
#include "app/core/connect/http_trust.h"

#include "app/core/base/errors.h"

#include <QCryptographicHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QSslCertificate>
#include <optional>

// Parsed on each call of withIsrgRootX2, which requires this text to yield exactly one non-null
// certificate.
const char isrgRootX2Pem[] = "-----BEGIN CERTIFICATE-----\n"
                             "MIICGzCCAaGgAwIBAgIQQdKd0XLq7qeAwSxs6S+HUjAKBggqhkjOPQQDAzBPMQsw\n"
                             "CQYDVQQGEwJVUzEpMCcGA1UEChMgSW50ZXJuZXQgU2VjdXJpdHkgUmVzZWFyY2gg\n"
                             "R3JvdXAxFTATBgNVBAMTDElTUkcgUm9vdCBYMjAeFw0yMDA5MDQwMDAwMDBaFw00\n"
                             "MDA5MTcxNjAwMDBaME8xCzAJBgNVBAYTAlVTMSkwJwYDVQQKEyBJbnRlcm5ldCBT\n"
                             "ZWN1cml0eSBSZXNlYXJjaCBHcm91cDEVMBMGA1UEAxMMSVNSRyBSb290IFgyMHYw\n"
                             "EAYHKoZIzj0CAQYFK4EEACIDYgAEzZvVn4CDCuwJSvMWSj5cz3es3mcFDR0HttwW\n"
                             "+1qLFNvicWDEukWVEYmO6gbf9yoWHKS5xcUy4APgHoIYOIvXRdgKam7mAHf7AlF9\n"
                             "ItgKbppbd9/w+kHsOdx1ymgHDB/qo0IwQDAOBgNVHQ8BAf8EBAMCAQYwDwYDVR0T\n"
                             "AQH/BAUwAwEB/zAdBgNVHQ4EFgQUfEKWrt5LSDv6kviejM9ti6lyN5UwCgYIKoZI\n"
                             "zj0EAwMDaAAwZQIwe3lORlCEwkSHRhtFcP9Ymd70/aTSVaYgLXTWNLxBo1BfASdW\n"
                             "tL4ndQavEi51mI38AjEAi/V3bNTIZargCyzuFJ0nN6T5U6VR5CmD1/iQMVtCnwr1\n"
                             "/q4AaOeMSQ+2b1tbFfLn\n"
                             "-----END CERTIFICATE-----\n";

namespace {
// Empty until a build succeeds; a throw from withIsrgRootX2 leaves it empty, so the next call
// builds again.
std::optional<QSslConfiguration> context;
} // namespace

QSslConfiguration withIsrgRootX2(QSslConfiguration base) {
    // Anything other than one readable certificate, such as zero or two, throws instead of
    // silently adding nothing.
    const auto parsed = QSslCertificate::fromData(QByteArray(isrgRootX2Pem), QSsl::Pem);
    if (parsed.size() != 1 || parsed.front().isNull())
        throw AppError(QStringLiteral("ISRG Root X2 cannot be read"));
    const QSslCertificate& root = parsed.front();
    // Setting a list stops Qt's loading of the system's roots on demand, so they go into the list.
    QList<QSslCertificate> roots = base.caCertificates();
    // A base with no roots of its own takes the system's list, so the result is never just the one
    // added root.
    if (roots.isEmpty()) roots = QSslConfiguration::systemCaCertificates();
    roots.append(root);
    // One copy of each root: the system's folder lists some twice, and X2 may be there already.
    QList<QSslCertificate> unique;
    QSet<QByteArray> seen;
    // Keeps the first copy of each root by SHA-256 digest, in order. System roots [A, B, A] plus
    // X2 give [A, B, X2]. If X2 is already among the system roots, the appended copy is dropped.
    for (const auto& cert : roots)
        if (!seen.contains(cert.digest(QCryptographicHash::Sha256))) {
            seen.insert(cert.digest(QCryptographicHash::Sha256));
            unique.append(cert);
        }
    base.setCaCertificates(unique);
    // Peer verification and TLS 1.2 or later are forced on whatever the base carried.
    base.setPeerVerifyMode(QSslSocket::VerifyPeer);
    base.setProtocol(QSsl::TlsV1_2OrLater);
    return base;
}

// Returns a reference into the cached optional; later calls hand back the same object.
const QSslConfiguration& appSecurityContext() {
    if (!context) context = withIsrgRootX2(QSslConfiguration::defaultConfiguration());
    return *context;
}

// The manager is a QObject child of the client, so it is deleted with the client.
AppHttpClient::AppHttpClient(QSslConfiguration trust, QObject* parent)
    : QObject(parent), trust_(std::move(trust)), manager_(new QNetworkAccessManager(this)) {}

AppHttpClient::~AppHttpClient() = default;

// Replaces whatever SSL configuration the caller's request carried, so no request leaves with a
// different trust.
QNetworkRequest AppHttpClient::prepared(QNetworkRequest request) const {
    request.setSslConfiguration(trust_);
    return request;
}

QNetworkReply* AppHttpClient::get(QNetworkRequest request) {
    return manager_->get(prepared(std::move(request)));
}

QNetworkReply* AppHttpClient::post(QNetworkRequest request, const QByteArray& body) {
    return manager_->post(prepared(std::move(request)), body);
}

QNetworkReply* AppHttpClient::put(QNetworkRequest request, const QByteArray& body) {
    return manager_->put(prepared(std::move(request)), body);
}

QNetworkReply* AppHttpClient::deleteResource(QNetworkRequest request) {
    return manager_->deleteResource(prepared(std::move(request)));
}

// Each call makes a separate client and manager; only the trust configuration is shared, as a
// copy.
std::unique_ptr<AppHttpClient> appHttpClient() {
    return std::make_unique<AppHttpClient>(appSecurityContext());
}
