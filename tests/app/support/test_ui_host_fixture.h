// Shared pieces of the host list and host form widget tests: an application state on a temporary folder
// with a real "hosts.json" and key store and an in-memory secret store that can be told to fail, a window
// with a navigator, and helpers to find and answer the in-window dialogs.
#pragma once

#include "app/core/base/errors.h"
#include "app/core/device/device_key.h"
#include "app/core/keys/key_store.h"
#include "app/core/secrets/secret_store.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/translators.h"
#include "app/state/app_state.h"
#include "app/ui/kit/message_bar.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/overlay.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/screen.h"
#include "app/ui/kit/styles.h"
#include "app/ui/kit/theme.h"
#include "app/ui/terminal/app_services.h"

#include "tests/app/support/test_memory_secrets.h"
#include "tests/support/coro_wait.h"
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

namespace hosttest {

using nuvrel::test::MemorySecrets;

using nuvrel::test::drain;

struct State {
    QTemporaryDir dir;
    std::shared_ptr<MemorySecrets> secrets = std::make_shared<MemorySecrets>();
    std::unique_ptr<AppState> state;

    explicit State(std::vector<AppSettings::ServiceHook> settingsHooks = {},
                   RelayAccess relay = RelayAccess::standard()) {
        AppState::Parts p;
        p.folder = dir.path();
        p.hostStore = std::make_unique<HostStore>(dir.filePath("hosts.json"));
        p.secrets = secrets;
        p.deviceKey = std::make_shared<Ed25519Key>(Ed25519Key::fromSeed(QByteArray(32, '\x07')));
        p.settings = std::make_unique<AppSettings>(dir.filePath("settings.json"), std::move(settingsHooks));
        p.keys = std::make_unique<KeyStore>(dir.filePath("keys.json"), *secrets);
        p.relay = std::move(relay);
        state = std::make_unique<AppState>(std::move(p));
    }
    QString hostsFile() const { return dir.filePath("hosts.json"); }
    nlohmann::ordered_json hostsJson() const {
        QFile f(hostsFile());
        if (!f.open(QIODevice::ReadOnly)) return nullptr;
        return nlohmann::ordered_json::parse(f.readAll().toStdString());
    }
    QByteArray hostsBytes() const {
        QFile f(hostsFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    HostPtr add(const QString& name, const QString& address = QStringLiteral("10.0.0.1"),
                std::optional<QString> jump = std::nullopt) {
        auto h = std::make_shared<Host>(QStringList{address}, name, QStringLiteral("root"));
        h->jumpHostId = jump;
        nuvrel::test::wait(state->upsert(h));
        return h;
    }
};

struct Window {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    kit::Navigator* nav = new kit::Navigator(window.get());

    // services: what the window provides to its screens (the tabs' page factory), as the root view does.
    explicit Window(kit::Screen* home, QSize size = {900, 700}, AppServicesPtr services = {}) {
        if (services) provideServices(window.get(), std::move(services));
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(nav);
        nav->open(home);
        window->resize(size);
        window->show();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        drain();
    }
};

inline kit::Overlay* topOverlay(QWidget* host) {
    kit::Overlay* top = nullptr;
    for (auto* o : host->findChildren<kit::Overlay*>(Qt::FindDirectChildrenOnly))
        if (o->isOpen()) top = o;
    return top;
}

inline QPushButton* buttonWithText(QWidget* in, const QString& text) {
    for (auto* b : in->findChildren<QPushButton*>())
        if (b->isVisible() && b->text() == kit::escapeMnemonics(text)) return b;
    return nullptr;
}

// Clicks the visible button with `text` in the top dialog; false when there is none.
inline bool answer(QWidget* host, const QString& text) {
    kit::Overlay* o = topOverlay(host);
    if (!o) return false;
    QPushButton* b = buttonWithText(o, text);
    if (!b) return false;
    QTest::mouseClick(b, Qt::LeftButton);
    drain();
    return true;
}

inline QString messageText(QWidget* host) {
    for (auto* bar : host->findChildren<kit::MessageBar*>())
        if (!bar->isClosing()) return bar->text();
    return {};
}

inline const AppLocalizations& l10n() {
    return AppLocalizations::current();
}

// Puts a language in force for the whole interface (widgets retranslate on LanguageChange).
inline void useLanguage(const char* locale) {
    installAppTranslators(QString::fromLatin1(locale));
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        kit::applyTheme(*app, QColor(0x3a, 0x6e, 0xa5), kit::ThemeMode::light);
    drain();
}

// The dark theme with the same accent, for pictures of both looks (useLanguage goes back to light).
inline void darkTheme() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        kit::applyTheme(*app, QColor(0x3a, 0x6e, 0xa5), kit::ThemeMode::dark);
    drain();
}

// Saves a picture of `widget` beside the test executable, under "screenshots/".
inline QString screenshot(QWidget* widget, const QString& name) {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    EXPECT_TRUE(widget->grab().save(path));
    return path;
}

} // namespace hosttest
