// The application's TLS trust: the system's roots plus ISRG Root X2 (held here as PEM, for systems whose
// store predates it), made once per process. appHttpClient() gives a new HTTPS client over it, used by the
// relay, browser-access and update clients; each caller owns and closes its client.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// The PEM text of ISRG Root X2 (SHA-256 69729B8E15A86EFC177A57AFB7171DFC64ADD28C2FCA8CF1507E34453CCB1470).
extern const char isrgRootX2Pem[];

// Made on the first successful call and kept; a failure reaches the caller and the next call tries again.
const QSslConfiguration& appSecurityContext();
// `base` plus ISRG Root X2 unless it holds that root already (the step behind appSecurityContext).
QSslConfiguration withIsrgRootX2(QSslConfiguration base);

// An HTTPS client whose every request carries one trust configuration.
class AppHttpClient : public QObject {
    Q_OBJECT
  public:
    explicit AppHttpClient(QSslConfiguration trust, QObject* parent = nullptr);
    ~AppHttpClient() override;

    QNetworkReply* get(QNetworkRequest request);
    QNetworkReply* post(QNetworkRequest request, const QByteArray& body);
    QNetworkReply* put(QNetworkRequest request, const QByteArray& body);
    QNetworkReply* deleteResource(QNetworkRequest request);
    const QSslConfiguration& trust() const { return trust_; }

  private:
    QNetworkRequest prepared(QNetworkRequest request) const;
    QSslConfiguration trust_;
    QNetworkAccessManager* manager_;
};

std::unique_ptr<AppHttpClient> appHttpClient();
