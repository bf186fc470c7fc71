// Text that comes from outside (a server, a file, a link, an error) is shown literally: never as rich
// text, never with '&' taken as a keyboard mnemonic.
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace kit {

// A label that shows `text` as plain text (no markup, no links).
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
// Makes an existing label plain and sets its text.
void setPlainText(QLabel* label, const QString& text);
// Doubles every '&' so that tab titles, button texts and actions show it instead of underlining.
QString escapeMnemonics(const QString& text);

} // namespace kit
