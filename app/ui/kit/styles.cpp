/*
 * Sets the dynamic properties that the theme's style sheet selects on: button style, text role and
 * the invalid flag. Each widget is re-polished so the change shows at once. styleName and roleName
 * give the exact values the sheet matches. makeButton builds a push button with its '&' escaped, a
 * pointing-hand cursor and no auto-default.
 */
#include "app/ui/kit/styles.h"

#include "app/ui/kit/plain_text.h"

#include <QPushButton>
#include <QSizePolicy>
#include <QStyle>

namespace kit {

namespace {

void repolish(QWidget* widget) {
    // A dynamic property only takes effect in the style sheet after a re-polish.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace

QString styleName(ButtonStyle style) {
    switch (style) {
    case ButtonStyle::filled:
        return QStringLiteral("filled");
    case ButtonStyle::text:
        return QStringLiteral("text");
    case ButtonStyle::outlined:
        return QStringLiteral("outlined");
    case ButtonStyle::danger:
        return QStringLiteral("danger");
    }
    // A value outside the enum yields an empty string, which no selector value matches.
    return {};
}

QString roleName(TextRole role) {
    switch (role) {
    case TextRole::body:
        return QStringLiteral("body");
    case TextRole::title:
        return QStringLiteral("title");
    case TextRole::caption:
        return QStringLiteral("caption");
    case TextRole::error:
        return QStringLiteral("error");
    }
    // As above, an unlisted role yields an empty string.
    return {};
}

QPushButton* makeButton(const QString& text, ButtonStyle style, QWidget* parent) {
    auto* button = new QPushButton(escapeMnemonics(text), parent);
    // Without auto-default, focusing the button inside a dialog does not make it the button Enter
    // presses.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    setButtonStyle(button, style);
    return button;
}

void setButtonStyle(QAbstractButton* button, ButtonStyle style) {
    button->setProperty(buttonStyleProperty, styleName(style));
    repolish(button);
}

void setTextRole(QWidget* widget, TextRole role) {
    widget->setProperty(textRoleProperty, roleName(role));
    repolish(widget);
}

void setInvalid(QWidget* field, bool invalid) {
    // An unchanged flag skips the re-polish.
    if (field->property(invalidProperty).toBool() == invalid) return;
    field->setProperty(invalidProperty, invalid);
    repolish(field);
}

void reserveLine(QWidget* label) {
    QSizePolicy policy = label->sizePolicy();
    // The hidden label keeps its place in the layout.
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
    // One line of height is reserved even while the text is empty.
    label->setMinimumHeight(label->fontMetrics().lineSpacing());
}

} // namespace kit
