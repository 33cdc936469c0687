/*
 * Checks how coupon kinds are read from the station's database tables, how coupon numbers are
 * matched to a mask, which amounts a set of face values can pay, and how numbers are kept in a
 * growing list. The store tests insert rows as SQL text, load them into coupon records and then
 * question those records without going back to the tables. The search for payable sums is also
 * compared with a slow recursive version on generated face values.
 */
#include "devices/terminals/shared/coupons.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "core/base/runtime/log.h"
#include "data/db/tests/desk_store_fixture.h"
#include "devices/terminals/shared/tests/terminals_test_util.h"

namespace terminals {
namespace {

using terminals::testing::ErrorOf;

// The station's coupon tables with a few kinds of every sort.
class CouponStoreTest : public data::testing::DeskStoreTest {
protected:
    // The base fixture is set up first because the statements below need its open database.
    void SetUp() override
    {
        DeskStoreTest::SetUp();
        Exec(
            "CREATE TABLE coupons (ID INTEGER, Name CHAR(40), InLiters BOOLEAN, IsCard BOOLEAN, IsHidden BOOLEAN, "
            "Nominals CHAR(250), InputByMask BOOLEAN, ImManualInput BOOLEAN, NumberingBySeries BOOLEAN, "
            "InputMask CHAR(40), AdvText CHAR(250), EcrSection INTEGER, DontPrintChecks BOOLEAN, "
            "DontSearchInGivenCoupons BOOLEAN, UseCreditRPT BOOLEAN)");
        Exec(
            "CREATE TABLE CouponSeries (CouponCode INTEGER, SeriesID SMALLINT, ProductCode INTEGER, "
            "Series CHAR(10), Nominal INTEGER)");
        Exec(
            "CREATE TABLE CouponDiscounts (CouponCode INTEGER, ProductCode INTEGER, DiscountType INTEGER, "
            "DiscountValue FLOAT)");
    }

    // Takes the column values as raw SQL in the order of the list below, so text needs its own
    // single quotes and all fifteen values must be present.
    void Kind(const std::string& values)
    {
        Exec(
            "INSERT INTO coupons (ID, Name, InLiters, IsCard, IsHidden, Nominals, InputByMask, ImManualInput, "
            "NumberingBySeries, InputMask, AdvText, EcrSection, DontPrintChecks, DontSearchInGivenCoupons, "
            "UseCreditRPT) VALUES (" +
            values + ")");
    }

    // The constructor reads the row the record set stands on, so it has to be moved to the first
    // row beforehand. The adapter is passed along for the kind's series and discounts, which sit
    // in other tables.
    std::unique_ptr<TCouponRec> Load(int id)
    {
        auto rows = adapter->OpenRecordSet("select * from coupons where ID=" + std::to_string(id));
        rows->Rewind();
        EXPECT_TRUE(rows->FetchNext());
        return std::make_unique<TCouponRec>(*rows, *adapter);
    }

    // A paper kind with only face values.
    std::unique_ptr<TCouponRec> WithNominals(const std::string& nominals)
    {
        // Frees the id, so a test can call this several times. Records loaded earlier keep their
        // own face values and are not affected by the deletion.
        Exec("DELETE FROM coupons WHERE ID = 99");
        Kind("99, 'Номиналы', 1, 0, 0, '" + nominals + "', 0, 0, 0, '', '', NULL, 0, 0, 0");
        return Load(99);
    }
};

// Four kinds cover the ways the columns depend on each other: plain face values, a mask with
// series, a mask without series and a card. Which columns count is decided by the flags and by the
// series rows found.
TEST_F(CouponStoreTest, KindsLoadFromStationTables)
{
    // The face values are separated by a comma, a blank and a semicolon on purpose; all of them
    // must split the text.
    Kind("1, 'Литровые', 1, 0, 0, '10, 20; 50', 0, 0, 0, '', 'Спасибо   ', 3, 1, 0, 1");
    Kind("2, 'Серийные', 1, 0, 0, '5', 1, 1, 1, '$$####', '', NULL, 0, 1, 0");
    Kind("3, 'Маска без серий', 0, 0, 1, '100 500', 1, 1, 1, '$$####', '', NULL, 0, 0, 0");
    // A card kind with litres, face values and a mask filled in, to show that these columns are
    // ignored once IsCard is set.
    Kind("4, 'Талонная карта', 1, 1, 0, '10 20', 1, 0, 0, '$#', '', NULL, 0, 0, 0");
    Exec("INSERT INTO CouponSeries (CouponCode, SeriesID, ProductCode, Series, Nominal) VALUES (2, 7, 95, 'ab', 20)");
    Exec("INSERT INTO CouponSeries (CouponCode, SeriesID, ProductCode, Series, Nominal) VALUES (2, 8, 92, 'вг', 10)");
    // Product code 0 stands for all products without an entry of their own.
    Exec("INSERT INTO CouponDiscounts (CouponCode, ProductCode, DiscountType, DiscountValue) VALUES (1, 0, 0, 3.5)");
    Exec("INSERT INTO CouponDiscounts (CouponCode, ProductCode, DiscountType, DiscountValue) VALUES (1, 95, 1, 2)");

    const std::vector<std::unique_ptr<TCouponRec>> kinds = LoadCouponKinds(*adapter);
    // Fatal on a mismatch, because the lines below index the list directly. The hidden kind is
    // counted as well.
    ASSERT_EQ(kinds.size(), 4u);

    const TCouponRec& litres = *kinds[0];
    EXPECT_EQ(litres.Name, "Литровые");
    EXPECT_TRUE(litres.InLiters);
    EXPECT_EQ(litres.NominalCount, 3);
    EXPECT_EQ(litres.Nominals[0], 10);
    EXPECT_EQ(litres.Nominals[1], 20);
    EXPECT_EQ(litres.Nominals[2], 50);
    EXPECT_EQ(litres.AdvText, "Спасибо") << "trailing blanks removed";
    EXPECT_EQ(litres.EcrSection, 3);
    EXPECT_TRUE(litres.DontPrintChecks);
    EXPECT_TRUE(litres.UseCreditRPT);
    ASSERT_EQ(litres.Discounts.size(), 2u);

    const TCouponRec& serial = *kinds[1];
    EXPECT_TRUE(serial.InputByMask);
    EXPECT_EQ(serial.NominalCount, 0) << "masked kinds take no face values from the text";
    // The two $ signs of the mask '$$####' are the places for the series letters.
    EXPECT_EQ(serial.MaskSeriesLength, 2);
    EXPECT_EQ(serial.EcrSection, 0) << "a null section reads as 0";
    ASSERT_EQ(serial.Series.size(), 2u);
    EXPECT_EQ(serial.Series[0].Series, "AB") << "series letters are upper-cased";
    EXPECT_EQ(serial.Series[1].Series, "ВГ") << "Cyrillic ones too";
    EXPECT_EQ(serial.Series[1].SeriesID, 8);
    EXPECT_EQ(serial.GetSeriesName(7), "AB");
    EXPECT_EQ(serial.GetSeriesName(9), "");

    const TCouponRec& unmasked = *kinds[2];
    EXPECT_FALSE(unmasked.InputByMask) << "a mask without series rows is no mask";
    EXPECT_EQ(unmasked.NominalCount, 2) << "and the face values are read instead";
    EXPECT_EQ(unmasked.InputMask, "");
    EXPECT_TRUE(unmasked.IsHidden);

    const TCouponRec& card = *kinds[3];
    EXPECT_TRUE(card.IsCard);
    EXPECT_FALSE(card.InLiters) << "a card's face-value columns are not read";
    EXPECT_FALSE(card.InputByMask);
    EXPECT_EQ(card.NominalCount, 0);
}

// In a mask, $ takes a series letter, # a digit, * any character, and anything else must match
// itself regardless of case. For 'AZ-$##*' the text "az-q12x" gives series Q and number 12, and
// the final x is accepted without being kept.
TEST_F(CouponStoreTest, NumbersByMask)
{
    Kind("2, 'Серийные', 1, 0, 0, '', 1, 0, 0, '$$####', '', NULL, 0, 0, 0");
    Kind("3, 'С префиксом', 1, 0, 0, '', 1, 0, 0, 'AZ-$##*', '', NULL, 0, 0, 0");
    Exec("INSERT INTO CouponSeries (CouponCode, SeriesID, ProductCode, Series, Nominal) VALUES (2, 7, 95, 'AB', 20)");
    Exec("INSERT INTO CouponSeries (CouponCode, SeriesID, ProductCode, Series, Nominal) VALUES (3, 4, 92, 'Q', 10)");
    const auto serial = Load(2);
    const auto prefixed = Load(3);
    const struct {
        const char* name;
        const TCouponRec* kind;
        const char* text;
        // When set, the text must fill the mask. When clear, a shorter text passes if it has at
        // least one digit: "ab012" gives 12, "ab" fails. Text longer than the mask fails either
        // way.
        bool whole;
        bool matches;
        std::int32_t number;
    } rows[] = {
        {"whole number", serial.get(), "ab0123", true, true, 123},
        {"short text needs the whole-mask flag off", serial.get(), "ab012", true, false, 0},
        {"short text without the flag", serial.get(), "ab012", false, true, 12},
        {"no number", serial.get(), "ab", false, false, 0},
        {"longer than the mask", serial.get(), "ab01234", false, false, 0},
        {"unknown series", serial.get(), "cd0123", true, false, 0},
        {"letters where digits go", serial.get(), "abx123", true, false, 0},
        {"regression: a sign in the number is no digit", serial.get(), "ab-012", true, false, 0},
        {"regression: a hexadecimal number is no number", serial.get(), "ab$1ff", true, false, 0},
        {"fixed characters must be there", prefixed.get(), "az-q12x", true, true, 12},
        {"any character at the star", prefixed.get(), "AZ-Q12!", true, true, 12},
        {"a fixed character missing", prefixed.get(), "AZ_Q12x", true, false, 0},
    };
    // The digit places must be checked character by character. A general text-to-number conversion
    // could take "-012" or "$1ff" as a number, and both have the four characters the mask asks
    // for.
    for (const auto& row : rows) {
        std::int32_t number = 0;
        TCouponSeries series;
        EXPECT_EQ(row.kind->MatchNumber(row.text, row.whole, number, series), row.matches) << row.name;
        // Number and series are compared for matches alone, since a failed match promises nothing
        // about them.
        if (row.matches) {
            EXPECT_EQ(number, row.number) << row.name;
            EXPECT_EQ(series.SeriesID, row.kind == serial.get() ? 7 : 4) << row.name;
        }
    }
}

// IsValidAmount asks whether an amount can be paid with the face values, used any number of times;
// LimitAmount moves an amount up or down to one that can.
TEST_F(CouponStoreTest, PayableAmounts)
{
    const auto tens = WithNominals("10, 20; 50");
    const struct {
        const char* name;
        double amount;
        // 30 is 10 + 20, while 35 is not reachable with 10, 20 and 50. The tolerance above a sum
        // lies between 0.0005 and 0.002, and amounts below one unit pass without a search.
        bool valid;
    } valid[] = {
        {"a sum of face values", 30, true},     {"no sum of face values", 35, false},
        {"below one unit", 0.5, true},          {"a hair above a sum", 30.0005, true},
        {"too far above a sum", 30.002, false}, {"a face value used many times", 1230, true},
    };
    for (const auto& row : valid) EXPECT_EQ(tens->IsValidAmount(row.amount), row.valid) << row.name;

    const auto twentyFifty = WithNominals("20 50");
    const auto fiftyTwenty = WithNominals("50 20");
    const auto none = WithNominals("");
    const struct {
        const char* name;
        const TCouponRec* kind;
        // With 20 and 50 the reachable sums start 20, 40, 50, 60, so 31 goes up to 40 or down to
        // 20. An amount below the first face value goes to 0 or to that value. For "50 20" the
        // first value is 50, so 30 gives 0 or 50, although 20 and 40 could be paid.
        bool up;
        double amount;
        double expected;
    } limits[] = {
        {"up from 31", twentyFifty.get(), true, 31, 40},
        {"down from 31", twentyFifty.get(), false, 31, 20},
        {"down below the first face value", twentyFifty.get(), false, 15, 0},
        {"up below the first face value", twentyFifty.get(), true, 15, 20},
        {"the first face value is compared, not the smallest", fiftyTwenty.get(), false, 30, 0},
        {"up to the first face value", fiftyTwenty.get(), true, 30, 50},
        {"a fraction rounds up", twentyFifty.get(), true, 40.5, 50},
        {"no face values keep the amount", none.get(), true, 12.345, 12.345},
    };
    for (const auto& row : limits)
        EXPECT_DOUBLE_EQ(row.kind->LimitAmount(row.up, row.amount), row.expected) << row.name;
    // A kind without face values sets no restriction, so any fraction is valid too.
    EXPECT_TRUE(none->IsValidAmount(12.345));
}

TEST_F(CouponStoreTest, FaceValuesBeyondTheKindAreDroppedAndLogged)
{
    std::vector<std::string> lines;
    // The hook captures a local vector, so it must be put back before this test ends.
    core::LogLineHook previous = core::SetOnLogLine([&](const std::string& line) { lines.push_back(line); });
    std::string text;
    // Yields 1 to 42, and a 0 is appended below. The first 40 fill the record; 41 and 42 are too
    // many and 0 is no face value, which makes the three numbers in the log line.
    for (int i = 1; i <= 42; ++i) text += std::to_string(i) + " ";
    const auto many = WithNominals(text + "0");
    // Restored ahead of the assertions, since a fatal one leaves the function at once.
    core::SetOnLogLine(previous);

    EXPECT_EQ(many->NominalCount, TCouponRec::kMaxNominals);
    EXPECT_EQ(many->Nominals[39], 40);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("номиналы не приняты (нулевые или сверх 40): 41, 42, 0"), std::string::npos) << lines[0];

    // Unlike a zero or a surplus value, which is dropped and logged, a number that does not fit
    // makes the constructor throw.
    EXPECT_EQ(ErrorOf([&] { WithNominals("10 99999999999"); }).empty(), false)
        << "a face value beyond 32 bits fails the loading";
}

// An entry for the product itself goes before the entry for product 0. If neither exists, the
// answer is false with type 1 and value 0, which takes nothing off.
TEST_F(CouponStoreTest, ProductDiscounts)
{
    Kind("1, 'Скидочные', 1, 0, 0, '10', 0, 0, 0, '', '', NULL, 0, 0, 0");
    Kind("2, 'Без скидок', 1, 0, 0, '10', 0, 0, 0, '', '', NULL, 0, 0, 0");
    Exec("INSERT INTO CouponDiscounts (CouponCode, ProductCode, DiscountType, DiscountValue) VALUES (1, 0, 0, 3)");
    Exec("INSERT INTO CouponDiscounts (CouponCode, ProductCode, DiscountType, DiscountValue) VALUES (1, 7, 1, 2)");
    // 261 is 256 + 5, so its low byte is 5. This second entry for product 7 also replaces the one
    // before it.
    Exec("INSERT INTO CouponDiscounts (CouponCode, ProductCode, DiscountType, DiscountValue) VALUES (1, 7, 261, 4)");
    const auto kind = Load(1);
    const auto plain = Load(2);
    const struct {
        const char* name;
        const TCouponRec* kind;
        std::int32_t product;
        bool found;
        std::uint8_t type;
        double value;
    } rows[] = {
        {"the product's own entry, the last one winning, low byte of the type", kind.get(), 7, true, 5, 4},
        {"another product takes the entry for all", kind.get(), 8, true, 0, 3},
        {"a kind without entries gives the neutral discount", plain.get(), 7, false, 1, 0},
    };
    for (const auto& row : rows) {
        // Start values that no row expects, so outputs left unwritten are noticed, also when no
        // discount is found.
        std::uint8_t type = 99;
        double value = -1;
        EXPECT_EQ(row.kind->FindProductDiscount(row.product, type, value), row.found) << row.name;
        EXPECT_EQ(type, row.type) << row.name;
        EXPECT_DOUBLE_EQ(value, row.value) << row.name;
    }
}

// The face-value search written as the plain recursive walk over the face
// values, to check the table of reachable sums against.
bool Walk(std::int64_t amount, const std::vector<std::int32_t>& nominals, std::size_t n)
{
    if (amount <= 0 || n == 0) return false;
    // Ends the walk early when one face value alone pays the amount. It is also needed for the
    // result: below, a remainder of 0 counts as not payable, so exact multiples have to be caught
    // here.
    for (std::size_t i = 0; i < n; ++i)
        if (nominals[i] > 0 && amount % nominals[i] == 0) return true;
    const std::int64_t b = nominals[n - 1];
    // Skips values of 0 or less, which would otherwise divide by zero or give a meaningless count
    // in the next line.
    if (b <= 0) return Walk(amount, nominals, n - 1);
    // Tries the last face value from its highest possible count down to none and leaves the
    // remainder to the others. For 70 with {20, 50}: one 50 leaves 20, which 20 divides, so 70 is
    // payable.
    for (std::int64_t k = amount / b; k >= 0; --k)
        if (Walk(amount - k * b, nominals, n - 1)) return true;
    return false;
}

TEST(CouponSumsTest, AgreesWithTheRecursiveWalk)
{
    // A fixed seed, used with plain remainders, gives the same sets on every run, so a reported
    // set and amount can be reproduced.
    std::mt19937 random(20261217);
    for (int set = 0; set < 100; ++set) {
        std::vector<std::int32_t> nominals(1 + random() % 5);
        for (auto& n : nominals) n = static_cast<std::int32_t>(1 + random() % 60);
        // Starts below zero to cover amounts of 0 and less, which both versions must reject.
        for (std::int64_t amount = -2; amount <= 300; ++amount) {
            ASSERT_EQ(IsComposableAmount(amount, nominals.data(), static_cast<int>(nominals.size())),
                      Walk(amount, nominals, nominals.size()))
                << "set " << set << ", amount " << amount;
        }
    }
    const std::int32_t none[] = {0, -5};
    EXPECT_FALSE(IsComposableAmount(10, none, 2)) << "face values of 0 or less pay nothing";
}

// The list stores numbers paired with tags. Count tells how many entries are in use, Capacity how
// many fit before it has to grow.
TEST(CouponNumbersTest, ListOfNumbers)
{
    TCouponNumbersRecord numbers;
    EXPECT_EQ(numbers.Capacity(), 4);
    for (int i = 1; i <= 5; ++i) numbers.Add(100 + i, static_cast<std::uint32_t>(i));
    // The fifth entry exceeds the room for 4: 4 * 2 + 2 = 10.
    EXPECT_EQ(numbers.Capacity(), 10) << "twice the old capacity plus 2";
    EXPECT_EQ(numbers.Count, 5);
    EXPECT_EQ(numbers.GetNumber(4), 105);
    EXPECT_EQ(numbers.GetTag(4), 5u);
    EXPECT_TRUE(numbers.Contains(103, 3));
    // The number is in the list but with tag 3; number and tag must match in the same entry.
    EXPECT_FALSE(numbers.Contains(103, 4));

    const struct {
        const char* name;
        // Indexes are checked against Count, so 9 is refused although the list has room for ten
        // entries.
        std::int32_t index;
    } bad[] = {{"regression: index at Count", 5}, {"regression: negative index", -1}, {"inside the capacity", 9}};
    for (const auto& row : bad) {
        EXPECT_EQ(ErrorOf([&] { numbers.GetNumber(row.index); }),
                  "invalid coupon number index " + std::to_string(row.index))
            << row.name;
        EXPECT_NE(ErrorOf([&] { numbers.GetTag(row.index); }), "") << row.name;
    }

    TCouponNumbersRecord copy;
    // Put in first to show that Assign replaces the content instead of adding to it.
    copy.Add(1, 1);
    copy.Assign(&numbers);
    EXPECT_EQ(copy.Count, 5);
    EXPECT_EQ(copy.GetNumber(0), 101);
    copy.Assign(&copy);
    EXPECT_EQ(copy.Count, 5) << "regression: assigning a list to itself keeps its numbers";
    // A null source empties the list and is no error.
    copy.Assign(nullptr);
    EXPECT_EQ(copy.Count, 0);
    numbers.Clear();
    EXPECT_EQ(numbers.Capacity(), 10) << "clearing keeps the room";
    EXPECT_FALSE(numbers.Contains(101, 1));
}

}  // namespace
}  // namespace terminals
