// SingleInstanceLinks: the deep-link stream on Linux, with single-instance forwarding over a local
// socket owned by the user. The first instance listens; a later launch calls handOff(), which passes
// its link to the running instance and answers true, so the launch can end. Both sides check that the
// peer runs as the same user. Which launch is the first is decided by InstanceClaim, a lock beside the
// socket: of launches at the same moment exactly one gets it.
#pragma once

#include "platform/plugins/deep_links.h"
#include "platform/plugins/export.h"

#include <chrono>

class QLocalServer;
class QLocalSocket;

namespace nuvrel::plugins {

class NUVREL_PLUGINS_EXPORT SingleInstanceLinks final : public DeepLinks {
    Q_OBJECT
  public:
    static constexpr int maxLinkBytes = 8192;
    static constexpr int maxConnections = 8;

    // "$XDG_RUNTIME_DIR/nuvrelssh.sock" (a folder only the user can enter); without one, a per-user
    // name in the temporary folder.
    static QString defaultServerName();
    // Whether text can travel as a link: at most maxLinkBytes of UTF-8, no control characters.
    static bool isForwardableLink(const QString& link);

    // Run before this process shows anything: true when another instance of the user answered and took
    // the launch (link may be empty: the running instance is only brought forward). Blocks for at most
    // timeout; false when no instance runs or it did not answer in time.
    static bool handOff(const QString& link, const QString& serverName = defaultServerName(),
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

    // Whether a process accepts connections on the name (answering or not): such an instance is never
    // displaced.
    static bool instanceListens(const QString& serverName = defaultServerName());

    explicit SingleInstanceLinks(QString serverName = defaultServerName(),
                                 std::chrono::milliseconds readTimeout = std::chrono::milliseconds(5000),
                                 QObject* parent = nullptr);
    ~SingleInstanceLinks() override;

    // Starts taking later launches. A socket left by an instance that died is replaced; one that a live
    // process still accepts on is left alone. false when the name cannot be taken.
    bool listen();
    const QString& serverName() const { return serverName_; }

    // The link this instance was started with: it joins the stream like a handed-over one.
    void setInitialLink(const QString& link);

  private:
    void acceptConnections();
    void readFrom(QLocalSocket* socket);

    QString serverName_;
    std::chrono::milliseconds readTimeout_;
    QLocalServer* server_ = nullptr;
    int open_ = 0;
};

// The single-instance decision of one launch, made before it shows anything. The launch that takes the
// exclusive lock beside the socket name is the instance, for as long as its claim lives (the system lets go
// of the lock when the process ends, however it ends); every other launch hands its link to that one once
// it answers. The lock makes the choice atomic: two launches at once never both become the instance.
class NUVREL_PLUGINS_EXPORT InstanceClaim {
  public:
    enum class Outcome {
        claimed,    // this launch is the instance: listen, then show the window
        handedOver, // the running instance took the launch and its link: end with 0
        noAnswer,   // an instance holds the lock but did not answer within the wait: end with 1
    };

    static InstanceClaim decide(const QString& link,
                                const QString& serverName = SingleInstanceLinks::defaultServerName(),
                                std::chrono::milliseconds wait = std::chrono::milliseconds(10000));

    InstanceClaim(InstanceClaim&& other) noexcept;
    InstanceClaim& operator=(InstanceClaim&& other) noexcept;
    InstanceClaim(const InstanceClaim&) = delete;
    InstanceClaim& operator=(const InstanceClaim&) = delete;
    ~InstanceClaim();

    Outcome outcome() const { return outcome_; }

  private:
    InstanceClaim(Outcome outcome, int lockFd) : outcome_(outcome), lockFd_(lockFd) {}

    Outcome outcome_;
    int lockFd_ = -1;
};

} // namespace nuvrel::plugins
