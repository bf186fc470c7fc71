// Opens one authenticated SSH connection for a saved host or a pairing: the addresses in turn (or raced
// 400 ms apart when the key is pinned), through a jump host when there is one, the host key checked against
// the pinned fingerprint or offered to the trust callback. Holds no state between calls.
#pragma once

#include "app/core/base/errors.h"
#include "platform/async/clock.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Declared only: the screens that name the errors here never see the SSH layer; whoever uses a
// Connected's client includes platform/ssh/ssh_client.h.
class SshClient;
class SshIdentity;

// With a pinned key the addresses are raced, each attempt starting this long after the one before.
inline constexpr std::chrono::milliseconds raceStagger{400};

struct ConnectOptions {
    // (key type, fingerprint text, label, "address:port", hopId) -> trust it? A null answer counts as no.
    // The hop's id tells apart two hops of one chain that show the same key from the same endpoint.
    using TrustCallback = std::function<QCoro::Task<std::optional<bool>>(
        QString keyType, QString keyText, std::optional<QString> label, QString endpoint,
        std::optional<QString> hop)>;
    QStringList addresses;
    int port = 22;
    QString username;
    std::optional<std::vector<std::shared_ptr<SshIdentity>>> identities;
    std::optional<QString> password;
    std::optional<QString> hostKey;
    TrustCallback onTrust;
    std::chrono::milliseconds timeout{8000};
    std::shared_ptr<ConnectOptions> via;
    std::optional<QString> label;
    std::function<QCoro::Task<std::optional<QString>>()> askPassword;
    // Which saved host this hop is; its trust question and a refused login of this hop carry it
    // (AuthRejected::hop).
    std::optional<QString> hopId;
    // The timers of the raced attempts' stagger; the system's when empty.
    nuvrel::async::Clock clock;
};

struct Connected {
    std::unique_ptr<SshClient> client;
    QString address; // the entry of addresses that answered
    QString hostKey; // the fingerprint text the server presented; "" when none was seen
    Connected();
    Connected(Connected&&) noexcept;
    Connected& operator=(Connected&&) noexcept;
    ~Connected();
    // Closes the connection when the caller cannot use it after all.
    QCoro::Task<void> close();
};

// Both carry the id of the hop whose key it is (ConnectOptions::hopId), which may be a jump host.
class HostKeyMismatch : public AppError {
  public:
    HostKeyMismatch(QString expected, QString got, std::optional<QString> hop = std::nullopt);
    const QString& expected() const { return expected_; }
    const QString& got() const { return got_; }
    const std::optional<QString>& hop() const { return hop_; }

  private:
    QString expected_, got_;
    std::optional<QString> hop_;
};

class TrustDeclined : public AppError {
  public:
    explicit TrustDeclined(std::optional<QString> hop = std::nullopt);
    const std::optional<QString>& hop() const { return hop_; }

  private:
    std::optional<QString> hop_;
};

QCoro::Task<Connected> connectSsh(ConnectOptions options);

// The refusals that no retry can change: a changed or untrusted host key, a rejected login.
bool isFinalConnectError(const std::exception_ptr& e);
bool isAuthRejected(const std::exception_ptr& e);
// The id of the hop whose server refused the login, or whose key changed or was not trusted; none when the
// error does not say.
std::optional<QString> refusingHop(const std::exception_ptr& e);
