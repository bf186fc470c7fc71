/*
 * Builds the registry rows for the nuvrel URL protocol and the toast identity as plain data, and
 * converts UTF-16 text to UTF-8 without any platform call.
 */
#include "runner/url_scheme.h"

namespace nuvrel::runner {

std::vector<RegistryRow> urlSchemeRows(const std::u16string& executablePath) {
    // A path of 260 units or more is refused whole rather than written cut off.
    if (executablePath.empty() || executablePath.size() >= maxExecutablePath) return {};
    const std::u16string base = u"Software\\Classes\\nuvrel";
    return {
        {base, u"", u"URL:Nuvrel SSH"},
        {base, u"URL Protocol", u""},
        {base + u"\\DefaultIcon", u"", executablePath + u",0"},
        {base + u"\\shell\\open\\command", u"", u"\"" + executablePath + u"\" \"%1\""},
    };
}

std::vector<RegistryRow> toastIdentityRows(const std::u16string& appUserModelId) {
    if (appUserModelId.empty()) return {};
    return {{u"Software\\Classes\\AppUserModelId\\" + appUserModelId, u"DisplayName", u"Nuvrel SSH"}};
}

std::string wideToUtf8(const std::u16string& text) {
    // Input past 0x7fff units is ignored rather than treated as an error.
    constexpr std::size_t maxUnits = 0x7fff;
    const std::size_t n = text.size() < maxUnits ? text.size() : maxUnits;
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t c = text[i];
        // A high surrogate needs a low one right after it. For example, D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, written as the four bytes F0 9F 98 80. A pair split by
        // the 0x7fff limit counts as lone and gives "".
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= n || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return {};
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return {};
        }
        // The byte count follows the code point's range: under 0x80 one byte, under 0x800 two,
        // under 0x10000 three, otherwise four.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

} // namespace nuvrel::runner
