// The strip of extra keys below the terminal: the chosen keys in one or two horizontally scrolling rows,
// with the Ctrl and Alt latches highlighted while armed. It only reports which key was pressed.
#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>
#include <vector>

class QToolButton;

class KeyBar : public QWidget {
    Q_OBJECT
  public:
    static constexpr int rowHeight = 44;

    explicit KeyBar(QWidget* parent = nullptr);
    ~KeyBar() override;

    // Ids without a label in the catalogue are left out; barRows >= 2 with two or more keys: two rows.
    void setKeys(const QStringList& barKeys, int barRows);
    void setLatches(bool ctrl, bool alt);

    // The rows as shown (ids only) and the key buttons, for the terminal screen and tests.
    const QList<QStringList>& rows() const { return rows_; }
    QToolButton* keyButton(const QString& id) const;
    bool ctrlLatch() const { return ctrl_; }
    bool altLatch() const { return alt_; }

  signals:
    void keyPressed(const QString& id);

  private:
    void showLatches();

    QList<QStringList> rows_;
    std::vector<QToolButton*> keys_;
    bool ctrl_ = false;
    bool alt_ = false;
};
