/*
 * Checks the engine's Value type: each constructed kind reports its Type and works only through
 * its own checked accessor (an int also reads as double), while int64 extremes, embedded zero
 * bytes and non-ASCII text come back unchanged. Equality counts the type as well as the content,
 * and a copy of nested maps and lists can be edited without touching the original. Keyed lookups
 * answer nullopt or nullptr instead of throwing, and a wrong accessor throws ValueTypeError naming
 * both types.
 */
#include "platform/engine/value.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace nuvrel::engine;

namespace {

// Calls every checked accessor; returns the names of those that did not throw.
QStringList accessorsThatWork(const Value& v) {
    // Each lambda captures v by reference and discards the result, so only whether the call throws
    // counts; the order of this list fixes the order of names returned, which the cases compare
    // exactly.
    const std::vector<std::pair<QString, std::function<void()>>> accessors = {
        {"bool", [&] { (void)v.toBool(); }},     {"int", [&] { (void)v.toInt(); }},
        {"double", [&] { (void)v.toDouble(); }}, {"string", [&] { (void)v.toString(); }},
        {"bytes", [&] { (void)v.toBytes(); }},   {"list", [&] { (void)v.toList(); }},
        {"map", [&] { (void)v.toMap(); }},
    };
    QStringList ok;
    for (const auto& [name, call] : accessors) {
        // Only ValueTypeError is caught, so any other exception escapes and fails the test instead
        // of reading as an accessor that refused.
        try {
            call();
            ok << name;
        } catch (const ValueTypeError&) {
        }
    }
    return ok;
}

} // namespace

TEST(Value, EachTypeAnswersOnlyItsOwnAccessor) {
    struct Case {
        Value value;
        Value::Type type;
        QStringList working;
    };
    // The 1 << 40 case keeps a value past 32 bits as Int, a null QString still counts as String,
    // and the explicit length 2 keeps the leading zero byte of the bytes case.
    const std::vector<Case> cases = {
        {Value(), Value::Type::Null, {}},
        {Value(nullptr), Value::Type::Null, {}},
        {Value(true), Value::Type::Bool, {"bool"}},
        {Value(22), Value::Type::Int, {"int", "double"}}, // an int widens to double, nothing else converts
        {Value(std::int64_t{1} << 40), Value::Type::Int, {"int", "double"}},
        {Value(22.0), Value::Type::Double, {"double"}},
        {Value("text"), Value::Type::String, {"string"}},
        {Value(QString()), Value::Type::String, {"string"}},
        {Value(QByteArray("\0\1", 2)), Value::Type::Bytes, {"bytes"}},
        {Value(ValueList{}), Value::Type::List, {"list"}},
        {Value(ValueMap{}), Value::Type::Map, {"map"}},
    };
    for (const Case& c : cases) {
        // Tags any failure with the value's printed form, so the failing case can be told apart.
        SCOPED_TRACE(c.value.debugText().toStdString());
        EXPECT_EQ(c.value.type(), c.type);
        EXPECT_EQ(accessorsThatWork(c.value), c.working);
    }
}

TEST(Value, KeepsContentExactly) {
    EXPECT_EQ(Value(std::numeric_limits<std::int64_t>::min()).toInt(),
              std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(Value(QByteArray("a\0b", 3)).toBytes(), QByteArray("a\0b", 3));
    EXPECT_EQ(Value("zażółć").toString(), QString::fromUtf8("zażółć"));
    // 22 and 22.0 are different values: the type is part of the value.
    EXPECT_NE(Value(22), Value(22.0));
    // The same characters as text and as bytes differ, because String and Bytes are different
    // types.
    EXPECT_NE(Value("22"), Value(QByteArray("22")));
    EXPECT_FALSE(Value(false).isNull());
    // Checked at compile time, so a pointer argument cannot silently pick a bool constructor.
    static_assert(!std::is_constructible_v<Value, int*>, "a stray pointer must not become a bool");
}

TEST(Value, NestedValuesCompareAndEdit) {
    ValueMap inner;
    inner["fp"] = Value("SHA256:abc");
    ValueMap outer;
    outer["title"] = Value("t");
    outer["data"] = Value(inner);
    outer["list"] = Value(ValueList{Value(1), Value(ValueList{Value()}), Value(QByteArray("x"))});
    Value v(outer);
    Value copy = v;
    EXPECT_EQ(v, copy);
    // The edit goes through the copy's mutable toMap() references; v staying unchanged shows that
    // the copy holds its own nested maps.
    copy.toMap()["data"].toMap()["fp"] = Value("other");
    EXPECT_NE(v, copy);
    EXPECT_EQ(v.mapAt("data")->at("fp").toString(), "SHA256:abc");
    EXPECT_EQ(v.listAt("list")->size(), 3u);
    // Keys print in sorted order (data, list, title) even though title was inserted first, and
    // bytes print only as their size.
    EXPECT_EQ(v.debugText(),
              R"({"data": {"fp": "SHA256:abc"}, "list": [1, [null], <1 bytes>], "title": "t"})");
}

TEST(Value, LooseLookupsNeverThrow) {
    ValueMap m;
    m["alias"] = Value(7);
    m["data"] = Value(QByteArray("xyz"));
    m["name"] = Value("n");
    m["on"] = Value(true);
    const Value args(m);
    EXPECT_EQ(args.stringAt("alias"), std::nullopt); // wrong type
    EXPECT_EQ(args.intAt("alias"), 7);
    EXPECT_EQ(args.bytesAt("data"), QByteArray("xyz"));
    EXPECT_EQ(args.stringAt("name"), "n");
    EXPECT_EQ(args.boolAt("on"), true);
    EXPECT_EQ(args.stringAt("missing"), std::nullopt);
    EXPECT_EQ(args.mapAt("name"), nullptr);
    EXPECT_EQ(args.listAt("name"), nullptr);
    // A null, a string and a list are not maps, so both lookups answer nothing rather than
    // throwing.
    for (const Value& notAMap : {Value(), Value("alias"), Value(ValueList{Value("alias")})}) {
        EXPECT_EQ(notAMap.find("alias"), nullptr);
        EXPECT_EQ(notAMap.stringAt("alias"), std::nullopt);
    }
}

TEST(Value, MismatchNamesBothTypes) {
    try {
        (void)Value(ValueList{}).toMap();
        FAIL() << "no exception";
    } catch (const ValueTypeError& e) {
        EXPECT_STREQ(e.what(), "expected map, got list");
    }
}
