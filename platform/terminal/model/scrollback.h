// The lines that scrolled off the top of the main screen, oldest first, kept compactly: each row is its
// text (UTF-8) plus attribute runs, packed into large shared blocks, with a bounded count of rows.
#pragma once
#include "platform/terminal/model/cell.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace nuvrel::terminal {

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
    // Appends a row (trailing default blanks are not stored); drops the oldest beyond the limit.
    void push(const Row& row, const ClusterTable& clusters);
    // Row i (0 = oldest), as cols cells.
    void read(size_t i, int cols, Row& out, ClusterTable& clusters) const;
    // Removes and returns the newest row.
    void popNewest(int cols, Row& out, ClusterTable& clusters);
    void clear();
    // Bytes held: blocks plus the per-row index.
    size_t bytesUsed() const;
    // Marks every attribute index in use; rewrites the rows through remap.
    void markAttrs(std::vector<bool>& used) const;
    void remapAttrs(const std::vector<uint16_t>& remap, ClusterTable& clusters);

  private:
    struct Block;
    struct Ref {
        const uint8_t* data;
        uint32_t size;
        uint32_t block; // sequence number of the block that holds it
    };
    void dropOldest();
    uint8_t* reserve(size_t n, uint32_t& block);
    void decode(const Ref& ref, int cols, Row& out, ClusterTable& clusters) const;

    size_t limit_;
    std::deque<Ref> refs_;
    std::deque<std::unique_ptr<Block>> blocks_;
    uint32_t firstBlock_ = 0; // sequence number of blocks_.front()
    std::vector<uint8_t> scratch_;
    std::string textScratch_;
    std::vector<uint8_t> runScratch_;
};

} // namespace nuvrel::terminal
