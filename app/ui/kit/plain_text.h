// Text that comes from outside (a server, a file, a link, an error) is shown literally: never as rich
// text, never with '&' taken as a keyboard mnemonic.
#pragma once

#include <QLabel>
#include <QString>
#include <QTextEdit>

class QWidget;

namespace kit {

// A label that shows `text` as plain text (no markup, no links).
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
// Makes an existing label plain and sets its text.
void setPlainText(QLabel* label, const QString& text);
// `name` cut to `maxChars` characters with "…" at its end when it is longer, for a name inside a sentence.
QString shortName(const QString& name, int maxChars = 48);

// One line of plain text that takes the width it is given and no more: a text that does not fit ends in
// "…" and the whole of it is the tooltip.
class ElidedLabel : public QLabel {
  public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void elide();
    QString full_;
};

// Word-wrapped plain text, centred, whose lines are of about one length: it is set in the narrowest width
// that takes no more lines than the label's own width, so that no last line holds a lone word.
class BalancedLabel : public QLabel {
  public:
    explicit BalancedLabel(QWidget* parent = nullptr);
    // The width the text takes in a label of `width`.
    int balancedWidth(int width) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// Selectable plain text that breaks where it must, for a key or a hash with no blanks to wrap at: as high
// as its lines at the width it is given, and scrolled when there is less room than that.
class WrappedText : public QTextEdit {
  public:
    explicit WrappedText(const QString& text, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    // The width the frame and its margins take beside the text, at their widest (a focused field's
    // border is thicker).
    int chrome() const;
};

// Doubles every '&' so that tab titles, button texts and actions show it instead of underlining.
QString escapeMnemonics(const QString& text);

} // namespace kit
