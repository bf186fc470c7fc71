// The terminal screen's side of connecting: missing passwords, the connection options with the trust and
// password callbacks, remembering the address that answered and the first key seen, and asking once more
// for a stored password that the server refused.
#include "app/core/base/diag.h"
#include "app/core/base/errors.h"
#include "app/core/connect/connect_ssh.h"
#include "app/state/app_state.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/shell/prompts.h"
#include "app/ui/terminal/terminal_screen.h"

#include <coroutine>
#include <vector>

// One answer to a trust question, awaited by every attempt that meets the same key meanwhile.
struct TerminalScreen::TrustAnswer {
    // Stays empty until set is called; awaiters check it to decide whether to suspend.
    std::optional<bool> value;
    std::vector<std::coroutine_handle<>> waiters;

    // The waiters are moved out before any of them is resumed, so a resumed coroutine that touches
    // this answer cannot change the list being walked.
    void set(bool yes) {
        value = yes;
        auto waiting = std::move(waiters);
        for (auto h : waiting)
            h.resume();
    }
    struct Awaiter {
        TrustAnswer* answer;
        // Once an answer exists, awaiting it returns at once without suspending.
        bool await_ready() const noexcept { return answer->value.has_value(); }
        void await_suspend(std::coroutine_handle<> h) { answer->waiters.push_back(h); }
        bool await_resume() const noexcept { return *answer->value; }
    };
    Awaiter operator co_await() { return Awaiter{this}; }
};

namespace {

// Holds only a guarded pointer: if the screen has gone, the stored password passes through
// unchanged.
QCoro::Task<std::optional<QString>> offerStored(QPointer<TerminalScreen> self, HostPtr host,
                                                std::optional<QString> stored) {
    if (self) co_return co_await self->password(std::move(host), std::move(stored));
    co_return stored;
}

} // namespace

QCoro::Task<std::optional<QString>> TerminalScreen::password(HostPtr host, std::optional<QString> stored) {
    // Records which host was offered a stored password; connectStep reads passwordHost_ to decide
    // whether a refused login may be asked again.
    if (stored) passwordHost_ = std::move(host);
    co_return stored;
}

QCoro::Task<std::optional<bool>> TerminalScreen::trust(QString keyType, QString keyText,
                                                       std::optional<QString> label, QString) {
    co_return co_await trustFor(QPointer<TerminalScreen>(this), std::move(keyType), std::move(keyText),
                                std::move(label));
}

QCoro::Task<std::optional<bool>> TerminalScreen::trustFor(QPointer<TerminalScreen> self, QString keyType,
                                                          QString keyText, std::optional<QString> label) {
    // A closed or disposed screen declines the key without asking.
    if (!self || self->disposed_) co_return false;
    // Asked per presented key: several addresses of one server show the same key and get one question.
    if (auto it = self->trustPrompts_.find(keyText); it != self->trustPrompts_.end()) {
        std::shared_ptr<TrustAnswer> pending = it->second;
        const bool yes = co_await *pending;
        co_return yes;
    }
    auto answer = std::make_shared<TrustAnswer>();
    // Registered before the dialog opens, so attempts arriving while it is open join this answer.
    self->trustPrompts_[keyText] = answer;
    bool yes = false;
    std::exception_ptr error;
    // When the screen is not mounted, no dialog opens and the answer stays false.
    if (kit::isMounted(self)) {
        const QString name = label.value_or(self->host()->name);
        try {
            yes = co_await askTrust(self, keyType, keyText, name);
        } catch (...) {
            error = std::current_exception();
        }
    }
    // Declined or failed answers are dropped so a later attempt asks again, while accepted keys
    // stay cached for this screen. The identity check keeps a newer prompt for the same key in
    // place.
    if (!yes && self) {
        auto it = self->trustPrompts_.find(keyText);
        if (it != self->trustPrompts_.end() && it->second == answer) self->trustPrompts_.erase(it);
    }
    // Waiters are released even when the dialog threw; only this caller sees the rethrown error.
    answer->set(yes);
    if (error) std::rethrow_exception(error);
    co_return yes;
}

QCoro::Task<std::unique_ptr<SshClient>> TerminalScreen::connectStep(QPointer<TerminalScreen> self,
                                                                    AppState* state, HostPtr host) {
    for (;;) {
        // Every await may outlive the screen, so the check is repeated after each one.
        if (!self || self->disposed_) throw StateError(QStringLiteral("terminal closed"));
        // Cleared so that only a stored password offered during this attempt counts toward a
        // retry.
        self->passwordHost_.reset();
        co_await askMissingPasswords(self, *state, host);
        if (!self || self->disposed_) throw StateError(QStringLiteral("terminal closed"));

        // The callbacks capture the guarded pointer, so they stay callable after the screen is
        // destroyed.
        AppState::TrustPrompt onTrust = [self](QString keyType, QString keyText, std::optional<QString> label,
                                               QString) {
            return trustFor(self, std::move(keyType), std::move(keyText), std::move(label));
        };
        AppState::PasswordPrompt onPassword = [self](HostPtr h, std::optional<QString> stored) {
            return offerStored(self, std::move(h), std::move(stored));
        };
        std::exception_ptr error;
        Connected connected;
        try {
            auto optionsTask = state->optionsFor(host, std::move(onTrust), std::move(onPassword));
            ConnectOptions options = co_await std::move(optionsTask);
            connected = co_await connectSsh(std::move(options));
        } catch (...) {
            error = std::current_exception();
        }

        if (!error) {
            Diag::logFor(host->id, QStringLiteral("ssh connected via ") + connected.address);
            try {
                // Moves the address that answered to the front. For example, addresses [a, b, c]
                // connected via c become [c, a, b] and are saved; an address outside the list
                // changes nothing.
                if (!host->addresses.isEmpty() && host->addresses.first() != connected.address &&
                    host->addresses.contains(connected.address)) {
                    host->addresses.removeOne(connected.address);
                    host->addresses.prepend(connected.address);
                    co_await state->persist();
                }
                // The first key seen is saved only when the host has no fingerprint yet.
                if (!host->fingerprint && !connected.hostKey.isEmpty()) {
                    host->fingerprint = connected.hostKey;
                    co_await state->persist();
                }
            } catch (...) {
                error = std::current_exception();
            }
            if (!error) {
                // A success clears an earlier error from the screen.
                if (self && kit::isMounted(self) && self->lastError_) {
                    self->lastError_ = nullptr;
                    self->rebuild();
                }
                co_return std::move(connected.client);
            }
            // The hosts file could not be saved: this attempt fails and the loop tries again later.
            co_await connected.close();
        }

        if (self && kit::isMounted(self)) {
            self->lastError_ = error;
            self->rebuild();
        }
        // Only an authentication rejection after a stored password was offered is retried; any
        // other error ends the loop.
        if (!isAuthRejected(error) || !self || !self->passwordHost_) std::rethrow_exception(error);
        // Only the hop that refused may have its password asked again: a jump host whose password was
        // taken keeps it when the target refuses another login method.
        HostPtr refused = self->passwordHost_;
        const std::optional<QString> hop = refusingHop(error);
        // When the error names the refusing hop and it is not the host that was offered a
        // password, that password is left alone.
        if (hop && *hop != refused->id) std::rethrow_exception(error);
        auto ask = askPassword(self, refused, true);
        std::optional<QString> entered = co_await std::move(ask);
        // A cancelled prompt or a closed screen ends the loop with the original error.
        if (!entered || !self) std::rethrow_exception(error);
        // The new password is saved for that host, and the loop then connects again from the top.
        co_await state->upsert(refused, *entered);
    }
}
