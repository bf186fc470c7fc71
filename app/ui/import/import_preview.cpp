/*
 * Shows one checkable row per imported server and finishes with the ticked ones. The constructor
 * matches every server against the saved hosts, records exact matches in duplicate_ and builds the
 * rows; servers_, duplicate_ and boxes_ share one index. Every toggle calls refresh, which
 * recounts chosenServers to set the action's text and enable it. The action finishes the page with
 * the chosen list only when that list is not empty.
 */
#include "app/ui/import/import_preview.h"

#include "app/core/import/build_hosts.h"
#include "app/core/keys/key_store.h"
#include "app/l10n/texts_import.h"
#include "app/state/app_state.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A row that ticks its box when clicked anywhere.
class CheckRow : public QFrame {
  public:
    // The row does not own the box; the box is moved into the row once the row exists.
    CheckRow(QCheckBox* box, QWidget* parent) : QFrame(parent), box_(box) {
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Toggles only on a left release inside the row, so pressing and then dragging out does
        // nothing, and leaves the disabled boxes of already saved servers alone.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            box_->isEnabled())
            box_->toggle();
        QFrame::mouseReleaseEvent(event);
    }

  private:
    QCheckBox* box_;
};

// Builds the caption under a server's alias, one item per line: user@host with the port added only
// when it is not 22 (user root, host host1, port 2222 gives root@host1:2222), then the jump host,
// the identity file, each forward, and a note when a saved host matches. A server without a user
// takes the local user name.
QString serverLines(const ImportedServer& s, const QString& localUser, const SavedMatch& match,
                    const ImportTexts& l) {
    QStringList lines;
    QString where = s.user.value_or(localUser) + QLatin1Char('@') + s.hostName;
    if (s.port != 22) where += QLatin1Char(':') + QString::number(s.port);
    lines << where;
    if (s.proxyJump) lines << l.importVia(*s.proxyJump);
    if (s.identityFile) lines << *s.identityFile;
    for (const auto& f : s.forwards)
        lines << f->toString();
    if (match.kind == SavedMatch::Kind::same) lines << l.importAlreadySaved();
    if (match.kind == SavedMatch::Kind::near) lines << l.importLike(match.host->name);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

ImportPreview::ImportPreview(AppState& state, std::vector<ImportedServer> servers, QString localUser,
                             QWidget* parent)
    : importui::Page(parent), servers_(std::move(servers)) {
    setObjectName(QStringLiteral("importPreview"));
    const ImportTexts l;
    kit::setPlainText(title(), l.importPreviewTitle());
    // Worked out once: saving while the page is open does not change what it offers.
    const auto keyFingerprint = [&state](const QString& keyId) {
        // No key store, or no key with that id, gives an empty fingerprint.
        if (const KeyStore* keys = state.keys())
            for (const ImportedKey& k : keys->keys())
                if (k.id == keyId) return k.fp;
        return QString();
    };
    // Kept in step with servers_ so each row's caption can tell how it matched.
    std::vector<SavedMatch> matches;
    for (const ImportedServer& s : servers_) {
        const SavedMatch match = matchSaved(s, servers_, state.hosts, localUser, keyFingerprint);
        // Only exact matches count as duplicates; near matches stay tickable and merely get a
        // note.
        duplicate_.push_back(match.kind == SavedMatch::Kind::same);
        matches.push_back(match);
    }

    // Insert position for the next row, counting up from the top so rows stay in list order ahead
    // of the column's stretch.
    int at = 0;
    auto place = [&](QWidget* w) { column()->insertWidget(at++, w); };
    // One note for the whole list, shown once when any server names an identity file.
    if (std::any_of(servers_.begin(), servers_.end(),
                    [](const ImportedServer& s) { return s.identityFile; })) {
        auto* note = kit::plainLabel(l.importPreviewKeyNote(), this);
        note->setObjectName(QStringLiteral("keyNote"));
        note->setWordWrap(true);
        note->setContentsMargins(4, 8, 4, 8);
        place(note);
    }
    for (size_t i = 0; i < servers_.size(); ++i) {
        auto* box = new QCheckBox(this);
        auto* row = new CheckRow(box, this);
        row->setObjectName(QStringLiteral("server"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(4, 8, 4, 8);
        h->setSpacing(12);
        box->setParent(row);
        box->setObjectName(QStringLiteral("check"));
        // Duplicates start unticked and disabled so they can never be chosen; every other server
        // starts ticked.
        box->setChecked(!duplicate_[i]);
        box->setEnabled(!duplicate_[i]);
        box->setAccessibleName(servers_[i].alias);
        h->addWidget(box, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = kit::plainLabel(servers_[i].alias, row);
        name->setObjectName(QStringLiteral("alias"));
        auto* lines = kit::plainLabel(serverLines(servers_[i], localUser, matches[i], l), row);
        lines->setObjectName(QStringLiteral("lines"));
        kit::setTextRole(lines, kit::TextRole::caption);
        texts->addWidget(name);
        texts->addWidget(lines);
        h->addLayout(texts, 1);
        connect(box, &QCheckBox::toggled, this, [this] { refresh(); });
        boxes_.push_back(box);
        place(row);
    }
    connect(action(), &QPushButton::clicked, this, [this] {
        // refresh already disables the action at zero; the empty check keeps a click from
        // finishing with nothing.
        if (auto chosen = chosenServers(); !chosen.empty()) finish(std::move(chosen));
    });
    action()->show();
    // Gives the action its first text and enabled state, which it lacks until now.
    refresh();
}

std::vector<ImportedServer> ImportPreview::chosenServers() const {
    std::vector<ImportedServer> out;
    for (size_t i = 0; i < servers_.size(); ++i)
        if (!duplicate_[i] && boxes_[i]->isChecked()) out.push_back(servers_[i]);
    return out;
}

void ImportPreview::refresh() {
    const ImportTexts l;
    const int n = int(chosenServers().size());
    // Zero chosen gives the text without a count, otherwise the text with it; escaping keeps an
    // ampersand in a translation from turning into a shortcut.
    action()->setText(kit::escapeMnemonics(n == 0 ? l.importButton() : l.importButtonCount(n)));
    action()->setEnabled(n > 0);
}
