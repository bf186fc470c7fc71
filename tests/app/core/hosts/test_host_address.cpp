// What may stand as a server address: names, IPv4 and IPv6 (bracketed or not) pass; anything that could
// read as an option, a login or a command does not.
#include "app/core/hosts/host_address.h"

#include <gtest/gtest.h>

TEST(HostAddress, Table) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"example.com", true},
        {"db-1.internal.", true},
        {"my_box", true},
        {"serwer.zażółć.pl", true},
        {"localhost", true},
        {"192.168.1.10", true},
        {"::1", true},
        {"[::1]", true},
        {"fe80::1%eth0", true},
        {"[2001:db8::5]", true},
        {"", false},
        {"bad host!", false},
        {" example.com", false},
        {"user@host", false},
        {"-oProxyCommand=x", false},
        {"host-.example", false},
        {"a..b", false},
        {"host;rm -rf /", false},
        {"$(id)", false},
        {"`id`", false},
        {"999.1.1.1", false},
        {"10.1", false},
        {"1.2.3.4.5", false},
        {"[::1", false},
        {"[example.com]", false},
        {"fe80::zz", false},
        {"host:22", false},
        {"a/b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isHostAddress(QString::fromUtf8(c.text)), c.ok) << c.text;
}
