// The lines that scrolled off the top of the main screen, oldest first, kept compactly: each row is its
// text (UTF-8) plus attribute runs, packed into large shared blocks, with a bounded count of rows. Each
// block keeps its own dictionary of the attributes its rows use, so the scrollback never holds indexes of
// the screen's attribute table and leaves with its block: the table only ever has to hold the screens.
#pragma once
#include "platform/terminal/model/attr.h"
#include "platform/terminal/model/cell.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace nuvrel::terminal {

// Turns an attribute into an index of the table the reader's rows refer to.
class AttrSink {
  public:
    virtual uint16_t intern(const Attr& attr) = 0;

  protected:
    ~AttrSink() = default;
};

class Scrollback {
  public:
    static constexpr size_t kDefaultLimit = 50000;

    explicit Scrollback(size_t limit = kDefaultLimit);
    ~Scrollback();
    Scrollback(Scrollback&&) noexcept;
    Scrollback& operator=(Scrollback&&) noexcept;

    size_t size() const { return refs_.size(); }
    size_t limit() const { return limit_; }
    void setLimit(size_t limit);
    // Appends a row (trailing default blanks are not stored), its attribute indexes read through attrs;
    // drops the oldest beyond the limit.
    void push(const Row& row, const ClusterTable& clusters, const AttrTable& attrs);
    // Row i (0 = oldest), as cols cells, its attributes interned through attrs.
    void read(size_t i, int cols, Row& out, ClusterTable& clusters, AttrSink& attrs) const;
    // Appends row i to `to` as it is when it is a whole line of at most cols cells (what a reflow to cols
    // would make of it again); false, and nothing appended, otherwise. `to` is a fresh scrollback filled
    // from this one only (it remembers this one's blocks while it is filled).
    bool copyLineTo(size_t i, int cols, Scrollback& to) const;
    // Removes and returns the newest row.
    void popNewest(int cols, Row& out, ClusterTable& clusters, AttrSink& attrs);
    void clear();
    // Bytes held: blocks, their attribute dictionaries and the per-row index.
    size_t bytesUsed() const;

  private:
    struct Block;
    void dropOldest();
    // The block that holds row number row (counted from the first row pushed since clear()).
    Block& blockOf(uint64_t row) const;
    Block& fillingBlock(size_t n, uint64_t row);
    uint32_t localAttr(Block& b, const AttrTable& attrs, uint16_t index);
    uint32_t localKey(Block& b, uint64_t key);
    void forgetFilling();
    size_t remapRuns(const Block& src, const uint8_t* runs, const uint8_t* end, uint32_t n, Block& b);
    void appendCopy(const Block& src, const uint8_t* head, size_t headLen, uint32_t n, const uint8_t* runs,
                    const uint8_t* end);
    uint8_t encodeText(const Row& row, size_t n, const ClusterTable& clusters);
    size_t encodeRuns(const Row& row, size_t n, const AttrTable& attrs, Block& b);
    void decode(const Block& b, uint32_t offset, int cols, Row& out, ClusterTable& clusters,
                AttrSink& attrs) const;

    size_t limit_;
    std::deque<uint32_t> refs_; // each row's offset in its block
    uint64_t dropped_ = 0;      // row number of refs_.front()
    std::deque<std::unique_ptr<Block>> blocks_;
    uint32_t firstBlock_ = 0;      // sequence number of blocks_.front()
    mutable size_t blockHint_ = 0; // where blockOf found the last row it was asked for
    std::unique_ptr<Block> spare_; // an emptied block kept for the next one
    std::string textScratch_;
    size_t textLength_ = 0; // characters
    size_t textBytes_ = 0;  // as stored (packed or not)
    std::vector<uint8_t> runScratch_;
    // Table index -> dictionary index in the filling block: one slot for each index the table has given
    // out, the stamp in its top 12 bits (the slot holds while it matches stamp_), the dictionary index
    // below (a block holds fewer than 2^20 runs).
    std::vector<uint32_t> local_;
    uint32_t stamp_ = 1;
    // The filling block's keys that recently came by an index, by key: an attribute whose index changed in a
    // compaction of the table finds its entry here, most of the time, instead of a second one.
    struct KeySlot {
        uint64_t key = 0;
        uint32_t local = 0;
        uint32_t filling = 0; // filling_ when it was set
    };
    static constexpr size_t kKeySlots = 512;
    std::unique_ptr<KeySlot[]> keys_;
    uint32_t filling_ = 0; // counts the changes of filling block that localAttr saw
    // Every entry of the filling block's dictionary came by an index: one that has no slot needs no
    // look-up in the dictionary. Copied rows put keys there that no index brought.
    bool dictByIndex_ = false;
    // The filling block's dictionary, indexed (open addressing; 0: empty).
    void placeLocal(const std::vector<uint64_t>& dict, uint32_t local);
    std::vector<uint32_t> dictSlots_;
    uint32_t dictSlotsBlock_ = UINT32_MAX;
    size_t dictPlaced_ = 1; // the filling block's entries below this are in dictSlots_
    const AttrTable* stampTable_ = nullptr;
    uint64_t stampEpoch_ = 0;
    uint32_t stampBlock_ = UINT32_MAX;
    // Rows copied from another scrollback: its block's dictionary index -> the filling block's.
    const Block* copySource_ = nullptr;
    uint32_t copyBlock_ = UINT32_MAX;
    std::vector<uint32_t> copyMap_;
};

} // namespace nuvrel::terminal
