// Linked into every test program that may start SSH connections: at the end of the run, before the
// application object goes, every worker thread is asked to stop and joined, as the application does at exit.
// A worker that does not end in time is a fault of the program's tests (a connection nobody closes
// properly), and fails the run.
#include "platform/ssh/ssh_client.h"

#include <chrono>
#include <gtest/gtest.h>

namespace {

class JoinSshWorkers : public ::testing::Environment {
  public:
    void TearDown() override {
        EXPECT_EQ(SshClient::shutdownAll(std::chrono::seconds(20)), 0)
            << "SSH workers still running at the end";
    }
};

// gtest's documented way to register an environment from outside main.
[[maybe_unused]] ::testing::Environment* const joinAtEnd =
    ::testing::AddGlobalTestEnvironment(new JoinSshWorkers);

} // namespace
