// The client's position in one agent session's output stream. It lives as long as the session object,
// across reconnects: its offset goes into each HELLO, and it trims what a resumed stream resends so that
// nothing is shown twice.
#pragma once

#include "nuvrel_core/agent_frames.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace nuvrel {

struct CursorOutput {
    ByteView bytes;      // a view into the frame's payload
    bool replay = false; // history the agent replays rather than new output
};

class OutputCursor {
  public:
    // Stream position of the next byte not yet shown.
    std::uint64_t offset() const { return offset_; }
    void setOffset(std::uint64_t offset) { offset_ = offset; }
    // Up to here the stream is replayed history (from the last WELCOME).
    std::uint64_t headOffset() const { return headOffset_; }

    // The part of an output frame not shown yet, or nothing when all of it was. A frame that starts past
    // the offset (a gap in the stream) is taken whole.
    std::optional<CursorOutput> output(const Frame& frame);
    std::optional<CursorOutput> output(const DataFrame& data);
    std::optional<CursorOutput> output(Frame&&) = delete; // the result would point into a temporary
    // A snapshot redraws the screen as of its offset; the offset moves there, even backwards.
    ByteView snapshot(const Frame& frame);
    ByteView snapshot(const DataFrame& data);
    ByteView snapshot(Frame&&) = delete;
    // Takes "head_offset" from a WELCOME object (0 when absent or null) and returns it.
    std::uint64_t welcome(const nlohmann::ordered_json& welcome);

  private:
    std::uint64_t offset_ = 0;
    std::uint64_t headOffset_ = 0;
};

} // namespace nuvrel
