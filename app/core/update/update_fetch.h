// The update host's two HTTPS reads: a size-capped GET for the manifest and its signature, and the
// streaming GET under the installer's download. Redirects are not followed: only the host's own 200 counts.
#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QUrl>
#include <functional>

class AppHttpClient;

// At most this long without a byte of the response (head or body).
inline constexpr int updateTransferTimeoutMs = 30000;

// Runs one GET to its end. `chunk` receives the body piece by piece; an exception from it stops the
// transfer and reaches the caller. A status other than 200 throws UpdateException(network, "HTTP <n>");
// time limits, connection and TLS errors throw as they are (not as UpdateException).
QCoro::Task<void> streamGet(AppHttpClient& client, QUrl url, std::function<void(const QByteArray&)> chunk);

// The whole body, which may be exactly maxBytes long; more throws UpdateException(network, "too large").
QCoro::Task<QByteArray> updateHttpGet(AppHttpClient& client, QUrl url, qint64 maxBytes);
