// The terminal's app-bar menu, in this order: "Sessions…" (agent hosts, when something opens the sessions
// sheet), "Server info", "Files (SFTP)" (when something opens the file manager), and "Tunnels", whose
// second line counts the active forwards. Choosing an entry emits chosen() with its value; the screen
// acts on it.
#pragma once

#include <QMenu>
#include <QString>
#include <QStringList>

class Host;

class TerminalMenu : public QMenu {
    Q_OBJECT
  public:
    struct Entries {
        bool sessions = false; // the sessions sheet can be opened (shown for agent hosts only)
        bool files = false;    // the file manager can be opened
        int activeForwards = 0;
    };
    TerminalMenu(const Host& host, Entries entries, QWidget* parent = nullptr);

    // The values of the entries, top to bottom: "sessions", "info", "files", "tunnels".
    QStringList values() const;
    // The second line of "Tunnels"; empty when no forward is active.
    QString tunnelsDetail() const { return tunnelsDetail_; }
    void choose(const QString& value);

  signals:
    void chosen(const QString& value);

  private:
    void addEntry(const QString& value, const QString& text, const QString& icon);
    QString tunnelsDetail_;
};
