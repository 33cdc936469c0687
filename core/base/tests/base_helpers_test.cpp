// Picks, rounding, yes/no texts, arrays, splitting, byte search and the
// thread wrappers of the base helper module.
#include "core/base/convert/base_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace {

using core::TIntegerArray;
using core::TStringArray;

// The false texts form a closed list: the empty text, a lone f, 0, n or н in the shown cases,
// Latin "false" and "no" whatever their case, and "нет" in lower case. Whatever lies outside the
// list counts as true, so "nope", "00" and a blank before "false" all give true. A change that
// trims the text or folds Cyrillic case would turn rows of this table over.
TEST(StrAsBool, Table)
{
    struct Row {
        const char* name;
        const char* text;
        bool expected;
    };
    const Row rows[] = {
        {"empty text", "", false},
        {"f", "f", false},
        {"F", "F", false},
        {"0", "0", false},
        {"n", "n", false},
        {"N", "N", false},
        {"Cyrillic н", "н", false},
        {"Cyrillic Н", "Н", false},
        {"false lower", "false", false},
        {"FALSE upper", "FALSE", false},
        {"False mixed", "FaLsE", false},
        {"no", "no", false},
        {"NO", "NO", false},
        {"нет lower", "нет", false},
        {"Нет capitalised is true (Cyrillic compared exactly)", "Нет", true},
        {"НЕТ upper is true", "НЕТ", true},
        {"x", "x", true},
        {"1", "1", true},
        {"t", "t", true},
        {"00 is not a one-character text", "00", true},
        {"blank before false", " false", true},
        {"nope", "nope", true},
        {"Latin n-e-t lookalike", "net", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(core::StrAsBool(r.text), r.expected);
    }
}

// Each separator ends one piece and starts the next, so the three commas of "a,,b," give four
// pieces, the last one empty. Empty text is the exception: it gives no pieces rather than one
// empty piece.
TEST(SplitStr, Table)
{
    struct Row {
        const char* name;
        const char* text;
        // The separator is a whole code point, not a byte; Ж takes two bytes in the UTF-8 text and
        // must still be matched and removed as one character.
        char32_t sep;
        TStringArray expected;
    };
    const Row rows[] = {
        {"empty pieces and trailing separator", "a,,b,", U',', {"a", "", "b", ""}},
        {"empty text gives no pieces", "", U',', {}},
        {"no separator", "abc", U',', {"abc"}},
        {"only a separator", ",", U',', {"", ""}},
        {"leading separator", ",a", U',', {"", "a"}},
        {"Cyrillic pieces", "да;нет", U';', {"да", "нет"}},
        {"Cyrillic separator", "aЖbЖ", U'Ж', {"a", "b", ""}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(core::SplitStr(r.text, r.sep), r.expected);
    }
}

TEST(SplitByChars, AnyCharacterOfTheSetSeparates)
{
    EXPECT_EQ(core::SplitByChars("a,b;c,", ",;"), (TStringArray{"a", "b", "c", ""}));
    // An empty set separates nothing, so the text comes back as one piece with its blank inside.
    // The next check shows that empty text gives no pieces even when there is a set.
    EXPECT_EQ(core::SplitByChars("a b", ""), (TStringArray{"a b"}));
    EXPECT_EQ(core::SplitByChars("", ",;"), TStringArray{});
    // A multi-byte separator must not split inside another Cyrillic letter
    // that shares its lead byte (Ж = D0 96, Ё = D0 81).
    EXPECT_EQ(core::SplitByChars("ЁЖЁ", "Ж"), (TStringArray{"Ё", "Ё"}));
}

// The callback follows the same piece rules as SplitStr: an empty piece between two separators is
// reported, a trailing separator is followed by one empty piece, and empty text makes no call.
TEST(TokensDo, CallsOncePerPieceIncludingEmptyAndLast)
{
    struct Row {
        const char* name;
        const char* text;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"pieces and empty piece", "a||b", {"a", "", "b"}},
        {"trailing separator", "a|", {"a", ""}},
        {"empty text makes no call", "", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> got;
        // The piece arrives as a view, so it is copied into a string here; the list can then be
        // compared after TokensDo has returned, however long the viewed bytes stay valid.
        core::TokensDo(r.text, U'|', [&](std::string_view piece) { got.emplace_back(piece); });
        EXPECT_EQ(got, r.expected);
    }
}

// A minus belongs to a number only when a digit follows it directly: "- 7" gives 7, while in "--7"
// the second minus touches the digit and gives -7. What stands before the minus does not matter,
// so "5-3" gives 5 and -3. All other characters merely separate numbers.
TEST(ParseIntArray, Table)
{
    struct Row {
        const char* name;
        const char* text;
        TIntegerArray expected;
    };
    const Row rows[] = {
        {"lone minus skipped, letters separate", "12 -3 - 4x5", {12, -3, 4, 5}},
        {"empty text", "", {}},
        {"no digits", "abc -", {}},
        {"minus not directly before", "- 7", {7}},
        {"double minus", "--7", {-7}},
        {"digit-minus-digit is two numbers", "5-3", {5, -3}},
        {"Cyrillic separators", "1ж2", {1, 2}},
        {"32-bit limits", "2147483647,-2147483648", {2147483647, INT32_MIN}},
        {"leading zeros", "007", {7}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The array starts with a 99 that must be gone afterwards. With append false the old
        // content is dropped even when the text holds no number, as the rows expecting an empty
        // array show.
        TIntegerArray a{99};
        core::ParseIntArray(a, r.text, false);
        EXPECT_EQ(a, r.expected);
    }
}

TEST(ParseIntArray, AppendKeepsExisting)
{
    TIntegerArray a{1};
    core::ParseIntArray(a, "2 3", true);
    EXPECT_EQ(a, (TIntegerArray{1, 2, 3}));
}

TEST(ParseIntArray, NumbersBeyond32BitsRaiseInsteadOfWrapping)
{
    // The first two texts lie one step outside the 32-bit range on either side. The third does not
    // fit 64 bits either, so parsing into a wider integer and checking the range only at the end
    // would not be enough.
    const char* texts[] = {"2147483648", "-2147483649", "99999999999999999999999"};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        TIntegerArray a;
        EXPECT_THROW(core::ParseIntArray(a, t, false), rtl::EConvertError);
    }
}

// The separator goes between values only, so one value gets none and an empty array gives empty
// text. With an empty separator the values run together: 1 and 2 become "12", which cannot be
// split again. INT32_MIN is in the table because its positive counterpart does not fit 32 bits.
TEST(ArrayToString, Table)
{
    struct Row {
        const char* name;
        TIntegerArray values;
        const char* sep;
        const char* expected;
    };
    const Row rows[] = {
        {"empty array", {}, ",", ""},
        {"one", {5}, ",", "5"},
        {"several with negatives", {1, -2, 30}, ", ", "1, -2, 30"},
        {"extremes", {INT32_MIN, INT32_MAX}, ";", "-2147483648;2147483647"},
        {"empty separator", {1, 2}, "", "12"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(core::ArrayToString(r.values, r.sep), r.expected);
    }
}

// Halves go away from zero, and a value just short of a half is treated as a half. 2.4999995 is
// 0.0000005 short and becomes 3; 2.4999985 is 0.0000015 short and stays 2, so the margin lies
// between those two distances. The margin must not push the two limits of the 32-bit range out of
// it.
TEST(RoundToInt, HalfAwayWithMargin)
{
    struct Row {
        const char* name;
        double x;
        std::int32_t expected;
    };
    const Row rows[] = {
        {"half up", 2.5, 3},
        {"negative half away", -2.5, -3},
        {"a hair below half goes up (margin)", 2.4999995, 3},
        {"below the margin stays", 2.4999985, 2},
        {"negative hair below half", -2.4999995, -3},
        {"zero", 0.0, 0},
        {"largest", 2147483647.0, 2147483647},
        {"smallest", -2147483648.0, INT32_MIN},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(core::RoundToInt(r.x), r.expected);
    }
}

TEST(RoundToInt, OutOfRangeRaisesInsteadOfWrapping)
{
    // 2147483647.5 would round to 2147483648, one past the largest value, and the second number
    // does the same at the lower end. NaN needs its own care: every ordered comparison with it is
    // false, so a check that only asks whether x is below or above a limit would let it through.
    const double xs[] = {2147483647.5, -2147483648.5, 1e300, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity()};
    for (double x : xs) {
        SCOPED_TRACE(x);
        EXPECT_THROW(core::RoundToInt(x), rtl::EIntOverflow);
    }
}

TEST(Picks, ConditionChoosesFirstOrSecond)
{
    EXPECT_EQ(core::ifs(true, "a", "b"), "a");
    EXPECT_EQ(core::ifs(false, "a", "b"), "b");
    EXPECT_EQ(core::ifi(true, 1, 2), 1);
    EXPECT_EQ(core::ifi(false, 1, 2), 2);
    // Two negative numbers show that the values are compared with their sign: -3 wins although 7
    // is the larger magnitude.
    EXPECT_EQ(core::Max(-3, -7), -3);
    EXPECT_EQ(core::Max(4, 9), 9);
}

TEST(ByteOrder, Swaps)
{
    // All bytes of each number differ, so a swap that only exchanged halves, or reversed bytes
    // inside each half, would give a different result.
    EXPECT_EQ(core::SwapDWord(0x11223344u), 0x44332211u);
    EXPECT_EQ(core::SwapQWord(0x0102030405060708ull), 0x0807060504030201ull);
}

// The word-at-a-time search must find the first occurrence wherever the block
// starts relative to a word boundary and wherever the hit lies: in the
// unaligned head, inside a word, in the last full word or in the tail.
TEST(MemFind, FirstOccurrenceAcrossAlignmentBoundaries)
{
    // The alignment makes "start" the distance from an 8-byte boundary, so the starts 0 to 7 cover
    // every way a block can lie against a 64-bit word.
    alignas(8) unsigned char buf[64];
    for (size_t start = 0; start < 8; ++start) {
        // The limit of 40 leaves room for an unaligned head, several whole words and a tail, and
        // keeps the marker written just past the block inside the 64 bytes.
        for (size_t length = 0; length + start <= 40; ++length) {
            for (size_t hit = 0; hit <= length; ++hit) {  // hit == length: no hit
                // The buffer is filled anew for each case, because a marker left from an earlier
                // one could be found instead of the expected byte.
                std::memset(buf, 0x11, sizeof buf);
                if (hit < length) {
                    buf[start + hit] = 0xA5;
                    // The second marker is set only when the hit is not already the last byte.
                    // With length 9 and hit 2 the markers lie at 2 and 8, and the answer must be
                    // 2.
                    if (hit + 1 < length)
                        buf[start + length - 1] = 0xA5;  // a later second occurrence
                }
                buf[start + length] = 0xA5;  // just past the block: must not be found
                SCOPED_TRACE(::testing::Message() << "start " << start << " length " << length
                                                << " hit " << hit);
                const void* found = core::MemFind(buf + start, 0xA5, length);
                const std::ptrdiff_t index = core::MemIndex(buf + start, 0xA5, length);
                if (hit < length) {
                    // ASSERT ends the test at the first wrong case; the loops run through
                    // thousands of them, and the trace above names the failing one.
                    ASSERT_EQ(found, buf + start + hit);
                    ASSERT_EQ(index, static_cast<std::ptrdiff_t>(hit));
                } else {
                    ASSERT_EQ(found, nullptr);
                    ASSERT_EQ(index, -1);
                }
            }
        }
    }
}

TEST(MemFind, ZeroAndHighBytes)
{
    // Byte values whose has-zero test is easy to get wrong: 0x00, 0x80, 0xFF
    // next to neighbours that differ by one.
    struct Row {
        const char* name;
        // The blocks are 7, 8 and 9 bytes long: shorter than a 64-bit word, exactly one, and one
        // byte more. In the nine-byte row the hit is the last byte, index 8, after a full word
        // without one.
        std::vector<unsigned char> block;
        unsigned char byte;
        std::ptrdiff_t expected;
    };
    const Row rows[] = {
        {"zero byte among ones", {1, 1, 1, 1, 1, 0, 1, 1}, 0x00, 5},
        {"0x80 after 0x81", {0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x80}, 0x80, 6},
        {"0xFF not present among 0xFE", {0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE}, 0xFF, -1},
        {"0x01 after 0x00 words", {0, 0, 0, 0, 0, 0, 0, 0, 1}, 0x01, 8},
        {"byte with borrow neighbour", {0x01, 0x02, 0x01, 0x02, 0x01, 0x02, 0x01, 0x02}, 0x00, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(core::MemIndex(r.block.data(), r.byte, r.block.size()), r.expected);
    }
}

TEST(EnumNameAndValue, NameThenNumber)
{
    static constexpr std::string_view names[] = {"psIdle", "psBusy", "psError"};
    EXPECT_EQ(core::EnumNameAndValue(names, 1), "psBusy(1)");
    EXPECT_EQ(core::EnumNameAndValue(names, 0), "psIdle(0)");
    // There are three names, so 7 is past the end and -1 before the start. The index has to be
    // checked on both sides before the names are read; without a name only the number in brackets
    // remains.
    EXPECT_EQ(core::EnumNameAndValue(names, 7), "(7)");
    EXPECT_EQ(core::EnumNameAndValue(names, -1), "(-1)");
}

TEST(ExceptObjMessage, MessageOrPlaceholder)
{
    const std::string none = "**** ExceptObject message not available ****";
    rtl::Exception e("Нет связи");
    EXPECT_EQ(core::ExceptObjMessage(&e), "Нет связи");
    // The cast gives the null its pointer type, so this line tests a null exception object and the
    // next one an empty exception_ptr.
    EXPECT_EQ(core::ExceptObjMessage(static_cast<const std::exception*>(nullptr)), none);
    EXPECT_EQ(core::ExceptObjMessage(std::exception_ptr()), none);
    EXPECT_EQ(core::ExceptObjMessage(std::make_exception_ptr(std::runtime_error("boom"))), "boom");
    // A thrown int does not derive from std::exception and carries no text, so the placeholder is
    // returned and the int does not escape from the call.
    EXPECT_EQ(core::ExceptObjMessage(std::make_exception_ptr(42)), none);
}

TEST(SameStr, IgnoresLatinAndCyrillicCase)
{
    // Cyrillic letters take two bytes each in UTF-8, so folding the case of single ASCII bytes
    // would not make these two texts equal.
    EXPECT_TRUE(core::SameStr("Касса", "КАССА"));
    EXPECT_TRUE(core::SameStr("abc", "ABC"));
    EXPECT_FALSE(core::SameStr("abc", "abd"));
}

TEST(Threads, MainThreadIsRecognised)
{
    EXPECT_TRUE(core::InMainThread());
    EXPECT_EQ(core::GetCurrentThreadId(), core::MainThreadId());
    // Starts as true, the opposite of the expected answer, so the check fails if the worker never
    // stores its result.
    bool inMainFromWorker = true;
    std::uint32_t workerId = 0;
    std::thread t([&] {
        inMainFromWorker = core::InMainThread();
        workerId = core::GetCurrentThreadId();
    });
    // The worker writes the two locals by reference and without a lock. Only after the join is it
    // correct to read them here, and they must outlive the thread.
    t.join();
    EXPECT_FALSE(inMainFromWorker);
    EXPECT_NE(workerId, core::MainThreadId());
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads)
{
    core::TRTLCriticalSection cs;
    core::InitializeCriticalSection(cs);
    core::EnterCriticalSection(cs);
    core::EnterCriticalSection(cs);  // the same thread enters again
    bool otherGotIn = true;
    // A second thread is needed to see the exclusion, since the owning thread may enter again at
    // will. try_lock returns at once, so a held section shows up as false instead of hanging the
    // test.
    std::thread t([&] {
        otherGotIn = cs.mutex.try_lock();
        if (otherGotIn)
            cs.mutex.unlock();
    });
    t.join();
    EXPECT_FALSE(otherGotIn);
    // Every enter needs its own leave: after two enters the section becomes free only with the
    // second leave, and only then can the other thread get in.
    core::LeaveCriticalSection(cs);
    core::LeaveCriticalSection(cs);
    std::thread t2([&] {
        otherGotIn = cs.mutex.try_lock();
        if (otherGotIn)
            cs.mutex.unlock();
    });
    t2.join();
    EXPECT_TRUE(otherGotIn);
    core::DeleteCriticalSection(cs);
}

TEST(Ods, WritesTimeAndTextAsOneLine)
{
    ::testing::internal::CaptureStderr();
    core::ods("Колонка 3: связь есть");
    const std::string out = ::testing::internal::GetCapturedStderr();
    // The length is counted in bytes: 13 for the time and its blank, the UTF-8 bytes of the text,
    // and one for the line end. ASSERT is needed because the checks below index into the output.
    ASSERT_EQ(out.size(), std::string("hh:nn:ss.zzz ").size() + std::strlen("Колонка 3: связь есть") + 1);
    for (size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 9u, 10u, 11u})
        EXPECT_TRUE(out[i] >= '0' && out[i] <= '9') << out;
    EXPECT_EQ(out[2], ':');
    EXPECT_EQ(out[5], ':');
    EXPECT_EQ(out[8], '.');
    // Offset 12 is the blank after the three millisecond digits at 9 to 11, so this covers the
    // whole rest of the line, with a single line end.
    EXPECT_EQ(out.substr(12), " Колонка 3: связь есть\n");
}

TEST(StartUp, UnshowableCurrencyStringBecomesLatinP)
{
    struct Row {
        const char* name;
        const char* before;
        const char* after;
    };
    const Row rows[] = {
        {"question mark", "?", "p."},
        {"rouble sign kept", "р.", "р."},
        {"two question marks kept", "??", "??"},
    };
    // The default settings are shared, so a copy is kept and put back at the end for the tests
    // that follow. The loop uses EXPECT rather than ASSERT, so that a failed row does not skip the
    // restoring line.
    const rtl::FormatSettings saved = rtl::DefaultFormatSettings();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        rtl::DefaultFormatSettings().currencyString = r.before;
        core::FixUnshowableCurrencyString();
        EXPECT_EQ(rtl::DefaultFormatSettings().currencyString, r.after);
    }
    rtl::DefaultFormatSettings() = saved;
}

}  // namespace
