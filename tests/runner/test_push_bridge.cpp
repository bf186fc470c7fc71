// The push channel: its argument table and the toast text, and the bridge against a fake Notifications
// service on a private bus, from "show" to the click that comes back as "tap".
#include "runner/linux/dbus_notifier.h"
#include "runner/notice_text.h"
#include "runner/push_bridge.h"
#include "tests/support/coro_wait.h"
#include "tests/support/notifications/fake_notifications.h"
#include "tests/support/notifications/private_bus.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace nuvrel::engine;
using namespace nuvrel::runner;
using nuvrel::test::wait;

namespace {

class RecordingNotifier final : public Notifier {
  public:
    struct Shown {
        QString title, body;
        std::uint64_t notice;
    };
    std::vector<Shown>* shown;
    explicit RecordingNotifier(std::vector<Shown>* s) : shown(s) {}
    void show(const QString& title, const QString& body, std::uint64_t notice) override {
        shown->push_back({title, body, notice});
    }
};

struct Channel {
    Messenger messenger;
    std::vector<ValueMap> taps;
    std::vector<QString> raws;
    int restored = 0;
    bool inFront = false;
    Channel() {
        messenger.appEnd(pushChannelName)
            ->setHandler([this](QString method, Value args) -> QCoro::Task<MethodResult> {
                if (method == "tap") taps.push_back(args.toMap());
                if (method == "raw") raws.push_back(args.toString());
                co_return MethodResult::success();
            });
    }
    PushWindow window() {
        return {[this] { return inFront; }, [this] { ++restored; }};
    }
    MethodResult call(const QString& method, Value args = {}) {
        return wait(messenger.appEnd(pushChannelName)->invoke(method, std::move(args)));
    }
    // Clicks and raw pushes come back through the window thread's queue.
    bool settle(std::size_t taps_, int restored_) {
        return QTest::qWaitFor([&] { return taps.size() >= taps_ && restored >= restored_; }, 10000);
    }
};

Value show(Value title, Value body, Value data) {
    ValueMap m;
    if (!title.isNull()) m["title"] = title;
    if (!body.isNull()) m["body"] = body;
    if (!data.isNull()) m["data"] = data;
    return Value(m);
}

} // namespace

TEST(NoticeText, ToastXmlEscapesAndDropsWhatXmlForbids) {
    EXPECT_EQ(toastXml(u"a <b>", u"x & \"y\" 'z'"),
              u"<toast><visual><binding template=\"ToastGeneric\"><text>a &lt;b&gt;</text>"
              u"<text>x &amp; &quot;y&quot; &apos;z&apos;</text></binding></visual></toast>");
    const struct {
        const char* name;
        std::u16string in, out;
    } cases[] = {
        {"controls dropped, tab and line ends kept", u"a\u0001b\u001b[0m\tc\r\n", u"ab[0m\tc\r\n"},
        {"noncharacters", u"a\uFFFEb\uFFFF", u"ab"},
        {"lone high surrogate", std::u16string(u"a") + char16_t(0xD83D) + u"b", u"ab"},
        {"lone low surrogate", std::u16string(u"a") + char16_t(0xDE00), u"a"},
        {"a pair stays", u"\U0001F600", u"\U0001F600"},
        {"plain text", u"\u0141\u00f3d\u017a", u"\u0141\u00f3d\u017a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(withoutXmlForbidden(c.in), c.out);
    }
}

TEST(PushBridge, ArgumentTable) {
    Channel ch;
    std::vector<RecordingNotifier::Shown> shown;
    PushBridge bridge(ch.messenger, std::make_unique<RecordingNotifier>(&shown), ch.window());
    const struct {
        const char* name;
        Value args;
        bool shows;
        QString title, body;
    } cases[] = {
        {"all three", show("t", "b", Value(ValueMap{{"fp", Value("x")}})), true, "t", "b"},
        {"title missing", show({}, "b", {}), true, "", "b"},
        {"body not a string", show("t", Value(5), {}), true, "t", ""},
        {"data not a map", show("t", "b", Value("d")), true, "t", "b"},
        {"server text is cleaned", show(Value(QString("a\u001b]0;x\u0007b")), "b", {}), true, "a]0;xb", "b"},
        {"not a map", Value("t"), false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        EXPECT_EQ(ch.call("show", c.args), MethodResult::success());
        ASSERT_EQ(shown.size(), c.shows ? 1u : 0u);
        if (c.shows) {
            EXPECT_EQ(shown[0].title, c.title);
            EXPECT_EQ(shown[0].body, c.body);
        }
    }
    EXPECT_EQ(ch.call("foreground"), MethodResult::success(Value(false)));
    ch.inFront = true;
    EXPECT_EQ(ch.call("foreground"), MethodResult::success(Value(true)));
    EXPECT_EQ(ch.call("initialTap"), MethodResult::success());
    EXPECT_EQ(ch.call("token"), MethodResult::success()) << "no push service: no token";
    EXPECT_EQ(ch.call("badge"), MethodResult::notImplemented());

    bridge.rawArrived(R"({"e":"abc"})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ch.raws.empty(); }, 10000));
    EXPECT_EQ(ch.raws, std::vector<QString>{R"({"e":"abc"})"});
    ch.call("initialTap"); // lets the delivery's own answer finish
}

// The desktop's service is reached at the first notice, and only once; until then nothing is made.
TEST(PushBridge, TheNotifierIsMadeAtTheFirstNotice) {
    Channel ch;
    std::vector<RecordingNotifier::Shown> shown;
    int made = 0;
    PushBridge bridge(ch.messenger, std::make_unique<DeferredNotifier>([&]() -> std::unique_ptr<Notifier> {
                          ++made;
                          return std::make_unique<RecordingNotifier>(&shown);
                      }),
                      ch.window());
    for (const char* method : {"token", "foreground", "initialTap"})
        ch.call(method);
    EXPECT_EQ(made, 0);
    ch.call("show", show("a", "1", {}));
    ch.call("show", show("b", "2", {}));
    EXPECT_EQ(made, 1);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].title, "b");

    // A service that cannot be made is not asked for again; its notices are dropped silently.
    int failed = 0;
    DeferredNotifier none([&]() -> std::unique_ptr<Notifier> {
        ++failed;
        return nullptr;
    });
    none.show("a", "1", 1);
    none.show("b", "2", 2);
    EXPECT_EQ(failed, 1);
}

class PushBus : public ::testing::Test {
  protected:
    void SetUp() override {
        if (bus.address().isEmpty()) GTEST_SKIP() << bus.reason().toStdString();
    }
    // The fake desktop on the bus and the bridge to it, over connections named after `name` (a name used
    // before in this process would give back that connection, on the last test's bus).
    bool connect(const QString& name) {
        QDBusConnection serviceBus = QDBusConnection::connectToBus(bus.address(), name + "-notifications");
        QDBusConnection appBus = QDBusConnection::connectToBus(bus.address(), name + "-runner");
        if (!serviceBus.isConnected() || !appBus.isConnected()) return false;
        desktop = std::make_unique<FakeNotifications>(serviceBus);
        if (!desktop->registered()) return false;
        auto notifier =
            std::make_unique<DbusNotifier>(appBus, [this](std::uint64_t n) { bridge->activated(n); });
        dbus = notifier.get();
        bridge = std::make_unique<PushBridge>(ch.messenger, std::move(notifier), ch.window());
        return true;
    }
    PrivateBus bus;
    Channel ch;
    std::unique_ptr<FakeNotifications> desktop;
    DbusNotifier* dbus = nullptr;
    std::unique_ptr<PushBridge> bridge;
};

TEST_F(PushBus, NoticesReachTheDesktopAndClicksComeBackAsTaps) {
    ASSERT_TRUE(connect("fake"));
    FakeNotifications& desktop = *this->desktop;

    // The service reads markup, so the body is escaped for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dbus->capabilitiesKnown(); }, 10000));
    ch.call("show", show("build <done>", "a & \"b\"", Value(ValueMap{{"fp", Value("F")}})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.shown.size() == 1; }, 10000));
    EXPECT_EQ(desktop.shown[0].app, "Nuvrel SSH");
    EXPECT_EQ(desktop.shown[0].summary, "build <done>");
    EXPECT_EQ(desktop.shown[0].body, "a &amp; &quot;b&quot;");
    EXPECT_EQ(desktop.shown[0].actions, (QStringList{"default", "Nuvrel SSH"}));

    for (int i = 1; i < 25; ++i)
        ch.call("show",
                show("n", "b", Value(ValueMap{{"fp", Value("F")}, {"n", Value(QString::number(i))}})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.shown.size() == 25; }, 10000));

    // The first five were released: a click on them does nothing.
    desktop.click(desktop.shown[4].id);
    desktop.click(desktop.shown[5].id);
    ASSERT_TRUE(ch.settle(1, 1));
    EXPECT_EQ(ch.restored, 1);
    ASSERT_EQ(ch.taps.size(), 1u);
    EXPECT_EQ(ch.taps[0], (ValueMap{{"fp", Value("F")}, {"n", Value("5")}}));

    // An empty data map brings the window back without a tap.
    ch.call("show", show("t", "b", {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.shown.size() == 26; }, 10000));
    desktop.click(desktop.shown[25].id);
    desktop.click(desktop.shown[24].id);
    ASSERT_TRUE(ch.settle(2, 3));
    EXPECT_EQ(ch.taps.size(), 2u);
    EXPECT_EQ(ch.taps[1].at("n"), Value("24"));

    // After the window went, a late click reaches nobody.
    bridge->shutdown();
    EXPECT_EQ(ch.call("show", show("t", "b", {})), MethodResult::notImplemented());
    desktop.click(desktop.shown[24].id);
    ch.call("show", Value()); // one more round trip through both queues
    QTest::qWait(0);
    EXPECT_EQ(ch.taps.size(), 2u);
    EXPECT_EQ(ch.restored, 3);
    ch.call("initialTap");
}

// "withdraw" takes off the desktop the notices whose data holds every given entry, also one whose id the
// service has not told yet; the others stay and still answer a click.
TEST_F(PushBus, WithdrawnNoticesLeaveTheDesktopAndTheOthersStay) {
    ASSERT_TRUE(connect("withdraw"));
    FakeNotifications& desktop = *this->desktop;
    const auto data = [](const char* n, bool locked) {
        ValueMap m{{"fp", Value("F")}, {"n", Value(n)}};
        if (locked) m["locked"] = Value("1");
        return Value(m);
    };
    ch.call("show", show("Nuvrel SSH", "unlock", data("1", true)));
    ch.call("show", show("alpha", "done", data("2", false)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.shown.size() == 2; }, 10000));
    ch.call("show", show("Nuvrel SSH", "unlock", data("3", true)));
    // Asked at once, before the service has said the third one's id.
    EXPECT_EQ(ch.call("withdraw", Value(ValueMap{{"data", Value(ValueMap{{"locked", Value("1")}})}})),
              MethodResult::success());
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.closed.size() == 2; }, 10000));
    ASSERT_EQ(desktop.shown.size(), 3u);
    EXPECT_EQ(desktop.closed, (std::vector<uint>{desktop.shown[0].id, desktop.shown[2].id}));

    // The one that stayed still answers; the withdrawn ones no longer do.
    desktop.click(desktop.shown[0].id);
    desktop.click(desktop.shown[1].id);
    ASSERT_TRUE(ch.settle(1, 1));
    ch.call("show", Value()); // one more round trip through both queues
    QTest::qWait(0);
    ASSERT_EQ(ch.taps.size(), 1u);
    EXPECT_EQ(ch.taps[0].at("n"), Value("2"));
}
