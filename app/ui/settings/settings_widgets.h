// The small pieces of the settings page: the sample terminal output in the chosen scheme and font size,
// a colour scheme's swatch, the accent discs, a row of segments, and a tile (title, subtitle, control).
#pragma once

#include <QFrame>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class AppSettings;
class QAbstractButton;
class QColor;
class QHBoxLayout;
class QIcon;
class QLabel;
class QPushButton;

// Three lines of sample output in the scheme and font size of the settings.
class TerminalPreview : public QFrame {
    Q_OBJECT
  public:
    explicit TerminalPreview(const AppSettings& settings, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void refresh();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont font() const;
    const AppSettings& settings_;
};

// The gear of the settings button, in `color`, `size` logical pixels square.
QIcon settingsIcon(const QColor& color, int size);

// A scheme's background with bars of its foreground, red, green, yellow, blue and magenta ("default"'s
// colours for a key that is no scheme).
QIcon terminalThemeSwatch(const QString& key);

// The five accent discs; the chosen one carries a check mark.
class AccentDiscs : public QWidget {
    Q_OBJECT
  public:
    explicit AccentDiscs(QWidget* parent = nullptr);
    void setChosen(int64_t index);
    QAbstractButton* disc(int index) const;

  signals:
    void chosen(int index);

  private:
    std::vector<QAbstractButton*> discs_;
};

// A row of exclusive segments; texts and values are given once, the chosen value is set from outside.
class Segments : public QWidget {
    Q_OBJECT
  public:
    explicit Segments(QStringList values, QWidget* parent = nullptr);
    void setTexts(const QStringList& texts);
    void setChosen(const QString& value);
    QPushButton* segment(const QString& value) const;

  signals:
    void chosen(const QString& value);

  private:
    QStringList values_;
    std::vector<QPushButton*> buttons_;
};

// One row of the page: a title and an optional subtitle on the left, a control (or an arrow) on the right.
// The whole row is clickable when `onClick` is given.
class SettingsTile : public QFrame {
    Q_OBJECT
  public:
    SettingsTile(QWidget* control, QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& subtitle = {});
    void setOnClick(std::function<void()> onClick);
    QLabel* title() const { return title_; }
    QLabel* subtitle() const { return subtitle_; }
    QWidget* control() const { return control_; }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QLabel* title_;
    QLabel* subtitle_;
    QWidget* control_;
    std::function<void()> onClick_;
};
