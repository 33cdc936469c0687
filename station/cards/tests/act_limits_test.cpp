/*
 * Checks which ActLimits rows supply the daily and monthly limits of a card entry at a fixed
 * moment. Each test writes rows, builds entries whose two limit slots hold the placeholder
 * 0x7FFFFFFE, and runs TActLimitsLoader::Load, which rewrites the entries in place. A slot that
 * still holds the placeholder afterwards shows that no row applied. The first test varies the rows
 * around a single entry, and the second passes several entries in one call.
 */
#include "station/cards/act_limits.h"

#include <gtest/gtest.h>

#include <string>

#include "data/db/tests/desk_store_fixture.h"

namespace station {
namespace {

// Today is 2024-03-10 on the station.
class ActLimitsTest : public data::testing::DeskStoreTest {
protected:
    void SetUp() override
    {
        DeskStoreTest::SetUp();
        Exec(
            "CREATE TABLE ActLimits (AccountNumber INTEGER, ProductCode INTEGER, LimitType INTEGER, "
            "LimitValue INTEGER, StartTime DATE, EndTime DATE)");
    }

public:
    // Public because the case lambdas sit in a class derived from the fixture, which may not reach
    // protected members through a plain ActLimitsTest&. An empty end is stored as NULL, which
    // means the limit has no last day.
    void Row(int account, int product, int type, int value, const std::string& start, const std::string& end)
    {
        Exec("INSERT INTO ActLimits (AccountNumber, ProductCode, LimitType, LimitValue, StartTime, EndTime) VALUES (" +
             std::to_string(account) + ", " + std::to_string(product) + ", " + std::to_string(type) + ", " +
             std::to_string(value) + ", '" + start + "', " + (end.empty() ? "NULL" : "'" + end + "'") + ")");
    }
    // Slot 0 is the purse type, 1 the product, 2 the daily limit and 3 the monthly one; the
    // remaining slots start at zero.
    static TActLimitEntry Entry(std::uint8_t purseType, std::uint32_t product)
    {
        TActLimitEntry e{};
        e[0] = purseType;
        e[1] = product;
        e[2] = 0x7FFFFFFE;
        e[3] = 0x7FFFFFFE;
        return e;
    }

protected:
    std::array<std::uint32_t, 2> LoadOne(std::uint8_t purseType, std::uint32_t product, int account = 5001)
    {
        // The span covers this local entry, so the values Load writes are read back from it
        // directly.
        TActLimitEntry entry = Entry(purseType, product);
        TActLimitsLoader(account, std::span(&entry, 1)).Load(*adapter, today);
        return {entry[2], entry[3]};
    }

    // The afternoon hour matters: a row that ends on 2024-03-10 must still apply at 15:30, which a
    // comparison with midnight of that day would refuse.
    const rtl::TDateTime today = rtl::EncodeDateTime(2024, 3, 10, 15, 30, 0, 0);
};

TEST_F(ActLimitsTest, RowsChosen)
{
    struct Case {
        const char* name;
        std::function<void(ActLimitsTest&)> rows;
        std::uint8_t purseType;
        std::uint32_t daily, monthly;
    };
    // The same value that Entry puts into the limit slots, so expecting it means "left as it was".
    constexpr std::uint32_t kNone = 0x7FFFFFFE;
    const Case cases[] = {
        {"no rows leave the card's limits", [](ActLimitsTest&) {}, 5, kNone, kNone},
        {"daily and monthly of a limit purse",
         [](ActLimitsTest& t) {
             // LimitType 1 fills the daily slot and 0 the monthly one.
             t.Row(5001, 92, 1, 50000, "2024-03-01", "");
             t.Row(5001, 92, 0, 900000, "2024-03-01", "2024-03-31");
         },
         5, 50000, 900000},
        {"monthly row ignored for a debit purse",
         [](ActLimitsTest& t) { t.Row(5001, 92, 0, 900000, "2024-03-01", ""); }, 1, kNone, kNone},
        {"newest start wins",
         [](ActLimitsTest& t) {
             // The winning row is inserted between the other two, so taking simply the first or
             // the last row would fail the case.
             t.Row(5001, 92, 1, 10000, "2024-02-01", "");
             t.Row(5001, 92, 1, 20000, "2024-03-05", "");
             t.Row(5001, 92, 1, 30000, "2024-01-01", "");
         },
         5, 20000, kNone},
        {"same start day: the one ending first",
         [](ActLimitsTest& t) {
             t.Row(5001, 92, 1, 10000, "2024-03-05", "2024-04-30");
             t.Row(5001, 92, 1, 20000, "2024-03-05", "2024-03-20");
             t.Row(5001, 92, 1, 30000, "2024-03-05", "");
         },
         5, 20000, kNone},
        {"an empty end loses to an end date",
         [](ActLimitsTest& t) {
             // The open-ended row goes in first here and last in the case above, so its place in
             // the table cannot explain the result.
             t.Row(5001, 92, 1, 30000, "2024-03-05", "");
             t.Row(5001, 92, 1, 40000, "2024-03-05", "2025-01-01");
         },
         5, 40000, kNone},
        {"rows not yet started or ended are skipped",
         [](ActLimitsTest& t) {
             // Starts tomorrow, ended yesterday, ends today: only the third is valid, since the
             // end date itself is included.
             t.Row(5001, 92, 1, 10000, "2024-03-11", "");
             t.Row(5001, 92, 1, 20000, "2024-02-01", "2024-03-09");
             t.Row(5001, 92, 1, 30000, "2024-02-01", "2024-03-10");
         },
         5, 30000, kNone},
        {"a row starting today applies", [](ActLimitsTest& t) { t.Row(5001, 92, 1, 7000, "2024-03-10", ""); }, 5, 7000,
         kNone},
        {"other accounts and products do not count",
         [](ActLimitsTest& t) {
             t.Row(5002, 92, 1, 10000, "2024-03-01", "");
             t.Row(5001, 95, 1, 20000, "2024-03-01", "");
         },
         5, kNone, kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so rows of the previous case must go first.
        Exec("DELETE FROM ActLimits");
        c.rows(*this);
        const auto limits = LoadOne(c.purseType, 92);
        EXPECT_EQ(limits[0], c.daily);
        EXPECT_EQ(limits[1], c.monthly);
    }
}

TEST_F(ActLimitsTest, EveryEntryGetsItsProductsLimits)
{
    Row(5001, 92, 1, 11, "2024-03-01", "");
    Row(5001, 95, 1, 22, "2024-03-01", "");
    Row(5001, 95, 0, 33, "2024-03-01", "");
    // Purse type 4 receives the monthly limit just as type 5 does. Product 98 has no rows, so its
    // entry must keep the placeholder.
    std::array<TActLimitEntry, 3> entries{Entry(5, 92), Entry(4, 95), Entry(1, 98)};
    // These slots are filled to show that Load leaves the data behind the limits alone.
    entries[0][4] = 1;
    entries[0][5] = 93;
    TActLimitsLoader(5001, entries).Load(*adapter, today);
    EXPECT_EQ(entries[0][2], 11u);
    EXPECT_EQ(entries[1][2], 22u);
    EXPECT_EQ(entries[1][3], 33u);
    EXPECT_EQ(entries[2][2], 0x7FFFFFFEu);
    EXPECT_EQ(entries[0][5], 93u) << "the equivalent codes stay";
}

}  // namespace
}  // namespace station
