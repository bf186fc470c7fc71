/*
 * Out-of-line wrappers over nlohmann's parse and dump that pass their arguments straight through,
 * so the templates are instantiated only here.
 */
#include "app/core/base/json_text.h"

#include <nlohmann/json.hpp>

namespace jsontext {

nlohmann::ordered_json parse(std::string_view text) {
    return nlohmann::ordered_json::parse(text.data(), text.data() + text.size());
}

nlohmann::ordered_json parseOrDiscard(std::string_view text) {
    return nlohmann::ordered_json::parse(text.data(), text.data() + text.size(), nullptr, false);
}

std::string dump(const nlohmann::ordered_json& value, int indent) {
    return value.dump(indent);
}

} // namespace jsontext
