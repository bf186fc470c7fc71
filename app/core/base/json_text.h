// JSON text in and out. The parser and the writer are large templates; kept behind these functions they are
// compiled once, not again in every file that reads or writes JSON (seconds each in a sanitizer build).
#pragma once

#include <QByteArray>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace jsontext {

// As nlohmann::ordered_json::parse(text): malformed text throws nlohmann::json::parse_error.
nlohmann::ordered_json parse(std::string_view text);
// As parse(text, nullptr, false): malformed text gives a value whose is_discarded() is true.
nlohmann::ordered_json parseOrDiscard(std::string_view text);
// As value.dump(indent): text that is not UTF-8 throws nlohmann::json::type_error.
std::string dump(const nlohmann::ordered_json& value, int indent = -1);

inline std::string_view view(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

} // namespace jsontext
