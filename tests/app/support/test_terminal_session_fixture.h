// Shared by the terminal screen tests: an application state on a temporary data folder (real "hosts.json"
// and secrets file) with the services the app hands its screens (a fake desktop notifier), terminal screens
// shown as windows, the in-window dialogs found and answered by their button texts, and a record of the
// diagnostics log.
#pragma once

#include "app/core/base/diag.h"
#include "app/core/desktop/keep_awake.h"
#include "app/core/secrets/secret_store.h"
#include "app/state/app_state.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/screen.h"
#include "app/ui/terminal/app_services.h"
#include "app/ui/terminal/terminal_screen.h"
#include "app/ui/terminal/terminal_screen_bars.h"
#include "app/ui/terminal/terminal_tabs.h"
#include "platform/terminal/model/terminal.h"
#include "platform/terminal/view/terminal_view.h"
#include "tests/app/support/test_fake_notifier.h"
#include "tests/support/coro_wait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

namespace screentest {

using nuvrel::test::drain;

using nuvrel::test::waitFor;

// A visible push button with this text anywhere in the application, or nullptr.
inline QPushButton* visibleButton(const QString& text) {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* b = qobject_cast<QPushButton*>(w); b && b->isVisible() && b->text() == text) return b;
    return nullptr;
}

// Whether some visible label shows text that contains `part`.
inline bool labelShows(const QString& part) {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* l = qobject_cast<QLabel*>(w); l && l->isVisible() && l->text().contains(part)) return true;
    return false;
}

inline bool logged(const QString& part) {
    for (const QString& line : Diag::instance().lines())
        if (line.contains(part)) return true;
    return false;
}

inline QLineEdit* visiblePasswordField() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* e = qobject_cast<QLineEdit*>(w);
            e && e->isVisible() && e->echoMode() == QLineEdit::Password)
            return e;
    return nullptr;
}

using FakeNotifier = nuvrel::test::FakeNotifier;

struct Data {
    QTemporaryDir dir;
    std::unique_ptr<AppState> state;
    // What the app hands its screens: notices recorded, terminal screens as tab pages.
    std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
    std::shared_ptr<AppServices> services = std::make_shared<AppServices>();

    Data() {
        state = nuvrel::test::wait(AppState::load(dir.path()));
        services->terminal.notifier = notifier;
        services->terminal.keepAwake = std::make_shared<KeepAwake>();
        services->pages = makeTerminalScreen;
    }

    HostPtr addHost(QStringList addresses, quint16 port, QString user, AuthMethod auth,
                    std::optional<QString> password = std::nullopt) {
        auto host = std::make_shared<Host>(std::move(addresses), QStringLiteral("fixture"), std::move(user));
        host->port = port;
        host->auth = auth;
        nuvrel::test::wait(state->upsert(host, std::move(password)));
        return host;
    }
    // The stored record of a host, read back from the file.
    nlohmann::ordered_json stored(const HostPtr& host) const {
        QFile f(dir.filePath(QStringLiteral("hosts.json")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        auto all = nlohmann::ordered_json::parse(f.readAll().toStdString(), nullptr, false);
        const auto& list = all.is_object() && all.contains("hosts") ? all["hosts"] : all;
        if (list.is_array())
            for (const auto& h : list)
                if (h.value("id", std::string()) == host->id.toStdString()) return h;
        return {};
    }
    // A text field of the stored record; none when missing or null.
    std::optional<std::string> storedText(const HostPtr& host, const char* key) const {
        const auto h = stored(host);
        if (!h.is_object() || !h.contains(key) || !h[key].is_string()) return std::nullopt;
        return h[key].get<std::string>();
    }
    std::optional<QString> secret(const QString& name) const {
        return nuvrel::test::wait(state->secrets()->read(name));
    }
};

// A screen shown as a window of its own, closed (and the session closed) when the test ends.
struct Shown {
    std::unique_ptr<TerminalScreen> screen;

    Shown(Data& d, TerminalTarget target, QSize size = {900, 520}) {
        screen = std::make_unique<TerminalScreen>(*d.state, std::move(target), d.services->terminal);
        screen->resize(size);
        screen->show();
        drain();
    }
    Shown(Data& d, HostPtr host) : Shown(d, TerminalTarget{std::move(host)}) {}
    // The session closes after the screen is gone; waited for, so that nothing runs past the test.
    ~Shown() {
        QPointer<SessionBase> session(screen->session());
        screen.reset();
        waitFor([&] { return !session || session->hasEnded(); });
        drain();
    }
    TerminalScreen* operator->() const { return screen.get(); }
    bool reaches(LinkState state, int ms = 20000) const {
        return waitFor([&] { return screen->linkState() == state; }, ms);
    }
    QString text() const { return QString::fromStdString(screen->terminal().screenText()); }
    // Types a line into the view as keyboard events.
    void type(const QString& line) const {
        QTest::keyClicks(screen->view(), line);
        QTest::keyClick(screen->view(), Qt::Key_Return);
    }
    QPushButton* button(const char* name) const {
        return screen->findChild<QPushButton*>(QLatin1String(name));
    }
};

// A window with a navigator over an empty home screen and the app's services, as the root view has; the
// tabs' sessions have ended by the time it is gone.
struct TabsWindow {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    kit::Navigator* nav = new kit::Navigator(window.get());
    kit::Screen* home = new kit::Screen;

    explicit TabsWindow(Data& d) {
        provideServices(window.get(), d.services);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(nav);
        nav->open(home);
        window->resize(900, 600);
        window->show();
        QApplication::setActiveWindow(window.get());
        drain();
    }
    ~TabsWindow() {
        std::vector<QPointer<SessionBase>> sessions;
        for (TerminalScreen* s : window->findChildren<TerminalScreen*>())
            sessions.emplace_back(s->session());
        window.reset();
        screentest::waitFor([&] {
            for (const auto& s : sessions)
                if (s && !s->hasEnded()) return false;
            return true;
        });
        drain();
    }
    TerminalTabsScreen* tabs() const { return TerminalTabsScreen::current(); }
    TerminalScreen* page(int i) const {
        auto* t = tabs();
        return t && i < int(t->tabs().size()) ? qobject_cast<TerminalScreen*>(t->tabs()[i]->page()) : nullptr;
    }
    static bool reaches(TerminalScreen* s, LinkState state) {
        return screentest::waitFor([&] { return s && s->linkState() == state; });
    }
};

} // namespace screentest
