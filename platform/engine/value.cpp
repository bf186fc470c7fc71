#include "platform/engine/value.h"

#include <QStringList>

namespace nuvrel::engine {

const char* Value::typeName(Type t) {
    switch (t) {
    case Type::Null:
        return "null";
    case Type::Bool:
        return "bool";
    case Type::Int:
        return "int";
    case Type::Double:
        return "double";
    case Type::String:
        return "string";
    case Type::Bytes:
        return "bytes";
    case Type::List:
        return "list";
    case Type::Map:
        return "map";
    }
    // Reached only for a Type outside the listed enumerators.
    return "?";
}

void Value::typeMismatch(Type wanted) const {
    // For a string read as an int, the message is "expected int, got string".
    throw ValueTypeError(std::string("expected ") + typeName(wanted) + ", got " + typeName(type()));
}

bool Value::toBool() const {
    if (!isBool()) typeMismatch(Type::Bool);
    return std::get<bool>(data_);
}

std::int64_t Value::toInt() const {
    if (!isInt()) typeMismatch(Type::Int);
    return std::get<std::int64_t>(data_);
}

double Value::toDouble() const {
    // An int converts before the type check, so 3 gives 3.0; integers beyond 2^53 may lose
    // precision.
    if (isInt()) return static_cast<double>(std::get<std::int64_t>(data_));
    if (!isDouble()) typeMismatch(Type::Double);
    return std::get<double>(data_);
}

const QString& Value::toString() const {
    if (!isString()) typeMismatch(Type::String);
    return std::get<QString>(data_);
}

const QByteArray& Value::toBytes() const {
    if (!isBytes()) typeMismatch(Type::Bytes);
    return std::get<QByteArray>(data_);
}

const ValueList& Value::toList() const {
    if (!isList()) typeMismatch(Type::List);
    return std::get<ValueList>(data_);
}

const ValueMap& Value::toMap() const {
    if (!isMap()) typeMismatch(Type::Map);
    return std::get<ValueMap>(data_);
}

ValueList& Value::toList() {
    if (!isList()) typeMismatch(Type::List);
    return std::get<ValueList>(data_);
}

ValueMap& Value::toMap() {
    if (!isMap()) typeMismatch(Type::Map);
    return std::get<ValueMap>(data_);
}

const Value* Value::find(const QString& key) const {
    // Any non-map, null included, yields nullptr, so the ...At helpers need no map check of their
    // own.
    if (!isMap()) return nullptr;
    const auto& m = std::get<ValueMap>(data_);
    auto it = m.find(key);
    return it == m.end() ? nullptr : &it->second;
}

std::optional<QString> Value::stringAt(const QString& key) const {
    const Value* v = find(key);
    if (!v || !v->isString()) return std::nullopt;
    // Returns a copy of the string; the type was checked just above, so toString cannot throw
    // here.
    return v->toString();
}

std::optional<QByteArray> Value::bytesAt(const QString& key) const {
    const Value* v = find(key);
    if (!v || !v->isBytes()) return std::nullopt;
    return v->toBytes();
}

std::optional<std::int64_t> Value::intAt(const QString& key) const {
    const Value* v = find(key);
    if (!v || !v->isInt()) return std::nullopt;
    return v->toInt();
}

std::optional<bool> Value::boolAt(const QString& key) const {
    const Value* v = find(key);
    if (!v || !v->isBool()) return std::nullopt;
    return v->toBool();
}

const ValueMap* Value::mapAt(const QString& key) const {
    const Value* v = find(key);
    return v && v->isMap() ? &std::get<ValueMap>(v->data_) : nullptr;
}

const ValueList* Value::listAt(const QString& key) const {
    const Value* v = find(key);
    return v && v->isList() ? &std::get<ValueList>(v->data_) : nullptr;
}

QString Value::debugText() const {
    switch (type()) {
    case Type::Null:
        return QStringLiteral("null");
    case Type::Bool:
        return toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Int:
        return QString::number(toInt());
    case Type::Double:
        // A double prints with 17 significant digits and a trailing d so that it is told apart
        // from an int, e.g. 0.1 gives "0.10000000000000001d".
        return QString::number(toDouble(), 'g', 17) + (isDouble() ? QStringLiteral("d") : QString());
    case Type::String:
        return QLatin1Char('"') + toString() + QLatin1Char('"');
    case Type::Bytes:
        // Only the length shows, e.g. three bytes give "<3 bytes>".
        return QStringLiteral("<%1 bytes>").arg(toBytes().size());
    case Type::List: {
        QStringList parts;
        for (const Value& v : toList())
            parts << v.debugText();
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Type::Map: {
        QStringList parts;
        for (const auto& [k, v] : toMap())
            parts << QLatin1Char('"') + k + QStringLiteral("\": ") + v.debugText();
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    }
    return {};
}

} // namespace nuvrel::engine
