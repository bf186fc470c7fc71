/*
 * Implements the host list. HostListModel keeps rows_, a snapshot of the non-null AppState::hosts
 * that match the filter, which reload() rebuilds with a full model reset. data() turns a row's
 * host into the texts that the delegate draws. HostRowDelegate paints each fixed-height row from
 * those roles and defines the trailing menu area. HostListView uses that area on mouse release to
 * tell a tap from a menu request. The view also adds space below the last row, and it routes
 * Return/Enter and the context-menu key to the same two signals.
 */
#include "app/ui/hosts/host_list.h"

#include "app/l10n/texts_link.h"
#include "app/state/app_state.h"
#include "app/ui/kit/icons.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <algorithm>

// Fills rows_ at once, so the view sees the hosts before any filter is set.
HostListModel::HostListModel(AppState& state, QObject* parent) : QAbstractListModel(parent), state_(state) {
    reload();
}

int HostListModel::rowCount(const QModelIndex& parent) const {
    // A list model has only top-level rows, so any valid parent has none.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant HostListModel::data(const QModelIndex& index, int role) const {
    // hostAt returns null for an out-of-range row, so a stale index yields an empty value instead
    // of reading past rows_.
    const HostPtr host = hostAt(index.row());
    if (!host || index.parent().isValid()) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return host->name;
    case AddressRole:
        return host->user + QLatin1Char('@') +
               (host->addresses.isEmpty() ? QString() : host->addresses.first());
    case PortRole:
        // For example, port 2222 gives ":2222", which the delegate draws right after the address.
        return host->port == 22 ? QString() : QStringLiteral(":%1").arg(host->port);
    case DetailRole: {
        const LinkTexts l;
        // Agent mode takes precedence over tmux: an agent host shows only the persistent-sessions
        // text, even with tmux on.
        if (host->mode == SessionMode::agent) return l.hostsPersistentSessions();
        return host->tmux ? QStringLiteral("tmux") : QString();
    }
    case AgentRole:
        return host->mode == SessionMode::agent;
    case IdRole:
        return host->id;
    default:
        return {};
    }
}

void HostListModel::setFilter(const QString& text) {
    const QString next = text.trimmed();
    // When the trimmed text is unchanged the reset is skipped. For example, typing a trailing
    // space does not reset the model.
    if (next == filter_) return;
    filter_ = next;
    reload();
}

bool HostListModel::matches(const Host& host) const {
    if (filter_.isEmpty()) return true;
    // The filter matches as a substring anywhere. For example, "db" finds a host named "prod-db"
    // or one whose address is "db1.lan".
    auto has = [this](const QString& s) { return s.contains(filter_, Qt::CaseInsensitive); };
    return has(host.name) || has(host.user) || std::any_of(host.addresses.begin(), host.addresses.end(), has);
}

void HostListModel::reload() {
    // A full reset rather than row inserts and removes, since rows_ is rebuilt from scratch. Any
    // QModelIndex held across reload() becomes invalid.
    beginResetModel();
    rows_.clear();
    for (const auto& h : state_.hosts)
        if (h && matches(*h)) rows_.push_back(h);
    endResetModel();
}

HostPtr HostListModel::hostAt(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)] : nullptr;
}

// ---- Drawing ----

namespace {

constexpr int padding = 16;
constexpr int iconSize = 40;

} // namespace

QRect HostRowDelegate::menuArea(const QRect& row) {
    // The area is 4 px in from the right edge. For example, a row from x 0 to 399 (right() is 399)
    // gives a menu area starting at 399 - 44 - 4 = 351, 44 px wide.
    return QRect(row.right() - menuWidth - 4, row.top(), menuWidth, row.height());
}

QSize HostRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Every row has the same height. This matches setUniformItemSizes in the view and the
    // row-count arithmetic in updateGeometries.
    return QSize(option.rect.width(), rowHeight);
}

void HostRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = option.palette;
    const QRect r = option.rect;
    // Hover, focus and selection share one tint. Focus is stronger (alpha 34 against 20), so the
    // keyboard position stays visible under the mouse.
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus | QStyle::State_Selected)) {
        QColor hover = pal.color(QPalette::Highlight);
        hover.setAlpha(option.state & QStyle::State_HasFocus ? 34 : 20);
        p->fillRect(r, hover);
    }
    const bool agent = index.data(HostListModel::AgentRole).toBool();
    kit::drawModeIcon(*p, QRect(r.left() + padding, r.center().y() - iconSize / 2, iconSize, iconSize), agent,
                      pal);

    const QRect menu = menuArea(r);
    const int textLeft = r.left() + padding + iconSize + padding;
    // The text ends 4 px before the menu area; std::max keeps the width non-negative on very
    // narrow rows.
    const int textWidth = std::max(0, menu.left() - textLeft - 4);
    const QString detail = index.data(HostListModel::DetailRole).toString();

    QFont titleFont = option.font;
    titleFont.setPointSizeF(option.font.pointSizeF() * 1.1);
    titleFont.setWeight(QFont::DemiBold);
    const QFontMetrics tm(titleFont);
    const QFontMetrics bm(option.font);
    const int lines = detail.isEmpty() ? 2 : 3;
    const int blockHeight = tm.height() + bm.height() * (lines - 1);
    int y = r.top() + (r.height() - blockHeight) / 2;

    p->setPen(pal.color(QPalette::WindowText));
    p->setFont(titleFont);
    p->drawText(QRect(textLeft, y, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                tm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    y += tm.height();

    // The port stays visible when the address is cut.
    p->setFont(option.font);
    QColor secondary = pal.color(QPalette::WindowText);
    secondary.setAlpha(170);
    p->setPen(secondary);
    const QString port = index.data(HostListModel::PortRole).toString();
    const int portWidth = port.isEmpty() ? 0 : bm.horizontalAdvance(port);
    const QString address = bm.elidedText(index.data(HostListModel::AddressRole).toString(), Qt::ElideRight,
                                          std::max(0, textWidth - portWidth));
    const int addressWidth = bm.horizontalAdvance(address);
    // The address rect is sized to the measured text, so the port can start exactly where the
    // shortened address ends.
    p->drawText(QRect(textLeft, y, addressWidth + 1, bm.height()), Qt::AlignLeft | Qt::AlignVCenter, address);
    if (!port.isEmpty())
        p->drawText(QRect(textLeft + addressWidth, y, portWidth + 1, bm.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, port);
    y += bm.height();
    if (!detail.isEmpty()) {
        // The agent detail takes the highlight colour and the tmux note the placeholder colour,
        // which matches the icon's agent flag.
        p->setPen(pal.color(agent ? QPalette::Highlight : QPalette::PlaceholderText));
        p->drawText(QRect(textLeft, y, textWidth, bm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    bm.elidedText(detail, Qt::ElideRight, textWidth));
    }

    // The menu handle: three dots.
    p->setPen(Qt::NoPen);
    p->setBrush(pal.color(QPalette::WindowText));
    const QPoint c = menu.center();
    for (int i = -1; i <= 1; ++i)
        p->drawEllipse(QPointF(c.x(), c.y() + i * 6), 2.0, 2.0);
    // Pairs with the save() at the top, so pen, brush and font changes do not carry over into the
    // next row's paint.
    p->restore();
}

// ---- View ----

HostListView::HostListView(QWidget* parent) : QListView(parent) {
    setItemDelegate(new HostRowDelegate(this));
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No selection: a click means open, not select. The current index still tracks the keyboard
    // position for Return and the menu key.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

void HostListView::updateGeometries() {
    QListView::updateGeometries();
    // Room below the last entry, scrolled into like the rows themselves.
    const int rows = model() ? model()->rowCount() : 0;
    const int content = rows * HostRowDelegate::rowHeight;
    // QListView sets its own range in the base call, and this widens it by bottomSpace. For
    // example, 10 rows (720 px) in a 500 px viewport give a maximum of 720 + 96 - 500 = 316.
    verticalScrollBar()->setRange(0, std::max(0, content + bottomSpace - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(HostRowDelegate::rowHeight / 3);
}

void HostListView::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (ignoreRelease_) { // the second click of a double click opens nothing more
        ignoreRelease_ = false;
        return;
    }
    // Only a left-button release acts here; right clicks arrive through contextMenuEvent.
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) return;
    // visualRect and the event position are both in viewport coordinates, so the menu area can be
    // tested directly.
    if (HostRowDelegate::menuArea(visualRect(index)).contains(event->position().toPoint()))
        emit menuRequested(index.row(), event->globalPosition().toPoint());
    else
        emit tapped(index.row());
}

void HostListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Accepting here keeps QListView's own double-click handling from running, and the release
    // that follows is dropped by mouseReleaseEvent.
    ignoreRelease_ = true;
    event->accept();
}

void HostListView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex index = currentIndex();
    // Return and Enter open the current row just as a tap does; every other key keeps QListView's
    // navigation.
    if (index.isValid() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        emit tapped(index.row());
        return;
    }
    QListView::keyPressEvent(event);
}

void HostListView::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Keyboard) { // the menu key: the menu of the current row
        const QModelIndex index = currentIndex();
        // The popup point is the centre of the row's menu area, mapped from viewport to global
        // coordinates, as if the dots had been clicked.
        if (index.isValid())
            emit menuRequested(
                index.row(), viewport()->mapToGlobal(HostRowDelegate::menuArea(visualRect(index)).center()));
        return;
    }
    const QModelIndex index = indexAt(event->pos()); // viewport coordinates
    if (index.isValid()) emit menuRequested(index.row(), event->globalPos());
}
