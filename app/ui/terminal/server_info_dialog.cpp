/*
 * Shows server facts gathered by a probe. showServerInfo opens the dialog with a busy bar and
 * starts probeInto without awaiting it. When the probe ends, probeInto fills the dialog through
 * showInfo or showFailure. Both call clear() first, which removes the spinner and marks the dialog
 * as no longer running. lines() and fills() read back what is on screen.
 */
#include "app/ui/terminal/server_info_dialog.h"

#include "app/core/base/spawn.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "app/l10n/texts_terminal.h"
#include "app/state/server_probe.h"
#include "app/ui/kit/overlay.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

ServerInfoDialog::ServerInfoDialog(QWidget* parent) : kit::Dialog(QString(), parent) {
    setObjectName(QStringLiteral("serverInfoDialog"));
    const TerminalTexts l;
    setTitle(l.menuServerInfo());
    content_ = new QWidget(this);
    content_->setMinimumWidth(320);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(0, 0, 0, 0);
    body()->addWidget(content_);
    // A busy bar in an area 80 pixels high while the probe runs.
    auto* spinner = new QProgressBar(content_);
    spinner->setObjectName(QStringLiteral("serverInfoSpinner"));
    // A range of 0 to 0 makes an indeterminate busy bar. fills() skips it because its maximum is
    // 0.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    content_->setMinimumHeight(80);
    column_->addWidget(spinner, 0, Qt::AlignVCenter);
    addButton(l.terminalClose(), kit::ButtonStyle::text, [this] { dismiss(); });
}

void ServerInfoDialog::clear() {
    running_ = false;
    content_->setMinimumHeight(0);
    // Deletes every widget and layout item, spinner included. Dropping the 80-pixel minimum lets
    // the dialog fit its new content.
    while (QLayoutItem* item = column_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void ServerInfoDialog::addLine(const QString& text, kit::TextRole role) {
    auto* label = new QLabel(content_);
    label->setTextFormat(Qt::PlainText); // names from the server
    label->setWordWrap(true);
    label->setText(text);
    kit::setTextRole(label, role);
    column_->addWidget(label);
}

void ServerInfoDialog::addBar(const QString& label, const ServerInfoBar& bar) {
    addLine(label + QStringLiteral(" — ") + bar.detail, kit::TextRole::body);
    auto* b = new QProgressBar(content_);
    b->setRange(0, 1000);
    // The fill is scaled to 0–1000 and rounded to nearest: 0.4567 gives 457.
    b->setValue(int(bar.fill * 1000 + 0.5));
    b->setTextVisible(false);
    b->setMaximumHeight(8);
    column_->addWidget(b);
}

void ServerInfoDialog::showInfo(const ServerInfo& info) {
    clear();
    const TerminalTexts l;
    const ServerInfoView v = serverInfoView(info);
    addLine(info.host, kit::TextRole::title);
    addLine(info.os, kit::TextRole::body);
    addLine(l.serverInfoUptime(int(v.days), int(v.hours), int(v.minutes)), kit::TextRole::caption);
    addBar(l.serverInfoLoad(), v.load);
    addBar(l.serverInfoMemory(), v.memory);
    addBar(l.serverInfoDisk(), v.disk);
}

void ServerInfoDialog::showFailure(const std::exception_ptr& error) {
    clear();
    addLine(describeError(AppLocalizations::current(), error), kit::TextRole::body);
}

QStringList ServerInfoDialog::lines() const {
    QStringList out;
    // Only direct children of content_ are read, which are the labels added by addLine and addBar.
    for (QLabel* l : content_->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        out << l->text();
    return out;
}

std::vector<int> ServerInfoDialog::fills() const {
    std::vector<int> out;
    for (QProgressBar* b : content_->findChildren<QProgressBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (b->maximum() > 0) out.push_back(b->value());
    return out;
}

namespace {
// The QPointer lets the probe end after the dialog is closed and deleted; its result is then
// dropped instead of being written into deleted widgets.
QCoro::Task<void> probeInto(QPointer<ServerInfoDialog> dialog, AppState& state, HostPtr host) {
    try {
        ServerInfo info = co_await probeServerInfo(state, std::move(host));
        if (dialog) dialog->showInfo(info);
    } catch (...) {
        if (dialog) dialog->showFailure(std::current_exception());
    }
}
} // namespace

QCoro::Task<void> showServerInfo(QWidget* context, AppState& state, HostPtr host) {
    auto dialog = std::make_unique<ServerInfoDialog>();
    // The probe starts before the dialog is shown and runs on its own, so closing the dialog does
    // not wait for it.
    spawn(probeInto(QPointer<ServerInfoDialog>(dialog.get()), state, std::move(host)));
    auto shown = kit::showDialogAny(context, dialog.get());
    dialog.release(); // owned by its overlay now
    co_await std::move(shown);
}
