/*
 * Builds a placeholder home screen: a large bold title, a plain-text label for the empty case and
 * a list of host names below them. The list is refilled from AppState::hosts each time the state
 * emits changed, and the texts are set again on a language change.
 */
#include "app/ui/hosts_screen.h"

#include "app/app_state.h"
#include "app/core/diag.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

HostsScreen::HostsScreen(AppState& state, QWidget* parent) : kit::Screen(parent), state_(state) {
    setObjectName(QStringLiteral("hostsScreen"));
    auto* layout = new QVBoxLayout(this);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("screenTitle"));
    QFont f = title_->font();
    // The title is 1.6 times the inherited size, so a 10-point default becomes 16 points.
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setBold(true);
    title_->setFont(f);
    empty_ = new QLabel(this);
    empty_->setTextFormat(Qt::PlainText);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("hostList"));
    layout->addWidget(title_);
    layout->addWidget(empty_);
    layout->addWidget(list_, 1);
    // Connecting before the first rebuild means any later change to the state refills the list.
    // The first rebuild below then draws the current hosts.
    connect(&state_, &AppState::changed, this, &HostsScreen::rebuild);
    retranslate();
    rebuild();
}

void HostsScreen::pairLink(AppState& state, kit::Navigator& navigator, const QString& link) {
    // Pairing and device links are routed once those screens exist; the link text itself is never logged.
    Q_UNUSED(state);
    Q_UNUSED(navigator);
    Q_UNUSED(link);
    // Only a fixed text is logged. The state, navigator and link are not used yet.
    Diag::log(QStringLiteral("link received"));
}

void HostsScreen::rebuild() {
    // Clearing first means each rebuild mirrors state_.hosts exactly, with no rows left over from
    // earlier calls.
    list_->clear();
    for (const auto& h : state_.hosts) list_->addItem(h->name); // QListWidget items are plain text
    // Exactly one of the two is visible: the empty label when there are no hosts, the list
    // otherwise.
    empty_->setVisible(state_.hosts.empty());
    list_->setVisible(!state_.hosts.empty());
}

void HostsScreen::retranslate() {
    title_->setText(tr("Servers"));
    empty_->setText(tr("No servers yet."));
}

void HostsScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    kit::Screen::changeEvent(event);
}
