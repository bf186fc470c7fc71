// Column width of a code point as terminals count it: 0 for combining marks and format characters,
// 2 for East Asian wide and fullwidth characters (and emoji in emoji presentation), 1 otherwise.
#pragma once

namespace nuvrel::terminal {

int charWidth(char32_t cp);

} // namespace nuvrel::terminal
