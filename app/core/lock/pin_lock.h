// The application's PIN or password lock. Only an Argon2id hash of the entry is kept (secret "app_pin");
// entries are checked in constant time, and after repeated wrong entries the user has to wait for a
// growing time. The count and the lock-out live in the secret "app_pin_fails", so a restart keeps them.
// AppState makes the one instance on first use; the lock gate, the PIN screens and the settings use it.
#pragma once

#include "app/core/base/errors.h"
#include "app/core/keys/key_bytes.h"
#include "platform/async/lock.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

class SecretStore;

// The Argon2id cost: memory in KiB and passes.
struct PinParams {
    int64_t m = 65536;
    int64_t t = 2;
    bool operator==(const PinParams&) const = default;
};

enum class PinCheck { ok, wrong, wait };

struct PinVerdict {
    PinCheck check = PinCheck::wrong;
    // After a wrong entry: the lock-out it started (zero for none); for `wait`: the time left.
    std::chrono::milliseconds wait{0};
};

// set() with an entry that validate() refuses; what() is the code ("pinLength" or "passwordLength").
class PinInvalid : public std::invalid_argument {
  public:
    explicit PinInvalid(const QString& code) : std::invalid_argument(code.toStdString()) {}
    QString code() const { return QString::fromUtf8(what()); }
};

// The stored record is there but cannot be checked (a cost, salt or hash that does not decode or lies
// outside the limits). It never unlocks; the text names the field, never a value.
class PinRecordDamaged : public AppError {
  public:
    explicit PinRecordDamaged(QString field);
    const QString& field() const { return field_; }

  private:
    QString field_;
};

// The stored record could not be read at all: the store failed (`reason`), or holds none. Nothing is
// counted; it is never reported as a wrong entry.
class PinRecordUnreadable : public AppError {
  public:
    explicit PinRecordUnreadable(std::optional<QString> reason);
    const std::optional<QString>& reason() const { return reason_; }

  private:
    std::optional<QString> reason_;
};

// The hash or the salt could not be made on this computer; the text says which call failed.
class PinLockError : public AppError {
  public:
    explicit PinLockError(const QString& text) : AppError(AppErrorCode::pinLockFailed, text) {}
};

class PinLock {
  public:
    static constexpr const char* recordName = "app_pin";
    static constexpr const char* failsName = "app_pin_fails";
    static constexpr PinParams defaultParams{65536, 2};
    static constexpr size_t saltBytes = 16;
    static constexpr size_t hashBytes = 32;
    // Wrong entries before the first lock-out, its length, and the longest one.
    static constexpr int freeEntries = 4;
    static constexpr std::chrono::seconds firstDelay{30};
    static constexpr std::chrono::seconds maxDelay{3600};
    // A stored record asking for more than this is refused rather than run (1 GiB, 16 passes).
    static constexpr int64_t maxMemoryKiB = int64_t(1) << 20;
    static constexpr int64_t maxPasses = 16;

    // The time sources: the wall clock (milliseconds since the epoch) dates the stored lock-out; the
    // monotonic one (milliseconds) keeps a lock-out started in this run from being shortened by a
    // change of the wall clock. Empty members mean the system's clocks.
    struct Clock {
        std::function<int64_t()> nowMs;
        std::function<int64_t()> monotonicMs;
    };
    // Fills a salt of the given size; a secure random source by default.
    using SaltSource = std::function<SecureBytes(size_t)>;

    explicit PinLock(SecretStore& secrets, PinParams params = defaultParams, Clock clock = {},
                     SaltSource salt = {});

    SecretStore& secrets() const { return secrets_; }
    const PinParams& params() const { return params_; }

    // None when acceptable; else "pinLength" (a PIN is 4 to 8 digits) or "passwordLength" (at least 6).
    static std::optional<QString> validate(const QString& secret, bool numeric);
    // The lock-out after this many wrong entries since the last correct one.
    static std::chrono::milliseconds delayAfter(int64_t wrongEntries);
    // Argon2id (version 0x13, one lane, 32 bytes) of the UTF-8 secret, on a background worker.
    static QCoro::Task<SecureBytes> derive(QString secret, SecureBytes salt, PinParams params);

    // Stores a new PIN or password with a fresh salt and this lock's cost, then forgets the failures.
    QCoro::Task<void> set(QString secret, bool numeric);
    // PinRecordUnreadable when there is no record to check against or the store cannot give it,
    // PinRecordDamaged when it cannot be used; neither counts as an entry.
    QCoro::Task<PinVerdict> verify(QString secret);
    QCoro::Task<std::chrono::milliseconds> waitLeft();
    // Whether the stored entry is a PIN; true when nothing (readable) says otherwise.
    QCoro::Task<bool> isNumeric();
    // Deletes the record, then the failures.
    QCoro::Task<void> clear();

  private:
    struct Fails {
        int64_t n = 0;
        std::optional<int64_t> until;
        bool operator==(const Fails&) const = default;
    };
    QCoro::Task<Fails> readFails();
    QCoro::Task<void> writeFails(Fails fails);
    QCoro::Task<void> forgetFails();
    std::chrono::milliseconds leftOf(const Fails& fails);
    int64_t now() const;
    int64_t monotonic() const;

    SecretStore& secrets_;
    PinParams params_;
    Clock clock_;
    SaltSource salt_;
    // The lock-out of one failure record as first seen (or started) in this run, on the monotonic clock:
    // within a run it counts down in real time whatever the wall clock does.
    struct Guard {
        Fails fails;
        int64_t endMs = 0;
    };
    std::optional<Guard> guard_;
    nuvrel::async::Lock turn_; // entries, changes and removal run one at a time, so no entry goes uncounted
};
