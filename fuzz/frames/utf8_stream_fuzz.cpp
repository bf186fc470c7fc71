// Any byte stream: the decoder never crashes, its text is valid UTF-8 whatever the split, every split gives
// the same text, and valid input comes out unchanged.
#include "nuvrel_core/utf8_stream.h"

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace nuvrel;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Written from the code-point ranges, not from the decoder's tables.
bool validUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        // The lead byte sets the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3 and
        // 11110xxx gives 4. A lone continuation byte or F8..FF gives 0 and is rejected.
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        // 0x7f >> len keeps the lead's payload bits, e.g. C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        std::uint32_t cp = len == 1 ? b : b & (0x7f >> len);
        for (std::size_t k = 1; k < len; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3f);
        }
        static const std::uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms (C0 80 yields 0, below 0x80), values above U+10FFFF and
        // surrogates.
        if (cp < minimum[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += len;
    }
    return true;
}

// cuts must be ascending. Every piece handed out must be non-empty, and close() flushes whatever
// the stream still holds.
std::string decode(ByteView data, const std::vector<std::size_t>& cuts) {
    std::string text;
    Utf8Stream stream([&](std::string_view piece) {
        check(!piece.empty());
        text += piece;
    });
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
        stream.add(data.subspan(at, cut - at));
        at = cut;
    }
    stream.add(data.subspan(at));
    stream.close();
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    ByteView data(bytes, size);
    // One add of the whole input is the reference that every split is compared against.
    const std::string whole = decode(data, {});
    check(validUtf8(whole));
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    if (validUtf8(input)) check(whole == input);

    std::vector<std::size_t> everyByte;
    for (std::size_t i = 1; i < size; ++i)
        everyByte.push_back(i);
    check(decode(data, everyByte) == whole);

    std::seed_seq seed(bytes, bytes + std::min<std::size_t>(size, 32));
    std::mt19937_64 rng(seed);
    // Needs size > 1 because rng() % (size - 1) would divide by zero.
    for (int round = 0; round < 3 && size > 1; ++round) {
        std::vector<std::size_t> cuts;
        // Picks one to five cuts. Repeated cuts give empty chunks, which must not change the text.
        for (std::size_t n = 1 + rng() % 5; n > 0; --n)
            cuts.push_back(1 + rng() % (size - 1));
        std::sort(cuts.begin(), cuts.end());
        check(decode(data, cuts) == whole);
    }
    return 0;
}
