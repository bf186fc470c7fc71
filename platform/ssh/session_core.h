// Internal to platform/ssh: the state that one connection's UI-side objects (SshClient, SshChannel,
// SshRemoteForward) share with its worker thread, and the entry points that posted calls use.
#pragma once

#include "platform/ssh/ssh_client.h"

#include <QByteArray>
#include <QString>
#include <cassert>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

class SshChannel;
class SshRemoteForward;

namespace sshcore {

class Worker;
// Runs on the worker thread with the worker, or later on the UI thread with nullptr when the worker has
// already finished (the command must then fail whatever it was going to complete).
using Command = std::function<void(Worker*)>;

// Each field belongs to one thread, or is shared under the lock: the UI thread's fields are reached through
// ui() and the shared ones through the methods below, and the owning thread is checked in debug builds.
class Core {
  public:
    // UI thread only.
    struct UiSide {
        std::unordered_map<uint32_t, SshChannel*> channels;
        std::unordered_map<uint32_t, SshRemoteForward*> forwards;
        SshClient* client = nullptr;
        bool ended = false;
        QString endReason;
        std::vector<std::function<void()>> endWaiters;
        std::function<void(SshHostKey)> onHostKey;
        std::function<void()> onPassword;
        std::function<void(std::exception_ptr, SshHostKey)> onConnected;
    };

    // Made on the UI thread.
    Core();
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // UI thread -> worker.
    void post(Command c);
    // Any thread -> UI thread (queued on the application object).
    static void toUi(std::function<void()> fn);

    UiSide& ui() {
        assertUi();
        return ui_;
    }

    int wakeFd() const { return wakeFd_; }
    void wake() const;

    // Any thread.
    void requestStop();
    bool stopRequested() const;

    // Answers from the UI thread to questions the worker waits for during connect.
    void answerHostKey(bool ok);
    void answerPassword(std::optional<QByteArray> password);

    // Worker side. The worker's thread names itself first.
    void bindWorkerThread();
    // Takes the queued commands; finish() marks the worker gone and hands back the rest.
    std::deque<Command> takeCommands();
    std::deque<Command> finish();
    void drainWake() const;
    // While libssh blocks on them during connect: a stop shuts these sockets down so that the blocked call
    // returns (-1: none). Cleared before the worker closes them.
    void interruptOnStop(int socket, int agentSocket);
    // Clears the password answer before the question is asked.
    void expectPassword();
    // The UI's answer; nullopt when a stop (or for the host key, the deadline) came first. A password the
    // user declined is nullopt too.
    std::optional<bool> awaitHostKey();
    std::optional<QByteArray> awaitPassword();
    // The watchdog's thread, when the connect deadline passes.
    void markDeadline();
    struct Interruption {
        bool deadline = false;
        bool stop = false;
    };
    Interruption interruption() const;

  private:
    void assertUi() const { assert(std::this_thread::get_id() == uiThread_); }
    void assertWorker() const { assert(std::this_thread::get_id() == workerThread_); }

    const std::thread::id uiThread_ = std::this_thread::get_id();
    std::thread::id workerThread_;
    UiSide ui_;

    // Shared; guarded by m_.
    mutable std::mutex m_;
    std::condition_variable cv_;
    bool stopRequested_ = false;
    bool deadlineFired_ = false;
    std::optional<bool> hostKeyAnswer_;
    bool passwordAnswered_ = false;
    std::optional<QByteArray> passwordAnswer_;
    std::deque<Command> commands_;
    bool workerDone_ = false;
    int interruptSocket_ = -1;
    int interruptAgent_ = -1;

    int wakeFd_ = -1;
    int wakeWrite_ = -1;
};

// Deliveries from the worker, run on the UI thread.
struct ChannelAccess {
    static std::unique_ptr<SshChannel> makeChannel(const std::shared_ptr<Core>& core, uint32_t id);
    static void data(const std::shared_ptr<Core>& core, uint32_t id, QByteArray bytes, bool isStderr);
    static void eof(const std::shared_ptr<Core>& core, uint32_t id);
    static void closed(const std::shared_ptr<Core>& core, uint32_t id, std::optional<int> status,
                       QString signal, QString reason);
    static void written(const std::shared_ptr<Core>& core, uint32_t id, qint64 n);
    static std::unique_ptr<SshRemoteForward> makeForward(const std::shared_ptr<Core>& core, uint32_t id,
                                                         QString address, quint16 port);
    static void forwardIncoming(const std::shared_ptr<Core>& core, uint32_t forwardId, uint32_t channelId);
    static void forwardRefused(const std::shared_ptr<Core>& core, uint32_t forwardId, quint64 count);
    static void forwardEnded(const std::shared_ptr<Core>& core, uint32_t forwardId);
    static std::unique_ptr<SshClient> makeClient(const std::shared_ptr<Core>& core, SshHostKey key);
    static void ended(const std::shared_ptr<Core>& core, QString reason);
    static void keepAlive(const std::shared_ptr<Core>& core, quint64 count);
};

// What the worker thread needs to connect; the callbacks stay on the UI side, in Core.
struct ConnectJob {
    std::string host;
    uint16_t port = 22;
    std::string user;
    UniqueFd socket;
    UniqueFd agentSocket;
    bool offerPassword = false;
    std::string hostKeyAlgorithms;
    std::string ciphers;
    SshLimits limits;
};

// The worker thread's body.
void runWorker(std::shared_ptr<Core> core, ConnectJob job);

struct ChannelSpec {
    enum class Kind { session, directTcpip } kind = Kind::session;
    enum class Start { none, shell, exec, subsystem } start = Start::none;
    std::optional<SshPty> pty;
    std::string arg; // the command or the subsystem
    std::string host;
    uint16_t port = 0;
    std::string originHost = "127.0.0.1";
    uint16_t originPort = 0;
    UniqueFd pumpFd; // when valid, the worker copies between the channel and this socket
    // Nothing is read from the channel until the UI listens to it or hands it a socket to carry.
    bool parked = false;
    // When set, the worker makes a stream pair of this kind, pumps one end and leaves the other here
    // before `opened` is posted.
    std::optional<SshBridgeKind> bridge;
    std::shared_ptr<UniqueFd> bridgeEnd;
    // The limit for opening it and its setup requests; the connection's channelOpen when absent.
    std::optional<std::chrono::milliseconds> openLimit;
    // Posted to the UI thread: the new channel's id, or the failure.
    std::function<void(uint32_t)> opened;
    std::function<void(std::exception_ptr)> failed;
};

// Operations offered to commands; worker thread only.
class Worker {
  public:
    virtual ~Worker() = default;
    virtual void openChannel(ChannelSpec req) = 0;
    virtual void write(uint32_t id, QByteArray data) = 0;
    virtual void sendEof(uint32_t id) = 0;
    virtual void closeChannel(uint32_t id) = 0;
    virtual void ack(uint32_t id, qint64 n) = 0;
    virtual void resize(uint32_t id, int cols, int rows) = 0;
    // The UI listens to a parked channel: its data is read from now on.
    virtual void unpark(uint32_t id) = 0;
    // The worker copies between the channel and `socket` from now on: `toSocket` first (what the UI held),
    // then the channel's data; `toChannel` goes before what the socket sends. Without the channel the
    // socket is closed.
    virtual void carry(uint32_t id, UniqueFd socket, QByteArray toSocket, QByteArray toChannel) = 0;
    // `done` hears the forward's id and the port the server listens on (its choice when port is 0).
    virtual void listenForward(std::string address, uint16_t port,
                               std::function<void(uint32_t, uint16_t)> done,
                               std::function<void(std::exception_ptr)> failed) = 0;
    virtual void cancelForward(uint32_t forwardId, std::function<void()> done,
                               std::function<void(std::exception_ptr)> failed) = 0;
    virtual void forwardTaken(uint32_t forwardId) = 0;
    virtual void ping(std::function<void()> done, std::function<void(std::exception_ptr)> failed) = 0;
};

} // namespace sshcore
