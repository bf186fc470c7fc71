// The small pieces of the settings page: the sample terminal output in the chosen scheme and font size,
// a colour scheme's swatch, the accent discs, and a row of segments.
#pragma once

#include <QFrame>
#include <QString>
#include <QStringList>
#include <vector>

class AppSettings;
class QAbstractButton;
class QColor;
class QIcon;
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
