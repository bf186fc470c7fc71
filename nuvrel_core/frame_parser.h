// Incremental splitter of the byte stream that the agent sends: feed it chunks as they arrive, it hands out
// the complete frames in order. Only the one incomplete frame is kept between calls, and every payload byte
// is copied once, so a 1 MiB frame arriving in small reads costs no more than one arriving whole.
#pragma once

#include "nuvrel_core/agent_frames.h"

#include <functional>
#include <string>
#include <vector>

namespace nuvrel {

class FrameParser {
  public:
    using FrameSink = std::function<void(Frame&&)>;

    // Complete frames found so far, in order. Unknown type codes are consumed and dropped.
    // FrameFormatError "frame too large" for a length field above maxFramePayload; frames that completed
    // in the same call before the bad header are lost with it (use the sink form to keep them).
    std::vector<Frame> add(ByteView bytes);
    // Hands each complete frame to `onFrame` as soon as it is whole, then throws at a bad header. After any
    // exception (the parser's or the sink's) the stream is broken and every later call throws again.
    void add(ByteView bytes, const FrameSink& onFrame);

    // Bytes of the incomplete frame kept for the next call.
    std::size_t pendingSize() const;

  private:
    void feed(ByteView bytes, const FrameSink& onFrame);
    void startPayload();

    std::uint8_t header_[frameHeaderSize] = {};
    std::size_t headerSize_ = 0;
    std::size_t length_ = 0; // payload length of the pending frame, once its header is whole
    std::optional<FrameType> type_;
    Bytes payload_;
    std::size_t received_ = 0; // payload bytes of the pending frame seen so far (kept or skipped)
    std::string broken_;
};

} // namespace nuvrel
