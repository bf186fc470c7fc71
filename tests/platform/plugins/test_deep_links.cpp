/*
 * Tests the bounded queue that holds links delivered before anyone subscribes, and how it is
 * handed out. The backlog goes only to the first subscriber, on a later turn of the event loop and
 * not inside subscribe. Each listener lives as long as its context object.
 */
#include "platform/plugins/deep_links.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>

using nuvrel::plugins::DeepLinks;

namespace {

// Publishes the protected deliver so the tests can play the platform's part.
class FakeLinks final : public DeepLinks {
  public:
    using DeepLinks::deliver;
};

// One pass of the event loop, enough to run the backlog hand-off that subscribe posts.
void settle() {
    QCoreApplication::processEvents();
}

} // namespace

TEST(DeepLinks, EarlyLinksWaitForTheFirstSubscriberOnly) {
    FakeLinks links;
    for (int i = 0; i < DeepLinks::maxPendingLinks + 4; ++i)
        links.deliver(QStringLiteral("nuvrel://l%1").arg(i));

    QObject context;
    QStringList first, second;
    links.subscribe(&context, [&](const QString& l) { first << l; });
    EXPECT_TRUE(first.isEmpty()); // not inside subscribe: the subscriber finishes setting up first
    links.deliver(QStringLiteral("nuvrel://during")); // behind the backlog, not before it
    settle();
    links.subscribe(&context, [&](const QString& l) { second << l; });
    settle();

    // With a limit of N, the links l0 to l(N+3) leave l4 to l(N+3) queued; "during" then pushes
    // out l4, so the first subscriber gets l5 onward, then "during".
    QStringList expected;
    // The queue is bounded: the oldest links made way, the last one included "during".
    for (int i = 5; i < DeepLinks::maxPendingLinks + 4; ++i)
        expected << QStringLiteral("nuvrel://l%1").arg(i);
    expected << QStringLiteral("nuvrel://during");
    EXPECT_EQ(first, expected);
    EXPECT_TRUE(second.isEmpty()) << "the backlog went to the first subscriber already";

    links.deliver(QStringLiteral("nuvrel://later"));
    EXPECT_EQ(first.last(), "nuvrel://later");
    EXPECT_EQ(second.last(), "nuvrel://later");
}

TEST(DeepLinks, ListenerEndsWithItsContext) {
    FakeLinks links;
    QStringList got;
    auto context = std::make_unique<QObject>();
    links.subscribe(context.get(), [&](const QString& l) { got << l; });
    settle();
    links.deliver(QStringLiteral("nuvrel://a"));
    // Destroying the context drops its listener, so "b" never reaches the captured list.
    context.reset();
    links.deliver(QStringLiteral("nuvrel://b"));
    EXPECT_EQ(got, QStringList{"nuvrel://a"});
    EXPECT_TRUE(links.hasSubscriber());
}
