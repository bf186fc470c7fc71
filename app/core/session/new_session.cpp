/*
 * Builds a new-session request from a template with a free name, and checks the session and server
 * user names the user types.
 */
#include "app/core/session/new_session.h"

#include "app/core/hosts/host.h"

#include <QRegularExpression>

// Example: with "web" and "web-2" taken, the loop tries "web-2" and then picks "web-3".
NewSession NewSession::fromTemplate(const SessionTemplate& from, const QStringList& taken) {
    NewSession s;
    QString name = from.name;
    for (int n = 2; taken.contains(name); ++n)
        name = from.name + QLatin1Char('-') + QString::number(n);
    s.name = name;
    s.cwd = from.dir;
    s.mkdir = from.dir.has_value();
    s.cmd = from.cmd;
    return s;
}

bool isValidSessionName(const QString& name) {
    // The two lookaheads refuse exactly ten lowercase hex characters and names made only of dots;
    // the anchoring makes the whole name match.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("(?![0-9a-f]{10}\\z)(?!\\.+\\z)[A-Za-z0-9._][A-Za-z0-9._-]{0,31}")));
    return pattern.match(name).hasMatch();
}

bool isValidServerUser(const QString& user) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z_][a-z0-9_.-]{0,31}\\$?")),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(user).hasMatch();
}
