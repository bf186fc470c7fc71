#include "app/core/hosts/bar_keys.h"

#include <QHash>
#include <algorithm>

const std::vector<BarKeyLabel>& barKeyLabels() {
    static const std::vector<BarKeyLabel> keys = [] {
        static const std::pair<const char*, const char*> table[] = {
            {"esc", "Esc"},     {"ctrl", "Ctrl"}, {"alt", "Alt"},     {"tab", "Tab"},      {"bksp", "\u232B"},
            {"left", "\u2190"}, {"up", "\u2191"}, {"down", "\u2193"}, {"right", "\u2192"}, {"home", "Home"},
            {"end", "End"},     {"pgup", "PgUp"}, {"pgdn", "PgDn"},   {"f1", "F1"},        {"f2", "F2"},
            {"f3", "F3"},       {"f4", "F4"},     {"f5", "F5"},       {"f6", "F6"},        {"f7", "F7"},
            {"f8", "F8"},       {"f9", "F9"},     {"f10", "F10"},     {"f11", "F11"},      {"f12", "F12"},
            {"ctrlc", "^C"},    {"ctrld", "^D"},  {"ctrlz", "^Z"},    {"ctrll", "^L"},     {"ctrlb", "^B"},
            {"pipe", "|"},      {"tilde", "~"},   {"slash", "/"},     {"bslash", "\\"},    {"dash", "-"},
            {"under", "_"},     {"colon", ":"},   {"semi", ";"},      {"eq", "="},         {"star", "*"},
            {"amp", "&"},       {"dollar", "$"},  {"hash", "#"},      {"squote", "'"},     {"dquote", "\""},
            {"btick", "`"},     {"lt", "<"},      {"gt", ">"},        {"lpar", "("},       {"rpar", ")"},
            {"lbrk", "["},      {"rbrk", "]"},    {"lbrc", "{"},      {"rbrc", "}"},
        };
        std::vector<BarKeyLabel> out;
        out.reserve(std::size(table));
        for (const auto& [id, label] : table)
            out.emplace_back(QString::fromLatin1(id), QString::fromUtf8(label));
        return out;
    }();
    return keys;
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
    for (const auto& id : barKeys)
        if (isBarKey(id)) keys << id;
    if (keys.isEmpty()) return {};
    if (barRows < 2 || keys.size() < 2) return {keys};
    const qsizetype first = (keys.size() + 1) / 2;
    return {keys.mid(0, first), keys.mid(first)};
}

bool moveBarKey(QStringList& keys, int from, int to) {
    if (from < 0 || from >= keys.size() || to < 0) return false;
    to = std::min<int>(to, static_cast<int>(keys.size()) - 1);
    if (to == from) return false;
    keys.move(from, to); // QList::move leaves the item at index `to` of the final list
    return true;
}
