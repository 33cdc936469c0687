// The JSON scanner and parser: values produced, the leniencies peers rely
// on, malformed input, member picking and reading through streams.
#include "core/values/json_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/values/dynamic_values.h"
#include "core/values/json_encoder.h"
#include "core/values/tests/values_test_util.h"
#include "platform/rtl/stream.h"

namespace core {
namespace {

using rtl::Variant;
using testing::ErrorOf;

// A compact rendering that names every kind: i:7 (64-bit integer), f:1.5,
// s:text, b:true, null, empty, [..] and {k=v,..}. Other kinds show their
// code.
std::string Describe(const Variant& v)
{
    // The scalar kinds return at once; arrays and objects are held as interfaces, so they fall
    // through to the two checks after the switch.
    switch (v.VType()) {
    case rtl::varEmpty: return "empty";
    case rtl::varNull: return "null";
    case rtl::varInt64: return "i:" + std::to_string(v.IntValue());
    // This text is rounded: 5e-324 comes out as 4.94065645841247E-324. Exact bits are compared in
    // a test of their own.
    case rtl::varDouble: return "f:" + FloatToJsonText(v.FloatValue());
    case rtl::varString: return "s:" + v.StrValue();
    case rtl::varBoolean: return v.BoolValue() ? "b:true" : "b:false";
    default: break;
    }
    // The conversion gives an empty pointer when the variant holds something else, so the
    // condition is also the test of the kind.
    if (IntfPtr<ISequence> seq = VarToSequence(v)) {
        std::string out = "[";
        // Get would hand 8-bit text back as wide text; the stored kind is
        // what the parser made.
        for (std::int32_t i = 0; i < seq->Count(); ++i) out += (i ? "," : "") + Describe(*seq->ItemPtr(i));
        return out + "]";
    }
    if (IntfPtr<IMap> map = VarToMap(v)) {
        std::string out = "{";
        for (std::int32_t i = 0; i < map->Count(); ++i) {
            out += (i ? "," : "") + map->KeyAtIndex(i).StrValue() + "=" + Describe(map->ValueAtIndex(i));
        }
        return out + "}";
    }
    return "kind " + std::to_string(v.VType());
}

// A memory stream that hands out one byte per read, so that every token
// crosses a block boundary.
class TTrickleStream : public rtl::TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
    // At most one byte goes out however much is asked for; a request for zero stays zero. The
    // template argument is spelt out because 1 is an int and std::min needs both arguments of one
    // type.
    std::int64_t Read(void* buffer, std::int64_t count) override
    {
        return TMemoryStream::Read(buffer, std::min<std::int64_t>(count, 1));
    }
};

enum class Source { Text, Stream };

// JsonDecode over a text, or the same steps over a trickling stream.
Variant Decode(const std::string& text, Source source)
{
    if (source == Source::Text) return JsonDecode(text);
    // Declared before the scanner, so it is destroyed after it: the scanner reads from this stream
    // by reference.
    TTrickleStream stream(text);
    TJsonTokenScanner scanner(stream);
    Variant value;
    scanner.ReadValue(value);
    // Input without a value leaves the scanner at End, and there is nothing more to fetch.
    // Otherwise one more token is asked for, and finding one is an error: {} 2 fails, while {}
    // followed by blanks or a comment passes.
    if (scanner.Token() != TJsonToken::End && scanner.NextToken()) scanner.Fail("stuff after end of json entity");
    return value;
}

struct Outcome {
    std::string kind;  // "ok", "parse", "convert" or "base"
    std::string text;  // the value described, or the message
    // Stays -1 for errors other than EJsonParseError, the one kind whose Position is taken here.
    std::int64_t position = -1;
};

// Decodes the text and folds the result or the error into an Outcome. The handler for
// rtl::Exception comes last, since an earlier place would hide the kinds derived from it.
Outcome Try(const std::string& text, Source source)
{
    try {
        return {"ok", Describe(Decode(text, source))};
    } catch (const EJsonParseError& e) {
        return {"parse", e.what(), e.Position()};
    } catch (const rtl::EConvertError& e) {
        return {"convert", e.what()};
    } catch (const rtl::Exception& e) {
        return {"base", e.what()};
    }
}

// Rows of views, so that a table of literals is static data; the rows of
// texts built at run time view strings the test keeps.
struct ValueCase {
    const char* name;
    // A view carries its length, so a text can contain a zero byte, which a plain C string could
    // not.
    std::string_view text;
    std::string_view expected;
};

// Runs each row twice, from a text and from a stream of single bytes; both must give the same
// expected description.
void CheckValues(std::span<const ValueCase> cases)
{
    for (const ValueCase& c : cases) {
        for (const Source source : {Source::Text, Source::Stream}) {
            SCOPED_TRACE(std::string(c.name) + (source == Source::Text ? " (text)" : " (stream)"));
            const Outcome got = Try(std::string(c.text), source);
            EXPECT_EQ(got.kind, "ok") << got.text;
            EXPECT_EQ(got.text, c.expected);
        }
    }
}

// A number becomes a 64-bit integer unless it has a point or an exponent, so 2E3 is the double
// 2000. A repeated member keeps the place of its first occurrence and the value of its last:
// {"a":1,"b":0,"a":2} gives {a=i:2,b=i:0}. Input without a single token gives an empty variant,
// which is not the same as null.
TEST(JsonScanner, ValuesAndTheirKinds)
{
    // The row with a zero byte passes its length, 11 for [1], the zero and garbage; without it the
    // view would end at the zero and the row would test nothing beyond [1].
    static constexpr ValueCase cases[] = {
        {"integer", "42", "i:42"},
        {"negative integer", "-42", "i:-42"},
        {"most negative 64-bit", "-9223372036854775808", "i:-9223372036854775808"},
        {"largest 64-bit", "9223372036854775807", "i:9223372036854775807"},
        {"float", "1.5", "f:1.5"},
        {"float with exponent", "-0.5e-3", "f:-0.0005"},
        {"exponent without point", "2E3", "f:2000"},
        {"exponent with plus", "2e+3", "f:2000"},
        {"plus sign dropped", "+7", "i:7"},
        {"leading zeros", "007", "i:7"},
        {"leading zeros in a float", "007.50", "f:7.5"},
        {"true", "true", "b:true"},
        {"false", "false", "b:false"},
        {"null", "null", "null"},
        {"text", R"("АЗС №1")", "s:АЗС №1"},
        {"empty text", R"("")", "s:"},
        {"array", "[1, 2.5, \"x\", null, true]", "[i:1,f:2.5,s:x,null,b:true]"},
        {"empty array", "[]", "[]"},
        {"object", R"({"a": 1, "b": {"c": [ ]}})", "{a=i:1,b={c=[]}}"},
        {"empty object", "{ }", "{}"},
        {"member given twice keeps its place, takes the later value", R"({"a":1,"b":0,"a":2})", "{a=i:2,b=i:0}"},
        {"keys compare with their case", R"({"a":1,"A":2})", "{a=i:1,A=i:2}"},
        {"a name plain once and escaped once is one member",
         R"({"a":1,"ключ":2,"\u0061":3,"\u043a\u043b\u044e\u0447":4,"b\"":5,"b\u0022":6})", "{a=i:3,ключ=i:4,b\"=i:6}"},
        {"a repeated member's container replaced by a number", R"({"a":[1,2],"b":{"c":1},"a":3})", "{a=i:3,b={c=i:1}}"},
        {"a repeated member's object replaced by another", R"({"a":{"x":1},"a":{"y":2}})", "{a={y=i:2}}"},
        {"containers between elements at every level", R"([1,[2,[3,{"x":[4,5],"y":6},7],8],9])",
         "[i:1,[i:2,[i:3,{x=[i:4,i:5],y=i:6},i:7],i:8],i:9]"},
        {"the same name in an inner object is another member", R"({"a":1,"o":{"a":2,"b":3},"b":4})",
         "{a=i:1,o={a=i:2,b=i:3},b=i:4}"},
        {"objects of one depth larger and smaller than the one before",
         R"([{"a":1},{"a":1,"b":2,"c":3,"d":4,"e":5,"a":6},{},{"x":[{"y":1,"z":2}]},{"a":1,"b":2}])",
         "[{a=i:1},{a=i:6,b=i:2,c=i:3,d=i:4,e=i:5},{},{x=[{y=i:1,z=i:2}]},{a=i:1,b=i:2}]"},
        {"comma before the closing bracket", "[1,2,]", "[i:1,i:2]"},
        {"comma before the closing brace", R"({"a":1,})", "{a=i:1}"},
        {"line comment before the value", "// note\n1", "i:1"},
        {"comment ended by CR", "[1,// c\r2]", "[i:1,i:2]"},
        {"comment at the end", "1 // trailing", "i:1"},
        {"empty text", "", "empty"},
        {"only blanks", " \t\r\n ", "empty"},
        {"only a comment", "// nothing\n", "empty"},
        {"zero byte ends the input", std::string_view("[1]\0garbage", 11), "[i:1]"},
        {"a float too small for a double reads as zero", "1e-400", "f:0"},
        {"denormal kept", "5e-324", "f:4.94065645841247E-324"},
    };
    CheckValues(cases);
}

// Short numbers take a quick path (digits as one integer, a float as that
// integer over an exact power of ten); every number must still read as the
// full conversion reads it, bit for bit, on both sides of that path's
// limits (18 digits, 2^53, 10^22) and over random digit strings.
TEST(JsonScanner, NumbersReadAsTheFullConversionReadsThem)
{
    // Fixed texts at the edges: 18 and 19 digits, the values around 2^53, and numbers with leading
    // zeros or with many places after the point.
    std::vector<std::string> texts = {
        "0", "-0", "0.0", "-0.0", "1", "-1", "0.1", "0.3", "-2.675", "4567.89", "999999999999999999",
        "-999999999999999999", "1000000000000000000", "-1000000000000000000", "9223372036854775807",
        "-9223372036854775808", "9007199254740991.0", "9007199254740992.0", "9007199254740993.0",
        "900719925474099.3", "90071992547409.93", "0.0000000000000000000001", "0.00000000000000000000001",
        "1.0000000000000000000001", "123456789012345678.9", "12345678901234567.89", "0000000000000000001.5",
        "00000000000000000015", "1.7976931348623157", "2.2250738585072014", "0.000000000000000000000049",
        "3.14159265358979", "100.25", "007.50"};
    // The seed is fixed and the standard defines the generator's sequence, so each run sees the
    // same texts and a failure can be repeated.
    std::mt19937_64 random(27);
    for (int i = 0; i < 4000; ++i) {
        std::string text = random() % 2 ? "-" : "";
        const int whole = 1 + static_cast<int>(random() % 19);
        const int fraction = static_cast<int>(random() % 24);
        for (int d = 0; d < whole; ++d) text += static_cast<char>('0' + random() % 10);
        // A fraction of 0 means no point in about half of the cases. In the others one digit is
        // still written after it, because the scanner refuses a number that ends with its point.
        if (fraction > 0 || random() % 2) {
            text += '.';
            for (int d = 0; d < std::max(fraction, 1); ++d) text += static_cast<char>('0' + random() % 10);
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const Variant v = JsonDecode(text);
        if (text.find('.') == std::string::npos) {
            std::int64_t expected = 0;
            const auto r = std::from_chars(text.data(), text.data() + text.size(), expected);
            if (r.ec != std::errc()) {
                EXPECT_EQ(ErrorOf([&] { JsonDecode(text); }), "'" + text + "' is not a valid integer value");
                continue;
            }
            ASSERT_EQ(v.VType(), rtl::varInt64);
            EXPECT_EQ(v.IntValue(), expected);
        } else {
            // strtod is the reference for the expected double. It takes its decimal point from the
            // current C locale, which is a dot as long as nothing calls setlocale.
            const double expected = std::strtod(text.c_str(), nullptr);
            ASSERT_EQ(v.VType(), rtl::varDouble);
            // Comparing the bits also tells -0.0 from 0.0, which == treats as equal.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(v.FloatValue()), std::bit_cast<std::uint64_t>(expected));
        }
    }
}

TEST(JsonScanner, ByteOrderMarkOfATextIsSkipped)
{
    EXPECT_EQ(Describe(JsonDecode("\xEF\xBB\xBF[1]")), "[i:1]");
    // Only at the very start.
    EXPECT_EQ(ErrorOf([] { JsonDecode("[\xEF\xBB\xBF]"); }), "invalid character in input: `\\xEF`");
}

// Bytes 0x01 to 0x20 separate tokens; zero is not among them, as it ends the input.
TEST(JsonScanner, BlanksAreTheBytesUpToSpace)
{
    // The literal is split into pieces because a hex escape takes every hex digit that follows:
    // \x0B directly before 1 would be read as one escape.
    static constexpr ValueCase cases[] = {
        {"control bytes between tokens",
         "\x01[\x0B"
         "1\x1F,\x10"
         "2]\x02",
         "[i:1,i:2]"},
    };
    CheckValues(cases);
}

TEST(JsonScanner, StringEscapes)
{
    // The escaped zero needs an explicit length of 5 for s:a, the zero and b. In the last row the
    // backslash is dropped and byte D0 joins the 96 after it into one letter, so the UTF-8 check
    // has to see the two together.
    static constexpr ValueCase cases[] = {
        {"the five control escapes", R"("\b\f\n\r\t")", "s:\b\f\n\r\t"},
        {"quote, backslash, slash", R"("\"\\\/")", "s:\"\\/"},
        {"e with acute accent", R"("\u00e9")", "s:é"},
        {"upper-case hex digits", R"("\u00C9")", "s:É"},
        {"Cyrillic by escape", R"("\u0416")", "s:Ж"},
        {"escaped zero", R"("a\u0000b")", std::string_view("s:a\0b", 5)},
        {"any other escaped byte stands for itself", R"("\q")", "s:q"},
        {"escaped apostrophe", R"("\'")", "s:'"},
        {"surrogate pair by escapes", R"("\ud83d\ude00")", "s:\xF0\x9F\x98\x80"},
        {"character outside the BMP as 4 bytes", "\"\xF0\x9F\x98\x80\"", "s:\xF0\x9F\x98\x80"},
        {"surrogate pair as two 3-byte sequences", "\"\xED\xA0\xBD\xED\xB8\x80\"", "s:\xF0\x9F\x98\x80"},
        {"raw control characters pass", "\"a\x01\tb\"", "s:a\x01\tb"},
        {"raw Cyrillic", "\"Бензин\"", "s:Бензин"},
        {"escaped lead byte joins the rest", "\"\\\xD0\x96\"", "s:Ж"},
    };
    CheckValues(cases);
}

// A high half needs a low half right after it. Otherwise the high one becomes a question mark and
// what follows is kept, so D83D D83D DE00 gives one question mark and one whole pair. None of
// these rows is an error.
TEST(JsonScanner, LoneSurrogatesBecomeQuestionMarks)
{
    static constexpr ValueCase cases[] = {
        {"high half alone", R"("\ud83d")", "s:?"},
        {"low half alone", R"("\ude00x")", "s:?x"},
        {"high half before text", R"("\ud83dx")", "s:?x"},
        {"high half before another escape", R"("\ud83d\n")", "s:?\n"},
        {"high half before a BMP escape", R"("\ud83d\u0041")", "s:?A"},
        {"two high halves then a low one", R"("\ud83d\ud83d\ude00")", "s:?\xF0\x9F\x98\x80"},
        {"reversed pair", R"("\ude00\ud83d")", "s:??"},
        {"3-byte high half alone", "\"\xED\xA0\xBD\"", "s:?"},
        {"3-byte low half alone", "\"a\xED\xB8\x80\"", "s:a?"},
    };
    CheckValues(cases);
}

TEST(JsonScanner, LargeObjectsKeepMembersInOrder)
{
    // Past a few dozen members objects are indexed by key; order and the
    // rule for repeated members stay the same.
    std::string text = "{";
    std::string expected = "{";
    for (int i = 0; i < 100; ++i) {
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        // k5 and k50 are given again at the end; their later values are expected at their first
        // places, and no entry is added.
        const int value = i == 5 ? 500 : i == 50 ? 5000 : i;
        expected += (i ? "," : "") + std::string("k") + std::to_string(i) + "=i:" + std::to_string(value);
    }
    text += R"("k5":500,"k50":5000})";
    expected += "}";
    // A large object inside a large one: each level looks names up among
    // its own members only.
    std::string nested = "{";
    std::string nestedExpected = "{";
    for (int i = 0; i < 40; ++i) {
        nested += "\"k" + std::to_string(i) + "\":";
        nestedExpected += (i ? "," : "") + std::string("k") + std::to_string(i) + "=";
        // The inner object sits in the middle, with outer members on both sides, so the outer
        // level's lookup has to go on working after the inner one has ended.
        if (i == 20) {
            nested += "{";
            nestedExpected += "{";
            for (int j = 0; j < 40; ++j) {
                nested += "\"k" + std::to_string(j) + "\":" + std::to_string(j) + ",";
                // The inner repeat is of k39, its last member; the outer one is of k3, which
                // inside keeps 3 and outside becomes 33.
                nestedExpected += (j ? "," : "") + std::string("k") + std::to_string(j) +
                                  "=i:" + std::to_string(j == 39 ? -1 : j);
            }
            nested += "\"k39\":-1},";
            nestedExpected += "}";
        } else {
            nested += std::to_string(i) + ",";
            nestedExpected += "i:" + std::to_string(i == 3 ? 33 : i);
        }
    }
    nested += "\"k3\":33}";
    nestedExpected += "}";
    // Not static, because the rows view strings built above; those live until CheckValues has
    // returned.
    const ValueCase cases[] = {
        {"100 members, two repeated", text, expected},
        {"40 members with 40 inside, repeats on both levels", nested, nestedExpected},
    };
    CheckValues(cases);
}

struct BadCase {
    const char* name;
    std::string_view text;
    const char* kind;
    std::string_view message;
    std::int64_t position;  // -1: not checked
};

// Runs over both sources like CheckValues, so messages and byte positions must not depend on how
// the input arrives in blocks.
void CheckBad(std::span<const BadCase> cases)
{
    for (const BadCase& c : cases) {
        for (const Source source : {Source::Text, Source::Stream}) {
            SCOPED_TRACE(std::string(c.name) + (source == Source::Text ? " (text)" : " (stream)"));
            const Outcome got = Try(std::string(c.text), source);
            EXPECT_EQ(got.kind, c.kind);
            EXPECT_EQ(got.text, c.message);
            // Rows for errors without a position hold -1, and so do rows where the position is
            // left open.
            if (c.position >= 0) {
                EXPECT_EQ(got.position, c.position);
            }
        }
    }
}

// Strings are scanned sixteen bytes at a time: what ends a plain run (a
// quote, an escape) and what calls for the UTF-8 check (a byte above 0x7F,
// malformed or not) is found at every place around and across a step.
TEST(JsonScanner, StringEdgesAtEveryOffset)
{
    // 0 to 34 bytes of padding move the interesting byte across two steps of sixteen and a little
    // beyond.
    for (std::size_t before = 0; before <= 34; ++before) {
        const std::string pad(before, 'x');
        SCOPED_TRACE(before);
        // The first four texts give the values listed in expected, in the same order; the last two
        // must fail and are used by index in bad.
        const std::string texts[] = {
            "\"" + pad + "\"",
            "\"" + pad + "\\n" + pad + "\"",
            "\"" + pad + "Ж" + pad + "\"",
            "\"" + pad + "\xED\xA0\xBD\xED\xB8\x80\"",
            "\"" + pad + "\x80" + pad + "\"",
            "\"" + pad,
        };
        const std::string expected[] = {
            "s:" + pad,
            "s:" + pad + "\n" + pad,
            "s:" + pad + "Ж" + pad,
            "s:" + pad + "\xF0\x9F\x98\x80",
        };
        const ValueCase values[] = {
            {"plain", texts[0], expected[0]},
            {"escape after the padding", texts[1], expected[1]},
            {"Cyrillic after the padding", texts[2], expected[2]},
            {"3-byte surrogate pair after the padding", texts[3], expected[3]},
        };
        CheckValues(values);
        const BadCase bad[] = {
            {"stray continuation byte after the padding", texts[4], "base", "Malformed UTF8 text", -1},
            {"string cut after the padding", texts[5], "parse", "unterminated string", -1},
        };
        CheckBad(bad);
    }
}

// Positions count bytes from 0. For a wrong token the error stands after that token: in [1 2] the
// 2 is byte 3, so the position is 4. For a byte that can start no token it is the byte itself, as
// 0 for True.
TEST(JsonScanner, MalformedInput)
{
    static constexpr BadCase cases[] = {
        // Truncated.
        {"array cut after a comma", "[1,", "parse", "expected value", 3},
        {"array cut after its bracket", "[", "parse", "expected value", 1},
        {"array cut after an element", "[1", "parse", "expected `,` or `]`", 2},
        {"object cut after its brace", "{", "parse", "expected field name", 1},
        {"object cut after a name", R"({"a")", "parse", "expected :", 4},
        {"object cut after a colon", R"({"a":)", "parse", "expected value", 5},
        {"object cut after a value", R"({"a":1)", "parse", "expected `,` or `}`", 6},
        {"string cut", R"("abc)", "parse", "unterminated string", 4},
        {"string cut after a backslash", R"("abc\)", "parse", "unterminated string", 5},
        {"string cut inside \\u", R"("\u12)", "parse", "unterminated string", 5},
        {"zero byte inside a string", std::string_view("\"ab\0c\"", 6), "parse", "unterminated string", 3},
        {"word cut", "tru", "parse", "unexpected end of input", 3},
        {"null cut", "[nu", "parse", "unexpected end of input", 3},
        {"sign alone", "-", "parse", "unterminated number", 1},
        {"point at the end", "1.", "parse", "unterminated number", 2},
        {"exponent letter at the end", "1e", "parse", "unterminated number", 2},
        {"exponent sign at the end", "1e+", "parse", "unterminated number", 3},
        // Syntax.
        {"elements without a comma", "[1 2]", "parse", "expected `,` or `]`", 4},
        {"members without a comma", R"({"a":1 "b":2})", "parse", "expected `,` or `}`", 10},
        {"leading comma in an array", "[,1]", "base", "invalid JSON text", -1},
        {"two commas", "[1,,2]", "base", "invalid JSON text", -1},
        {"closing bracket alone", "]", "base", "invalid JSON text", -1},
        {"colon alone", ":", "base", "invalid JSON text", -1},
        {"leading comma in an object", "{,}", "parse", "expected field name", 2},
        {"name that is not a string", "{1:2}", "parse", "expected field name", 2},
        {"missing colon", R"({"a" 1})", "parse", "expected :", 6},
        {"wrong closer", "[1}", "parse", "expected `,` or `]`", 3},
        {"misspelt word", "trux", "parse", "invalid json", 3},
        {"capitalised word", "True", "parse", "invalid character in input: `T`", 0},
        {"single-quoted text", "'a'", "parse", "invalid character in input: `'`", 0},
        {"byte of a Cyrillic letter outside a string", "\xD0\x96", "parse", "invalid character in input: `\\xD0`", 0},
        {"slash-star comment", "/* c */ 1", "parse", "can not parse comment", 1},
        {"slash alone", "/", "parse", "can not parse comment", 1},
        // Bad escapes.
        {"\\u with a letter", R"("\u12G4")", "convert", "'$12G4' is not a valid integer value", -1},
        {"\\u with blanks", R"("\u 1 2")", "convert", "'$?1?2' is not a valid integer value", -1},
        {"\\u with a quote inside", R"("\u12"")", "convert", "'$12\"\"' is not a valid integer value", -1},
        // Malformed UTF-8.
        {"lead byte without its continuation", "\"\xC3\"", "base", "Malformed UTF8 text", -1},
        {"stray continuation byte", "\"\x80\"", "base", "Malformed UTF8 text", -1},
        {"overlong zero", "\"\xC0\x80\"", "base", "Malformed UTF8 text", -1},
        {"overlong 3-byte form", "\"\xE0\x80\xAF\"", "base", "Malformed UTF8 text", -1},
        {"beyond U+10FFFF", "\"\xF4\x90\x80\x80\"", "base", "Malformed UTF8 text", -1},
        {"byte F5", "\"\xF5\x80\x80\x80\"", "base", "Malformed UTF8 text", -1},
        {"4-byte sequence cut", "\"\xF0\x9F\x98\"", "base", "Malformed UTF8 text", -1},
        {"1251 bytes are not UTF-8", "\"\xC0\xC7\xD1\"", "base", "Malformed UTF8 text", -1},
        {"malformed member name", "{\"\xFF\":1}", "base", "Malformed UTF8 text", -1},
        // Bad numbers.
        {"sign then a letter", "-a", "parse", "unable to parse number", 1},
        {"point then a letter", "1.e5", "parse", "unable to parse number", 2},
        {"point before a space", "1. ", "parse", "unable to parse number", 2},
        {"exponent then a space", "1e ", "parse", "unable to parse number", 2},
        {"two signs", "--1", "parse", "unable to parse number", 1},
        {"number starting with a point", ".5", "parse", "invalid character in input: `.`", 0},
        {"second point", "1.5.3", "parse", "invalid character in input: `.`", 3},
        {"hexadecimal", "0x10", "parse", "invalid character in input: `x`", 1},
        {"infinity", "-Infinity", "parse", "unable to parse number", 1},
        {"NaN", "NaN", "parse", "invalid character in input: `N`", 0},
        {"nan", "nan", "parse", "invalid json", 1},
        // Huge numbers.
        {"integer one past 64 bits", "9223372036854775808", "convert",
         "'9223372036854775808' is not a valid integer value", -1},
        {"negative integer one past 64 bits", "-9223372036854775809", "convert",
         "'-9223372036854775809' is not a valid integer value", -1},
        {"float beyond a double", "1e400", "convert", "'1e400' is not a valid floating point value", -1},
        {"negative float beyond a double", "-1.5E400", "convert", "'-1.5e400' is not a valid floating point value", -1},
        {"exponent beyond any double", "1e99999999999", "convert",
         "'1e99999999999' is not a valid floating point value", -1},
        // Trailing garbage.
        {"second value", "{} 2", "parse", "stuff after end of json entity", 4},
        {"letter after an object", "{}x", "parse", "invalid character in input: `x`", 2},
        {"extra closing bracket", "[]]", "parse", "stuff after end of json entity", 3},
        {"letters after a word", "nullx", "parse", "invalid character in input: `x`", 4},
        {"letters after a number", "12abc", "parse", "invalid character in input: `a`", 2},
        {"comma after the value", "1,", "parse", "stuff after end of json entity", 2},
    };
    CheckBad(cases);

    // Inputs too long to write out: a long number, huge digits, deep nesting.
    const std::string deep257 = std::string(257, '[') + std::string(257, ']');
    // Each level is the 5 bytes of {"a": and the 257th brace is byte 1280, so the error stands
    // after it at 1281. The objects are left open, as the limit strikes first.
    std::string deepObjects;
    for (int i = 0; i < 300; ++i) deepObjects += "{\"a\":";
    // 251 characters is the longest number the scanner takes. With 252 it gives up at position
    // 251; with 251 the digits are gathered and it is the conversion that fails.
    const std::string longNumber(252, '1');
    const std::string digits251(251, '9');
    const std::string digits251Message = "'" + digits251 + "' is not a valid integer value";
    const BadCase built[] = {
        {"252 characters", longNumber, "parse", "unable to parse number", 251},
        {"251 digits", digits251, "convert", digits251Message, -1},
        {"257 nested arrays", deep257, "parse", "json nesting deeper than 256 levels at byte 257", 257},
        {"300 nested objects", deepObjects, "parse", "json nesting deeper than 256 levels at byte 1281", 1281},
    };
    CheckBad(built);
}

TEST(JsonScanner, NestingUpToTheLimitIsAccepted)
{
    // 256 levels is the last depth accepted; 257 arrays fail in the test before this one.
    const std::string text = std::string(kJsonMaxDepth, '[') + std::string(kJsonMaxDepth, ']');
    const Variant v = JsonDecode(text);
    int depth = 0;
    for (IntfPtr<ISequence> seq = VarToSequence(v); seq; ++depth) {
        // The innermost array is empty, so Count is checked before Get(0), and the empty pointer
        // then ends the loop.
        seq = seq->Count() ? VarToSequence(seq->Get(0)) : nullptr;
    }
    EXPECT_EQ(depth, kJsonMaxDepth);
}

// ReadValue starts from the current token, or fetches the first when there is none, and stops on
// the value's last token. The caller moves on with NextToken, which also tells whether anything is
// left.
TEST(JsonScanner, ReadValueTakesOneValueAtATime)
{
    TJsonTokenScanner scanner(std::string_view("1 [2] {\"a\":3}"));
    // Construction reads no token; the state is None until the first one is asked for.
    EXPECT_EQ(scanner.Token(), TJsonToken::None);
    Variant v;
    scanner.ReadValue(v);
    EXPECT_EQ(Describe(v), "i:1");
    EXPECT_EQ(scanner.Token(), TJsonToken::Integer);
    ASSERT_TRUE(scanner.NextToken());
    scanner.ReadValue(v);
    EXPECT_EQ(Describe(v), "[i:2]");
    EXPECT_EQ(scanner.Token(), TJsonToken::EndArray);
    ASSERT_TRUE(scanner.NextToken());
    scanner.ReadValue(v);
    EXPECT_EQ(Describe(v), "{a=i:3}");
    EXPECT_FALSE(scanner.NextToken());
    EXPECT_EQ(scanner.Token(), TJsonToken::End);
    // At the end ReadValue empties the variant and returns, so an empty input is not an error.
    // ParseValue, at the same place, requires a value and fails.
    scanner.ReadValue(v);
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_EQ(ErrorOf([&] { scanner.ParseValue(v); }), "expected value");
}

TEST(JsonScanner, TokensInOrder)
{
    TJsonTokenScanner scanner(std::string_view(R"({"k": [1, 2.5, "t", true, false, null]})"));
    std::vector<TJsonToken> tokens;
    while (scanner.NextToken()) tokens.push_back(scanner.Token());
    const std::vector<TJsonToken> expected = {
        TJsonToken::BeginObject, TJsonToken::String, TJsonToken::Colon, TJsonToken::BeginArray,
        TJsonToken::Integer,     TJsonToken::Comma,  TJsonToken::Float, TJsonToken::Comma,
        TJsonToken::String,      TJsonToken::Comma,  TJsonToken::True,  TJsonToken::Comma,
        TJsonToken::False,       TJsonToken::Comma,  TJsonToken::Null,  TJsonToken::EndArray,
        TJsonToken::EndObject,
    };
    EXPECT_EQ(tokens, expected);
    // End is not in the list, because NextToken returns false when it gets there.
    EXPECT_EQ(scanner.Token(), TJsonToken::End);
}

// SkipValue starts at the current token and stops on the last token of that value, counting
// brackets and finding the ends of strings without decoding them.
TEST(JsonScanner, SkipValue)
{
    struct Case {
        const char* name;
        const char* text;
        TJsonToken tokenAfterSkip;
        const char* next;  // the value read after the skipped one, or "end"
    };
    // In [} the count goes up by one and back to zero, so the wrong closer ends the skip. In [[1]
    // one level is still open at the end, and the scanner just stays at End.
    const Case cases[] = {
        {"nested containers", R"([1,{"a":[2]},"x"] 5)", TJsonToken::EndArray, "i:5"},
        {"escapes are not examined", R"(["\u00zz\q"] 5)", TJsonToken::EndArray, "i:5"},
        {"malformed UTF-8 is not examined", "[\"\xFF\"] 5", TJsonToken::EndArray, "i:5"},
        {"scalar: nothing more", "7 5", TJsonToken::Integer, "i:5"},
        {"kinds are counted, not matched", "[} 5", TJsonToken::EndObject, "i:5"},
        {"end of input ends the skip quietly", "[[1]", TJsonToken::End, "end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TJsonTokenScanner scanner{std::string_view(c.text)};
        // There must be a current token to skip, and a fresh scanner has none.
        scanner.NextToken();
        scanner.SkipValue();
        EXPECT_EQ(scanner.Token(), c.tokenAfterSkip);
        if (scanner.NextToken()) {
            Variant v;
            scanner.ReadValue(v);
            EXPECT_EQ(Describe(v), c.next);
        } else {
            EXPECT_STREQ("end", c.next);
        }
    }
}

// Members are picked while the object is scanned, and the values come back in the order of names,
// with an empty variant for a name not found. Input that is not an object gives only empty ones.
TEST(JsonScanner, GetFields)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string_view> names;
        std::vector<const char*> expected;
    };
    // Reading stops as soon as every name has a value, which is why the broken tail in the second
    // row goes unnoticed. The repeated member is asked for together with the absent z for that
    // reason: z keeps the scan going to the second a, so its value 2 wins.
    const std::vector<Case> cases = {
        {"both members", R"({"Method":"Pay","Data":{"Sum":5}})", {"Method", "Data"}, {"s:Pay", "{Sum=i:5}"}},
        {"stops once every name is found, never reading the rest", R"({"Method":"Pay","Data":{broken)",
         {"Method"},
         {"s:Pay"}},
        {"names compare with their case", R"({"Method":"Pay","Data":{}})", {"method"}, {"empty"}},
        {"other members are skipped whole", R"({"a":[1,{"b":2}],"c":{"d":[]},"Method":"X"})", {"Method"}, {"s:X"}},
        {"absent name stays empty", R"({"a":1})", {"a", "b"}, {"i:1", "empty"}},
        {"a member given twice: the later value", R"({"a":1,"a":2})", {"a", "z"}, {"i:2", "empty"}},
        {"an array is not an object", "[1]", {"a"}, {"empty"}},
        {"a number is not an object", "5", {"a"}, {"empty"}},
        {"empty text", "", {"a"}, {"empty"}},
        {"empty object", "{}", {"a"}, {"empty"}},
        {"comma before the closing brace", R"({"b":1,})", {"a"}, {"empty"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Variant> values;
        JsonGetFields(c.text, c.names, values);
        ASSERT_EQ(values.size(), c.expected.size());
        for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(Describe(values[i]), c.expected[i]);
    }
    EXPECT_EQ(Describe(JsonGetField(R"({"Method":"Pay","Data":{"x":1}})", "Method")), "s:Pay");
    EXPECT_EQ(Describe(JsonGetField(R"({"Method":"Pay","Data":{"x":1}})", "method")), "empty");
}

// A fault is reported only if the scan gets to it; here the name sought is missing, comes after
// the fault or has a value that is itself cut.
TEST(JsonScanner, GetFieldsMalformedInput)
{
    struct Case {
        const char* name;
        const char* text;
        const char* message;
    };
    // A missing comma is reported as malformed JSON here, not with the text the full parser uses,
    // so the two messages have to be checked separately.
    const Case cases[] = {
        {"members without a comma", R"({"x":1 "a":2})", "malformed JSON"},
        {"name that is not a string", R"({1:1})", "expected field name"},
        {"unquoted name", R"({x:1})", "invalid character in input: `x`"},
        {"missing colon", R"({"x" 1})", "expected :"},
        {"cut inside the member sought", R"({"a":[1,)", "expected value"},
        {"invalid first character", "@", "invalid character in input: `@`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Variant> values;
        const std::vector<std::string_view> names = {"a"};
        EXPECT_EQ(ErrorOf([&] { JsonGetFields(c.text, names, values); }), c.message);
    }
}

// A caller can go on reading the stream after the value, so bytes taken ahead in a block must be
// returned.
TEST(JsonScanner, StreamIsLeftAtTheFirstCharacterNotConsumed)
{
    struct Case {
        const char* name;
        const char* text;
        std::int64_t position;
    };
    // A number ends only when the character after it has been seen, yet that character is left: 12
    // rest gives 2 and not 3. A closing bracket is its own end.
    const Case cases[] = {
        {"after a closing bracket", "[1] rest", 3},
        {"a number leaves the character after it", "12 rest", 2},
        {"after a word", "true,", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool trickle : {false, true}) {
            std::unique_ptr<rtl::TMemoryStream> stream =
                trickle ? std::make_unique<TTrickleStream>(c.text) : std::make_unique<rtl::TMemoryStream>(c.text);
            {
                // The inner scope destroys the scanner first, so the position is compared once the
                // scanner is done with the stream.
                TJsonTokenScanner scanner(*stream);
                Variant v;
                scanner.ReadValue(v);
            }
            EXPECT_EQ(stream->Position(), c.position);
        }
    }
    // An owned stream goes with the scanner.
    TJsonTokenScanner owner(std::make_unique<rtl::TMemoryStream>("[\"a\"]"));
    Variant v;
    owner.ReadValue(v);
    EXPECT_EQ(Describe(v), "[s:a]");
}

TEST(JsonScanner, LongStringsThroughStreamBlocks)
{
    // Longer than one block of the stream reader, with escapes and
    // multi-byte characters cut at every block edge somewhere.
    std::string content;
    std::string expected;
    // Each round adds 14 bytes of input for 9 bytes of value, 210000 and 135000 in all. The mix of
    // 2- and 3-byte characters and escapes puts different bytes at the block edges.
    for (int i = 0; i < 15000; ++i) {
        content += "Ж\\n€x\\u0416";
        expected += "Ж\n€xЖ";
    }
    const std::string text = "[\"" + content + "\"]";
    rtl::TMemoryStream stream(text);
    TJsonTokenScanner scanner(stream);
    Variant v;
    scanner.ReadValue(v);
    IntfPtr<ISequence> seq = VarToSequence(v);
    ASSERT_TRUE(seq);
    const std::string got = seq->Get(0).StrValue();
    EXPECT_EQ(got.size(), expected.size());
    // Compared through a bool, so that a mismatch does not print two strings of 135000 bytes.
    EXPECT_TRUE(got == expected);
}

TEST(JsonScanner, RoundTripThroughTheWriter)
{
    const char* texts[] = {
        R"({"name":"АЗС","pumps":[{"n":1,"price":52.39,"open":true},{"n":2,"price":null}],"x":[]})",
        R"([1,-2,0.5,1E20,1.5E-7,"a\"b\\c\u0001",false])",
        R"({"":{"":[""]},"a":{}})",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(JsonEncodeValue(JsonDecode(text)), text);
    }
}


// The containers of one decoded value share one block of memory, cut in
// chunks, which goes when the last of them goes. Each case keeps some of
// them (by the path of element indexes and member names to each), drops
// the rest with the decoded value, and finds every kept one whole; the
// sanitizer build sees any read of a block given back too early, and the
// leak checker a block never given back.
std::string NumberArray(int count, int from)
{
    // NumberArray(3, 7) gives [7,8,9], and a count of 0 gives [], which some records below use for
    // pumps.
    std::string out = "[";
    for (int i = 0; i < count; ++i) out += (i ? "," : "") + std::to_string(from + i);
    return out + "]";
}

TEST(JsonScanner, DecodedContainersOutliveTheirDocument)
{
    // 300 records over many chunks, then an array far larger than a chunk's
    // share, which gets a chunk of its own.
    std::string records = "[";
    // i % 7 gives the inner arrays 0 to 6 elements, so the records differ in the memory they need.
    for (int i = 0; i < 300; ++i) {
        records += std::string(i ? "," : "") + "{\"id\":" + std::to_string(i) + ",\"name\":\"станция " +
                   std::to_string(i) + "\",\"pumps\":" + NumberArray(i % 7, i) + ",\"open\":true}";
    }
    const std::string big = NumberArray(3000, 7);
    records += "," + big + "]";
    struct Case {
        const char* name;
        std::string text;
        // An integer step is an element index and a text step a member name: {150, "pumps"} is the
        // inner array of the record with id 150.
        std::vector<std::vector<Variant>> kept;  // paths from the decoded value
    };
    const std::vector<Case> cases = {
        {"records: one early, one late, an inner array and the large one",
         records,
         {{0}, {299}, {150, "pumps"}, {300}}},
        {"the large array made first, before any chunk",
         "[" + big + ",{\"a\":1}]",
         {{0}, {1}}},
        {"only the innermost of deep nesting", "[[[[{\"a\":[1,[2]]}]]]]", {{0, 0, 0, 0, "a", 1}}},
        {"a map whose repeated member replaced a container", R"({"a":{"b":[1,2]},"c":[3],"a":4})", {{"c"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected texts come from a decode that stays whole.
        const Variant whole = JsonDecode(c.text);
        std::vector<Variant> kept;
        std::vector<std::string> expected;
        {
            // The decoded value lives only in this block; when it ends, the containers that kept
            // neither holds nor reaches are released.
            const Variant doc = JsonDecode(c.text);
            for (const std::vector<Variant>& path : c.kept) {
                Variant at = doc;
                Variant atWhole = whole;
                for (const Variant& step : path) {
                    if (step.VType() == rtl::varString) {
                        // The temporary pointer from VarToMap holds the container to the end of
                        // the statement, so at can be overwritten with a member of the map it
                        // held.
                        at = VarToMap(at)->Get(step.StrValue());
                        atWhole = VarToMap(atWhole)->Get(step.StrValue());
                    } else {
                        at = VarToSequence(at)->Get(static_cast<std::int32_t>(step.IntValue()));
                        atWhole = VarToSequence(atWhole)->Get(static_cast<std::int32_t>(step.IntValue()));
                    }
                }
                // Only containers share the block, so a path that ended at a scalar would prove
                // nothing; this stops such a case.
                ASSERT_EQ(at.VType(), rtl::varUnknown);
                kept.push_back(at);
                expected.push_back(JsonEncodeValue(atWhole));
            }
        }
        // Changed after the rest has gone: a kept map or sequence grows
        // past its room.
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(JsonEncodeValue(kept[i]), expected[i]) << i;
            if (IntfPtr<ISequence> seq = VarToSequence(kept[i])) {
                for (int j = 0; j < 20; ++j) seq->Add(j);
                EXPECT_EQ(seq->GetInt(seq->Count() - 1), 19);
            }
        }
        // Released one by one, the last on another thread.
        while (kept.size() > 1) kept.pop_back();
        // The last reference is moved into the thread, so the block is released there and not
        // here. The lambda is mutable because Clear changes its captured variant.
        std::thread other([last = std::move(kept.front())]() mutable { last.Clear(); });
        // A thread object destroyed while still joinable ends the program, so it is joined before
        // the end of the round.
        other.join();
    }
}

TEST(JsonScanner, DocumentsOfOneScannerAreApart)
{
    // Each value read is its own document: the first outlives the next
    // ones and the scanner; a value that fails gives its containers back.
    std::string text = NumberArray(50, 0) + " {\"a\":[1,{\"b\":2}]} [[1,2],[3,";
    // Both are declared outside the scanner's scope, so they must hold their documents without it.
    Variant first;
    Variant second;
    {
        TJsonTokenScanner scanner(text);
        scanner.ReadValue(first);
        ASSERT_TRUE(scanner.NextToken());
        scanner.ReadValue(second);
        ASSERT_TRUE(scanner.NextToken());
        Variant third;
        EXPECT_EQ(ErrorOf([&] { scanner.ReadValue(third); }), "expected value");
        // The failed read leaves the target empty; the finished [1,2] is not handed out as part of
        // a value.
        EXPECT_TRUE(third.IsEmpty());
    }
    // Releasing the second document must leave the first one's memory alone, which the next line
    // reads in full.
    second.Clear();
    EXPECT_EQ(JsonEncodeValue(first), NumberArray(50, 0));
}


#if defined(__SANITIZE_ADDRESS__)
// A container given back while others keep its document's block is marked
// unusable there, so the sanitizer build catches a use after free of it as
// it would in a heap block of its own.
TEST(JsonScannerDeathTest, FreedContainerInALiveBlockIsCaught)
{
    // In this style googletest starts the child by running the test program again, not by a bare
    // fork, which suits a program where other tests have started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process that has to die with this text in its error output.
    // kept holds the second object and so the block; gone is a bare pointer that holds no
    // reference, so Reset gives back the first object while its memory still belongs to a live
    // block.
    EXPECT_DEATH(
        {
            IntfPtr<ISequence> doc = VarToSequence(JsonDecode(R"([{"a":1},{"b":2}])"));
            const Variant kept = doc->Get(1);
            IMap* gone = VarToMap(doc->Get(0)).Get();
            doc.Reset();
            static_cast<void>(gone->Count());
        },
        "use-after-poison");
}
#endif

}  // namespace
}  // namespace core
