// Small building blocks of the host form and its editors: a labelled text field with its note and error
// line, a row of segments of which exactly one is chosen, a switch with a subtitle, and a collapsible
// section, a clickable list row. All texts are shown as plain text.
#pragma once

#include "app/ui/kit/tile.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace hostform {

class TextField : public QWidget {
    Q_OBJECT
  public:
    explicit TextField(QWidget* parent = nullptr);
    void setLabel(const QString& text);
    void setNote(const QString& text); // empty hides it
    void setError(const std::optional<QString>& error);
    QLineEdit* edit() const { return edit_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* noteLabel() const { return note_; }

  private:
    QLabel* label_;
    QLineEdit* edit_;
    QLabel* note_;
    QLabel* error_;
};

// Exactly one of several buttons is chosen; the chosen one is drawn filled.
class Segments : public QWidget {
    Q_OBJECT
  public:
    explicit Segments(int count, QWidget* parent = nullptr);
    void setTexts(const QStringList& texts);
    int current() const;
    void setCurrent(int index);
    QAbstractButton* button(int index) const;

  signals:
    void chosen(int index);

  private:
    void restyle();
    QButtonGroup* group_;
    std::vector<QAbstractButton*> buttons_;
};

class SwitchRow : public QWidget {
    Q_OBJECT
  public:
    explicit SwitchRow(QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& subtitle);
    QCheckBox* box() const { return box_; }
    QLabel* subtitleLabel() const { return subtitle_; }

  private:
    QCheckBox* box_;
    QLabel* subtitle_;
};

// A header with a title, a subtitle and an arrow; a click shows or hides the body.
class Section : public QWidget {
    Q_OBJECT
  public:
    explicit Section(QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& subtitle);
    bool isExpanded() const;
    void setExpanded(bool expanded);
    QAbstractButton* header() const;
    QVBoxLayout* body() const { return bodyLayout_; }

  private:
    QToolButton* header_;
    QLabel* subtitle_;
    QWidget* body_;
    QVBoxLayout* bodyLayout_;
};

// A clickable list row: a title over a subtitle (hidden when empty), room for trailing buttons.
class Row : public kit::Tile {
    Q_OBJECT
  public:
    explicit Row(QWidget* parent = nullptr);
};

// The monospaced font of the platform at the size of the widget's font.
QFont monospaced(const QWidget* like);

} // namespace hostform
