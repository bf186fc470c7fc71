#include "ssh_test_support.h"

SshConnectParams paramsFor(const SshdFixture& sshd, std::shared_ptr<TrustRecord> trust) {
    SshConnectParams p;
    p.host = sshd.address();
    p.port = sshd.port();
    p.user = sshd.user();
    QString expected = sshd.hostKeyFingerprint();
    p.verifyHostKey = [expected, trust](SshHostKey key) -> QCoro::Task<bool> {
        if (trust) {
            ++trust->calls;
            trust->seen = key;
        }
        co_return key.fingerprint == expected;
    };
    return p;
}

SshConnectParams passwordParams(const SshdFixture& sshd, QString password) {
    SshConnectParams p = paramsFor(sshd);
    QString pw = password.isNull() ? sshd.password() : password;
    p.password = [pw]() -> QCoro::Task<std::optional<QString>> { co_return pw; };
    return p;
}

std::unique_ptr<SshClient> connectOrFail(SshConnectParams p) {
    return wait(SshClient::connect(std::move(p)));
}
