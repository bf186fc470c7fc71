// A test suite whose tests share one real sshd: started before the suite's first test, stopped after its
// last. A test is skipped where the server cannot run on this machine. Tests reach it as `sshd`.
#pragma once

#include "tests/support/sshd/sshd_fixture.h"

#include <gtest/gtest.h>

class SshdSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { sshd = new SshdFixture(); }
    static void TearDownTestSuite() {
        delete sshd;
        sshd = nullptr;
    }
    // A suite that sets up more calls this first and returns when IsSkipped().
    void SetUp() override {
        if (!sshd->running()) GTEST_SKIP() << "no sshd: " << sshd->reason().toStdString();
    }

    static inline SshdFixture* sshd = nullptr;
};
