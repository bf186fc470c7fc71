/*
 * Builds the dialog card as a column of title, text, a body layout for extra fields and a
 * right-aligned row of buttons, and builds confirm() on top of it. Title and text labels hide
 * themselves while empty, so an unused part takes no room. confirm hands the card to showDialog
 * and turns its optional answer into a plain bool.
 */
#include "app/ui/kit/dialog.h"

#include "app/ui/kit/overlay.h"
#include "app/ui/kit/plain_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace kit {

namespace {
constexpr int padding = 24;
constexpr int spacing = 16;
constexpr int buttonSpacing = 8;
} // namespace

Dialog::Dialog(const QString& title, QWidget* parent)
    : Screen(parent), title_(plainLabel({}, this)), text_(plainLabel({}, this)), body_(new QVBoxLayout),
      buttons_(new QHBoxLayout) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    title_->setWordWrap(true);
    setTextRole(title_, TextRole::title);
    text_->setWordWrap(true);
    layout->addWidget(title_);
    layout->addWidget(text_);
    body_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(body_);
    buttons_->setContentsMargins(0, 0, 0, 0);
    buttons_->setSpacing(buttonSpacing);
    // The leading stretch pushes the buttons to the right edge; buttons added later line up left
    // to right after it.
    buttons_->addStretch(1);
    layout->addLayout(buttons_);
    setTitle(title);
    // Starts with the text hidden until a caller sets one.
    setText({});
}

void Dialog::setTitle(const QString& title) {
    setPlainText(title_, title);
    title_->setVisible(!title.isEmpty());
}

void Dialog::setText(const QString& text) {
    setPlainText(text_, text);
    text_->setVisible(!text.isEmpty());
}

QPushButton* Dialog::addButton(const QString& text, ButtonStyle style, std::function<void()> onClick) {
    auto* button = makeButton(text, style, this);
    buttons_->addWidget(button);
    connect(button, &QPushButton::clicked, this, [onClick = std::move(onClick)] {
        // An empty onClick is allowed; the button then does nothing but its own click.
        if (onClick) onClick();
    });
    return button;
}

QCoro::Task<bool> confirm(QWidget* parent, const QString& title, const QString& text,
                          const QString& cancelText, const QString& okText) {
    auto dialog = std::make_unique<Dialog>(title);
    dialog->setText(text);
    dialog->addAnswer(cancelText, ButtonStyle::text, false);
    dialog->addAnswer(okText, ButtonStyle::filled, true);
    auto answer = showDialog<bool>(parent, dialog.get());
    dialog.release(); // owned by its overlay now
    return [](QCoro::Task<std::optional<bool>> t) -> QCoro::Task<bool> {
        // An empty answer becomes false, and the wrapper owns the answer task once confirm
        // returns.
        co_return (co_await std::move(t)).value_or(false);
    }(std::move(answer));
}

} // namespace kit
