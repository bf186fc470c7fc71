/*
 * Lists the imported keys with a copy and delete menu on each row and a floating import button in
 * the lower right. Every change of the application state, and every language change, throws the
 * rows away and rebuilds them from the key store, so each row holds a copy of its key. The import
 * button is a child of the screen outside the column, placed by hand on every rebuild and resize;
 * the column's large bottom margin keeps the last row clear of it.
 */
#include "app/ui/import/keys_screen.h"

#include "app/core/base/spawn.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "app/l10n/texts_common.h"
#include "app/l10n/texts_import.h"
#include "app/state/app_state.h"
#include "app/ui/import/import_flow.h"
#include "app/ui/kit/dialog.h"
#include "app/ui/kit/icons.h"
#include "app/ui/kit/message_bar.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/popup_menu.h"
#include "app/ui/kit/styles.h"

#include <QClipboard>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int keyIconSize = 24;
constexpr int fabMargin = 16;
constexpr int roomBelowList = 96; // the floating button never covers the last row
} // namespace

KeysScreen::KeysScreen(AppState& state, QWidget* parent) : importui::Page(parent), state_(state) {
    setObjectName(QStringLiteral("keysScreen"));
    // Added to no layout: placeImportButton sets its position.
    import_ = kit::makeButton({}, kit::ButtonStyle::filled, this);
    import_->setObjectName(QStringLiteral("importKey"));
    connect(import_, &QPushButton::clicked, this, [this] { spawn(pickAndImportKey(this, state_)); });
    // Any state change rebuilds the whole list, including the texts.
    connect(&state_, &AppState::changed, this, [this] { rebuild(); });
    rebuild();
}

void KeysScreen::rebuild() {
    const ImportTexts l;
    // Title and button text are set here rather than in the constructor, so a language change
    // renews them together with the rows.
    kit::setPlainText(title(), l.keysTitle());
    import_->setText(QStringLiteral("+  ") + kit::escapeMnemonics(l.keyImportTitle()));
    clearColumn();
    int at = 0;
    // The explanation of key files always comes first, before any key rows.
    auto* about = kit::plainLabel(keyFileTextFor(state_), this);
    about->setObjectName(QStringLiteral("keyFileText"));
    about->setWordWrap(true);
    about->setContentsMargins(4, 8, 4, 8);
    column()->insertWidget(at++, about);
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Without a key store the list is empty and only the explanation is shown.
    const std::vector<ImportedKey> keys = state_.keys() ? state_.keys()->keys() : std::vector<ImportedKey>{};
    for (const ImportedKey& key : keys) {
        auto* row = new QFrame(this);
        row->setObjectName(QStringLiteral("key"));
        // Records on the row which key it shows.
        row->setProperty("keyId", key.id);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(4, 8, 4, 8);
        h->setSpacing(12);
        auto* icon = new QLabel(row);
        icon->setPixmap(
            kit::glyphIcon(kit::Glyph::key, kit::iconColor(this), keyIconSize).pixmap(keyIconSize));
        h->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = kit::plainLabel(key.name, row);
        name->setObjectName(QStringLiteral("name"));
        auto* detail = kit::plainLabel(key.type + QLatin1Char('\n') + key.fp, row);
        detail->setObjectName(QStringLiteral("detail"));
        detail->setFont(mono);
        detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(name);
        texts->addWidget(detail);
        h->addLayout(texts, 1);
        auto* more = new QToolButton(row);
        more->setObjectName(QStringLiteral("keyMenu"));
        more->setText(QStringLiteral("⋮"));
        more->setAutoRaise(true);
        more->setAccessibleName(key.name);
        // The key is copied into the handler, so the menu acts on the key as it was when the row
        // was built, even if the list has been rebuilt since.
        connect(more, &QToolButton::clicked, this, [this, key, more] {
            QMenu* menu = makeKeyMenu(key, this);
            // The menu deletes itself on close, so each click makes a fresh one.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            kit::popupInWindow(menu, more, more->rect());
        });
        h->addWidget(more, 0, Qt::AlignTop);
        column()->insertWidget(at++, row);
    }
    // Replaces the page's bottom margin of 16 with room for the floating button.
    column()->setContentsMargins(16, 0, 16, roomBelowList);
    placeImportButton();
}

QMenu* KeysScreen::makeKeyMenu(const ImportedKey& key, QWidget* parent) {
    const Texts<CommonTexts, ImportTexts> l;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("keyMenu"));
    QAction* copy = menu->addAction(kit::escapeMnemonics(l.keysCopyPublic()));
    copy->setData(QStringLiteral("copy"));
    connect(copy, &QAction::triggered, this, [this, key] {
        // An authorized_keys line: the public key and the key's name as its comment.
        QGuiApplication::clipboard()->setText(key.pub + QLatin1Char(' ') + key.name);
        // Confirms the copy with a message, since the clipboard change is not visible otherwise.
        kit::showMessage(this, CommonTexts().commonCopied());
    });
    QAction* remove = menu->addAction(kit::escapeMnemonics(l.commonDelete()));
    remove->setData(QStringLiteral("delete"));
    // The confirmation runs as a detached coroutine so the menu's handler returns at once.
    connect(remove, &QAction::triggered, this, [this, key] { spawn(confirmDelete(key)); });
    return menu;
}

QCoro::Task<void> KeysScreen::confirmDelete(ImportedKey key) {
    // Checked after each await, since the screen may be gone by the time the answer or the removal
    // completes.
    kit::Mounted alive(this);
    const Texts<CommonTexts, ImportTexts> l;
    const bool sure = co_await kit::confirm(this, l.keysDeleteTitle(key.name), l.keysDeleteText(),
                                            l.commonCancel(), l.commonDelete());
    // A cancelled dialog or a vanished screen ends here with nothing removed.
    if (!sure || !alive) co_return;
    std::exception_ptr failure;
    try {
        // The error is caught and kept, then shown after the handler has finished.
        co_await state_.removeKey(key);
    } catch (...) {
        failure = std::current_exception();
    }
    // Only a failure is reported here; a successful removal shows no message.
    if (failure && alive) kit::showMessage(this, describeError(AppLocalizations::current(), failure));
}

void KeysScreen::placeImportButton() {
    import_->adjustSize();
    // Keeps the button 16 pixels from the right and bottom edges: with a screen width of 400 and a
    // button width of 120, x is 400 - 120 - 16 = 264.
    import_->move(width() - import_->width() - fabMargin, height() - import_->height() - fabMargin);
    // Lifts it above the scroll area, which was created earlier and would otherwise cover it.
    import_->raise();
}

void KeysScreen::changeEvent(QEvent* event) {
    // The rebuild re-reads every text; the base then renews the back button.
    if (event->type() == QEvent::LanguageChange) rebuild();
    importui::Page::changeEvent(event);
}

void KeysScreen::resizeEvent(QResizeEvent* event) {
    importui::Page::resizeEvent(event);
    // Runs after every resize so the button follows the bottom right corner.
    placeImportButton();
}
