// The masked field of a dialog that asks for a secret (a password, a passphrase): its text is the dialog's
// answer, taken by Enter or by the dialog's own button, and the field is emptied as it is taken so the
// closing card no longer holds it.
#pragma once

#include <functional>

class QLineEdit;
class QString;

namespace kit {

class Dialog;

// A masked field owned by `dialog`, with the dialog's focus; Enter answers with its text.
QLineEdit* makeSecretField(Dialog* dialog, const QString& objectName);
// Ends `dialog` with the field's text (for its OK button); nothing once the dialog has ended.
std::function<void()> secretAnswer(Dialog* dialog, QLineEdit* field);

} // namespace kit
