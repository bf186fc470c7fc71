// TLS trust of the tests that talk to the HTTPS stand-ins (tests/support/https_host.py): their test CA and
// nothing else, with the peer checked as the application checks it.
#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace testtrust {

inline QSslConfiguration trustingOnly(const QList<QSslCertificate>& certs) {
    QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
    trust.setCaCertificates(certs);
    trust.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return trust;
}

} // namespace testtrust
