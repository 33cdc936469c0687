// Code page tables, the strict UTF-8 codec and the count of lost characters.
#include "platform/rtl/codec.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using rtl::codec::CodePage;
namespace codec = rtl::codec;
using namespace std::string_view_literals;

// Takes values above 0x7F without casts, and builds the string from a range, so a zero byte would
// not end it early.
std::string Bytes(std::initializer_list<unsigned char> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// One byte of a code page with its code point and its UTF-8 form, enough to check the mapping in
// both directions.
struct ByteCase {
    const char* name;
    CodePage page;
    unsigned char byte;
    char32_t codePoint;
    const char* utf8;
};

// Rows checked against the published Windows tables, not against our own.
const ByteCase kByteCases[] = {
    {"1251 ASCII letter", CodePage::Win1251, 0x41, U'A', "A"},
    {"1251 first capital", CodePage::Win1251, 0xC0, U'А', "А"},
    {"1251 last small", CodePage::Win1251, 0xFF, U'я', "я"},
    {"1251 capital Yo", CodePage::Win1251, 0xA8, U'Ё', "Ё"},
    {"1251 small yo", CodePage::Win1251, 0xB8, U'ё', "ё"},
    {"1251 numero", CodePage::Win1251, 0xB9, U'№', "№"},
    {"1251 euro", CodePage::Win1251, 0x88, U'€', "€"},
    {"1251 en dash", CodePage::Win1251, 0x96, U'–', "–"},
    {"1251 unused byte", CodePage::Win1251, 0x98, 0x0098, "\xC2\x98"},
    {"1251 Ukrainian Ghe", CodePage::Win1251, 0xA5, U'Ґ', "Ґ"},
    {"1251 Serbian Dje", CodePage::Win1251, 0x80, U'Ђ', "Ђ"},
    {"1251 no-break space", CodePage::Win1251, 0xA0, 0x00A0, "\xC2\xA0"},
    {"1251 guillemet", CodePage::Win1251, 0xAB, U'«', "«"},
    {"866 first capital", CodePage::Dos866, 0x80, U'А', "А"},
    {"866 small pe", CodePage::Dos866, 0xAF, U'п', "п"},
    {"866 small er", CodePage::Dos866, 0xE0, U'р', "р"},
    {"866 capital Yo", CodePage::Dos866, 0xF0, U'Ё', "Ё"},
    {"866 small yo", CodePage::Dos866, 0xF1, U'ё', "ё"},
    {"866 light shade", CodePage::Dos866, 0xB0, U'░', "░"},
    {"866 box corner", CodePage::Dos866, 0xC9, U'╔', "╔"},
    {"866 numero", CodePage::Dos866, 0xFC, U'№', "№"},
    {"866 no-break space", CodePage::Dos866, 0xFF, 0x00A0, "\xC2\xA0"},
};

TEST(Codec, BytesMapToPublishedCodePoints)
{
    for (const auto& row : kByteCases) {
        SCOPED_TRACE(row.name);
        // Four checks per row: the single-character functions both ways, then the string functions
        // both ways. The row for the unused byte 0x98 expects U+0098, so that byte also survives a
        // round trip.
        EXPECT_EQ(codec::ByteToCodePoint(row.byte, row.page), row.codePoint);
        EXPECT_EQ(codec::CodePointToByte(row.codePoint, row.page), row.byte);
        EXPECT_EQ(codec::ToUtf8(std::string(1, static_cast<char>(row.byte)), row.page), row.utf8);
        EXPECT_EQ(codec::FromUtf8(row.utf8, row.page), std::string(1, static_cast<char>(row.byte)));
    }
}

TEST(Codec, WordInBothCodePages)
{
    // "Привет" in 1251 and in 866.
    const std::string cp1251 = Bytes({0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2});
    // In 1251 the letters run in one block, while 866 splits the small ones: п is 0xAF but р is
    // 0xE0. That is why р and т here (0xE0, 0xE2) lie far from и, в and е.
    const std::string cp866 = Bytes({0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2});
    // With no page given, the conversions use Windows-1251.
    EXPECT_EQ(codec::ToUtf8(cp1251), "Привет");
    EXPECT_EQ(codec::ToUtf8(cp866, CodePage::Dos866), "Привет");
    EXPECT_EQ(codec::FromUtf8("Привет"), cp1251);
    EXPECT_EQ(codec::FromUtf8("Привет", CodePage::Dos866), cp866);
}

TEST(Codec, All256BytesRoundTripThroughUtf8)
{
    for (CodePage page : {CodePage::Win1251, CodePage::Dos866}) {
        SCOPED_TRACE(static_cast<int>(page));
        std::string all;
        for (int b = 0; b < 256; ++b)
            all.push_back(static_cast<char>(b));
        // The counter is shared by the whole process and is not reset here, so the tests compare
        // it with a value taken beforehand.
        std::uint64_t lostBefore = codec::UnmappableCount();
        std::string utf8 = codec::ToUtf8(all, page);
        EXPECT_TRUE(codec::IsValidUtf8(utf8));
        std::u32string points = codec::Utf8ToUtf32(utf8);
        // The size must be exactly 256 before the set is built: one code point for each byte, with
        // nothing merged or dropped.
        ASSERT_EQ(points.size(), 256u);
        EXPECT_EQ(std::set<char32_t>(points.begin(), points.end()).size(), 256u)
            << "two bytes share a character";
        // The trip back must restore every byte through UTF-8, and on the next line through
        // UTF-16.
        EXPECT_EQ(codec::FromUtf8(utf8, page), all);
        EXPECT_EQ(codec::FromUtf16(codec::ToUtf16(all, page), page), all);
        // Nothing was replaced on the way, so the count of lost characters may not move.
        EXPECT_EQ(codec::UnmappableCount(), lostBefore);
    }
}

TEST(Codec, NonAsciiByteAtEveryPositionOfTheFastPath)
{
    // The ASCII scan works on eight bytes at a time; a letter at any offset
    // of a word, or in the tail, must still be converted.
    const std::string ascii = "abcdefghijklmnopqrstu";
    // The 21 letters make two full words of eight and a tail of five, so the loop puts the letter
    // at each offset of both words and at each place in the tail.
    for (size_t i = 0; i < ascii.size(); ++i) {
        SCOPED_TRACE(i);
        std::string cp1251 = ascii;
        cp1251[i] = static_cast<char>(0xC6);  // Ж
        // Ж takes two bytes in UTF-8, so the letters after it sit one byte further on than in the
        // 1251 text, and the way back meets a different alignment.
        std::string expected = ascii.substr(0, i) + "Ж" + ascii.substr(i + 1);
        EXPECT_EQ(codec::ToUtf8(cp1251), expected);
        EXPECT_EQ(codec::FromUtf8(expected), cp1251);
    }
}

// The views point at string literals, which live as long as the program, so the table can be
// constexpr.
struct Utf16Case {
    const char* name;
    std::string_view utf8;
    std::u16string_view utf16;
};

TEST(Codec, Utf8ToUtf16AndBack)
{
    static constexpr Utf16Case cases[] = {
        {"empty", "", u""},
        {"ASCII", "A", u"\x0041"sv},
        {"Cyrillic two bytes", "\xD0\x96"sv, u"\x0416"sv},
        {"euro three bytes", "\xE2\x82\xAC"sv, u"\x20AC"sv},
        {"first supplementary", "\xF0\x90\x80\x80"sv, u"\xD800\xDC00"sv},
        {"U+1F600 four bytes", "\xF0\x9F\x98\x80"sv, u"\xD83D\xDE00"sv},
        {"last code point", "\xF4\x8F\xBF\xBF"sv, u"\xDBFF\xDFFF"sv},
        {"mixed", "aЖ\xF0\x9F\x98\x80z"sv, u"\x0061\x0416\xD83D\xDE00\x007A"sv},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // For U+1F600 the pair comes from 0x1F600 - 0x10000 = 0xF600: the upper ten bits, 0x3D,
        // give 0xD83D and the lower ten, 0x200, give 0xDE00.
        EXPECT_EQ(codec::Utf8ToUtf16(row.utf8), std::u16string(row.utf16));
        EXPECT_EQ(codec::Utf16ToUtf8(row.utf16), row.utf8);
        EXPECT_TRUE(codec::IsValidUtf8(row.utf8));
    }
    EXPECT_EQ(codec::Utf8ToUtf32(Bytes({0xF0, 0x9F, 0x98, 0x80})), std::u32string(1, 0x1F600));
    EXPECT_EQ(codec::Utf32ToUtf8(std::u32string(1, 0x1F600)), Bytes({0xF0, 0x9F, 0x98, 0x80}));
}

TEST(Codec, LoneSurrogatesAndInvalidCodePointsBecomeReplacement)
{
    // U+FFFD in UTF-8, the expected output for each unpaired surrogate.
    const std::string fffd = Bytes({0xEF, 0xBF, 0xBD});
    const struct {
        const char* name;
        std::u16string utf16;
        std::string utf8;
    } cases[] = {
        {"lone high", {0xD83D}, fffd},
        {"lone low", {0xDE00}, fffd},
        {"high then letter", {0xD83D, 0x0041}, fffd + "A"},
        {"pair reversed", {0xDE00, 0xD83D}, fffd + fffd},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A high surrogate without its partner must not swallow the unit after it: the letter A
        // survives, and a reversed pair gives two replacements, not one.
        EXPECT_EQ(codec::Utf16ToUtf8(row.utf16), row.utf8);
    }
    // A surrogate is no character on its own, and 0x110000 is one past the last code point
    // 0x10FFFF.
    EXPECT_EQ(codec::Utf32ToUtf8(std::u32string(1, 0xD800)), fffd);
    EXPECT_EQ(codec::Utf32ToUtf8(std::u32string(1, 0x110000)), fffd);
}

struct MalformedCase {
    const char* name;
    std::string_view input;
    std::u32string_view decoded;
};

TEST(Codec, MalformedUtf8DecodesToReplacementPerByte)
{
    // U+FFFD stands for every byte that does not decode.
    static constexpr MalformedCase cases[] = {
        {"stray continuation", "\x80"sv, U"\uFFFD"sv},
        {"lead at end", "\xC3"sv, U"\uFFFD"sv},
        {"lead then ASCII", "\xC3\x41"sv, U"\uFFFDA"sv},
        {"overlong slash", "\xC0\xAF"sv, U"\uFFFD\uFFFD"sv},
        {"overlong two-byte lead C1", "\xC1\x81"sv, U"\uFFFD\uFFFD"sv},
        {"overlong three bytes", "\xE0\x80\xAF"sv, U"\uFFFD\uFFFD\uFFFD"sv},
        {"overlong four bytes", "\xF0\x80\x80\xAF"sv, U"\uFFFD\uFFFD\uFFFD\uFFFD"sv},
        {"encoded surrogate", "\xED\xA0\x80"sv, U"\uFFFD\uFFFD\uFFFD"sv},
        {"surrogate pair as two triples", "\xED\xA0\xBD\xED\xB8\x80"sv, U"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"sv},
        {"above U+10FFFF", "\xF4\x90\x80\x80"sv, U"\uFFFD\uFFFD\uFFFD\uFFFD"sv},
        {"lead F5", "\xF5\x80\x80\x80"sv, U"\uFFFD\uFFFD\uFFFD\uFFFD"sv},
        {"byte FE", "\xFE"sv, U"\uFFFD"sv},
        {"byte FF", "\xFF"sv, U"\uFFFD"sv},
        {"four bytes cut short", "\xF0\x9F\x98"sv, U"\uFFFD\uFFFD\uFFFD"sv},
        {"three bytes cut before ASCII", "\xE2\x82\x7A"sv, U"\uFFFD\uFFFDz"sv},
        {"continuation missing mid-text", "\x61\xD0\xD0\x96"sv, U"a\uFFFDЖ"sv},
        {"1251 bytes taken as UTF-8", "\xCF\xF0\xE8"sv, U"\uFFFD\uFFFD\uFFFD"sv},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const std::u32string decoded(row.decoded);
        // Decoding resumes at the very next byte after a failure. In E2 82 7A the first two bytes
        // each give U+FFFD and the z is kept; in 61 D0 D0 96 only the first D0 is lost and the
        // second still forms Ж.
        EXPECT_EQ(codec::Utf8ToUtf32(row.input), decoded);
        EXPECT_FALSE(codec::IsValidUtf8(row.input));
        // Copying unit by unit is enough here because every expected code point is below 0x10000
        // and needs no surrogate pair.
        std::u16string expected16(decoded.begin(), decoded.end());
        EXPECT_EQ(codec::Utf8ToUtf16(row.input), expected16);
    }
    // A real U+FFFD in the text is well-formed.
    EXPECT_TRUE(codec::IsValidUtf8(Bytes({0xEF, 0xBF, 0xBD})));
}

TEST(Codec, DecodeAdvancesPastWholeCharacters)
{
    const std::string text = "aЖ€" + Bytes({0xF0, 0x9F, 0x98, 0x80, 0x80});
    // Ends after characters of 1, 2, 3 and 4 bytes: 1, 3, 6, 10. The last byte is a stray
    // continuation and moves the position by one, to 11, so a loop over bad input still advances.
    const size_t expectedEnds[] = {1, 3, 6, 10, 11};
    size_t pos = 0;
    for (size_t end : expectedEnds) {
        codec::DecodeUtf8(text, pos);
        EXPECT_EQ(pos, end);
    }
}

// Holds std::string, not views, because some rows are built by Bytes, whose temporary result would
// be gone by the time the loop reads it.
struct UnmappableCase {
    const char* name;
    CodePage page;
    std::string utf8;
    std::string bytes;
    std::uint64_t lost;
};

TEST(Codec, UnmappableCharactersBecomeQuestionMarksAndAreCounted)
{
    // Losses are counted per character, not per byte: the emoji has four bytes and costs one. A
    // byte that does not decode counts as a character, so FF and C3 cost two. A question mark in
    // the text costs nothing, so only the counter tells it from a replacement.
    const UnmappableCase cases[] = {
        {"all mappable", CodePage::Win1251, "Ёж №5", Bytes({0xA8, 0xE6, 0x20, 0xB9, 0x35}), 0},
        {"emoji in 1251", CodePage::Win1251, "a😀б", Bytes({0x61, 0x3F, 0xE1}), 1},
        {"check mark and Greek", CodePage::Win1251, "✓Ω", "??", 2},
        {"euro in 866", CodePage::Dos866, "€1", "?1", 1},
        {"box drawing in 1251", CodePage::Win1251, "╔", "?", 1},
        {"malformed bytes", CodePage::Win1251, Bytes({0x41, 0xFF, 0xC3}), "A??", 2},
        {"C1 control other than 0x98", CodePage::Win1251, "\xC2\x99", "?", 1},
        {"question mark itself", CodePage::Win1251, "?", "?", 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::uint64_t before = codec::UnmappableCount();
        EXPECT_EQ(codec::FromUtf8(row.utf8, row.page), row.bytes);
        EXPECT_EQ(codec::UnmappableCount() - before, row.lost);
    }
}

TEST(Codec, Utf16ToCodePageCountsAPairAsOneCharacter)
{
    std::uint64_t before = codec::UnmappableCount();
    // The pair gives one 0x3F and the lone 0xD800 another, so two characters are lost although
    // three units were.
    EXPECT_EQ(codec::FromUtf16(u"я\U0001F600\xD800z"), Bytes({0xFF, 0x3F, 0x3F, 0x7A}));
    EXPECT_EQ(codec::UnmappableCount() - before, 2u);
    // The other way, byte 0x98 becomes U+0098 and is not replaced.
    EXPECT_EQ(codec::ToUtf16(Bytes({0xA8, 0x98})), (std::u16string{0x0401, 0x0098}));
}

TEST(Codec, CounterIsSharedByAllThreads)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 500;
    // Read before the threads start and again after all are joined, so the difference covers all
    // their work.
    std::uint64_t before = codec::UnmappableCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([] {
            // 866 has no euro sign, so each call loses exactly one character.
            for (int i = 0; i < kRounds; ++i)
                codec::FromUtf8("x€y", CodePage::Dos866);
        });
    for (auto& t : threads)
        t.join();
    // 4 threads times 500 rounds make 2000 losses; increments that overwrote one another would
    // leave fewer.
    EXPECT_EQ(codec::UnmappableCount() - before, std::uint64_t{kThreads} * kRounds);
}

TEST(Codec, CodePointsOutsideThePageHaveNoByte)
{
    // The result is -1, outside the byte range 0 to 255, because each byte value stands for a
    // character. U+0099 has no byte in 1251, although its neighbour U+0098 does.
    EXPECT_EQ(codec::CodePointToByte(0x0099), -1);
    EXPECT_EQ(codec::CodePointToByte(0x1F600), -1);
    EXPECT_EQ(codec::CodePointToByte(0x2591), -1);
    // The same character can have a byte in one page and none in the other: the light shade only
    // in 866, the euro sign only in 1251.
    EXPECT_EQ(codec::CodePointToByte(0x2591, CodePage::Dos866), 0xB0);
    EXPECT_EQ(codec::CodePointToByte(0x20AC, CodePage::Dos866), -1);
}

}  // namespace
