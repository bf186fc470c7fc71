// The rows of a file panel over its controller's listing: name (" →" after links), size, time and, on the
// server's side, the permissions; the selection and the folder under a drag tint their rows.
#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QString>

class PanelController;

class FileListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { name, size, modified, permissions };

    FileListModel(PanelController& controller, bool showModes, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Takes a new listing in (a reset) or just repaints the tints.
    void sync();
    void setDropRow(int row);
    int dropRow() const { return dropRow_; }

  private:
    QPointer<PanelController> controller_;
    bool showModes_;
    uint64_t version_ = 0;
    int rows_ = 0;
    int dropRow_ = -1;
};
