// A test suite whose tests share one real sshd: started before the suite's first test, stopped after its
// last. A test is skipped where the server cannot run on this machine. Tests reach it as `sshd`; a suite
// that needs other options starts it with startSshd(options) in a SetUpTestSuite of its own.
#pragma once

#include "tests/support/sshd/sshd_fixture.h"

#include <gtest/gtest.h>

class SshdSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { startSshd({}); }
    static void TearDownTestSuite() {
        delete sshd;
        sshd = nullptr;
    }
    static void startSshd(SshdFixture::Options options) { sshd = new SshdFixture(std::move(options)); }
    // A suite that sets up more calls this first and returns when IsSkipped().
    void SetUp() override {
        if (!sshd->running()) GTEST_SKIP() << "no sshd: " << sshd->reason().toStdString();
    }

    static inline SshdFixture* sshd = nullptr;
};
