/*
 * Builds the text the sessions sheet shows for one agent session from AgentSessionInfo and the
 * SessionsTexts catalogue. sessionTitle and sessionShownName fall back to the unnamed text.
 * sessionSubtitle gathers the parts that apply and joins them with " · ". It calls sessionDevices
 * and sessionDate for its last parts.
 */
#include "app/ui/terminal/session_texts.h"

#include "app/l10n/app_localizations.h"
#include "app/l10n/texts_sessions.h"

#include <QLocale>

QString sessionTitle(const SessionsTexts& l10n, const AgentSessionInfo& session) {
    return session.name.isEmpty() ? l10n.sessionsUnnamed() : session.name;
}

QString sessionShownName(const SessionsTexts& l10n, const AgentSessionInfo& session) {
    // Unlike sessionTitle, an unnamed session also gets its id, so two unnamed sessions can be
    // told apart in a question. With id "7" this gives the unnamed text, a space and "7".
    return session.name.isEmpty() ? l10n.sessionsUnnamed() + QLatin1Char(' ') + session.id : session.name;
}

QString sessionDevices(const SessionsTexts& l10n, const QStringList& devices) {
    QStringList names;
    // "?" marks a device the agent does not name and becomes "another device". So ["laptop", "?"]
    // gives two names and the many-devices text with count 2.
    for (const QString& d : devices)
        names << (d == QLatin1String("?") ? l10n.sessionsAnotherDevice() : d);
    if (names.isEmpty()) return {};
    if (names.size() == 1) return l10n.sessionsOpenOn(names.front());
    return l10n.sessionsOpenOnMany(int(names.size()), names.join(QStringLiteral(", ")));
}

QString sessionDate(const SessionsTexts& l10n, const QDateTime& at) {
    // Fixed patterns: the locale's own short formats differ between Qt versions and platforms.
    if (l10n.catalogue().localeName() == QLatin1String("pl"))
        return QLocale(QLocale::Polish).toString(at, QStringLiteral("d MMM HH:mm"));
    return QLocale(QLocale::English).toString(at, QStringLiteral("MMM d HH:mm"));
}

QString sessionSubtitle(const SessionsTexts& l10n, const AgentSessionInfo& s) {
    QStringList parts;
    if (s.handover)
        parts << l10n.sessionsHandsOver(s.owner.value_or(QStringLiteral("?")));
    else if (s.owner)
        parts << l10n.sessionsFrom(*s.owner);
    // View-only is added only for a session owned by someone else that is not a handover.
    if (s.owner && s.viewMode && !s.handover) parts << l10n.sessionsViewOnly();
    // The foreground text gives way both to the interrupted text and to a handover.
    if (s.interrupted)
        parts << l10n.sessionsInterrupted();
    else if (!s.fg.isEmpty() && !s.handover)
        parts << s.fg;
    if (!s.shares.isEmpty()) parts << l10n.sessionsShared(s.shares.join(QStringLiteral(", ")));
    if (const QString devices = sessionDevices(l10n, s.devices); !devices.isEmpty()) parts << devices;
    // The date and id always close the subtitle, so it is never empty.
    parts << sessionDate(l10n, s.lastActive);
    parts << s.id;
    return parts.join(QStringLiteral(" · "));
}
