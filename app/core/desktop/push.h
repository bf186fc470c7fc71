// Push: the application's end of the host program's "nuvrelid/push" channel. Shows local notices while
// notifications are on, tells whether the window is in front, turns tapped notices into `tapped` (each
// with a non-empty "fp", repeats within 3 s dropped) and opens raw pushes. One process-wide instance;
// tests make their own over a fake channel and clock.
#pragma once

#include "platform/async/lock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class SecretStore;
struct AgentPushToken;
namespace nuvrel::engine {
class MethodChannel;
class Value;
} // namespace nuvrel::engine

class Push : public QObject {
    Q_OBJECT
  public:
    using TapData = std::map<QString, QString>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr const char* channelName = "nuvrelid/push";
    static constexpr const char* keySecret = "push_key";
    static constexpr std::chrono::microseconds repeatWindow{2'999'999};

    // Made on first use, never destroyed.
    static Push& instance();

    explicit Push(Clock clock = {}, QObject* parent = nullptr);

    // The app end of the push channel; calls without one fail (and are only logged).
    void setChannel(nuvrel::engine::MethodChannel* channel);

    bool enabled = true;                // the "push" setting
    std::shared_ptr<SecretStore> store; // set at start-up before the key is needed
    std::optional<QString> pushDevice;  // a relay's device id; never set here
    std::optional<QString> pushKey;     // cached once read or made

    // Answers the channel's "tap" and "raw" calls, then asks "initialTap" once.
    QCoro::Task<void> listenForTaps();
    QCoro::Task<void> showLocal(QString title, QString body, TapData data);
    // Takes off the desktop every local notice still there whose data holds all of `match`.
    QCoro::Task<void> withdrawLocal(TapData match);
    // "foreground"; none when the call fails.
    QCoro::Task<std::optional<bool>> windowInFront();
    // No push relay on this platform: none, at once.
    QCoro::Task<std::optional<QString>> relayToken();
    // The key a sender seals pushes with: read, or made and stored on first need, once even when asked
    // twice at the same time.
    QCoro::Task<QString> senderKey();
    // What an agent session hands its agent: none without a relay token; with one, the push device and
    // the sender key. `token` is the relay token's source, relayToken() when empty.
    QCoro::Task<std::optional<AgentPushToken>>
    agentPushToken(std::function<QCoro::Task<std::optional<QString>>()> token = {});

  signals:
    void tapped(const TapData& data);

  private:
    void emitTap(const nuvrel::engine::Value& value);
    QCoro::Task<void> raw(QString text);
    // The stored key, if there is one; never makes one (a push sealed under a key no sender has cannot
    // be read, and a new key would refuse the plain pushes that can).
    QCoro::Task<std::optional<QString>> storedKey();

    Clock clock_;
    QPointer<nuvrel::engine::MethodChannel> channel_;
    std::optional<QString> lastTapKey_;
    std::chrono::steady_clock::time_point lastTapTime_;
    nuvrel::async::Lock keyLock_;
};
