#include "app/ui/shell/nuvrel_app.h"

#include "app/l10n/translators.h"
#include "app/state/app_state.h"
#include "app/ui/hosts/hosts_screen.h"
#include "app/ui/import/import_flow.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/navigator_key.h"
#include "app/ui/kit/theme.h"
#include "app/ui/kit/wheel_guard.h"
#include "app/ui/lock/lock_gate.h"
#include "platform/plugins/color_scheme.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStyleHints>
#include <QVBoxLayout>

namespace {

// What the "system" theme shows: the desktop's scheme when it states one, else what the toolkit reports.
kit::Brightness systemLook(QApplication& app, const nuvrel::plugins::ColorScheme* desktop) {
    using Scheme = nuvrel::plugins::ColorScheme::Scheme;
    if (desktop && desktop->scheme() == Scheme::dark) return kit::Brightness::dark;
    if (desktop && desktop->scheme() == Scheme::light) return kit::Brightness::light;
    return kit::systemBrightness(app);
}

// The lock's reset; the arguments live in the coroutine, whatever becomes of the screen that started it.
QCoro::Task<void> forgetAndEnd(AppState* state, std::function<void()> end) {
    co_await state->forgetPinAndPasswords();
    end();
}

} // namespace

NuvrelApp::NuvrelApp(AppState& state, kit::NavigatorKey& navKey, Options options, QWidget* parent)
    : QWidget(parent), state_(state), colorScheme_(options.colorScheme), navigator_(new kit::Navigator) {
    setObjectName(QStringLiteral("nuvrelApp"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    std::function<void()> end =
        options.endProcess ? std::move(options.endProcess) : [] { QCoreApplication::exit(0); };
    LockReset reset = [&state, end] { return forgetAndEnd(&state, end); };
    // Every screen and every dialog over them sits behind the gate.
    gate_ = new LockGate(state_.settings(), state_.pinLock(), std::move(reset), navigator_,
                         std::move(options.gate), this);
    layout->addWidget(gate_);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) kit::installWheelGuard(*app);
    // A light or dark switch of the desktop while the application runs.
    if (colorScheme_)
        connect(colorScheme_, &nuvrel::plugins::ColorScheme::changed, this, &NuvrelApp::applySettings);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this, &NuvrelApp::applySettings);
#endif
    applySettings();
    navigator_->replaceRoot(new HostsScreen(state_));
    // Behind the gate like every other dialog.
    askKeyPassphrasesOver(navigator_, state_);
    navKey.attach(navigator_);
    connect(&state_.settings(), &AppSettings::changed, this, &NuvrelApp::applySettings);
}

void NuvrelApp::applySettings() {
    const AppSettings& s = state_.settings();
    const QString locale = s.locale().value_or(QString());
    if (!localeApplied_ || locale != appliedLocale_) {
        installAppTranslators(locale); // widgets retranslate on LanguageChange
        appliedLocale_ = locale;
        localeApplied_ = true;
    }
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        const QColor accent = QColor::fromRgba(s.accentColor());
        const kit::ThemeMode mode = kit::themeModeFromName(themeModeName(s.themeMode));
        if (mode == kit::ThemeMode::system && colorScheme_) colorScheme_->watch();
        const kit::Brightness system = systemLook(*app, colorScheme_);
        const QPalette next = kit::themePalette(accent, kit::resolveBrightness(mode, system));
        // Only a change of the look is faded, not the first theme nor another setting.
        QPixmap old;
        if (isVisible() && !app->styleSheet().isEmpty() && next != QApplication::palette()) old = grab();
        kit::applyTheme(*app, accent, mode, system);
        if (!old.isNull()) fadeOut(old);
    }
    if (QWidget* w = window()) w->setWindowTitle(QStringLiteral("Nuvrel SSH"));
}

void NuvrelApp::fadeOut(const QPixmap& old) {
    // The new theme is in place at once; the picture of the old one lies over it and fades away.
    for (auto* stale : findChildren<QLabel*>(QStringLiteral("themeFade"), Qt::FindDirectChildrenOnly))
        stale->deleteLater();
    auto* cover = new QLabel(this);
    cover->setObjectName(QStringLiteral("themeFade"));
    cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    cover->setPixmap(old);
    cover->setGeometry(rect());
    auto* effect = new QGraphicsOpacityEffect(cover);
    cover->setGraphicsEffect(effect);
    cover->show();
    cover->raise();
    auto* fade = new QPropertyAnimation(effect, "opacity", cover);
    fade->setObjectName(QStringLiteral("themeFadeAnimation"));
    fade->setDuration(int(themeFadeDuration.count()));
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, cover, &QObject::deleteLater);
    fade->start();
}

StartupErrorView::StartupErrorView(const QString& message, std::function<void()> retry, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("startupError"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(tr("Nuvrel SSH could not start"), this);
    QFont f = title->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.4);
    title->setFont(f);
    auto* text = new QLabel(message, this);
    text->setObjectName(QStringLiteral("startupErrorText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addStretch(1);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    if (retry) {
        auto* again = new QPushButton(tr("Try again"), this);
        again->setObjectName(QStringLiteral("startupRetry"));
        // One load at a time: the button stays off until that load replaces this view.
        connect(again, &QPushButton::clicked, this, [again, retry = std::move(retry)] {
            again->setEnabled(false);
            retry();
        });
        layout->addWidget(again, 0, Qt::AlignHCenter);
    }
    layout->addStretch(2);
}
