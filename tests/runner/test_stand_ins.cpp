#include "runner/linux/hwkey_stand_in.h"
#include "runner/linux/push_stand_in.h"

#include <gtest/gtest.h>

using namespace nuvrel::engine;
using namespace nuvrel::runner;

namespace {

// Blocks on the invoke task with QCoro::waitFor, so each check reads a finished result.
MethodResult call(Messenger& m, const QString& channel, const QString& method, Value args = {}) {
    return QCoro::waitFor(m.appEnd(channel)->invoke(method, std::move(args)));
}

// Only sign takes the bytes under "data"; the other methods get just the alias.
Value deviceArgs(bool withData) {
    ValueMap m;
    m["alias"] = Value("device");
    if (withData) m["data"] = Value(QByteArray("to sign"));
    return Value(m);
}

} // namespace

TEST(LinuxChannels, HardwareKeyIsUnavailableSoTheSoftwareKeyIsUsed) {
    Messenger messenger;
    installHardwareKeyStandIn(messenger);
    const MethodResult load = call(messenger, "nuvrelid/hwkey", "load", deviceArgs(false));
    EXPECT_EQ(load.error().code, "unavailable");
    EXPECT_TRUE(load.error().message.startsWith("TPM "));
    EXPECT_EQ(call(messenger, "nuvrelid/hwkey", "create", deviceArgs(false)).error().code, "unavailable");
    // Sign answers "nokey" rather than "unavailable", since no device key was ever created.
    EXPECT_EQ(call(messenger, "nuvrelid/hwkey", "sign", deviceArgs(true)),
              MethodResult::error("nokey", "no device key"));
    EXPECT_EQ(call(messenger, "nuvrelid/hwkey", "delete", deviceArgs(false)), MethodResult::success());
    EXPECT_TRUE(call(messenger, "nuvrelid/hwkey", "rename").isNotImplemented());
    // Arguments of any shape get the same answers.
    EXPECT_EQ(call(messenger, "nuvrelid/hwkey", "load", Value("not a map")).error().code, "unavailable");
}

TEST(LinuxChannels, PushHasNoTokenAndReportsTheWindow) {
    Messenger messenger;
    bool inFront = false;
    // The callback reads `inFront` by reference, so flipping it later changes the next
    // "foreground" answer.
    installPushStandIn(messenger, [&] { return inFront; });
    EXPECT_EQ(call(messenger, "nuvrelid/push", "token"),
              MethodResult::success()); // null: no push channel here
    EXPECT_EQ(call(messenger, "nuvrelid/push", "initialTap"), MethodResult::success());
    // A "show" whose argument is not a map still answers success.
    EXPECT_EQ(call(messenger, "nuvrelid/push", "show", Value("not a map")), MethodResult::success());
    EXPECT_EQ(call(messenger, "nuvrelid/push", "foreground"), MethodResult::success(Value(false)));
    inFront = true;
    EXPECT_EQ(call(messenger, "nuvrelid/push", "foreground"), MethodResult::success(Value(true)));
    EXPECT_TRUE(call(messenger, "nuvrelid/push", "badge").isNotImplemented());
}
