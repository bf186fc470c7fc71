/*
 * Sends the relay's HTTP requests and turns their answers into results or typed errors.
 * relayRequest makes a new client for each request with the access's trust and arms a connect
 * limit plus a phase limit that moves from open to head to body as the reply's signals come. It
 * caps the body at maxBody and, once the reply ends, maps timeouts, oversize, TLS and socket
 * failures to errors. RelayBox wraps the mailbox calls and RelayWeb the web-access ones, each
 * mapping status codes to outcomes or DeviceLinkError.
 */
#include "app/core/link/relay_client.h"

#include "app/core/base/json_text.h"
#include "app/core/base/spawn.h"
#include "app/core/connect/http_trust.h"
#include "app/core/link/link_crypto.h"
#include "platform/async/result.h"
#include "platform/async/when_fired.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QUrl>
#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::ordered_json;
using nuvrel::async::Wake;

// One request's end, settled once; the waiter resumes on a later turn of the event loop, never inside a
// signal of the reply, since it destroys the client and the reply with it.
struct Exchange {
    nuvrel::async::Promise<nuvrel::async::Unit> done;
    // Set by settle; every signal handler and timer callback checks it, so nothing acts after the
    // first end.
    bool over = false;
    bool timedOut = false;
    bool tooLarge = false;
    bool headSeen = false;
    QByteArray body;
    std::shared_ptr<Wake> connectLimit;
    std::shared_ptr<Wake> phaseLimit;
    void settle() {
        // Dropping both wakes here stops the limits from firing on an exchange that already ended.
        if (over) return;
        over = true;
        connectLimit.reset();
        phaseLimit.reset();
        // The resolve is queued so the waiting coroutine resumes after the reply's signal has
        // returned.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done = done] { done.resolve({}); }, Qt::QueuedConnection);
    }
};

void arm(const RelayAccess& access, std::shared_ptr<Wake>& slot, std::chrono::milliseconds after,
         const std::shared_ptr<Exchange>& exchange, const QPointer<QNetworkReply>& reply) {
    slot = access.clock(after);
    // A clock that gives no wake leaves this phase without a time limit.
    if (!slot) return;
    nuvrel::async::spawn(nuvrel::async::whenFired(*slot,
                                                  [weak = std::weak_ptr<Exchange>(exchange), reply] {
                                                      auto ex = weak.lock();
                                                      if (!ex || ex->over || !reply) return;
                                                      ex->timedOut = true;
                                                      // abort makes the reply finish, and finished settles
                                                      // the exchange; timedOut then decides the error.
                                                      reply->abort();
                                                  }),
                         {});
}

// What a failure below HTTP means for the user; none for the others.
std::optional<RelayNetworkError::Kind> socketLevel(QNetworkReply::NetworkError e) {
    using K = RelayNetworkError::Kind;
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
        return K::refused;
    case QNetworkReply::RemoteHostClosedError:
        return K::closed;
    case QNetworkReply::HostNotFoundError:
        return K::hostNotFound;
    case QNetworkReply::TimeoutError:
        return K::timeout;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return K::offline;
    default:
        // Qt numbers the proxy errors as one contiguous range, so a single range test covers all
        // of them.
        if (e >= QNetworkReply::ProxyConnectionRefusedError && e <= QNetworkReply::UnknownProxyError)
            return K::proxy;
        return std::nullopt;
    }
}

// The string at `key` of a 200 body that must be a JSON object.
QString bodyString(const QString& body, const char* key) {
    json value;
    try {
        value = jsontext::parse(body.toStdString());
    } catch (const json::exception&) {
        throw RelayAnswerError(RelayAnswerError::Kind::badAnswer, QStringLiteral("not JSON"));
    }
    // A JSON value that is not an object is treated like one missing the key.
    const auto it = value.is_object() ? value.find(key) : value.end();
    if (it == value.end() || !it->is_string())
        throw RelayAnswerError(RelayAnswerError::Kind::badAnswer,
                               QStringLiteral("no \"") + QLatin1String(key) + QStringLiteral("\""));
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

QString relayBaseUrl() {
    return QStringLiteral("https://") + QLatin1String(relayHost) + QStringLiteral("/nuvrel-relay");
}

QString relayWebSocketBaseUrl() {
    const QString base = relayBaseUrl();
    return base.startsWith(QLatin1String("http")) ? QStringLiteral("ws") + base.mid(4) : base;
}

RelayAccess RelayAccess::standard() {
    RelayAccess access;
    access.baseUrl = relayBaseUrl();
    access.trust = [] { return appSecurityContext(); };
    access.clock = &nuvrel::async::timerWake;
    return access;
}

RelayNetworkError::RelayNetworkError(Kind kind, const QString& detail)
    : DeviceLinkError(DeviceLinkProblem::relay, detail), kind_(kind) {}

RelayAnswerError::RelayAnswerError(Kind kind, const QString& detail)
    : AppError((kind == Kind::tls ? QStringLiteral("Relay TLS: ") : QStringLiteral("Relay answer: ")) +
               detail),
      kind_(kind), detail_(detail) {}

QCoro::Task<RelayResponse> relayRequest(const RelayAccess& accessRef, QByteArray method, QString path,
                                        std::optional<QString> auth, std::optional<json> body,
                                        bool readBody) {
    // A copy, since the caller's object may be gone when the coroutine resumes after co_await.
    const RelayAccess access = accessRef;
    auto client = std::make_unique<AppHttpClient>(access.trust());
    QNetworkRequest request(QUrl(access.baseUrl + path));
    // Redirects are not followed: a 3xx answer comes back with its status, and every caller treats
    // that status as a failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Qt's own transfer timeout is off; the armed wakes below are the only time limits.
    request.setTransferTimeout(0);
    if (auth) request.setRawHeader("Authorization", "Box " + auth->toUtf8());
    QByteArray payload;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/json; charset=utf-8"));
        payload = QByteArray::fromStdString(body->dump());
    }
    QPointer<QNetworkReply> reply;
    // Any method other than GET, POST or PUT is sent as DELETE.
    if (method == "GET")
        reply = client->get(request);
    else if (method == "POST")
        reply = client->post(request, payload);
    else if (method == "PUT")
        reply = client->put(request, payload);
    else
        reply = client->deleteResource(request);

    auto ex = std::make_shared<Exchange>();
    const RelayLimits& limits = access.limits;
    arm(access, ex->connectLimit, limits.connect, ex, reply);
    // The connect limit and the open limit start together; TLS encryption or a sent request clears
    // the connect limit.
    arm(access, ex->phaseLimit, limits.open, ex, reply);
    QObject::connect(reply, &QNetworkReply::encrypted, reply, [ex] { ex->connectLimit.reset(); });
    // Once the request is sent, the head limit replaces the open limit; headSeen keeps a late
    // signal from undoing the body limit.
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [ex, access, reply] {
        if (ex->over || ex->headSeen) return;
        ex->connectLimit.reset();
        arm(access, ex->phaseLimit, access.limits.head, ex, reply);
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [ex, access, reply, readBody] {
        if (ex->over || ex->headSeen) return;
        ex->headSeen = true;
        ex->connectLimit.reset();
        arm(access, ex->phaseLimit, access.limits.body, ex, reply);
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A declared Content-Length over maxBody aborts before any body is read, but only when the
        // body is wanted.
        if (readBody && length.isValid() && length.toLongLong() > access.limits.maxBody) {
            ex->tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [ex, reply, readBody, max = limits.maxBody] {
        if (ex->over) return;
        // Data is read even when the body is not wanted, so the reply's buffer does not grow.
        const QByteArray data = reply->readAll();
        if (!readBody) return;
        // The cap covers the whole body so far; with maxBody at 1 MiB, a chunk that would take the
        // total one byte past it aborts the reply.
        if (ex->body.size() + data.size() > max) {
            ex->tooLarge = true;
            reply->abort();
            return;
        }
        ex->body += data;
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [ex, reply, readBody, max = limits.maxBody] {
        if (ex->over) return;
        // Bytes still buffered at the end go through the same cap; past it the body stays as it
        // was and tooLarge is set.
        if (reply->isReadable()) {
            const QByteArray rest = reply->readAll();
            if (readBody && ex->body.size() + rest.size() > max)
                ex->tooLarge = true;
            else if (readBody)
                ex->body += rest;
        }
        ex->settle();
    });
    co_await ex->done;

    RelayResponse response;
    // A reply already destroyed counts as cancelled, with no status and no error text.
    const QVariant status = reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
    const QNetworkReply::NetworkError error = reply ? reply->error() : QNetworkReply::OperationCanceledError;
    const QString errorText = reply ? reply->errorString() : QString();
    // Both are released only here, after the queued resume, never inside one of the reply's
    // signals.
    if (reply) reply->deleteLater();
    client.reset();
    // The checks run in order: timeout, then oversize, then no HTTP status, so an aborted reply
    // reports its cause and not the abort.
    if (ex->timedOut) throw RelayNetworkError(RelayNetworkError::Kind::timeout, QStringLiteral("timeout"));
    if (ex->tooLarge) throw DeviceLinkError(DeviceLinkProblem::relay, QStringLiteral("answer too large"));
    // Without a status nothing came back over HTTP: TLS failure, a socket-level kind, or else a
    // bad answer.
    if (!status.isValid()) {
        if (error == QNetworkReply::SslHandshakeFailedError)
            throw RelayAnswerError(RelayAnswerError::Kind::tls, errorText);
        if (const auto kind = socketLevel(error)) throw RelayNetworkError(*kind, errorText);
        throw RelayAnswerError(RelayAnswerError::Kind::badAnswer, errorText);
    }
    response.status = status.toInt();
    if (readBody) {
        // The stateless strict decoder makes any invalid UTF-8 in the whole body an error.
        auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        response.body = decoder(ex->body);
        if (decoder.hasError())
            throw RelayAnswerError(RelayAnswerError::Kind::badAnswer, QStringLiteral("not UTF-8"));
    }
    co_return response;
}

RelayBox::RelayBox(RelayAccess access) : access_(std::move(access)) {}

QCoro::Task<RelayResponse> RelayBox::send(QByteArray method, QString path, std::optional<QString> auth,
                                          std::optional<json> body) {
    return relayRequest(access_, std::move(method), std::move(path), std::move(auth), std::move(body), true);
}

void RelayBox::fail(const RelayResponse& response) {
    // A missing mailbox means the code is gone; every other unexpected status becomes a relay
    // error with its body text.
    if (response.status == 404) throw DeviceLinkError(DeviceLinkProblem::gone);
    throw DeviceLinkError(
        DeviceLinkProblem::relay,
        (QString::number(response.status) + QLatin1Char(' ') + response.body.trimmed()).trimmed());
}

QCoro::Task<void> RelayBox::create(LinkSecrets secrets, QString readToken, QString sealedOffer) {
    json body = json::object();
    body["id"] = secrets.id.toStdString();
    body["auth_hash"] = secrets.authHash().toStdString();
    // Only a hash of the read token goes to the relay; the token itself is sent later as the Box
    // authorization of poll and cancel.
    body["read_hash"] = b64url(sha256Bytes(readToken.toUtf8())).toStdString();
    body["offer"] = sealedOffer.toStdString();
    const RelayResponse r = co_await relayRequest(access_, "POST", QStringLiteral("/v1/box"), {}, body, true);
    if (r.status == 201) co_return;
    // Also 404: a mailbox that cannot be made is the relay's failure, not a used code.
    throw DeviceLinkError(DeviceLinkProblem::relay,
                          (QString::number(r.status) + QLatin1Char(' ') + r.body.trimmed()).trimmed());
}

QCoro::Task<std::optional<QString>> RelayBox::poll(LinkSecrets secrets, QString readToken) {
    const RelayResponse r =
        co_await relayRequest(access_, "GET", QStringLiteral("/v1/box/") + secrets.id, readToken, {}, true);
    // 204 means nothing has been deposited yet.
    if (r.status == 204) co_return std::nullopt;
    if (r.status == 200) co_return bodyString(r.body, "e");
    fail(r);
}

QCoro::Task<QString> RelayBox::offer(LinkSecrets secrets) {
    const RelayResponse r = co_await relayRequest(
        access_, "GET", QStringLiteral("/v1/box/") + secrets.id + QStringLiteral("/offer"), secrets.auth, {},
        true);
    if (r.status == 200) co_return bodyString(r.body, "offer");
    // The offer's 403 means the code no longer opens a mailbox, so it counts as gone.
    if (r.status == 403) throw DeviceLinkError(DeviceLinkProblem::gone);
    fail(r);
}

QCoro::Task<void> RelayBox::put(LinkSecrets secrets, QString sealedPayload) {
    json body = json::object();
    body["auth"] = secrets.auth.toStdString();
    body["e"] = sealedPayload.toStdString();
    const RelayResponse r =
        co_await relayRequest(access_, "PUT", QStringLiteral("/v1/box/") + secrets.id, {}, body, true);
    if (r.status == 200) co_return;
    // 403 and 409 mean the mailbox no longer takes a payload, so the code is gone.
    if (r.status == 403 || r.status == 409) throw DeviceLinkError(DeviceLinkProblem::gone);
    fail(r);
}

QCoro::Task<void> RelayBox::cancel(LinkSecrets secrets, QString readToken) {
    try {
        // The body is not read, and any failure, a timeout included, ends quietly.
        co_await relayRequest(access_, "DELETE", QStringLiteral("/v1/box/") + secrets.id, readToken, {},
                              false);
    } catch (...) {
        // A mailbox left behind expires on the relay by itself.
    }
}

RelayWeb::RelayWeb(RelayAccess access) : access_(std::move(access)) {}

QCoro::Task<int> RelayWeb::send(QByteArray method, QString path, std::optional<QString> auth,
                                std::optional<json> body) {
    const RelayResponse r = co_await relayRequest(access_, std::move(method), std::move(path),
                                                  std::move(auth), std::move(body), false);
    // Only the status comes back; with readBody false the body is never kept.
    co_return r.status;
}

QCoro::Task<void> RelayWeb::set(LinkSecrets secrets, qint64 until, QString mode, json targets) {
    json body = json::object();
    body["auth"] = secrets.auth.toStdString();
    body["until"] = until;
    body["mode"] = mode.toStdString();
    body["targets"] = std::move(targets);
    const int status = co_await send("PUT", QStringLiteral("/v1/web/") + secrets.id, {}, body);
    if (status == 200) co_return;
    // 403, 404 and 409 count as gone; 422 is the relay's report that a server did not confirm.
    if (status == 403 || status == 404 || status == 409) throw DeviceLinkError(DeviceLinkProblem::gone);
    if (status == 422)
        throw DeviceLinkError(DeviceLinkProblem::relay, QStringLiteral("a server did not confirm"));
    throw DeviceLinkError(DeviceLinkProblem::relay, QString::number(status));
}

QCoro::Task<std::optional<bool>> RelayWeb::alive(QString box, QString auth) {
    int status = 0;
    try {
        status = co_await send("GET", QStringLiteral("/v1/web/") + box, auth, {});
    } catch (const DeviceLinkError&) {
        // Only DeviceLinkError and its subclasses, such as RelayNetworkError and too-large
        // answers, become an unknown answer; a RelayAnswerError still throws.
        co_return std::nullopt;
    }
    if (status == 204) co_return true;
    if (status == 404) co_return false;
    // Any status other than 204 or 404 leaves the answer unknown.
    co_return std::nullopt;
}

QCoro::Task<void> RelayWeb::close(QString box, QString auth) {
    const int status = co_await send("DELETE", QStringLiteral("/v1/web/") + box, auth, {});
    // 404 counts as already closed.
    if (status == 204 || status == 404) co_return;
    throw DeviceLinkError(DeviceLinkProblem::relay, QString::number(status));
}
