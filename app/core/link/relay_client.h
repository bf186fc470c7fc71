// The relay client: mailboxes ("/v1/box", RelayBox) and browser-access grants ("/v1/web", RelayWeb) on the
// maker's relay. Each request has its own HTTPS client, closed when the request ends, and at most 45 s:
// 15 s each to open it (10 s of that to connect), for the response head and for the body.
#pragma once

#include "app/core/base/errors.h"
#include "app/core/link/link_crypto.h"
#include "app/core/link/relay_access.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>

struct LinkSecrets;

// A relay that answered something other than what the protocol says (a 200 body that is not the JSON
// object expected, text that is not UTF-8) or a TLS failure.
class RelayAnswerError : public AppError {
  public:
    enum class Kind { badAnswer, tls };
    RelayAnswerError(Kind kind, const QString& detail);
    Kind kind() const { return kind_; }
    const QString& detail() const { return detail_; }

  private:
    Kind kind_;
    QString detail_;
};

// The relay could not be reached at all (or not in time); Qt's own words stay in message() for the log.
class RelayNetworkError : public DeviceLinkError {
  public:
    enum class Kind { refused, hostNotFound, closed, timeout, offline, proxy };
    RelayNetworkError(Kind kind, const QString& detail);
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

struct RelayResponse {
    int status = 0;
    QString body;
};

class RelayBox {
  public:
    explicit RelayBox(RelayAccess access);

    QCoro::Task<void> create(LinkSecrets secrets, QString readToken, QString sealedOffer);
    // The sealed payload, or null while there is none.
    QCoro::Task<std::optional<QString>> poll(LinkSecrets secrets, QString readToken);
    QCoro::Task<QString> offer(LinkSecrets secrets);
    QCoro::Task<void> put(LinkSecrets secrets, QString sealedPayload);
    // Every status and error ignored.
    QCoro::Task<void> cancel(LinkSecrets secrets, QString readToken);

    // The request procedure and the status mapping (404 gone, else relay "<status> <trimmed body>").
    QCoro::Task<RelayResponse> send(QByteArray method, QString path, std::optional<QString> auth,
                                    std::optional<nlohmann::ordered_json> body);
    [[noreturn]] static void fail(const RelayResponse& response);

  private:
    RelayAccess access_;
};

class RelayWeb {
  public:
    explicit RelayWeb(RelayAccess access);

    // `mode` is "relay" or "phone"; `targets` a JSON list.
    QCoro::Task<void> set(LinkSecrets secrets, qint64 until, QString mode, nlohmann::ordered_json targets);
    // true: live; false: ended; null: unknown.
    QCoro::Task<std::optional<bool>> alive(QString box, QString auth);
    QCoro::Task<void> close(QString box, QString auth);

  private:
    QCoro::Task<int> send(QByteArray method, QString path, std::optional<QString> auth,
                          std::optional<nlohmann::ordered_json> body);
    RelayAccess access_;
};

// One request with the relay's limits; exposed for RelayBox and RelayWeb. `readBody` false discards it.
QCoro::Task<RelayResponse> relayRequest(const RelayAccess& access, QByteArray method, QString path,
                                        std::optional<QString> auth,
                                        std::optional<nlohmann::ordered_json> body, bool readBody);
