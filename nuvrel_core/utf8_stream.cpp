#include "nuvrel_core/utf8_stream.h"

#include <string>
#include <utility>

namespace nuvrel {
namespace {

constexpr std::string_view replacement = "\xef\xbf\xbd";

// Length of the sequence a lead byte starts and the range of its first continuation byte; 0 for a byte that
// cannot start one (continuation bytes, C0, C1, F5..FF).
struct Lead {
    std::uint8_t size;
    std::uint8_t lower;
    std::uint8_t upper;
};

Lead leadOf(std::uint8_t b) {
    if (b >= 0xc2 && b <= 0xdf) return {2, 0x80, 0xbf};
    if (b == 0xe0) return {3, 0xa0, 0xbf}; // no overlong forms
    if (b == 0xed) return {3, 0x80, 0x9f}; // no surrogates
    if (b >= 0xe1 && b <= 0xef) return {3, 0x80, 0xbf};
    if (b == 0xf0) return {4, 0x90, 0xbf};
    if (b >= 0xf1 && b <= 0xf3) return {4, 0x80, 0xbf};
    if (b == 0xf4) return {4, 0x80, 0x8f}; // nothing above U+10FFFF
    return {0, 0, 0};
}

} // namespace

Utf8Stream::Utf8Stream(TextSink onText) : onText_(std::move(onText)) {}

Utf8Stream utf8Stream(Utf8Stream::TextSink onText) {
    return Utf8Stream(std::move(onText));
}

void Utf8Stream::add(ByteView in) {
    std::string out;
    out.reserve(in.size() + 3);
    const auto* data = reinterpret_cast<const char*>(in.data());
    const std::size_t n = in.size();
    std::size_t i = 0;

    // Finish a character begun in an earlier chunk.
    while (pendingSize_ > 0 && i < n) {
        std::uint8_t c = in[i];
        if (c < lower_ || c > upper_) {
            out += replacement; // this byte is read again below as the start of something new
            pendingSize_ = 0;
            break;
        }
        pending_[pendingSize_++] = static_cast<char>(c);
        ++i;
        lower_ = 0x80;
        upper_ = 0xbf;
        if (pendingSize_ == sequenceSize_) {
            out.append(pending_, sequenceSize_);
            pendingSize_ = 0;
        }
    }

    std::size_t run = i; // start of bytes copied through unchanged
    while (i < n) {
        std::uint8_t b = in[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        Lead lead = leadOf(b);
        if (lead.size == 0) {
            out.append(data + run, i - run);
            out += replacement;
            run = ++i;
            continue;
        }
        std::uint8_t lower = lead.lower, upper = lead.upper;
        std::size_t k = 1;
        for (; k < lead.size && i + k < n; ++k) {
            std::uint8_t c = in[i + k];
            if (c < lower || c > upper) break;
            lower = 0x80;
            upper = 0xbf;
        }
        if (k == lead.size) {
            i += k;
            continue;
        }
        out.append(data + run, i - run);
        if (i + k == n) { // cut by the end of the chunk: wait for the rest
            for (std::size_t j = 0; j < k; ++j)
                pending_[j] = data[i + j];
            pendingSize_ = static_cast<std::uint8_t>(k);
            sequenceSize_ = lead.size;
            lower_ = lower;
            upper_ = upper;
            run = i = n;
            break;
        }
        out += replacement; // the valid start of a sequence counts as one error; the bad byte is read again
        i += k;
        run = i;
    }
    out.append(data + run, n - run);
    if (!out.empty()) onText_(out);
}

void Utf8Stream::close() {
    if (pendingSize_ == 0) return;
    pendingSize_ = 0;
    lower_ = 0x80;
    upper_ = 0xbf;
    onText_(replacement);
}

} // namespace nuvrel
