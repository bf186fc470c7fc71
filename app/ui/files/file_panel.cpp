/*
 * One side of the file manager, built over a PanelController that owns the listing and the
 * selection. The view's own selection, editing, context menu and drops are switched off. Event
 * filters on the view and its viewport send keys, presses and drag starts to the controller. The
 * controller's changed signal drives sync, which updates the path field, the busy bar and the
 * choice between list and message. Rename, new folder, delete and permissions ask a dialog first,
 * then check the panel still exists, then run the Fs call through runGuarded, which reports errors
 * and refreshes. Drags carry a PanelDrag between panels, and desktop drops pass local file paths
 * on.
 */
#include "app/ui/files/file_panel.h"

#include "app/core/base/spawn.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "app/l10n/texts_common.h"
#include "app/l10n/texts_files.h"
#include "app/ui/files/file_dialogs.h"
#include "app/ui/files/file_list_model.h"
#include "app/ui/kit/message_bar.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/popup_menu.h"
#include "app/ui/kit/styles.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

PanelDrag::PanelDrag(PanelController* from, QStringList dragged) : source(from), paths(std::move(dragged)) {
    // The mime type marks the drag as a panel's own. The payload stays empty because the paths
    // travel in the object, which the receiving panel reads through qobject_cast.
    setData(QString::fromLatin1(mimeType), QByteArray());
}

namespace {

QToolButton* toolButton(QWidget* parent, QStyle::StandardPixmap icon, const char* name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(parent->style()->standardIcon(icon));
    b->setAutoRaise(true);
    // Without focus the buttons never take the keyboard away from the list, so its key handling
    // keeps working after a click.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// The small card under the pointer: the one item's name, or how many items.
QPixmap dragCard(const QString& text, const QPalette& palette) {
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    // Width is the text plus 12 px padding on each side, capped at 320. A 100 px name gives a 124
    // px wide card, 14 px taller than a line.
    const QSize size(std::min(metrics.horizontalAdvance(text) + 24, 320), metrics.height() + 14);
    // The card is drawn at twice its logical size with a ratio of 2, so it stays sharp on
    // high-density screens.
    QPixmap card(size * 2);
    card.setDevicePixelRatio(2);
    card.fill(Qt::transparent);
    QPainter p(&card);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(palette.color(QPalette::Mid));
    p.setBrush(palette.color(QPalette::Base));
    // The half-pixel offset puts the 1 px border on pixel centres, so antialiasing does not blur
    // it.
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 6, 6);
    p.setPen(palette.color(QPalette::Text));
    p.setFont(font);
    p.drawText(QRect(12, 0, size.width() - 24, size.height()), Qt::AlignVCenter,
               metrics.elidedText(text, Qt::ElideMiddle, size.width() - 24));
    return card;
}

} // namespace

FilePanel::FilePanel(PanelController& controller, Options options, QWidget* parent)
    : QWidget(parent), controller_(&controller), options_(std::move(options)) {
    setObjectName(options_.server ? QStringLiteral("serverPanel") : QStringLiteral("localPanel"));
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(4);

    auto* header = new QHBoxLayout;
    icon_ = new QLabel(this);
    icon_->setPixmap(style()
                         ->standardIcon(options_.server ? QStyle::SP_DriveNetIcon : QStyle::SP_ComputerIcon)
                         .pixmap(20, 20));
    title_ = kit::plainLabel(options_.title, this);
    title_->setObjectName(QStringLiteral("panelTitle"));
    kit::setTextRole(title_, kit::TextRole::title);
    send_ = toolButton(this, options_.upload ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown, "panelSend");
    newFolder_ = toolButton(this, QStyle::SP_FileDialogNewFolder, "panelNewFolder");
    refresh_ = toolButton(this, QStyle::SP_BrowserReload, "panelRefresh");
    header->addWidget(icon_);
    header->addWidget(title_, 1);
    header->addWidget(send_);
    header->addWidget(newFolder_);
    header->addWidget(refresh_);
    column->addLayout(header);

    auto* pathRow = new QHBoxLayout;
    up_ = toolButton(this, QStyle::SP_FileDialogToParent, "panelUp");
    home_ = toolButton(this, QStyle::SP_DirHomeIcon, "panelHome");
    pathField_ = new QLineEdit(this);
    pathField_->setObjectName(QStringLiteral("panelPath"));
    pathField_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    pathRow->addWidget(up_);
    pathRow->addWidget(home_);
    pathRow->addWidget(pathField_, 1);
    column->addLayout(pathRow);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("panelLoading"));
    // A 0..0 range makes an indeterminate busy bar. Keeping its size while hidden stops the list
    // from shifting each time loading starts or ends.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(3);
    auto policy = progress_->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    progress_->setSizePolicy(policy);
    column->addWidget(progress_);

    content_ = new QStackedLayout;
    view_ = new QTreeView(this);
    view_->setObjectName(QStringLiteral("panelList"));
    view_->setRootIsDecorated(false);
    view_->setUniformRowHeights(true);
    // The controller keeps the selection, and the model paints it through its tint roles, so the
    // view's own selection must stay off. Drops are refused on the view and viewport so they reach
    // the panel's own drag handlers.
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setHeaderHidden(true);
    view_->setTextElideMode(Qt::ElideRight);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    view_->setAcceptDrops(false);
    view_->viewport()->setAcceptDrops(false);
    model_ = new FileListModel(controller, options_.server, this);
    view_->setModel(model_);
    QHeaderView* columns = view_->header();
    columns->setStretchLastSection(false);
    // Name takes the spare width. Size, time and permissions keep fixed widths of 80, 118 and 78
    // px.
    columns->setSectionResizeMode(FileListModel::name, QHeaderView::Stretch);
    columns->setSectionResizeMode(FileListModel::size, QHeaderView::Fixed);
    columns->setSectionResizeMode(FileListModel::modified, QHeaderView::Fixed);
    columns->resizeSection(FileListModel::size, 80);
    columns->resizeSection(FileListModel::modified, 118);
    if (options_.server) {
        columns->setSectionResizeMode(FileListModel::permissions, QHeaderView::Fixed);
        columns->resizeSection(FileListModel::permissions, 78);
    }
    // The filter on the view takes key presses. The filter on the viewport takes mouse presses,
    // moves and releases.
    view_->installEventFilter(this);
    view_->viewport()->installEventFilter(this);
    message_ = kit::plainLabel(QString(), this);
    message_->setObjectName(QStringLiteral("panelMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    content_->addWidget(view_);
    content_->addWidget(message_);
    column->addLayout(content_, 1);

    connect(send_, &QToolButton::clicked, this, [this] {
        if (controller_ && !controller_->selected().isEmpty() && options_.onSend)
            options_.onSend(controller_->selectedPaths(), std::nullopt);
    });
    connect(newFolder_, &QToolButton::clicked, this, &FilePanel::makeFolder);
    connect(refresh_, &QToolButton::clicked, this, [this] {
        if (controller_) spawn(controller_->refresh());
    });
    connect(up_, &QToolButton::clicked, this, [this] {
        if (controller_) spawn(controller_->up());
    });
    connect(home_, &QToolButton::clicked, this, [this] { spawn(goHome()); });
    connect(pathField_, &QLineEdit::returnPressed, this, [this] {
        const QString target = pathField_->text().trimmed();
        if (!controller_ || target.isEmpty()) return;
        // Marks that the next opened notification answers this typed path, so only that failure
        // can reset the field.
        fieldOpenPending_ = true;
        spawn(controller_->open(target));
    });
    connect(&controller, &PanelController::changed, this, &FilePanel::sync);
    connect(&controller, &PanelController::opened, this, [this](bool ok) {
        // A path typed into the field that failed goes back to the folder still shown; other
        // notifications never touch what the user is typing.
        if (!ok && fieldOpenPending_ && controller_ && pathField_->text() != controller_->path())
            pathField_->setText(controller_->path());
        fieldOpenPending_ = false;
    });
    retranslate();
    sync();
}

int FilePanel::dropRow() const {
    return model_->dropRow();
}

void FilePanel::retranslate() {
    const FilesTexts l;
    send_->setToolTip(options_.sendLabel);
    newFolder_->setToolTip(l.sftpNewFolder());
    refresh_->setToolTip(l.sftpRefresh());
    up_->setToolTip(l.sftpUp());
    home_->setToolTip(l.sftpHomeFolder());
}

void FilePanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void FilePanel::sync() {
    if (!controller_) return;
    const PanelController& c = *controller_;
    model_->sync();
    // The field is rewritten only when the controller's path changes. Selection or loading changes
    // leave the user's typing alone.
    if (c.path() != shownPath_) {
        shownPath_ = c.path();
        pathField_->setText(c.path());
    }
    progress_->setVisible(c.loading());
    send_->setEnabled(!c.selected().isEmpty());
    const FilesTexts l;
    // An error replaces the list only when nothing is listed. An empty folder shows its message
    // only once loading is done. An empty list while loading keeps the view with the busy bar.
    if (c.error() && c.entries().empty()) {
        message_->setText(l.sftpFileError(describeError(l.catalogue(), c.error())));
        content_->setCurrentWidget(message_);
    } else if (c.entries().empty() && !c.loading()) {
        message_->setText(l.sftpEmptyFolder());
        content_->setCurrentWidget(message_);
    } else {
        content_->setCurrentWidget(view_);
    }
}

QCoro::Task<void> FilePanel::goHome() {
    QPointer<PanelController> c = controller_;
    if (!c) co_return;
    // The Fs is held through a shared_ptr across the await, so the home lookup can finish even if
    // the controller goes away. The QPointer is checked again before opening.
    std::shared_ptr<Fs> fs = c->sharedFs();
    QString home;
    try {
        home = co_await fs->home();
    } catch (const std::exception& e) {
        // The panel may have been closed during the await. The message is shown only while it is
        // still mounted.
        if (kit::isMounted(this))
            kit::showMessage(this, FilesTexts().sftpFileError(describeError(AppLocalizations::current(), e)));
        co_return;
    }
    if (c) co_await c->open(home);
}

void FilePanel::activate(int row) {
    if (!controller_ || row < 0 || row >= static_cast<int>(controller_->entries().size())) return;
    // Copied rather than referenced, so a listing change cannot leave the entry dangling.
    const FsEntry e = controller_->entries()[static_cast<size_t>(row)];
    // Folders open. Files are sent, just as the Send button sends a one-path selection.
    if (e.isDir)
        spawn(controller_->open(e.path));
    else if (options_.onSend)
        options_.onSend({e.path}, std::nullopt);
}

bool FilePanel::handleKey(QKeyEvent* event) {
    // Auto-repeat is ignored so holding Delete or F5 acts once. Returning false lets the view
    // handle the key itself.
    if (!controller_ || event->isAutoRepeat()) return false;
    PanelController& c = *controller_;
    const int count = static_cast<int>(c.selected().size());
    switch (event->key()) {
    // These keys are consumed even when they do nothing, such as Delete with no selection, so the
    // view never acts on them.
    case Qt::Key_Delete:
        if (count > 0) deleteSelected();
        return true;
    case Qt::Key_F2:
        if (count == 1) renameSelected();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Only a single selection is activated, on the row found by indexOf.
        if (count == 1) activate(c.indexOf(c.selectedPaths().front()));
        return true;
    case Qt::Key_Backspace:
        spawn(c.up());
        return true;
    case Qt::Key_F5:
        spawn(c.refresh());
        return true;
    case Qt::Key_A:
        // Ctrl or Cmd with A selects all. Plain A falls through to the view.
        if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) {
            c.selectAll();
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool FilePanel::handlePress(QMouseEvent* event) {
    if (!controller_) return false;
    const QModelIndex index = view_->indexAt(event->position().toPoint());
    const int row = index.isValid() ? index.row() : -1;
    // Right-click opens the menu on a row or on blank space, which is row -1.
    if (event->button() == Qt::RightButton) {
        showMenu(row, event->globalPosition().toPoint());
        return true;
    }
    if (event->button() != Qt::LeftButton) return false;
    // The press row and position arm a possible drag for MouseMove. A press on blank space arms
    // nothing but is still consumed.
    pressRow_ = row;
    pressPos_ = event->position().toPoint();
    if (row < 0) return true;
    const QString path = controller_->entries()[static_cast<size_t>(row)].path;
    // doubleClick_ pairs presses by path and time. A quick second press on the same entry
    // activates it and disarms the drag.
    if (doubleClick_.press(path, DoubleClick::Clock::now())) {
        pressRow_ = -1;
        activate(row);
        return true;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Shift extends the selection and Ctrl or Cmd toggles. The list then takes focus so keys reach
    // handleKey.
    controller_->select(row, mods & Qt::ShiftModifier, mods & (Qt::ControlModifier | Qt::MetaModifier));
    view_->setFocus(Qt::MouseFocusReason);
    return true;
}

bool FilePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::KeyPress)
        return handleKey(static_cast<QKeyEvent*>(event));
    if (watched != view_->viewport()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: // the second press of a quick pair; our own rule decides
        return handlePress(static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove: {
        auto* move = static_cast<QMouseEvent*>(event);
        // A drag starts once the left button has moved at least startDragDistance, measured as
        // Manhattan length, from the press. Clearing pressRow_ first makes one press start at most
        // one drag.
        if (pressRow_ >= 0 && (move->buttons() & Qt::LeftButton) &&
            (move->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
            const int row = pressRow_;
            pressRow_ = -1;
            startDrag(row);
        }
        // Every move is consumed, so the view never runs its own hover or selection handling.
        return true;
    }
    case QEvent::MouseButtonRelease:
        pressRow_ = -1;
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void FilePanel::startDrag(int row) {
    if (!controller_ || row < 0 || row >= static_cast<int>(controller_->entries().size())) return;
    const FsEntry& e = controller_->entries()[static_cast<size_t>(row)];
    // Dragging a selected row carries the whole selection. An unselected row goes alone and leaves
    // the selection unchanged.
    const QStringList paths =
        controller_->selected().contains(e.path) ? controller_->selectedPaths() : QStringList{e.path};
    auto* data = new PanelDrag(controller_, paths);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const QString label =
        paths.size() == 1 ? controller_->fs().basename(paths.front()) : QString::number(paths.size());
    drag->setPixmap(dragCard(label, palette()));
    // The negative hot spot places the card below and to the right of the pointer.
    drag->setHotSpot(QPoint(-8, -8));
    drag->exec(Qt::CopyAction);
}

bool FilePanel::acceptsDrag(const QMimeData* data) const {
    // A panel's own drag is accepted only from another panel whose controller still exists, and
    // only when onDrag is set. Other data needs URLs and an onSystemDrop handler.
    if (const auto* own = qobject_cast<const PanelDrag*>(data))
        return own->source && own->source != controller_ && options_.onDrag;
    return options_.onSystemDrop && data->hasUrls();
}

int FilePanel::folderRowAt(const QPoint& panelPos) const {
    // Gives -1 while the message is shown, outside the viewport, or over a file row, so drops land
    // in the folder shown.
    if (!controller_ || content_->currentWidget() != view_) return -1;
    const QPoint at = view_->viewport()->mapFrom(this, panelPos);
    if (!view_->viewport()->rect().contains(at)) return -1;
    const QModelIndex index = view_->indexAt(at);
    if (!index.isValid() || index.row() >= static_cast<int>(controller_->entries().size())) return -1;
    return controller_->entries()[static_cast<size_t>(index.row())].isDir ? index.row() : -1;
}

void FilePanel::setHover(bool on, int row) {
    // The row tint goes to the model every time, while the frame repaints only when hover turns on
    // or off.
    model_->setDropRow(row);
    if (hover_ != on) {
        hover_ = on;
        update();
    }
}

void FilePanel::dragEnterEvent(QDragEnterEvent* event) {
    // Entering is checked exactly like moving, so the first position is accepted or refused at
    // once.
    dragMoveEvent(event);
}

void FilePanel::dragMoveEvent(QDragMoveEvent* event) {
    if (!acceptsDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    const bool own = qobject_cast<const PanelDrag*>(event->mimeData()) != nullptr;
    // Only panel drags target a folder row. Desktop drags never tint a row.
    setHover(true, own ? folderRowAt(event->position().toPoint()) : -1);
}

void FilePanel::dragLeaveEvent(QDragLeaveEvent* event) {
    setHover(false, -1);
    event->accept();
}

void FilePanel::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    const bool accepted = acceptsDrag(data);
    // The row is read before the hover is cleared, and the hover is cleared whether or not the
    // drop is taken.
    const int row = folderRowAt(event->position().toPoint());
    setHover(false, -1);
    if (!accepted || !controller_) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (const auto* own = qobject_cast<const PanelDrag*>(data)) {
        // Into the folder under the pointer, or else into the folder shown.
        const QString into =
            row >= 0 ? controller_->entries()[static_cast<size_t>(row)].path : controller_->path();
        options_.onDrag(*own, into);
        return;
    }
    // From the desktop: into the folder shown, whatever row is under the pointer.
    QStringList paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths << url.toLocalFile();
    options_.onSystemDrop(paths);
}

void FilePanel::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!hover_) return;
    QPainter p(this);
    p.setPen(QPen(palette().color(QPalette::Highlight), 2));
    p.setBrush(Qt::NoBrush);
    // Inset by one pixel so the 2 px frame stays inside the widget.
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

QMenu* FilePanel::showMenu(int row, const QPoint& globalPos) {
    if (!controller_) return nullptr;
    PanelController& c = *controller_;
    // Right-clicking an unselected row selects it alone first, so the menu acts on it. On a
    // selected row the selection stays.
    if (row >= 0 && !c.selected().contains(c.entries()[static_cast<size_t>(row)].path)) c.select(row);
    const Texts<CommonTexts, FilesTexts> l;
    const int count = static_cast<int>(c.selected().size());
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("panelMenu"));
    // Each right-click builds a new menu, and deleting it on close keeps them from piling up.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (row >= 0 && c.entries()[static_cast<size_t>(row)].isDir) {
        const QString folder = c.entries()[static_cast<size_t>(row)].path;
        menu->addAction(l.sftpOpen(), this, [this, folder] {
            if (controller_) spawn(controller_->open(folder));
        });
    }
    if (count > 0)
        menu->addAction(kit::escapeMnemonics(options_.sendLabel), this, [this] {
            if (controller_ && options_.onSend) options_.onSend(controller_->selectedPaths(), std::nullopt);
        });
    if (count == 1) menu->addAction(l.sftpRename(), this, &FilePanel::renameSelected);
    if (count == 1 && options_.server)
        menu->addAction(l.sftpPermissions(), this, &FilePanel::editPermissions);
    if (count > 0) menu->addAction(l.commonDelete(), this, &FilePanel::deleteSelected);
    menu->addSeparator();
    menu->addAction(l.sftpNewFolder(), this, &FilePanel::makeFolder);
    menu->addAction(l.sftpRefresh(), this, [this] {
        if (controller_) spawn(controller_->refresh());
    });
    kit::popupInWindow(menu, this, QRect(mapFromGlobal(globalPos), QSize(1, 1)));
    return menu;
}

void FilePanel::guarded(std::function<QCoro::Task<void>()> operation) {
    // Fire-and-forget: the caller does not wait, and runGuarded deals with any failure.
    spawn(runGuarded(std::move(operation)));
}

QCoro::Task<void> FilePanel::runGuarded(std::function<QCoro::Task<void>()> operation) {
    kit::Mounted alive(this);
    QPointer<PanelController> c = controller_;
    try {
        // Only std::exception is caught and shown, and only while the panel is still mounted.
        co_await operation();
    } catch (const std::exception& e) {
        if (alive) {
            const FilesTexts l;
            kit::showMessage(this, l.sftpFileError(describeError(l.catalogue(), e)));
        }
    }
    // The refresh runs after success and failure alike, so a delete that stopped halfway still
    // shows what is left.
    if (c) co_await c->refresh();
}

void FilePanel::renameSelected() {
    if (!controller_) return;
    const std::vector<FsEntry> chosen = controller_->selection();
    if (chosen.size() == 1) spawn(renameTask(chosen.front()));
}

QCoro::Task<void> FilePanel::renameTask(FsEntry entry) {
    kit::Mounted alive(this);
    std::optional<QString> name = co_await askName(this, FilesTexts().sftpRename(), entry.name);
    // Stops if the panel is gone, the dialog was cancelled, the name is unchanged or isSafeName
    // refuses it.
    if (!alive || !controller_ || !name || *name == entry.name || !controller_->fs().isSafeName(*name))
        co_return;
    std::shared_ptr<Fs> fs = controller_->sharedFs();
    // The new path is joined to the folder shown, so the entry is renamed within that folder.
    const QString to = fs->join(controller_->path(), *name);
    // The lambda captures fs and the paths by value, not the panel, so the operation does not
    // depend on the panel staying alive.
    guarded([fs, from = entry.path, to]() { return fs->rename(from, to); });
}

void FilePanel::makeFolder() {
    spawn(makeFolderTask());
}

QCoro::Task<void> FilePanel::makeFolderTask() {
    kit::Mounted alive(this);
    std::optional<QString> name = co_await askName(this, FilesTexts().sftpNewFolder(), {});
    // Same checks as for renaming, without the unchanged-name test, since there is no old name.
    if (!alive || !controller_ || !name || !controller_->fs().isSafeName(*name)) co_return;
    std::shared_ptr<Fs> fs = controller_->sharedFs();
    const QString path = fs->join(controller_->path(), *name);
    guarded([fs, path]() { return fs->mkdir(path); });
}

void FilePanel::deleteSelected() {
    if (!controller_) return;
    std::vector<FsEntry> chosen = controller_->selection();
    if (!chosen.empty()) spawn(deleteTask(std::move(chosen)));
}

QCoro::Task<void> FilePanel::deleteTask(std::vector<FsEntry> entries) {
    kit::Mounted alive(this);
    const bool yes = co_await confirmDelete(this, entries);
    if (!alive || !controller_ || !yes) co_return;
    std::shared_ptr<Fs> fs = controller_->sharedFs();
    // Entries are removed one after another. The first failure stops the rest and runGuarded
    // reports it.
    guarded([fs, entries]() -> QCoro::Task<void> {
        for (const FsEntry& e : entries)
            co_await fs->remove(e.path);
    });
}

void FilePanel::editPermissions() {
    if (!controller_ || !options_.server) return;
    const std::vector<FsEntry> chosen = controller_->selection();
    if (chosen.size() == 1) spawn(permissionsTask(chosen.front()));
}

QCoro::Task<void> FilePanel::permissionsTask(FsEntry entry) {
    kit::Mounted alive(this);
    std::optional<uint32_t> mode = co_await askPermissions(this, entry);
    if (!alive || !controller_ || !mode) co_return;
    std::shared_ptr<Fs> fs = controller_->sharedFs();
    // Only a returned mode reaches chmod. A cancelled dialog returns none and changes nothing.
    guarded([fs, path = entry.path, m = *mode]() { return fs->chmod(path, m); });
}
