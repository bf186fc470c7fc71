// The HTTPS trust settings and the device label.
#include "app/core/base/device_label.h"
#include "app/core/connect/http_trust.h"

#include "tests/support/coro_wait.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QCryptographicHash>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Counts equal certificates, so the checks can require exactly one copy rather than mere presence.
int countOf(const QList<QSslCertificate>& list, const QSslCertificate& cert) {
    return static_cast<int>(std::count(list.begin(), list.end(), cert));
}

TEST(HttpTrust, EmbeddedRootIsIsrgRootX2) {
    // The embedded PEM must parse to exactly one certificate, pinned by its SHA-256 fingerprint
    // and common name, so a replaced or added certificate fails.
    const auto certs = QSslCertificate::fromData(QByteArray(isrgRootX2Pem), QSsl::Pem);
    ASSERT_EQ(certs.size(), 1);
    EXPECT_EQ(certs[0].digest(QCryptographicHash::Sha256).toHex().toUpper(),
              "69729B8E15A86EFC177A57AFB7171DFC64ADD28C2FCA8CF1507E34453CCB1470");
    EXPECT_EQ(certs[0].subjectInfo(QSslCertificate::CommonName), QStringList{"ISRG Root X2"});
}

// appSecurityContext is one shared configuration holding each system root once plus the embedded
// root once, with peer verification on; each appHttpClient call builds a separate client over the
// same roots.
TEST(HttpTrust, SystemRootsPlusX2OnceAndOneContextForEveryClient) {
    const QSslCertificate x2 = QSslCertificate::fromData(QByteArray(isrgRootX2Pem), QSsl::Pem).front();
    const QSslConfiguration& ctx = appSecurityContext();
    const auto roots = ctx.caCertificates();
    EXPECT_EQ(countOf(roots, x2), 1);
    for (const auto& system : QSslConfiguration::systemCaCertificates())
        EXPECT_EQ(countOf(roots, system), 1) << "every system root stays, once";
    EXPECT_EQ(ctx.peerVerifyMode(), QSslSocket::VerifyPeer);
    // A second call returns the same object, so the context is built once, not per call.
    EXPECT_EQ(&appSecurityContext(), &ctx);

    // A store that has it already keeps one copy; one without gets it.
    QSslConfiguration with;
    with.setCaCertificates({x2});
    // withIsrgRootX2 adds the root only when it is absent, so a store that already has it still
    // holds one copy.
    EXPECT_EQ(withIsrgRootX2(with).caCertificates(), QList<QSslCertificate>{x2});

    const auto a = appHttpClient();
    const auto b = appHttpClient();
    // Separate client objects, compared by address, yet both carry the shared root list.
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->trust().caCertificates(), roots);
    EXPECT_EQ(b->trust().caCertificates(), roots);
}

// An HTTPS server on loopback with a certificate of its own: the application's client refuses it, and a
// client over a trust that holds that certificate (what the relay tests do with their test root) reaches it.
TEST(HttpTrust, RequestsCarryTheTrustSettings) {
    QTemporaryDir dir;
    const QString cert = dir.filePath("cert.pem"), key = dir.filePath("key.pem");
    ASSERT_EQ(
        QProcess::execute("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                      "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                                      "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert}),
        0);
    // Binds port 0 so the system picks a free port, prints it as the first output line, and stops
    // itself after 20 seconds so a failed run leaves no server behind.
    const char* server = R"(
import http.server, socketserver, ssl, sys, threading
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200); self.send_header("Content-Length", "2"); self.end_headers(); self.wfile.write(b"ok")
    def log_message(self, *a): pass
srv = socketserver.TCPServer(("127.0.0.1", 0), H)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER); ctx.load_cert_chain(sys.argv[1], sys.argv[2])
srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
print(srv.server_address[1], flush=True)
threading.Timer(20, srv.shutdown).start()
srv.serve_forever()
)";
    QProcess py;
    py.start("python3", {"-c", server, cert, key});
    ASSERT_TRUE(py.waitForReadyRead(10000));
    // toInt gives 0 for a line that is not a number, which the next check rejects.
    const int port = py.readLine().trimmed().toInt();
    ASSERT_GT(port, 0);
    const QUrl url(QStringLiteral("https://127.0.0.1:%1/").arg(port));

    auto fetch = [&](AppHttpClient& client) {
        QNetworkReply* reply = client.get(QNetworkRequest(url));
        // Drives the wait on the reply to completion within 15 seconds, then reads the error and
        // body before scheduling the reply's deletion.
        nuvrel::test::wait([](QNetworkReply* r) -> QCoro::Task<void> { co_await r; }(reply), 15000);
        const auto result = std::make_pair(reply->error(), reply->readAll());
        reply->deleteLater();
        return result;
    };
    const auto app = appHttpClient();
    // The app client's roots lack the self-signed certificate, so the TLS handshake is refused.
    EXPECT_EQ(fetch(*app).first, QNetworkReply::SslHandshakeFailedError);

    QSslConfiguration own = QSslConfiguration::defaultConfiguration();
    own.setCaCertificates(QSslCertificate::fromPath(cert));
    // Trust made of the generated certificate plus the embedded root reaches the server and reads
    // its two-byte "ok".
    AppHttpClient trusting(withIsrgRootX2(own));
    const auto [error, body] = fetch(trusting);
    EXPECT_EQ(error, QNetworkReply::NoError);
    EXPECT_EQ(body, "ok");
    // Ends the server before its own 20-second timer.
    py.kill();
    py.waitForFinished(5000);
}

TEST(DeviceLabel, NameAndHost) {
    // sessionDeviceLabel joins deviceName() and the host with " · "; an empty host leaves the name
    // alone, and with no argument only the prefix is checked.
    EXPECT_EQ(deviceName(), "Windows");
    EXPECT_EQ(sessionDeviceLabel("office-pc"), QString::fromUtf8("Windows · office-pc"));
    EXPECT_EQ(sessionDeviceLabel(""), "Windows");
    EXPECT_TRUE(sessionDeviceLabel().startsWith("Windows"));
}

} // namespace
