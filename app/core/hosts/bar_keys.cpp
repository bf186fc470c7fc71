/*
 * Holds the key bar's catalogue as one constant table and answers lookups on it: the labels in
 * table order, a key's fixed text, whether an id is known, how chosen keys split into rows and how
 * the editor moves a key. Label lookups go through a hash built once from barKeyLabels, while
 * barKeyText scans the table itself. Both static collections are built on their first call.
 */
#include "app/core/hosts/bar_keys.h"

#include <QHash>
#include <algorithm>
#include <iterator>

namespace {

// The one table of the bar's keys, in catalogue order: the id, its label, and the text the key types when
// it types fixed text (none for the latches and the keys the terminal encodes).
struct BarKeyEntry {
    const char* id;
    const char* label;
    const char* text;
};

// The order here is the order barKeyLabels returns; a null text marks a key that types no fixed
// text.
constexpr BarKeyEntry barKeyTable[] = {
    {"esc", "Esc", "\x1b"},
    {"ctrl", "Ctrl", nullptr},
    {"alt", "Alt", nullptr},
    {"tab", "Tab", "\t"},
    {"bksp", "\u232B", "\x7f"},
    {"left", "\u2190", nullptr},
    {"up", "\u2191", nullptr},
    {"down", "\u2193", nullptr},
    {"right", "\u2192", nullptr},
    {"home", "Home", nullptr},
    {"end", "End", nullptr},
    {"pgup", "PgUp", nullptr},
    {"pgdn", "PgDn", nullptr},
    {"f1", "F1", nullptr},
    {"f2", "F2", nullptr},
    {"f3", "F3", nullptr},
    {"f4", "F4", nullptr},
    {"f5", "F5", nullptr},
    {"f6", "F6", nullptr},
    {"f7", "F7", nullptr},
    {"f8", "F8", nullptr},
    {"f9", "F9", nullptr},
    {"f10", "F10", nullptr},
    {"f11", "F11", nullptr},
    {"f12", "F12", nullptr},
    {"ctrlc", "^C", "\x03"},
    {"ctrld", "^D", "\x04"},
    {"ctrlz", "^Z", "\x1a"},
    {"ctrll", "^L", "\x0c"},
    {"ctrlb", "^B", "\x02"},
    {"pipe", "|", "|"},
    {"tilde", "~", "~"},
    {"slash", "/", "/"},
    {"bslash", "\\", "\\"},
    {"dash", "-", "-"},
    {"under", "_", "_"},
    {"colon", ":", ":"},
    {"semi", ";", ";"},
    {"eq", "=", "="},
    {"star", "*", "*"},
    {"amp", "&", "&"},
    {"dollar", "$", "$"},
    {"hash", "#", "#"},
    {"squote", "'", "'"},
    {"dquote", "\"", "\""},
    {"btick", "`", "`"},
    {"lt", "<", "<"},
    {"gt", ">", ">"},
    {"lpar", "(", "("},
    {"rpar", ")", ")"},
    {"lbrk", "[", "["},
    {"rbrk", "]", "]"},
    {"lbrc", "{", "{"},
    {"rbrc", "}", "}"},
};

// A linear scan of the table; null for an id it lacks.
const BarKeyEntry* entryOf(const QString& id) {
    for (const BarKeyEntry& e : barKeyTable)
        if (id == QLatin1String(e.id)) return &e;
    return nullptr;
}

} // namespace

const std::vector<BarKeyLabel>& barKeyLabels() {
    static const std::vector<BarKeyLabel> keys = [] {
        std::vector<BarKeyLabel> out;
        out.reserve(std::size(barKeyTable));
        for (const BarKeyEntry& e : barKeyTable)
            out.emplace_back(QString::fromLatin1(e.id), QString::fromUtf8(e.label));
        return out;
    }();
    return keys;
}

std::optional<QByteArray> barKeyText(const QString& id) {
    const BarKeyEntry* e = entryOf(id);
    // An unknown id and a known key with a null text both give none, so callers cannot tell the
    // two apart from this result.
    if (!e || !e->text) return std::nullopt;
    return QByteArray(e->text);
}

namespace {

const QHash<QString, QString>& labelIndex() {
    static const QHash<QString, QString> index = [] {
        QHash<QString, QString> h;
        for (const auto& [id, label] : barKeyLabels())
            h.insert(id, label);
        return h;
    }();
    return index;
}

} // namespace

QString barKeyLabel(const QString& id) {
    return labelIndex().value(id);
}

bool isBarKey(const QString& id) {
    return labelIndex().contains(id);
}

QList<QStringList> keyBarRows(const QStringList& barKeys, int64_t barRows) {
    QStringList keys;
    // Ids outside the catalogue are dropped before counting, so they never take a place in a row.
    for (const auto& id : barKeys)
        if (isBarKey(id)) keys << id;
    if (keys.isEmpty()) return {};
    if (barRows < 2 || keys.size() < 2) return {keys};
    // The first row takes the larger half: 5 keys give first = 3 and rows of 3 and 2; 4 keys give
    // 2 and 2.
    const qsizetype first = (keys.size() + 1) / 2;
    return {keys.mid(0, first), keys.mid(first)};
}

bool moveBarKey(QStringList& keys, int from, int to) {
    // A negative or out-of-range from, or a negative to, leaves the list untouched.
    if (from < 0 || from >= keys.size() || to < 0) return false;
    // A to past the end is clamped to the last index: keys a, b, c with from 0 and to 9 becomes to
    // 2 and yields b, c, a.
    to = std::min<int>(to, static_cast<int>(keys.size()) - 1);
    if (to == from) return false;
    keys.move(from, to); // QList::move leaves the item at index `to` of the final list
    return true;
}
