// Streaming UTF-8 decoder for terminal output: chunks may cut a character anywhere; valid text passes through
// unchanged and each malformed sequence becomes one U+FFFD (maximal-subpart rule), so the terminal always
// receives valid UTF-8. One per terminal screen.
#pragma once

#include "nuvrel_core/agent_frames.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace nuvrel {

class Utf8Stream {
  public:
    // Called with every non-empty piece of decoded text (valid UTF-8) as soon as it is complete.
    using TextSink = std::function<void(std::string_view)>;

    explicit Utf8Stream(TextSink onText);

    void add(ByteView bytes);
    // End of the stream: a character cut off at the end becomes U+FFFD.
    void close();

  private:
    TextSink onText_;
    char pending_[4] = {};
    std::uint8_t pendingSize_ = 0;  // bytes of a character begun in an earlier chunk
    std::uint8_t sequenceSize_ = 0; // its full length
    std::uint8_t lower_ = 0x80;     // range allowed for its next byte
    std::uint8_t upper_ = 0xbf;
};

// The byte sink the terminal screen feeds all session output through.
Utf8Stream utf8Stream(Utf8Stream::TextSink onText);

} // namespace nuvrel
