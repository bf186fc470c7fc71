/*
 * Builds the settings page as a scrolling column of sections and tiles, where each control writes
 * its own field through set(), an asynchronous settings update that reports a failed save in the
 * message bar. Values flow back one way: each settings change calls sync(), which re-reads every
 * value with the signal-sending combos and slider blocked. Each language, palette or app-state
 * change calls retranslate(), which rewrites the texts and then calls sync(). The app-lock switch,
 * the unlock method and the PIN tile never write settings themselves; they go through runLockFlow,
 * which runs one AppLockFlows step at a time.
 */
#include "app/ui/settings/settings_screen.h"

#include "app/core/base/spawn.h"
#include "app/core/hosts/terminal_themes.h"
#include "app/core/update/desktop_updater.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "app/l10n/texts_common.h"
#include "app/l10n/texts_settings.h"
#include "app/l10n/texts_terminal.h"
#include "app/state/app_state.h"
#include "app/ui/import/keys_screen.h"
#include "app/ui/kit/dialog.h"
#include "app/ui/kit/icons.h"
#include "app/ui/kit/message_bar.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/overlay.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"
#include "app/ui/kit/tile.h"
#include "app/ui/kit/title_bar.h"
#include "app/ui/settings/app_lock_flows.h"
#include "app/ui/settings/diag_screen.h"
#include "app/ui/settings/settings_widgets.h"
#include "app/ui/terminal/agent_help_screen.h"
#include "app/ui/terminal/app_services.h"
#include "app/ui/terminal/key_bar_editor.h"
#include "app/ui/update/update_settings_tiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace {

// Width cap for the page column, in pixels; wider windows leave the extra space beside it.
constexpr int maxPageWidth = 840;
// The item order fixes the indices that retranslate() labels: 0 is automatic, 1 English, 2 Polish.
const QStringList languages = {QStringLiteral("system"), QStringLiteral("en"), QStringLiteral("pl")};
// Modes offered by the alt-scroll dialog; a stored value outside this list is shown as auto.
const QStringList altScrollModes = {QStringLiteral("auto"), QStringLiteral("mouse"), QStringLiteral("tmux"),
                                    QStringLiteral("arrows")};
// Prefix choices; each item's text and its data are the same string.
const QStringList tmuxPrefixes = {QStringLiteral("C-b"), QStringLiteral("C-a"), QStringLiteral("C-Space"),
                                  QStringLiteral("C-s")};

QCheckBox* makeSwitch(QWidget* parent, const char* name) {
    auto* box = new QCheckBox(parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// A frameless combo that sizes itself to its contents, so longer texts after a language change
// widen it.
QComboBox* makeCombo(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setFrame(false);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

// Shows `value` when it is among the items' data, else `fallback`.
void choose(QComboBox* box, const QVariant& value, const QVariant& fallback) {
    int i = box->findData(value);
    // If neither the value nor the fallback is among the items, findData returns -1 and the combo
    // shows no selection.
    if (i < 0) i = box->findData(fallback);
    box->setCurrentIndex(i);
}

// Item label for a lock delay. Zero means immediately, under a minute is shown in seconds, and
// anything else in whole minutes by integer division. So the choices 30, 300 and 900 read as 30
// seconds, 5 minutes and 15 minutes.
QString lockAfterLabel(const SettingsTexts& l, int64_t seconds) {
    if (seconds == 0) return l.lockAfterImmediately();
    if (seconds < 60) return l.lockAfterSeconds(int(seconds));
    return l.lockAfterMinutes(int(seconds / 60));
}

// When the lock closes, as the subtitle says it: what `lockAfter` is now.
QString lockWhen(const SettingsTexts& l, int64_t seconds) {
    if (seconds <= 0) return l.lockWhenLeaving();
    // Seconds are kept when they do not make whole minutes: 45 gives "45 s", 90 gives "90 s" and
    // 300 gives "5 min".
    const QString span = seconds < 60 || seconds % 60 != 0 ? QStringLiteral("%1 s").arg(seconds)
                                                           : QStringLiteral("%1 min").arg(seconds / 60);
    return l.lockWhenAway(span);
}

// Lists each alt-scroll mode as a checkable text button with the current one checked; a click ends
// the dialog with that mode as its answer.
class AltScrollDialog : public kit::Dialog {
  public:
    explicit AltScrollDialog(const QString& current) {
        setObjectName(QStringLiteral("altScrollDialog"));
        const SettingsTexts l;
        setTitle(l.settingsAltScroll());
        for (const QString& mode : altScrollModes) {
            auto* b =
                kit::makeButton(kit::escapeMnemonics(l.altScrollLabel(mode)), kit::ButtonStyle::text, this);
            b->setObjectName(QStringLiteral("altScroll_") + mode);
            b->setCheckable(true);
            b->setChecked(mode == current);
            body()->addWidget(b);
            connect(b, &QPushButton::clicked, this, [this, mode] { finish(mode); });
        }
    }
};

class AboutIcon : public QWidget {
  public:
    explicit AboutIcon(QWidget* parent) : QWidget(parent) { setFixedSize(64, 64); }

  protected:
    // Draws a dark rounded square with the terminal picture inset by 10 px on each side, tinted
    // with the palette's highlight colour.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1E, 0x1E, 0x1E));
        p.drawRoundedRect(rect(), 12, 12);
        kit::drawTerminalPicture(p, QRectF(rect()).adjusted(10, 10, -10, -10),
                                 palette().color(QPalette::Highlight));
    }
};

} // namespace

const QList<int64_t>& SettingsScreen::lockAfterChoices() {
    // Seconds offered for lockAfter; sync() shows the 60 item when the stored value is not one of
    // them.
    static const QList<int64_t> choices = {0, 30, 60, 300, 900};
    return choices;
}

// Builds every section in order and connects each control before the first retranslate(), which
// fills in the texts and then calls sync() for the values.
SettingsScreen::SettingsScreen(AppState& state, std::function<void()> onDeviceKey, QWidget* parent)
    : kit::Screen(parent), state_(state), onDeviceKey_(std::move(onDeviceKey)) {
    setObjectName(QStringLiteral("settingsScreen"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    bar_ = new kit::TitleBar(this);
    title_ = bar_->title();
    root->addWidget(bar_);
    connect(bar_->back(), &QToolButton::clicked, this, [this] {
        if (auto* nav = navigator()) nav->pop();
    });

    // The page sits in a widget-resizable scroll area, so the content follows the viewport width
    // and scrolls vertically.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* area = new QWidget(scroll);
    auto* centre = new QHBoxLayout(area);
    auto* page = new QWidget(area);
    page->setMaximumWidth(maxPageWidth);
    centre->addWidget(page);
    auto* list = new QVBoxLayout(page);
    list->setContentsMargins(0, 0, 0, 24);
    list->setSpacing(0);
    scroll->setWidget(area);
    root->addWidget(scroll, 1);
    AppSettings& s = state_.settings();

    // Appearance
    section(list);
    // Items carry only the language code as data; their texts are set in retranslate().
    language_ = makeCombo(this, "language");
    for (const QString& code : languages)
        language_->addItem(QString(), code);
    languageTile_ = tile(list, language_);
    // activated is sent only for a user's choice, so sync() setting the index never writes back.
    connect(language_, &QComboBox::activated, this, [this](int i) {
        const QString code = language_->itemData(i).toString();
        spawn(set([code](AppSettings& s) { s.language = code; }));
    });
    themeMode_ =
        new Segments({QStringLiteral("system"), QStringLiteral("light"), QStringLiteral("dark")}, this);
    themeMode_->setObjectName(QStringLiteral("themeMode"));
    themeTile_ = tile(list, themeMode_);
    connect(themeMode_, &Segments::chosen, this, [this](const QString& v) {
        // Any segment value other than light or dark maps to system.
        const ThemeMode m = v == QLatin1String("light")  ? ThemeMode::light
                            : v == QLatin1String("dark") ? ThemeMode::dark
                                                         : ThemeMode::system;
        spawn(set([m](AppSettings& s) { s.themeMode = m; }));
    });
    accent_ = new AccentDiscs(this);
    accentTile_ = tile(list, accent_);
    connect(accent_, &AccentDiscs::chosen, this,
            [this](int i) { spawn(set([i](AppSettings& s) { s.accent = i; })); });

    // Terminal
    section(list);
    fontSizeLabel_ = kit::plainLabel({}, this);
    fontSizeLabel_->setObjectName(QStringLiteral("fontSizeLabel"));
    fontSizeLabel_->setContentsMargins(16, 8, 16, 0);
    fontSize_ = new QSlider(Qt::Horizontal, this);
    fontSize_->setObjectName(QStringLiteral("fontSize"));
    // The slider moves in whole points between the settings' limits, one point per step and per
    // page.
    fontSize_->setRange(int(AppSettings::minFontSize), int(AppSettings::maxFontSize));
    fontSize_->setSingleStep(1);
    fontSize_->setPageStep(1);
    fontSize_->setContentsMargins(16, 0, 16, 0);
    list->addWidget(fontSizeLabel_);
    auto* sliderRow = new QHBoxLayout;
    sliderRow->setContentsMargins(16, 0, 16, 8);
    sliderRow->addWidget(fontSize_);
    list->addLayout(sliderRow);
    // valueChanged fires for each point while dragging; the comparison avoids writing a value that
    // is already stored.
    connect(fontSize_, &QSlider::valueChanged, this, [this](int v) {
        if (double(v) != state_.settings().fontSize) spawn(set([v](AppSettings& s) { s.fontSize = v; }));
    });
    colorScheme_ = makeCombo(this, "colorScheme");
    // One item per terminal theme, with its swatch as the icon and its key as the data; the names
    // are set per language in retranslate().
    for (const auto& [key, theme] : terminalThemes())
        colorScheme_->addItem(terminalThemeSwatch(key), {}, key);
    colorScheme_->setIconSize(QSize(43, 16));
    colorSchemeTile_ = tile(list, colorScheme_);
    connect(colorScheme_, &QComboBox::activated, this, [this](int i) {
        const QString key = colorScheme_->itemData(i).toString();
        spawn(set([key](AppSettings& s) { s.terminalTheme = key; }));
    });
    preview_ = new TerminalPreview(s, this);
    list->addWidget(preview_);
    cursor_ = new Segments(
        {QStringLiteral("block"), QStringLiteral("underline"), QStringLiteral("verticalBar")}, this);
    cursor_->setObjectName(QStringLiteral("cursor"));
    cursor_->setTexts({QStringLiteral("█"), QStringLiteral("_"), QStringLiteral("|")});
    cursorTile_ = tile(list, cursor_);
    connect(cursor_, &Segments::chosen, this, [this](const QString& v) {
        const CursorShape c = v == QLatin1String("underline")     ? CursorShape::underline
                              : v == QLatin1String("verticalBar") ? CursorShape::verticalBar
                                                                  : CursorShape::block;
        spawn(set([c](AppSettings& s) { s.cursor = c; }));
    });
    keepAwake_ = makeSwitch(this, "keepAwake");
    keepAwakeTile_ = tile(list, keepAwake_);
    // clicked, unlike toggled, is not emitted by setChecked, so the switches need no blocker in
    // sync().
    connect(keepAwake_, &QCheckBox::clicked, this,
            [this](bool on) { spawn(set([on](AppSettings& s) { s.keepAwake = on; })); });
    altScroll_ = tile(list, nullptr);
    altScroll_->setObjectName(QStringLiteral("altScroll"));
    // Opens the mode dialog; the tile's subtitle shows the current mode, set in sync().
    onClick(altScroll_, [this] { spawn(chooseAltScroll()); });
    tmuxPrefix_ = makeCombo(this, "tmuxPrefix");
    for (const QString& p : tmuxPrefixes)
        tmuxPrefix_->addItem(p, p);
    tmuxTile_ = tile(list, tmuxPrefix_);
    connect(tmuxPrefix_, &QComboBox::activated, this, [this](int i) {
        const QString p = tmuxPrefix_->itemData(i).toString();
        spawn(set([p](AppSettings& s) { s.tmuxPrefix = p; }));
    });
    keyBar_ = makeSwitch(this, "keyBar");
    keyBarTile_ = tile(list, keyBar_);
    connect(keyBar_, &QCheckBox::clicked, this,
            [this](bool on) { spawn(set([on](AppSettings& s) { s.keyBar = on; })); });
    keyBarEditor_ = tile(list, kit::plainLabel(QStringLiteral("›"), this));
    keyBarEditor_->setObjectName(QStringLiteral("keyBarEditor"));
    onClick(keyBarEditor_, [this] {
        if (auto* nav = navigator()) nav->open(new KeyBarEditor(state_));
    });
    push_ = makeSwitch(this, "push");
    pushTile_ = tile(list, push_);
    connect(push_, &QCheckBox::clicked, this,
            [this](bool on) { spawn(set([on](AppSettings& s) { s.push = on; })); });

    // Security
    section(list);
    appLock_ = makeSwitch(this, "appLock");
    appLockTile_ = tile(list, appLock_);
    // Lock changes go through AppLockFlows, which asks for verification first, never straight
    // through set().
    connect(appLock_, &QCheckBox::clicked, this, [this](bool on) {
        sync(); // the switch shows the setting until a flow changes it
        runLockFlow([on](AppLockFlows& flows) { return flows.toggle(on); });
    });
    lockMethod_ = makeCombo(this, "lockMethod");
    lockMethod_->addItem(QString(), QStringLiteral("system"));
    lockMethod_->addItem(QString(), QStringLiteral("pin"));
    lockMethodTile_ = tile(list, lockMethod_);
    connect(lockMethod_, &QComboBox::activated, this, [this](int i) {
        const QString method = lockMethod_->itemData(i).toString();
        // Returns the combo to the stored method while the flow runs, as the lock switch does.
        sync();
        runLockFlow([method](AppLockFlows& flows) { return flows.setMethod(method); });
    });
    changePin_ = tile(list, nullptr);
    changePin_->setObjectName(QStringLiteral("changePin"));
    onClick(changePin_, [this] { runLockFlow([](AppLockFlows& flows) { return flows.changePin(); }); });
    lockAfter_ = makeCombo(this, "lockAfter");
    for (int64_t v : lockAfterChoices())
        lockAfter_->addItem(QString(), QVariant::fromValue<qlonglong>(v));
    lockAfterTile_ = tile(list, lockAfter_);
    connect(lockAfter_, &QComboBox::activated, this, [this](int i) {
        const int64_t v = lockAfter_->itemData(i).toLongLong();
        spawn(set([v](AppSettings& s) { s.lockAfter = v; }));
    });
    deviceKey_ = tile(list, nullptr);
    deviceKey_->setObjectName(QStringLiteral("settingsDeviceKey"));
    onClick(deviceKey_, [this] {
        // The callback is optional; without one, clicking the tile does nothing.
        if (onDeviceKey_) onDeviceKey_();
    });
    importedKeys_ = tile(list, nullptr);
    importedKeys_->setObjectName(QStringLiteral("importedKeys"));
    onClick(importedKeys_, [this] {
        if (auto* nav = navigator()) nav->open(new KeysScreen(state_));
    });
    // Shows information only: it gets no click handler, and its subtitle says where secrets are
    // kept.
    secretsPlace_ = tile(list, nullptr);
    secretsPlace_->setObjectName(QStringLiteral("secretsPlace"));

    // More
    section(list);
    // The update tiles sit in their own sub-layout inside the list, held in updatesSlot_.
    updatesSlot_ = new QVBoxLayout;
    updatesSlot_->setContentsMargins(0, 0, 0, 0);
    updatesSlot_->setSpacing(0);
    list->addLayout(updatesSlot_);
    updatesSlot_->addWidget(new UpdateSettingsTiles(s, DesktopUpdater::instance(), this));
    installAgent_ = tile(list, kit::plainLabel(QStringLiteral("›"), this));
    installAgent_->setObjectName(QStringLiteral("installAgent"));
    onClick(installAgent_, [this] {
        if (auto* nav = navigator()) nav->open(new AgentHelpScreen);
    });
    diagnostics_ = tile(list, kit::plainLabel(QStringLiteral("›"), this));
    diagnostics_->setObjectName(QStringLiteral("diagnostics"));
    onClick(diagnostics_, [this] {
        if (auto* nav = navigator()) nav->open(new DiagScreen(state_));
    });
    about_ = tile(list, nullptr);
    about_->setObjectName(QStringLiteral("about"));
    onClick(about_, [this] { showAbout(); });
    list->addStretch(1);

    // Settings changes refresh only the values. App-state changes redo the texts as well, since
    // the key count and the secrets place come from AppState.
    connect(&s, &AppSettings::changed, this, &SettingsScreen::sync);
    connect(&state_, &AppState::changed, this, &SettingsScreen::retranslate);
    retranslate();
}

SettingsScreen::~SettingsScreen() = default;

// Runs one lock flow on a fresh AppLockFlows. The flag stops a second click from starting another
// flow while the first one's dialogs are open; it is lowered only if the screen still exists after
// the step.
void SettingsScreen::runLockFlow(std::function<QCoro::Task<void>(AppLockFlows&)> step) {
    if (flowRunning_) return; // one flow at a time: its dialogs decide
    flowRunning_ = true;
    // An immediately called coroutine lambda that takes parameters rather than captures.
    // Parameters are copied into the coroutine frame, while captures would live in the lambda
    // object, which is destroyed as soon as the argument expression to spawn ends.
    spawn([](QPointer<SettingsScreen> self,
             std::function<QCoro::Task<void>(AppLockFlows&)> step) -> QCoro::Task<void> {
        // The AppLockFlows lives in the frame for the whole await, with this screen as the context
        // for its dialogs.
        AppLockFlows flows(self, self->state_, self->verifier());
        co_await step(flows);
        if (self) self->flowRunning_ = false;
    }(this, std::move(step)));
}

// Null when no services are attached to this widget, which AppLockFlows treats as having no system
// method.
nuvrel::plugins::UserVerification* SettingsScreen::verifier() const {
    const AppServicesPtr services = servicesOf(this);
    return services ? services->verification : nullptr;
}

// Each heading is recorded in sections_. retranslate() labels them by position from a four-entry
// array, so a fifth section needs a fifth heading there.
QLabel* SettingsScreen::section(QVBoxLayout* into) {
    QLabel* heading = kit::plainLabel({}, this);
    heading->setObjectName(QStringLiteral("settingsSection"));
    heading->setContentsMargins(16, 20, 16, 4);
    QFont f = heading->font();
    f.setWeight(QFont::DemiBold);
    heading->setFont(f);
    into->addWidget(heading);
    sections_.push_back(heading);
    return heading;
}

// The control may be null for tiles that are plain rows or that open something when clicked.
kit::Tile* SettingsScreen::tile(QVBoxLayout* into, QWidget* control) {
    auto* t = new kit::Tile(kit::TileDensity::roomy, this);
    if (control) t->addTrailing(control);
    into->addWidget(t);
    return t;
}

void SettingsScreen::onClick(kit::Tile* tile, std::function<void()> action) {
    tile->setClickable(true);
    connect(tile, &kit::Tile::clicked, this, std::move(action));
}

// Applies one change to the settings. Mounted tells whether the screen outlived the await, so no
// message is shown on a deleted widget. Only failures thrown as std::exception are turned into
// text.
QCoro::Task<void> SettingsScreen::set(std::function<void(AppSettings&)> change) {
    kit::Mounted alive(this);
    QString failure;
    try {
        co_await state_.settings().update(std::move(change));
    } catch (const std::exception& e) {
        failure = describeError(AppLocalizations::current(), e);
    }
    // The value is in force all the same; the user learns that it will not survive a restart.
    if (!failure.isEmpty() && alive) kit::showMessage(this, failure);
}

QCoro::Task<void> SettingsScreen::chooseAltScroll() {
    kit::Mounted alive(this);
    // An unknown stored mode is shown as auto, which matches sync().
    const QString shown = altScrollModes.contains(state_.settings().altScroll) ? state_.settings().altScroll
                                                                               : QStringLiteral("auto");
    // The unique_ptr owns the dialog until showDialog has been called, so an exception before that
    // point frees it.
    auto dialog = std::make_unique<AltScrollDialog>(shown);
    auto answer = kit::showDialog<QString>(this, dialog.get());
    dialog.release(); // owned by its overlay now
    const std::optional<QString> mode = co_await std::move(answer);
    // A dismissed dialog or a closed screen leaves the setting unchanged.
    if (!mode || !alive) co_return;
    const QString m = *mode;
    spawn(set([m](AppSettings& s) { s.altScroll = m; })); // no closure with a text as a co_await temporary
}

// Opens a one-button about dialog without waiting for it; the spawned task does the awaiting.
void SettingsScreen::showAbout() {
    const Texts<CommonTexts, SettingsTexts> l;
    auto dialog = std::make_unique<kit::Dialog>(l.settingsAbout());
    dialog->setObjectName(QStringLiteral("aboutDialog"));
    auto* row = new QHBoxLayout;
    row->addWidget(new AboutIcon(dialog.get()));
    const QString version = QCoreApplication::applicationVersion();
    // When a version is set it follows the name on a second line; otherwise only the name is
    // shown.
    auto* name = kit::plainLabel(version.isEmpty() ? QStringLiteral("Nuvrel SSH")
                                                   : QStringLiteral("Nuvrel SSH\n") + version,
                                 dialog.get());
    name->setObjectName(QStringLiteral("aboutName"));
    row->addWidget(name, 1);
    dialog->body()->addLayout(row);
    dialog->addAnswer(l.commonOk(), kit::ButtonStyle::filled, true);
    spawn(kit::showDialogAny(this, dialog.get()));
    dialog.release();
}

void SettingsScreen::retranslate() {
    const Texts<CommonTexts, TerminalTexts, SettingsTexts> l;
    bar_->setBackText(l.commonBack());
    kit::setPlainText(title_, l.settingsTitle());
    const QString headings[] = {l.settingsAppearance(), l.settingsTerminal(), l.settingsSecurity(),
                                l.settingsMore()};
    // The heading colour comes from the palette's highlight, which is why a palette change also
    // runs retranslate().
    for (size_t i = 0; i < sections_.size(); ++i) {
        kit::setPlainText(sections_[i], headings[i]);
        QPalette p = sections_[i]->palette();
        p.setColor(QPalette::WindowText, palette().color(QPalette::Highlight));
        sections_[i]->setPalette(p);
    }
    // Language names are written in their own language and stay fixed; only the automatic item is
    // translated.
    language_->setItemText(0, l.settingsAuto());
    language_->setItemText(1, QStringLiteral("English"));
    language_->setItemText(2, QStringLiteral("Polski"));
    languageTile_->setTexts(l.settingsLanguage());
    themeMode_->setTexts({l.settingsAuto(), l.themeLight(), l.settingsDark()});
    themeTile_->setTexts(l.settingsTheme());
    accentTile_->setTexts(l.settingsAccent());
    for (int i = 0; i < colorScheme_->count(); ++i)
        colorScheme_->setItemText(i, l.terminalThemeName(colorScheme_->itemData(i).toString()));
    colorSchemeTile_->setTexts(l.settingsColorScheme());
    cursorTile_->setTexts(l.settingsCursor());
    keepAwakeTile_->setTexts(l.settingsKeepAwake(), l.settingsKeepAwakeSub());
    tmuxTile_->setTexts(l.settingsTmuxPrefix(), l.settingsTmuxPrefixSub());
    keyBarTile_->setTexts(l.settingsShowKeyBar(), l.settingsShowKeyBarSub());
    keyBarEditor_->setTexts(l.keyBarTitle(), l.settingsKeyBarSub());
    pushTile_->setTexts(l.settingsPush(), l.settingsPushSub());
    lockMethod_->setItemText(0, l.settingsMethodSystem());
    lockMethod_->setItemText(1, l.settingsMethodPin());
    lockMethodTile_->setTexts(l.settingsUnlockWith());
    changePin_->setTexts(l.settingsChangePin());
    for (int i = 0; i < lockAfter_->count(); ++i)
        lockAfter_->setItemText(i, lockAfterLabel(l, lockAfter_->itemData(i).toLongLong()));
    lockAfterTile_->setTexts(l.settingsLockAfter());
    deviceKey_->setTexts(l.deviceKeyTitle());
    // A missing key store counts as zero keys, and the count is left blank at zero.
    const size_t keys = state_.keys() ? state_.keys()->keys().size() : 0;
    importedKeys_->setTexts(l.settingsImportedKeys(), keys > 0 ? QString::number(keys) : QString());
    secretsPlace_->setTexts(l.settingsSecretsPlace(),
                            state_.secretsInFile() ? l.secretsInFile() : l.secretsInSystemStore());
    installAgent_->setTexts(l.settingsInstallAgent());
    diagnostics_->setTexts(l.diagTitle());
    about_->setTexts(l.settingsAbout());
    // Ends with sync() because some subtitles, such as the lock one, depend on both the texts and
    // the values.
    sync();
}

void SettingsScreen::sync() {
    const AppSettings& s = state_.settings();
    const SettingsTexts l;
    // Only these six controls are blocked; the switches react to clicked, which setChecked does
    // not emit.
    const QSignalBlocker b1(language_), b2(fontSize_), b3(colorScheme_), b4(tmuxPrefix_), b5(lockMethod_),
        b6(lockAfter_);
    choose(language_, s.language, QStringLiteral("system"));
    themeMode_->setChosen(themeModeName(s.themeMode));
    accent_->setChosen(s.accent);
    // The font size in use is rounded for both the label and the slider, so 13.6 shows as 14.
    const double size = s.fontSizeInUse();
    kit::setPlainText(fontSizeLabel_, l.settingsFontSize(int(std::lround(size))));
    // Left alone while the user holds the handle, so the slider does not jump under the pointer
    // mid-drag.
    if (!fontSize_->isSliderDown()) fontSize_->setValue(int(std::lround(size)));
    choose(colorScheme_, s.terminalTheme, QStringLiteral("default"));
    preview_->refresh();
    cursor_->setChosen(cursorShapeName(s.cursor));
    keepAwake_->setChecked(s.keepAwake);
    const QString mode = altScrollModes.contains(s.altScroll) ? s.altScroll : QStringLiteral("auto");
    altScroll_->setTexts(l.settingsAltScroll(),
                         l.altScrollLabel(mode) + QStringLiteral(" · ") + l.settingsAltScrollSub());
    choose(tmuxPrefix_, s.tmuxPrefix, QStringLiteral("C-b"));
    keyBar_->setChecked(s.keyBar);
    push_->setChecked(s.push);
    // Any method other than pin counts as system, both in the subtitle and in the combo.
    const bool pin = s.lockMethod == QLatin1String("pin");
    appLock_->setChecked(s.appLock);
    appLockTile_->setTexts(l.settingsAppLock(),
                           pin ? l.settingsAppLockPinSub()
                               : l.settingsAppLockSystemSub(lockWhen(l, s.lockAfterSeconds())));
    choose(lockMethod_, pin ? QStringLiteral("pin") : QStringLiteral("system"), QStringLiteral("system"));
    // The PIN tile appears only with the lock on and PIN chosen; the delay tile needs only the
    // lock.
    changePin_->setVisible(s.appLock && pin);
    lockAfterTile_->setVisible(s.appLock);
    // A stored delay that is not among the choices, for example 120, shows the 60-second item.
    choose(lockAfter_, QVariant::fromValue<qlonglong>(s.lockAfter), QVariant::fromValue<qlonglong>(60));
}

void SettingsScreen::changeEvent(QEvent* event) {
    // Palette changes matter too, because retranslate() sets the section headings' colour from the
    // highlight.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) retranslate();
    kit::Screen::changeEvent(event);
}
