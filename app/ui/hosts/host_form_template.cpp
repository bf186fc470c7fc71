/*
 * Builds and runs the session-template dialog. The constructor sets up three text fields (name,
 * folder, command) and fills them from an existing template; Return in any field and the Save
 * button both call save(). save() checks the trimmed name, keeps the folder and command only when
 * non-empty, and ends the dialog with the new template through finish(). editTemplate() shows the
 * editor as an overlay dialog and awaits that result.
 */
#include "app/ui/hosts/host_form_template.h"

#include "app/l10n/texts_common.h"
#include "app/l10n/texts_hosts.h"
#include "app/l10n/texts_terminal.h"
#include "app/ui/kit/host_form_widgets.h"
#include "app/ui/kit/overlay.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <memory>

TemplateEditor::TemplateEditor(const std::optional<SessionTemplate>& existing, QWidget* parent)
    : kit::Dialog({}, parent), name_(new hostform::TextField(this)), dir_(new hostform::TextField(this)),
      cmd_(new hostform::TextField(this)) {
    setObjectName(QStringLiteral("templateEditor"));
    const Texts<CommonTexts, HostsTexts> l;
    setTitle(existing ? l.templateEditTitle() : l.templateAddTitle());
    name_->setLabel(l.commonName());
    name_->edit()->setPlaceholderText(QStringLiteral("web"));
    dir_->setLabel(l.templateDir());
    dir_->edit()->setPlaceholderText(QStringLiteral("~/web"));
    cmd_->setLabel(l.templateCmd());
    cmd_->edit()->setPlaceholderText(QStringLiteral("htop"));
    // Every field gets the same input hints and Return handler, and the fields go into the body in
    // this order: name, folder, command.
    for (auto* f : {name_, dir_, cmd_}) {
        f->edit()->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
        connect(f->edit(), &QLineEdit::returnPressed, this, &TemplateEditor::save);
        body()->addWidget(f);
    }
    if (existing) {
        name_->edit()->setText(existing->name);
        dir_->edit()->setText(existing->dir.value_or(QString()));
        cmd_->edit()->setText(existing->cmd.value_or(QString()));
    }
    addButton(l.commonCancel(), kit::ButtonStyle::text, [this] { dismiss(); });
    addButton(l.commonSave(), kit::ButtonStyle::filled, [this] { save(); });
    setMinimumWidth(420);
}

void TemplateEditor::save() {
    const QString name = name_->edit()->text().trimmed();
    // A name that breaks the rule keeps the dialog open with the rule shown under the field, and
    // no template is returned.
    if (!isValidSessionName(name)) {
        name_->setError(TerminalTexts().templateNameRule());
        return;
    }
    // Clears an error left by an earlier failed attempt.
    name_->setError(std::nullopt);
    SessionTemplate t;
    t.name = name;
    const QString dir = dir_->edit()->text().trimmed();
    const QString cmd = cmd_->edit()->text().trimmed();
    // Blank text leaves dir or cmd unset rather than storing an empty string.
    if (!dir.isEmpty()) t.dir = dir;
    if (!cmd.isEmpty()) t.cmd = cmd;
    finish(t);
}

QCoro::Task<std::optional<SessionTemplate>> editTemplate(QWidget* context,
                                                         std::optional<SessionTemplate> existing) {
    auto editor = std::make_unique<TemplateEditor>(existing);
    // showDialog is started before release(), so if it threw, the unique_ptr would still delete
    // the editor.
    auto shown = kit::showDialog<SessionTemplate>(context, editor.get());
    editor.release(); // owned by its overlay now
    co_return co_await std::move(shown);
}
