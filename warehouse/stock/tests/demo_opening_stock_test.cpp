// The demo station's trade catalogue as its maker fills it, then what the
// station and the warehouse do with it: the shift's close in the trade
// database, a period closing at today 00:00 as its form offers, and the
// re-posting the program asks for. The demo's stock lived only in a slice
// made inside the open shift: the shift's close deleted it, a closing
// before it disabled it, and the re-posting then rebuilt every remainder
// from no documents, to zero, every price with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/tradedb/slice_rows.h"
#include "data/tradedb/trade_demo.h"
#include "stock_fixture.h"
#include "warehouse/stock/slice_maker.h"
#include "warehouse/stock/stock_slice.h"
#include "warehouse/stock/stock_slice_service.h"

namespace warehouse::stock {
namespace {

using rtl::TDateTime;
using rtl::Variant;

constexpr double kHour = 1.0 / 24.0;
constexpr double kSecond = 1.0 / 86400.0;

class DemoOpeningStockTest : public testing::StockDbTest {
protected:
    void SetUp() override
    {
        StockDbTest::SetUp();
        now = rtl::Now();
        shiftStart = now - 2 * kHour;
        objects.own = 1;
        objects.objects = {{1, 1, "АЗС Демо"}, {2, 3, "Магазин Демо"}};
        objects.firstShiftStart = shiftStart;
    }
    void Fill() { data::tradedb::FillDemoCatalogue(storage_->Adapter(), objects); }
    TDateTime OpeningMoment()
    {
        return rtl::VarToDateTime(Value("SELECT created_at FROM wslices WHERE name = 'Начальные остатки'"));
    }
    double Ware(std::int32_t code, const char* column)
    {
        return Num(std::string("SELECT ") + column + " FROM wares WHERE code = ?", {Variant(code)});
    }
    // The re-posting the program's main window and banners ask for.
    void Repost()
    {
        TStockSliceServiceOptions o;
        o.Now = [this] { return now; };
        TSliceHost host;
        host.Pause = [](int) {};
        TStockSliceService(*storage_, host, o).ReorganizeAndChangeRests();
    }

    TDateTime now, shiftStart;
    data::tradedb::TDemoTradeObjects objects;
};

TEST_F(DemoOpeningStockTest, TheOpeningStockOutlivesTheShiftsCloseAClosingBeforeItAndARePosting)
{
    Fill();
    EXPECT_LT(OpeningMoment(), shiftStart) << "dated before the first shift";
    EXPECT_GT(OpeningMoment().Value(), (shiftStart - 2 * kSecond).Value());

    // The shift closes: its slices go, the opening one stays.
    std::vector<std::string> shiftLog;
    data::tradedb::CloseShiftInTradeDb(*storage_, shiftStart,
                                       [&shiftLog](const std::string& line) { shiftLog.push_back(line); });
    ASSERT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM wslices WHERE name = 'Начальные остатки'")), 1)
        << ::testing::PrintToString(shiftLog);

    // A period closing before the opening stock's slice (today 00:00, as
    // the form offers, on a demo made today): no slice, every slice as it
    // was.
    TSliceHost host;
    host.Pause = [](int) {};
    EXPECT_EQ(MakeWareSlice(Sql(), ReplayDocuments(), host, true, false, false, OpeningMoment() - kHour), -1);
    EXPECT_FALSE(HaveDisabledSlicesUpTo(Sql(), now)) << "the closing gave the slices back";

    Repost();
    const struct {
        std::int32_t ware;
        double amount, price;
    } expected[] = {{1001, 120, 45}, {1003, 8.5, 1200}, {1008, 200, 180}, {1011, 30, 35}, {1012, 0, 500}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.ware);
        EXPECT_DOUBLE_EQ(Ware(e.ware, "amount"), e.amount);
        EXPECT_DOUBLE_EQ(Ware(e.ware, "price"), e.price);
    }
    EXPECT_FALSE(HaveDisabledSlicesUpTo(Sql(), now));
}

TEST_F(DemoOpeningStockTest, AnEarlierMakersOpeningSliceInsideTheShiftMovesBeforeIt)
{
    Fill();
    // As an earlier maker dated it: when the catalogue was made, inside the
    // open shift.
    Sql().ExecSQL("UPDATE wslices SET created_at = ? WHERE name = 'Начальные остатки'",
                  {Variant(shiftStart + kHour)});
    Fill();
    EXPECT_LT(OpeningMoment(), shiftStart);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM wslices")), 1) << "moved, not made again";
    // An earlier maker's slice without the service gains it, once.
    Sql().ExecSQL("DELETE FROM wslice_items WHERE ware_code = 1012");
    Sql().ExecSQL("DELETE FROM wslice_prices WHERE ware_code = 1012");
    Fill();
    Fill();
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM wslice_items WHERE ware_code = 1012")), 1);
    EXPECT_DOUBLE_EQ(Num("SELECT retail_price FROM wslice_prices WHERE ware_code = 1012"), 500);
    // A later slice of the user is no opening slice: nothing moves.
    Sql().ExecSQL("UPDATE wslices SET created_at = ?, name = 'Срез 1'", {Variant(shiftStart + kHour)});
    Fill();
    EXPECT_DOUBLE_EQ(rtl::VarToDateTime(Value("SELECT created_at FROM wslices")).Value(),
                     (shiftStart + kHour).Value());
}

}  // namespace
}  // namespace warehouse::stock
