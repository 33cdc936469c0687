// The demo station's trade catalogue as its maker fills it, then what the
// station and the warehouse do with it: the shift's close in the trade
// database, a period closing at today 00:00 as its form offers, and the
// re-posting the program asks for. The demo's stock lived only in a slice
// made inside the open shift: the shift's close deleted it, a closing
// before it disabled it, and the re-posting then rebuilt every remainder
// from no documents, to zero, every price with it. Its stock now stands in
// documents too, which a re-posting from before every slice replays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/tradedocs/storage/para_docs.h"
#include "data/tradedb/slice_rows.h"
#include "data/tradedb/trade_demo.h"
#include "stock_fixture.h"
#include "warehouse/stock/replay_para_docs.h"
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
        // The program's documents, as the builds replay them.
        data::ResetParaDocs();
        data::SetShopStorage(storage_.get());
        data::SetTradeObjectID(1);
        data::SetNumPrefix("");
        previousDocuments_ = SetReplayDocuments(&documents_);
    }
    void TearDown() override
    {
        SetReplayDocuments(previousDocuments_);
        data::ResetParaDocs();
        StockDbTest::TearDown();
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
    TParaReplayDocuments documents_;
    IReplayDocuments* previousDocuments_ = nullptr;
};

// What the demo's catalogue gives each ware: stock, price and cost.
const struct {
    std::int32_t ware;
    double amount, price, cost;
} kDemoStock[] = {{1001, 120, 45, 20}, {1003, 8.5, 1200, 700}, {1008, 200, 180, 110}, {1011, 30, 35, 20},
                  {1012, 0, 500, 0}};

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
    // the form offers, on a demo made today): its slice holds the opening
    // documents' stock, and the opening slice after it waits for the
    // re-posting the banner asks for.
    TSliceHost host;
    host.Pause = [](int) {};
    const int closing = MakeWareSlice(Sql(), ReplayDocuments(), host, true, false, false, OpeningMoment() - kHour);
    ASSERT_GT(closing, 0);
    EXPECT_DOUBLE_EQ(Num("SELECT quantity FROM wslice_items WHERE slice_code = ? AND ware_code = 1001",
                         {Variant(closing)}),
                     120);
    EXPECT_DOUBLE_EQ(Num("SELECT retail_price FROM wslice_prices WHERE slice_code = ? AND ware_code = 1012",
                         {Variant(closing)}),
                     500);

    Repost();
    for (const auto& e : kDemoStock) {
        SCOPED_TRACE(e.ware);
        EXPECT_DOUBLE_EQ(Ware(e.ware, "amount"), e.amount);
        EXPECT_DOUBLE_EQ(Ware(e.ware, "price"), e.price);
    }
    EXPECT_FALSE(HaveDisabledSlicesUpTo(Sql(), now));
}

// A document dated before the opening slice (a date box stepped a year
// back) disables every slice: the re-posting then starts from no slice and
// replays the opening stock count and revaluation, to the demo's stock,
// costs and prices, without a revaluation of its own; the rebuilt opening
// slice keeps its name.
TEST_F(DemoOpeningStockTest, ARePostingFromBeforeEverySliceReplaysTheOpeningDocuments)
{
    Fill();
    const TDateTime slice = OpeningMoment();
    Fill();
    EXPECT_DOUBLE_EQ(OpeningMoment().Value(), slice.Value()) << "a second run moves nothing";
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM wareOps WHERE opType = 1 AND isComplete = 1")), 1);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM wareOps WHERE opType = 2 AND isComplete = 1")), 1);
    EXPECT_DOUBLE_EQ(rtl::VarToDateTime(Value("SELECT MAX(dateTime) FROM wareOps")).Value(),
                     rtl::EncodeDateTime(2000, 1, 1, 0, 0, 0, 0).Value())
        << "the opening documents stand long before the slice";

    SetReorganizingNeeded(Sql(), true, slice - 24 * kHour);
    ASSERT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM wslices WHERE is_active = 1")), 0);
    Repost();
    for (const auto& e : kDemoStock) {
        SCOPED_TRACE(e.ware);
        EXPECT_DOUBLE_EQ(Ware(e.ware, "amount"), e.amount);
        EXPECT_DOUBLE_EQ(Ware(e.ware, "price"), e.price);
        EXPECT_NEAR(Ware(e.ware, "avgSelfPrice"), e.cost, 1e-9);
    }
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM wareOps WHERE opType = 2")), 1) << "no revaluation made";
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM wslices WHERE name = 'Начальные остатки' AND is_active = 1")),
              1);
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
    EXPECT_LT(rtl::VarToDateTime(Value("SELECT MAX(dateTime) FROM wareOps")), OpeningMoment())
        << "the opening documents stay before it";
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
