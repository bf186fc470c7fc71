/*
 * Three minimal Linux implementations: verification always reports itself unavailable, sharing
 * copies the text to the clipboard and drops the subject, and URL opening passes only links that
 * isLaunchableUrl accepts to the desktop's handler.
 */
#include "platform/plugins/linux/platform_services.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

namespace nuvrel::plugins {

QCoro::Task<bool> NoUserVerification::available() {
    co_return false;
}

QCoro::Task<UserVerification::Outcome> NoUserVerification::verify(QString, bool) {
    co_return Outcome::Unavailable;
}

void ClipboardShare::shareText(const QString& text, const QString&) {
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

bool DesktopUrlLauncher::openUrl(const QString& url) {
    if (!isLaunchableUrl(url)) return false;
    return QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
}

} // namespace nuvrel::plugins
