#include "platform/terminal/model/terminal.h"

#include <gtest/gtest.h>

using namespace nuvrel::terminal;

TEST(TerminalModel, Smoke) {
    Terminal t({10, 3, 100});
    t.feed("hello\r\nworld");
    EXPECT_EQ(t.screenText(), "hello\nworld\n");
}
