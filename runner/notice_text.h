// The text of a desktop notice: characters XML 1.0 forbids dropped (titles carry what a server said),
// the five XML specials escaped, and the toast document of one title line and one body line. Plain C++,
// no Qt: the Windows toast unit builds the same text.
#pragma once

#include <string>

namespace nuvrel::runner {

// Drops C0 controls other than tab, line feed and carriage return, lone surrogates, U+FFFE and U+FFFF.
std::u16string withoutXmlForbidden(const std::u16string& text);
// '"' "&" "'" "<" ">" as entities; every other character as it is.
std::u16string xmlEscape(const std::u16string& text);
// <toast><visual><binding template="ToastGeneric"><text>title</text><text>body</text></binding>...
std::u16string toastXml(const std::u16string& title, const std::u16string& body);

} // namespace nuvrel::runner
