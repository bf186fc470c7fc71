// Adding another device's or a browser's public key on a server this device logs in to: through the
// agent's "devices add" where it runs, else with a small script that appends one line to
// ~/.ssh/authorized_keys. Passwords never leave this device; each call works on a connection the caller
// opened and closes.
#pragma once

#include "app/core/base/errors.h"
#include "app/core/link/remote_run.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>

class Host;
class SshClient;

// The key could not be added on one server; screens show "Key not added: " + error().
class InstallFailed : public AppError {
  public:
    explicit InstallFailed(QString error);
    const QString& error() const { return error_; }

  private:
    QString error_;
};

// The other side's key as its offer carries it.
struct KeyOffer {
    QString key;      // key type, one blank, base64 of the blob
    QString name;     // display name
    QString platform; // lower case
};

struct WebKeyResult {
    QString deviceId;
    bool confirmed = false;
};

// The agent's command lines.
QString agentAddCommand(const KeyOffer& offer);
QString webAddCommand(const KeyOffer& offer, qint64 untilEpochSeconds, const QString& confirm, bool view);

// The authorized_keys line for the offer, tagged with a random id, its name, platform and the day.
QString deviceKeyLine(const KeyOffer& offer, QDate today = QDate());
// The script for "sh -s": answers "ok" after appending, "exists" when an uncommented line without options
// already holds the key, "restricted" when only lines with options (from=, command=, ...) hold it, and
// exits 3 when ~/.ssh or the file cannot be made.
QString plainAddScript(const KeyOffer& offer);

// How a device key ended up on a server. `presentRestricted`: the key was already there behind options the
// server set; nothing was added, so those limits still hold for the new device.
enum class KeyInstallOutcome { added, present, presentRestricted };

// Throws InstallFailed when the key was not added; connection errors pass through.
QCoro::Task<KeyInstallOutcome> installDeviceKey(SshClient& client, const Host& host, KeyOffer offer,
                                                RemoteLimits limits = {});
QCoro::Task<WebKeyResult> installWebKey(SshClient& client, KeyOffer offer, qint64 untilEpochSeconds,
                                        QString confirm, bool view, RemoteLimits limits = {});
// Sends the agent's revoke only for an id of 1 to 32 lower-case hex digits; answers whether it was sent.
// An agent that did not remove the key (a non-zero exit, an answer whose "ok" is not true, an answer that is
// not JSON) raises an AppError with the reason, as do connection errors and time-outs.
QCoro::Task<bool> revokeWebKey(SshClient& client, QString deviceId, RemoteLimits limits = {});
