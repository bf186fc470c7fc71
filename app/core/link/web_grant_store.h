// The stored browser grants (secret "web_grants") and the key removals still owed to servers that could not
// be reached when their grant ended (secret "web_revokes"). Every change runs as one read-change-write
// after the changes asked for before it, so the sweep, a disconnect, the bridge's end and a new grant never
// undo one another. A stored value that is no JSON list is copied aside ("web_grants_damaged",
// "web_revokes_damaged") before the list is written again; entries that cannot be read are written back as
// they stand.
#pragma once

#include "app/core/link/web_grant.h"
#include "platform/async/lock.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

class SecretStore;

// A browser key that is still on a server after its grant ended; dropped once the key has expired there.
struct PendingRevoke {
    QString host;
    QString device;
    qint64 until = 0;
};

class WebGrantStore {
  public:
    explicit WebGrantStore(std::shared_ptr<SecretStore> secrets, std::function<qint64()> now = {});

    // The live grants; expired ones are dropped from storage on the way.
    QCoro::Task<std::vector<WebGrant>> grants();
    QCoro::Task<void> save(std::vector<WebGrant> grants);
    // Changes the stored list in place, after every change asked for before.
    using Change = std::function<void(std::vector<WebGrant>& grants)>;
    QCoro::Task<std::vector<WebGrant>> update(Change change);

    // Removals still owed, without the ones whose key has expired anyway.
    QCoro::Task<std::vector<PendingRevoke>> pendingRevokes();
    using RevokeChange = std::function<void(std::vector<PendingRevoke>& pending)>;
    QCoro::Task<void> updateRevokes(RevokeChange change);

  private:
    QCoro::Task<std::vector<WebGrant>> change(Change change, bool dropExpired);

    std::shared_ptr<SecretStore> secrets_;
    std::function<qint64()> now_;
    nuvrel::async::Lock lock_;
    nuvrel::async::Lock revokeLock_;
};
