/*
 * isLaunchableUrl accepts only absolute http or https URLs that have a host, are at most 8192
 * UTF-16 units long, contain no control characters or whitespace, and parse under QUrl's strict
 * mode.
 */
#include "platform/plugins/url_launcher.h"

#include <QUrl>

namespace nuvrel::plugins {

bool isLaunchableUrl(const QString& text) {
    if (text.isEmpty() || text.size() > 8192) return false;
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.isSpace()) return false;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    return !url.host().isEmpty();
}

} // namespace nuvrel::plugins
