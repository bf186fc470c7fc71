/*
 * These types build the application's root widget and keep its look in step with the settings.
 * NuvrelApp puts a LockGate around a Navigator whose root is the HostsScreen, so every screen and
 * dialog pushed later sits behind the gate. It then attaches that navigator to the NavigatorKey.
 * applySettings runs once in the constructor and again on each settings change and each desktop or
 * toolkit scheme change. applyStartupLook gives the start-up error screen the same language and
 * theme without a NuvrelApp, and StartupErrorView shows the failure with a retry and a keep-aside
 * offer.
 */
#include "app/ui/shell/nuvrel_app.h"

#include "app/l10n/translators.h"
#include "app/state/app_state.h"
#include "app/ui/hosts/hosts_screen.h"
#include "app/ui/import/import_flow.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/navigator_key.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"
#include "app/ui/kit/theme.h"
#include "app/ui/kit/wheel_guard.h"
#include "app/ui/lock/lock_gate.h"
#include "platform/plugins/color_scheme.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleHints>
#include <QVBoxLayout>

namespace {

// What the "system" theme shows: the desktop's scheme when it states one, else what the toolkit reports.
kit::Brightness systemLook(QApplication& app, const nuvrel::plugins::ColorScheme* desktop) {
    using Scheme = nuvrel::plugins::ColorScheme::Scheme;
    // A scheme stated by the desktop wins. Any other answer falls through to what the toolkit
    // reports.
    if (desktop && desktop->scheme() == Scheme::dark) return kit::Brightness::dark;
    if (desktop && desktop->scheme() == Scheme::light) return kit::Brightness::light;
    return kit::systemBrightness(app);
}

// The lock's reset; the arguments live in the coroutine, whatever becomes of the screen that started it.
QCoro::Task<void> forgetAndEnd(AppState* state, std::function<void()> end) {
    // end runs only after the forget has completed, because it follows the await.
    co_await state->forgetPinAndPasswords();
    end();
}

} // namespace

NuvrelApp::NuvrelApp(AppState& state, kit::NavigatorKey& navKey, Options options, QWidget* parent)
    : QWidget(parent), state_(state), colorScheme_(options.colorScheme), navigator_(new kit::Navigator) {
    setObjectName(QStringLiteral("nuvrelApp"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The default end leaves the event loop with exit code 0.
    std::function<void()> end =
        options.endProcess ? std::move(options.endProcess) : [] { QCoreApplication::exit(0); };
    // Each call of reset starts a new forgetAndEnd task. The state is captured by reference, so it
    // must outlive the gate.
    LockReset reset = [&state, end] { return forgetAndEnd(&state, end); };
    // Every screen and every dialog over them sits behind the gate.
    gate_ = new LockGate(state_.settings(), state_.pinLock(), std::move(reset), navigator_,
                         std::move(options.gate), this);
    layout->addWidget(gate_);
    // The guard is installed only when the core application is a QApplication.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) kit::installWheelGuard(*app);
    // A light or dark switch of the desktop while the application runs.
    if (colorScheme_)
        connect(colorScheme_, &nuvrel::plugins::ColorScheme::changed, this, &NuvrelApp::applySettings);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this, &NuvrelApp::applySettings);
#endif
    // The first apply comes before the hosts screen is made, so that screen is built with the
    // translators and theme already in place.
    applySettings();
    navigator_->replaceRoot(new HostsScreen(state_));
    // Behind the gate like every other dialog.
    askKeyPassphrasesOver(navigator_, state_);
    // Attached after the root is set, so anyone who reaches the navigator through the key finds
    // the hosts screen already there.
    navKey.attach(navigator_);
    connect(&state_.settings(), &AppSettings::changed, this, &NuvrelApp::applySettings);
}

void NuvrelApp::applySettings() {
    const AppSettings& s = state_.settings();
    // A missing locale becomes an empty string. localeApplied_ makes the first call install
    // translators even when that string is empty and matches the initial appliedLocale_.
    const QString locale = s.locale().value_or(QString());
    if (!localeApplied_ || locale != appliedLocale_) {
        installAppTranslators(locale); // widgets retranslate on LanguageChange
        appliedLocale_ = locale;
        localeApplied_ = true;
    }
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        const QColor accent = QColor::fromRgba(s.accentColor());
        const kit::ThemeMode mode = kit::themeModeFromName(themeModeName(s.themeMode));
        // Desktop changes are watched only in the system mode, where the desktop's answer matters.
        if (mode == kit::ThemeMode::system && colorScheme_) colorScheme_->watch();
        const kit::Brightness system = systemLook(*app, colorScheme_);
        const QPalette next = kit::themePalette(accent, kit::resolveBrightness(mode, system));
        // Only a change of the look is faded, not the first theme nor another setting.
        QPixmap old;
        // A grab is taken only when the widget is shown, the application already has a style sheet
        // and the next palette differs from the current one. Any other case applies the theme
        // without a fade.
        if (isVisible() && !app->styleSheet().isEmpty() && next != QApplication::palette()) old = grab();
        kit::applyTheme(*app, accent, mode, system);
        // The fade starts after applyTheme, so the picture of the old look lies over the new one.
        if (!old.isNull()) fadeOut(old);
    }
    // The top-level window's title is set again on every apply. window() is this widget itself
    // when it has no parent.
    if (QWidget* w = window()) w->setWindowTitle(QStringLiteral("Nuvrel SSH"));
}

// This does the same steps as applySettings without the fade or the locale bookkeeping.
// Translators are installed even when there is no QApplication to theme.
void applyStartupLook(const AppSettings& s, nuvrel::plugins::ColorScheme* desktop) {
    installAppTranslators(s.locale().value_or(QString()));
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return;
    const kit::ThemeMode mode = kit::themeModeFromName(themeModeName(s.themeMode));
    if (mode == kit::ThemeMode::system && desktop) desktop->watch();
    kit::applyTheme(*app, QColor::fromRgba(s.accentColor()), mode, systemLook(*app, desktop));
}

void NuvrelApp::fadeOut(const QPixmap& old) {
    // The new theme is in place at once; the picture of the old one lies over it and fades away.
    for (auto* stale : findChildren<QLabel*>(QStringLiteral("themeFade"), Qt::FindDirectChildrenOnly))
        stale->deleteLater();
    auto* cover = new QLabel(this);
    cover->setObjectName(QStringLiteral("themeFade"));
    // The cover lets clicks through, so the new interface can be used during the fade.
    cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    cover->setPixmap(old);
    // The cover is sized once to the widget, and it is not resized if the window changes during
    // the fade.
    cover->setGeometry(rect());
    auto* effect = new QGraphicsOpacityEffect(cover);
    cover->setGraphicsEffect(effect);
    cover->show();
    cover->raise();
    // The effect and the animation are both children of the cover, so deleting the cover when the
    // fade finishes removes all three.
    auto* fade = new QPropertyAnimation(effect, "opacity", cover);
    fade->setObjectName(QStringLiteral("themeFadeAnimation"));
    fade->setDuration(int(themeFadeDuration.count()));
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, cover, &QObject::deleteLater);
    fade->start();
}

StartupErrorView::StartupErrorView(const QString& message, std::function<void()> retry,
                                   StartupErrorOffer offer, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("startupError"));
    setAutoFillBackground(true);
    // A column of a readable width, centred; a long text scrolls rather than being cut.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* area = new QWidget(scroll);
    auto* rows = new QVBoxLayout(area);
    rows->setContentsMargins(24, 24, 24, 24);
    auto* row = new QHBoxLayout;
    auto* column = new QWidget(area);
    // The column is at most 560 px wide. The stretches around it divide the free width 1 : 8 : 1.
    column->setMaximumWidth(560);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto* title = kit::plainLabel(tr("Nuvrel SSH could not start"), column);
    title->setObjectName(QStringLiteral("startupErrorTitle"));
    kit::setTextRole(title, kit::TextRole::title);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    auto* text = kit::plainLabel(message, column);
    text->setObjectName(QStringLiteral("startupErrorText"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Without an alignment in the layout a wrapped label gets the height of all its lines.
    layout->addWidget(title);
    layout->addWidget(text);
    QPushButton* again = nullptr;
    // Without a retry function there is no button, and addOffer receives a null retry.
    if (retry) {
        again = kit::makeButton(tr("Try again"), kit::ButtonStyle::filled, column);
        again->setObjectName(QStringLiteral("startupRetry"));
        // One load at a time: the button stays off until that load replaces this view.
        connect(again, &QPushButton::clicked, this, [again, retry = std::move(retry)] {
            // The button is disabled before retry runs, so a second click cannot start another
            // load while the first is under way.
            again->setEnabled(false);
            retry();
        });
        layout->addWidget(again, 0, Qt::AlignHCenter);
    }
    if (offer.keepAside) addOffer(column, layout, again, std::move(offer));
    row->addStretch(1);
    row->addWidget(column, 8);
    row->addStretch(1);
    // The stretches above and below (1 and 2) set the column a little above the vertical centre.
    rows->addStretch(1);
    rows->addLayout(row);
    rows->addStretch(2);
    scroll->setWidget(area);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
}

void StartupErrorView::addOffer(QWidget* column, QVBoxLayout* layout, QWidget* retry,
                                StartupErrorOffer offer) {
    auto* keep =
        kit::makeButton(tr("Keep the damaged file aside and start"), kit::ButtonStyle::outlined, column);
    keep->setObjectName(QStringLiteral("startupKeepAside"));
    layout->addWidget(keep, 0, Qt::AlignHCenter);
    // Asked first, in place: what the start without the file costs.
    auto* question = new QWidget(column);
    question->setObjectName(QStringLiteral("startupKeepAsideQuestion"));
    auto* q = new QVBoxLayout(question);
    q->setContentsMargins(0, 0, 0, 0);
    q->setSpacing(16);
    // Only the file's name, its folder in native separators, and the name of the aside copy are
    // shown.
    const QFileInfo file(offer.file);
    const QString name = file.fileName();
    const QString folder = QDir::toNativeSeparators(file.absolutePath());
    const QString aside = QFileInfo(offer.aside).fileName();
    auto* cost = kit::plainLabel(
        offer.holdsDeviceKey
            ? tr("“%1” in the folder “%2” holds this device's key, the saved passwords and the app lock. "
                 "Started "
                 "without it, the app makes a new device key: every server that let this device in must be "
                 "paired again, and the passwords entered again. The file is not deleted: it is kept beside "
                 "it "
                 "as “%3”, and the app starts without it.")
                  .arg(name, folder, aside)
            : tr("The app starts without “%1” in the folder “%2”: what it holds is not shown. The file is "
                 "not "
                 "deleted: it is kept beside it as “%3”.")
                  .arg(name, folder, aside),
        question);
    cost->setObjectName(QStringLiteral("startupKeepAsideText"));
    cost->setWordWrap(true);
    auto* answers = new QHBoxLayout;
    answers->addStretch(1);
    auto* cancel = kit::makeButton(tr("Cancel"), kit::ButtonStyle::text, question);
    cancel->setObjectName(QStringLiteral("startupKeepAsideCancel"));
    auto* confirm =
        kit::makeButton(tr("Keep it aside and start"),
                        offer.holdsDeviceKey ? kit::ButtonStyle::danger : kit::ButtonStyle::filled, question);
    confirm->setObjectName(QStringLiteral("startupKeepAsideConfirm"));
    answers->addWidget(cancel);
    answers->addWidget(confirm);
    answers->addStretch(1);
    q->addWidget(cost);
    q->addLayout(answers);
    // The question stays hidden until Keep is clicked.
    question->hide();
    layout->addWidget(question);
    // Showing the question hides Keep and Try again, and Cancel brings them back. Retry may be
    // null, so it is checked.
    const auto ask = [keep, retry, question, cancel](bool on) {
        keep->setVisible(!on);
        if (retry) retry->setVisible(!on);
        question->setVisible(on);
        // The safe answer holds the focus: Enter or Space alone never starts without the file.
        (on ? static_cast<QWidget*>(cancel) : keep)->setFocus(Qt::OtherFocusReason);
    };
    connect(keep, &QPushButton::clicked, this, [ask] { ask(true); });
    connect(cancel, &QPushButton::clicked, this, [ask] { ask(false); });
    // Both answers are disabled before keepAside runs, so a second click cannot try the rename and
    // restart twice.
    connect(confirm, &QPushButton::clicked, this, [confirm, cancel, keepAside = std::move(offer.keepAside)] {
        confirm->setEnabled(false);
        cancel->setEnabled(false);
        keepAside();
    });
}
