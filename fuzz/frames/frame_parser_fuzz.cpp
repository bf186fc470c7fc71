// Any byte stream: the parser never crashes, every split of the stream gives the same frames and the same
// error, and the readers of each frame fail only with their own errors.
#include "nuvrel_core/frame_parser.h"
#include "nuvrel_core/output_cursor.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

using namespace nuvrel;

namespace {

struct Result {
    std::vector<Frame> frames;
    std::string error;
    std::size_t pending = 0;
};

void check(bool ok) {
    if (!ok) std::abort();
}

// Feeds data in chunks split at ascending cuts, e.g. size 10 and cuts {3,7} give [0,3), [3,7),
// [7,10). Frames reach r.frames through the callback, so those delivered before a FrameFormatError
// stay in the result, and pending is then left at 0.
Result parseInSteps(ByteView data, const std::vector<std::size_t>& cuts) {
    Result r;
    FrameParser parser;
    std::size_t at = 0;
    try {
        for (std::size_t cut : cuts) {
            parser.add(data.subspan(at, cut - at), [&](Frame&& f) { r.frames.push_back(std::move(f)); });
            at = cut;
        }
        parser.add(data.subspan(at), [&](Frame&& f) { r.frames.push_back(std::move(f)); });
        r.pending = parser.pendingSize();
    } catch (const FrameFormatError& e) {
        r.error = e.what();
    }
    return r;
}

// Compares only the first count entries, so the caller must make sure both vectors hold at least
// that many.
bool sameFrames(const std::vector<Frame>& a, const std::vector<Frame>& b, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (a[i].type != b[i].type || a[i].payload != b[i].payload) return false;
    return true;
}

void readFrame(const Frame& f, OutputCursor& cursor) {
    // Only these three exception kinds are swallowed; any other escapes, and the fuzzer reports it
    // as a crash.
    try {
        switch (f.type) {
        case FrameType::output: {
            // The cursor offset may never move backwards: after an output frame it must equal the
            // larger of the old offset and the frame's end. Any bytes shown must be no more than
            // the frame carries.
            const std::uint64_t before = cursor.offset();
            const DataFrame d = f.data();
            auto shown = cursor.output(f);
            check(cursor.offset() == std::max(before, d.end()));
            if (shown) check(shown->bytes.size() <= d.bytes.size());
            break;
        }
        case FrameType::snapshot:
            cursor.snapshot(f);
            // A snapshot must leave the cursor exactly at the frame's own offset.
            check(cursor.offset() == f.data().offset);
            break;
        case FrameType::welcome:
            cursor.welcome(f.json());
            break;
        case FrameType::exit:
            jsonInteger(f.json(), "code");
            break;
        case FrameType::sessions:
            f.jsonList();
            break;
        default:
            f.json();
        }
    } catch (const FrameFormatError&) {
    } catch (const FrameTypeError&) {
    } catch (const nlohmann::json::exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    ByteView data(bytes, size);

    // Byte by byte no frame can complete in the same call as a bad header: the reference.
    std::vector<std::size_t> everyByte;
    // Cuts at 1..size-1 hand the parser one byte per add call.
    for (std::size_t i = 1; i < size; ++i)
        everyByte.push_back(i);
    const Result reference = parseInSteps(data, everyByte);

    // Seeding from up to the first 32 input bytes makes the random splits repeat for the same
    // input.
    std::seed_seq seed(bytes, bytes + std::min<std::size_t>(size, 32));
    std::mt19937_64 rng(seed);
    for (int round = 0; round < 4; ++round) {
        std::vector<std::size_t> cuts;
        // Round 0 passes the whole input in one add. Later rounds pick up to five cut points in
        // 1..size-1. rng() % 6 can be zero, and repeated cuts make empty chunks.
        if (round > 0 && size > 1) {
            for (std::size_t n = rng() % 6; n > 0; --n)
                cuts.push_back(1 + rng() % (size - 1));
            std::sort(cuts.begin(), cuts.end());
        }
        Result r = parseInSteps(data, cuts);
        check(r.error == reference.error);
        check(r.frames.size() == reference.frames.size() &&
              sameFrames(r.frames, reference.frames, r.frames.size()));
        check(r.pending == reference.pending);

        // The list form may lose the frames of the call that fails, never reorder or invent any.
        FrameParser parser;
        std::vector<Frame> listed;
        std::size_t at = 0;
        bool failed = false;
        // Appending size sends the tail through the same loop as the other chunks.
        cuts.push_back(size);
        for (std::size_t cut : cuts) {
            try {
                for (auto& f : parser.add(data.subspan(at, cut - at)))
                    listed.push_back(std::move(f));
            } catch (const FrameFormatError& e) {
                check(e.what() == reference.error);
                failed = true;
                break;
            }
            at = cut;
        }
        // The list form must fail exactly when the reference failed, and with the same message.
        check(failed == !reference.error.empty());
        check(listed.size() <= reference.frames.size() &&
              sameFrames(listed, reference.frames, listed.size()));
        if (!failed) check(listed.size() == reference.frames.size());
    }

    // Known frames re-encode to the bytes they came from when nothing was skipped.
    Bytes encoded;
    for (const auto& f : reference.frames) {
        Bytes one = encodeFrame(f.type, f.payload);
        encoded.insert(encoded.end(), one.begin(), one.end());
    }
    // The check runs only when parsing ended without error and the encoded length equals the bytes
    // consumed. In that case the frames must cover the input prefix byte for byte.
    if (reference.error.empty() && encoded.size() == size - reference.pending)
        check(std::equal(encoded.begin(), encoded.end(), bytes));

    // A single cursor is shared by all frames, so offsets build up in stream order.
    OutputCursor cursor;
    for (const auto& f : reference.frames)
        readFrame(f, cursor);
    return 0;
}
