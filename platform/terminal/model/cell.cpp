/*
 * Stores a cell's character in one char32_t: a plain code point is kept as is, and a base with
 * combining marks is interned in clusters_ under an id from kClusterBase upward. index_ finds a
 * cluster that is already known, so equal clusters share one id. appendUtf8 encodes a code point
 * for output.
 */
#include "platform/terminal/model/cell.h"

namespace nuvrel::terminal {

char32_t ClusterTable::intern(const std::u32string& cluster) {
    // An empty cluster gives 0, the value of a never-written cell.
    if (cluster.empty()) return 0;
    if (cluster.size() == 1) return cluster[0];
    auto it = index_.find(cluster);
    if (it != index_.end()) return kClusterBase + it->second;
    // Any marks are dropped: a base plus eight marks (9 code points) is accepted, and a tenth code
    // point is refused.
    if (clusters_.size() >= kMax || cluster.size() > kMaxMarks + 1) return cluster[0];
    auto id = static_cast<uint32_t>(clusters_.size());
    clusters_.push_back(cluster);
    index_.emplace(cluster, id);
    return kClusterBase + id;
}

char32_t ClusterTable::append(char32_t base, char32_t mark) {
    std::u32string c;
    // An empty cell (0), or an id that is not in the table after clear(), expands to nothing, and
    // base is returned unchanged.
    appendTo(base, c);
    if (c.empty()) return base;
    c.push_back(mark);
    return intern(c);
}

void ClusterTable::appendTo(char32_t ch, std::u32string& out) const {
    if (ch < kClusterBase) {
        if (ch) out.push_back(ch);
        return;
    }
    size_t id = ch - kClusterBase;
    // An id past clusters_, such as one left from before clear(), adds nothing.
    if (id < clusters_.size()) out += clusters_[id];
}

char32_t ClusterTable::baseOf(char32_t ch) const {
    if (ch < kClusterBase) return ch;
    size_t id = ch - kClusterBase;
    return id < clusters_.size() ? clusters_[id][0] : U' ';
}

void ClusterTable::clear() {
    clusters_.clear();
    index_.clear();
}

// Takes one to four bytes by range; for example U+00E9 gives 0xC3 (0xC0 | 3) then 0xA9 (0x80 |
// 0x29).
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace nuvrel::terminal
