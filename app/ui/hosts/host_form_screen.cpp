/*
 * Shows the host form page. build() makes the widgets once from the working values in f_ and
 * connects them. retranslate() sets every text and refills the choice lists, and refresh() shows
 * or hides parts and the field errors from f_. Each widget signal writes into f_ before calling
 * refresh(), so f_, not the widgets, is what save() hands to saveHostForm. isChanged() compares
 * against the snapshot the constructor takes, and leave() uses it to decide whether to ask before
 * discarding. After each await, the coroutine handlers check a kit::Mounted guard and stop if the
 * page has gone.
 */
#include "app/ui/hosts/host_form_screen.h"

#include "app/core/base/spawn.h"
#include "app/core/hosts/terminal_themes.h"
#include "app/core/keys/key_store.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "app/l10n/texts_common.h"
#include "app/l10n/texts_hosts.h"
#include "app/l10n/texts_import.h"
#include "app/l10n/texts_link.h"
#include "app/l10n/texts_sessions.h"
#include "app/l10n/texts_settings.h"
#include "app/l10n/texts_terminal.h"
#include "app/state/app_state.h"
#include "app/ui/hosts/host_form_save.h"
#include "app/ui/hosts/host_form_template.h"
#include "app/ui/import/import_flow.h"
#include "app/ui/kit/dialog.h"
#include "app/ui/kit/host_form_widgets.h"
#include "app/ui/kit/icons.h"
#include "app/ui/kit/message_bar.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"
#include "app/ui/kit/title_bar.h"
#include "app/ui/terminal/agent_help_screen.h"
#include "app/ui/terminal/host_form_tunnel.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int pageMargin = 16;
constexpr int fieldSpacing = 12;
constexpr int maxPageWidth = 720;
constexpr int backIconSize = 24;

// The order of the three authentication segments on screen. A segment index maps to a method
// through this array, and authIndex maps back.
constexpr AuthMethod authOrder[] = {AuthMethod::password, AuthMethod::deviceKey, AuthMethod::key};

int authIndex(AuthMethod m) {
    // The position of m in authOrder. A method not in the array gives 3, one past the end.
    return static_cast<int>(std::find(std::begin(authOrder), std::end(authOrder), m) - std::begin(authOrder));
}

// A small box in the theme's background with bars in its foreground and five of its colours.
QIcon themeSwatch(const QString& key) {
    const TerminalTheme* theme = terminalThemeByKey(key);
    // An unknown key falls back to the "default" theme.
    if (!theme) theme = terminalThemeByKey(QStringLiteral("default"));
    constexpr int bar = 6, gap = 1, bars = 6, pad = 3;
    // Width is 3*2 + 6*6 + 5*1 = 47 pixels, height 16. That fits the 48x16 icon size fillThemes
    // sets.
    QPixmap pm(pad * 2 + bars * bar + (bars - 1) * gap, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(128, 128, 128, 160));
    p.setBrush(QColor::fromRgba(theme->background));
    // Half-pixel inset so the antialiased one-pixel outline falls fully inside the pixmap.
    p.drawRoundedRect(QRectF(0.5, 0.5, pm.width() - 1, pm.height() - 1), 4, 4);
    p.setPen(Qt::NoPen);
    // The foreground, then palette entries 1 to 5. Any entry without a value is drawn in the
    // foreground colour.
    const std::optional<uint32_t> colours[bars] = {theme->foreground, theme->palette[1], theme->palette[2],
                                                   theme->palette[3], theme->palette[4], theme->palette[5]};
    for (int i = 0; i < bars; ++i) {
        p.setBrush(QColor::fromRgba(colours[i].value_or(theme->foreground)));
        // Bar i starts at 3 + i*7, so the sixth bar covers x 38 to 43, leaving the right padding
        // before the 47-pixel edge.
        p.drawRect(pad + i * (bar + gap), 3, bar, 10);
    }
    return QIcon(pm);
}

QToolButton* iconButton(QStyle::StandardPixmap icon, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Empties a row layout. Widgets are hidden at once but deleted later, because a remove button's
// clicked handler rebuilds the rows while that button's own signal is still being delivered.
void clearRows(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace

HostFormScreen::HostFormScreen(AppState& state, HostPtr host, QWidget* parent)
    : kit::Screen(parent), state_(state), host_(std::move(host)), f_(HostFormFields::from(host_.get())) {
    setObjectName(QStringLiteral("hostForm"));
    build();
    // Taken before retranslate(). Filling the lists only sets current indexes, which does not emit
    // activated, so f_ is still as HostFormFields::from made it.
    initial_ = hostFormSnapshot(f_, host_.get());
    retranslate();
    // Keys imported or hosts changed elsewhere while the page is open show up in the choices.
    connect(&state_, &AppState::changed, this, [this] {
        fillKeys();
        fillJumps();
        refresh();
    });
}

HostFormScreen::~HostFormScreen() = default;

// Builds the page: a title bar, then a scroll area around a page capped at maxPageWidth. Fields
// get their starting values from f_ before any signal is connected, so setting them writes nothing
// back into f_ and calls no refresh().
void HostFormScreen::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    bar_ = new kit::TitleBar(this);
    barSave_ = kit::makeButton({}, kit::ButtonStyle::text, this);
    barSave_->setObjectName(QStringLiteral("barSave"));
    bar_->addTrailing(barSave_);
    outer->addWidget(bar_);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    page->setMaximumWidth(maxPageWidth);
    auto* holder = new QWidget;
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(page);
    scroll_->setWidget(holder);
    outer->addWidget(scroll_, 1);

    auto* form = new QVBoxLayout(page);
    form->setContentsMargins(pageMargin, pageMargin, pageMargin, pageMargin);
    form->setSpacing(fieldSpacing);

    name_ = new hostform::TextField(page);
    name_->setObjectName(QStringLiteral("name"));
    addr_ = new hostform::TextField(page);
    addr_->setObjectName(QStringLiteral("address"));
    addr_->edit()->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    port_ = new hostform::TextField(page);
    port_->setObjectName(QStringLiteral("port"));
    port_->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    user_ = new hostform::TextField(page);
    user_->setObjectName(QStringLiteral("user"));
    user_->edit()->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    name_->edit()->setText(f_.name);
    addr_->edit()->setText(f_.addr);
    port_->edit()->setText(f_.port);
    user_->edit()->setText(f_.user);
    for (auto* w : {name_, addr_, port_, user_})
        form->addWidget(w);

    // Three segments in authOrder order, starting at the index of f_.auth.
    auth_ = new hostform::Segments(3, page);
    auth_->setObjectName(QStringLiteral("auth"));
    auth_->setCurrent(authIndex(f_.auth));
    form->addWidget(auth_);

    password_ = new hostform::TextField(page);
    password_->setObjectName(QStringLiteral("password"));
    password_->edit()->setEchoMode(QLineEdit::Password);
    form->addWidget(password_);

    keyBox_ = new QWidget(page);
    auto* keyLayout = new QVBoxLayout(keyBox_);
    keyLayout->setContentsMargins(0, 0, 0, 0);
    keyLayout->setSpacing(4);
    keyLabel_ = kit::plainLabel({}, keyBox_);
    key_ = new QComboBox(keyBox_);
    key_->setObjectName(QStringLiteral("key"));
    // The key and jump lists keep a minimum width of 16 characters, and long names in their
    // drop-down views are cut at the right.
    key_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    key_->setMinimumContentsLength(16);
    key_->view()->setTextElideMode(Qt::ElideRight);
    keyError_ = kit::plainLabel({}, keyBox_);
    keyError_->setObjectName(QStringLiteral("keyError"));
    kit::setTextRole(keyError_, kit::TextRole::error);
    kit::reserveLine(keyError_);
    keyError_->hide();
    importKey_ = new QToolButton(keyBox_);
    importKey_->setObjectName(QStringLiteral("importKey"));
    importKey_->setAutoRaise(true);
    importKey_->setCursor(Qt::PointingHandCursor);
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(key_, 1);
    keyRow->addWidget(importKey_);
    keyLayout->addWidget(keyLabel_);
    keyLayout->addLayout(keyRow);
    keyLayout->addWidget(keyError_);
    form->addWidget(keyBox_);

    deviceKeyNote_ = kit::plainLabel({}, page);
    deviceKeyNote_->setWordWrap(true);
    form->addWidget(deviceKeyNote_);

    jumpLabel_ = kit::plainLabel({}, page);
    jump_ = new QComboBox(page);
    jump_->setObjectName(QStringLiteral("jump"));
    jump_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    jump_->setMinimumContentsLength(16);
    jump_->view()->setTextElideMode(Qt::ElideRight);
    jumpNote_ = kit::plainLabel({}, page);
    jumpNote_->setWordWrap(true);
    kit::setTextRole(jumpNote_, kit::TextRole::caption);
    auto* jumpBox = new QVBoxLayout;
    jumpBox->setSpacing(4);
    jumpBox->addWidget(jumpLabel_);
    jumpBox->addWidget(jump_);
    jumpBox->addWidget(jumpNote_);
    form->addLayout(jumpBox);

    agent_ = new hostform::SwitchRow(page);
    agent_->setObjectName(QStringLiteral("agent"));
    agent_->box()->setChecked(f_.mode == SessionMode::agent);
    tmux_ = new hostform::SwitchRow(page);
    tmux_->setObjectName(QStringLiteral("tmux"));
    tmux_->box()->setChecked(f_.tmux);
    agentHelp_ = new QToolButton(page);
    agentHelp_->setObjectName(QStringLiteral("agentHelp"));
    agentHelp_->setText(QStringLiteral("?"));
    agentHelp_->setAutoRaise(true);
    agentHelp_->setCursor(Qt::PointingHandCursor);
    connect(agentHelp_, &QToolButton::clicked, this, [this] {
        if (kit::Navigator* nav = navigator()) nav->open(new AgentHelpScreen);
    });
    auto* agentRow = new QHBoxLayout;
    agentRow->addWidget(agent_, 1);
    agentRow->addWidget(agentHelp_, 0, Qt::AlignVCenter);
    form->addLayout(agentRow);
    form->addWidget(tmux_);

    themeLabel_ = kit::plainLabel({}, page);
    theme_ = new QComboBox(page);
    theme_->setObjectName(QStringLiteral("theme"));
    auto* themeBox = new QVBoxLayout;
    themeBox->setSpacing(4);
    themeBox->addWidget(themeLabel_);
    themeBox->addWidget(theme_);
    form->addLayout(themeBox);

    tunnels_ = new hostform::Section(page);
    tunnels_->setObjectName(QStringLiteral("tunnels"));
    // A separate layout for the rows, so fillForwards() can clear and rebuild them while the add
    // button below stays in place.
    forwardRows_ = new QVBoxLayout;
    forwardRows_->setSpacing(2);
    tunnels_->body()->addLayout(forwardRows_);
    auto* addTunnel = kit::makeButton({}, kit::ButtonStyle::text, tunnels_);
    addTunnel->setObjectName(QStringLiteral("addTunnel"));
    tunnels_->body()->addWidget(addTunnel, 0, Qt::AlignLeft);
    form->addWidget(tunnels_);

    templates_ = new hostform::Section(page);
    templates_->setObjectName(QStringLiteral("templates"));
    // Same arrangement as the tunnel rows, for fillTemplates().
    templateRows_ = new QVBoxLayout;
    templateRows_->setSpacing(2);
    templates_->body()->addLayout(templateRows_);
    auto* addTemplate = kit::makeButton({}, kit::ButtonStyle::text, templates_);
    addTemplate->setObjectName(QStringLiteral("addTemplate"));
    templates_->body()->addWidget(addTemplate, 0, Qt::AlignLeft);
    form->addWidget(templates_);

    trusted_ = new QWidget(page);
    trusted_->setObjectName(QStringLiteral("trustedKey"));
    auto* trustedLayout = new QHBoxLayout(trusted_);
    trustedLayout->setContentsMargins(0, 0, 0, 0);
    auto* trustedTexts = new QVBoxLayout;
    trustedLabel_ = kit::plainLabel({}, trusted_);
    fingerprint_ = kit::plainLabel({}, trusted_);
    fingerprint_->setFont(hostform::monospaced(fingerprint_));
    fingerprint_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fingerprint_->setWordWrap(true);
    trustedTexts->addWidget(trustedLabel_);
    trustedTexts->addWidget(fingerprint_);
    forget_ = kit::makeButton({}, kit::ButtonStyle::text, trusted_);
    forget_->setObjectName(QStringLiteral("forget"));
    trustedLayout->addLayout(trustedTexts, 1);
    trustedLayout->addWidget(forget_);
    form->addWidget(trusted_);

    save_ = kit::makeButton({}, kit::ButtonStyle::filled, page);
    save_->setObjectName(QStringLiteral("save"));
    form->addWidget(save_, 0, Qt::AlignLeft);
    form->addStretch(1);

    // Every change updates the working values and then the page.
    auto text = [this](hostform::TextField* field, QString HostFormFields::*member) {
        connect(field->edit(), &QLineEdit::textChanged, this, [this, member](const QString& t) {
            f_.*member = t;
            refresh();
        });
    };
    text(name_, &HostFormFields::name);
    text(addr_, &HostFormFields::addr);
    text(port_, &HostFormFields::port);
    text(user_, &HostFormFields::user);
    text(password_, &HostFormFields::password);
    connect(auth_, &hostform::Segments::chosen, this, [this](int i) {
        // Clamped so that any index the segments report stays inside authOrder.
        f_.auth = authOrder[std::clamp(i, 0, 2)];
        refresh();
    });
    connect(importKey_, &QToolButton::clicked, this, [this] { spawn(importKey()); });
    connect(key_, &QComboBox::activated, this, [this](int i) {
        // Every key item carries its key id as data. An empty id clears the choice.
        const QString id = key_->itemData(i).toString();
        f_.keyId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
        refresh();
    });
    // "activated" only: a stored jump host that cannot be shown keeps its id unless the user picks.
    connect(jump_, &QComboBox::activated, this, [this](int i) {
        const QString id = jump_->itemData(i).toString();
        f_.jumpId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
        refresh();
    });
    connect(theme_, &QComboBox::activated, this, [this](int i) {
        const QString key = theme_->itemData(i).toString();
        // The first item, "from settings", carries an empty key, so picking it clears f_.theme.
        f_.theme = key.isEmpty() ? std::nullopt : std::optional<QString>(key);
        refresh();
    });
    connect(agent_->box(), &QCheckBox::toggled, this, [this](bool on) {
        f_.mode = on ? SessionMode::agent : SessionMode::plain;
        refresh();
    });
    connect(tmux_->box(), &QCheckBox::toggled, this, [this](bool on) {
        f_.tmux = on;
        refresh();
    });
    // A null forward and index -1 tell the editors to add a new entry rather than change one.
    connect(addTunnel, &QPushButton::clicked, this, [this] { spawn(editForward(nullptr)); });
    connect(addTemplate, &QPushButton::clicked, this, [this] { spawn(editTemplate(-1)); });
    connect(forget_, &QPushButton::clicked, this, &HostFormScreen::forget);
    connect(save_, &QPushButton::clicked, this, [this] { spawn(save()); });
    connect(barSave_, &QPushButton::clicked, this, [this] { spawn(save()); });
    connect(bar_->back(), &QToolButton::clicked, this, [this] { spawn(leave()); });
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Back)}) {
        // WidgetWithChildrenShortcut makes Escape and Back act only while focus is inside this
        // page.
        auto* sc = new QShortcut(keys, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(sc, &QShortcut::activated, this, [this] { spawn(leave()); });
    }
    // Return in any of the text fields saves, as the save buttons do.
    for (auto* f : {name_, addr_, port_, user_, password_})
        connect(f->edit(), &QLineEdit::returnPressed, this, [this] { spawn(save()); });
}

// Sets every text from the current language. It then refills the lists, whose first items and
// theme names are texts too, and refreshes.
void HostFormScreen::retranslate() {
    const Texts<CommonTexts, ImportTexts, TerminalTexts, SessionsTexts, LinkTexts, HostsTexts> l;
    bar_->setBackText(l.commonBack());
    kit::setPlainText(bar_->title(), host_ ? l.hostFormEditTitle() : l.hostFormNewTitle());
    barSave_->setText(kit::escapeMnemonics(l.commonSave()));
    save_->setText(kit::escapeMnemonics(l.commonSave()));
    name_->setLabel(l.commonName());
    addr_->setLabel(l.hostFormAddress());
    port_->setLabel(l.hostFormPort());
    user_->setLabel(l.hostFormUser());
    auth_->setTexts({l.hostFormPassword(), l.hostFormDeviceKey(), l.hostFormKeyFile()});
    password_->setLabel(l.hostFormPassword());
    // Where the password really goes: the secrets file is named as such, never as secure storage.
    password_->setNote(
        host_ ? l.hostFormPasswordKeep()
              : (state_.secretsInFile() ? l.hostFormPasswordInFile() : l.hostFormPasswordStored()));
    kit::setPlainText(keyLabel_, l.hostFormKeyFile());
    key_->setPlaceholderText(l.hostFormNoKey());
    importKey_->setToolTip(l.keyImportTitle());
    importKey_->setAccessibleName(l.keyImportTitle());
    importKey_->setIcon(kit::glyphIcon(kit::Glyph::plus, kit::iconColor(this), backIconSize));
    kit::setPlainText(deviceKeyNote_, l.hostFormDeviceKeyNote());
    kit::setPlainText(jumpLabel_, l.hostFormJump());
    kit::setPlainText(jumpNote_, l.hostFormJumpNote());
    agent_->setTexts(l.hostFormAgent(), l.hostFormAgentSubtitle());
    agentHelp_->setToolTip(l.agentHelpLink());
    agentHelp_->setAccessibleName(l.agentHelpLink());
    tmux_->setTexts(l.hostFormTmux(), l.hostFormTmuxSubtitle());
    kit::setPlainText(themeLabel_, l.hostFormTheme());
    tunnels_->setTexts(l.hostFormTunnels(), l.hostFormTunnelsSubtitle());
    templates_->setTexts(l.hostFormTemplates(), l.hostFormTemplatesSubtitle());
    // The add buttons are locals of build(), so they are found again by object name.
    if (auto* b = tunnels_->findChild<QPushButton*>(QStringLiteral("addTunnel")))
        b->setText(QStringLiteral("+  ") + kit::escapeMnemonics(l.tunnelAddTitle()));
    if (auto* b = templates_->findChild<QPushButton*>(QStringLiteral("addTemplate")))
        b->setText(QStringLiteral("+  ") + kit::escapeMnemonics(l.templateAddTitle()));
    kit::setPlainText(trustedLabel_, l.hostFormTrustedKey());
    forget_->setText(kit::escapeMnemonics(l.hostFormForget()));
    fillKeys();
    fillJumps();
    fillThemes();
    fillForwards();
    fillTemplates();
    refresh();
}

// Makes the freshly imported key the selected one and refills the list so it contains it. Nothing
// changes if the picker gave no key or the page went away meanwhile.
QCoro::Task<void> HostFormScreen::importKey() {
    kit::Mounted alive(this);
    const std::optional<ImportedKey> key = co_await pickAndImportKey(this, state_);
    if (!key || !alive) co_return;
    f_.keyId = key->id;
    fillKeys();
    refresh();
}

// Rebuilds the key list from the key store, naming each item "name (type)" with the key id as
// data. f_.keyId is never changed here.
void HostFormScreen::fillKeys() {
    key_->clear();
    int current = -1;
    if (const KeyStore* keys = state_.keys()) {
        for (const auto& k : keys->keys()) {
            // count() before addItem is the index the item being added will get.
            if (f_.keyId == k.id) current = key_->count();
            key_->addItem(k.name + QStringLiteral(" (") + k.type + QStringLiteral(")"), k.id);
        }
    }
    key_->setCurrentIndex(current); // a key deleted meanwhile shows as no value
}

// Rebuilds the jump list. The first item, "direct", has an empty id, followed by the allowed jump
// hosts. If f_.jumpId is not among them, "direct" is shown while f_.jumpId stays as it is.
void HostFormScreen::fillJumps() {
    jump_->clear();
    jump_->addItem(HostsTexts().hostFormDirect(), QString());
    int current = 0;
    for (const auto& h : jumpChoices()) {
        if (f_.jumpId == h->id) current = jump_->count();
        // The host's name is the item text, and its id is the item data.
        jump_->addItem(h->name, h->id); // combo items are plain text
    }
    jump_->setCurrentIndex(current);
}

void HostFormScreen::fillThemes() {
    const Texts<SettingsTexts, HostsTexts> l;
    theme_->clear();
    theme_->addItem(l.hostFormThemeFromSettings(), QString());
    int current = 0;
    // One item per built-in theme, with its swatch, its localized name and its key as data.
    for (const auto& [key, theme] : terminalThemes()) {
        if (f_.theme == key) current = theme_->count();
        theme_->addItem(themeSwatch(key), l.terminalThemeName(key), key);
    }
    theme_->setIconSize(QSize(48, 16));
    theme_->setCurrentIndex(current);
}

// One row per forward, showing its toString() text. The caption appears only for forwards that do
// not start automatically.
void HostFormScreen::fillForwards() {
    clearRows(forwardRows_);
    const Texts<CommonTexts, HostsTexts> l;
    for (const auto& fw : f_.forwards) {
        auto* row = new hostform::Row(tunnels_);
        row->setObjectName(QStringLiteral("forwardRow"));
        row->setTexts(fw->toString(), fw->autoStart ? QString() : l.hostFormStartedByHand());
        row->titleLabel()->setFont(hostform::monospaced(row));
        auto* remove = iconButton(QStyle::SP_TrashIcon, row);
        remove->setObjectName(QStringLiteral("removeForward"));
        remove->setToolTip(l.commonDelete());
        row->addTrailing(remove);
        // Handlers capture a weak pointer and find the forward in f_.forwards by pointer. A row
        // therefore never keeps a removed forward alive, and the edited record is replaced in
        // place.
        std::weak_ptr<PortForward> weak = fw;
        connect(row, &hostform::Row::clicked, this, [this, weak] {
            if (auto fw = weak.lock()) spawn(editForward(fw));
        });
        connect(remove, &QToolButton::clicked, this, [this, weak] {
            auto fw = weak.lock();
            std::erase(f_.forwards, fw);
            fillForwards();
            refresh();
        });
        forwardRows_->addWidget(row);
    }
}

// One row per template, captured by index. The detail line joins the directory and the command.
// For example, dir "/srv" and cmd "make" give "/srv  $ make", and an empty command is left out.
void HostFormScreen::fillTemplates() {
    clearRows(templateRows_);
    const CommonTexts l;
    for (size_t i = 0; i < f_.templates.size(); ++i) {
        const SessionTemplate& t = f_.templates[i];
        QStringList detail;
        if (t.dir) detail << *t.dir;
        if (t.cmd && !t.cmd->isEmpty()) detail << QStringLiteral("$ ") + *t.cmd;
        auto* row = new hostform::Row(templates_);
        row->setObjectName(QStringLiteral("templateRow"));
        row->setTexts(t.name, detail.join(QStringLiteral("  ")));
        auto* remove = iconButton(QStyle::SP_TrashIcon, row);
        remove->setObjectName(QStringLiteral("removeTemplate"));
        remove->setToolTip(l.commonDelete());
        row->addTrailing(remove);
        const int index = static_cast<int>(i);
        connect(row, &hostform::Row::clicked, this, [this, index] { spawn(editTemplate(index)); });
        connect(remove, &QToolButton::clicked, this, [this, index] {
            // The index was taken when the rows were built, so it is checked against the current
            // list first.
            if (index < static_cast<int>(f_.templates.size()))
                f_.templates.erase(f_.templates.begin() + index);
            fillTemplates();
            refresh();
        });
        templateRows_->addWidget(row);
    }
}

// Shows only the widgets for the chosen authentication and mode. Hidden fields keep their values
// in f_. The trusted key row shows while the edited host has a fingerprint and Forget was not
// pressed.
void HostFormScreen::refresh() {
    password_->setVisible(f_.auth == AuthMethod::password);
    keyBox_->setVisible(f_.auth == AuthMethod::key);
    deviceKeyNote_->setVisible(f_.auth == AuthMethod::deviceKey);
    tmux_->setVisible(f_.mode == SessionMode::plain); // keeps its value while hidden
    templates_->setVisible(f_.mode == SessionMode::agent);
    const bool pinned = host_ && host_->fingerprint && !f_.forgetFingerprint;
    trusted_->setVisible(pinned);
    if (pinned) kit::setPlainText(fingerprint_, *host_->fingerprint);

    // All errors are absent by default. Until a save attempt has failed the checks, every error
    // display is cleared.
    HostFormErrors e;
    if (showErrors_) e = checkHostForm(f_, state_.keys(), AppLocalizations::current());
    addr_->setError(e.addr);
    port_->setError(e.port);
    user_->setError(e.user);
    kit::setPlainText(keyError_, e.key.value_or(QString()));
    keyError_->setVisible(e.key.has_value());
    kit::setInvalid(key_, e.key.has_value());
}

std::vector<HostPtr> HostFormScreen::jumpChoices() const {
    return jumpCandidates(state_, host_.get());
}

bool HostFormScreen::isChanged() const {
    // Any difference in the snapshot text counts as a change, including a change that was later
    // undone by hand only if the text differs.
    return hostFormSnapshot(f_, host_.get()) != initial_;
}

void HostFormScreen::forget() {
    // Only marks f_. refresh() then hides the trusted key row.
    f_.forgetFingerprint = true;
    refresh();
}

// Disables both save buttons while a save is running. save() also returns early while saving_ is
// set.
void HostFormScreen::setSaving(bool saving) {
    saving_ = saving;
    save_->setEnabled(!saving);
    barSave_->setEnabled(!saving);
}

// Returns at once while a save runs or the page is leaving. If the checks fail, it shows the
// errors from now on and moves focus to the first field that needs attention. Otherwise it awaits
// saveHostForm with a copy of f_. A failure leaves the page open with a message; success clears
// the password and dismisses the page.
QCoro::Task<void> HostFormScreen::save() {
    if (saving_ || leaving_) co_return;
    const auto& l = AppLocalizations::current();
    if (const HostFormErrors e = checkHostForm(f_, state_.keys(), l); e.any()) {
        showErrors_ = true;
        refresh();
        // The first field in the form's order that needs the user.
        QWidget* first = e.addr   ? static_cast<QWidget*>(addr_->edit())
                         : e.port ? port_->edit()
                         : e.user ? user_->edit()
                                  : static_cast<QWidget*>(key_);
        scroll_->ensureWidgetVisible(first);
        first->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    setSaving(true);
    kit::Mounted alive(this);
    std::optional<QString> password;
    // An empty password field means no new password, so saveHostForm leaves the stored secret
    // alone.
    if (!f_.password.isEmpty()) password = f_.password;
    std::exception_ptr failure;
    try {
        co_await saveHostForm(state_, host_, f_, std::move(password));
    } catch (...) {
        failure = std::current_exception();
    }
    // If the page went away during the save, no widget is touched.
    if (!alive) co_return;
    setSaving(false);
    if (failure) {
        kit::showMessage(this, describeError(AppLocalizations::current(), failure));
        co_return;
    }
    // Clearing the field also empties f_.password through its textChanged handler.
    password_->edit()->clear();
    // Set before dismiss() so a later back press closes without asking and save() does nothing.
    leaving_ = true;
    dismiss();
}

QCoro::Task<void> HostFormScreen::leave() {
    // Asks nothing when the page is already leaving or nothing differs from the opening snapshot.
    if (leaving_ || !isChanged()) {
        leaving_ = true;
        dismiss();
        co_return;
    }
    kit::Mounted alive(this);
    const bool discard = co_await confirmDiscard();
    if (!discard || !alive) co_return;
    leaving_ = true;
    dismiss();
}

// leave() treats true as the choice to discard the edits.
QCoro::Task<bool> HostFormScreen::confirmDiscard() {
    const HostsTexts l;
    return kit::confirm(this, l.hostFormDiscardTitle(), {}, l.hostFormKeepEditing(), l.hostFormDiscard());
}

QCoro::Task<void> HostFormScreen::editForward(PortForwardPtr forward) {
    // No editor is opened for a page that is no longer shown.
    if (!kit::isMounted(this)) co_return;
    kit::Mounted alive(this);
    PortForwardPtr edited = co_await editTunnel(this, forward);
    if (!alive || !edited) co_return;
    // A null forward, or one no longer in the list, is added at the end instead of replaced.
    auto it = forward ? std::find(f_.forwards.begin(), f_.forwards.end(), forward) : f_.forwards.end();
    if (it != f_.forwards.end())
        *it = edited;
    else
        f_.forwards.push_back(edited); // new, or removed while the editor was open
    fillForwards();
    refresh();
}

QCoro::Task<void> HostFormScreen::editTemplate(int index) {
    if (!kit::isMounted(this)) co_return;
    kit::Mounted alive(this);
    // An index of -1, or one past the list, opens an empty editor for a new template.
    const bool existing = index >= 0 && index < static_cast<int>(f_.templates.size());
    std::optional<SessionTemplate> start;
    if (existing) start = f_.templates[static_cast<size_t>(index)];
    auto edited = co_await ::editTemplate(this, start);
    if (!alive || !edited) co_return;
    // Checked again after the await, since a template may have been removed while the editor was
    // open. In that case the edit is added as a new entry.
    if (existing && index < static_cast<int>(f_.templates.size()))
        f_.templates[static_cast<size_t>(index)] = *edited;
    else
        f_.templates.push_back(*edited);
    fillTemplates();
    refresh();
}

void HostFormScreen::changeEvent(QEvent* event) {
    // A language change re-runs retranslate(), which refills the lists and refreshes the page as
    // well.
    if (event->type() == QEvent::LanguageChange) retranslate();
    kit::Screen::changeEvent(event);
}
