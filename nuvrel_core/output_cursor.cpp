/*
 * Tracks how far the output stream has been shown. output() trims a data frame to the bytes past
 * the offset and moves the offset to the frame's end; snapshot() moves it to the frame's start;
 * welcome() records where replayed history ends.
 */
#include "nuvrel_core/output_cursor.h"

#include <nlohmann/json.hpp>

namespace nuvrel {

std::optional<CursorOutput> OutputCursor::output(const Frame& frame) {
    return output(frame.data());
}

std::optional<CursorOutput> OutputCursor::output(const DataFrame& data) {
    const std::uint64_t end = data.end();
    if (offset_ >= end) return std::nullopt;
    ByteView bytes = data.bytes;
    // With offset 100 and a frame from 90 to 110, the first 10 bytes are dropped and the offset
    // becomes 110.
    if (data.offset < offset_) bytes = bytes.subspan(static_cast<std::size_t>(offset_ - data.offset));
    offset_ = end;
    return CursorOutput{bytes, end <= headOffset_};
}

ByteView OutputCursor::snapshot(const Frame& frame) {
    return snapshot(frame.data());
}

ByteView OutputCursor::snapshot(const DataFrame& data) {
    data.end(); // an offset that cannot hold its bytes is a broken frame
    offset_ = data.offset;
    return data.bytes;
}

std::uint64_t OutputCursor::welcome(const nlohmann::ordered_json& welcome) {
    headOffset_ = jsonOffset(welcome, "head_offset").value_or(0);
    return headOffset_;
}

} // namespace nuvrel
