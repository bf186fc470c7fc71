// Turns the servers chosen in an import into new hosts: reuses a saved host that is the same server,
// builds the jump chains of ProxyJump lists and binds the imported keys. In memory only; the caller
// appends the result. Also the sameness rule that marks the import preview's duplicates.
#pragma once

#include "app/core/hosts/host.h"
#include "app/core/import/imported_server.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// Jump hops nest at most this deep below a chosen server.
inline constexpr int kImportMaxJumpDepth = 3;

struct JumpSpec {
    QString host;
    int port = 22;
    std::optional<QString> user;
    bool operator==(const JumpSpec&) const = default;
};

// One hop written as [user@]host[:port] or [user@][address]:port. An unbracketed IPv6 address stays whole.
JumpSpec parseJumpSpec(const QString& text);

// The hops of a ProxyJump text, outermost first: split at ",", trimmed, empty pieces dropped.
QStringList jumpHops(const QString& proxyJump);

// Same port, same user (exact) and one of the host's addresses equal to `address` ignoring case.
bool sameServer(const Host& host, const QString& address, int port, const QString& user);

// How an imported server compares with the saved hosts: `same` when one of them is the whole connection
// (address, port, user, login method and key, jump chain), `near` when one only shares user@address:port.
struct SavedMatch {
    enum class Kind { none, near, same } kind = Kind::none;
    HostPtr host; // the saved host it is like
};
// `keyFingerprint(keyId)`: the fingerprint of a saved key, empty when unknown. A server whose key file's
// fingerprint is unknown is at most a near match of a host that logs in with a key.
SavedMatch matchSaved(const ImportedServer& server, const std::vector<ImportedServer>& all,
                      const std::vector<HostPtr>& hosts, const QString& localUser,
                      const std::function<QString(const QString& keyId)>& keyFingerprint);

// The key-file paths to import with `chosen`: those of the chosen servers and of the imported servers they
// jump through, followed as deep as buildHosts follows them, each path once, in the order of `all`.
QStringList importKeyPaths(const std::vector<ImportedServer>& all, const std::vector<ImportedServer>& chosen);

// The new hosts in the order they were made (jump-host copies included, reused hosts not).
std::vector<HostPtr> buildHosts(const std::vector<ImportedServer>& all, const QString& localUser,
                                const std::vector<HostPtr>& existing,
                                const QHash<QString, QString>& keyIdByPath,
                                const std::vector<ImportedServer>& chosen);
