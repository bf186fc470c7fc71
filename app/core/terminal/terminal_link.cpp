/*
 * Default answers for TerminalLink's overridable calls: a session built from the request, a
 * connect that goes straight to the SSH connect step, a share that always throws StateError, and a
 * fixed share notice.
 */
#include "app/core/terminal/terminal_link.h"

#include "app/core/base/errors.h"
#include "app/core/session/plain_session.h"

std::shared_ptr<SessionBase> TerminalLink::makeSession(SessionRequest r) {
    // An agent config takes precedence over everything else; the tmux flag reaches only the plain
    // session.
    if (r.agent)
        return std::make_shared<AgentSession>(std::move(r.connect), std::move(r.notices), std::move(*r.agent),
                                              std::move(r.options));
    return std::make_shared<PlainSession>(std::move(r.connect), std::move(r.notices), r.tmux,
                                          std::move(r.options));
}

QCoro::Task<Connected> TerminalLink::connect(ConnectOptions options) {
    co_return co_await connectSsh(std::move(options));
}

QCoro::Task<void> TerminalLink::shareSession(HostPtr, QString, QString, bool) {
    throw StateError(QStringLiteral("this tab cannot share its session"));
    co_return;
}

QString TerminalLink::sharedWith(const QString& user) const {
    return QStringLiteral("shared: ") + user;
}
