/*
 * Builds, once, the transition table that the escape-sequence parser's advance looks up for each
 * ASCII code point, indexed by state and byte. Each entry packs the action to run and the state to
 * go to. Every state first ignores every byte and stays put; the later, narrower ranges then
 * overwrite those defaults, so their order matters.
 */
#include "platform/terminal/model/parser_impl.h"

namespace nuvrel::terminal::parser_detail {
namespace {

// Action in the high nibble, state in the low one: e.g. E(CsiDispatch, Ground) is 6 << 4 | 0 =
// 0x60, so both enums must stay below 16.
constexpr uint8_t E(Action a, State s) {
    return static_cast<uint8_t>((a << 4) | s);
}

Table buildTable() {
    Table t{};
    auto range = [&](State s, int lo, int hi, Action a, State next) {
        for (int c = lo; c <= hi; ++c)
            t[s][c] = E(a, next);
    };
    for (int s = 0; s < kStates; ++s) {
        auto st = static_cast<State>(s);
        // defaults: stay, ignore
        range(st, 0x00, 0x7F, Ignore, st);
        // C0 controls execute in most states
        if (st != OscString && st != SosPmApcString && st != DcsPassthrough && st != DcsIgnore &&
            st != DcsEntry && st != DcsParam && st != DcsIntermediate) {
            // CAN, SUB and ESC are left out here because they are set for every state just below.
            range(st, 0x00, 0x17, Execute, st);
            range(st, 0x19, 0x19, Execute, st);
            range(st, 0x1C, 0x1F, Execute, st);
        }
        // anywhere
        t[s][0x18] = E(Execute, Ground);
        t[s][0x1A] = E(Execute, Ground);
        t[s][0x1B] = E(None, Escape);
    }
    range(Ground, 0x20, 0x7E, Print, Ground);

    range(Escape, 0x20, 0x2F, Collect, EscapeIntermediate);
    range(Escape, 0x30, 0x4F, EscDispatch, Ground);
    range(Escape, 0x51, 0x57, EscDispatch, Ground);
    t[Escape][0x59] = E(EscDispatch, Ground);
    t[Escape][0x5A] = E(EscDispatch, Ground);
    t[Escape][0x5C] = E(EscDispatch, Ground);
    range(Escape, 0x60, 0x7E, EscDispatch, Ground);
    // These finals open strings or sequences instead of dispatching, which is why the ranges above
    // skip them.
    t[Escape][0x50] = E(None, DcsEntry);
    t[Escape][0x5B] = E(None, CsiEntry);
    t[Escape][0x5D] = E(None, OscString);
    // SOS, PM and APC contents are ignored until CAN, SUB or ESC.
    t[Escape][0x58] = E(None, SosPmApcString);
    t[Escape][0x5E] = E(None, SosPmApcString);
    t[Escape][0x5F] = E(None, SosPmApcString);

    range(EscapeIntermediate, 0x20, 0x2F, Collect, EscapeIntermediate);
    range(EscapeIntermediate, 0x30, 0x7E, EscDispatch, Ground);

    range(CsiEntry, 0x20, 0x2F, Collect, CsiIntermediate);
    range(CsiEntry, 0x30, 0x39, Param, CsiParam);
    t[CsiEntry][0x3A] = E(Param, CsiParam);
    t[CsiEntry][0x3B] = E(Param, CsiParam);
    // A private marker is kept as the first intermediate.
    range(CsiEntry, 0x3C, 0x3F, Collect, CsiParam);
    range(CsiEntry, 0x40, 0x7E, CsiDispatch, Ground);

    range(CsiParam, 0x30, 0x3B, Param, CsiParam);
    // A marker after parameters makes the sequence ignored up to its final byte.
    range(CsiParam, 0x3C, 0x3F, None, CsiIgnore);
    range(CsiParam, 0x20, 0x2F, Collect, CsiIntermediate);
    range(CsiParam, 0x40, 0x7E, CsiDispatch, Ground);

    range(CsiIntermediate, 0x20, 0x2F, Collect, CsiIntermediate);
    range(CsiIntermediate, 0x30, 0x3F, None, CsiIgnore);
    range(CsiIntermediate, 0x40, 0x7E, CsiDispatch, Ground);

    range(CsiIgnore, 0x40, 0x7E, None, Ground);

    range(DcsEntry, 0x20, 0x2F, Collect, DcsIntermediate);
    range(DcsEntry, 0x30, 0x3B, Param, DcsParam);
    range(DcsEntry, 0x3C, 0x3F, Collect, DcsParam);
    range(DcsEntry, 0x40, 0x7E, None, DcsPassthrough);
    range(DcsParam, 0x30, 0x3B, Param, DcsParam);
    range(DcsParam, 0x3C, 0x3F, None, DcsIgnore);
    range(DcsParam, 0x20, 0x2F, Collect, DcsIntermediate);
    range(DcsParam, 0x40, 0x7E, None, DcsPassthrough);
    range(DcsIntermediate, 0x20, 0x2F, Collect, DcsIntermediate);
    range(DcsIntermediate, 0x30, 0x3F, None, DcsIgnore);
    range(DcsIntermediate, 0x40, 0x7E, None, DcsPassthrough);
    range(DcsPassthrough, 0x00, 0x17, Put, DcsPassthrough);
    t[DcsPassthrough][0x19] = E(Put, DcsPassthrough);
    range(DcsPassthrough, 0x1C, 0x7E, Put, DcsPassthrough);

    range(OscString, 0x20, 0x7F, OscPut, OscString);
    // Other C0 controls inside the string stay ignored.
    t[OscString][0x07] = E(None, Ground); // BEL ends it (xterm)
    return t;
}

} // namespace

const Table kTable = buildTable();

} // namespace nuvrel::terminal::parser_detail
