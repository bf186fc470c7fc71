/*
 * Push connects the app to the platform's notification side over a MethodChannel. listenForTaps
 * installs the handler for incoming "tap" and "raw" calls and asks once for "initialTap". Taps go
 * through emitTap, which filters them and emits tapped. showLocal, withdrawLocal and windowInFront
 * call out over the same channel and skip the call when no peer handler answers. The push key is
 * read by storedKey and created by senderKey under keyLock_. agentPushToken and raw build on that
 * key.
 */
#include "app/core/desktop/push.h"

#include "app/core/base/diag.h"
#include "app/core/desktop/push_message.h"
#include "app/core/secrets/secret_store.h"
#include "app/core/session/agent_session.h"
#include "platform/engine/method_channel.h"

using nuvrel::engine::MethodChannel;
using nuvrel::engine::MethodResult;
using nuvrel::engine::Value;
using nuvrel::engine::ValueMap;

namespace {

// Flattens one value to text for TapData: Int 5 gives "5", Bool gives "true" or "false", Null
// gives "null", and any other type gives its debug text.
QString textOf(const Value& v) {
    switch (v.type()) {
    case Value::Type::String:
        return v.toString();
    case Value::Type::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Value::Type::Int:
        return QString::number(v.toInt());
    case Value::Type::Double:
        return QString::number(v.toDouble());
    case Value::Type::Null:
        return QStringLiteral("null");
    default:
        return v.debugText();
    }
}

// Gives "not implemented", or the error's code and message joined by ": ".
QString describe(const MethodResult& r) {
    if (r.isNotImplemented()) return QStringLiteral("not implemented");
    return r.error().code + QStringLiteral(": ") + r.error().message;
}

// Nobody answers on the other end: the call would only say "not implemented". Not calling also leaves no
// answer in flight when the engine goes first.
bool unanswered(const MethodChannel* channel) {
    return !channel || !channel->peer() || !channel->peer()->hasHandler();
}

} // namespace

// Created on the first call; every later call returns the same object.
Push& Push::instance() {
    static auto* push = new Push;
    return *push;
}

// An empty clock falls back to steady_clock; a given clock replaces it for the repeat check in
// emitTap.
Push::Push(Clock clock, QObject* parent)
    : QObject(parent), clock_(clock ? std::move(clock) : [] { return std::chrono::steady_clock::now(); }),
      lastTapTime_(std::chrono::steady_clock::time_point::min()) {}

void Push::setChannel(MethodChannel* channel) {
    channel_ = channel;
}

// The handler is installed even when no peer answers. It captures a QPointer, so after the Push is
// gone it answers success and does nothing. A "raw" call is handled only when its argument is a
// string.
QCoro::Task<void> Push::listenForTaps() {
    QPointer<Push> self(this);
    QPointer<MethodChannel> channel = channel_;
    if (channel)
        channel->setHandler([self](QString method, Value args) -> QCoro::Task<MethodResult> {
            if (!self) co_return MethodResult::success();
            if (method == QLatin1String("tap")) self->emitTap(args);
            if (method == QLatin1String("raw") && args.isString()) co_await self->raw(args.toString());
            co_return MethodResult::success();
        });
    if (unanswered(channel)) {
        Diag::log(QStringLiteral("push: initialTap not implemented"));
        co_return;
    }
    const QString method = QStringLiteral("initialTap");
    const MethodResult r = co_await channel->invoke(method);
    // The Push may be destroyed while the invoke is pending; nothing after the await may touch it
    // then.
    if (!self) co_return;
    if (r.isSuccess())
        self->emitTap(r.value());
    else
        Diag::log(QStringLiteral("push: initialTap ") + describe(r));
}

// A non-map value or a missing or empty "fp" is dropped. The key is fp and session joined by "|":
// {"fp":"ab","session":3} gives "ab|3", and no session gives "ab|null". A repeat of the last
// emitted key within repeatWindow is dropped without moving lastTapTime_, so the window counts
// from the last emitted tap.
void Push::emitTap(const Value& value) {
    if (!value.isMap()) return;
    TapData data;
    for (const auto& [k, v] : value.toMap())
        data[k] = textOf(v);
    const auto fp = data.find(QStringLiteral("fp"));
    if (fp == data.end() || fp->second.isEmpty()) return;
    const auto session = data.find(QStringLiteral("session"));
    const QString key =
        fp->second + QLatin1Char('|') + (session == data.end() ? QStringLiteral("null") : session->second);
    const auto now = clock_();
    if (lastTapKey_ == key && now - lastTapTime_ <= repeatWindow) return;
    lastTapKey_ = key;
    lastTapTime_ = now;
    emit tapped(data);
}

QCoro::Task<void> Push::showLocal(QString title, QString body, TapData data) {
    // A notice turned off through enabled builds no arguments and makes no call.
    if (!enabled) co_return;
    ValueMap dataMap;
    for (const auto& [k, v] : data)
        dataMap[k] = Value(v);
    Value args(ValueMap{{QStringLiteral("title"), Value(title)},
                        {QStringLiteral("body"), Value(body)},
                        {QStringLiteral("data"), Value(std::move(dataMap))}});
    if (unanswered(channel_)) {
        Diag::log(QStringLiteral("push: show not implemented"));
        co_return;
    }
    const QString method = QStringLiteral("show");
    const MethodResult r = co_await channel_->invoke(method, std::move(args));
    if (!r.isSuccess()) Diag::log(QStringLiteral("push: show ") + describe(r));
}

// Sends only the data map to match against. Unlike showLocal, it ignores enabled and logs nothing
// when no peer answers.
QCoro::Task<void> Push::withdrawLocal(TapData match) {
    ValueMap dataMap;
    for (const auto& [k, v] : match)
        dataMap[k] = Value(v);
    ValueMap argsMap;
    argsMap[QStringLiteral("data")] = Value(std::move(dataMap));
    Value args(std::move(argsMap));
    if (unanswered(channel_)) co_return;
    const QString method = QStringLiteral("withdraw");
    const MethodResult r = co_await channel_->invoke(method, std::move(args));
    if (!r.isSuccess()) Diag::log(QStringLiteral("push: withdraw ") + describe(r));
}

QCoro::Task<std::optional<bool>> Push::windowInFront() {
    if (unanswered(channel_)) co_return std::nullopt;
    const QString method = QStringLiteral("foreground");
    const MethodResult r = co_await channel_->invoke(method);
    // No peer, a failed call and a non-bool answer all give none, meaning "cannot be told".
    if (!r.isSuccess() || !r.value().isBool()) co_return std::nullopt;
    co_return r.value().toBool();
}

QCoro::Task<std::optional<QString>> Push::relayToken() {
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> Push::storedKey() {
    // The cached key wins; the secret store is read only while none is cached.
    if (pushKey) co_return pushKey;
    if (!store) co_return std::nullopt;
    // The local shared_ptr keeps the store alive across the await even if store is reassigned
    // meanwhile.
    std::shared_ptr<SecretStore> secrets = store;
    const QString name = QLatin1String(keySecret);
    const auto stored = co_await secrets->read(name);
    // The recheck keeps a key set during the read, such as by senderKey, from being overwritten by
    // the stored one.
    if (stored && !pushKey) pushKey = stored;
    co_return pushKey;
}

QCoro::Task<QString> Push::senderKey() {
    // Holding keyLock_ across read, create and write keeps two concurrent callers from each
    // creating and storing a different key.
    auto hold = co_await keyLock_.acquire();
    if (const auto key = co_await storedKey()) co_return *key;
    // agentPushToken catches this and sends the token without a key.
    if (!store) throw std::runtime_error("push: no secret store for the push key");
    std::shared_ptr<SecretStore> secrets = store;
    const QString key = newPushKey();
    const QString name = QLatin1String(keySecret);
    co_await secrets->write(name, key); // stored before it is handed out
    pushKey = key;
    co_return key;
}

// A given token function is used in place of relayToken. No relay token, or a Push destroyed
// during the await, gives none.
QCoro::Task<std::optional<AgentPushToken>>
Push::agentPushToken(std::function<QCoro::Task<std::optional<QString>>()> token) {
    QPointer<Push> self(this);
    std::optional<QString> relay;
    if (token)
        relay = co_await token();
    else
        relay = co_await relayToken();
    if (!relay || !self) co_return std::nullopt;
    AgentPushToken out{*relay, pushDevice, std::nullopt};
    // Without a key the sender sends plain pushes, which a device with no key reads.
    try {
        out.key = co_await senderKey();
    } catch (const std::exception& e) {
        Diag::log(QStringLiteral("push: no push key for the agent: ") + QString::fromUtf8(e.what()));
    }
    co_return out;
}

QCoro::Task<void> Push::raw(QString text) {
    QPointer<Push> self(this);
    // The key may be none; openRaw is given it as is and decides whether the text can be read.
    const auto key = co_await storedKey();
    if (!self) co_return;
    const auto message = openRaw(key, text);
    if (!message) {
        Diag::log(QStringLiteral("push: raw notification not readable"));
        co_return;
    }
    // An empty title falls back to a fixed app name. showLocal still applies the enabled check.
    const QString title = message->title.isEmpty() ? QStringLiteral("Nuvrel SSH") : message->title;
    co_await self->showLocal(title, message->body, message->data);
}
