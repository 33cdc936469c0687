/*
 * Checks TISet, a set of signed 32-bit integers kept in ascending order, through direct changes
 * and through its comma text, number-scanning and binary stream forms. Table tests run one input
 * per row on a fresh set and compare the resulting contents or the type of exception raised. The
 * binary tests write a set to a memory stream, compare the bytes and read them back into a second
 * set. Two random tests mirror their changes in a std::set, which serves as the expected result.
 */
#include "core/containers/int_set.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace core {
namespace {

std::vector<std::int32_t> ValuesOf(const TISet& s) { return s.Values(); }

TEST(TISetTest, AddKeepsOrderAndRefusesDuplicates) {
    TISet s;
    EXPECT_TRUE(s.Add(1));
    EXPECT_TRUE(s.Add(3));
    EXPECT_TRUE(s.Add(2));
    // A refused duplicate returns false and leaves the contents as they were.
    EXPECT_FALSE(s.Add(2));
    EXPECT_EQ(ValuesOf(s), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(s.GetCommaText(), "1,2,3");
    EXPECT_EQ(s.JoinValues("; "), "1; 2; 3");
    EXPECT_TRUE(s.Includes(3));
    EXPECT_FALSE(s.Includes(4));
    EXPECT_EQ(s.IndexOf(3), 2);
    EXPECT_EQ(s.IndexOf(0), -1);
}

TEST(TISetTest, NegativeValuesCompareSigned) {
    TISet s;
    // The extremes expose a wrong comparison: taken as unsigned, -1 would land after INT32_MAX,
    // and comparing by subtraction would overflow.
    for (std::int32_t v : {5, -1, INT32_MIN, INT32_MAX, 0}) s.Add(v);
    EXPECT_EQ(ValuesOf(s), (std::vector<std::int32_t>{INT32_MIN, -1, 0, 5, INT32_MAX}));
    EXPECT_EQ(s.GetCommaText(), "-2147483648,-1,0,5,2147483647");
}

TEST(TISetTest, GrowthFollowsTwiceCountPlusTwo) {
    TISet s;
    EXPECT_EQ(s.Capacity(), 4);
    std::vector<std::int32_t> seen;
    for (int i = 1; i <= 11; ++i) {
        s.Add(i * 10);
        // Read after each Add, so the fifth element shows the growth to 2 * 4 + 2 = 10 and the
        // eleventh the growth to 2 * 10 + 2 = 22.
        seen.push_back(s.Capacity());
    }
    // 4 for the first four, 10 from the fifth, 22 from the eleventh.
    EXPECT_EQ(seen, (std::vector<std::int32_t>{4, 4, 4, 4, 10, 10, 10, 10, 10, 10, 22}));
    s.RemoveAll();
    EXPECT_EQ(s.Count(), 0);
    // RemoveAll drops the values but keeps the storage, so refilling the set needs no new growth
    // up to 22 values.
    EXPECT_EQ(s.Capacity(), 22);
}

TEST(TISetTest, RemoveAndRemoveIndex) {
    TISet s;
    s.SetCommaText("1,2,3,4");
    EXPECT_TRUE(s.Remove(2));
    EXPECT_FALSE(s.Remove(2));
    // The set is 1, 3, 4 by now, so index 0 is the value 1.
    s.RemoveIndex(0);
    EXPECT_EQ(s.GetCommaText(), "3,4");
    s.Clear();
    EXPECT_EQ(s.GetCommaText(), "");
}

struct TextCase {
    const char* name;
    const char* text;
    const char* expected;  // comma text after SetCommaText; nullptr: raises
};

TEST(TISetTest, SetCommaTextTable) {
    const TextCase cases[] = {
        {"blanks and an empty piece skipped", " 4 ,,9", "4,9"},
        {"empty text", "", ""},
        {"only separators", ",,,", ""},
        {"tabs and newlines trimmed", "\t7\r\n,\t-3", "-3,7"},
        {"duplicates collapse", "5,5,5", "5"},
        {"sign accepted", "+8,-8", "-8,8"},
        {"letters raise", "1,x,2", nullptr},
        {"inner blank raises", "1 2", nullptr},
        {"beyond 32 bits raises", "2147483648", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TISet s;
        // No row expects 100, so its absence shows that SetCommaText replaces the old contents
        // instead of adding to them.
        s.Add(100);
        // A null pointer marks the rows that must raise; the other rows compare the text.
        if (c.expected) {
            s.SetCommaText(c.text);
            EXPECT_EQ(s.GetCommaText(), c.expected);
        } else {
            EXPECT_THROW(s.SetCommaText(c.text), rtl::EConvertError);
        }
    }
}

TEST(TISetTest, ValuesAddedBeforeAConversionErrorStay) {
    TISet s;
    // Pieces are converted and added from left to right. The error at the third piece leaves 1 and
    // 2 in the set, and 3 is never reached. A caller that catches the error therefore holds a
    // partly filled set.
    EXPECT_THROW(s.SetCommaText("1,2,bad,3"), rtl::EConvertError);
    EXPECT_EQ(s.GetCommaText(), "1,2");
}

struct ParseCase {
    const char* name;
    const char* initial;
    const char* text;
    bool keep;
    const char* expected;
    // The expected return value of ParseNumbers: true if some number was already in the set when
    // it was met.
    bool repeated;
};

// Runs of digits are numbers and all other characters separate them, the minus sign included. The
// first row yields 12, 7, 12 and 5, and the second 12 makes the call return true.
TEST(TISetTest, ParseNumbersTable) {
    const ParseCase cases[] = {
        {"runs 12, 7, 12 and -5 with mixed separators", "", "12, 7;12 a-5", false, "5,7,12", true},
        {"minus sign is lost", "", "-5", false, "5", false},
        {"keep adds to existing values", "1,2", "3 4", true, "1,2,3,4", false},
        {"keep reports a value already present", "1,2", "2", true, "1,2", true},
        {"without keep the set is emptied first", "1,2", "2", false, "2", false},
        {"no digits", "9", "abc", false, "", false},
        {"Cyrillic separators", "", "АИ-92 и АИ-95", false, "92,95", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TISet s;
        s.SetCommaText(c.initial);
        // With keep, earlier contents count as already met: 1,2 plus the text 2 returns true.
        // Without keep the set is emptied first, and the same text returns false.
        EXPECT_EQ(s.ParseNumbers(c.text, c.keep), c.repeated);
        EXPECT_EQ(s.GetCommaText(), c.expected);
    }
}

TEST(TISetTest, ParseNumbersRaisesBeyond32Bits) {
    TISet s;
    // As with SetCommaText, the number before the failing one has already been added and stays.
    EXPECT_THROW(s.ParseNumbers("1 99999999999", false), rtl::EConvertError);
    EXPECT_EQ(s.GetCommaText(), "1");
}

TEST(TISetTest, IteratorWalksInOrder) {
    TISet s;
    s.SetCommaText("3,1,2");
    auto it = s.Iterator();
    EXPECT_FALSE(it.AtEnd());
    std::vector<std::int32_t> walked;
    while (it.Next()) walked.push_back(it.Cur());
    EXPECT_TRUE(it.AtEnd());
    EXPECT_EQ(walked, (std::vector<std::int32_t>{1, 2, 3}));
    TISet empty;
    EXPECT_TRUE(empty.Iterator().AtEnd());
}

struct BinaryCase {
    const char* name;
    std::vector<std::int32_t> values;
    // A std::string with an explicit length, because the data may contain zero bytes that would
    // end a C string early.
    std::string bytes;
};

// Values are zigzag coded and then written as varints with 7 bits to a byte. Zigzag turns -1 into
// 1 and 64 into 128, which no longer fits 7 bits and takes two bytes; INT32_MIN becomes 4294967295
// and takes five.
TEST(TISetTest, SerializeBinaryBytes) {
    const BinaryCase cases[] = {
        {"empty set is one zero byte", {}, std::string(1, '\0')},
        {"small values", {1, 2, 3}, std::string("\x03\x02\x04\x06", 4)},
        {"negative is zigzag", {-1, 0}, std::string("\x02\x01\x00", 3)},
        {"64 takes two bytes", {64}, std::string("\x01\x80\x01", 3)},
        {"int32 min", {INT32_MIN}, std::string("\x01\xFF\xFF\xFF\xFF\x0F", 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TISet s;
        for (auto v : c.values) s.Add(v);
        rtl::TMemoryStream m;
        s.SerializeBinary(m);
        EXPECT_EQ(m.Data(), c.bytes);
        // Writing leaves the position at the end, so reading has to start from a rewound stream.
        m.SetPosition(0);
        TISet back;
        // This value must vanish, which shows that reading replaces the old contents.
        back.Add(999);
        back.DeserializeBinary(m);
        EXPECT_EQ(back.Values(), s.Values());
        // Reading sizes the storage to the count with no spare room, so an empty set comes back
        // with capacity 0 rather than the 4 of a new one.
        EXPECT_EQ(back.Capacity(), static_cast<std::int32_t>(c.values.size()));
    }
}

struct MalformedCase {
    const char* name;
    std::string bytes;
};

TEST(TISetTest, DeserializeMalformedTable) {
    const MalformedCase cases[] = {
        {"no bytes", ""},
        {"count without values", std::string("\x02\x02", 2)},
        {"count far beyond the data", std::string("\xFF\xFF\xFF\xFF\x07\x02", 6)},
        {"count beyond 32 bits", std::string("\xFF\xFF\xFF\xFF\xFF\x01\x02", 7)},
        {"truncated varint value", std::string("\x01\x80", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rtl::TMemoryStream m(c.bytes);
        TISet s;
        // Bad input must surface as a read error in each row. A huge count that led to a failed
        // allocation would raise another type and fail here.
        EXPECT_THROW(s.DeserializeBinary(m), rtl::EReadError);
    }
}

TEST(TISetTest, DeserializeOutOfOrderValuesAreSorted) {
    // Not our writer's bytes: 3, 1, 3. Searching needs them ascending.
    rtl::TMemoryStream m(std::string("\x03\x06\x02\x06", 4));
    TISet s;
    s.DeserializeBinary(m);
    // The repeated 3 is dropped as well, so the stream announces three values and the set ends
    // with two.
    EXPECT_EQ(s.GetCommaText(), "1,3");
    EXPECT_TRUE(s.Includes(1));
}

TEST(TISetTest, ValuesFollowEveryChange) {
    TISet s;
    std::set<std::int32_t> ref;
    std::mt19937 rng(5);
    for (int round = 0; round < 40; ++round) {
        // Enough values for several blocks, then a read of the whole array.
        for (int i = 0; i < 200; ++i) {
            const auto v = static_cast<std::int32_t>(rng() % 20000);
            // Every fourth round removes, the others add, so the set grows overall while both
            // kinds of change are followed by a full read.
            if (round % 4 == 3) {
                // The assertion evaluates both sides once, which changes the set and the reference
                // together and compares what they report.
                ASSERT_EQ(s.Remove(v), ref.erase(v) == 1);
            } else {
                ASSERT_EQ(s.Add(v), ref.insert(v).second);
            }
        }
        ASSERT_EQ(s.Values(), std::vector<std::int32_t>(ref.begin(), ref.end()));
        // Needs a non-empty reference, which holds because three adding rounds come before the
        // first removing one.
        const std::int32_t last = *ref.rbegin();
        ASSERT_EQ(s.IndexOf(last), s.Count() - 1);
        ASSERT_EQ(s.ValueAtIndex(s.Count() - 1), last);
    }
    // Changes the set right after a full read, so the next Values call must not return the earlier
    // array.
    s.RemoveIndex(0);
    ref.erase(ref.begin());
    EXPECT_EQ(s.Values(), std::vector<std::int32_t>(ref.begin(), ref.end()));
    s.Clear();
    EXPECT_TRUE(s.Values().empty());
}

TEST(TISetTest, RandomizedAgainstStdSet) {
    std::mt19937 rng(20240611);
    // Only 401 different values, so duplicate adds and removals of present values are frequent.
    std::uniform_int_distribution<std::int32_t> value(-200, 200);
    std::uniform_int_distribution<int> op(0, 9);
    TISet s;
    std::set<std::int32_t> ref;
    for (int step = 0; step < 20000; ++step) {
        const std::int32_t v = value(rng);
        switch (op(rng)) {
            case 0: case 1: case 2: case 3:
                ASSERT_EQ(s.Add(v), ref.insert(v).second);
                break;
            case 4: case 5:
                ASSERT_EQ(s.Remove(v), ref.erase(v) == 1);
                break;
            case 6:
                // An empty set has no valid index, and a remainder by zero is undefined.
                if (!ref.empty()) {
                    const std::int32_t index = static_cast<std::int32_t>(rng() % ref.size());
                    auto it = ref.begin();
                    std::advance(it, index);
                    ASSERT_EQ(s.ValueAtIndex(index), *it);
                    s.RemoveIndex(index);
                    ref.erase(it);
                }
                break;
            default:
                ASSERT_EQ(s.Includes(v), ref.count(v) == 1);
                break;
        }
        ASSERT_EQ(s.Count(), static_cast<std::int32_t>(ref.size()));
    }
    EXPECT_EQ(s.Values(), std::vector<std::int32_t>(ref.begin(), ref.end()));
}

}  // namespace
}  // namespace core
