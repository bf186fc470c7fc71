// Turns keys, typed text, pastes, mouse events and focus changes into the bytes an xterm-family terminal
// sends, given the modes the application has set. Pure functions; the Terminal calls them with its modes.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nuvrel::terminal {

enum class Key : uint8_t {
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    Delete,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Enter,
    Tab,
    Backspace,
    Escape,
    Kp0,
    Kp1,
    Kp2,
    Kp3,
    Kp4,
    Kp5,
    Kp6,
    Kp7,
    Kp8,
    Kp9,
    KpEnter,
    KpPlus,
    KpMinus,
    KpMultiply,
    KpDivide,
    KpDecimal,
};

// Bit values as xterm's modifier parameter counts them (parameter = 1 + bits).
enum Modifier : uint8_t { kShift = 1, kAlt = 2, kCtrl = 4 };
using Modifiers = uint8_t;

// "up", "down", "left", "right", "home", "end", "pgup"/"pageup", "pgdn"/"pagedown", "insert", "delete",
// "f1".."f12", "enter", "tab", "backspace", "esc"/"escape" (case-insensitive).
std::optional<Key> keyFromName(std::string_view name);

enum class MouseTracking : uint8_t { None, X10, Normal, Button, Any }; // modes 9, 1000, 1002, 1003
enum class MouseEncoding : uint8_t { Default, Utf8, Sgr, Urxvt };      // default, 1005, 1006, 1015

enum class MouseButton : uint8_t { Left, Middle, Right, None, WheelUp, WheelDown };
enum class MouseAction : uint8_t { Press, Release, Move };

struct MouseEvent {
    MouseAction action = MouseAction::Press;
    MouseButton button = MouseButton::Left; // for Move: the button held, or None
    int col = 0;                            // 0-based cell
    int row = 0;
    Modifiers mods = 0;
};

struct InputModes {
    bool appCursor = false; // DECCKM
    bool appKeypad = false; // DECKPAM
    bool newline = false;   // LNM: Enter sends CR LF
    bool bracketedPaste = false;
    bool focusEvents = false;
    MouseTracking mouse = MouseTracking::None;
    MouseEncoding mouseEncoding = MouseEncoding::Default;
};

std::string encodeKey(Key key, Modifiers mods, const InputModes& modes);
// Typed text: Ctrl turns a single character into its control code, Alt puts ESC in front.
std::string encodeText(std::string_view utf8, Modifiers mods);
// Newlines become CR; with bracketed paste ESC is removed and the markers are put around it.
std::string encodePaste(std::string_view utf8, const InputModes& modes);
// Empty when the active tracking mode does not report this event (or it cannot be encoded).
std::string encodeMouse(const MouseEvent& event, const InputModes& modes);
std::string encodeFocus(bool focused, const InputModes& modes);

} // namespace nuvrel::terminal
