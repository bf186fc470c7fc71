/*
 * Stores grants and pending revokes in the secret store. Every grant operation goes through
 * change(), which holds lock_ across its reads and writes, so a later caller sees the earlier
 * caller's write. Revokes follow the same pattern through updateRevokes under revokeLock_. Each
 * path writes only when something changed.
 */
#include "app/core/link/web_grant_store.h"

#include "app/core/base/diag.h"
#include "app/core/base/json_text.h"
#include "app/core/secrets/secret_store.h"

#include <algorithm>

namespace {

using json = nlohmann::ordered_json;

const QString grantsName = QStringLiteral("web_grants");
const QString damagedName = QStringLiteral("web_grants_damaged");
const QString revokesName = QStringLiteral("web_revokes");
const QString damagedRevokesName = QStringLiteral("web_revokes_damaged");

} // namespace

WebGrantStore::WebGrantStore(std::shared_ptr<SecretStore> secrets, std::function<qint64()> now)
    : secrets_(std::move(secrets)),
      now_(now ? std::move(now) : std::function<qint64()>([] { return linkNowSecs(); })) {}

// With no change, storage is written only when expired grants were dropped.
QCoro::Task<std::vector<WebGrant>> WebGrantStore::grants() {
    return change({}, true);
}

QCoro::Task<void> WebGrantStore::save(std::vector<WebGrant> grants) {
    // The list is replaced whole, and expired grants are kept, because dropExpired is false.
    Change replace = [grants = std::move(grants)](std::vector<WebGrant>& list) { list = grants; };
    co_await change(std::move(replace), false);
}

QCoro::Task<std::vector<WebGrant>> WebGrantStore::update(Change change) {
    return this->change(std::move(change), true);
}

QCoro::Task<std::vector<WebGrant>> WebGrantStore::change(Change change, bool dropExpired) {
    auto hold = co_await lock_.acquire();
    const std::optional<QString> stored = co_await secrets_->read(grantsName);
    // A secret that does not exist reads as empty text, which gives an empty, undamaged list.
    WebGrant::Decoded d = WebGrant::decodeAll(stored.value_or(QString()));
    std::vector<WebGrant> list = d.grants;
    bool dirty = false;
    if (dropExpired) {
        const qint64 now = now_();
        const auto before = list.size();
        std::erase_if(list, [now](const WebGrant& g) { return g.expired(now); });
        dirty = list.size() != before;
    }
    if (change) {
        change(list);
        dirty = true;
    }
    if (dirty) {
        // damaged is set only for non-empty text, so stored always holds a value here.
        if (d.damaged) {
            // Kept for whoever looks into it: the list is started again, the old text is not lost.
            Diag::log(QStringLiteral("web grants: stored list unreadable, kept aside"));
            co_await secrets_->write(damagedName, *stored);
        }
        // The output is parsed back into JSON so that unreadable entries can be appended after the
        // grants.
        json out = jsontext::parse(WebGrant::encodeAll(list).toStdString());
        for (const json& entry : d.unreadable)
            out.push_back(entry);
        co_await secrets_->write(grantsName, QString::fromStdString(jsontext::dump(out)));
    }
    co_return list;
}

QCoro::Task<std::vector<PendingRevoke>> WebGrantStore::pendingRevokes() {
    std::vector<PendingRevoke> result;
    // A read-only change, but updateRevokes still writes the list back when expired entries were
    // dropped.
    RevokeChange read = [&result](std::vector<PendingRevoke>& pending) { result = pending; };
    co_await updateRevokes(std::move(read));
    co_return result;
}

QCoro::Task<void> WebGrantStore::updateRevokes(RevokeChange change) {
    auto hold = co_await revokeLock_.acquire();
    const std::optional<QString> stored = co_await secrets_->read(revokesName);
    std::vector<PendingRevoke> pending;
    std::vector<json> unreadable; // written back as they were
    bool damaged = false;
    if (stored && !stored->isEmpty()) {
        json list = jsontext::parseOrDiscard(stored->toStdString());
        damaged = !list.is_array();
        // For text that does not parse as an array, the loop runs over an empty array, so nothing
        // is read; the old text is copied aside below.
        for (const json& e : damaged ? json::array() : list) {
            // An entry needs string "h" and "d" and an integer "u". Any other entry is kept
            // unchanged and written back.
            if (e.is_object() && e.value("h", json()).is_string() && e.value("d", json()).is_string() &&
                e.value("u", json()).is_number_integer())
                pending.push_back({QString::fromStdString(e["h"].get<std::string>()),
                                   QString::fromStdString(e["d"].get<std::string>()), e["u"].get<qint64>()});
            else
                unreadable.push_back(e);
        }
    }
    const qint64 now = now_();
    // Entries whose until has passed are removed before the change runs, so it never sees them.
    std::erase_if(pending, [now](const PendingRevoke& p) { return now >= p.until; });
    change(pending);
    json out = json::array();
    for (const PendingRevoke& p : pending)
        out.push_back(json{{"h", p.host.toStdString()}, {"d", p.device.toStdString()}, {"u", p.until}});
    for (const json& e : unreadable)
        out.push_back(e);
    const QString text = QString::fromStdString(jsontext::dump(out));
    // When nothing is stored and the result is empty, "[]" equals "[]" and nothing is written. A
    // value that matches the stored text is not rewritten either.
    if (text == stored.value_or(QStringLiteral("[]"))) co_return;
    if (damaged) {
        Diag::log(QStringLiteral("web revokes: stored list unreadable, kept aside"));
        co_await secrets_->write(damagedRevokesName, *stored);
    }
    co_await secrets_->write(revokesName, text);
}
