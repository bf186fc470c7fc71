/*
 * Runs the update host's GETs over the application's HTTPS client. streamGet connects the reply's
 * readyRead and finished signals to one shared Transfer, passes each arrived piece to the caller's
 * chunk function, and waits on the Transfer's promise. updateHttpGet builds on it to collect a
 * body up to a byte cap. The first outcome to settle the Transfer wins: a refused status, an
 * exception from chunk, a network error or a clean end. The reply is released with deleteLater
 * once the waiter resumes.
 */
#include "app/core/update/update_fetch.h"

#include "app/core/base/errors.h"
#include "app/core/connect/http_trust.h"
#include "app/core/update/update_manifest.h"
#include "platform/async/result.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {

using Done = nuvrel::async::Promise<nuvrel::async::Unit>;

// One transfer's end, settled once. The waiter resumes on a later turn of the event loop, never inside a
// signal of the reply: it may destroy the client, and the reply with it.
struct Transfer {
    Done done;
    // Set before the queued call is posted, so a later readyRead or finished cannot settle a
    // second time.
    bool over = false;
    void settle(std::exception_ptr error) {
        if (over) return;
        over = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [done = done, error] {
                if (error)
                    done.fail(error);
                else
                    done.resolve({});
            },
            Qt::QueuedConnection);
    }
};

// The failure of a head that says anything but 200, or none.
std::exception_ptr refusedHead(QNetworkReply* reply) {
    // Before any head arrives the attribute is invalid, and the reply counts as not refused yet; a
    // 404 head gives "HTTP 404".
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || status.toInt() == 200) return nullptr;
    return std::make_exception_ptr(
        UpdateException(UpdateError::network, QStringLiteral("HTTP ") + QString::number(status.toInt())));
}

} // namespace

QCoro::Task<void> streamGet(AppHttpClient& client, QUrl url, std::function<void(const QByteArray&)> chunk) {
    QNetworkRequest request(url);
    // With the manual policy a 3xx answer stays the reply's own status, so refusedHead fails it
    // instead of following it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(updateTransferTimeoutMs);
    QPointer<QNetworkReply> reply = client.get(request);
    auto transfer = std::make_shared<Transfer>();
    // Reads what has arrived; false once the transfer is over.
    auto take = [reply, transfer, chunk] {
        if (transfer->over || !reply) return false;
        if (auto refused = refusedHead(reply)) {
            transfer->settle(refused);
            if (reply->isRunning()) reply->abort();
            return false;
        }
        const QByteArray data = reply->readAll();
        if (data.isEmpty()) return true;
        try {
            chunk(data);
        } catch (...) {
            transfer->settle(std::current_exception());
            if (reply->isRunning()) reply->abort();
            return false;
        }
        return true;
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, transfer, take] {
        if (transfer->over || !reply) return;
        if (auto refused = refusedHead(reply)) return transfer->settle(refused);
        if (reply->error() == QNetworkReply::OperationCanceledError)
            return transfer->settle(
                std::make_exception_ptr(TimeoutError(QStringLiteral("update host did not answer in time"))));
        if (reply->error() != QNetworkReply::NoError)
            return transfer->settle(std::make_exception_ptr(SocketError(reply->errorString())));
        // Drains what readyRead left unread; true means neither a refused head nor chunk stopped
        // it, so the transfer succeeds.
        if (take()) transfer->settle(nullptr);
    });
    try {
        co_await transfer->done;
    } catch (...) {
        if (reply) reply->deleteLater();
        throw;
    }
    if (reply) reply->deleteLater();
}

QCoro::Task<QByteArray> updateHttpGet(AppHttpClient& client, QUrl url, qint64 maxBytes) {
    QByteArray body;
    co_await streamGet(client, std::move(url), [&body, maxBytes](const QByteArray& data) {
        // Checked before appending, so a body of exactly maxBytes passes. With maxBytes 100 and 60
        // bytes held, a 40-byte piece fits and a 41-byte piece throws, which streamGet turns into
        // an aborted transfer.
        if (body.size() + data.size() > maxBytes)
            throw UpdateException(UpdateError::network, QStringLiteral("too large"));
        body += data;
    });
    co_return body;
}
