/*
 * Saves the host form as a single step. If no record is given, it makes one. It then notes the
 * stored password and the record as they were, applies the fields and awaits AppState::upsert. On
 * success it returns the record. On any failure other than cancellation, it takes out a host list
 * entry the save itself added, copies back the record's earlier values, puts back or removes the
 * secret, and rethrows. Each exit overwrites the password strings it held.
 */
#include "app/ui/hosts/host_form_save.h"

#include "app/core/base/diag.h"
#include "app/core/secrets/secret_store.h"
#include "app/state/app_state.h"
#include "app/ui/hosts/host_form_fields.h"
#include "platform/async/wait_list.h"

#include <algorithm>
#include <exception>
#include <openssl/crypto.h>

namespace {

// Overwrites the characters in this QString's buffer, then drops the value. size() counts QChar
// units, so it is multiplied by sizeof(QChar) to get bytes. An absent or empty value is only
// reset.
void wipe(std::optional<QString>& secret) {
    if (!secret) return;
    if (!secret->isEmpty())
        OPENSSL_cleanse(secret->data(), static_cast<size_t>(secret->size()) * sizeof(QChar));
    secret.reset();
}

} // namespace

QCoro::Task<HostPtr> saveHostForm(AppState& state, HostPtr record, HostFormFields fields,
                                  std::optional<QString> password) {
    const bool isNew = !record;
    if (isNew) record = std::make_shared<Host>(parseAddresses(fields.addr), QString(), fields.user.trimmed());
    const QString secretName = QStringLiteral("pw_") + record->id;

    // What a failure has to restore: the stored password it may overwrite, and the record as it was.
    SecretStore* secrets = state.secrets();
    std::optional<QString> oldPassword;
    // The old secret is read only when a new password will be written for an existing host. A new
    // host has no earlier secret, and no password means the secret is never touched.
    if (password && secrets && !isNew) oldPassword = co_await secrets->read(secretName);
    const Host before = *record;
    // Tells a failed save whether the host list held this record beforehand, so it removes only an
    // entry that the upsert itself added.
    const bool listed =
        std::any_of(state.hosts.begin(), state.hosts.end(), [&](const HostPtr& h) { return h == record; });

    applyHostForm(fields, *record);
    std::exception_ptr failure;
    try {
        co_await state.upsert(record, password);
    } catch (const nuvrel::async::Cancelled&) {
        // The state went while the file was written: nothing of it is left to put back.
        wipe(password);
        wipe(oldPassword);
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        wipe(password);
        wipe(oldPassword);
        co_return record;
    }

    if (!listed) std::erase_if(state.hosts, [&](const HostPtr& h) { return h == record; });
    // A record made here has no earlier values to copy back.
    if (!isNew) *record = before;
    if (password && secrets) {
        try {
            if (oldPassword)
                co_await secrets->write(secretName, *oldPassword);
            else
                co_await secrets->remove(secretName);
        } catch (const std::exception& e) {
            // Logged rather than thrown, so the caller still receives the save's own failure.
            Diag::log(QStringLiteral("host save: password not restored: ") + QString::fromUtf8(e.what()));
        }
    }
    wipe(password);
    wipe(oldPassword);
    std::rethrow_exception(failure);
}
