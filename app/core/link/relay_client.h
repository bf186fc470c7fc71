// The relay client: mailboxes ("/v1/box", RelayBox) and browser-access grants ("/v1/web", RelayWeb) on the
// maker's relay. Each request has its own HTTPS client, closed when the request ends, and at most 45 s:
// 15 s each to open it (10 s of that to connect), for the response head and for the body.
#pragma once

#include "app/core/base/errors.h"
#include "app/core/link/link_crypto.h"
#include "platform/async/clock.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>

class QSslConfiguration;
struct LinkSecrets;

// The maker's relay; every request URL is the base URL followed by the operation's path.
inline constexpr char relayHost[] = "relay.nuvrel.app";
QString relayBaseUrl();
// The WebSocket base: the relay base with "http" replaced by "ws".
QString relayWebSocketBaseUrl();

struct RelayLimits {
    std::chrono::milliseconds connect{10000};
    std::chrono::milliseconds open{15000};
    std::chrono::milliseconds head{15000};
    std::chrono::milliseconds body{15000};
    qint64 maxBody = 1 << 20;
};

// Where and how requests go: the base URL, the TLS trust of every request and WebSocket, the clock of the
// time limits. The trust may fail to build; the next call tries again.
struct RelayAccess {
    QString baseUrl;
    std::function<QSslConfiguration()> trust;
    nuvrel::async::Clock clock;
    RelayLimits limits;
    // The maker's relay over appHttpClient and the system's timers, or the test route when one is set.
    static RelayAccess standard();
};

// The one test hook: requests go to `baseUrl` and also trust `extraRoots`. An empty base URL clears it.
void setRelayTestRoute(const QString& baseUrl, const QList<QSslCertificate>& extraRoots);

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
    explicit RelayBox(RelayAccess access = RelayAccess::standard());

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
    explicit RelayWeb(RelayAccess access = RelayAccess::standard());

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
