/*
 * Compares the project's JSON parsing with nlohmann's own parser on the same bytes. reference
 * gives the expected tree or nothing, expectSameTree walks both trees together, and shaped cuts
 * the reference tree down where a JsonShape was passed to the parser. Both sides must also agree
 * on which documents are refused, so the case lists mix valid and broken text without marking the
 * outcome.
 */
#include "core/exceptions.h"
#include "core/json.h"
#include "core/json_shape.h"

#include <gtest/gtest.h>

#include <string>

using orvu::Json;

namespace {

// The reference: nlohmann's own parser, which decides what a valid document is.
std::optional<Json> reference(const QByteArray& text)
{
    // The last argument turns exceptions off, so a broken document comes back as a discarded
    // value.
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

// Kinds as well as values: an unsigned 5 and a signed 5 compare equal but read differently.
void expectSameTree(const Json& actual, const Json& expected, const std::string& where)
{
    // A failed ASSERT leaves this call only, so values of different kinds or sizes are not walked
    // any further while the caller goes on with the next child.
    ASSERT_EQ(actual.type(), expected.type()) << where;
    if (actual.is_object()) {
        ASSERT_EQ(actual.size(), expected.size()) << where;
        auto a = actual.begin();
        auto e = expected.begin();
        // Stepping through both objects together makes key order count: the same members in
        // another order fail.
        for (; a != actual.end(); ++a, ++e) {
            EXPECT_EQ(a.key(), e.key()) << where;
            expectSameTree(a.value(), e.value(), where + "." + a.key());
        }
    } else if (actual.is_array()) {
        ASSERT_EQ(actual.size(), expected.size()) << where;
        for (std::size_t i = 0; i < actual.size(); ++i) {
            expectSameTree(actual[i], expected[i], where + "[" + std::to_string(i) + "]");
        }
    } else {
        // Leaves are compared as printed text, which tells -0.0 from 0.0 although the two are
        // equal as numbers.
        EXPECT_EQ(actual.dump(), expected.dump()) << where;
    }
}

} // namespace

TEST(JsonParsing, ReadsEveryDocumentExactlyAsTheReferenceParser)
{
    // The number row holds the largest unsigned 64-bit value, both ends of the signed range and a
    // value too long for either. The two broken strings at the byte level are a lone 0xff and a
    // lead byte 0xc3 followed by an ordinary character.
    const QByteArray cases[] = {
        R"({"b":1,"a":2,"c":{"z":[1,2.0,-3,1e2,-0.0,0.1]}})",
        R"([18446744073709551615, 9223372036854775807, -9223372036854775808, 123456789012345678901234])",
        R"({"k":1,"other":2,"k":3})",
        R"("\u4e2d\u6587 \ud83d\ude00 \u0000 tab\t")",
        "\xEF\xBB\xBF{\"bom\":true}",
        "  \n 42 \t",
        R"({"deep":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})",
        R"({"e":{},"a":[],"s":"","n":null,"t":true,"f":false})",
        "1e400",
        // Refused documents must be refused by both paths.
        "",
        "{",
        R"({"a":1,})",
        "[1 2]",
        "01",
        "NaN",
        "1 2",
        R"("\ud800")",
        R"("\udc00")",
        "\"\xff\"",
        "\"\xc3\x28\"",
        "{\"a\":\"line\nbreak\"}",
        "// comment\n1",
    };
    for (const QByteArray& text : cases) {
        const std::string where = text.toStdString();
        const std::optional<Json> expected = reference(text);
        const std::optional<Json> actual = orvu::tryParseJson(text);
        // Has to be an ASSERT: below, actual is dereferenced on the strength of expected having a
        // value.
        ASSERT_EQ(actual.has_value(), expected.has_value()) << where;
        if (expected) {
            expectSameTree(*actual, *expected, where);
            expectSameTree(orvu::parseJson(text), *expected, where);
        } else {
            EXPECT_THROW((void)orvu::parseJson(text), orvu::FormatException) << where;
        }
    }
}

TEST(JsonParsing, MinusZeroIsTheIntegerZero)
{
    // The one kind the fast path cannot tell: nlohmann keeps "-0" signed, we read it unsigned.
    const Json value = orvu::parseJson("-0");
    // nlohmann answers true here for signed and unsigned integers alike, and the comparison with 0
    // goes by value, so the test holds for either kind.
    EXPECT_TRUE(value.is_number_integer());
    EXPECT_EQ(value, Json(0));
}

TEST(JsonParsing, ARefusedDocumentRaisesTheCallersMessage)
{
    try {
        (void)orvu::parseJson("{\"a\":", QStringLiteral("清单格式错误"));
        // Returns from the test and does not throw, so the handler below sees nothing but the
        // parser's error.
        FAIL() << "no exception";
    } catch (const orvu::FormatException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("清单格式错误"));
    }
}

namespace {

// What a shape keeps, worked out on the reference tree.
Json shaped(const Json& value, const orvu::JsonShape& shape)
{
    // An array uses up no level of the shape: its items get the shape of the array itself, so a
    // list of events and a single event are cut alike.
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& item : value) {
            out.push_back(shaped(item, shape));
        }
        return out;
    }
    // A shape only picks members of objects, so a scalar is kept whole even where members were
    // expected.
    if (!value.is_object()) {
        return value;
    }
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
        // A key the shape does not name gives null, and the member goes with everything below it.
        if (const orvu::JsonShape* inner = shape.find(it.key())) {
            out[it.key()] = shaped(it.value(), *inner);
        }
    }
    return out;
}

} // namespace

TEST(JsonParsing, AShapeKeepsOnlyItsMembersAndAcceptsTheSameDocuments)
{
    // course is given a shape of its own in which only id is named, so {"id":7,"name":"c"} comes
    // out as {"id":7}.
    const orvu::JsonShape shape
        = orvu::JsonShape()
              .with("events",
                  orvu::JsonShape::only({ "id", "name", "course" }).with("course", orvu::JsonShape::only({ "id" })))
              .with("data", orvu::JsonShape::only({ "kept" }));
    // In the second case id is written twice, with skip between. The event comes out as
    // {"name":"a","id":2,"course":{"id":3}}.
    const QByteArray cases[] = {
        R"({"events":[{"id":1,"name":"a","skip":{"x":[1,2]},"course":{"id":7,"name":"c"}}],"lastid":1})",
        // Repeated keys, kept and dropped: first place, last value, as the whole tree has them.
        R"({"events":[{"name":"a","id":1,"skip":1,"id":2,"skip":2,"course":{"id":1,"id":3}}]})",
        // Something other than an object where the shape expects one stays as it is.
        R"({"events":[{"id":1,"course":"文本"},{"id":2,"course":[{"id":4,"x":5}]},3,null]})",
        R"({"events":{"id":1,"x":2},"data":{"kept":[1],"dropped":2},"exception":"e","message":"m"})",
        R"([{"events":[{"id":1,"x":1}]},{"data":{"kept":{"deep":{"a":1}}}}])",
        R"("just text")",
        R"({"events":[],"a":1,"b":2,"a":3})",
        // Refused documents are refused with a shape too.
        R"({"events":[{"id":1,}]})",
        R"({"events":[{"id":"\ud800"}]})",
        "{\"events\":[{\"id\":\"\xff\"}]}",
    };
    for (const QByteArray& text : cases) {
        const std::string where = text.toStdString();
        const std::optional<Json> expected = reference(text);
        const std::optional<Json> actual = orvu::tryParseJson(text, shape);
        ASSERT_EQ(actual.has_value(), expected.has_value()) << where;
        if (expected) {
            // The expected tree is read whole and cut afterwards, while the parser under test gets
            // the shape together with the text.
            expectSameTree(*actual, shaped(*expected, shape), where);
        }
    }
}
