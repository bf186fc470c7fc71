/*
 * Sets up a masked line edit owned by a Dialog, and builds the action that answers the dialog with
 * the field's text. The field is emptied before the dialog finishes with that text.
 */
#include "app/ui/kit/secret_field.h"

#include "app/ui/kit/dialog.h"

#include <QLineEdit>
#include <QPointer>

namespace kit {

namespace {
constexpr char16_t bullet = u'\u2022';
} // namespace

QLineEdit* makeSecretField(Dialog* dialog, const QString& objectName) {
    auto* field = new QLineEdit(dialog);
    field->setObjectName(objectName);
    field->setEchoMode(QLineEdit::Password);
    // The mask character goes into the style sheet as its code point number.
    field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: %1; }").arg(int(bullet)));
    dialog->setFocusProxy(field);
    // Enter runs the same action that the dialog's own button can be given.
    QObject::connect(field, &QLineEdit::returnPressed, dialog, secretAnswer(dialog, field));
    return field;
}

std::function<void()> secretAnswer(Dialog* dialog, QLineEdit* field) {
    // QPointer: if the field is deleted before the action runs, the action does nothing.
    QPointer<QLineEdit> edit(field);
    return [dialog, edit] {
        if (!edit || !dialog->isMounted()) return;
        QString text = edit->text();
        // Emptied before finish, so the field holds no copy once the answer is taken.
        edit->setText(QString());
        dialog->finish<QString>(std::move(text));
    };
}

} // namespace kit
