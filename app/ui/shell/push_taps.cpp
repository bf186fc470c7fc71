#include "app/ui/shell/push_taps.h"

#include "app/core/base/link_filter.h"
#include "app/core/base/spawn.h"
#include "app/state/app_state.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/navigator_key.h"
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

// A tab of that host already open (for an agent host, on that session when the tap names one).
int openTabOf(const TerminalTabsScreen& tabs, const HostPtr& host, const std::optional<QString>& session) {
    int fallback = -1;
    for (int i = 0; i < static_cast<int>(tabs.tabs().size()); ++i) {
        const TerminalTarget& t = tabs.tabs()[static_cast<std::size_t>(i)]->target();
        if (!t.host || t.host->id != host->id) continue;
        if (!session || host->mode != SessionMode::agent || t.host->lastSessionId == session) return i;
        if (fallback < 0) fallback = i;
    }
    return session ? -1 : fallback;
}

} // namespace

void openFromPush(AppState& state, kit::NavigatorKey& navKey, const Push::TapData& data) {
    HostPtr host = hostForTap(state.hosts, data);
    if (!host) return;
    std::optional<QString> session;
    if (auto s = data.find(QStringLiteral("session")); s != data.end()) session = s->second;
    if (session && host->mode == SessionMode::agent) {
        if (TerminalTabsScreen* tabs = TerminalTabsScreen::current()) {
            if (const int i = openTabOf(*tabs, host, session); i >= 0) {
                tabs->select(i);
                tabs->bringToFront();
                return;
            }
        }
        host->lastSessionId = session;
        spawn(state.persist());
    } else if (TerminalTabsScreen* tabs = TerminalTabsScreen::current()) {
        if (const int i = openTabOf(*tabs, host, std::nullopt); i >= 0) {
            tabs->select(i);
            tabs->bringToFront();
            return;
        }
    }
    QPointer<kit::NavigatorKey> key(&navKey);
    QPointer<AppState> st(&state);
    whenReady([key] { return key && key->hasNavigator(); },
              [key, st, host] {
                  if (!key || !st || !key->hasNavigator()) return;
                  kit::Navigator* nav = key->navigator();
                  if (!TerminalTabsScreen::current()) nav->popToFirst();
                  openTerminal(nav, *st, TerminalTarget{host, std::nullopt, std::nullopt, false, false});
              },
              [key](int ms, std::function<void()> fn) {
                  if (key) QTimer::singleShot(ms, key, std::move(fn));
              });
}
