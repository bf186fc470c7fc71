/*
 * Translates user input into the bytes sent to the remote program: keys, typed text, pastes, mouse
 * events and focus changes. Each encoder reads the current InputModes (cursor and keypad
 * application modes, newline mode, bracketed paste, mouse tracking and encoding, focus reporting).
 * The helpers build the CSI and SS3 forms and the ESC prefix used for Alt. keyFromName maps
 * configured key names to Key values.
 */
#include "platform/terminal/model/input_encoder.h"

#include "platform/terminal/model/cell.h"

#include <cctype>
#include <string>

namespace nuvrel::terminal {
namespace {

struct NamedKey {
    const char* name;
    Key key;
};

// Several names are aliases for one key, for example pgup and pageup.
constexpr NamedKey kNames[] = {
    {"up", Key::Up},
    {"down", Key::Down},
    {"left", Key::Left},
    {"right", Key::Right},
    {"home", Key::Home},
    {"end", Key::End},
    {"pgup", Key::PageUp},
    {"pageup", Key::PageUp},
    {"pgdn", Key::PageDown},
    {"pagedown", Key::PageDown},
    {"insert", Key::Insert},
    {"delete", Key::Delete},
    {"f1", Key::F1},
    {"f2", Key::F2},
    {"f3", Key::F3},
    {"f4", Key::F4},
    {"f5", Key::F5},
    {"f6", Key::F6},
    {"f7", Key::F7},
    {"f8", Key::F8},
    {"f9", Key::F9},
    {"f10", Key::F10},
    {"f11", Key::F11},
    {"f12", Key::F12},
    {"enter", Key::Enter},
    {"tab", Key::Tab},
    {"backspace", Key::Backspace},
    {"esc", Key::Escape},
    {"escape", Key::Escape},
};

// Examples: csi(3, none, '~') gives ESC[3~, and csi(5, m, '~') with m & 7 == 2 gives ESC[5;3~.
std::string csi(int code, Modifiers mods, char final) {
    // CSI code ~ or CSI 1 ; m X
    std::string s = "\x1b[";
    if (mods) {
        s += std::to_string(code);
        s += ';';
        // Only the three low modifier bits count; the parameter ranges from 2 to 8.
        s += std::to_string(1 + (mods & 7));
    } else if (final == '~') {
        s += std::to_string(code);
    }
    s += final;
    return s;
}

// Cursor-style keys: SS3 X in application mode without modifiers, CSI X otherwise.
std::string cursorKey(char final, Modifiers mods, bool app) {
    // Application cursor mode changes only unmodified keys.
    if (!mods) return std::string(app ? "\x1bO" : "\x1b[") + final;
    return csi(1, mods, final);
}

std::string withAlt(std::string s, Modifiers mods) {
    if (mods & kAlt) s.insert(s.begin(), '\x1b');
    return s;
}

} // namespace

// Lowercases the name first, so PgUp matches; an unknown name gives nullopt.
std::optional<Key> keyFromName(std::string_view name) {
    std::string lower;
    for (char c : name)
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    for (const auto& n : kNames)
        if (lower == n.name) return n.key;
    return std::nullopt;
}

std::string encodeKey(Key key, Modifiers mods, const InputModes& m) {
    switch (key) {
    case Key::Up:
        return cursorKey('A', mods, m.appCursor);
    case Key::Down:
        return cursorKey('B', mods, m.appCursor);
    case Key::Right:
        return cursorKey('C', mods, m.appCursor);
    case Key::Left:
        return cursorKey('D', mods, m.appCursor);
    case Key::Home:
        return cursorKey('H', mods, m.appCursor);
    case Key::End:
        return cursorKey('F', mods, m.appCursor);
    case Key::Insert:
        return csi(2, mods, '~');
    case Key::Delete:
        return csi(3, mods, '~');
    case Key::PageUp:
        return csi(5, mods, '~');
    case Key::PageDown:
        return csi(6, mods, '~');
    case Key::F1:
        // F1-F4 use SS3 P-S when unmodified and CSI 1;m P-S when modified; F5-F12 use tilde codes
        // that skip 16 and 22.
        return mods ? csi(1, mods, 'P') : "\x1bOP";
    case Key::F2:
        return mods ? csi(1, mods, 'Q') : "\x1bOQ";
    case Key::F3:
        return mods ? csi(1, mods, 'R') : "\x1bOR";
    case Key::F4:
        return mods ? csi(1, mods, 'S') : "\x1bOS";
    case Key::F5:
        return csi(15, mods, '~');
    case Key::F6:
        return csi(17, mods, '~');
    case Key::F7:
        return csi(18, mods, '~');
    case Key::F8:
        return csi(19, mods, '~');
    case Key::F9:
        return csi(20, mods, '~');
    case Key::F10:
        return csi(21, mods, '~');
    case Key::F11:
        return csi(23, mods, '~');
    case Key::F12:
        return csi(24, mods, '~');
    case Key::Enter:
        // Newline mode sends CR LF.
        return withAlt(m.newline ? "\r\n" : "\r", mods);
    case Key::Tab:
        // Shift+Tab sends back-tab, and any Alt is ignored.
        return (mods & kShift) ? std::string("\x1b[Z") : withAlt("\t", mods);
    case Key::Backspace:
        // Ctrl+Backspace sends BS (0x08); otherwise DEL (0x7f) is sent.
        return withAlt((mods & kCtrl) ? "\x08" : "\x7f", mods);
    case Key::Escape:
        return withAlt("\x1b", mods);
    case Key::KpEnter:
        // Application keypad mode sends SS3 M and ignores the modifiers.
        if (m.appKeypad) return "\x1bOM";
        return withAlt(m.newline ? "\r\n" : "\r", mods);
    default:
        break;
    }
    // Remaining keypad keys: SS3 letters in application keypad mode, their characters otherwise.
    static constexpr char kKpApp[] = "pqrstuvwxyMkmjon";
    static constexpr char kKpText[] = "0123456789\r+-*/.";
    // Assumes the 16 keypad keys follow Kp0 in Key, in the order of both tables; for example Kp0
    // gives ESC O p in application mode and 0 otherwise. Any other key leaves the range and gives
    // an empty string.
    int i = static_cast<int>(key) - static_cast<int>(Key::Kp0);
    if (i < 0 || i > 15) return {};
    if (m.appKeypad) return std::string("\x1bO") + kKpApp[i];
    return withAlt(std::string(1, kKpText[i]), mods);
}

std::string encodeText(std::string_view utf8, Modifiers mods) {
    std::string s(utf8);
    // Ctrl changes only single-byte text. Ctrl+c: c becomes C (0x43), minus 0x40 gives 0x03.
    // Ctrl+space and Ctrl+2 give NUL, 3-7 give 0x1b-0x1f, 8 and ? give DEL, / gives 0x1f; other
    // characters pass through.
    if ((mods & kCtrl) && s.size() == 1) {
        unsigned char c = static_cast<unsigned char>(s[0]);
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        if (c >= '@' && c <= '_')
            c = static_cast<unsigned char>(c - '@');
        else if (c == ' ' || c == '2')
            c = 0;
        else if (c >= '3' && c <= '7')
            c = static_cast<unsigned char>(c - '3' + 0x1b);
        else if (c == '8' || c == '?')
            c = 0x7f;
        else if (c == '/')
            c = 0x1f;
        s.assign(1, static_cast<char>(c));
    }
    // Alt prefixes ESC even to multi-byte text; empty text stays empty.
    if ((mods & kAlt) && !s.empty()) s.insert(s.begin(), '\x1b');
    return s;
}

// Line ends become CR: "a\r\nb\nc" becomes "a\rb\rc".
std::string encodePaste(std::string_view utf8, const InputModes& m) {
    std::string body;
    // The 12 extra bytes are the two six-byte bracket markers.
    body.reserve(utf8.size() + 12);
    for (size_t i = 0; i < utf8.size(); ++i) {
        char c = utf8[i];
        if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue; // CR LF -> CR (from the LF)
        if (c == '\n') c = '\r';
        if (m.bracketedPaste && c == '\x1b') continue; // could end the bracket early
        body.push_back(c);
    }
    if (!m.bracketedPaste) return body;
    return "\x1b[200~" + body + "\x1b[201~";
}

std::string encodeMouse(const MouseEvent& e, const InputModes& m) {
    // Negative coordinates (outside the grid) report nothing.
    if (m.mouse == MouseTracking::None || e.col < 0 || e.row < 0) return {};
    bool wheel = e.button == MouseButton::WheelUp || e.button == MouseButton::WheelDown;
    int cb = 0;
    switch (e.button) {
    case MouseButton::Left:
        cb = 0;
        break;
    case MouseButton::Middle:
        cb = 1;
        break;
    case MouseButton::Right:
        cb = 2;
        break;
    case MouseButton::None:
        cb = 3;
        break;
    case MouseButton::WheelUp:
        cb = 64;
        break;
    case MouseButton::WheelDown:
        cb = 65;
        break;
    }
    // X10 mode reports only presses of a real button, without modifier bits.
    if (m.mouse == MouseTracking::X10) {
        if (e.action != MouseAction::Press || e.button == MouseButton::None) return {};
    } else {
        if (e.mods & kShift) cb |= 4;
        if (e.mods & kAlt) cb |= 8;
        if (e.mods & kCtrl) cb |= 16;
    }
    // Wheel releases are never reported.
    if (e.action == MouseAction::Release && wheel) return {};
    if (e.action == MouseAction::Move) {
        // Normal and X10 never report motion, Button mode reports it only while a button is held,
        // and other modes report all motion; 32 marks a motion event.
        if (m.mouse == MouseTracking::Normal || m.mouse == MouseTracking::X10) return {};
        if (m.mouse == MouseTracking::Button && e.button == MouseButton::None) return {};
        if (wheel) return {};
        cb |= 32;
    }
    bool release = e.action == MouseAction::Release;
    // The wire coordinates are 1-based.
    int x = e.col + 1, y = e.row + 1;
    switch (m.mouseEncoding) {
    // SGR keeps the button on release and signals the release with the final m.
    case MouseEncoding::Sgr:
        return "\x1b[<" + std::to_string(cb) + ";" + std::to_string(x) + ";" + std::to_string(y) +
               (release ? "m" : "M");
    case MouseEncoding::Urxvt:
        // A release replaces the low two bits with 3; for example cb 18 (Right plus the Ctrl bit)
        // becomes 19.
        if (release) cb = (cb & ~3) | 3;
        return "\x1b[" + std::to_string(32 + cb) + ";" + std::to_string(x) + ";" + std::to_string(y) + "M";
    case MouseEncoding::Utf8: {
        if (release) cb = (cb & ~3) | 3;
        // Two UTF-8 bytes reach 0x7ff; column 2015 gives 32 + 2016 = 2048 and is dropped.
        if (32 + x > 0x7ff || 32 + y > 0x7ff) return {};
        std::string s = "\x1b[M";
        appendUtf8(s, static_cast<char32_t>(32 + cb));
        appendUtf8(s, static_cast<char32_t>(32 + x));
        appendUtf8(s, static_cast<char32_t>(32 + y));
        return s;
    }
    case MouseEncoding::Default:
        if (release) cb = (cb & ~3) | 3;
        // Each value goes in one byte, so columns or rows past 222 (x of 223 or more) report
        // nothing.
        if (32 + x > 255 || 32 + y > 255) return {};
        return std::string("\x1b[M") + static_cast<char>(32 + cb) + static_cast<char>(32 + x) +
               static_cast<char>(32 + y);
    }
    return {};
}

std::string encodeFocus(bool focused, const InputModes& m) {
    // Nothing is sent unless focus reporting is on.
    if (!m.focusEvents) return {};
    return focused ? "\x1b[I" : "\x1b[O";
}

} // namespace nuvrel::terminal
