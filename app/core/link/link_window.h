// This device's side of one attempt to receive servers: a fresh code with its secrets, an X25519 key pair,
// a read token for the mailbox and the offer (valid 300 s). open() makes the mailbox; receive() polls it
// and opens what another device deposited.
#pragma once

#include "app/core/link/device_offer.h"
#include "app/core/link/link_crypto.h"
#include "app/core/link/link_payload.h"

#include <QCoro/QCoroTask>
#include <nlohmann/json_fwd.hpp>
#include <optional>

class RelayBox;

inline constexpr qint64 linkOfferLifetimeSecs = 300;

class LinkWindow {
  public:
    // `keyLine` is the device key's authorized-keys line; its comment is left out of the offer.
    LinkWindow(const QString& name, const QString& keyLine, qint64 nowSecs = linkNowSecs());

    LinkSecrets secrets;
    LinkKeyPair keys;
    QString readToken;
    QString name;
    QString platform = QStringLiteral("windows");
    DeviceOffer offer;

    QCoro::Task<void> open(RelayBox& relay) const;
    // Null while nothing was deposited.
    QCoro::Task<std::optional<LinkDelivery>> receive(RelayBox& relay) const;
    static LinkDelivery parsePayload(const nlohmann::ordered_json& payload) {
        return parseLinkPayload(payload);
    }
};
