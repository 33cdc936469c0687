// The motion window's reads on a current trade database: the ware's header
// (with and without a unit) and the latest stock count on or before a day,
// the day compared by date whatever the count's time.
#include "warehouse/stock/ware_motion_logic.h"

#include <gtest/gtest.h>

#include "data/tradedb/tests/trade_db_fixture.h"
#include "platform/rtl/datetime.h"

namespace warehouse {
namespace {

using rtl::Variant;

// Fixture for the two reads. It brings the trade database up to the current schema and fills it
// with one stocked ware, one service and a handful of operations whose times sit close to day
// boundaries.
class WareMotionData : public data::tradedb::testing::TradeDbTest {
protected:
    void SetUp() override
    {
        TradeDbTest::SetUp();
        // A skip raised in the base SetUp returns from that call alone, so without this check the
        // upgrade and inserts would still run.
        if (IsSkipped()) return;
        ASSERT_TRUE(Upgrade());
        Reopen();
        // Operations 1, 2 and 4 have type 1 and operation 3 has type 4; they all hold ware 10,
        // while ware 11 is in none. Counts 2 and 4 are one minute apart, at 23:59 on 3 March and
        // at midnight on 4 March, so a day limit that is off by a minute picks the wrong one.
        for (const char* sql : {
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (0, 0, 'Все')",
                 "INSERT INTO UnitDict (Code, Name) VALUES (3, 'кг')",
                 "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, Amount, WareType) VALUES (10, 'Сыр', "
                 "0, 3, 0, 12.5, 0)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, Amount, WareType) VALUES (11, 'Мойка', "
                 "0, NULL, 1, NULL, 1)",
                 // Stock counts of ware 10 (op type 1) and a write-off (4).
                 "INSERT INTO WareOps (Code, OpType, DateTime, DocNo, isComplete, fMainStore) VALUES (1, 1, "
                 "'2024-01-10 18:30:00', 'И-1', 1, 0)",
                 "INSERT INTO WareOps (Code, OpType, DateTime, DocNo, isComplete, fMainStore) VALUES (2, 1, "
                 "'2024-03-03 23:59:00', 'И-2', 1, 0)",
                 "INSERT INTO WareOps (Code, OpType, DateTime, DocNo, isComplete, fMainStore) VALUES (3, 4, "
                 "'2024-03-02 10:00:00', 'С-1', 1, 0)",
                 "INSERT INTO WareOps (Code, OpType, DateTime, DocNo, isComplete, fMainStore) VALUES (4, 1, "
                 "'2024-03-04 00:00:00', 'И-3', 1, 0)",
                 "INSERT INTO WaresInOps (Code, WareOpCode, WareCode, NewAmount) VALUES (1, 1, 10, 5)",
                 "INSERT INTO WaresInOps (Code, WareOpCode, WareCode, NewAmount) VALUES (2, 2, 10, 6)",
                 "INSERT INTO WaresInOps (Code, WareOpCode, WareCode, NewAmount) VALUES (3, 3, 10, 1)",
                 "INSERT INTO WaresInOps (Code, WareOpCode, WareCode, NewAmount) VALUES (4, 4, 10, 7)",
             })
            Exec(sql);
    }
};

TEST_F(WareMotionData, TheWaresHeader)
{
    TTradeWareMotionData data(*statements);
    const auto cheese = data.ReadWare(10);
    ASSERT_TRUE(cheese);
    EXPECT_EQ(cheese->name, "Сыр");
    EXPECT_EQ(cheese->unitName, "кг");
    EXPECT_EQ(cheese->unitCode, 3);
    EXPECT_DOUBLE_EQ(cheese->currentRemainder, 12.5);
    EXPECT_EQ(cheese->wareType, 0);
    const auto service = data.ReadWare(11);
    ASSERT_TRUE(service) << "a ware without a unit still has its header";
    EXPECT_EQ(service->name, "Мойка");
    EXPECT_EQ(service->unitName, "");
    EXPECT_TRUE(service->isService);
    EXPECT_EQ(service->wareType, 1);
    // An unknown code gives an empty optional, not a header with blank fields.
    EXPECT_FALSE(data.ReadWare(99));
}

TEST_F(WareMotionData, TheLatestStockCountOnOrBeforeTheDay)
{
    TTradeWareMotionData data(*statements);
    struct TCase {
        const char* name;
        rtl::TDateTime day;
        std::optional<rtl::TDateTime> count;
    };
    // Asking for 3 March must reach 23:59 that evening yet stop before the midnight count of 4
    // March. Asking for 2 March passes over that day's write-off and falls back to 10 January at
    // 18:30; 9 January has nothing before it.
    const TCase cases[] = {
        {"late on the day itself counts", rtl::EncodeDate(2024, 3, 3), rtl::EncodeDateTime(2024, 3, 3, 23, 59, 0, 0)},
        {"the time of the day asked is ignored", rtl::EncodeDateTime(2024, 3, 3, 8, 0, 0, 0),
         rtl::EncodeDateTime(2024, 3, 3, 23, 59, 0, 0)},
        {"a write-off is no stock count", rtl::EncodeDate(2024, 3, 2), rtl::EncodeDateTime(2024, 1, 10, 18, 30, 0, 0)},
        {"the next day's count", rtl::EncodeDate(2024, 3, 4), rtl::EncodeDate(2024, 3, 4)},
        {"none before", rtl::EncodeDate(2024, 1, 9), std::nullopt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(data.LatestStockCountOnOrBefore(10, c.day), c.count);
    }
    // Ware 10 has a count on this very day, so an answer here would mean the ware code was left
    // out of the query.
    EXPECT_EQ(data.LatestStockCountOnOrBefore(11, rtl::EncodeDate(2024, 3, 4)), std::nullopt) << "another ware";
}

}  // namespace
}  // namespace warehouse
