/*
 * Splits the agent's byte stream into frames across calls, keeping a partial header in header_ and
 * a partial payload in payload_ between them. The public add wraps feed so that any exception,
 * from parsing or from the sink, is recorded in broken_, and every later call then throws it
 * again. feed alternates between filling the 5-byte header and taking payload bytes, with
 * startPayload decoding the header once it is whole. Frames of unknown type are counted through
 * but never stored or handed on.
 */
#include "nuvrel_core/frame_parser.h"

#include <algorithm>

namespace nuvrel {

std::vector<Frame> FrameParser::add(ByteView bytes) {
    std::vector<Frame> frames;
    // If a later header throws, the frames collected here are lost with the vector.
    add(bytes, [&frames](Frame&& f) { frames.push_back(std::move(f)); });
    return frames;
}

void FrameParser::add(ByteView bytes, const FrameSink& onFrame) {
    if (!broken_.empty()) throw FrameFormatError(broken_);
    try {
        feed(bytes, onFrame);
    } catch (const std::exception& e) {
        broken_ = e.what();
        // An empty broken_ means healthy, so an exception with an empty message still gets a
        // non-empty one.
        if (broken_.empty()) broken_ = "frame stream broken";
        throw;
    } catch (...) {
        broken_ = "frame stream broken";
        throw;
    }
}

std::size_t FrameParser::pendingSize() const {
    // Counts skipped bytes of an unknown-type frame too, since received_ counts them.
    return headerSize_ + received_;
}

void FrameParser::startPayload() {
    length_ = (std::size_t{header_[1]} << 24) | (std::size_t{header_[2]} << 16) |
              (std::size_t{header_[3]} << 8) | std::size_t{header_[4]};
    // Checked before anything is reserved, so a huge length field throws without allocating.
    if (length_ > maxFramePayload) throw FrameFormatError("frame too large");
    // An unknown code leaves type_ empty; its payload is then counted but not kept.
    type_ = frameTypeFromCode(header_[0]);
    payload_.clear();
    received_ = 0;
}

void FrameParser::feed(ByteView bytes, const FrameSink& onFrame) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (headerSize_ < frameHeaderSize) {
            std::size_t take = std::min(frameHeaderSize - headerSize_, bytes.size() - at);
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), take, header_ + headerSize_);
            headerSize_ += take;
            at += take;
            // The header is still incomplete, so nothing more can be done until the next chunk
            // arrives.
            if (headerSize_ < frameHeaderSize) return;
            startPayload();
        }
        // A zero-length frame takes 0 bytes here, already has received_ == length_, and is emitted
        // at once with an empty payload.
        std::size_t take = std::min(length_ - received_, bytes.size() - at);
        if (type_) {
            // A payload inside one chunk goes straight into its frame; only a split one grows in steps.
            if (received_ == 0 && take == length_) {
                payload_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                bytes.begin() + static_cast<std::ptrdiff_t>(at + take));
            } else {
                if (received_ == 0) payload_.reserve(length_);
                payload_.insert(payload_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                bytes.begin() + static_cast<std::ptrdiff_t>(at + take));
            }
        }
        received_ += take;
        at += take;
        if (received_ < length_) return;
        // Resetting before the sink runs means the next header starts clean once this frame is
        // handed on.
        headerSize_ = 0;
        received_ = 0;
        if (type_) {
            Frame frame{*type_, std::move(payload_)};
            // Puts the moved-from vector back into a known empty state for the next frame.
            payload_ = Bytes();
            onFrame(std::move(frame));
        }
    }
}

} // namespace nuvrel
