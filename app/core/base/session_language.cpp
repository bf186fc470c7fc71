/*
 * Cuts a locale name at its first "_", "-", "." or "@" and lowercases the part before it. For
 * example, "pl_PL" gives "pl", "sr@latin" gives "sr", and "iw_IL" gives "iw", which the table then
 * maps to "he".
 */
#include "app/core/base/session_language.h"

#include <QRegularExpression>
#include <utility>

QString sessionLanguage(const std::optional<QString>& chosen, const QString& system) {
    QString name = chosen ? *chosen : system;
    const qsizetype cut = name.indexOf(QRegularExpression(QStringLiteral("[_\\-.@]")));
    QString code = (cut < 0 ? name : name.left(cut)).toLower();
    static const std::pair<const char*, const char*> renamed[] = {
        {"iw", "he"}, {"in", "id"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"}};
    for (const auto& [old, now] : renamed)
        if (code == QLatin1String(old)) return QString::fromLatin1(now);
    return code;
}
