// The system's own UTF-8 conversions: its per-unit writing, its lenient
// reading, its malformed-text error and the fixed-buffer writers.
#include "core/values/utf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "platform/rtl/exceptions.h"

namespace {

using namespace std::string_view_literals;

// Builds a string from byte values written as integers, so bytes of 0x80 and above need no cast at
// the call. The length comes from the list, so a zero byte would be kept rather than end the text.
std::string Bytes(std::initializer_list<unsigned char> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The conversions take signed 64-bit counts, in which -1 means "up to the zero byte", while size()
// is unsigned.
std::int64_t Size(std::string_view s) { return static_cast<std::int64_t>(s.size()); }

// U+1F600 as the system writes it: its surrogate pair, one 3-byte sequence a unit.
const std::string kPairAsSixBytes = Bytes({0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80});
// 0x1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x200,
// give 0xDE00.
const std::u16string kPair = {0xD83D, 0xDE00};
// The same character in standard UTF-8, which this reading rejects.
const std::string kFourByteForm = Bytes({0xF0, 0x9F, 0x98, 0x80});

TEST(Utf8, SurrogatePairIsWrittenAsTwoThreeByteSequences)
{
    // Each unit is encoded by itself: 0xD83D splits into the bits 1101, 100000 and 111101, which
    // become ED A0 BD, and 0xDE00 becomes ED B8 80. Joining the pair into one code point first
    // would give the four bytes of kFourByteForm instead.
    std::string utf8;
    core::WideToUtf8(kPair, utf8);
    EXPECT_EQ(utf8, kPairAsSixBytes);
    std::u16string wide;
    core::Utf8BufToWide(kPairAsSixBytes.data(), Size(kPairAsSixBytes), wide);
    EXPECT_EQ(wide, kPair);
    // The size function has to agree with the writer: two units at three bytes apiece.
    EXPECT_EQ(core::Utf16ToUtf8Size(kPair.data(), 2), 6);
}

struct ReadCase {
    const char* name;
    std::string_view input;
    // For malformed input this is the number of characters before the bad sequence, and counting
    // raises no error: 61 62 D0 gives 2, CF F0 E8 gives 0.
    std::int64_t count;  // Utf8CharCount
    bool malformed;
    std::u16string_view units;  // decoded when not malformed
};

// The lead byte alone decides the length: in the rows 80, C0 and D0 take one following byte, and
// E2, F0 and FF take two. So F0 9F 98 80 is read as the three-byte sequence F0 9F 98 and then 80
// as a new lead with nothing valid after it, which gives a count of 1 and an error. Overlong forms
// and surrogates pass, because the decoded value is not checked: C0 AF gives 0x2F.
TEST(Utf8, ReadingFollowsTheLeadByteRule)
{
    static constexpr ReadCase cases[] = {
        {"two-byte then ASCII", "\xC3\xA9\x41"sv, 2, false, u"\x00E9\x0041"sv},
        {"first sequence malformed", "\xC3\x41"sv, 0, true, {}},
        {"Cyrillic", "\xD0\x96"sv, 1, false, u"\x0416"sv},
        {"euro", "\xE2\x82\xAC"sv, 1, false, u"\x20AC"sv},
        {"overlong slash taken as it comes", "\xC0\xAF"sv, 1, false, u"\x002F"sv},
        {"encoded surrogate taken as it comes", "\xED\xA0\x80"sv, 1, false, u"\xD800"sv},
        {"continuation byte read as a lead", "\x80\x80"sv, 1, false, u"\x0000"sv},
        {"lead FF read as three-byte", "\xFF\xBF\xBF"sv, 1, false, u"\xFFFF"sv},
        {"four-byte form at end", "\xF0\x9F\x98\x80"sv, 1, true, {}},
        {"four-byte form before ASCII", "\xF0\x9F\x98\x80\x41"sv, 1, true, {}},
        {"cut three-byte sequence", "\x61\xE2\x82"sv, 1, true, {}},
        {"lone lead at end", "\x61\x62\xD0"sv, 2, true, {}},
        {"zero byte inside a counted buffer", "A\0B"sv, 3, false, u"\x0041\x0000\x0042"sv},
        {"1251 bytes are not UTF-8", "\xCF\xF0\xE8"sv, 0, true, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(core::Utf8CharCount(row.input.data(), Size(row.input)), row.count);
        // A marker value, so that a failed conversion which cleared or partly filled its output
        // would show below.
        std::u16string wide = u"untouched";
        if (row.malformed) {
            // Caught by hand rather than with EXPECT_THROW, because the message is compared as
            // well as the type.
            try {
                core::Utf8BufToWide(row.input.data(), Size(row.input), wide);
                ADD_FAILURE() << "no error";
            } catch (const rtl::Exception& e) {
                EXPECT_STREQ(e.what(), "Malformed UTF8 text");
            }
            // A failed conversion leaves the output as it was, even when valid characters came
            // before the bad sequence.
            EXPECT_EQ(wide, u"untouched");
        } else {
            core::Utf8BufToWide(row.input.data(), Size(row.input), wide);
            EXPECT_EQ(wide, std::u16string(row.units));
        }
    }
}

TEST(Utf8, MalformedSourceFailsEveryDecodingOperation)
{
    // The text starts with two good characters, so the error arises only after part of it has been
    // decoded. The checks below show that this good part does not reach the caller's string or
    // buffer.
    const std::string bad = "ok" + kFourByteForm;
    const char* p = bad.data();
    const std::int64_t n = Size(bad);
    std::string ansi = "before";
    EXPECT_THROW(core::Utf8BufToAnsi(p, n, ansi), rtl::Exception);
    EXPECT_EQ(ansi, "before");
    EXPECT_THROW(core::Utf8ToAnsi(bad, ansi), rtl::Exception);
    EXPECT_EQ(ansi, "before");

    char dest[16] = "keep";
    // The buffer writers follow the same rule as the strings: on an error not even the terminating
    // zero is stored, so "keep" survives all three calls.
    EXPECT_THROW(core::Utf8BufToAnsiBuf(dest, sizeof dest, p, n), rtl::Exception);
    EXPECT_STREQ(dest, "keep");
    EXPECT_THROW(core::Utf8UpperCase(p, n, dest, sizeof dest), rtl::Exception);
    EXPECT_STREQ(dest, "keep");
    EXPECT_THROW(core::Utf8LowerCase(p, n, dest, sizeof dest), rtl::Exception);
    EXPECT_STREQ(dest, "keep");
    // The bad text is tried on either side of the comparison. The length of the second text is the
    // last argument, after the case flag, so it is easily misplaced.
    EXPECT_THROW(core::Utf8CompareText(p, n, "ok", true, 2), rtl::Exception);
    EXPECT_THROW(core::Utf8CompareText("ok", 2, p, false, n), rtl::Exception);
}

// A count of -1 measures the text up to its first zero byte. A null pointer counts as empty text
// whatever the count beside it, so the calls below pass null with 5, -1, 3 and 4.
TEST(Utf8, CountMinusOneStopsAtZeroAndNullIsEmpty)
{
    const char* withZero = "\xC6\xE6\0\xC6";  // "Жж", zero, "Ж" in 1251
    std::string utf8;
    core::AnsiBufToUtf8(withZero, -1, utf8);
    EXPECT_EQ(utf8, "Жж");
    EXPECT_EQ(core::Utf8CharCount("Жж\0Ж", -1), 2);
    std::string ansi;
    core::Utf8BufToAnsi("Жж\0Ж", -1, ansi);
    EXPECT_EQ(ansi, Bytes({0xC6, 0xE6}));

    // The outputs hold "x" beforehand to show that null input clears them; leaving them alone
    // would be wrong here, unlike after an error.
    utf8 = "x";
    core::AnsiBufToUtf8(nullptr, 5, utf8);
    EXPECT_EQ(utf8, "");
    ansi = "x";
    core::Utf8BufToAnsi(nullptr, -1, ansi);
    EXPECT_EQ(ansi, "");
    std::u16string wide = u"x";
    core::Utf8BufToWide(nullptr, 3, wide);
    EXPECT_EQ(wide, u"");
    EXPECT_EQ(core::Utf8CharCount(nullptr, 4), 0);
    EXPECT_EQ(core::Utf16ToUtf8Size(nullptr, 4), 0);
    // Two bytes for the Cyrillic letter and three for the euro sign; -1 stops at the zero unit.
    EXPECT_EQ(core::Utf16ToUtf8Size(u"Ж€", -1), 5);
    EXPECT_EQ(core::Utf8CompareText(nullptr, -1, "", false, 0), 0);
    // Null input still terminates the destination: "keep" becomes an empty string and the result
    // is 0.
    char dest[8] = "keep";
    EXPECT_EQ(core::Utf8UpperCase(nullptr, 3, dest, sizeof dest), 0);
    EXPECT_STREQ(dest, "");
}

TEST(Utf8, IsAsciiBuf)
{
    EXPECT_TRUE(core::IsAsciiBuf("", 0));
    EXPECT_TRUE(core::IsAsciiBuf("\xFF", 0));
    EXPECT_TRUE(core::IsAsciiBuf("\xFF", -1)) << "a count of 0 or less is ASCII";
    EXPECT_TRUE(core::IsAsciiBuf("abc\xFF", 3)) << "only the counted bytes";
    // Seventeen characters, so a scan working in blocks of 8 or 16 bytes would have one byte left
    // over, at index 16. The loop puts 0x80, the lowest non-ASCII byte, at each position in turn.
    const std::string ascii = "0123456789abcdef0";
    for (size_t i = 0; i < ascii.size(); ++i) {
        SCOPED_TRACE(i);
        std::string s = ascii;
        s[i] = static_cast<char>(0x80);
        EXPECT_FALSE(core::IsAsciiBuf(s.data(), Size(s)));
    }
}

// The rows sit on both sides of the limits: 0x7F takes one byte and 0x80 two, 0x7FF takes two and
// 0x800 three. Sizes add up unit by unit, so "aЖ€" is 1 + 2 + 3 = 6.
TEST(Utf8, Utf16ToUtf8SizePerUnit)
{
    const struct {
        const char* name;
        std::u16string units;
        std::int64_t size;
    } cases[] = {
        {"ASCII", u"A", 1},
        {"last one-byte unit", {0x007F}, 1},
        {"first two-byte unit", {0x0080}, 2},
        {"Cyrillic", u"Ж", 2},
        {"last two-byte unit", {0x07FF}, 2},
        {"first three-byte unit", {0x0800}, 3},
        {"euro", u"€", 3},
        {"surrogate pair", kPair, 6},
        {"mixed", u"aЖ€", 6},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(core::Utf16ToUtf8Size(row.units.data(), static_cast<std::int64_t>(row.units.size())),
                  row.size);
    }
}

// Checks three ways of converting code page 1251 to UTF-8 against one table, then converts back.
// Byte 0x98 has no character in the code page; it becomes U+0098, written C2 98, and so survives
// the round trip too.
TEST(Utf8, AnsiToUtf8)
{
    const struct {
        const char* name;
        std::string ansi;
        std::string utf8;
    } cases[] = {
        {"ASCII", "Diesel 5", "Diesel 5"},
        {"Cyrillic", Bytes({0xC0, 0xC8, 0x2D, 0x39, 0x35}), "АИ-95"},
        {"Yo and numero", Bytes({0xA8, 0xB8, 0xB9}), "Ёё№"},
        {"euro", Bytes({0x88}), "€"},
        {"unused 0x98", Bytes({0x98}), Bytes({0xC2, 0x98})},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::string out;
        core::AnsiBufToUtf8(row.ansi.data(), Size(row.ansi), out);
        EXPECT_EQ(out, row.utf8);
        core::AnsiToUtf8(row.ansi, out);
        EXPECT_EQ(out, row.utf8);
        // The holder starts with longer, unrelated text to show that it is replaced and not
        // appended to.
        std::string holder = "stale text";
        EXPECT_STREQ(core::AnsiToUtf8PChar(row.ansi, holder), row.utf8.c_str());
        EXPECT_EQ(holder, row.utf8);
        std::string back;
        core::Utf8ToAnsi(row.utf8, back);
        EXPECT_EQ(back, row.ansi);
    }
    std::string out = "x";
    core::WideToUtf8(u"", out);
    EXPECT_EQ(out, "");
}

// One character gives one question mark, however many bytes it takes: the three bytes of the check
// mark give "?", and so do the six bytes of a surrogate pair.
TEST(Utf8, Utf8ToAnsiReplacesWhatCodePage1251Lacks)
{
    const struct {
        const char* name;
        std::string utf8;
        std::string ansi;
    } cases[] = {
        {"check mark", "a✓b", "a?b"},
        {"pair form is one character", "x" + kPairAsSixBytes, "x?"},
        {"lone surrogate unit", Bytes({0xED, 0xA0, 0x80}), "?"},
        {"Cyrillic kept", "Ёж", Bytes({0xA8, 0xE6})},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::string ansi;
        core::Utf8ToAnsi(row.utf8, ansi);
        EXPECT_EQ(ansi, row.ansi);
    }
}

// The size includes the terminating zero, so 4 bytes leave 3 for text: the first letter takes 2,
// and the second is dropped whole because only 1 remains. A cut inside a letter would leave
// malformed UTF-8.
TEST(Utf8, AnsiBufToUtf8BufLeavesOutWholeCharacters)
{
    const struct {
        const char* name;
        std::string ansi;
        std::int64_t destSize;
        std::string written;
    } cases[] = {
        {"two Cyrillic letters into 4 bytes", Bytes({0xC6, 0xE6}), 4, "Ж"},
        {"two Cyrillic letters into 5 bytes", Bytes({0xC6, 0xE6}), 5, "Жж"},
        {"ASCII cut", "abcd", 3, "ab"},
        {"letter after ASCII does not fit", Bytes({0x61, 0xC6}), 3, "a"},
        {"euro needs three bytes", Bytes({0x88}), 3, ""},
        {"euro fits", Bytes({0x88}), 4, "€"},
        {"empty source", "", 8, ""},
        {"only room for the zero", "abc", 1, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        char dest[16];
        // The filler makes stray writes visible. Each destSize is below 16, so dest[destSize] is
        // still inside the array and can be checked.
        std::memset(dest, '#', sizeof dest);
        std::int64_t n = core::AnsiBufToUtf8Buf(dest, row.destSize, row.ansi.data(), Size(row.ansi));
        EXPECT_EQ(n, Size(row.written));
        EXPECT_EQ(std::string(dest, static_cast<size_t>(n)), row.written);
        EXPECT_EQ(dest[n], '\0');
        EXPECT_EQ(dest[row.destSize], '#') << "wrote past the buffer";
    }
    // With a size of 0 there is no room even for the zero, so nothing is stored and the result is
    // 0.
    char untouched = '#';
    EXPECT_EQ(core::AnsiBufToUtf8Buf(&untouched, 0, "abc", 3), 0);
    EXPECT_EQ(untouched, '#');
}

// The limit applies to the converted bytes, not to the UTF-8 source: "Привет" takes 12 bytes in
// UTF-8, yet a size of 4 holds its first three letters, one byte each, and the zero.
TEST(Utf8, Utf8BufToAnsiBufKeepsAtMostDestSizeMinusOne)
{
    const struct {
        const char* name;
        std::string utf8;
        std::int64_t destSize;
        std::string written;
    } cases[] = {
        {"cut Cyrillic", "Привет", 4, Bytes({0xCF, 0xF0, 0xE8})},
        {"fits", "Ёж", 3, Bytes({0xA8, 0xE6})},
        {"only room for the zero", "Ёж", 1, ""},
        {"ASCII", "abc", 15, "abc"},
        {"empty", "", 4, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        char dest[16];
        std::memset(dest, '#', sizeof dest);
        std::int64_t n = core::Utf8BufToAnsiBuf(dest, row.destSize, row.utf8.data(), Size(row.utf8));
        EXPECT_EQ(n, Size(row.written));
        EXPECT_EQ(std::string(dest, static_cast<size_t>(n)), row.written);
        EXPECT_EQ(dest[n], '\0');
        EXPECT_EQ(dest[row.destSize], '#') << "wrote past the buffer";
    }
}

// The result is exactly -1, 0 or 1. The order is that of the language and not of the bytes: "ё"
// comes after "е" and "Ё" before "ж", and with case kept "abc" comes before "ABC".
TEST(Utf8, CompareText)
{
    const struct {
        const char* name;
        std::string a;
        std::string b;
        bool ignoreCase;
        int expected;
    } cases[] = {
        {"case ignored", "abc", "ABC", true, 0},
        {"case kept", "abc", "ABC", false, -1},
        {"Cyrillic case ignored", "ёлка", "ЁЛКА", true, 0},
        {"Yo after Ye", "ёж", "ежевика", true, 1},
        {"Yo before Zhe", "Ёж", "жук", false, -1},
        {"Latin before Cyrillic", "zz", "аа", true, -1},
        {"pair form orders after Cyrillic", kPairAsSixBytes, "я", false, 1},
        {"equal", "Ёж", "Ёж", false, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(core::Utf8CompareText(row.a.data(), Size(row.a), row.b.data(), row.ignoreCase,
                                        Size(row.b)),
                  row.expected);
        // Swapping the texts must flip the sign, which also catches a comparison that treats its
        // two sides differently.
        EXPECT_EQ(core::Utf8CompareText(row.b.data(), Size(row.b), row.a.data(), row.ignoreCase,
                                        Size(row.a)),
                  -row.expected);
    }
    EXPECT_EQ(core::Utf8CompareText("abc", -1, "ABC", true, -1), 0);
    EXPECT_NE(core::Utf8CompareText("abc", -1, "ABC", false, -1), 0);
}

// Mapping obeys the same whole-character limit, and a surrogate pair counts as one character: with
// a size of 7, "A" leaves 5 free bytes, too few for the six of the pair, while a size of 8 holds
// both.
TEST(Utf8, CaseMappingIntoABuffer)
{
    const struct {
        const char* name;
        std::string source;
        bool upper;
        std::int64_t destSize;
        std::string written;
    } cases[] = {
        {"Russian upper", "ёлка", true, 16, "ЁЛКА"},
        {"Russian lower", "ЁЛКА Ж", false, 16, "ёлка ж"},
        {"Latin upper", "abc", true, 16, "ABC"},
        {"Ukrainian upper", "ґїє", true, 16, "ҐЇЄ"},
        {"letter that does not fit is left out", "ёлка", true, 4, "Ё"},
        {"ASCII cut", "abcdef", true, 4, "ABC"},
        {"pair kept whole", "a" + kPairAsSixBytes, true, 7, "A"},
        {"pair fits", "a" + kPairAsSixBytes, true, 8, "A" + kPairAsSixBytes},
        {"only room for the zero", "abc", false, 1, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        char dest[16];
        std::memset(dest, '#', sizeof dest);
        // Both functions share one signature, so a plain function pointer can pick between them.
        auto map = row.upper ? core::Utf8UpperCase : core::Utf8LowerCase;
        std::int64_t n = map(row.source.data(), Size(row.source), dest, row.destSize);
        EXPECT_EQ(n, Size(row.written));
        EXPECT_EQ(std::string(dest, static_cast<size_t>(n)), row.written);
        EXPECT_EQ(dest[n], '\0');
        // Rows with a size of 16 use the whole array, and there is no byte after it to check.
        if (row.destSize < static_cast<std::int64_t>(sizeof dest)) {
            EXPECT_EQ(dest[row.destSize], '#') << "wrote past the buffer";
        }
    }
}

// Capacity is the requested size plus 2, and the inline area holds 4084: a request of 4082 just
// fits, while 4083 needs 4085 and moves to a separate block. Freeing points data back at the
// inline area, so the buffer can be used again.
TEST(Utf8, ScratchBufferUsesItsInlineAreaUpToTheLimit)
{
    core::TScratchBuf buf;
    EXPECT_EQ(buf.data, buf.inlineArea);
    core::ScratchBufAlloc(buf, 4082);
    EXPECT_EQ(buf.data, buf.inlineArea);
    EXPECT_EQ(buf.capacity, 4084);
    core::ScratchBufAlloc(buf, 4083);
    EXPECT_NE(buf.data, buf.inlineArea);
    EXPECT_EQ(buf.capacity, 4085);
    std::memset(buf.data, 0xAB, 4085);  // the whole block is usable
    core::ScratchBufAlloc(buf, 10000);  // the earlier block is released first
    EXPECT_EQ(buf.capacity, 10002);
    core::ScratchBufFree(buf);
    EXPECT_EQ(buf.data, buf.inlineArea);
    EXPECT_EQ(buf.capacity, 4084);
    core::ScratchBufAlloc(buf, 5000);  // the destructor releases this one
}

TEST(Utf8, LongTextsConvertThroughAHeapBlock)
{
    std::string ansi(5000, static_cast<char>(0xC6));  // past the inline area
    std::string utf8;
    core::AnsiToUtf8(ansi, utf8);
    // Stops the test on a wrong size, as the checks after it rely on the full text: 5000 letters
    // at two bytes each.
    ASSERT_EQ(utf8.size(), 10000u);
    EXPECT_EQ(utf8.substr(0, 4), "ЖЖ");
    std::string back;
    core::Utf8ToAnsi(utf8, back);
    EXPECT_EQ(back, ansi);
}

}  // namespace
