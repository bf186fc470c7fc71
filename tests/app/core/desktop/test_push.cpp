// The push service over a fake "nuvrelid/push" channel and a fake clock: tap repeats, raw pushes against
// the key's state, the title fallback, notices off, and the push key made once.
#include "app/core/base/diag.h"
#include "app/core/desktop/push.h"
#include "app/core/desktop/push_message.h"
#include "app/core/secrets/secret_store.h"
#include "app/core/session/agent_session.h"
#include "platform/engine/method_channel.h"
#include "tests/support/coro_wait.h"

#include <QCoroTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <map>

using namespace nuvrel::engine;
using nuvrel::test::wait;
using namespace std::chrono_literals;

namespace {

// Secrets in memory; every read and write yields to the event loop once, as a real store does.
class MemorySecrets final : public SecretStore {
  public:
    // Name-to-value map that tests seed directly when a key must already exist; writes counts only
    // writes that went through write(), so the key tests can check that a key was stored exactly
    // once.
    std::map<QString, QString> values;
    int writes = 0;
    // The yield comes before the lookup, so two reads started back to back both suspend before
    // either sees the map; a missing name gives nullopt, not an empty string.
    QCoro::Task<std::optional<QString>> read(QString name) override {
        co_await yield();
        auto it = values.find(name);
        if (it == values.end()) co_return std::nullopt;
        co_return it->second;
    }
    // The count and the store both happen after the yield, so two overlapping writers would both
    // reach here. The once-only key test depends on that overlap being possible.
    QCoro::Task<void> write(QString name, QString value) override {
        co_await yield();
        ++writes;
        values[name] = value;
    }
    // Unlike read and write, remove erases at once without yielding; the co_return is only there
    // to make the body a coroutine.
    QCoro::Task<void> remove(QString name) override {
        values.erase(name);
        co_return;
    }

  private:
    // A zero-millisecond single-shot timer resumes the coroutine on the next turn of the event
    // loop. The timer lives in the coroutine frame, so it stays alive across the await.
    static QCoro::Task<void> yield() {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer;
    }
};

// Wires one Push to the app end of a Messenger and plays the host on the native end. Tapped
// signals go into taps, and the arguments of each "show" call go into shown.
struct Harness {
    Messenger messenger;
    // Fake clock read by Push through the lambda below; cases move time forward by adding
    // durations to it. It is declared before push, so it exists before push is built with a
    // capture of this.
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    Push push{[this] { return now; }};
    std::vector<Push::TapData> taps;
    std::vector<Value> shown;
    // The native handler is installed before listenForTaps runs. Without a handler the initial-tap
    // query goes unanswered and is only logged, as the lonely Push in the notices test shows.
    Harness() {
        push.setChannel(messenger.appEnd(Push::channelName));
        QObject::connect(&push, &Push::tapped, [this](const Push::TapData& d) { taps.push_back(d); });
        messenger.nativeEnd(Push::channelName)
            ->setHandler([this](QString method, Value args) -> QCoro::Task<MethodResult> {
                // Every other method, and "show" too, answers success, so Push never sees a
                // failure from this host.
                if (method == "show") shown.push_back(args);
                co_return MethodResult::success();
            });
        wait(push.listenForTaps());
    }
    // Plays a host-to-app call and spins the event loop until Push has answered it.
    MethodResult fromHost(const QString& method, Value args) {
        return wait(messenger.nativeEnd(Push::channelName)->invoke(method, std::move(args)));
    }
};

Value tap(std::map<QString, Value> entries) {
    return Value(ValueMap(entries.begin(), entries.end()));
}

// Counts Diag lines that end in a space plus text. Diag is a process-wide singleton that keeps
// lines from earlier tests, so callers compare a count taken before with one taken after.
int logged(const QString& text) {
    int n = 0;
    for (const QString& line : Diag::instance().lines())
        n += line.endsWith(QLatin1Char(' ') + text);
    return n;
}

// URL-safe alphabet without '=' padding; for example, a 32-byte key gives ceil(32*4/3) = 43
// characters, the length the key test expects.
QString b64url(const QByteArray& b) {
    return QString::fromLatin1(b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The sender's side, written from the format alone.
QString seal(const QByteArray& key, const QByteArray& plain, QByteArray aad = pushSealLabel) {
    // The nonce is fixed so output is repeatable. The result is nonce (12 bytes), then ciphertext
    // (same length as the plaintext), then a 16-byte tag, all in unpadded base64url. A different
    // aad makes the receiver's tag check fail.
    const QByteArray nonce = QByteArray::fromHex("000102030405060708090a0b");
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    QByteArray out(plain.size(), '\0');
    unsigned char tag[16];
    int len = 0;
    const auto u = [](const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); };
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, u(key), u(nonce));
    // Additional data goes in through an update call with a null output buffer; it is
    // authenticated but not encrypted.
    EVP_EncryptUpdate(ctx, nullptr, &len, u(aad), int(aad.size()));
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len, u(plain), int(plain.size()));
    // In GCM mode, Final writes no bytes; the tag can only be read after it.
    EVP_EncryptFinal_ex(ctx, nullptr, &len);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag);
    EVP_CIPHER_CTX_free(ctx);
    return b64url(nonce + out + QByteArray(reinterpret_cast<const char*>(tag), 16));
}

} // namespace

// Each case builds a fresh Harness, so no case's repeat window carries into the next. Each step
// first moves the clock by its delay, then sends the tap.
TEST(PushTaps, RepeatsWithinThreeSecondsAreDropped) {
    const Value a = tap({{"fp", Value("AAA")}, {"session", Value("s1")}});
    const Value b = tap({{"fp", Value("BBB")}});
    const struct {
        const char* name;
        std::vector<std::pair<std::chrono::microseconds, Value>> steps; // time since the previous, tap
        int events;
    } cases[] = {
        {"same tap 1 s apart", {{0us, a}, {1s, a}}, 1},
        {"same tap 3.5 s apart", {{0us, a}, {3500ms, a}}, 2},
        {"just under 3 s", {{0us, a}, {2'999'999us, a}}, 1},
        {"exactly 3 s", {{0us, a}, {3s, a}}, 2},
        {"a dropped repeat does not extend the window", {{0us, a}, {2s, a}, {2s, a}}, 2},
        {"A, B, A within 3 s", {{0us, a}, {1s, b}, {1s, a}}, 3},
        {"no session is keyed as null and still de-duplicated", {{0us, b}, {1s, b}}, 1},
        {"session \"null\" matches no session",
         {{0us, b}, {1s, tap({{"fp", Value("BBB")}, {"session", Value("null")}})}},
         1},
        {"no fp", {{0us, tap({{"session", Value("s1")}})}}, 0},
        {"empty fp", {{0us, tap({{"fp", Value("")}})}}, 0},
        {"not a map", {{0us, Value("fp")}}, 0},
    };
    // The table's counts fix these rules. A repeat is dropped only below 3 s: 2.999999 s is
    // dropped, exactly 3 s is delivered. The window runs from the last delivered tap, so 0, 2 s
    // (dropped) and 4 s gives two events. A, B, A gives three, so only the previous tap is
    // compared. A missing session and the text "null" count as the same key.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        for (const auto& [after, value] : c.steps) {
            h.now += after;
            // Every tap is answered with success, whether it is delivered, dropped as a repeat, or
            // rejected for a missing or empty fp.
            EXPECT_EQ(h.fromHost("tap", value), MethodResult::success());
        }
        EXPECT_EQ(int(h.taps.size()), c.events);
    }
    // Values that are not strings reach the tapped signal in their text forms: 7 becomes "7", true
    // becomes "true", 2.5 becomes "2.5".
    Harness h;
    h.fromHost("tap", tap({{"fp", Value(7)}, {"session", Value(true)}, {"n", Value(2.5)}}));
    ASSERT_EQ(h.taps.size(), 1u);
    EXPECT_EQ(h.taps[0], (Push::TapData{{"fp", "7"}, {"session", "true"}, {"n", "2.5"}})) << "text forms";
    EXPECT_EQ(h.fromHost("badge", Value()), MethodResult::success()) << "every call is answered";
}

TEST(PushRaw, SealedAndPlainPushesAgainstTheKeysState) {
    // 32 bytes of 0x5a make an AES-256 key; Push reads it back as base64url text stored under
    // "push_key".
    const QByteArray keyBytes(32, '\x5a');
    const QString key = b64url(keyBytes);
    const QByteArray inner = R"({"t":"Build","b":"done","d":{"fp":"AAA","n":3}})";
    const QString sealed = QString(R"({"e":"%1"})").arg(seal(keyBytes, inner));
    QString tampered = sealed;
    // Index 8 of the wrapper is the third character of the sealed text, since the prefix {"e":" is
    // six characters. That changes the nonce's leading bytes, so opening fails the tag check.
    // Toggling between A and B always changes the character.
    tampered[8] = tampered[8] == 'A' ? 'B' : 'A';
    const QString wrongLabel = QString(R"({"e":"%1"})").arg(seal(keyBytes, inner, "another-label!"));
    const struct {
        const char* name;
        bool withKey;
        QString raw;
        const char* title; // nullptr: nothing shown
        const char* body;
    } cases[] = {
        {"sealed with the key", true, sealed, "Build", "done"},
        {"sealed, one byte changed", true, tampered, nullptr, nullptr},
        {"sealed under another label", true, wrongLabel, nullptr, nullptr},
        {"sealed without a key", false, sealed, nullptr, nullptr},
        {"plain without a key", false, R"({"t":"x","b":"y"})", "x", "y"},
        {"plain refused once a key exists", true, R"({"t":"x","b":"y"})", nullptr, nullptr},
        {"empty title: the program's name", false, R"({"t":"","b":"y"})", "Nuvrel SSH", "y"},
        {"numbers as text", false, R"({"t":5,"b":true})", "5", "true"},
        {"not JSON", false, "{nope", nullptr, nullptr},
        {"short sealed text", true, R"({"e":"AAAA"})", nullptr, nullptr},
    };
    // Each case has its own store. The key is seeded straight into values, bypassing write, so
    // writes stays 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        auto secrets = std::make_shared<MemorySecrets>();
        if (c.withKey) secrets->values["push_key"] = key;
        h.push.store = secrets;
        // The case's own log line is counted against this starting count, because Diag still holds
        // lines from earlier cases.
        const int before = logged("push: raw notification not readable");
        h.fromHost("raw", Value(c.raw));
        // Every rejected case, whether tampered, wrongly labelled, keyless or malformed, must show
        // nothing and log exactly one "not readable" line.
        if (!c.title) {
            EXPECT_TRUE(h.shown.empty());
            EXPECT_EQ(logged("push: raw notification not readable"), before + 1);
            continue;
        }
        ASSERT_EQ(h.shown.size(), 1u);
        EXPECT_EQ(h.shown[0].stringAt("title"), QString(c.title));
        EXPECT_EQ(h.shown[0].stringAt("body"), QString(c.body));
        // A push_key present in a case that began without one would mean that reading a raw push
        // created a key.
        EXPECT_FALSE(secrets->values.count("push_key") && !c.withKey) << "reading never makes a key";
    }
    Harness h;
    h.push.store = std::make_shared<MemorySecrets>();
    h.push.store->write("push_key", key);
    h.fromHost("raw", Value(sealed));
    ASSERT_EQ(h.shown.size(), 1u);
    // Inside the decrypted "d" map the number 3 arrives as the text "3", the same text rule that
    // taps follow.
    EXPECT_EQ(*h.shown[0].mapAt("data"), (ValueMap{{"fp", Value("AAA")}, {"n", Value("3")}}));
}

TEST(PushNotices, OffShowsNothingAndFailuresAreOnlyLogged) {
    Harness h;
    // showLocal hands title, body and the data map to the host's "show" as one map with those
    // three keys.
    wait(h.push.showLocal("title", "body", {{"fp", "AAA"}}));
    ASSERT_EQ(h.shown.size(), 1u);
    EXPECT_EQ(h.shown[0], Value(ValueMap{{"title", Value("title")},
                                         {"body", Value("body")},
                                         {"data", Value(ValueMap{{"fp", Value("AAA")}})}}));
    // With notices off, neither showLocal nor a readable plain raw push reaches "show"; the count
    // stays at the one earlier notice.
    h.push.enabled = false;
    wait(h.push.showLocal("title", "body", {}));
    h.fromHost("raw", Value(R"({"t":"x","b":"y"})"));
    EXPECT_EQ(h.shown.size(), 1u);

    // A Push with no channel answers nullopt for the window and relay-token queries instead of
    // failing.
    Push lonely;
    EXPECT_EQ(wait(lonely.windowInFront()), std::nullopt);
    EXPECT_EQ(wait(lonely.relayToken()), std::nullopt);
    Messenger m;
    // With no native handler, each call comes back as not implemented. The test goes on, so the
    // failure is only logged; the last Diag line names the method.
    lonely.setChannel(m.appEnd(Push::channelName)); // nobody answers
    wait(lonely.showLocal("t", "b", {}));
    EXPECT_TRUE(Diag::instance().lines().last().endsWith(" push: show not implemented"));
    wait(lonely.listenForTaps());
    EXPECT_TRUE(Diag::instance().lines().last().endsWith(" push: initialTap not implemented"));
}

TEST(PushKey, MadeOnceForSendersEvenWhenAskedTwiceAtOnce) {
    Push push;
    auto secrets = std::make_shared<MemorySecrets>();
    push.store = secrets;
    // Both tasks are started before either is awaited. Because the store yields on read and write,
    // their reads overlap, yet both must return the same key from a single write.
    auto first = push.senderKey();
    auto second = push.senderKey();
    const QString a = wait(std::move(first));
    const QString b = wait(std::move(second));
    EXPECT_EQ(a, b);
    EXPECT_EQ(secrets->writes, 1);
    EXPECT_EQ(secrets->values["push_key"], a);
    // 43 unpadded base64url characters hold the 32 key bytes.
    EXPECT_EQ(a.size(), 43);
    EXPECT_EQ(QByteArray::fromBase64(a.toLatin1(), QByteArray::Base64UrlEncoding).size(), 32);
    // Two fresh keys differ, so keys are not derived from anything fixed.
    EXPECT_NE(newPushKey(), newPushKey());

    // A second Push on the same store finds the stored key and writes nothing new.
    Push later; // a later start reads the same key
    later.store = secrets;
    EXPECT_EQ(wait(later.senderKey()), a);
    EXPECT_EQ(secrets->writes, 1);
}

// An agent is handed push fields only with a relay token, and the push key is made for it then, not before.
TEST(PushKey, TheAgentGetsPushFieldsOnlyWithARelayToken) {
    Push push;
    auto secrets = std::make_shared<MemorySecrets>();
    push.store = secrets;
    // This value comes back as the token's device field.
    push.pushDevice = "device-1";
    // With no relay function there is no token, and no key is made for a sender that does not
    // exist.
    EXPECT_FALSE(wait(push.agentPushToken()).has_value()) << "no push relay on this platform";
    EXPECT_EQ(secrets->writes, 0) << "no sender, no key";

    const auto relay = []() -> QCoro::Task<std::optional<QString>> { co_return QString("relay-token"); };
    const auto token = wait(push.agentPushToken(relay));
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(token->token, "relay-token");
    EXPECT_EQ(token->device, QString("device-1"));
    ASSERT_TRUE(token->key.has_value());
    EXPECT_EQ(*token->key, secrets->values["push_key"]);
    // A second token reuses the stored key; writes stays at one.
    EXPECT_EQ(wait(push.agentPushToken(relay))->key, token->key);
    EXPECT_EQ(secrets->writes, 1);

    Push noStore; // a key that cannot be made leaves the token without one: the sender sends plain pushes
    // This Push has neither a store nor a pushDevice, so both optional fields are absent while the
    // token itself is still returned.
    const auto bare = wait(noStore.agentPushToken(relay));
    ASSERT_TRUE(bare.has_value());
    EXPECT_FALSE(bare->key.has_value());
    EXPECT_FALSE(bare->device.has_value());
}
