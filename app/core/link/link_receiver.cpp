/*
 * Runs one link window on the relay for a receiving device and reports its progress as a Phase.
 * start opens a mailbox in a coroutine, after which two repeating timers fire: the tick re-emits
 * changed, and the poll spawns check, which asks the relay for a delivery. start and close both
 * bump a generation counter. Coroutines and timer callbacks compare against it to recognise a
 * window no longer on show and drop its result, and a mailbox left behind this way is cancelled on
 * the relay.
 */
#include "app/core/link/link_receiver.h"

#include "app/core/base/spawn.h"
#include "platform/async/when_fired.h"

#include <QPointer>

using nuvrel::async::whenFired;

LinkReceiver::LinkReceiver(QString label, QString keyLine, Options options, QObject* parent)
    : QObject(parent), label_(std::move(label)), keyLine_(std::move(keyLine)), options_(std::move(options)) {}

LinkReceiver::~LinkReceiver() {
    close();
}

// The order matters: a delivery outranks an error. An open window reads as expired once its
// offer's expiry time passes, even before check stops the timers.
LinkReceiver::Phase LinkReceiver::phase() const {
    if (delivery_) return Phase::received;
    if (error_) return Phase::failed;
    if (!window_) return Phase::opening;
    return window_->offer.expired(options_.nowSecs()) ? Phase::expired : Phase::waiting;
}

// This is zero before the window opens and after expiry, and never negative.
qint64 LinkReceiver::secondsLeft() const {
    if (!window_) return 0;
    return std::max<qint64>(0, window_->offer.expires - options_.nowSecs());
}

// An undelivered mailbox from a previous run is cancelled first. The generation is bumped before
// the new coroutine starts, so anything still running for the old window is ignored.
void LinkReceiver::start() {
    stopTimers();
    if (window_ && !delivery_) cancelMailbox(*window_);
    closed_ = false;
    auto window = std::make_shared<const LinkWindow>(label_, keyLine_, options_.nowSecs());
    window_.reset();
    error_ = nullptr;
    delivery_.reset();
    const int generation = ++generation_;
    emit changed();
    spawn(open(generation, std::move(window)));
}

QCoro::Task<void> LinkReceiver::open(int generation, std::shared_ptr<const LinkWindow> window) {
    QPointer<LinkReceiver> self(this);
    // The relay access is copied before awaiting, so cancelling a stale mailbox does not touch
    // this object, which may be gone by then.
    const RelayAccess access = options_.relay;
    RelayBox relay(access);
    std::exception_ptr failed;
    try {
        co_await window->open(relay);
    } catch (...) {
        failed = std::current_exception();
    }
    // Closed, destroyed or started again meanwhile: the new mailbox is nobody's.
    if (!self || self->closed_ || generation != self->generation_) {
        if (!failed) spawn(RelayBox(access).cancel(window->secrets, window->readToken));
        co_return;
    }
    // A failure to open leaves no timers running, and phase reports failed.
    if (failed) {
        error_ = failed;
        emit changed();
        co_return;
    }
    window_ = std::move(window);
    emit changed();
    startTimers(generation);
}

// The destructor also runs this, so a mailbox still waiting is cancelled when the receiver goes
// away.
void LinkReceiver::close() {
    closed_ = true;
    stopTimers();
    if (window_ && !delivery_) cancelMailbox(*window_);
    // A later close or start must not cancel the same mailbox again.
    if (!delivery_) window_.reset();
    ++generation_;
}

void LinkReceiver::checkNow() {
    // This uses the current generation; check returns at once when nothing is open or a check is
    // already running.
    spawn(check(generation_));
}

void LinkReceiver::cancelMailbox(const LinkWindow& window) const {
    spawn(RelayBox(options_.relay).cancel(window.secrets, window.readToken));
}

void LinkReceiver::stopTimers() {
    tick_.reset();
    poll_.reset();
}

void LinkReceiver::startTimers(int generation) {
    armTick(generation);
    armPoll(generation);
}

// Each firing re-arms the next tick for the same generation and emits changed, so phase and
// secondsLeft are re-read while waiting.
void LinkReceiver::armTick(int generation) {
    tick_ = options_.clock(options_.tick);
    nuvrel::async::spawn(whenFired(*tick_,
                                   [this, generation] {
                                       if (generation != generation_) return;
                                       armTick(generation);
                                       emit changed();
                                   }),
                         {});
}

// Each firing re-arms the poll and spawns a check. A stale generation ends the chain.
void LinkReceiver::armPoll(int generation) {
    poll_ = options_.clock(options_.poll);
    nuvrel::async::spawn(whenFired(*poll_,
                                   [this, generation] {
                                       if (generation != generation_) return;
                                       armPoll(generation);
                                       spawn(check(generation));
                                   }),
                         {});
}

QCoro::Task<void> LinkReceiver::check(int generation) {
    // Overlapping checks, delivered windows and stale windows are skipped. An expired offer stops
    // both timers instead of polling.
    if (checking() || delivery_ || generation != generation_ || !window_) co_return;
    if (window_->offer.expired(options_.nowSecs())) {
        stopTimers();
        emit changed();
        co_return;
    }
    // This marks the generation as checking and holds the window by shared pointer, because start
    // or close may drop window_ during the await.
    checkingGeneration_ = generation;
    QPointer<LinkReceiver> self(this);
    const std::shared_ptr<const LinkWindow> window = window_;
    RelayBox relay(options_.relay);
    std::optional<LinkDelivery> got;
    std::exception_ptr failed;
    ++inFlight_;
    try {
        got = co_await window->receive(relay);
    } catch (...) {
        failed = std::current_exception();
    }
    // The in-flight count drops even for a stale result, as long as the object still exists.
    if (self) --self->inFlight_;
    // A result for a window no longer on show is dropped, and its mark with it.
    if (!self || generation != generation_) co_return;
    checkingGeneration_ = 0;
    if (failed) {
        try {
            std::rethrow_exception(failed);
        } catch (const DeviceLinkError& e) {
            // The relay being away is retried by the next tick until the offer expires.
            if (e.problem() == DeviceLinkProblem::relay) co_return;
        } catch (...) {
        }
        // Any other failure (the mailbox gone, a payload that does not open, TLS, an answer that cannot
        // be read) ends the wait and is shown.
        stopTimers();
        error_ = failed;
        emit changed();
        co_return;
    }
    // No delivery has arrived yet, so the timers keep polling.
    if (!got) co_return;
    stopTimers();
    delivery_ = std::move(got);
    emit changed();
}
