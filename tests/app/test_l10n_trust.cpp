// The HTTPS trust settings and the device label.
#include "app/core/device_label.h"
#include "app/core/http_trust.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSslCertificate>
#include <gtest/gtest.h>

namespace {

// Makes sure a QCoreApplication exists before any test runs, and only one: the instance() check
// skips creating it when one is already there.
class AppEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // argc and argv are static because QCoreApplication keeps referring to them for its whole
        // life; locals would be gone once SetUp returns.
        static int argc = 1;
        static char name[] = "test_l10n_trust";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv); // lives for the whole run
    }
};
// Registers the environment during static initialisation, so gtest runs its SetUp before the first
// test; gtest takes ownership of the pointer.
const auto* const appEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

// Counts equal entries, so a duplicated certificate gives 2 and a missing one gives 0; the tests
// below expect exactly 1.
int countOf(const QList<QSslCertificate>& list, const QSslCertificate& cert) {
    return static_cast<int>(std::count(list.begin(), list.end(), cert));
}

TEST(HttpTrust, EmbeddedRootIsIsrgRootX2) {
    const auto certs = QSslCertificate::fromData(QByteArray(isrgRootX2Pem), QSsl::Pem);
    ASSERT_EQ(certs.size(), 1);
    // Pins the embedded PEM to one exact certificate by its uppercase hex SHA-256 digest, so any
    // change to the embedded bytes fails here.
    EXPECT_EQ(certs[0].digest(QCryptographicHash::Sha256).toHex().toUpper(),
              "69729B8E15A86EFC177A57AFB7171DFC64ADD28C2FCA8CF1507E34453CCB1470");
    EXPECT_EQ(certs[0].subjectInfo(QSslCertificate::CommonName), QStringList{"ISRG Root X2"});
}

TEST(HttpTrust, SystemRootsPlusX2OnceAndOneContextForEveryClient) {
    const QSslCertificate x2 = QSslCertificate::fromData(QByteArray(isrgRootX2Pem), QSsl::Pem).front();
    // Held by reference so the last check can compare addresses: a second call must hand back the
    // same object.
    const QSslConfiguration& ctx = appSecurityContext();
    const auto roots = ctx.caCertificates();
    EXPECT_EQ(countOf(roots, x2), 1);
    for (const auto& system : QSslConfiguration::systemCaCertificates())
        EXPECT_EQ(countOf(roots, system), 1) << "every system root stays, once";
    EXPECT_EQ(ctx.peerVerifyMode(), QSslSocket::VerifyPeer);
    EXPECT_EQ(&appSecurityContext(), &ctx);

    // A store that has it already keeps one copy; one without gets it.
    QSslConfiguration with;
    with.setCaCertificates({x2});
    // A store that already holds the root gains no second copy; the list stays exactly {x2}.
    EXPECT_EQ(withIsrgRootX2(with).caCertificates(), QList<QSslCertificate>{x2});

    const auto a = appHttpClient();
    const auto b = appHttpClient();
    // Each call builds a new client, yet both carry the shared context's CA list.
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->trust().caCertificates(), roots);
    EXPECT_EQ(b->trust().caCertificates(), roots);
}

TEST(DeviceLabel, NameAndHost) {
    EXPECT_EQ(deviceName(), "Windows");
    // The device name and the host are joined by a middle dot with spaces; an empty host gives the
    // name alone.
    EXPECT_EQ(sessionDeviceLabel("office-pc"), QString::fromUtf8("Windows · office-pc"));
    EXPECT_EQ(sessionDeviceLabel(""), "Windows");
    EXPECT_TRUE(sessionDeviceLabel().startsWith("Windows"));
}

} // namespace
