/*
 * Builds the file manager's in-window dialogs as coroutines. Each one creates a kit::Dialog, fills
 * it, awaits kit::showDialog, and turns a missing answer into its own "no" value: cancel, none or
 * false. Of the four, the overwrite question alone blocks dismissal by clicking outside. The
 * delete title changes with the number of entries. The permissions dialog keeps its state in a
 * shared PermissionEdit that its checkboxes update.
 */
#include "app/ui/files/file_dialogs.h"

#include "app/core/files/panel_controller.h"
#include "app/l10n/texts_common.h"
#include "app/l10n/texts_files.h"
#include "app/ui/kit/dialog.h"
#include "app/ui/kit/overlay.h"
#include "app/ui/kit/plain_text.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <memory>

namespace {

// A file name as a dialog shows it: a narrow dialog wraps before the name, never at one of its hyphens (a
// word joiner after each keeps the parts together; it is not drawn).
QString unbroken(const QString& name) {
    QString out = name;
    // Every hyphen gets an invisible U+2060 word joiner after it, so "my-old-file" carries two
    // joiners and a line break can only fall before or after the whole name.
    out.replace(QLatin1Char('-'), QStringLiteral("-\u2060"));
    return out;
}

} // namespace

QCoro::Task<ConflictChoice> askOverwrite(QWidget* context, FsEntry existing) {
    const FilesTexts l;
    auto* d = new kit::Dialog(l.sftpExistsTitle(fspath::displayName(existing.name)));
    d->setObjectName(QStringLiteral("sftpConflict"));
    d->setText(l.sftpReplaceText(fspath::displayName(existing.path), fspath::formatSize(existing.size)));
    d->addAnswer(l.sftpCancelTransfer(), kit::ButtonStyle::text, ConflictChoice::cancel);
    d->addAnswer(l.sftpSkipAll(), kit::ButtonStyle::text, ConflictChoice::skipAll);
    d->addAnswer(l.sftpSkip(), kit::ButtonStyle::text, ConflictChoice::skip);
    d->addAnswer(l.sftpOverwriteAll(), kit::ButtonStyle::text, ConflictChoice::overwriteAll);
    d->addAnswer(l.sftpOverwrite(), kit::ButtonStyle::filled, ConflictChoice::overwrite);
    kit::OverlayOptions options;
    // A click outside must not silently pick an answer. Other ways of closing give an empty
    // answer, and value_or turns that into cancel.
    options.dismissible = false;
    auto answer = co_await kit::showDialog<ConflictChoice>(context, d, options);
    co_return answer.value_or(ConflictChoice::cancel);
}

QCoro::Task<std::optional<QString>> askName(QWidget* context, QString title, QString initial) {
    const CommonTexts l;
    auto* d = new kit::Dialog(title);
    d->setObjectName(QStringLiteral("sftpName"));
    auto* label = kit::plainLabel(l.commonName(), d);
    auto* field = new QLineEdit(initial, d);
    field->setObjectName(QStringLiteral("sftpNameField"));
    label->setBuddy(field);
    d->body()->addWidget(label);
    d->body()->addWidget(field);
    // The Save button and Return in the field share this lambda, so both finish with the same
    // trimmed text. Cancel dismisses without finishing, so no answer is given.
    auto save = [d, field] { d->finish(field->text().trimmed()); };
    d->addButton(l.commonCancel(), kit::ButtonStyle::text, [d] { d->dismiss(); });
    d->addButton(l.commonSave(), kit::ButtonStyle::filled, save);
    QObject::connect(field, &QLineEdit::returnPressed, d, save);
    field->setFocus();
    // The answer is passed on unchanged, so a field of only spaces comes back as an empty string,
    // not as none. Callers check the name before using it.
    co_return co_await kit::showDialog<QString>(context, d);
}

QCoro::Task<bool> confirmDelete(QWidget* context, std::vector<FsEntry> entries) {
    const Texts<CommonTexts, FilesTexts> l;
    // With one entry the title names it, kept whole by unbroken. With any other count the title
    // shows only the number.
    const QString title = entries.size() == 1
                              ? l.sftpDeleteOne(unbroken(fspath::displayName(entries.front().name)))
                              : l.sftpDeleteMany(static_cast<int>(entries.size()));
    auto* d = new kit::Dialog(title);
    d->setObjectName(QStringLiteral("sftpDelete"));
    d->setText(l.sftpDeleteText());
    d->addAnswer(l.commonCancel(), kit::ButtonStyle::text, false);
    d->addAnswer(l.commonDelete(), kit::ButtonStyle::danger, true);
    co_return (co_await kit::showDialog<bool>(context, d)).value_or(false);
}

QCoro::Task<std::optional<uint32_t>> askPermissions(QWidget* context, FsEntry entry) {
    const Texts<CommonTexts, FilesTexts> l;
    // Shared so that every checkbox lambda and this coroutine hold the same edit. It stays alive
    // after the dialog's widgets, so change() can still be read after the await.
    auto edit = std::make_shared<PermissionEdit>(entry);
    auto* d = new kit::Dialog(l.sftpPermissionsOf(unbroken(fspath::displayName(entry.name))));
    d->setObjectName(QStringLiteral("sftpPermissions"));
    auto* grid = new QGridLayout;
    const QStringList columns{l.sftpRead(), l.sftpWrite(), l.sftpExecute()};
    const QStringList rows{l.sftpOwner(), l.sftpGroup(), l.sftpOthers()};
    for (int c = 0; c < 3; ++c)
        grid->addWidget(kit::plainLabel(columns[c], d), 0, c + 1, Qt::AlignCenter);
    auto* summary = kit::plainLabel(edit->summary(), d);
    summary->setObjectName(QStringLiteral("sftpModeSummary"));
    summary->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(kit::plainLabel(rows[r], d), r + 1, 0);
        // base is the lowest bit of this row's three: 6 for the owner, 3 for the group and 0 for
        // others.
        const int base = 6 - 3 * r;
        for (int c = 0; c < 3; ++c) {
            // The columns go from the high bit down. For the owner row, read is bit 8, write is 7
            // and execute is 6. For others, read is 2 and execute is 0.
            const int bit = base + 2 - c;
            auto* box = new QCheckBox(d);
            box->setObjectName(QStringLiteral("sftpBit%1").arg(bit));
            box->setChecked(edit->bit(bit));
            // Each toggle writes the bit and redraws the summary at once, so the summary always
            // matches the boxes.
            QObject::connect(box, &QCheckBox::toggled, d, [edit, bit, summary](bool on) {
                edit->setBit(bit, on);
                summary->setText(edit->summary());
            });
            grid->addWidget(box, r + 1, c + 1, Qt::AlignCenter);
        }
    }
    d->body()->addLayout(grid);
    d->body()->addWidget(summary);
    d->addAnswer(l.commonCancel(), kit::ButtonStyle::text, false);
    d->addAnswer(l.commonSave(), kit::ButtonStyle::filled, true);
    // Cancel or dismissal gives false and returns none without looking at the edit. Only Save
    // reaches change().
    const bool save = (co_await kit::showDialog<bool>(context, d)).value_or(false);
    if (!save) co_return std::nullopt;
    co_return edit->change();
}
