// Marking-code tables and the tobacco price reader.
#include "devices/station/fiscal/ecr_marking.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/rtl/exceptions.h"

namespace devices {
namespace {

// Each row pairs a raw check result with its position in the result table and its kind. Position
// and value do not run in step: value 1 sits at index 2 and value 15 at index 9. Index 0 doubles
// as the fallback, so 2 and -1, which have no row, give the same index and kind as 255.
TEST(EcrMarkingTest, CheckResultKinds)
{
    struct Case {
        const char* name;
        int value;
        int index;
        int kind;
    };
    const Case cases[] = {
        {"positive", 15, 9, kMarkKindPositive},
        {"negative in the storage", 1, 2, kMarkKindNegative},
        {"not checked", 0, 1, kMarkKindPartial},
        {"invalid row", 255, 0, kMarkKindInvalid},
        {"not in the table", 2, 0, kMarkKindInvalid},
        {"positive, status unchecked", 3, 3, kMarkKindPartial},
        {"offline not checked", 16, 4, kMarkKindPartial},
        {"offline negative", 17, 5, kMarkKindNegative},
        {"offline positive", 19, 6, kMarkKindPartial},
        {"negative, status wrong", 5, 7, kMarkKindNegative},
        {"positive, status wrong", 7, 8, kMarkKindNegative},
        {"minus one", -1, 0, kMarkKindInvalid},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MarkCheckResultIndex(c.value), c.index) << c.name;
        EXPECT_EQ(MarkCheckResultKind(c.value), c.kind) << c.name;
    }
    EXPECT_EQ(Tag2106Results().size(), 10u);
    // Index 9 is what value 15 maps to in the first row above, which ties the number returned by
    // the lookup to the text at that position in the table.
    EXPECT_EQ(Tag2106Results()[9].Text, "Проверка КП КМ выполнена с положительным результатом, статус товара у ОИСМ корректен");
}

TEST(EcrMarkingTest, LabelsAndStorageTexts)
{
    EXPECT_EQ(MarkingLabel(0), "[КМ не проверен]");
    EXPECT_EQ(MarkingLabel(1), "[М-]");
    EXPECT_EQ(MarkingLabel(2), "[М]");
    EXPECT_EQ(MarkingLabel(3), "[М+]");
    // Both ends of the range are probed: a number outside 0..3 yields an empty label and no
    // exception, so a caller can append the result unchecked.
    EXPECT_EQ(MarkingLabel(4), "");
    EXPECT_EQ(MarkingLabel(-1), "");
    EXPECT_EQ(FnMarkCheckText(0), "КМ проверен в ФН");
    EXPECT_EQ(FnMarkCheckText(4), "проверка КМ в ФН невозможна по иной причине");
    EXPECT_EQ(FnMarkCheckText(5), "");
}

TEST(EcrMarkingTest, UnitsTable)
{
    struct Case {
        int index;
        int value;
        const char* name;
    };
    // The position is dense (0..23) while the values have gaps, so a value cannot serve as an
    // index: position 7 holds 30 and position 23 holds 255.
    const Case cases[] = {
        {0, 0, "шт"},    {1, 10, "г"},   {2, 11, "кг"},    {3, 12, "т"},     {4, 20, "см"},    {5, 21, "дм"},
        {6, 22, "м"},    {7, 30, "кв. см"}, {8, 31, "кв. дм"}, {9, 32, "кв. м"}, {10, 40, "мл"}, {11, 41, "л"},
        {12, 42, "куб. м"}, {13, 50, "кВт · ч"}, {14, 51, "Гкал"}, {15, 70, "сутки"}, {16, 71, "час"},
        {17, 72, "мин"}, {18, 73, "с"},  {19, 80, "Кбайт"}, {20, 81, "Мбайт"}, {21, 82, "Гбайт"}, {22, 83, "Тбайт"},
        {23, 255, "-"},
    };
    const auto units = Tag2108Units();
    // This has to stop the test on a mismatch, because the loop indexes the table with every
    // position up to 23.
    ASSERT_EQ(units.size(), std::size(cases));
    for (const Case& c : cases) {
        const TTag2108Descr& row = units[static_cast<std::size_t>(c.index)];
        EXPECT_EQ(row.Index, c.index) << c.name;
        EXPECT_EQ(row.Value, c.value) << c.name;
        EXPECT_EQ(row.Name, c.name) << c.name;
    }
}

TEST(EcrMarkingTest, AlphabetHasEightyDistinctCharacters)
{
    const std::string_view alphabet = MarkingAlphabet();
    EXPECT_EQ(alphabet.size(), 80u);
    // A set drops repeats, so 80 entries prove that no character occurs twice. The price reader
    // needs this, since a character's position is its digit value in base 80.
    EXPECT_EQ(std::set<char>(alphabet.begin(), alphabet.end()).size(), 80u);
    EXPECT_EQ(alphabet.substr(0, 3), "ABC");
    // Fixes where the groups begin: letters fill 0..51, digits 52..61, and the 18 punctuation
    // marks 62..79. Moving a group would change the price read from the same code.
    EXPECT_EQ(alphabet.substr(52, 3), "012");
    EXPECT_EQ(alphabet.substr(62), "!\"%&'*+-./_,:;=<>?");
}

// The four price characters are base-80 digits, highest first. "ABcA" has digits 0, 1, 28, 0, so
// the price is 1 * 6400 + 28 * 80 = 8640.
TEST(EcrMarkingTest, TobaccoMaximumRetailPrice)
{
    // 21 characters of GTIN and serial, then the four price characters.
    const std::string head = "010460620309891021abc";
    // The rows append the price directly to the head, so a head of any other length would shift
    // the price characters and spoil every row.
    ASSERT_EQ(head.size(), 21u);
    struct Case {
        const char* name;
        std::string code;
        int price;
        const char* error;
    };
    // The Cyrillic row expects 1, so each such letter must take one price position even though it
    // is two bytes in UTF-8. The "\x1d" literal stands apart from "93abcd" because a hex escape
    // would otherwise swallow the hex digits after it.
    const Case cases[] = {
        {"one", head + "AAAB", 1, nullptr},
        {"digit places", head + "AABA", 80, nullptr},
        {"highest digit", head + "???" + "?", 80 * 80 * 80 * 80 - 1, nullptr},
        {"mixed digits", head + "ABcA", 1 * 6400 + 28 * 80, nullptr},
        {"longer code reads 22..25 only", head + "AAAB" + "\x1d" + "93abcd", 1, nullptr},
        {"character outside the alphabet counts 0", head + "A#AB", 1, nullptr},
        {"Cyrillic counts 0", head + "ААAB", 1, nullptr},
        {"24 characters", head + "AAA", 0, "Неверный формат кода маркировки товара. Отсутствует часть МРЦ"},
        {"empty", "", 0, "Неверный формат кода маркировки товара. Отсутствует часть МРЦ"},
        {"price zero", head + "AAAA", 0, "Не удалось извлечь МРЦ табачных изделий из кода маркировки"},
    };
    for (const Case& c : cases) {
        if (c.error == nullptr) {
            EXPECT_EQ(ExtractTobaccoMaxRetailPrice(c.code), c.price) << c.name;
            continue;
        }
        // A code that is too short and a code whose digits are all 0 fail with different texts, so
        // the message is compared and not just the exception type.
        try {
            ExtractTobaccoMaxRetailPrice(c.code);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const rtl::Exception& e) {
            EXPECT_STREQ(e.what(), c.error) << c.name;
        }
    }
}

}  // namespace
}  // namespace devices
