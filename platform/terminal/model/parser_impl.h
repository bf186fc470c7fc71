// The parser's member functions, for the one file that instantiates it for its handler (the file that
// defines the handler's functions, so that the calls into them are direct and may inline).
#pragma once
#include "platform/terminal/model/cell.h"
#include "platform/terminal/model/parser.h"

#include <algorithm>
#include <array>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nuvrel::terminal {
namespace parser_detail {

enum State : uint8_t {
    Ground,
    Escape,
    EscapeIntermediate,
    CsiEntry,
    CsiParam,
    CsiIntermediate,
    CsiIgnore,
    DcsEntry,
    DcsParam,
    DcsIntermediate,
    DcsPassthrough,
    DcsIgnore,
    OscString,
    SosPmApcString,
    kStates
};

enum Action : uint8_t {
    None,
    Print,
    Execute,
    Collect,
    Param,
    EscDispatch,
    CsiDispatch,
    Put,
    OscPut,
    Ignore,
};

// Entry: (action << 4) | next state. "Same state" is written as the state itself.
using Table = std::array<std::array<uint8_t, 128>, kStates>;
extern const Table kTable;

// The end of the run of printable ASCII (0x20-0x7E) that starts at p.
inline const char* printableEnd(const char* p, const char* end) {
#if defined(__SSE2__)
    // Sixteen bytes at a time: as signed bytes, the printable ones are above 0x1F and below 0x7F.
    const __m128i low = _mm_set1_epi8(0x1F), del = _mm_set1_epi8(0x7F);
    auto printable = [&](const char* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(v, low), _mm_cmplt_epi8(v, del))));
    };
    // The first thirty-two in one test: the usual run (a word, a field of a full-screen program) ends there,
    // and a branch on whether it ends within sixteen would go wrong as often as not.
    if (end - p >= 32) {
        const unsigned other = ~(printable(p) | printable(p + 16) << 16);
        if (other) return p + std::countr_zero(other);
        p += 32;
    }
    while (end - p >= 16) {
        if (const unsigned other = printable(p) ^ 0xFFFFu) return p + std::countr_zero(other);
        p += 16;
    }
#endif
    while (p < end && static_cast<unsigned char>(*p) >= 0x20 && static_cast<unsigned char>(*p) < 0x7F)
        ++p;
    return p;
}

} // namespace parser_detail

// The table's names, for the member functions below (this header is private to the model).
using namespace parser_detail;

template <class Handler> void Parser<Handler>::reset() {
    state_ = Ground;
    utfNeed_ = 0;
    osc_.clear();
}

template <class Handler> void Parser<Handler>::feed(std::string_view bytes) {
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p < end) {
        if (state_ == Ground && utfNeed_ == 0) {
            p = ground(p, end);
            if (p == end) break;
        }
        decode(static_cast<uint8_t>(*p++));
    }
}

// The usual CSI sequence after "ESC [": an optional private marker, digits, ':' and ';', then the final
// byte, within the kShortCsi bytes at q (which the caller made sure are there). Parsed as the Param action
// builds the parameters, clamped. Null for anything else (an intermediate, a longer sequence, more
// parameters than are kept), which escapeInGround then takes.
template <class Handler> inline const char* Parser<Handler>::shortCsi(const char* q) {
    const auto* u = reinterpret_cast<const unsigned char*>(q);
    // First no parameter, or one or two of one to three digits (a cursor position, a colour, an erase),
    // without the loop below. A number of one to three digits at v, or -1; v moves past it.
    auto number = [](const unsigned char*& v) {
        int x = -1;
        if (unsigned d = *v - '0'; d < 10u) {
            x = static_cast<int>(d);
            if (d = *++v - '0'; d < 10u) {
                x = x * 10 + static_cast<int>(d);
                if (d = *++v - '0'; d < 10u) x = x * 10 + static_cast<int>(d), ++v;
            }
        }
        return x;
    };
    const unsigned char* v = u;
    if (const int a = number(v); a >= 0) {
        unsigned c = *v;
        int count = 1;
        if (c == ';') {
            const unsigned char* w = v + 1;
            if (const int b = number(w); b >= 0) {
                params_.value[1] = b;
                count = 2;
                v = w;
                c = *v;
            }
        }
        if (c - 0x40u <= 0x3Eu) {
            params_.value[0] = a;
            params_.count = count;
            params_.subMask = 0;
            handler_.csiDispatch(params_, static_cast<char>(c));
            return reinterpret_cast<const char*>(v + 1);
        }
    } else if (u[0] - 0x40u <= 0x3Eu) {
        params_.count = 0;
        params_.subMask = 0;
        handler_.csiDispatch(params_, static_cast<char>(u[0]));
        return q + 1;
    }
    const char* const limit = q + kShortCsi;
    const char* r = q;
    unsigned c = static_cast<unsigned char>(*r);
    char marker = 0;
    if (c - 0x3Cu < 4u) {
        marker = static_cast<char>(c);
        c = static_cast<unsigned char>(*++r);
    }
    int count = 0;
    uint32_t sub = 0;
    if (c - '0' < 12u) {
        for (;;) {
            // Up to nineteen digits fit in 64 bits, and clamping once is clamping at each digit.
            const char* digits = r;
            uint64_t x = 0;
            while (c - '0' < 10u) {
                x = x * 10 + (c - '0');
                if (++r == limit) return nullptr;
                c = static_cast<unsigned char>(*r);
            }
            int32_t value = static_cast<int32_t>(std::min<uint64_t>(x, 65535));
            if (static_cast<size_t>(r - digits) - 1 >= 19) { // none, or more than 64 bits hold
                if (r != digits) return nullptr;
                value = CsiParams::kOmitted;
            }
            params_.value[count++] = value;
            if (c - ':' >= 2u) break;
            if (count == CsiParams::kMax) return nullptr; // past the last parameter
            if (c == ':') sub |= 1u << count;
            if (++r == limit) return nullptr;
            c = static_cast<unsigned char>(*r);
        }
    }
    if (c - 0x40u > 0x3Eu) return nullptr;
    params_.count = count;
    params_.subMask = sub;
    if (marker)
        handler_.csiDispatch(params_, std::string_view(&marker, 1), static_cast<char>(c));
    else
        handler_.csiDispatch(params_, static_cast<char>(c));
    return r + 1;
}

// The ground state in runs: text, controls and whole sequences, until the end or a byte that the state
// machine has to take (a sequence split across calls, DEL, malformed UTF-8, anything unusual).
template <class Handler> const char* Parser<Handler>::ground(const char* p, const char* end) {
    while (p < end) {
        auto b = static_cast<unsigned char>(*p);
        if (b == 0x1B) {
            const char* after = end - p >= 2 + kShortCsi && p[1] == '[' ? shortCsi(p + 2) : nullptr;
            if (!after) after = escapeInGround(p, end);
            if (!after) return p;
            p = after;
        } else if (b - 0x20u < 0x5Fu) {
            const char* run = printableEnd(p + 1, end);
            handler_.printAscii(p, static_cast<size_t>(run - p), static_cast<size_t>(end - p));
            p = run;
        } else if (b >= 0x80) {
            const char* after = textInGround(p, end);
            if (!after) return p;
            p = after;
        } else if (b < 0x20) {
            // Every C0 control but ESC executes in the ground state and stays there.
            handler_.execute(b);
            ++p;
        } else {
            return p;
        }
    }
    return p;
}

template <class Handler> void Parser<Handler>::csiDispatch(char final) {
    if (interCount_ == 0)
        handler_.csiDispatch(params_, final);
    else
        handler_.csiDispatch(params_, std::string_view(inter_, interCount_), final);
}

template <class Handler> void Parser<Handler>::clearSequence() {
    params_.count = 0;
    params_.subMask = 0;
    paramOverflow_ = false;
    interCount_ = 0;
    interOverflow_ = false;
}

template <class Handler> void Parser<Handler>::param(char c) {
    if (params_.count == 0) params_.value[params_.count++] = CsiParams::kOmitted;
    if (c == ';' || c == ':') {
        if (params_.count < CsiParams::kMax) {
            if (c == ':') params_.subMask |= 1u << params_.count;
            params_.value[params_.count++] = CsiParams::kOmitted;
        } else {
            paramOverflow_ = true;
        }
    } else if (!paramOverflow_) {
        int32_t& v = params_.value[params_.count - 1];
        if (v == CsiParams::kOmitted) v = 0;
        v = v * 10 + (c - '0');
        if (v > 65535) v = 65535;
    }
}

template <class Handler> void Parser<Handler>::collect(char c) {
    if (interCount_ < sizeof inter_)
        inter_[interCount_++] = c;
    else
        interOverflow_ = true;
}

// A whole escape or CSI sequence that lies in the buffer, taken in one go: what the state machine would do
// byte by byte, for the common shapes. Returns where it ended, or null to leave it to the state machine
// (split across calls, controls or anything unusual inside).
template <class Handler> const char* Parser<Handler>::escapeInGround(const char* p, const char* end) {
    if (end - p < 3) return nullptr;
    auto c = static_cast<unsigned char>(p[1]);
    if (c != '[') {
        uint8_t entry = kTable[Escape][c & 0x7F];
        if (c >= 0x80 || (entry >> 4) != EscDispatch) return nullptr;
        clearSequence();
        handler_.escDispatch({}, static_cast<char>(c));
        return p + 2;
    }
    const char* q = p + 2;
    interCount_ = 0;
    interOverflow_ = false;
    if (*q >= 0x3C && *q <= 0x3F) inter_[interCount_++] = *q++;
    // Parameters as the Param action builds them: a separator opens the next (past the last one the rest
    // is dropped), digits add to the current one, clamped.
    int count = 0;
    uint32_t sub = 0;
    bool overflow = false;
    unsigned d = q < end ? static_cast<unsigned char>(*q) : 0;
    if (d - '0' <= 11u) { // a digit, ':' or ';'
        int32_t* value = params_.value;
        int32_t* slot = value + count++;
        for (;;) {
            int32_t x = CsiParams::kOmitted;
            if (d - '0' < 10u) {
                x = 0;
                do {
                    x = std::min(x * 10 + static_cast<int32_t>(d - '0'), int32_t{65535});
                    if (++q == end) return nullptr;
                    d = static_cast<unsigned char>(*q);
                } while (d - '0' < 10u);
            }
            if (!overflow) *slot = x;
            if (d != ';' && d != ':') break;
            if (count < CsiParams::kMax) {
                if (d == ':') sub |= 1u << count;
                slot = value + count++;
            } else {
                overflow = true;
            }
            if (++q == end) return nullptr;
            d = static_cast<unsigned char>(*q);
        }
    }
    params_.count = count;
    params_.subMask = sub;
    paramOverflow_ = overflow;
    while (q < end && *q >= 0x20 && *q <= 0x2F)
        collect(*q++);
    if (q == end) return nullptr;
    auto f = static_cast<unsigned char>(*q);
    if (f < 0x40 || f > 0x7E) return nullptr;
    if (!interOverflow_) csiDispatch(static_cast<char>(f));
    return q + 1;
}

// Text in the ground state that holds whole, well-formed UTF-8 sequences, decoded in one go: what decode
// and advance would hand over one by one (C1 controls dropped). Stops at a control, DEL, or a sequence that
// is malformed or cut by the end of the buffer, which the byte-by-byte decoder then takes. Null when
// nothing was taken.
template <class Handler> const char* Parser<Handler>::textInGround(const char* p, const char* end) {
    constexpr size_t kRun = 256;
    char32_t run[kRun];
    size_t n = 0;
    const char* q = p;
    while (q < end) {
        auto b = static_cast<unsigned char>(*q);
        if (b < 0x80) {
            if (b < 0x20 || b == 0x7F) break;
            run[n++] = b;
            ++q;
        } else {
            // Lead byte: how many follow and the range of the first that follows (no overlong forms,
            // surrogates or code points past U+10FFFF).
            int need;
            unsigned char lo = 0x80, hi = 0xBF;
            char32_t cp;
            if (b >= 0xC2 && b <= 0xDF) {
                need = 1, cp = b & 0x1F;
            } else if (b >= 0xE0 && b <= 0xEF) {
                need = 2, cp = b & 0x0F;
                if (b == 0xE0) lo = 0xA0;
                if (b == 0xED) hi = 0x9F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                need = 3, cp = b & 0x07;
                if (b == 0xF0) lo = 0x90;
                if (b == 0xF4) hi = 0x8F;
            } else {
                break;
            }
            if (end - q <= need) break;
            auto c1 = static_cast<unsigned char>(q[1]);
            if (c1 < lo || c1 > hi) break;
            cp = (cp << 6) | (c1 & 0x3F);
            int k = 2;
            for (; k <= need; ++k) {
                auto c = static_cast<unsigned char>(q[k]);
                if (c < 0x80 || c > 0xBF) break;
                cp = (cp << 6) | (c & 0x3F);
            }
            if (k <= need) break;
            q += need + 1;
            if (cp >= 0xA0) run[n++] = cp;
        }
        if (n == kRun) {
            handler_.printText(run, n);
            n = 0;
        }
    }
    if (n > 0) handler_.printText(run, n);
    return q == p ? nullptr : q;
}

template <class Handler> void Parser<Handler>::decode(uint8_t b) {
    if (utfNeed_ == 0) {
        if (b < 0x80) {
            advance(b);
        } else if (b >= 0xC2 && b <= 0xDF) {
            utfCp_ = b & 0x1F;
            utfNeed_ = 1;
            utfLow_ = 0x80, utfHigh_ = 0xBF;
        } else if (b >= 0xE0 && b <= 0xEF) {
            utfCp_ = b & 0x0F;
            utfNeed_ = 2;
            utfLow_ = b == 0xE0 ? 0xA0 : 0x80;
            utfHigh_ = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            utfCp_ = b & 0x07;
            utfNeed_ = 3;
            utfLow_ = b == 0xF0 ? 0x90 : 0x80;
            utfHigh_ = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            advance(0xFFFD);
        }
        return;
    }
    if (b < utfLow_ || b > utfHigh_) {
        // The sequence ends early: one replacement for it, then the byte starts afresh.
        utfNeed_ = 0;
        advance(0xFFFD);
        decode(b);
        return;
    }
    utfLow_ = 0x80, utfHigh_ = 0xBF;
    utfCp_ = (utfCp_ << 6) | (b & 0x3F);
    if (--utfNeed_ == 0) advance(utfCp_);
}

template <class Handler> void Parser<Handler>::advance(char32_t cp) {
    if (cp >= 0x80) {
        // Non-ASCII: text in the ground state and inside strings; C1 controls are not honoured in UTF-8.
        switch (state_) {
        case Ground:
            if (cp >= 0xA0) handler_.print(cp);
            return;
        case OscString:
            if (osc_.size() < kMaxOsc) appendUtf8(osc_, cp);
            return;
        default:
            return;
        }
    }
    if (state_ == OscString && (cp == 0x18 || cp == 0x1A)) osc_.clear(); // cancelled, not dispatched
    uint8_t entry = kTable[state_][cp];
    uint8_t action = entry >> 4;
    uint8_t next = entry & 0x0F;
    if (next != state_) {
        // Actions on transition run first, then exit and entry actions.
        perform(action, cp);
        transition(next, cp);
    } else {
        perform(action, cp);
    }
}

template <class Handler> void Parser<Handler>::transition(uint8_t next, char32_t) {
    if (state_ == OscString && !osc_.empty()) handler_.oscDispatch(osc_);
    state_ = next;
    switch (next) {
    case Escape:
    case CsiEntry:
    case DcsEntry:
        clearSequence();
        break;
    case OscString:
        osc_.clear();
        break;
    default:
        break;
    }
}

template <class Handler> void Parser<Handler>::perform(uint8_t action, char32_t cp) {
    char c = static_cast<char>(cp);
    switch (action) {
    case Print:
        handler_.printAscii(&c, 1, 1);
        break;
    case Execute:
        handler_.execute(static_cast<uint8_t>(cp));
        break;
    case Collect:
        collect(c);
        break;
    case Param:
        param(c);
        break;
    case EscDispatch:
        if (!interOverflow_) handler_.escDispatch(std::string_view(inter_, interCount_), c);
        break;
    case CsiDispatch:
        if (!interOverflow_) csiDispatch(c);
        break;
    case OscPut:
        if (osc_.size() < kMaxOsc) osc_.push_back(c);
        break;
    default:
        break;
    }
}

} // namespace nuvrel::terminal
