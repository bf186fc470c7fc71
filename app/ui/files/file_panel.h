// One file panel: the header with the send, "New folder" and "Refresh" buttons, the path row, the listing
// and its keys, clicks, drags, drops and context menu, and the guarded rename, new folder, delete and
// permissions actions. It transfers nothing itself: sends go to onSend, drags between panels to onDrag,
// files dropped from the desktop to onSystemDrop (the server's panel only).
#pragma once

#include "app/core/files/panel_controller.h"

#include <QMimeData>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class FileListModel;
class QLabel;
class QLineEdit;
class QProgressBar;
class QStackedLayout;
class QToolButton;
class QTreeView;

// What a drag between panels carries: the panel it came from and the dragged paths.
class PanelDrag : public QMimeData {
    Q_OBJECT
  public:
    static constexpr const char* mimeType = "application/x-nuvrel-panel-drag";
    PanelDrag(PanelController* source, QStringList paths);
    QPointer<PanelController> source;
    QStringList paths;
};

class FilePanel : public QWidget {
    Q_OBJECT
  public:
    struct Options {
        QString title;
        QString sendLabel;
        bool upload = true;  // which way the send arrow points
        bool server = false; // the server's side: a server icon, the permissions column and item
        std::function<void(const QStringList& paths, std::optional<QString> intoDir)> onSend;
        std::function<void(const PanelDrag& drag, const QString& intoDir)> onDrag;
        std::function<void(const QStringList& localPaths)> onSystemDrop; // empty: desktop drops refused
    };

    FilePanel(PanelController& controller, Options options, QWidget* parent = nullptr);

    PanelController* controller() const { return controller_; }
    QTreeView* view() const { return view_; }
    QLineEdit* pathField() const { return pathField_; }
    QToolButton* sendButton() const { return send_; }
    QLabel* messageLabel() const { return message_; }
    bool dragHovering() const { return hover_; }
    int dropRow() const;

    // The actions of the menu and the keys.
    void activate(int row);
    void renameSelected();
    void makeFolder();
    void deleteSelected();
    void editPermissions();
    // Shows the context menu for the row at a viewport position (-1: the empty area); returns it shown.
    class QMenu* showMenu(int row, const QPoint& globalPos);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void sync();
    void retranslate();
    bool handleKey(QKeyEvent* event);
    bool handlePress(QMouseEvent* event);
    void startDrag(int row);
    bool acceptsDrag(const QMimeData* data) const;
    int folderRowAt(const QPoint& panelPos) const;
    void setHover(bool on, int row);
    void guarded(std::function<QCoro::Task<void>()> operation);
    QCoro::Task<void> runGuarded(std::function<QCoro::Task<void>()> operation);
    QCoro::Task<void> renameTask(FsEntry entry);
    QCoro::Task<void> makeFolderTask();
    QCoro::Task<void> deleteTask(std::vector<FsEntry> entries);
    QCoro::Task<void> permissionsTask(FsEntry entry);
    QCoro::Task<void> goHome();

    QPointer<PanelController> controller_;
    Options options_;
    FileListModel* model_;
    QLabel* icon_;
    QLabel* title_;
    QToolButton* send_;
    QToolButton* newFolder_;
    QToolButton* refresh_;
    QToolButton* up_;
    QToolButton* home_;
    QLineEdit* pathField_;
    QProgressBar* progress_;
    QStackedLayout* content_;
    QTreeView* view_;
    QLabel* message_;
    QString shownPath_;
    bool fieldOpenPending_ = false;
    DoubleClick doubleClick_;
    int pressRow_ = -1;
    QPoint pressPos_;
    bool hover_ = false;
};
