// Reading JSON into objects' published properties: conversions by type
// code, arrays, nested objects, unknown members and what an error leaves
// behind.
#include "core/values/json_object_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/values/dynamic_values.h"
#include "platform/rtl/variant_convert.h"

namespace core {
namespace {

using rtl::Currency;
using rtl::Variant;

class TCard : public rtl::TObject {
    NR_CLASS_INFO()
public:
    std::string number;
    Currency balance;
};

const rtl::ClassInfo& TCard::StaticClassInfo()
{
    // The local static is built on the first call and lives to the end of the program, so the
    // returned reference stays valid.
    static const rtl::ClassInfo info = rtl::ClassBuilder<TCard>("TJsonReadCard", &rtl::TObject::StaticClassInfo())
                                           .Prop("Number", &TCard::number)
                                           .Prop("Balance", &TCard::balance)
                                           .Build();
    return info;
}

// Offers the reader money, integers of several widths, floats, texts, variants, objects and
// interfaces, alone and in arrays. RunCases fills a fresh one for each row.
class TReply : public rtl::TObject {
    NR_CLASS_INFO()
public:
    Currency amount;
    std::int32_t count = 0;
    std::int8_t small = 0;
    std::uint16_t port = 0;
    bool flag = false;
    std::int64_t total = 0;
    double rate = 0;
    float ratio = 0;
    std::string name;
    // Stored like name, but published as wide text, so the reader meets another type code for the
    // same C++ type.
    std::string title;
    Variant extra;
    std::unique_ptr<TCard> card;
    std::vector<std::unique_ptr<TCard>> cards;
    // A vector of bool packs its elements into bits, so unlike the other arrays it has no plain
    // bool to point at and needs its own way of being filled.
    std::vector<bool> flags;
    std::vector<std::int32_t> ints;
    std::vector<std::uint8_t> bytes;
    std::vector<Currency> prices;
    std::vector<double> doubles;
    std::vector<float> singles;
    std::vector<std::string> names;
    std::vector<std::string> titles;
    std::vector<Variant> vars;
    IntfPtr<rtl::IInterface> link;
    std::vector<IntfPtr<rtl::IInterface>> links;
};

const rtl::ClassInfo& TReply::StaticClassInfo()
{
    // Prop takes the type from the member pointer. Title and Titles name theirs, because a
    // std::string member alone cannot say that wide text is meant. A new property needs an entry
    // here, or the reader treats its name as unknown.
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TReply>("TJsonReadReply", &rtl::TObject::StaticClassInfo())
            .Prop("Amount", &TReply::amount)
            .Prop("Count", &TReply::count)
            .Prop("Small", &TReply::small)
            .Prop("Port", &TReply::port)
            .Prop("Flag", &TReply::flag)
            .Prop("Total", &TReply::total)
            .Prop("Rate", &TReply::rate)
            .Prop("Ratio", &TReply::ratio)
            .Prop("Name", &TReply::name)
            .Prop("Title", &TReply::title, rtl::SimpleType(rtl::TypeKind::WString))
            .Prop("Extra", &TReply::extra)
            .Prop("Card", &TReply::card)
            .Prop("Cards", &TReply::cards)
            .Prop("Flags", &TReply::flags)
            .Prop("Ints", &TReply::ints)
            .Prop("Bytes", &TReply::bytes)
            .Prop("Prices", &TReply::prices)
            .Prop("Doubles", &TReply::doubles)
            .Prop("Singles", &TReply::singles)
            .Prop("Names", &TReply::names)
            .Prop("Titles", &TReply::titles, rtl::DynArrayType(rtl::SimpleType(rtl::TypeKind::WString)))
            .Prop("Vars", &TReply::vars)
            .Prop("Link", &TReply::link)
            .Prop("Links", &TReply::links)
            .Build();
    return info;
}

// Values that no row's text writes, so a row can tell "unchanged".
void Preset(TReply& r)
{
    // Raw 7 is 0.0007, an amount that none of the rows writes.
    r.amount = Currency::FromRaw(7);
    r.count = 7;
    r.small = 7;
    r.port = 7;
    r.flag = true;
    r.total = 7;
    r.rate = 7;
    r.ratio = 7;
    r.name = "old";
    r.title = "old";
    r.extra = Variant("old");
    r.card = std::make_unique<TCard>();
    r.card->number = "old";
    r.cards.push_back(std::make_unique<TCard>());
    r.cards[0]->number = "old";
    // Three elements, while the failing row has two in its text, so a size of 3 can only be the
    // old array.
    r.flags = {false, false, false};
    r.ints = {9};
    r.bytes = {9};
    r.prices = {Currency::FromRaw(9)};
    r.doubles = {9};
    r.names = {"old"};
    r.vars = {Variant(9)};
    r.links = {nullptr};
}

// Constant rows: the checks are plain functions, so a table is static data
// rather than code that builds every row.
struct Case {
    const char* name;
    std::string_view text;
    bool ignoreUnknown;
    const char* errorKind;  // "" when the text reads without error
    const char* message;    // "": not checked
    // A lambda that captures nothing converts to this pointer, which lets the tables be constexpr.
    // Null means that only the error is checked.
    void (*check)(const TReply&);
};

// Runs each row on its own preset object and reduces the outcome to a kind, a message and the
// state of the object. Kind stays empty when nothing is thrown, which is what an empty errorKind
// is compared with.
void RunCases(std::span<const Case> cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TReply r;
        Preset(r);
        std::string kind;
        std::string message;
        try {
            // The macro does not catch exceptions: a throw leaves it for the handlers below, so
            // the result is only checked when the text reads without error.
            EXPECT_TRUE(JsonDecodeObject(c.text, r, c.ignoreUnknown));
        } catch (const EJsonParseError& e) {
            // Handlers are tried from top to bottom, so the one for rtl::Exception has to stay
            // last, or it would take the errors derived from it and report them as base.
            kind = "parse";
            message = e.what();
        } catch (const EJsonFieldNotFound& e) {
            kind = "field";
            message = e.what();
            EXPECT_EQ("Field not found: " + e.FieldName(), message);
        } catch (const rtl::EIntOverflow& e) {
            kind = "overflow";
            message = e.what();
        } catch (const rtl::Exception& e) {
            kind = "base";
            message = e.what();
        }
        EXPECT_EQ(kind, c.errorKind);
        if (*c.message != '\0') {
            EXPECT_EQ(message, c.message);
        }
        // Runs after an error too, since several rows are about which values survive one.
        if (c.check) c.check(r);
    }
}

// Gives the raw integers in the same order, so that money is compared exactly and a failure prints
// plain numbers.
std::vector<std::int64_t> Raws(const std::vector<Currency>& v)
{
    std::vector<std::int64_t> out;
    for (const Currency& c : v) out.push_back(c.Raw());
    return out;
}

// A scalar property takes the kinds of value that suit its type code. A value of another kind is
// passed over without an error and the property keeps its preset, while arrays are stricter, as
// the Arrays test shows.
TEST(JsonObjectReader, ScalarsByTypeCode)
{
    static constexpr Case cases[] = {
        {"member name without case", R"({"AMOUNT": 1.5, "count": 3})", false, "", "",
         [](const TReply& r) {
             // 1.5 is 15000 ten-thousandths. The same scale gives 20000 for 2, and 1.23456 is
             // 12345.6, which rounds to 12346.
             EXPECT_EQ(r.amount.Raw(), 15000);
             EXPECT_EQ(r.count, 3);
         }},
        {"integer into money is scaled", R"({"Amount": 2})", false, "", "",
         [](const TReply& r) { EXPECT_EQ(r.amount.Raw(), 20000); }},
        {"float into money rounds to nearest", R"({"Amount": 1.23456})", false, "", "",
         [](const TReply& r) { EXPECT_EQ(r.amount.Raw(), 12346); }},
        {"float into an integer truncates", R"({"Count": 2.7, "Total": -2.7})", false, "", "",
         [](const TReply& r) {
             // Truncation goes toward zero: rounding down would make -3 of -2.7.
             EXPECT_EQ(r.count, 2);
             EXPECT_EQ(r.total, -2);
         }},
        {"float into a variant stays a double", R"({"Extra": 2.7})", false, "", "",
         [](const TReply& r) {
             // A variant has no fixed type to convert to, so the value keeps the kind the JSON
             // number has.
             EXPECT_EQ(r.extra.VType(), rtl::varDouble);
             EXPECT_EQ(r.extra.FloatValue(), 2.7);
         }},
        {"integer into a variant is 64-bit", R"({"Extra": 5})", false, "", "",
         [](const TReply& r) {
             EXPECT_EQ(r.extra.VType(), rtl::varInt64);
             EXPECT_EQ(r.extra.IntValue(), 5);
         }},
        {"integers are cut to the property's width", R"({"Small": 300, "Port": -1, "Count": 4294967297})", false, "",
         "",
         [](const TReply& r) {
             // Only the low bits are kept and nothing is raised: 300 is 256 + 44, -1 has all 16
             // bits set, and 4294967297 is 2^32 + 1. By the same rule 256 leaves Flag with a zero
             // byte, hence false in the next row.
             EXPECT_EQ(r.small, 44);
             EXPECT_EQ(r.port, 65535);
             EXPECT_EQ(r.count, 1);
         }},
        {"integer into a boolean keeps its low byte", R"({"Flag": 256})", false, "", "",
         [](const TReply& r) { EXPECT_FALSE(r.flag); }},
        {"64-bit integer whole", R"({"Total": -9223372036854775808})", false, "", "",
         [](const TReply& r) { EXPECT_EQ(r.total, INT64_MIN); }},
        {"integer into floats", R"({"Rate": 3, "Ratio": 4})", false, "", "",
         [](const TReply& r) {
             EXPECT_EQ(r.rate, 3.0);
             EXPECT_EQ(r.ratio, 4.0f);
         }},
        {"number into a text leaves it", R"({"Name": 5, "Title": 1.5})", false, "", "",
         [](const TReply& r) {
             EXPECT_EQ(r.name, "old");
             EXPECT_EQ(r.title, "old");
         }},
        {"texts", R"({"Name": "Лукойл", "Title": "АИ-95"})", false, "", "",
         [](const TReply& r) {
             EXPECT_EQ(r.name, "Лукойл");
             EXPECT_EQ(r.title, "АИ-95");
         }},
        {"text into a variant is 8-bit text", R"({"Extra": "x"})", false, "", "",
         [](const TReply& r) {
             EXPECT_EQ(r.extra.VType(), rtl::varString);
             EXPECT_EQ(r.extra.StrValue(), "x");
         }},
        {"text into a number leaves it", R"({"Count": "12", "Amount": "1"})", false, "", "",
         [](const TReply& r) {
             EXPECT_EQ(r.count, 7);
             EXPECT_EQ(r.amount.Raw(), 7);
         }},
        {"booleans", R"({"Flag": false, "Extra": true, "Count": true})", false, "", "",
         [](const TReply& r) {
             // The preset is true, so false proves a write. Count would be 1 if true were treated
             // as an integer; it keeps its 7.
             EXPECT_FALSE(r.flag);
             EXPECT_EQ(r.extra.VType(), rtl::varBoolean);
             EXPECT_TRUE(r.extra.BoolValue());
             EXPECT_EQ(r.count, 7);
         }},
        {"null by type", R"({"Extra": null, "Ints": null, "Card": null, "Count": null, "Name": null})", false, "", "",
         [](const TReply& r) {
             // Null has a meaning for variants, arrays and objects, which become null, empty and
             // released. Integers and texts have none and stay.
             EXPECT_TRUE(r.extra.IsNull());
             EXPECT_TRUE(r.ints.empty());
             EXPECT_EQ(r.card, nullptr);
             EXPECT_EQ(r.count, 7);
             EXPECT_EQ(r.name, "old");
         }},
        {"containers into a variant", R"({"Extra": {"k": [1, "a"]}})", false, "", "",
         [](const TReply& r) {
             // A failed ASSERT returns from this lambda only, before the null pointer is used, and
             // the remaining rows still run.
             IntfPtr<IMap> map = VarToMap(r.extra);
             ASSERT_TRUE(map);
             IntfPtr<ISequence> seq = map->GetSeq("k");
             ASSERT_TRUE(seq);
             EXPECT_EQ(seq->Count(), 2);
         }},
        {"containers into scalars are skipped whole", R"({"Count": [1, {"a": [2]}], "Name": {"b": []}, "Rate": 1})",
         false, "", "",
         [](const TReply& r) {
             // Rate comes after both containers, so reading it as 1 shows that the skip ended
             // exactly at their closing brackets.
             EXPECT_EQ(r.count, 7);
             EXPECT_EQ(r.name, "old");
             EXPECT_EQ(r.rate, 1.0);
         }},
        {"interface property takes nothing", R"({"Link": 5, "Count": 1})", false, "", "",
         [](const TReply& r) {
             EXPECT_EQ(r.link, nullptr);
             EXPECT_EQ(r.count, 1);
         }},
        {"empty object changes nothing", "{}", false, "", "", [](const TReply& r) { EXPECT_EQ(r.count, 7); }},
        {"comma before the closing brace", R"({"Count": 1,})", false, "", "",
         [](const TReply& r) { EXPECT_EQ(r.count, 1); }},
        {"what follows the object is not looked at", R"({"Count": 1} garbage)", false, "", "",
         [](const TReply& r) { EXPECT_EQ(r.count, 1); }},
    };
    RunCases(cases);
}

// The ignoreUnknown flag also applies inside nested objects. When it is off, an unknown name
// inside Card abandons the new card, so the old one stays even though Number was read before Pin.
TEST(JsonObjectReader, UnknownMembers)
{
    static constexpr std::string_view text =
        R"({"Count": 1, "Unknown": {"a": [1, {"b": 2}]}, "Other": [1, [2]], "Rate": 2})";
    static constexpr Case cases[] = {
        {"skipped when ignored, nested values and all", text, true, "", "",
         [](const TReply& r) {
             EXPECT_EQ(r.count, 1);
             EXPECT_EQ(r.rate, 2.0);
         }},
        {"refused otherwise, naming the member; earlier members stay read", text, false, "field",
         "Field not found: Unknown",
         [](const TReply& r) {
             // Nothing is rolled back: Count was read before the error, and Rate, which follows
             // it, still has its preset.
             EXPECT_EQ(r.count, 1);
             EXPECT_EQ(r.rate, 7.0);
         }},
        {"unknown member inside a nested object", R"({"Card": {"Number": "N", "Pin": 1}})", false, "field",
         "Field not found: Pin", [](const TReply& r) { EXPECT_EQ(r.card->number, "old"); }},
        {"ignored inside a nested object too", R"({"Card": {"Number": "N", "Pin": 1}})", true, "", "",
         [](const TReply& r) { EXPECT_EQ(r.card->number, "N"); }},
    };
    RunCases(cases);
}

// A nested object is read into a new instance, which replaces the old one only when it is
// complete. Filling the old one in place would break the row that expects a blank number and the
// row where a broken card leaves the old one.
TEST(JsonObjectReader, NestedObjects)
{
    static constexpr Case cases[] = {
        {"object property gets a new instance", R"({"Card": {"Number": "42", "Balance": 10}})", false, "", "",
         [](const TReply& r) {
             ASSERT_NE(r.card, nullptr);
             EXPECT_EQ(r.card->number, "42");
             EXPECT_EQ(r.card->balance.Raw(), 100000);
         }},
        {"a new instance starts blank", R"({"Card": {}})", false, "", "",
         [](const TReply& r) {
             ASSERT_NE(r.card, nullptr);
             EXPECT_EQ(r.card->number, "");
         }},
        {"failure keeps the old object", R"({"Card": {"Number": "42", "Balance": ]}})", false, "parse",
         "expected scalar value", [](const TReply& r) { EXPECT_EQ(r.card->number, "old"); }},
        {"properties read before an error keep their values", R"({"Card": {"Number": "42"}, "Count": )", false, "parse",
         "unexpected end of input", [](const TReply& r) { EXPECT_EQ(r.card->number, "42"); }},
    };
    RunCases(cases);
}

// A new array replaces the old one only when it has been read to its closing bracket, so an error
// leaves the old elements. A wrong kind of element is an error here, although a scalar property
// passes the same value over: a text for Count is skipped, a text in Ints is refused.
TEST(JsonObjectReader, Arrays)
{
    static constexpr Case cases[] = {
        {"booleans", R"({"Flags": [true, false]})", false, "", "",
         [](const TReply& r) {
             // The extra parentheses keep the preprocessor from taking the comma between the
             // braces as a macro argument separator.
             EXPECT_EQ(r.flags, (std::vector<bool>{true, false}));
         }},
        {"boolean array refuses a number", R"({"Flags": [true, 1]})", false, "parse", "expected boolean",
         [](const TReply& r) { EXPECT_EQ(r.flags.size(), 3u); }},
        {"integers: floats truncated", R"({"Ints": [1, 2.9, -2.9]})", false, "", "",
         [](const TReply& r) {
             EXPECT_EQ(r.ints, (std::vector<std::int32_t>{1, 2, -2}));
         }},
        {"integer array refuses a text and keeps its old elements", R"({"Ints": [1, "x"]})", false, "parse",
         "expected number", [](const TReply& r) { EXPECT_EQ(r.ints, std::vector<std::int32_t>{9}); }},
        {"integer array refuses null", R"({"Ints": [null]})", false, "parse", "expected number", nullptr},
        {"integer array refuses a nested array", R"({"Ints": [[1]]})", false, "parse", "expected scalar value",
         nullptr},
        {"integer array refuses an object", R"({"Ints": [{}]})", false, "parse", "expected scalar value", nullptr},
        {"leading comma", R"({"Ints": [,1]})", false, "parse", "expected scalar value", nullptr},
        {"bytes cut to their width", R"({"Bytes": [256, 257, -1]})", false, "", "",
         [](const TReply& r) {
             // 256 has a zero low byte, 257 leaves 1, and -1 sets all 8 bits.
             EXPECT_EQ(r.bytes, (std::vector<std::uint8_t>{0, 1, 255}));
         }},
        {"money elements scaled and rounded", R"({"Prices": [2, 1.23456]})", false, "", "",
         [](const TReply& r) {
             EXPECT_EQ(Raws(r.prices), (std::vector<std::int64_t>{20000, 12346}));
         }},
        {"doubles and singles", R"({"Doubles": [1, 2.5], "Singles": [0.5, 3]})", false, "", "",
         [](const TReply& r) {
             EXPECT_EQ(r.doubles, (std::vector<double>{1.0, 2.5}));
             EXPECT_EQ(r.singles, (std::vector<float>{0.5f, 3.0f}));
         }},
        {"texts", R"({"Names": ["a", "Ж"], "Titles": ["б"]})", false, "", "",
         [](const TReply& r) {
             EXPECT_EQ(r.names, (std::vector<std::string>{"a", "Ж"}));
             EXPECT_EQ(r.titles, std::vector<std::string>{"б"});
         }},
        {"text array refuses a number, as a plain error", R"({"Names": [1]})", false, "base", "expected string",
         [](const TReply& r) { EXPECT_EQ(r.names, std::vector<std::string>{"old"}); }},
        {"variants take any value", R"({"Vars": [1, "a", [2], {"k": true}, null, 1.5]})", false, "", "",
         [](const TReply& r) {
             ASSERT_EQ(r.vars.size(), 6u);
             EXPECT_EQ(r.vars[0].VType(), rtl::varInt64);
             EXPECT_EQ(r.vars[1].VType(), rtl::varString);
             EXPECT_TRUE(VarIsSequence(r.vars[2]));
             EXPECT_TRUE(VarIsMap(r.vars[3]));
             EXPECT_TRUE(r.vars[4].IsNull());
             EXPECT_EQ(r.vars[5].VType(), rtl::varDouble);
         }},
        {"variant array refuses punctuation", R"({"Vars": [,]})", false, "parse", "expected scalar value, map or list",
         nullptr},
        {"objects with an empty slot", R"({"Cards": [{"Number": "1"}, null]})", false, "", "",
         [](const TReply& r) {
             ASSERT_EQ(r.cards.size(), 2u);
             ASSERT_NE(r.cards[0], nullptr);
             EXPECT_EQ(r.cards[0]->number, "1");
             EXPECT_EQ(r.cards[1], nullptr);
         }},
        {"object array refuses a number and frees what it built", R"({"Cards": [{"Number": "1"}, 1]})", false, "parse",
         "expected object",
         [](const TReply& r) {
             // The first card had been read in full before the 1 was met, yet it does not show up:
             // the array still holds the preset card.
             ASSERT_EQ(r.cards.size(), 1u);
             EXPECT_EQ(r.cards[0]->number, "old");
         }},
        {"empty array empties the property", R"({"Ints": [], "Cards": []})", false, "", "",
         [](const TReply& r) {
             EXPECT_TRUE(r.ints.empty());
             EXPECT_TRUE(r.cards.empty());
         }},
        {"comma before the closing bracket", R"({"Ints": [1,]})", false, "", "",
         [](const TReply& r) { EXPECT_EQ(r.ints, std::vector<std::int32_t>{1}); }},
        {"elements without a comma", R"({"Ints": [1 2]})", false, "parse", "expected `,` or `]`", nullptr},
        {"array cut", R"({"Ints": [1,)", false, "parse", "unexpected end of input",
         [](const TReply& r) { EXPECT_EQ(r.ints, std::vector<std::int32_t>{9}); }},
        {"array of interfaces is skipped", R"({"Links": [1, 2], "Count": 1})", false, "", "",
         [](const TReply& r) {
             // The array is neither resized to two nor emptied, and the scanner is past the
             // closing bracket, since Count is read.
             ASSERT_EQ(r.links.size(), 1u);
             EXPECT_EQ(r.links[0], nullptr);
             EXPECT_EQ(r.count, 1);
         }},
    };
    RunCases(cases);
}

// Rows that break the grammar end as parse errors; numbers that the grammar allows but the target
// type cannot hold end as overflow errors. Members completed before the fault keep what they read.
TEST(JsonObjectReader, MalformedInput)
{
    // Money tops out at 922337203685477.5807, so 922337203685478 is just too large once scaled by
    // 10000. A float beyond 64 bits is refused, whereas an integer too wide for its property is
    // cut, as 300 was for Small.
    static constexpr Case cases[] = {
        {"end of input for a value", R"({"Count": )", false, "parse", "unexpected end of input", nullptr},
        {"punctuation for a value", R"({"Count": ])", false, "parse", "expected scalar value", nullptr},
        {"members without a comma", R"({"Count": 1 "Rate": 2})", false, "parse", "expected `,` or `}`",
         [](const TReply& r) { EXPECT_EQ(r.count, 1); }},
        {"name that is not a string", R"({Count: 1})", false, "parse", "invalid character in input: `C`", nullptr},
        {"number as a name", R"({1: 1})", false, "parse", "expected field name", nullptr},
        {"missing colon", R"({"Count" 1})", false, "parse", "expected :", nullptr},
        {"object cut", R"({"Count": 1)", false, "parse", "expected `,` or `}`", nullptr},
        {"integer too large for money", R"({"Amount": 922337203685478})", false, "overflow", "",
         [](const TReply& r) { EXPECT_EQ(r.amount.Raw(), 7); }},
        {"float too large for money", R"({"Amount": 1e300})", false, "overflow", "", nullptr},
        {"float too large for an integer", R"({"Total": 1e300})", false, "overflow", "",
         [](const TReply& r) { EXPECT_EQ(r.total, 7); }},
        {"float too large for an integer element", R"({"Ints": [1e19]})", false, "overflow", "", nullptr},
    };
    RunCases(cases);
}

// A text whose first token is not an opening brace, or that has no token at all, gives false
// instead of an exception, and the target is left alone.
TEST(JsonObjectReader, OnlyAnObjectIsRead)
{
    const char* texts[] = {"[1]", "5", "\"x\"", "null", "", "  // comment only"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        TReply r;
        Preset(r);
        EXPECT_FALSE(JsonDecodeObject(text, r, false));
        EXPECT_EQ(r.count, 7);
    }
}

TEST(JsonObjectReader, ScannerReadsObjectsOneAfterAnother)
{
    TJsonTokenScanner scanner{std::string_view(R"({"Count": 1} {"Count": 2} 3)")};
    TReply a;
    TReply b;
    TReply c;
    // No token has been read yet; the call fetches the first one itself.
    EXPECT_TRUE(scanner.ReadObjectInto(a, false));
    EXPECT_EQ(scanner.Token(), TJsonToken::EndObject);
    // The scanner still stands on the closing brace, so it has to be moved to the next opening
    // brace before another read.
    scanner.NextToken();
    EXPECT_TRUE(scanner.ReadObjectInto(b, false));
    scanner.NextToken();
    // The current token is the number 3, so nothing is read and c keeps its initial 0.
    EXPECT_FALSE(scanner.ReadObjectInto(c, false));
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(b.count, 2);
    EXPECT_EQ(c.count, 0);
}

// A class holding an object of its own class, so that JSON can nest it
// without end.
class TNode : public rtl::TObject {
    NR_CLASS_INFO()
public:
    std::int32_t level = 0;
    std::unique_ptr<TNode> child;
};

const rtl::ClassInfo& TNode::StaticClassInfo()
{
    static const rtl::ClassInfo info = rtl::ClassBuilder<TNode>("TJsonReadNode", &rtl::TObject::StaticClassInfo())
                                           .Prop("Level", &TNode::level)
                                           .Prop("Child", &TNode::child)
                                           .Build();
    return info;
}

// For depth 2 this gives {"Level":0,"Child":{"Level":1,"Child":null}}. A depth of 0 gives just
// null, which is not an object.
std::string NestedNodes(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i) text += R"({"Level":)" + std::to_string(i) + R"(,"Child":)";
    text += "null";
    text += std::string(static_cast<std::size_t>(depth), '}');
    return text;
}

TEST(JsonObjectReader, NestingIsLimited)
{
    TNode root;
    ASSERT_TRUE(JsonDecodeObject(NestedNodes(kJsonMaxDepth), root, false));
    // The root is level 0 and already counts as one, so each child's level equals the depth
    // counted before it.
    int depth = 1;
    for (const TNode* n = root.child.get(); n; n = n->child.get()) {
        EXPECT_EQ(n->level, depth);
        ++depth;
    }
    EXPECT_EQ(depth, kJsonMaxDepth);

    TNode deep;
    try {
        JsonDecodeObject(NestedNodes(kJsonMaxDepth + 1), deep, false);
        // Reached only when nothing was thrown, which would otherwise let the test pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const EJsonParseError& e) {
        // rfind with position 0 matches only at the start, so the byte number that ends the
        // message is left open. The 256 is written out and must change together with
        // kJsonMaxDepth.
        EXPECT_EQ(std::string(e.what()).rfind("json nesting deeper than 256 levels at byte ", 0), 0u) << e.what();
        EXPECT_GT(e.Position(), 0);
    }
    // A child is attached only once it is complete, so the failure at the bottom leaves the root
    // without one.
    EXPECT_EQ(deep.child, nullptr);
}

}  // namespace
}  // namespace core
