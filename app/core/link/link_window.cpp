/*
 * Builds one receive attempt and talks to its mailbox: the constructor fills the offer from fresh
 * secrets, keys and the device key line, open() posts the sealed offer and receive() polls with
 * the read token, then decrypts and parses a deposit.
 */
#include "app/core/link/link_window.h"

#include "app/core/link/relay_client.h"

#include <nlohmann/json.hpp>

LinkWindow::LinkWindow(const QString& name_, const QString& keyLine, qint64 nowSecs)
    : secrets(newLinkCode()), keys(LinkKeyPair::generate()), readToken(b64url(randomBytes(32))), name(name_) {
    offer.code = secrets.code;
    // Keeps only the first two non-empty fields, the key type and its base64, dropping the
    // comment.
    offer.key = keyLine.section(QLatin1Char(' '), 0, 1, QString::SectionSkipEmpty);
    offer.x = keys.publicKey;
    offer.name = cleanDeviceName(name);
    offer.platform = platform;
    offer.expires = nowSecs + linkOfferLifetimeSecs;
}

QCoro::Task<void> LinkWindow::open(RelayBox& relay) const {
    // Copies: the window may be replaced while the request runs.
    co_await relay.create(secrets, readToken, offer.seal(secrets));
}

QCoro::Task<std::optional<LinkDelivery>> LinkWindow::receive(RelayBox& relay) const {
    const LinkSecrets s = secrets;
    const LinkKeyPair k = keys;
    const std::optional<QString> sealed = co_await relay.poll(s, readToken);
    if (!sealed) co_return std::nullopt;
    co_return parsePayload(decryptFromPhone(k, s, *sealed));
}
