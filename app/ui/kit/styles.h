// Style roles of kit widgets: the look is drawn by the theme's style sheet (theme.h), keyed on these
// roles, so a theme change restyles live widgets. Button texts are shown as given (no '&' mnemonic).
#pragma once

#include <QString>

class QAbstractButton;
class QPushButton;
class QWidget;

namespace kit {

enum class ButtonStyle {
    filled,   // the main answer (true in a confirmation)
    text,     // a secondary answer (false in a confirmation)
    outlined, // a secondary action that stands on its own
    danger,   // a filled button in the error colour, for destructive answers
};

enum class TextRole { body, title, caption, error };

QPushButton* makeButton(const QString& text, ButtonStyle style, QWidget* parent = nullptr);
void setButtonStyle(QAbstractButton* button, ButtonStyle style);
void setTextRole(QWidget* widget, TextRole role);
// A label that comes and goes (a field's error) keeps one line of room while hidden, so showing it never
// moves what is below it under the pointer.
void reserveLine(QWidget* label);
// Marks a field whose value is refused (its error shows below it): its border takes the error colour.
void setInvalid(QWidget* field, bool invalid);

// The property names and values the style sheet selects on.
inline constexpr const char* buttonStyleProperty = "kitButton";
inline constexpr const char* textRoleProperty = "kitText";
inline constexpr const char* invalidProperty = "kitInvalid";
QString styleName(ButtonStyle style);
QString roleName(TextRole role);

} // namespace kit
