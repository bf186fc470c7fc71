// Connection options of a saved host: the hops of its jump chain, as far as the chain that the host list
// shows (at most five jump hosts, a loop cut where it closes).
#include "app/core/connect/connect_options.h"
#include "tests/support/coro_wait.h"

#include <gtest/gtest.h>
#include <map>

namespace {

using nuvrel::test::wait;

// Hosts "h0" .. "h<n-1>", each jumping through the next; the last through `lastJump` when given.
std::map<QString, HostPtr> chain(int n, std::optional<QString> lastJump = std::nullopt) {
    std::map<QString, HostPtr> hosts;
    for (int i = 0; i < n; ++i) {
        const QString id = QStringLiteral("h%1").arg(i);
        auto h = std::make_shared<Host>(QStringList{QStringLiteral("10.0.0.%1").arg(i + 1)}, id,
                                        QStringLiteral("me"), id);
        if (i + 1 < n)
            h->jumpHostId = QStringLiteral("h%1").arg(i + 1);
        else
            h->jumpHostId = lastJump;
        hosts[h->id] = h;
    }
    return hosts;
}

QStringList hops(const ConnectOptions& o) {
    QStringList out;
    for (const ConnectOptions* at = &o; at; at = at->via.get())
        out << at->hopId.value_or(QString());
    return out;
}

TEST(ConnectOptions, JumpChainAsFarAsTheHostListShowsIt) {
    struct Case {
        const char* name;
        int hosts;
        std::optional<QString> lastJump;
        QStringList expected;
    };
    const QStringList six{"h0", "h1", "h2", "h3", "h4", "h5"};
    for (const Case& c : {
             Case{"no jump host", 1, std::nullopt, {"h0"}},
             Case{"three hops", 3, std::nullopt, {"h0", "h1", "h2"}},
             Case{"five jump hosts", 6, std::nullopt, six},
             Case{"seven hosts: five jump hosts", 7, std::nullopt, six},
             Case{"a loop back to the target", 3, QStringLiteral("h0"), {"h0", "h1", "h2"}},
             Case{"a loop further on", 4, QStringLiteral("h2"), {"h0", "h1", "h2", "h3"}},
             Case{"a jump host that is gone", 2, QStringLiteral("missing"), {"h0", "h1"}},
         }) {
        SCOPED_TRACE(c.name);
        auto hosts = chain(c.hosts, c.lastJump);
        ConnectSources sources;
        sources.hostById = [&](const std::optional<QString>& id) -> HostPtr {
            if (!id) return nullptr;
            auto it = hosts.find(*id);
            return it == hosts.end() ? nullptr : it->second;
        };
        const ConnectOptions o = wait(connectOptionsFor(sources, hosts.at(QStringLiteral("h0"))));
        EXPECT_EQ(hops(o), c.expected);
        EXPECT_EQ(o.addresses, QStringList{QStringLiteral("10.0.0.1")});
    }
}

} // namespace
