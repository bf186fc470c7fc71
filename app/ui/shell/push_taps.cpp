#include "app/ui/shell/push_taps.h"

#include "app/core/base/link_filter.h"
#include "app/core/base/spawn.h"
#include "app/core/session/agent_session.h"
#include "app/state/app_state.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/navigator_key.h"
#include "app/ui/terminal/terminal_screen.h"
#include "app/ui/terminal/terminal_tabs.h"

#include <QPointer>
#include <QTimer>

QString normalizedFingerprint(QString fp) {
    const qsizetype prefix = fp.indexOf(QLatin1String("SHA256:"));
    if (prefix >= 0) fp.remove(prefix, 7);
    fp.remove(QLatin1Char('='));
    fp.replace(QLatin1Char('+'), QLatin1Char('-'));
    fp.replace(QLatin1Char('/'), QLatin1Char('_'));
    return fp;
}

HostPtr hostForTap(const std::vector<HostPtr>& hosts, const Push::TapData& data) {
    const auto fp = data.find(QStringLiteral("fp"));
    if (fp == data.end() || fp->second.isEmpty()) return nullptr;
    const QString wanted = normalizedFingerprint(fp->second);
    HostPtr first;
    for (const HostPtr& h : hosts) {
        if (!h->fingerprint || normalizedFingerprint(*h->fingerprint) != wanted) continue;
        if (h->mode == SessionMode::agent) return h;
        if (!first) first = h;
    }
    return first;
}

namespace {

std::optional<QString> entry(const Push::TapData& data, const char* key) {
    const auto it = data.find(QLatin1String(key));
    if (it == data.end() || it->second.isEmpty()) return std::nullopt;
    return it->second;
}

// The agent session a tab shows now, when it has one.
std::optional<QString> sessionOf(const TerminalTab& tab) {
    auto* screen = qobject_cast<TerminalScreen*>(tab.page());
    auto* agent = screen ? qobject_cast<AgentSession*>(screen->session()) : nullptr;
    return agent ? agent->sessionId() : std::nullopt;
}

// The open tab a tap is for: the tab its notice came from; else, on an agent host, the tab showing the
// tap's session; else, for a tap that names neither (a raw push), the first tab of the host.
int tabForTap(const TerminalTabsScreen& tabs, const HostPtr& host, const Push::TapData& data) {
    const std::optional<QString> tag = entry(data, "tab");
    const std::optional<QString> session = entry(data, "session");
    const auto& list = tabs.tabs();
    auto ofHost = [&](const TerminalTabPtr& t) {
        return t->target().host && t->target().host->id == host->id;
    };
    for (size_t i = 0; tag && i < list.size(); ++i)
        if (list[i]->tag() == *tag && ofHost(list[i])) return static_cast<int>(i);
    for (size_t i = 0; session && host->mode == SessionMode::agent && i < list.size(); ++i)
        if (ofHost(list[i]) && sessionOf(*list[i]) == session) return static_cast<int>(i);
    for (size_t i = 0; !tag && !session && i < list.size(); ++i)
        if (ofHost(list[i])) return static_cast<int>(i);
    return -1;
}

} // namespace

void openFromPush(AppState& state, kit::NavigatorKey& navKey, const Push::TapData& data) {
    HostPtr host = hostForTap(state.hosts, data);
    if (!host) return;
    if (TerminalTabsScreen* tabs = TerminalTabsScreen::current()) {
        if (const int i = tabForTap(*tabs, host, data); i >= 0) {
            tabs->select(i);
            tabs->bringToFront();
            return;
        }
    }
    // The tab is gone: a new one, which on an agent host resumes the notice's session.
    if (const std::optional<QString> session = entry(data, "session");
        session && host->mode == SessionMode::agent) {
        host->lastSessionId = session;
        spawn(state.persist());
    }
    QPointer<kit::NavigatorKey> key(&navKey);
    QPointer<AppState> st(&state);
    whenReady([key] { return key && key->hasNavigator(); },
              [key, st, host] {
                  if (!key || !st || !key->hasNavigator()) return;
                  kit::Navigator* nav = key->navigator();
                  // A busy screen stays; the terminal then opens above it.
                  if (!TerminalTabsScreen::current()) nav->popToFirst();
                  openTerminal(nav, *st, TerminalTarget{host, std::nullopt, std::nullopt, false, false});
              },
              [key](int ms, std::function<void()> fn) {
                  if (key) QTimer::singleShot(ms, key, std::move(fn));
              });
}
