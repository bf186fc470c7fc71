// Shared pieces of the SSH layer tests: connect parameters for the sshd fixture and a few awaitables.
#pragma once

#include "platform/ssh/ssh_client.h"
#include "tests/support/coro_wait.h"
#include "tests/support/sshd/sshd_fixture.h"

#include <QCoro/QCoroTask>
#include <memory>

using nuvrel::test::wait;
using nuvrel::test::waitFor;

// Trusts exactly the fixture's host key (and records what it was shown).
struct TrustRecord {
    int calls = 0;
    SshHostKey seen;
};

SshConnectParams paramsFor(const SshdFixture& sshd, std::shared_ptr<TrustRecord> trust = nullptr);
SshConnectParams passwordParams(const SshdFixture& sshd, QString password = {});

std::unique_ptr<SshClient> connectOrFail(SshConnectParams p);

// Skips the current test when the fixture could not start on this machine.
#define REQUIRE_SSHD(fx)                                                                                     \
    do {                                                                                                     \
        if (!(fx) || !(fx)->running())                                                                       \
            GTEST_SKIP() << "no sshd: "                                                                      \
                         << ((fx) ? (fx)->reason().toStdString() : std::string("not started"));              \
    } while (0)
