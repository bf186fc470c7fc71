/*
 * Builds the terminal's drop-down menu. Plain entries come from addEntry with their value stored
 * in the action's data. When forwards are active, "Tunnels" becomes a QWidgetAction showing a
 * two-line TwoLineEntry. values() and choose() find entries by that stored data, so they cover
 * both kinds alike.
 */
#include "app/ui/terminal/terminal_menu.h"

#include "app/core/hosts/host.h"
#include "app/l10n/texts_terminal.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

// A menu entry of two lines; a click triggers its action like a plain entry.
class TwoLineEntry : public QWidget {
  public:
    TwoLineEntry(QAction* action, const QString& title, const QString& detail, QWidget* parent)
        : QWidget(parent), action_(action) {
        setObjectName(QStringLiteral("menuTwoLine"));
        setAttribute(Qt::WA_Hover);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(28, 4, 16, 4);
        column->setSpacing(0);
        auto* t = new QLabel(this);
        // Plain text, so a title or detail that looks like markup shows as written.
        t->setTextFormat(Qt::PlainText);
        t->setText(title);
        column->addWidget(t);
        auto* d = new QLabel(this);
        d->setObjectName(QStringLiteral("menuDetail"));
        d->setTextFormat(Qt::PlainText);
        d->setText(detail);
        kit::setTextRole(d, kit::TextRole::caption);
        column->addWidget(d);
    }

  protected:
    // Triggers only when the left button is released inside the entry.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            action_->trigger();
    }

  private:
    QAction* action_;
};

} // namespace

TerminalMenu::TerminalMenu(const Host& host, Entries entries, QWidget* parent) : QMenu(parent) {
    setObjectName(QStringLiteral("terminalMenu"));
    const TerminalTexts l;
    // "Sessions…" needs both the caller's permission and an agent-mode host.
    if (entries.sessions && host.mode == SessionMode::agent)
        addEntry(QStringLiteral("sessions"), l.menuSessions(), QStringLiteral("view-list-details"));
    addEntry(QStringLiteral("info"), l.menuServerInfo(), QStringLiteral("computer"));
    if (entries.files) addEntry(QStringLiteral("files"), l.menuFiles(), QStringLiteral("folder"));
    // Left empty for zero or negative counts; an empty detail selects the plain one-line entry
    // below.
    if (entries.activeForwards >= 1) tunnelsDetail_ = l.menuTunnelsActive(entries.activeForwards);
    if (tunnelsDetail_.isEmpty()) {
        addEntry(QStringLiteral("tunnels"), l.menuTunnels(), QStringLiteral("network-transmit-receive"));
        return;
    }
    auto* action = new QWidgetAction(this);
    action->setData(QStringLiteral("tunnels"));
    action->setText(l.menuTunnels());
    action->setDefaultWidget(new TwoLineEntry(action, l.menuTunnels(), tunnelsDetail_, this));
    // Clicking the entry widget triggers the action directly, so the menu is closed here before
    // reporting the choice.
    connect(action, &QAction::triggered, this, [this] {
        close();
        emit chosen(QStringLiteral("tunnels"));
    });
    addAction(action);
}

void TerminalMenu::addEntry(const QString& value, const QString& text, const QString& icon) {
    // Escaping mnemonics keeps an "&" in a translated text from becoming a shortcut marker.
    QAction* a = addAction(QIcon::fromTheme(icon), kit::escapeMnemonics(text));
    a->setData(value);
    connect(a, &QAction::triggered, this, [this, value] { emit chosen(value); });
}

QStringList TerminalMenu::values() const {
    QStringList out;
    // The two-line action carries its value in data too, so it appears here like any other entry.
    for (QAction* a : actions())
        out << a->data().toString();
    return out;
}

void TerminalMenu::choose(const QString& value) {
    for (QAction* a : actions())
        if (a->data().toString() == value) a->trigger();
}
