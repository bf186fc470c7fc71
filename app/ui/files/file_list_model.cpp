/*
 * Presents a PanelController's entries as a flat table without copying them. data reads the live
 * entries on each call, while rows_ and version_ record what the views were last told. sync picks
 * the kind of update: a full reset when the listing version or count moved, or a repaint of only
 * the tint roles when just the selection changed. setDropRow tints one folder row during a drag,
 * and every reset clears it.
 */
#include "app/ui/files/file_list_model.h"

#include "app/core/files/panel_controller.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QStyle>

// The first listing is taken in before any view attaches, so rowCount is right from the start.
FileListModel::FileListModel(PanelController& controller, bool showModes, QObject* parent)
    : QAbstractTableModel(parent), controller_(&controller), showModes_(showModes) {
    sync();
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    // Only the invisible root has children. The count is rows_, the size last announced by sync,
    // not the live size. Views therefore learn of new entries only through sync's reset.
    return parent.isValid() ? 0 : rows_;
}

int FileListModel::columnCount(const QModelIndex& parent) const {
    // The permissions column exists only when showModes_ is set. Otherwise there are three columns
    // and that case of data is never asked for.
    return parent.isValid() ? 0 : (showModes_ ? 4 : 3);
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    // The bounds check against the live entries covers a listing that shrank before sync ran.
    // controller_ is a QPointer and turns null once the controller is destroyed.
    if (!controller_ || !index.isValid() || index.row() >= static_cast<int>(controller_->entries().size()))
        return {};
    const FsEntry& e = controller_->entries()[static_cast<size_t>(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case name:
            return e.link ? fspath::displayName(e.name) + QStringLiteral(" →") : fspath::displayName(e.name);
        case size:
            return e.isDir ? QString() : fspath::formatSize(e.size);
        case modified:
            return e.modified ? e.modified->toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
        case permissions:
            return formatMode(e.mode);
        }
        return {};
    case Qt::DecorationRole:
        if (column != name) return {};
        return QApplication::style()->standardIcon(e.isDir ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    case Qt::TextAlignmentRole:
        if (column == size) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::FontRole:
        if (column == permissions) return QFontDatabase::systemFont(QFontDatabase::FixedFont);
        return {};
    case Qt::BackgroundRole: {
        const QPalette palette = QApplication::palette();
        // The drop tint takes priority over the selection tint: the highlight colour at alpha 60
        // of 255. The foreground case below keeps normal text on that row for the same reason.
        if (index.row() == dropRow_) {
            QColor tint = palette.color(QPalette::Highlight);
            tint.setAlpha(60);
            return tint;
        }
        if (controller_->selected().contains(e.path)) return palette.color(QPalette::Highlight);
        return {};
    }
    case Qt::ForegroundRole:
        if (controller_->selected().contains(e.path) && index.row() != dropRow_)
            return QApplication::palette().color(QPalette::HighlightedText);
        return {};
    case Qt::ToolTipRole:
        return column == name ? fspath::displayName(e.path) : QVariant();
    }
    return {};
}

void FileListModel::sync() {
    if (!controller_) return;
    const int count = static_cast<int>(controller_->entries().size());
    // Example: a selection click keeps the version and, say, 12 rows, so only the tint roles
    // repaint. A new listing bumps the version and resets, which also drops any drop row.
    if (controller_->listingVersion() != version_ || count != rows_) {
        beginResetModel();
        version_ = controller_->listingVersion();
        rows_ = count;
        dropRow_ = -1;
        endResetModel();
    } else if (rows_ > 0) {
        emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1),
                         {Qt::BackgroundRole, Qt::ForegroundRole});
    }
}

void FileListModel::setDropRow(int row) {
    if (row == dropRow_) return;
    const int old = dropRow_;
    dropRow_ = row;
    // Both the row losing the tint and the row gaining it repaint. -1 and rows past rows_ are
    // skipped.
    for (int r : {old, row})
        if (r >= 0 && r < rows_)
            emit dataChanged(index(r, 0), index(r, columnCount() - 1), {Qt::BackgroundRole});
}
