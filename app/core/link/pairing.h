// Pairing with a server from the code that its agent prints ("nuvrel://pair?..."): the code's parser, and
// the one login with the code's one-time key, pinned to the code's host key, that hands the server this
// device's public key and makes the new host record.
#pragma once

#include "app/core/base/errors.h"
#include "app/core/hosts/host.h"
#include "app/core/link/remote_run.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

class DeviceKey;

enum class PairingCodeProblem { notNuvrel, unsupportedVersion, missingField, corrupted, badPort, badId };
QString pairingCodeProblemName(PairingCodeProblem problem);

class PairingCodeError : public FamilyError {
  public:
    explicit PairingCodeError(PairingCodeProblem problem, std::optional<QString> field = std::nullopt);
    PairingCodeProblem problem() const { return problem_; }
    const std::optional<QString>& field() const { return detail(); }

  private:
    PairingCodeProblem problem_;
};

enum class PairingProblem { rejected, badResponse };

class PairingFailed : public FamilyError {
  public:
    explicit PairingFailed(PairingProblem problem, std::optional<QString> error = std::nullopt);
    PairingProblem problem() const { return problem_; }
    const std::optional<QString>& error() const { return detail(); }

  private:
    PairingProblem problem_;
};

// A checked pairing code. The texts that reach the user's question (name, user, addresses) are cleaned of
// control characters, quotes, backslashes and backquotes.
struct PairingUrl {
    QString user;
    QStringList addresses;
    int port = 22;
    QString fingerprint; // "SHA256:" + unpadded base64
    QByteArray seed;     // 32 bytes; secret
    QString name;

    // Throws PairingCodeError; the first failing check decides.
    static PairingUrl parse(const QString& text);
};

struct PairingLimits {
    std::chrono::milliseconds connect{8000};
    RemoteLimits remote{std::chrono::milliseconds(15000), std::chrono::milliseconds(15000)};
};

// Logs in with the one-time key, writes {"v", "pubkey", "device", "platform"} to the pairing command and
// reads its answer. Answers the new host (agent mode, device-key login, the code's host key pinned; the
// address that answered first). Throws PairingFailed, or the connection's errors unchanged.
QCoro::Task<HostPtr> pairWithServer(PairingUrl code, const DeviceKey& deviceKey, QString deviceName,
                                    PairingLimits limits = {});
