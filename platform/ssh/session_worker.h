// Internal to platform/ssh: the worker thread of one connection, the only code that calls libssh for that
// session. Connecting and authenticating use libssh's blocking calls under a watchdog (session_connect.cpp);
// afterwards the session is non-blocking and one poll loop (session_loop.cpp) serves commands from the UI
// thread, channels, forwards and bridges (session_channels.cpp) and the keep-alive.
#pragma once

#include "platform/ssh/session_core.h"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <map>
#include <variant>

class Watchdog;

namespace sshcore {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Bytes handed to the UI thread but not yet consumed there, per channel: past this the worker stops
// reading the channel, libssh stops growing its window and the server stops sending.
constexpr qint64 readAhead = 1024 * 1024;
constexpr size_t chunk = 64 * 1024;
// What one read of a pumped channel takes at most (several packets, as the session reads ahead).
constexpr size_t pumpChunk = 256 * 1024;
// libssh reads the session socket 4 KiB at a time; one pass of the loop reads up to this many times while
// more is there, so that the poll and the look at every channel are paid per batch, not per read.
constexpr int sessionReadsPerPass = 64;
// libssh keeps a channel's receive window at 1.28 MB at most and opens it again only below half of that,
// which caps a distant download at well under a window per round trip. A read that asks for more than the
// window holds widens it to that size, so every `widenEvery` bytes received one read asks for `wideWindow`.
constexpr uint32_t wideWindow = 4 * 1024 * 1024;
// Forwarded sockets ask for OpenSSH's 2 MiB: sshd holds up to a window of unsent data in its channel
// buffer and moves what remains to the buffer's front as it appends, so a window far above the path's
// bandwidth-delay product only costs the server copies (a quarter of its time at 4 MiB over loopback).
constexpr uint32_t pumpWindow = 2 * 1024 * 1024;
constexpr qint64 widenEvery = 512 * 1024;
// Ends of a keep-alive probe that no server has: the request is answered with failure, which is all we
// want to see.
const char* const probeAddress = "keepalive.invalid";

struct SessionFree {
    void operator()(ssh_session s) const { ssh_free(s); }
};
struct EventFree {
    void operator()(ssh_event e) const { ssh_event_free(e); }
};

// A channel the UI reads and writes through its SshChannel: the writes queued for it, the window-size
// changes among them, and what the UI knows of it.
struct UiChannel {
    qint64 inFlight = 0; // read and not yet taken by the UI
    bool eofPosted = false;
    std::deque<QByteArray> out;
    qsizetype outOff = 0;
    // A new window size goes to the server in its place among the writes: after the pieces queued before
    // it, before those queued after it.
    struct PendingSize {
        uint64_t after; // pieces queued before it
        int cols, rows;
    };
    std::deque<PendingSize> sizes;
    uint64_t piecesQueued = 0;
    uint64_t piecesSent = 0;
    bool sizeDue() const { return !sizes.empty() && sizes.front().after <= piecesSent; }
    bool announced = false; // the UI has a SshChannel for it
    bool parked = false;    // not read until the UI listens or hands over a socket
    // Whether libssh may hold data of stdout [0] and stderr [1]: set as data arrives, whichever call read
    // it, and cleared just before a look that finds the stream empty. The loop decides to sleep on these,
    // since asking libssh itself may read the packet another stream was waiting for.
    bool mayHold[2] = {true, true};
};

// A channel whose data a socket of this computer carries (a jump-host bridge, a forwarded connection).
struct PumpedSocket {
    UniqueFd fd;
    QByteArray toFd;
    qsizetype toFdOff = 0;
    QByteArray fromFd;
    qsizetype fromFdOff = 0;
    bool fdEof = false;
    bool fdShut = false;
    bool fdFailed = false;
    // Whether the socket may have something to read: set by poll, cleared when a read would block.
    bool fdReadable = true;
    // Whether libssh may hold channel data the socket has not taken: set as data arrives, cleared once
    // a read of the channel comes back short. Spares a poll of the session per look at the channel.
    bool buffered = true;
    int pollIndex = -1;
};

struct WChannel {
    uint32_t id = 0;
    ssh_channel ch = nullptr;
    ChannelSpec req;
    enum class State { opening, setup, open } state = State::opening;
    int step = 0;
    std::chrono::milliseconds openLimit{0};
    Clock::time_point deadline;
    qint64 sinceWiden = widenEvery; // the first read widens
    bool eofQueued = false;
    bool eofSent = false;
    bool closeQueued = false;
    ssh_channel_callbacks_struct cbs{};
    std::optional<int> exitStatus;
    std::string exitSignal;
    uint32_t forwardId = 0;
    // A UI channel until a socket takes it over.
    std::variant<UiChannel, PumpedSocket> io;

    UiChannel* ui() { return std::get_if<UiChannel>(&io); }
    PumpedSocket* pump() { return std::get_if<PumpedSocket>(&io); }
    bool parked() const {
        const UiChannel* u = std::get_if<UiChannel>(&io);
        return u && u->parked;
    }
};

struct Forward {
    uint32_t id = 0;
    std::string address;
    uint16_t port = 0;
    int waiting = 0;
    quint64 refused = 0;
};

struct GlobalOp {
    enum class Kind { probe, listen, cancel } kind = Kind::probe;
    std::string address;
    uint16_t port = 0;
    uint32_t forwardId = 0;
    bool started = false;
    bool periodic = false;
    int portUnread = 0; // a listen for port 0 whose answer libssh could not read
    Clock::time_point sentAt;
    std::function<void()> ok;
    std::function<void(uint32_t, uint16_t)> listened;
    std::function<void(std::exception_ptr)> failed;
};

class SessionWorker final : public Worker {
  public:
    SessionWorker(std::shared_ptr<Core> core, ConnectJob job)
        : core_(std::move(core)), job_(std::move(job)) {}
    void run();

    void openChannel(ChannelSpec req) override;
    void write(uint32_t id, QByteArray data) override;
    void sendEof(uint32_t id) override;
    void closeChannel(uint32_t id) override;
    void ack(uint32_t id, qint64 n) override;
    void resize(uint32_t id, int cols, int rows) override;
    void unpark(uint32_t id) override;
    void carry(uint32_t id, UniqueFd socket, QByteArray toSocket, QByteArray toChannel) override;
    void listenForward(std::string address, uint16_t port, std::function<void(uint32_t, uint16_t)> done,
                       std::function<void(std::exception_ptr)> failed) override;
    void cancelForward(uint32_t forwardId, std::function<void()> done,
                       std::function<void(std::exception_ptr)> failed) override;
    void forwardTaken(uint32_t forwardId) override;
    void ping(std::function<void()> done, std::function<void(std::exception_ptr)> failed) override;

  private:
    SshHostKey connectAndAuthenticate();
    void authenticate(Watchdog& wd);
    std::optional<QByteArray> askPassword(Watchdog& wd);
    int keyboardInteractive(const QByteArray& password);
    enum class Step { handshake, authentication };
    [[noreturn]] void throwLost(Step step);
    void onDeadline();
    std::string mainLoop();
    void service();
    void serviceChannel(WChannel& c);
    bool serviceOpening(WChannel& c);
    void serviceIo(WChannel& c);
    void servicePump(WChannel& c);
    void serviceGlobals();
    void finishChannel(WChannel& c, const QString& reason);
    void failChannel(WChannel& c, std::exception_ptr e);
    int onMessage(ssh_message msg);
    WChannel& addChannel(ssh_channel ch, ChannelSpec req);
    void teardown(const QString& reason);
    std::string sshError() const { return session_ ? ssh_get_error(session_.get()) : "no session"; }
    bool writeBlocked() const { return ssh_get_poll_flags(session_.get()) & SSH_WRITE_PENDING; }

    std::shared_ptr<Core> core_;
    ConnectJob job_;
    std::unique_ptr<ssh_session_struct, SessionFree> session_;
    std::unique_ptr<ssh_event_struct, EventFree> event_;
    int sockFd_ = -1;
    // Which file the socket is (device and inode): libssh closes the socket itself when its link fails, and
    // by the teardown its number may be another file's.
    std::pair<uint64_t, uint64_t> sockFile_{};
    int agentFd_ = -1;
    uint32_t nextId_ = 1;
    std::map<uint32_t, std::unique_ptr<WChannel>> channels_;
    std::map<uint32_t, Forward> forwards_;
    std::deque<GlobalOp> globals_;
    Clock::time_point nextProbe_;
    bool periodicProbeQueued_ = false;
    quint64 roundTrips_ = 0;
    std::optional<std::string> fatal_;
    std::optional<QByteArray> password_;
};

} // namespace sshcore
