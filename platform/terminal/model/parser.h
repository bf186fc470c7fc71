// Escape-sequence state machine after the DEC VT500 parser diagram, over UTF-8 input (malformed bytes
// become U+FFFD; sequences and characters may be split across calls). It knows nothing of the screen: it
// hands printable text, controls and complete sequences to a ParserHandler.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nuvrel::terminal {

struct CsiParams {
    static constexpr int kMax = 32;
    static constexpr int32_t kOmitted = -1;
    int32_t value[kMax];
    uint32_t subMask = 0; // bit i: parameter i is a colon sub-parameter of the one before it
    int count = 0;
    // Omitted or zero gives def (the usual CSI rule).
    int get(int i, int def) const { return i < count && value[i] > 0 ? value[i] : def; }
    // Omitted gives 0.
    int raw(int i) const { return i < count && value[i] > 0 ? value[i] : 0; }
    bool omitted(int i) const { return i >= count || value[i] == kOmitted; }
    bool isSub(int i) const { return i < count && i < 32 && (subMask >> i) & 1u; }
};

// What the parser hands its output to. The parser is a template over it so that its calls are direct ones
// (no virtual call for each sequence and run of text).
template <class H>
concept ParserHandler = requires(H& h, const char* text, const char32_t* utf32, size_t n, char32_t cp,
                                 uint8_t control, const CsiParams& params, std::string_view s, char final) {
    // Bytes 0x20-0x7E only; readable: how many bytes at text may be read (n or more), for wide loads.
    h.printAscii(text, n, n);
    h.print(cp);
    // A run of text as print and printAscii would take it one by one: code points 0x20-0x7E or 0xA0 up.
    h.printText(utf32, n);
    h.execute(control);
    h.escDispatch(s, final);
    // A CSI sequence without intermediates or private marker.
    h.csiDispatch(params, final);
    // One with them: intermediates holds the private marker (one of "<=>?") first when there is one.
    h.csiDispatch(params, s, final);
    h.oscDispatch(s); // UTF-8, without the terminator
};

// The member functions are defined in parser_impl.h, which the file that instantiates the parser for its
// handler includes.
template <class Handler> class Parser {
  public:
    static constexpr size_t kMaxOsc = 4096;

    explicit Parser(Handler& handler) : handler_(handler) {}
    void feed(std::string_view bytes);
    void reset();

  private:
    void decode(uint8_t byte);
    void advance(char32_t cp);
    void perform(uint8_t action, char32_t cp);
    void transition(uint8_t next, char32_t cp);
    const char* ground(const char* p, const char* end);
    const char* escapeInGround(const char* p, const char* end);
    static constexpr int kShortCsi = 34; // CSI 38;2;r;g;b;48;2;r;g;b m whole
    const char* shortCsi(const char* q);
    const char* textInGround(const char* p, const char* end);
    void csiDispatch(char final); // the sequence collected
    void clearSequence();
    void param(char c);
    void collect(char c);

    Handler& handler_;
    uint8_t state_ = 0;
    // UTF-8 decoder
    uint32_t utfCp_ = 0;
    uint8_t utfNeed_ = 0;
    uint8_t utfLow_ = 0x80;
    uint8_t utfHigh_ = 0xBF;
    // sequence being collected
    CsiParams params_;
    bool paramOverflow_ = false;
    char inter_[4] = {};
    uint8_t interCount_ = 0;
    bool interOverflow_ = false;
    std::string osc_;
};

} // namespace nuvrel::terminal
