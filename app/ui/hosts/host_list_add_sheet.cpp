#include "app/ui/hosts/host_list_add_sheet.h"

#include "app/l10n/app_localizations.h"
#include "app/ui/hosts/host_form_widgets.h"

#include <QVBoxLayout>

AddServerSheet::AddServerSheet(AppState& state, QWidget* parent) : kit::Screen(parent) {
    Q_UNUSED(state); // the entries that depend on the saved hosts come with their screens
    setObjectName(QStringLiteral("addServerSheet"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 16, 8, 16);
    layout->setSpacing(2);
    const auto& l = AppLocalizations::current();
    addEntry(QStringLiteral("link"), l.linkTitle(), l.linkConnectSubtitle());
    addEntry(QStringLiteral("manual"), l.hostsAddManually(), l.hostsAddManuallySubtitle());
    addEntry(QStringLiteral("import-ssh"), l.hostsImportSsh(), {});
    addEntry(QStringLiteral("import-putty"), l.hostsImportPutty(), {});
    addEntry(QStringLiteral("help"), l.agentHelpLink(), {});
}

void AddServerSheet::addEntry(const QString& action, const QString& title, const QString& subtitle) {
    auto* row = new hostform::Row(this);
    row->setObjectName(action);
    row->setTexts(title, subtitle);
    row->setMinimumHeight(56);
    connect(row, &hostform::Row::clicked, this, [this, action] { finish(action); });
    layout()->addWidget(row);
    actions_.push_back(action);
}
