/*
 * Opens an SSH connection from ConnectOptions and sorts its failures. connectSsh chooses one of
 * three paths: through a jump host, where connectVia bridges each handshake over the jump
 * connection; a race of all addresses when the key is pinned and there are several; or the
 * addresses one after another. Every path ends in connectOne, which repeats the handshake with
 * fewer host-key families when a pin does not match. Each handshake runs in connectAttempt, which
 * turns its key verdicts into HostKeyMismatch or TrustDeclined. Mismatch, declined trust and a
 * rejected login are final and stop the address loops.
 */
#include "app/core/connect/connect_ssh.h"

#include "app/core/base/spawn.h"
#include "platform/async/result.h"
#include "platform/ssh/ssh_client.h"
#include "platform/ssh/ssh_errors.h"
#include "platform/ssh/ssh_identity.h"

#include <QObject>

#include <algorithm>

Connected::Connected() = default;
Connected::Connected(Connected&&) noexcept = default;
Connected& Connected::operator=(Connected&&) noexcept = default;
Connected::~Connected() = default;

HostKeyMismatch::HostKeyMismatch(QString expected, QString got, std::optional<QString> hop)
    : AppError(AppErrorCode::hostKeyMismatch,
               QStringLiteral("Host key changed: expected ") + expected + QStringLiteral(", got ") + got),
      expected_(std::move(expected)), got_(std::move(got)), hop_(std::move(hop)) {}

TrustDeclined::TrustDeclined(std::optional<QString> hop)
    : AppError(AppErrorCode::trustDeclined, QStringLiteral("Host key not trusted")), hop_(std::move(hop)) {}

// An empty pointer is not final; any error type other than these three lets the loops try the next
// address.
bool isFinalConnectError(const std::exception_ptr& e) {
    if (!e) return false;
    try {
        std::rethrow_exception(e);
    } catch (const HostKeyMismatch&) {
        return true;
    } catch (const TrustDeclined&) {
        return true;
    } catch (const AuthRejected&) {
        return true;
    } catch (...) {
        return false;
    }
}

bool isAuthRejected(const std::exception_ptr& e) {
    if (!e) return false;
    try {
        std::rethrow_exception(e);
    } catch (const AuthRejected&) {
        return true;
    } catch (...) {
        return false;
    }
}

// An AuthRejected hop comes as a std::string that is empty when untagged and then falls through to
// none; the other two already carry an optional.
std::optional<QString> refusingHop(const std::exception_ptr& e) {
    if (!e) return std::nullopt;
    try {
        std::rethrow_exception(e);
    } catch (const AuthRejected& rejected) {
        if (!rejected.hop().empty()) return QString::fromStdString(rejected.hop());
    } catch (const HostKeyMismatch& mismatch) {
        return mismatch.hop();
    } catch (const TrustDeclined& declined) {
        return declined.hop();
    } catch (...) {
    }
    return std::nullopt;
}

QCoro::Task<void> Connected::close() {
    if (client) co_await client->close();
}

namespace {

bool isAuthError(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const AuthError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Shared between the verify callback and connectAttempt. The callback runs inside the handshake
// and can only answer yes or no, so it leaves what it saw here for the caller to turn into the
// right error.
struct Attempt {
    QString presentedType;
    QString presented;
    std::optional<HostKeyMismatch> mismatch;
    bool declined = false;
};

// The host-key families of libssh's default list, in its order, by the key type name the server presents;
// one RSA key signs with either SHA-2 algorithm.
struct HostKeyFamily {
    const char* keyType;
    const char* algorithms;
};
constexpr HostKeyFamily kHostKeyFamilies[] = {
    {"ssh-ed25519", "ssh-ed25519"},
    {"ecdsa-sha2-nistp521", "ecdsa-sha2-nistp521"},
    {"ecdsa-sha2-nistp384", "ecdsa-sha2-nistp384"},
    {"ecdsa-sha2-nistp256", "ecdsa-sha2-nistp256"},
    {"ssh-rsa", "rsa-sha2-512,rsa-sha2-256"},
};

// Opens the stream of one handshake (a jump-host bridge); none: a TCP connection to the address.
using OpenSocket = std::function<QCoro::Task<UniqueFd>()>;

QCoro::Task<Connected> connectAttempt(const ConnectOptions& options, QString address, UniqueFd socket,
                                      QString hostKeyAlgorithms, std::shared_ptr<Attempt> attempt) {
    SshConnectParams p;
    p.host = address;
    p.port = static_cast<quint16>(options.port);
    p.user = options.username;
    if (options.identities) p.identities = *options.identities;
    if (options.askPassword) {
        p.password = options.askPassword;
    } else if (options.password) {
        p.password = [pw = *options.password]() -> QCoro::Task<std::optional<QString>> { co_return pw; };
    }
    const std::optional<QString> pinned = options.hostKey;
    const QString endpoint = address + QLatin1Char(':') + QString::number(options.port);
    p.verifyHostKey = [attempt, pinned, onTrust = options.onTrust, label = options.label, endpoint,
                       hop = options.hopId](SshHostKey key) -> QCoro::Task<bool> {
        attempt->presentedType = key.type;
        attempt->presented = key.fingerprint;
        // With a pin the user is never asked: an equal fingerprint passes and any other is
        // recorded as a mismatch. Without a pin, a missing prompt or a none or false answer counts
        // as declined.
        if (pinned) {
            if (key.fingerprint == *pinned) co_return true;
            attempt->mismatch.emplace(*pinned, key.fingerprint, hop);
            co_return false;
        }
        bool answer = false;
        if (onTrust)
            answer = (co_await onTrust(key.type, key.fingerprint, label, endpoint, hop)).value_or(false);
        if (!answer) attempt->declined = true;
        co_return answer;
    };
    p.socket = std::move(socket);
    p.hostKeyAlgorithms = std::move(hostKeyAlgorithms);
    p.limits.tcpConnect = options.timeout;
    // Only an unpinned handshake can wait on the user's trust answer, and it gets 90 s instead of
    // the normal limit.
    p.limits.handshake = pinned ? options.timeout : std::chrono::milliseconds(90000);
    // Authentication gets twice the limit, so a 15 s timeout gives 30 s.
    p.limits.authentication = options.timeout * 2;
    p.limits.keepAliveInterval = std::chrono::milliseconds(10000);

    std::unique_ptr<SshClient> client;
    std::exception_ptr error;
    try {
        client = co_await SshClient::connect(std::move(p));
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // The recorded verdict outranks whatever SshClient threw for the refused key, so callers
        // see the host-key cause.
        if (attempt->mismatch) throw *attempt->mismatch;
        if (attempt->declined) throw TrustDeclined(options.hopId);
        try {
            std::rethrow_exception(error);
        } catch (AuthRejected& e) {
            // The same object travels on through the race and the jump chain, tagged with this hop.
            if (e.hop().empty() && options.hopId) e.setHop(options.hopId->toStdString());
            throw;
        }
    }
    Connected c;
    c.client = std::move(client);
    c.address = address;
    c.hostKey = attempt->presented;
    co_return c;
}

// A pin may be of another of the server's keys than the one libssh prefers (pairing pins only the
// fingerprint). On a mismatch the handshake is repeated without the families already presented, so the
// server shows its next key; only a key equal to the pin is accepted, and each family is tried at most once.
QCoro::Task<Connected> connectOne(const ConnectOptions& options, QString address,
                                  OpenSocket openSocket = {}) {
    std::vector<const HostKeyFamily*> left;
    for (const HostKeyFamily& f : kHostKeyFamilies)
        left.push_back(&f);
    std::optional<HostKeyMismatch> first;
    // Empty leaves libssh's default list; later rounds set it to the families not yet presented.
    QString algorithms; // libssh's defaults first
    for (;;) {
        auto attempt = std::make_shared<Attempt>();
        std::exception_ptr error;
        try {
            UniqueFd socket;
            if (openSocket) socket = co_await openSocket();
            co_return co_await connectAttempt(options, address, std::move(socket), algorithms, attempt);
        } catch (...) {
            error = std::current_exception();
        }
        if (!attempt->mismatch) {
            // A retry that saw no key: the server has no other family (or went away meanwhile).
            if (first && attempt->presented.isEmpty()) throw *first;
            std::rethrow_exception(error);
        }
        // The first mismatch is the one finally thrown: it concerns the key shown with the default
        // list.
        if (!first) first = attempt->mismatch;
        // Example: with a pin of the RSA key, round one shows ssh-ed25519 and mismatches. That
        // family is removed, so round two offers the two remaining ECDSA families, then
        // rsa-sha2-512,rsa-sha2-256. A type missing from the table, or no family left, throws the
        // first mismatch.
        auto seen = std::find_if(left.begin(), left.end(), [&](const HostKeyFamily* f) {
            return attempt->presentedType == QLatin1String(f->keyType);
        });
        if (seen == left.end()) throw *first;
        left.erase(seen);
        if (left.empty()) throw *first;
        QStringList names;
        for (const HostKeyFamily* f : left)
            names << QLatin1String(f->algorithms);
        algorithms = names.join(QLatin1Char(','));
    }
}

// The addresses of one host raced against each other: the first success or final failure decides.
struct Race {
    // Attempts not yet ended; the last one to end fails the race if nothing has decided it.
    int unfinished = 0;
    std::exception_ptr remembered;
    nuvrel::async::Result<Connected> outcome;

    bool decided() const { return outcome.done(); }
    void remember(std::exception_ptr e) {
        // Once an authentication error is remembered, it is kept over any later error.
        if (remembered && isAuthError(remembered)) return;
        remembered = std::move(e);
    }
};

QCoro::Task<void> raceAttempt(std::shared_ptr<Race> race, std::shared_ptr<const ConnectOptions> options,
                              QString address, std::chrono::milliseconds wait) {
    // Attempt i waits raceStagger × i, so the third address starts two staggers later. The
    // options' clock, when set, replaces the real timer.
    if (wait.count() > 0) {
        // Named: GCC 12 frees a temporary of a co_await expression twice.
        const std::shared_ptr<nuvrel::async::Wake> stagger =
            options->clock ? options->clock(wait) : nuvrel::async::timerWake(wait);
        co_await *stagger;
    }
    if (!race->decided()) {
        try {
            Connected c = co_await connectOne(*options, address);
            if (!race->decided()) race->outcome.resolve(std::move(c));
            // A late success is closed at once (the destructor disconnects).
        } catch (...) {
            auto e = std::current_exception();
            race->remember(e);
            // Only a mismatch or a rejected login decides the race at once. TrustDeclined cannot
            // arise here because only pinned hosts race.
            bool stops = false;
            try {
                std::rethrow_exception(e);
            } catch (const HostKeyMismatch&) {
                stops = true;
            } catch (const AuthRejected&) {
                stops = true;
            } catch (...) {
            }
            if (stops) race->outcome.fail(e);
        }
    }
    // Every attempt decrements once, whatever path it took. The last one fails an undecided race
    // with the remembered error, or with a connectFailed StateError if there is none.
    if (--race->unfinished == 0 && !race->decided())
        race->outcome.fail(race->remembered
                               ? race->remembered
                               : std::make_exception_ptr(StateError(StateError::Code::connectFailed,
                                                                    QStringLiteral("connect failed"))));
}

QCoro::Task<Connected> connectVia(const ConnectOptions& options) {
    Connected jump = co_await connectSsh(*options.via);
    // The jump client sits in a shared holder so that the bridges, the disconnect handlers and
    // closeJump all see one object, and any of them can release it.
    auto jumpClient = std::make_shared<std::unique_ptr<SshClient>>(std::move(jump.client));
    auto closeJump = [jumpClient]() -> QCoro::Task<void> {
        if (*jumpClient) co_await (*jumpClient)->close();
        jumpClient->reset();
    };
    std::exception_ptr last;
    for (const QString& address : options.addresses) {
        std::exception_ptr error;
        try {
            // Every handshake of a retried host key needs a bridge of its own. Its opening stands for the TCP
            // connect, so it has the same limit.
            OpenSocket bridge = [jumpClient, address, port = static_cast<quint16>(options.port),
                                 limit = options.timeout] {
                return (*jumpClient)->openBridge(address, port, SshBridgeKind::socketPair, limit);
            };
            Connected c = co_await connectOne(options, address, std::move(bridge));
            // The jump connection lives as long as the target's transport.
            QObject::connect(c.client.get(), &SshClient::disconnected, c.client.get(),
                             [jumpClient] { jumpClient->reset(); });
            // destroyed is connected without a context object, so it still fires as the client
            // goes; either signal releases the jump.
            QObject::connect(c.client.get(), &QObject::destroyed, [jumpClient] { jumpClient->reset(); });
            co_return c;
        } catch (...) {
            error = std::current_exception();
        }
        // A final error closes the jump before rethrowing; any other error tries the next address
        // over the same jump.
        if (isFinalConnectError(error)) {
            co_await closeJump();
            std::rethrow_exception(error);
        }
        last = error;
    }
    co_await closeJump();
    if (last) std::rethrow_exception(last);
    throw StateError(StateError::Code::connectFailed, QStringLiteral("connect failed"));
}

} // namespace

QCoro::Task<Connected> connectSsh(ConnectOptions options) {
    // An empty address list is refused up front; all three paths below expect at least one
    // address.
    if (options.addresses.isEmpty())
        throw StateError(StateError::Code::noServerAddresses, QStringLiteral("No server addresses"));
    if (options.via) co_return co_await connectVia(options);

    // Only a pinned host, which never asks the user about trust, races its addresses in parallel.
    if (options.hostKey && options.addresses.size() > 1) {
        auto race = std::make_shared<Race>();
        auto shared = std::make_shared<const ConnectOptions>(options);
        race->unfinished = static_cast<int>(options.addresses.size());
        // The attempts are spawned rather than awaited, so the outcome returns as soon as one
        // decides while the rest finish in the background.
        for (int i = 0; i < options.addresses.size(); ++i)
            spawn(raceAttempt(race, shared, options.addresses[i], raceStagger * i));
        co_return co_await race->outcome;
    }

    std::exception_ptr remembered;
    for (const QString& address : options.addresses) {
        std::exception_ptr error;
        try {
            co_return co_await connectOne(options, address);
        } catch (...) {
            error = std::current_exception();
        }
        if (isFinalConnectError(error)) std::rethrow_exception(error);
        // Same preference as Race::remember: once an authentication error is kept, later errors of
        // other addresses do not replace it.
        if (!(remembered && isAuthError(remembered))) remembered = error;
    }
    std::rethrow_exception(remembered);
}
