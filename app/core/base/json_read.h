// Strict readers for values of the application's JSON files: a wrong type is a JsonFormatError naming the
// key.
#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

// Derives from std::runtime_error, so a handler for that type also catches these format errors.
class JsonFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

namespace jsonread {

using json = nlohmann::ordered_json;

inline const json& object(const json& v, const char* what) {
    if (!v.is_object()) throw JsonFormatError(std::string(what) + " is not an object");
    return v;
}

// Returns a pointer into obj that stays valid while obj is unchanged. It is null when the key is
// absent, and also when obj is not an object, since find then gives end().
inline const json* find(const json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

inline QString requireString(const json& obj, const char* key) {
    const json* v = find(obj, key);
    if (!v || !v->is_string()) throw JsonFormatError(std::string("\"") + key + "\" must be a string");
    return QString::fromStdString(v->get<std::string>());
}

// An absent key and an explicit null both give none, while any other non-string type throws.
inline std::optional<QString> optString(const json& obj, const char* key) {
    const json* v = find(obj, key);
    if (!v || v->is_null()) return std::nullopt;
    if (!v->is_string()) throw JsonFormatError(std::string("\"") + key + "\" must be a string");
    return QString::fromStdString(v->get<std::string>());
}

// Integers only: 22.0 is not an integer here.
inline int64_t requireInt(const json& obj, const char* key) {
    const json* v = find(obj, key);
    if (!v || !v->is_number_integer())
        throw JsonFormatError(std::string("\"") + key + "\" must be an integer");
    // An unsigned value above INT64_MAX, such as 9223372036854775808, cannot fit the return type,
    // so it is refused rather than wrapped to a negative number.
    if (v->is_number_unsigned()) {
        const auto u = v->get<uint64_t>();
        if (u > static_cast<uint64_t>(INT64_MAX))
            throw JsonFormatError(std::string("\"") + key + "\" is out of range");
        return static_cast<int64_t>(u);
    }
    return v->get<int64_t>();
}

// fallback covers both a missing key and null, as optString does.
inline bool optBool(const json& obj, const char* key, bool fallback) {
    const json* v = find(obj, key);
    if (!v || v->is_null()) return fallback;
    if (!v->is_boolean()) throw JsonFormatError(std::string("\"") + key + "\" must be a boolean");
    return v->get<bool>();
}

// An empty array gives an empty list, and the first non-string item aborts the whole read.
inline QStringList requireStringList(const json& obj, const char* key) {
    const json* v = find(obj, key);
    if (!v || !v->is_array()) throw JsonFormatError(std::string("\"") + key + "\" must be a list");
    QStringList out;
    for (const auto& item : *v) {
        if (!item.is_string()) throw JsonFormatError(std::string("\"") + key + "\" must hold strings");
        out << QString::fromStdString(item.get<std::string>());
    }
    return out;
}

inline std::string str(const QString& s) {
    return s.toStdString();
}

} // namespace jsonread
