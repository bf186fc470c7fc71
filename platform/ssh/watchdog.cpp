/*
 * Enforces a deadline on a helper thread, which waits on a condition variable until the armed
 * deadline passes and then calls the given action once. Callers drive it through arm, disarm,
 * pause and resume; each changes the shared state under m_ and notifies cv_ so the loop re-reads
 * the deadline. fired_ is never cleared, so after the first firing the loop only sleeps and arm
 * refuses every later phase. The destructor sets quit_ and joins the thread.
 */
#include "platform/ssh/watchdog.h"

Watchdog::Watchdog(std::function<void(const std::string&)> onFire) : onFire_(std::move(onFire)) {
    thread_ = std::thread([this] { loop(); });
}

Watchdog::~Watchdog() {
    {
        std::lock_guard lk(m_);
        quit_ = true;
    }
    cv_.notify_all();
    // join also waits for an onFire_ call that is already running.
    thread_.join();
}

bool Watchdog::arm(std::chrono::milliseconds limit, std::string phase) {
    std::lock_guard lk(m_);
    if (fired_) return false;
    armed_ = true;
    paused_ = false;
    deadline_ = Clock::now() + limit;
    phase_ = std::move(phase);
    cv_.notify_all();
    return true;
}

bool Watchdog::disarm() {
    std::lock_guard lk(m_);
    armed_ = false;
    cv_.notify_all();
    return !fired_;
}

void Watchdog::pause() {
    std::lock_guard lk(m_);
    if (!armed_ || paused_ || fired_) return;
    paused_ = true;
    // If the deadline has already passed but the loop has not fired yet, left_ is negative, and
    // resume() sets a deadline in the past, so it fires at once.
    left_ = deadline_ - Clock::now();
    cv_.notify_all();
}

void Watchdog::resume() {
    std::lock_guard lk(m_);
    if (!paused_) return;
    paused_ = false;
    deadline_ = Clock::now() + left_;
    cv_.notify_all();
}

bool Watchdog::fired() const {
    std::lock_guard lk(m_);
    return fired_;
}

std::string Watchdog::firedPhase() const {
    std::lock_guard lk(m_);
    return firedPhase_;
}

void Watchdog::loop() {
    std::unique_lock lk(m_);
    while (!quit_) {
        if (!armed_ || paused_ || fired_) {
            cv_.wait(lk);
            continue;
        }
        // A timeout is not enough on its own: before wait_until relocks, arm or resume may have
        // moved deadline_ later, and the recheck of Clock::now() rejects that wake-up.
        if (cv_.wait_until(lk, deadline_) == std::cv_status::timeout && armed_ && !paused_ && !quit_ &&
            Clock::now() >= deadline_) {
            fired_ = true;
            firedPhase_ = phase_;
            std::string phase = phase_;
            // The action runs unlocked so it may call fired() or disarm() without deadlock; it
            // gets a copy because phase_ can change meanwhile.
            lk.unlock();
            onFire_(phase);
            lk.lock();
        }
    }
}
