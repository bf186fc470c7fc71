#include "platform/plugins/linux/platform_services.h"

#include <QClipboard>
#include <QCoro/QCoroTask>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>
#include <gtest/gtest.h>

using namespace nuvrel::plugins;

namespace {

// Stands in for the desktop's browser: QDesktopServices hands it http and https addresses.
class BrowserStandIn : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened << url; }
};

} // namespace

TEST(UrlLauncher, OnlyWebAddressesWithAHost) {
    struct Case {
        const char* url;
        bool ok;
    };
    const Case cases[] = {
        {"https://example.com/docs?a=1#x", true},
        {"http://127.0.0.1:8080/", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"https://[::1]/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"nuvrel://pair?x=1", false},
        {"ftp://example.com/", false},
        {"https://", false},
        {"https:///path", false},
        {"//example.com/x", false},
        {"example.com", false},
        {"", false},
        {"https://example.com/a b", false},
        {"https://example.com/\n", false},
        {" https://example.com/", false},
        {"https://exa mple.com/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isLaunchableUrl(QString::fromUtf8(c.url)), c.ok) << c.url;
}

TEST(UrlLauncher, OpensThroughTheDesktopAndRefusesTheRest) {
    BrowserStandIn browser;
    QDesktopServices::setUrlHandler("https", &browser, "open");
    QDesktopServices::setUrlHandler("http", &browser, "open");
    QDesktopServices::setUrlHandler("file", &browser, "open");
    DesktopUrlLauncher launcher;
    EXPECT_TRUE(launcher.openUrl("https://example.com/help"));
    EXPECT_FALSE(launcher.openUrl("file:///usr/bin/xterm"));
    EXPECT_TRUE(launcher.openUrl("http://localhost/"));
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_EQ(browser.opened, QList<QUrl>({QUrl("https://example.com/help"), QUrl("http://localhost/")}));
}

TEST(Share, PutsTheTextOnTheClipboard) {
    ClipboardShare share;
    share.shareText(QString::fromUtf8("nuvrel://device?k=abc — zażółć"), "subject is ignored");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("nuvrel://device?k=abc — zażółć"));
}

TEST(UserVerification, NotAvailableHere) {
    NoUserVerification verification;
    EXPECT_FALSE(QCoro::waitFor(verification.available()));
    EXPECT_EQ(QCoro::waitFor(verification.verify("Unlock Nuvrel SSH", true)),
              UserVerification::Outcome::Unavailable);
}

#include "test_platform_services.moc"
