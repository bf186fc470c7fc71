/*
 * Prepares notice text for XML. withoutXmlForbidden drops UTF-16 units that XML 1.0 cannot carry,
 * xmlEscape turns the five markup characters into entities, and toastXml applies both, in that
 * order, to the title and the body.
 */
#include "runner/notice_text.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

namespace nuvrel::runner {

std::u16string withoutXmlForbidden(const std::u16string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') continue;
        if (c == 0xFFFE || c == 0xFFFF) continue;
        // A high surrogate is kept only together with the low surrogate that follows it; a lone
        // half of either kind is dropped, so D800 followed by 'a' yields just 'a'.
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                out.push_back(c);
                out.push_back(text[++i]);
            }
            continue;
        }
        if (c >= 0xDC00 && c <= 0xDFFF) continue;
        out.push_back(c);
    }
    return out;
}

std::u16string xmlEscape(const std::u16string& text) {
    static constexpr std::pair<char16_t, std::u16string_view> entities[] = {
        {u'"', u"&quot;"}, {u'&', u"&amp;"}, {u'\'', u"&apos;"}, {u'<', u"&lt;"}, {u'>', u"&gt;"}};
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        const auto* entity = std::find_if(std::begin(entities), std::end(entities),
                                          [c](const auto& e) { return e.first == c; });
        if (entity != std::end(entities))
            out += entity->second;
        else
            out.push_back(c);
    }
    return out;
}

std::u16string toastXml(const std::u16string& title, const std::u16string& body) {
    // Title and body each fill one text element, so an "&" in the title arrives as "&amp;".
    return u"<toast><visual><binding template=\"ToastGeneric\"><text>" +
           xmlEscape(withoutXmlForbidden(title)) + u"</text><text>" + xmlEscape(withoutXmlForbidden(body)) +
           u"</text></binding></visual></toast>";
}

} // namespace nuvrel::runner
