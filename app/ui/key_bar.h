// The strip of extra keys below the terminal: the chosen keys in one or two horizontally scrolling rows,
// with the Ctrl and Alt latches highlighted while armed. It only reports which key was pressed.
#pragma once

#include <QStringList>
#include <QWidget>

class KeyBar : public QWidget {
    Q_OBJECT
  public:
    static constexpr int rowHeight = 44;

    explicit KeyBar(QWidget* parent = nullptr);
    ~KeyBar() override;

    // Ids without a label in the catalogue are left out; barRows >= 2 with two or more keys: two rows.
    void setKeys(const QStringList& barKeys, int barRows);
    void setLatches(bool ctrl, bool alt);

  signals:
    void keyPressed(const QString& id);
};
