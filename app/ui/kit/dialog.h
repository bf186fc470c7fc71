// The standard dialog card shown with showDialog: a title, a plain text, room for fields, and a row of
// answer buttons at the bottom right. confirm() is the confirmation convention built on it: a text
// button answers false, a filled button answers true, a click outside or Escape answers false.
#pragma once

#include "app/ui/kit/screen.h"
#include "app/ui/kit/styles.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kit {

class Dialog : public Screen {
    Q_OBJECT
  public:
    explicit Dialog(const QString& title = {}, QWidget* parent = nullptr);

    // Title and text are plain text; an empty one is not shown.
    void setTitle(const QString& title);
    void setText(const QString& text);
    QLabel* titleLabel() const { return title_; }
    QLabel* textLabel() const { return text_; }
    // Fields and other content go here, under the text.
    QVBoxLayout* body() const { return body_; }

    // Buttons are added left to right, aligned to the right edge.
    QPushButton* addButton(const QString& text, ButtonStyle style, std::function<void()> onClick);
    // A button that ends the dialog with `value`.
    template <class T> QPushButton* addAnswer(const QString& text, ButtonStyle style, T value) {
        return addButton(text, style, [this, value] { finish(value); });
    }

  private:
    QLabel* title_;
    QLabel* text_;
    QVBoxLayout* body_;
    QHBoxLayout* buttons_;
};

QCoro::Task<bool> confirm(QWidget* parent, const QString& title, const QString& text,
                          const QString& cancelText, const QString& okText);

} // namespace kit
