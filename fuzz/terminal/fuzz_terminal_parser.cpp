// Fuzz target for the terminal model: any output must be taken without a crash or unbounded growth, and
// the screen must not depend on how the stream was split into calls.
#include "platform/terminal/model/terminal.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using nuvrel::terminal::Terminal;

namespace {

std::string snapshot(const Terminal& t) {
    // Appended piece by piece: GCC 12 at -O2 and above warns falsely (-Wrestrict) on chains of operator+.
    std::string s = t.screenText();
    auto c = t.cursor();
    for (const auto& part : {std::string("|"), std::to_string(c.col), std::string(","), std::to_string(c.row),
                             std::string(","), std::to_string(c.pendingWrap), std::string("|"),
                             std::to_string(t.historySize()), std::string("|"), t.title()})
        s.append(part);
    for (size_t i = 0; i < t.historySize(); i += 7)
        s.append("\n").append(t.lineText(i));
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    if (size > 64 * 1024) size = 64 * 1024;
    int cols = 1 + data[0] % 100;
    int rows = 1 + data[1] % 40;
    uint8_t splitSeed = data[2];
    std::string_view stream(reinterpret_cast<const char*>(data) + 3, size - 3);

    Terminal whole({cols, rows, 64});
    Terminal split({cols, rows, 64});
    size_t replies[2] = {0, 0};
    whole.callbacks.output = [&](std::string_view b) { replies[0] += b.size(); };
    split.callbacks.output = [&](std::string_view b) { replies[1] += b.size(); };

    whole.feed(stream);
    uint32_t state = splitSeed * 2654435761u + 1;
    for (size_t at = 0; at < stream.size();) {
        state = state * 1103515245u + 12345u;
        size_t n = 1 + (state >> 16) % 13;
        split.feed(stream.substr(at, n));
        at += n;
    }
    if (snapshot(whole) != snapshot(split) || replies[0] != replies[1]) std::abort();

    // A resize and more output keep the model sound; input encoding works in whatever modes were set.
    whole.resize(1 + (cols * 7) % 90, 1 + (rows * 5) % 30);
    whole.feed(stream.substr(0, 256));
    whole.sendKeyByName("up", 5);
    whole.paste(stream.substr(0, 64));
    whole.sendMouse(
        {nuvrel::terminal::MouseAction::Press, nuvrel::terminal::MouseButton::Left, cols, rows, 0});
    (void)snapshot(whole);
    return 0;
}
