// The desktop's light or dark preference as the host program reads it: from a stand-in of the desktop
// portal on a private bus, only once the application asks to watch it, and followed as the user switches.
#include "runner/linux/portal_color_scheme.h"
#include "tests/support/notifications/fake_portal_settings.h"
#include "tests/support/notifications/private_bus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusReply>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using nuvrel::plugins::ColorScheme;
using nuvrel::runner::PortalColorScheme;
using Scheme = ColorScheme::Scheme;

namespace {

class PortalBus : public ::testing::Test {
  protected:
    void SetUp() override {
        if (bus.address().isEmpty()) GTEST_SKIP() << bus.reason().toStdString();
    }
    // A connection of its own to the test's bus.
    QDBusConnection connect(const char* name) {
        const QString unique = QStringLiteral("%1-%2").arg(QLatin1String(name)).arg(++made);
        return QDBusConnection::connectToBus(bus.address(), unique);
    }
    PrivateBus bus;
    int made = 0;
};

// What the bus sent this connection before a call made now has come back and been handled.
void roundTrip(QDBusConnection& c) {
    const QDBusReply<QString> id = c.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    ASSERT_TRUE(id.isValid());
    QCoreApplication::processEvents();
}

} // namespace

TEST(PortalColorSchemeValue, ThePortalsNumbersWrappedOrNot) {
    const struct {
        QVariant value;
        Scheme expected;
    } cases[] = {
        {QVariant(uint(0)), Scheme::none},
        {QVariant(uint(1)), Scheme::dark},
        {QVariant(uint(2)), Scheme::light},
        {QVariant(uint(3)), Scheme::none},
        {QVariant::fromValue(QDBusVariant(uint(1))), Scheme::dark},
        {QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(uint(2))))), Scheme::light},
        {QVariant(QStringLiteral("dark")), Scheme::none},
        {QVariant(), Scheme::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortalColorScheme::fromPortal(c.value), c.expected) << c.value.typeName();
}

TEST_F(PortalBus, ReadOnlyOnceWatchedThenEverySwitchIsFollowed) {
    QDBusConnection portalSide = connect("portal");
    QDBusConnection runnerSide = connect("runner");
    ASSERT_TRUE(portalSide.isConnected() && runnerSide.isConnected());
    FakePortalSettings portal(portalSide, 1);
    ASSERT_TRUE(portal.registered());
    int reached = 0;
    PortalColorScheme scheme([&] {
        ++reached;
        return runnerSide;
    });
    QSignalSpy changed(&scheme, &ColorScheme::changed);

    portal.switchTo(1);
    roundTrip(runnerSide);
    EXPECT_EQ(reached, 0) << "nothing asked of the bus before the application watches";
    EXPECT_EQ(portal.reads, 0);
    EXPECT_EQ(scheme.scheme(), Scheme::none);

    scheme.watch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() == 1; }, 10000));
    EXPECT_EQ(scheme.scheme(), Scheme::dark);
    EXPECT_EQ(portal.reads, 1);

    portal.switchTo(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() == 2; }, 10000));
    EXPECT_EQ(scheme.scheme(), Scheme::light);
    // Another setting, and the same scheme again, change nothing; "no preference" is a change.
    portal.changeAccent();
    portal.switchTo(2);
    portal.switchTo(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheme.scheme() == Scheme::none; }, 10000));
    EXPECT_EQ(changed.count(), 3);

    scheme.watch();
    roundTrip(runnerSide);
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(portal.reads, 1) << "watched once";
}

TEST_F(PortalBus, WithoutAPortalTheSchemeStaysUnknown) {
    QDBusConnection runnerSide = connect("alone");
    ASSERT_TRUE(runnerSide.isConnected());
    PortalColorScheme scheme([&] { return runnerSide; });
    QSignalSpy changed(&scheme, &ColorScheme::changed);
    scheme.watch();
    roundTrip(runnerSide); // the bus's refusal of the read came before this answer
    EXPECT_EQ(scheme.scheme(), Scheme::none);
    EXPECT_EQ(changed.count(), 0);
}
