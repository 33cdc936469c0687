// The main workstation's shift closing on a shop in the trade database: the
// slices made during the shift go with their rows, the warehouse hears
// "RelayClosed", and a step that fails is logged without stopping the next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/tradedb/slice_rows.h"
#include "data/tradedb/tests/trade_db_fixture.h"
#include "platform/rtl/datetime.h"

namespace data::tradedb {
namespace {

using testing::TradeDbTest;

class ShiftCloseInTradeDb : public TradeDbTest {
protected:
    void SetUp() override
    {
        TradeDbTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(Upgrade());
        Reopen();
        // The warehouse's event procedure, recording instead of alerting.
        Exec("CREATE TABLE posted (name VARCHAR(32))");
        Exec("CREATE OR ALTER PROCEDURE POSTEVENT (name VARCHAR(32)) AS BEGIN INSERT INTO posted VALUES (:name); END");
        // Slice 1 was made before the shift began at 09:00, slice 2 during it.
        for (const char* sql : {
                 "INSERT INTO wslices (code, created_at, name, is_active) VALUES (1, '2026-12-16 08:30:00', 'до', 1)",
                 "INSERT INTO wslices (code, created_at, name, is_active) VALUES (2, '2026-12-16 12:00:00', 'во время', 1)",
                 "INSERT INTO wslice_items (slice_code, ware_code, quantity, self_price) VALUES (1, 7, 3, 10)",
                 "INSERT INTO wslice_items (slice_code, ware_code, quantity, self_price) VALUES (2, 7, 2, 10)",
                 "INSERT INTO wslice_prices (slice_code, ware_code, retail_price) VALUES (2, 7, 15)",
             })
            Exec(sql);
    }
    std::string Column(const std::string& sql)
    {
        std::string text;
        for (const auto& row : Rows(sql).Rows) text += rtl::VarToStr(row[0]) + ";";
        return text;
    }
    const rtl::TDateTime start = rtl::EncodeDate(2026, 12, 16) + 9.0 / 24;
    std::vector<std::string> logged;
    void Close()
    {
        CloseShiftInTradeDb(*storage, start, [this](const std::string& line) { logged.push_back(line); });
    }
};

TEST_F(ShiftCloseInTradeDb, TheShiftsSlicesGoAndTheWarehouseHearsOfTheClose)
{
    Close();
    EXPECT_EQ(Column("SELECT code FROM wslices ORDER BY code"), "1;");
    EXPECT_EQ(Column("SELECT slice_code FROM wslice_items ORDER BY slice_code"), "1;");
    EXPECT_EQ(Column("SELECT slice_code FROM wslice_prices"), "");
    EXPECT_EQ(Column("SELECT name FROM posted"), "RelayClosed;");
    EXPECT_TRUE(logged.empty()) << logged.front();
}

TEST_F(ShiftCloseInTradeDb, ASliceThatCannotGoIsLoggedAndTheCloseStillReachesTheWarehouse)
{
    Exec("CREATE EXCEPTION price_rows_kept 'цены среза удалять нельзя'");
    Exec("CREATE TRIGGER keep_slice_prices FOR wslice_prices BEFORE DELETE AS BEGIN EXCEPTION price_rows_kept; END");
    Close();
    EXPECT_EQ(Column("SELECT code FROM wslices ORDER BY code"), "1;2;") << "the failed slice's transaction rolled back";
    EXPECT_EQ(Column("SELECT slice_code FROM wslice_items ORDER BY slice_code"), "1;2;");
    EXPECT_EQ(Column("SELECT name FROM posted"), "RelayClosed;");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("Срезы остатков за смену не удалены: ", 0), 0u) << logged[0];
}

}  // namespace
}  // namespace data::tradedb
