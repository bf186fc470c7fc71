// The list of saved hosts on the home screen: a model over AppState::hosts in their stored order (never
// sorted), narrowed by a search text, and a view that draws each host as an icon, its name, "user@address"
// with the port when it is not 22, and "persistent sessions" or "tmux". A click on a row is a tap; the
// trailing "⋮" area, the context-menu key and a right click ask for the host's menu.
#pragma once

#include "app/core/hosts/host.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <vector>

class AppState;

class HostListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role {
        AddressRole = Qt::UserRole + 1, // "user@first address" ("user@" when the host has no address)
        PortRole,                       // ":2222", or empty for port 22
        DetailRole,                     // "persistent sessions", "tmux" or empty
        AgentRole,                      // bool
        IdRole,
    };

    explicit HostListModel(AppState& state, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Case-insensitive text looked for in the name, the user and every address; empty shows all.
    void setFilter(const QString& text);
    const QString& filter() const { return filter_; }
    // Reads AppState::hosts again (after every change of the state).
    void reload();
    HostPtr hostAt(int row) const;

  private:
    bool matches(const Host& host) const;

    AppState& state_;
    QString filter_;
    std::vector<HostPtr> rows_;
};

class HostRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    static constexpr int rowHeight = 72;
    static constexpr int menuWidth = 44;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The trailing area of a row's rectangle that opens the menu.
    static QRect menuArea(const QRect& row);
};

class HostListView : public QListView {
    Q_OBJECT
  public:
    // Free space below the last entry, so that the floating button never covers it.
    static constexpr int bottomSpace = 96;

    explicit HostListView(QWidget* parent = nullptr);

  signals:
    void tapped(int row);
    void menuRequested(int row, QPoint globalPos);

  protected:
    void updateGeometries() override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    bool ignoreRelease_ = false;
};
