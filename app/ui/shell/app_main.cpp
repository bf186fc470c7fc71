#include "app/ui/shell/app_main.h"

#include "app/core/base/damaged_file.h"
#include "app/core/base/diag.h"
#include "app/core/base/link_filter.h"
#include "app/core/base/spawn.h"
#include "app/core/base/stack_trace.h"
#include "app/core/connect/ssh_shutdown.h"
#include "app/core/desktop/appimage_integration.h"
#include "app/core/desktop/desktop_notifier.h"
#include "app/core/desktop/push.h"
#include "app/core/secrets/secret_errors.h"
#include "app/core/update/desktop_updater.h"
#include "app/core/update/mobile_updater.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "app/state/app_settings.h"
#include "app/state/app_state.h"
#include "app/ui/hosts/hosts_screen.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/navigator_key.h"
#include "app/ui/lock/lock_gate.h"
#include "app/ui/settings/diag_screen.h"
#include "app/ui/shell/nuvrel_app.h"
#include "app/ui/shell/push_taps.h"
#include "app/ui/shell/window_notifier.h"
#include "app/ui/terminal/terminal_screen.h"
#include "app/ui/terminal/terminal_tabs.h"
#include "app/ui/update/update_settings_tiles.h"
#include "platform/engine/engine.h"
#include "platform/plugins/color_scheme.h"
#include "platform/plugins/deep_links.h"
#include "platform/plugins/secure_storage.h"
#include "platform/plugins/url_launcher.h"
#include "platform/plugins/user_verification.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThreadPool>
#include <QTimer>
#include <utility>

namespace {

QtMessageHandler previousHandler = nullptr;

void toolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        const QString stack = stackTop(4, 0);
        Diag::log(QStringLiteral("Qt error: ") + message +
                  (stack.isEmpty() ? QString() : QLatin1Char(' ') + stack));
    }
    if (previousHandler) previousHandler(type, context, message);
}

std::shared_ptr<AppServices> completed(std::shared_ptr<AppServices> given) {
    auto s = given ? std::move(given) : std::make_shared<AppServices>();
    if (!s->terminal.notifier) s->terminal.notifier = std::make_shared<WindowNotifier>();
    s->terminal = s->terminal.completed();
    if (!s->pages) s->pages = makeTerminalScreen;
    return s;
}

std::shared_ptr<AppServices> withVerification(std::shared_ptr<AppServices> s,
                                              nuvrel::engine::Engine& engine) {
    if (!s->verification) s->verification = engine.plugin<nuvrel::plugins::UserVerification>();
    return s;
}

// The settings as the file holds them, read without a change to it (a load would set a damaged file aside).
std::unique_ptr<AppSettings> settingsAsWritten(const QString& folder) {
    const QString file = folder + QStringLiteral("/settings.json");
    auto settings = std::make_unique<AppSettings>(file);
    QFile f(file);
    if (!QFileInfo(f).isFile() || !f.open(QIODevice::ReadOnly)) return settings;
    try {
        settings->readJson(f.readAll().toStdString());
    } catch (const std::exception&) {
        settings = std::make_unique<AppSettings>(file); // unreadable: the defaults
    }
    return settings;
}

} // namespace

AppMain::AppMain(nuvrel::engine::Engine& engine, Options options)
    : QObject(&engine), engine_(engine), options_(std::move(options)),
      services_(withVerification(completed(std::move(options_.services)), engine)),
      navKey_(new kit::NavigatorKey(this)), links_(std::make_unique<LinkFilter>(options_.monotonicUs)) {
    if (!options_.mobileUpdater) options_.mobileUpdater = [] { MobileUpdater::instance(); };
    if (!options_.desktopIntegration) options_.desktopIntegration = AppImageIntegration::run;
}

AppMain::~AppMain() {
    // The engine deletes the views first; connections still open (or opening) end here, before the
    // application object they post to goes.
    joinSshWorkers();
    // So do key derivations and file work still on the pool, and the pool's threads: a thread that outlived
    // this would end after the crypto library's own cleanup at exit and leave its per-thread state behind.
    QThreadPool::globalInstance()->waitForDone(5000);
}

QString AppMain::defaultSupportFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Brendlow/Nuvrel SSH");
}

AppMain* AppMain::start(nuvrel::engine::Engine& engine, Options options) {
    auto* m = new AppMain(engine, std::move(options));
    m->run();
    return m;
}

void AppMain::run() {
    Diag::instance().device = QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::productVersion();
    Diag::log(QStringLiteral("app start"));
    if (!previousHandler) previousHandler = qInstallMessageHandler(toolkitMessage);
    const QString folder = options_.folder.isEmpty() ? defaultSupportFolder() : options_.folder;
    QPointer<AppMain> self(this);
    AppState::Platform platform{engine_.plugin<nuvrel::plugins::SecureStorage>(),
                                engine_.appChannel(QStringLiteral("nuvrelid/hwkey")),
                                // Handed to the settings as they load, so Diag has "diagShipping" from the
                                // start and the updater its schedule.
                                {diagShippingHook(), updaterSettingsHook(DesktopUpdater::instance()),
                                 [](const AppSettings& s) { Push::instance().enabled = s.push; }},
                                options_.keyRetry};
    spawn([](QPointer<AppMain> self, QString folder, AppState::Platform platform) -> QCoro::Task<void> {
        std::unique_ptr<AppState> state;
        std::exception_ptr error;
        try {
            state = co_await AppState::load(folder, platform);
        } catch (const std::exception& e) {
            error = std::current_exception();
            Diag::log(QStringLiteral("start failed: ") + QString::fromUtf8(e.what()));
        }
        if (!self) co_return;
        if (!state) {
            // The screen speaks the user's language and wears the user's theme, as every other one does.
            applyStartupLook(*settingsAsWritten(folder),
                             self->engine_.plugin<nuvrel::plugins::ColorScheme>());
            const QString failure = describeError(AppLocalizations::current(), error);
            // A cause that passes (a busy hardware key, a folder made readable) needs no restart.
            self->engine_.setRootView(new StartupErrorView(
                failure,
                [self] {
                    if (self) self->run();
                },
                self->keepAsideOffer(error)));
            emit self->failed(failure);
            co_return;
        }
        for (SetAsideFile& kept : std::exchange(self->keptAside_, {}))
            state->noteSetAside(std::move(kept));
        self->state_ = std::move(state);
        self->handUpdaterItsHooks();
        NuvrelApp::Options rootOptions;
        rootOptions.gate.lifecycle = self->options_.lifecycle;
        rootOptions.gate.verifier = self->services_->verification;
        rootOptions.endProcess = self->options_.endProcess;
        rootOptions.colorScheme = self->engine_.plugin<nuvrel::plugins::ColorScheme>();
        auto* root = new NuvrelApp(*self->state_, *self->navKey_, std::move(rootOptions));
        self->root_ = root;
        // The desktop's "unlock to see it" notices are stale once the app is open again and shows the news.
        connect(root->lockGate(), &LockGate::lockedChanged, self, [](bool locked) {
            if (!locked)
                spawn(
                    Push::instance().withdrawLocal({{QLatin1String(lockedNoticeKey), QStringLiteral("1")}}));
        });
        provideServices(root, self->services_);
        self->engine_.setRootView(root);
        // Closing the window with several tabs open asks first.
        self->engine_.setCloseHandler([] { return terminalTabsCloseRequested(); });
        // Neither does anything visible here; the integration is not waited for.
        self->options_.mobileUpdater();
        spawn(self->options_.desktopIntegration());
        self->listenForLinks();
        self->listenForTaps();
        emit self->started();
    }(self, folder, platform));
}

StartupErrorOffer AppMain::keepAsideOffer(std::exception_ptr error) {
    StartupErrorOffer offer;
    try {
        std::rethrow_exception(error);
    } catch (const SecretFileError& e) {
        if (e.problem() == SecretFileError::Problem::unwritable) return offer;
        offer.file = e.path();
        offer.holdsDeviceKey = true;
    } catch (const StoreFileUnusable& e) {
        offer.file = e.path();
    } catch (...) {
        return offer;
    }
    // Only what is still there can be kept aside; nothing is ever removed.
    const QFileInfo at(offer.file);
    if (!at.exists() && !at.isSymLink()) return {};
    offer.aside =
        offer.file + QStringLiteral(".damaged-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    offer.keepAside = [self = QPointer<AppMain>(this), file = offer.file, aside = offer.aside] {
        if (!self) return;
        if (QDir().rename(file, aside)) {
            Diag::log(QStringLiteral("%1 kept aside as %2 at the user's choice").arg(file, aside));
            self->keptAside_.push_back(SetAsideFile{file, aside});
        } else {
            Diag::log(QStringLiteral("%1 could not be kept aside as %2").arg(file, aside));
        }
        self->run();
    };
    return offer;
}

void AppMain::handUpdaterItsHooks() {
    auto& updater = DesktopUpdater::instance();
    // An automatic install ends the application: only while nothing but the home screen is shown.
    updater.canInstallNow = [key = QPointer<kit::NavigatorKey>(navKey_)] {
        return !TerminalTabsScreen::current() && key && key->navigator() && key->navigator()->depth() <= 1;
    };
    updater.openUrl = [self = QPointer<AppMain>(this)](const QString& url) {
        auto* launcher = self ? self->engine_.plugin<nuvrel::plugins::UrlLauncher>() : nullptr;
        return launcher && launcher->openUrl(url);
    };
}

void AppMain::listenForLinks() {
    auto* deepLinks = engine_.plugin<nuvrel::plugins::DeepLinks>();
    if (!deepLinks) return;
    deepLinks->subscribe(this, [this](const QString& link) { onLink(link); });
}

void AppMain::listenForTaps() {
    Push& push = Push::instance();
    push.setChannel(engine_.appChannel(QLatin1String(Push::channelName)));
    connect(&push, &Push::tapped, this, [this](const Push::TapData& data) {
        if (!state_ || !root_) return;
        QPointer<AppMain> self(this);
        // Behind the lock a tap waits, as a link does.
        root_->lockGate()->whenUnlocked([self, data] {
            if (self && self->state_) openFromPush(*self->state_, *self->navKey_, data);
        });
    });
    spawn(push.listenForTaps());
}

void AppMain::onLink(const QString& link) {
    if (!state_ || !links_->accept(link)) return;
    QPointer<AppMain> self(this);
    whenReady([self] { return self && self->navKey_->hasNavigator(); },
              [self, link] {
                  if (!self || !self->root_) return;
                  // Behind the lock a link waits: nothing it opens may show before the user is back.
                  self->root_->lockGate()->whenUnlocked([self, link] {
                      if (!self || !self->navKey_->hasNavigator()) return;
                      HostsScreen::pairLink(*self->state_, *self->navKey_->navigator(), link);
                      emit self->linkRouted(link);
                  });
              },
              [self](int ms, std::function<void()> fn) {
                  if (self) QTimer::singleShot(ms, self, std::move(fn));
              });
}
