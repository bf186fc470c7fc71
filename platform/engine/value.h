// Value: the one data type that crosses a method channel (null, bool, int64, double, string, bytes,
// list, map with string keys). Accessors check the type and throw ValueTypeError on a mismatch; the
// find/...At helpers never throw, so handlers can read loosely typed arguments safely.
#pragma once

#include "platform/engine/export.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace nuvrel::engine {

class Value;
using ValueList = std::vector<Value>;
using ValueMap = std::map<QString, Value>;

class NUVREL_ENGINE_EXPORT ValueTypeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class NUVREL_ENGINE_EXPORT Value {
  public:
    enum class Type { Null, Bool, Int, Double, String, Bytes, List, Map };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data_(b) {}
    Value(int i) : data_(std::int64_t{i}) {}
    Value(std::int64_t i) : data_(i) {}
    Value(double d) : data_(d) {}
    Value(QString s) : data_(std::move(s)) {}
    Value(const char* utf8) : data_(QString::fromUtf8(utf8)) {}
    Value(QByteArray b) : data_(std::move(b)) {}
    Value(ValueList l) : data_(std::move(l)) {}
    Value(ValueMap m) : data_(std::move(m)) {}
    // Pointers other than char* would silently become bool.
    template <typename T> Value(T*) = delete;

    Type type() const { return static_cast<Type>(data_.index()); }
    static const char* typeName(Type t);

    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInt() const { return type() == Type::Int; }
    bool isDouble() const { return type() == Type::Double; }
    bool isString() const { return type() == Type::String; }
    bool isBytes() const { return type() == Type::Bytes; }
    bool isList() const { return type() == Type::List; }
    bool isMap() const { return type() == Type::Map; }

    // Checked accessors: throw ValueTypeError when the value holds another type.
    bool toBool() const;
    std::int64_t toInt() const;
    double toDouble() const; // an int is widened; nothing else converts
    const QString& toString() const;
    const QByteArray& toBytes() const;
    const ValueList& toList() const;
    const ValueMap& toMap() const;
    ValueList& toList();
    ValueMap& toMap();

    // Map lookups that never throw: nullptr / nullopt when this is not a map, the key is missing or
    // the entry has another type.
    const Value* find(const QString& key) const;
    std::optional<QString> stringAt(const QString& key) const;
    std::optional<QByteArray> bytesAt(const QString& key) const;
    std::optional<std::int64_t> intAt(const QString& key) const;
    std::optional<bool> boolAt(const QString& key) const;
    const ValueMap* mapAt(const QString& key) const;
    const ValueList* listAt(const QString& key) const;

    bool operator==(const Value& other) const { return data_ == other.data_; }

    // Short readable form for test output and diagnostics (bytes as a length, never their content).
    QString debugText() const;

  private:
    [[noreturn]] void typeMismatch(Type wanted) const;

    std::variant<std::monostate, bool, std::int64_t, double, QString, QByteArray, ValueList, ValueMap> data_;
};

} // namespace nuvrel::engine
