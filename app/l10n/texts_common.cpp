/*
 * Returns the shared button and label words, each translated with tr in the one catalogue context.
 * Every screen that uses them therefore shows the same translation.
 */
#include "app/l10n/texts_common.h"

// ---- Answers and actions ----

QString CommonTexts::commonCancel() const {
    return tr("Cancel");
}
QString CommonTexts::commonSave() const {
    return tr("Save");
}
QString CommonTexts::commonOk() const {
    return tr("OK");
}
QString CommonTexts::commonBack() const {
    return tr("Back");
}
QString CommonTexts::commonNext() const {
    return tr("Next");
}
QString CommonTexts::commonDone() const {
    return tr("Done");
}
QString CommonTexts::commonEdit() const {
    return tr("Edit");
}
QString CommonTexts::commonDelete() const {
    return tr("Delete");
}
QString CommonTexts::commonCopy() const {
    return tr("Copy");
}
QString CommonTexts::commonCopied() const {
    return tr("Copied");
}
QString CommonTexts::commonName() const {
    return tr("Name");
}
