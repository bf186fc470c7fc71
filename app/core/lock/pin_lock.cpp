#include "app/core/lock/pin_lock.h"

#include "app/core/base/diag.h"
#include "app/core/base/json_text.h"
#include "app/core/keys/key_armor.h"
#include "app/core/secrets/secret_store.h"

#include <QByteArray>
#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <argon2.h>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <string>

namespace {

using json = nlohmann::ordered_json;
using std::chrono::milliseconds;

// Argon2's own floor for one lane, and the salt sizes a record may carry.
constexpr int64_t minMemoryKiB = 8;
constexpr size_t minSaltBytes = 8;
constexpr size_t maxSaltBytes = 64;
// Counts beyond this are all the same (the longest lock-out); keeps n + 1 from overflowing.
constexpr int64_t maxCount = 1'000'000'000;

// Overwrites the text's characters when this is its only owner (a shared buffer belongs to the caller as
// well and is left alone), then empties it.
void wipe(QString& s) {
    if (!s.isEmpty() && s.isDetached()) OPENSSL_cleanse(s.data(), size_t(s.size()) * sizeof(QChar));
    s = QString();
}

void wipe(std::string& s) {
    if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
    s.clear();
}

void wipe(QByteArray& b) {
    if (!b.isEmpty() && b.isDetached()) OPENSSL_cleanse(b.data(), size_t(b.size()));
    b = QByteArray();
}

struct Wiped {
    QString& text;
    ~Wiped() { wipe(text); }
};

SecureBytes utf8Of(const QString& s) {
    QByteArray utf8 = s.toUtf8();
    SecureBytes out(utf8.begin(), utf8.end());
    wipe(utf8);
    return out;
}

QString base64Of(const SecureBytes& bytes) {
    QByteArray raw(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QByteArray b64 = raw.toBase64();
    QString out = QString::fromLatin1(b64);
    wipe(raw);
    wipe(b64);
    return out;
}

int64_t codePoints(const QString& s) {
    int64_t n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ++i;
        ++n;
    }
    return n;
}

// A JSON integer that fits in 64 bits; none for anything else (22.0 is not an integer here).
std::optional<int64_t> integerOf(const json& v) {
    if (!v.is_number_integer()) return std::nullopt;
    if (!v.is_number_unsigned()) return v.get<int64_t>();
    const auto u = v.get<uint64_t>();
    if (u > uint64_t(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return int64_t(u);
}

int64_t integerOr(const json& v, int64_t fallback) {
    return integerOf(v).value_or(fallback);
}

// Wipes the string values of a parsed record before it goes.
void wipeStrings(json& j) {
    if (!j.is_object()) return;
    for (auto& [key, value] : j.items())
        if (value.is_string()) wipe(value.get_ref<std::string&>());
}

json parseRecordText(const QString& text) {
    std::string raw = text.toStdString();
    json j = jsontext::parseOrDiscard(raw);
    wipe(raw);
    return j;
}

struct Record {
    PinParams params;
    SecureBytes salt;
    SecureBytes hash;
};

[[noreturn]] void damaged(const char* field) {
    Diag::log(QStringLiteral("pin lock: stored record damaged (%1)").arg(QLatin1String(field)));
    throw PinRecordDamaged(QString::fromLatin1(field));
}

SecureBytes base64Field(const json& j, const char* key) {
    auto it = j.find(key);
    SecureBytes out;
    if (it == j.end() || !it->is_string() || !decodeBase64(it->get_ref<const std::string&>(), out))
        damaged(key);
    return out;
}

// What verify needs from a record that is a JSON object; anything it cannot use is PinRecordDamaged.
Record recordOf(const json& j) {
    if (auto v = j.find("v"); v != j.end() && integerOr(*v, 0) != 1) damaged("v");
    if (auto k = j.find("kdf");
        k != j.end() && (!k->is_string() || k->get_ref<const std::string&>() != "argon2id"))
        damaged("kdf");
    Record r;
    auto m = j.find("m");
    r.params.m = m == j.end() ? 0 : integerOr(*m, 0);
    if (r.params.m < minMemoryKiB || r.params.m > PinLock::maxMemoryKiB) damaged("m");
    auto t = j.find("t");
    r.params.t = t == j.end() ? 0 : integerOr(*t, 0);
    if (r.params.t < 1 || r.params.t > PinLock::maxPasses) damaged("t");
    r.salt = base64Field(j, "salt");
    if (r.salt.size() < minSaltBytes || r.salt.size() > maxSaltBytes) damaged("salt");
    r.hash = base64Field(j, "hash");
    if (r.hash.size() != PinLock::hashBytes) damaged("hash");
    return r;
}

struct DeriveJob {
    SecureBytes secret;
    SecureBytes salt;
    PinParams params;
    SecureBytes out;
    int rc = ARGON2_OK;
};

QCoro::Task<SecureBytes> deriveBytes(SecureBytes secret, SecureBytes salt, PinParams params) {
    if (params.m < minMemoryKiB || params.m > int64_t(std::numeric_limits<uint32_t>::max()) || params.t < 1 ||
        params.t > int64_t(std::numeric_limits<uint32_t>::max()))
        throw std::invalid_argument("Argon2id cost out of range");
    // The worker owns its copies through the job, so a caller that goes away early leaves it nothing
    // dangling; the buffers are wiped when the last owner lets go.
    auto job = std::make_shared<DeriveJob>();
    job->secret = std::move(secret);
    job->salt = std::move(salt);
    job->params = params;
    auto work = [job] {
        job->out.assign(PinLock::hashBytes, 0);
        job->rc = argon2_hash(uint32_t(job->params.t), uint32_t(job->params.m), 1, job->secret.data(),
                              job->secret.size(), job->salt.data(), job->salt.size(), job->out.data(),
                              job->out.size(), nullptr, 0, Argon2_id, ARGON2_VERSION_13);
        SecureBytes().swap(job->secret); // wiped and freed as soon as it is used
    };
    // Named first: GCC 12 mishandles a capturing lambda temporary inside a co_await expression.
    QFuture<void> future = QtConcurrent::run(std::move(work));
    co_await future;
    if (job->rc == ARGON2_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
    if (job->rc != ARGON2_OK)
        throw PinLockError(QStringLiteral("Argon2id failed: ") +
                           QString::fromLatin1(argon2_error_message(job->rc)));
    co_return std::move(job->out);
}

SecureBytes randomSalt(size_t size) {
    SecureBytes salt(size);
    if (RAND_bytes(salt.data(), int(size)) != 1)
        throw PinLockError(QStringLiteral("secure random source failed"));
    return salt;
}

int64_t saturatingSub(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_sub_overflow(a, b, &r))
        return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return r;
}

int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return r;
}

QString seconds(milliseconds d) {
    return QString::number(std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

} // namespace

PinRecordDamaged::PinRecordDamaged(QString field)
    : AppError(AppErrorCode::pinRecordDamaged,
               QStringLiteral("The stored app PIN is damaged (%1)").arg(field)),
      field_(std::move(field)) {}

PinRecordUnreadable::PinRecordUnreadable(std::optional<QString> reason)
    : AppError(reason ? QStringLiteral("The stored app PIN cannot be read: ") + *reason
                      : QStringLiteral("No app PIN is stored")),
      reason_(std::move(reason)) {}

PinLock::PinLock(SecretStore& secrets, PinParams params, Clock clock, SaltSource salt)
    : secrets_(secrets), params_(params), clock_(std::move(clock)), salt_(std::move(salt)) {
    if (!clock_.nowMs) clock_.nowMs = [] { return int64_t(QDateTime::currentMSecsSinceEpoch()); };
    if (!clock_.monotonicMs)
        clock_.monotonicMs = [] {
            return int64_t(
                std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                    .count());
        };
    if (!salt_) salt_ = randomSalt;
}

int64_t PinLock::now() const {
    return clock_.nowMs();
}

int64_t PinLock::monotonic() const {
    return clock_.monotonicMs();
}

std::optional<QString> PinLock::validate(const QString& secret, bool numeric) {
    if (numeric) {
        // Same as the anchored ^[0-9]{4,8}$, without another copy of the entry.
        const bool digits = std::all_of(secret.begin(), secret.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
        if (!digits || secret.size() < 4 || secret.size() > 8) return QStringLiteral("pinLength");
        return std::nullopt;
    }
    if (codePoints(secret) < 6) return QStringLiteral("passwordLength");
    return std::nullopt;
}

milliseconds PinLock::delayAfter(int64_t wrongEntries) {
    if (wrongEntries <= freeEntries) return milliseconds(0);
    const int64_t doublings = std::min<int64_t>(wrongEntries - freeEntries - 1, 7);
    return std::min<milliseconds>(firstDelay * (int64_t(1) << doublings), maxDelay);
}

QCoro::Task<SecureBytes> PinLock::derive(QString secret, SecureBytes salt, PinParams params) {
    Wiped guard{secret};
    SecureBytes bytes = utf8Of(secret);
    wipe(secret);
    co_return co_await deriveBytes(std::move(bytes), std::move(salt), params);
}

QCoro::Task<void> PinLock::set(QString secret, bool numeric) {
    Wiped guard{secret};
    if (auto code = validate(secret, numeric)) throw PinInvalid(*code);
    auto hold = co_await turn_.acquire();
    SecureBytes entry = utf8Of(secret);
    wipe(secret);
    SecureBytes salt = salt_(saltBytes);
    if (salt.size() != saltBytes) throw StateError(QStringLiteral("salt source gave a wrong size"));
    SecureBytes saltCopy = salt;
    const SecureBytes hash = co_await deriveBytes(std::move(entry), std::move(saltCopy), params_);
    json record = json::object();
    record["v"] = 1;
    record["kdf"] = "argon2id";
    record["m"] = params_.m;
    record["t"] = params_.t;
    record["salt"] = base64Of(salt).toStdString();
    record["hash"] = base64Of(hash).toStdString();
    record["numeric"] = numeric;
    std::string text = jsontext::dump(record);
    wipeStrings(record);
    QString value = QString::fromStdString(text);
    wipe(text);
    co_await secrets_.write(QString::fromLatin1(recordName), value);
    wipe(value);
    guard_.reset();
    co_await forgetFails();
    Diag::log(numeric ? QStringLiteral("pin lock: new PIN stored")
                      : QStringLiteral("pin lock: new password stored"));
}

QCoro::Task<PinVerdict> PinLock::verify(QString secret) {
    Wiped guard{secret};
    auto hold = co_await turn_.acquire();
    SecureBytes entry = utf8Of(secret);
    wipe(secret);

    std::optional<QString> stored;
    std::optional<QString> unreadable;
    try {
        stored = co_await secrets_.read(QString::fromLatin1(recordName));
    } catch (const std::exception& e) {
        unreadable = QString::fromUtf8(e.what());
    }
    // Neither is the user's mistake: told as what it is, and never counted.
    if (unreadable) {
        Diag::log(QStringLiteral("pin lock: stored record unreadable: ") + *unreadable);
        throw PinRecordUnreadable(unreadable);
    }
    if (!stored) {
        Diag::log(QStringLiteral("pin lock: no stored record to check against"));
        throw PinRecordUnreadable(std::nullopt);
    }
    json parsed = parseRecordText(*stored);
    wipe(*stored);
    if (!parsed.is_object()) damaged("record");
    Record record;
    try {
        record = recordOf(parsed);
    } catch (...) {
        wipeStrings(parsed);
        throw;
    }
    wipeStrings(parsed);

    const Fails fails = co_await readFails();
    if (const milliseconds left = leftOf(fails); left > milliseconds(0))
        co_return PinVerdict{PinCheck::wait, left};

    // The entry is counted before it is checked: a write that fails stops here, before anything is
    // learnt about the entry, and a process ended during the hash has already paid for the guess.
    Fails charged{std::min(fails.n, maxCount) + 1, std::nullopt};
    const milliseconds delay = delayAfter(charged.n);
    if (delay > milliseconds(0)) charged.until = saturatingAdd(now(), delay.count());
    co_await writeFails(charged);
    guard_ = Guard{charged, saturatingAdd(monotonic(), delay.count())};

    const SecureBytes hash = co_await deriveBytes(std::move(entry), std::move(record.salt), record.params);
    const bool match =
        hash.size() == record.hash.size() && CRYPTO_memcmp(hash.data(), record.hash.data(), hash.size()) == 0;
    if (match) {
        co_await forgetFails();
        guard_.reset();
        Diag::log(QStringLiteral("pin lock: unlocked"));
        co_return PinVerdict{PinCheck::ok, milliseconds(0)};
    }
    QString line = QStringLiteral("pin lock: wrong entry, %1 since the last correct one").arg(charged.n);
    if (delay > milliseconds(0)) line += QStringLiteral(", locked for %1 s").arg(seconds(delay));
    Diag::log(line);
    co_return PinVerdict{PinCheck::wrong, delay};
}

QCoro::Task<milliseconds> PinLock::waitLeft() {
    const Fails fails = co_await readFails();
    co_return leftOf(fails);
}

QCoro::Task<bool> PinLock::isNumeric() {
    std::optional<QString> stored = co_await secrets_.read(QString::fromLatin1(recordName));
    if (!stored) co_return true;
    json parsed = parseRecordText(*stored);
    wipe(*stored);
    bool numeric = true;
    if (parsed.is_object())
        if (auto it = parsed.find("numeric"); it != parsed.end() && it->is_boolean())
            numeric = it->get<bool>();
    wipeStrings(parsed);
    co_return numeric;
}

QCoro::Task<void> PinLock::clear() {
    auto hold = co_await turn_.acquire();
    co_await secrets_.remove(QString::fromLatin1(recordName));
    guard_.reset();
    co_await forgetFails();
    Diag::log(QStringLiteral("pin lock: removed"));
}

QCoro::Task<PinLock::Fails> PinLock::readFails() {
    const std::optional<QString> stored = co_await secrets_.read(QString::fromLatin1(failsName));
    if (!stored) co_return Fails{};
    const json j = jsontext::parseOrDiscard(stored->toStdString());
    if (!j.is_object()) {
        Diag::log(QStringLiteral("pin lock: failure record unreadable, counted as none"));
        co_return Fails{};
    }
    Fails f;
    if (auto n = j.find("n"); n != j.end()) {
        if (!n->is_number_integer()) {
            Diag::log(QStringLiteral("pin lock: failure count unreadable, counted as none"));
            co_return Fails{};
        }
        // Beyond 64 bits is still a count, and the longest lock-out.
        f.n = std::clamp<int64_t>(integerOr(*n, maxCount), 0, maxCount);
    }
    // An unusable end time loses only itself: the count still stands, so no value of the clock or of
    // this field can bring the count back to zero.
    if (auto until = j.find("until"); until != j.end()) {
        f.until = integerOf(*until);
        if (!f.until) Diag::log(QStringLiteral("pin lock: lock-out end unreadable, ignored"));
    }
    co_return f;
}

QCoro::Task<void> PinLock::writeFails(Fails fails) {
    json j = json::object();
    j["n"] = fails.n;
    if (fails.until) j["until"] = *fails.until;
    co_await secrets_.write(QString::fromLatin1(failsName), QString::fromStdString(jsontext::dump(j)));
}

QCoro::Task<void> PinLock::forgetFails() {
    co_await secrets_.remove(QString::fromLatin1(failsName));
}

milliseconds PinLock::leftOf(const Fails& fails) {
    // A lock-out never lasts longer than its count allows, whatever the stored end says (a clock set
    // back must not lock the user out for the size of the jump).
    const int64_t longest = delayAfter(fails.n).count();
    if (guard_ && guard_->fails == fails)
        return milliseconds(std::clamp<int64_t>(saturatingSub(guard_->endMs, monotonic()), 0, longest));
    const int64_t left =
        fails.until ? std::clamp<int64_t>(saturatingSub(*fails.until, now()), 0, longest) : int64_t(0);
    // From here on, in this run, the lock-out counts down on the monotonic clock.
    guard_ = Guard{fails, saturatingAdd(monotonic(), left)};
    return milliseconds(left);
}
