// The period reports and the ware motion on a current trade database: the
// balance rows through the database's procedure against sums worked out by
// hand, the slices found at the bounds, and the motion's queries run on
// the real tables.
#include "warehouse/stock/report_trade_sources.h"

#include <gtest/gtest.h>

#include <map>

#include "core/base/runtime/message_dialogs.h"
#include "data/db/mem_table.h"
#include "data/shop/warehouse_shop_storage.h"
#include "data/tradedb/tests/trade_db_fixture.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/stock/motion_remainder.h"
#include "warehouse/stock/slice_maker.h"
#include "warehouse/stock/stock_slice_service.h"

namespace warehouse {
namespace {

using data::tradedb::testing::TradeDbTest;
using rtl::Variant;

class TQuietNotices final : public IReportMakerNotices, public IMotionNotices {
public:
    void Text(const std::string& text, int kind) override { lines.push_back(std::to_string(kind) + " " + text); }
    void Progress(int, bool) override {}
    bool Terminated() override { return false; }
    bool Confirm(const std::string&, const std::string&) override { return true; }
    void ProcessMessages() override {}
    std::vector<std::string> lines;
};

class TradeSources : public TradeDbTest {
protected:
    void SetUp() override
    {
        TradeDbTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(Upgrade());
        Reopen();
        rtl::DefaultFormatSettings() = rtl::RussianFormatSettings();
        for (const char* sql : {
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (0, 0, 'Все')",
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (1, 0, 'Напитки')",
                 "INSERT INTO Wares (Code, Name, GroupCode, IsService, NDS) VALUES (10, 'Сок', 1, 0, 20)",
                 "INSERT INTO Wares (Code, Name, GroupCode, IsService, NDS) VALUES (11, 'Вода', 1, 0, 20)",
                 "INSERT INTO wslices (code, created_at, name, is_active) VALUES (1, '2024-01-01 00:00:00', 'январь', "
                 "1)",
                 "INSERT INTO wslices (code, created_at, name, is_active) VALUES (2, '2024-02-01 00:00:00', 'февраль', "
                 "1)",
                 "INSERT INTO wslice_items (slice_code, ware_code, quantity, self_price) VALUES (1, 10, 5, 6)",
                 "INSERT INTO wslice_prices (slice_code, ware_code, retail_price) VALUES (1, 10, 10)",
                 "INSERT INTO wslice_items (slice_code, ware_code, quantity, self_price) VALUES (2, 10, 12.5, 6)",
                 "INSERT INTO wslice_prices (slice_code, ware_code, retail_price) VALUES (2, 10, 10)",
                 // Ware 11 has items but no price rows: its quantities read 0.
                 "INSERT INTO wslice_items (slice_code, ware_code, quantity, self_price) VALUES (1, 11, 3, 2)",
                 "INSERT INTO wslice_items (slice_code, ware_code, quantity, self_price) VALUES (2, 11, 3, 2)",
                 // In the period: a receipt of 10 at 6/10, a write-off of 1
                 // and a stock count that finds 1.5 short.
                 "INSERT INTO WareComings (Code, DocID, DocNo, DateTime, Flags, isComplete, fMainStore, isInternal) "
                 "VALUES (1, 'R1', 'П-1', '2024-01-05 10:00:00', 0, 1, 0, 0)",
                 "INSERT INTO WaresInComings (Code, WareComingCode, WareCode, IncAmount, RetPrice, SelfPrice) "
                 "VALUES (1, 1, 10, 10, 10, 6)",
                 "INSERT INTO WareOps (Code, OpType, DateTime, DocNo, isComplete, fMainStore) "
                 "VALUES (1, 4, '2024-01-06 10:00:00', 'С-1', 1, 0)",
                 "INSERT INTO WaresInOps (Code, WareOpCode, WareCode, OldAmount, NewAmount, OldPrice, NewPrice, "
                 "IncSelfPrice) VALUES (1, 1, 10, NULL, 1, 10, NULL, 6)",
                 "INSERT INTO WareOps (Code, OpType, DateTime, DocNo, isComplete, fMainStore) "
                 "VALUES (2, 1, '2024-01-10 10:00:00', 'И-1', 1, 0)",
                 "INSERT INTO WaresInOps (Code, WareOpCode, WareCode, OldAmount, NewAmount, OldPrice, NewPrice, "
                 "IncSelfPrice) VALUES (2, 2, 10, 14, 12.5, 10, NULL, 6)",
             })
            Exec(sql);
    }
    double Num(data::TMemTable& t, int row, const char* f)
    {
        const Variant v = t.GetRowField(row, f);
        return v.IsNull() || v.IsEmpty() ? -999 : rtl::VarToDouble(v);
    }
};

TEST_F(TradeSources, BalanceRowsThroughTheProcedure)
{
    data::TMemTable table;
    for (const char* f : {"Code", "NDS", "GroupCode", "IsService", "QtyOnStartPeriod", "QtyOnEndPeriod", "IncomeQty",
                          "DebitQty", "SumBegin", "SumEnd", "SumIncome", "SumDebit", "DiscountSum", "DifferenceSum"})
        table.AddField(f, db::TFieldType::ftFloat);
    table.AddField("Name", db::TFieldType::ftString, 50);
    table.AddField("GroupName", db::TFieldType::ftString, 200);
    table.Open();
    int built = 0;
    TTradeReportMakerData data(*statements, {[&](rtl::TDateTime) { return ++built, -3; }, {}, [] { return false; }});
    struct TCase {
        const char* name;
        bool byRetPrice;
        // Ware 10: opening, income, outgo, closing in money.
        double sumBegin, sumIncome, sumDebit, sumEnd;
    };
    // At retail: 5 x 10 opening; receipt 10 x 10; write-off 1 x 10 and the
    // count's shortage 1.5 x 10 out; 12.5 x 10 closing.
    // At cost: 5 x 6; 10 x 6; 1 x 6 and 14 x 6 - 12.5 x 6 = 9 out; 12.5 x 6.
    const TCase cases[] = {
        {"at retail prices", true, 50, 100, 25, 125},
        {"at cost", false, 30, 60, 15, 75},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        table.EmptyTable();
        TQuietNotices notices;
        TReportMaker maker(table, data, TReportMakerKind::BalanceSheet);
        maker.SetBalanceSheetVar(1, c.byRetPrice, rtl::EncodeDate(2024, 1, 1), rtl::EncodeDate(2024, 2, 1), false,
                                 false);
        maker.Execute(notices);
        ASSERT_FALSE(maker.Failed()) << maker.ErrorText();
        EXPECT_EQ(built, 0) << "bounds on slices build nothing";
        ASSERT_EQ(table.GetRowCount(), 2);
        // Ordered by name: Вода (11) before Сок (10).
        EXPECT_EQ(Num(table, 1, "Code"), 11);
        EXPECT_EQ(Num(table, 1, "QtyOnStartPeriod"), 0) << "no price row, no opening";
        EXPECT_EQ(Num(table, 1, "QtyOnEndPeriod"), 0);
        EXPECT_EQ(Num(table, 2, "Code"), 10);
        EXPECT_EQ(Num(table, 2, "QtyOnStartPeriod"), 5);
        EXPECT_EQ(Num(table, 2, "IncomeQty"), 10 - 1.5) << "the shortage lowers the quantity in";
        EXPECT_EQ(Num(table, 2, "DebitQty"), 1);
        EXPECT_EQ(Num(table, 2, "QtyOnEndPeriod"), 12.5);
        EXPECT_EQ(Num(table, 2, "SumBegin"), c.sumBegin);
        EXPECT_EQ(Num(table, 2, "SumIncome"), c.sumIncome);
        EXPECT_EQ(Num(table, 2, "SumDebit"), c.sumDebit);
        EXPECT_EQ(Num(table, 2, "SumEnd"), c.sumEnd);
        EXPECT_EQ(c.sumBegin + c.sumIncome - c.sumDebit, c.sumEnd) << "the row balances";
        EXPECT_EQ(rtl::VarToStr(table.GetRowField(2, "GroupName")), "Напитки") << "the path from the group asked";
    }
}

// The balance sheet with the program's hooks over the warehouse's own shop
// storage: a service made of other wares is a set (IsService 2), a plain
// service stays 1, a ware 0.
TEST_F(TradeSources, TheProgramsHooksTellSetWaresFromPlainServices)
{
    for (const char* sql : {
             "INSERT INTO Wares (Code, Name, GroupCode, IsService, NDS) VALUES (12, 'Мойка', 1, 1, 20)",
             "INSERT INTO Wares (Code, Name, GroupCode, IsService, NDS) VALUES (13, 'Набор', 1, 1, 20)",
             "INSERT INTO wares_bundling (service_code, ware_code, amount) VALUES (13, 10, 2)",
             "INSERT INTO wares_bundling (service_code, ware_code, amount) VALUES (13, 11, 1)",
         })
        Exec(sql);
    data::TWarehouseShopStorage shop(*db);
    bool open = true;
    TTradeSourceHooks hooks = ProgramTradeSourceHooks(shop, [&open] { return open; });
    hooks.makeWareSlice = [](rtl::TDateTime) { return -3; };
    TTradeReportMakerData data(*statements, hooks);
    const struct {
        std::int32_t code;
        bool set;
    } wares[] = {{10, false}, {11, false}, {12, false}, {13, true}};
    for (const auto& w : wares)
        EXPECT_EQ(data.IsWareABundling(w.code), w.set) << w.code;
    EXPECT_TRUE(data.RelayInProgress());
    open = false;
    EXPECT_FALSE(data.RelayInProgress()) << "the caller's shift test is asked each time";

    data::TMemTable table;
    for (const char* f : {"Code", "NDS", "GroupCode", "IsService", "QtyOnStartPeriod", "QtyOnEndPeriod", "IncomeQty",
                          "DebitQty", "SumBegin", "SumEnd", "SumIncome", "SumDebit", "DiscountSum", "DifferenceSum"})
        table.AddField(f, db::TFieldType::ftFloat);
    table.AddField("Name", db::TFieldType::ftString, 50);
    table.AddField("GroupName", db::TFieldType::ftString, 200);
    table.Open();
    TQuietNotices notices;
    TReportMaker maker(table, data, TReportMakerKind::BalanceSheet);
    maker.SetBalanceSheetVar(1, true, rtl::EncodeDate(2024, 1, 1), rtl::EncodeDate(2024, 2, 1), false, false);
    maker.Execute(notices);
    ASSERT_FALSE(maker.Failed()) << maker.ErrorText();
    std::map<std::int32_t, double> kinds;
    for (int row = 1; row <= table.GetRowCount(); ++row)
        kinds[static_cast<std::int32_t>(Num(table, row, "Code"))] = Num(table, row, "IsService");
    EXPECT_EQ(kinds, (std::map<std::int32_t, double>{{10, 0}, {11, 0}, {12, 1}, {13, 2}}));
}

// Every kind of movement the balance counts, with amounts that do not
// round evenly, so that the set-based figures must follow the procedure's
// single-precision steps to agree with it.
TEST_F(TradeSources, SetBasedBalancesAreTheProceduresFigures)
{
    for (const char* sql : {
             "INSERT INTO Wares (Code, Name, GroupCode, IsService, NDS) VALUES (12, 'Чай', 1, 0, 10)",
             "INSERT INTO WareComings (Code, DocID, DocNo, DateTime, Flags, isComplete, fMainStore, isInternal) "
             "VALUES (2, 'R2', 'П-2', '2024-01-07 10:00:00', 0, 1, 0, 0)",
             "INSERT INTO WaresInComings (Code, WareComingCode, WareCode, IncAmount, RetPrice, SelfPrice) "
             "VALUES (2, 2, 12, 3.3333333, 17.17, 11.1111)",
             "INSERT INTO WaresInComings (Code, WareComingCode, WareCode, IncAmount, RetPrice, SelfPrice) "
             "VALUES (3, 2, 10, 0.1, 10.01, 6.07)",
             // Outside the period: counts for nobody.
             "INSERT INTO WareComings (Code, DocID, DocNo, DateTime, Flags, isComplete, fMainStore, isInternal) "
             "VALUES (3, 'R3', 'П-3', '2024-03-07 10:00:00', 0, 1, 0, 0)",
             "INSERT INTO WaresInComings (Code, WareComingCode, WareCode, IncAmount, RetPrice, SelfPrice) "
             "VALUES (4, 3, 12, 100, 17.17, 11.1111)",
             "INSERT INTO WareOps (Code, OpType, DateTime, DocNo, isComplete, fMainStore) "
             "VALUES (3, 3, '2024-01-08 10:00:00', 'О-1', 1, 0)",
             "INSERT INTO WaresInOps (Code, WareOpCode, WareCode, OldAmount, NewAmount, OldPrice, NewPrice, "
             "IncSelfPrice) VALUES (3, 3, 12, NULL, 0.7, 17.17, NULL, 11.1111)",
             "INSERT INTO WareOps (Code, OpType, DateTime, DocNo, isComplete, fMainStore) "
             "VALUES (4, 2, '2024-01-09 10:00:00', 'Н-1', 1, 0)",
             "INSERT INTO WaresInOps (Code, WareOpCode, WareCode, OldAmount, NewAmount, OldPrice, NewPrice, "
             "IncSelfPrice) VALUES (4, 4, 12, 4.0333333, NULL, 17.17, 19.99, 11.1111)",
             "INSERT INTO WaresInOps (Code, WareOpCode, WareCode, OldAmount, NewAmount, OldPrice, NewPrice, "
             "IncSelfPrice) VALUES (5, 4, 10, 13.1, NULL, 10.01, 9.43, 6.07)",
             "INSERT INTO WareOps (Code, OpType, DateTime, DocNo, isComplete, fMainStore) "
             "VALUES (5, 1, '2024-01-11 10:00:00', 'И-2', 1, 0)",
             "INSERT INTO WaresInOps (Code, WareOpCode, WareCode, OldAmount, NewAmount, OldPrice, NewPrice, "
             "IncSelfPrice) VALUES (6, 5, 12, 4.0333333, 4.5, 19.99, NULL, 11.1111)",
             "INSERT INTO WareMovings (Code, DocNo, DateTime, DocID, SourceDocID, Flags) "
             "VALUES (1, 'В-1', '2024-01-12 10:00:00', 'M1', 'R2', 1)",
             "INSERT INTO WaresInMovings (Code, WareMovingCode, WareCode, IncAmount, IncPrice, RetPrice) "
             "VALUES (1, 1, 12, 0.3, 11.1111, 19.99)",
             "INSERT INTO WareMovings (Code, DocNo, DateTime, DocID, Flags) VALUES (2, 'Т-1', '2024-01-13 10:00:00', "
             "'M2', 0)",
             "INSERT INTO WaresInMovings (Code, WareMovingCode, WareCode, IncAmount, IncPrice, RetPrice) "
             "VALUES (2, 2, 10, 0.2, 6.07, 9.43)",
             "INSERT INTO relay_sell_intervals (Code, Relay_Code, Start_DT, End_DT) "
             "VALUES (1, 1, '2024-01-14 08:00:00', '2024-01-14 20:00:00')",
             "INSERT INTO relay_sell_details (Interval_Code, WS_ID, Ware_Code, Payment_ID, Amount, Cost, Orig_Cost, "
             "Self_Sum, Orig_Cost_By_Document) VALUES (1, 1, 12, 1, 1.1, 20.9, 21.989, 12.22, 22.11)",
             "INSERT INTO relay_sell_details (Interval_Code, WS_ID, Ware_Code, Payment_ID, Amount, Cost, Orig_Cost, "
             "Self_Sum, Orig_Cost_By_Document) VALUES (1, 1, 10, 65538, 0.9, 8.1, 8.49, 5.46, 8.7)",
             "INSERT INTO WareChecks (CheckID, WsID, CheckTime, IsReturn) VALUES (1, 1, '2024-01-20 10:00:00', 0)",
             "INSERT INTO WareSell (WsID, CheckID, \"TIMESTAMP\", IsReturn, WareCode, Amount, OrigPrice, Price, "
             "DiscountedPrice, Cost, SelfPrice) VALUES (1, 1, '2024-01-20 10:00:00', 0, 12, 0.45, 19.99, 18.5, 18.1, "
             "8.145, 11.1111)",
             "INSERT INTO WareChecks (CheckID, WsID, CheckTime, IsReturn) VALUES (2, 1, '2024-01-21 10:00:00', 1)",
             "INSERT INTO WareSell (WsID, CheckID, \"TIMESTAMP\", IsReturn, WareCode, Amount, OrigPrice, Price, "
             "DiscountedPrice, Cost, SelfPrice) VALUES (1, 2, '2024-01-21 10:00:00', 1, 12, 0.15, 19.99, 18.5, 18.1, "
             "2.715, 11.1111)",
             "INSERT INTO WareCashlessExpenditure (Code, dateTime, DocNo, SupplierCode) "
             "VALUES (1, '2024-01-22 10:00:00', 'Б-1', 0)",
             "INSERT INTO WareCashlessExpenditureDetails (Code, WareCashlessExpenditureCode, WareCode, WareQuantity, "
             "WareSelfPrice, WareRetailPrice) VALUES (1, 1, 12, 0.35, 11.1111, 19.99)",
         })
        Exec(sql);
    TTradeReportMakerData data(*statements, {{}, {}, {}});
    const std::vector<std::int32_t> wares = {10, 11, 12, 77};
    struct TCase {
        const char* name;
        std::int32_t startSlice, endSlice;
    };
    const TCase bounds[] = {{"both slices", 1, 2}, {"from the beginning", -1, 2}, {"an end slice gone", 1, 99}};
    for (const TCase& c : bounds)
        for (const bool byRetPrice : {true, false})
            for (const bool relay : {true, false}) {
                SCOPED_TRACE(std::string(c.name) + (byRetPrice ? ", retail" : ", cost") + (relay ? ", open shift" : ""));
                const auto all = data.BalancesOfWares(wares, byRetPrice, c.startSlice, c.endSlice, 65538, relay);
                ASSERT_TRUE(all.has_value());
                ASSERT_EQ(all->size(), wares.size()) << "every ware asked has its row";
                for (const std::int32_t ware : wares) {
                    SCOPED_TRACE("ware " + std::to_string(ware));
                    const auto one = data.BalanceOfWare(ware, byRetPrice, c.startSlice, c.endSlice, 65538, relay);
                    ASSERT_TRUE(one.has_value());
                    const TWareBalance& p = *one;
                    const TWareBalance& s = all->at(ware);
                    EXPECT_EQ(s.qtyOnStartPeriod, p.qtyOnStartPeriod);
                    EXPECT_EQ(s.sumOnStartPeriod, p.sumOnStartPeriod);
                    EXPECT_EQ(s.qtyIncome, p.qtyIncome);
                    EXPECT_EQ(s.sumIncome, p.sumIncome);
                    EXPECT_EQ(s.qtyDebit, p.qtyDebit);
                    EXPECT_EQ(s.sumDebit, p.sumDebit);
                    EXPECT_EQ(s.qtyOnEndPeriod, p.qtyOnEndPeriod);
                    EXPECT_EQ(s.sumOnEndPeriod, p.sumOnEndPeriod);
                    EXPECT_EQ(s.discountSum, p.discountSum);
                    EXPECT_EQ(s.differenceSum, p.differenceSum);
                }
                // The fixture moves ware 12 in every way: the comparison is
                // not of zeros alone.
                if (byRetPrice && relay && c.endSlice == 2) {
                    const TWareBalance& tea = all->at(12);
                    EXPECT_NE(tea.qtyIncome, 0);
                    EXPECT_NE(tea.sumDebit, 0);
                    EXPECT_NE(tea.discountSum, 0);
                    EXPECT_NE(tea.differenceSum, 0);
                }
            }
}

TEST_F(TradeSources, ABoundOneSecondOffBuildsASlice)
{
    data::TMemTable table;
    for (const char* f :
         {"Code", "Name", "NDS", "GroupCode", "GroupName", "IsService", "QtyOnStartPeriod", "QtyOnEndPeriod",
          "IncomeQty", "DebitQty", "SumBegin", "SumEnd", "SumIncome", "SumDebit", "DiscountSum", "DifferenceSum"})
        table.AddField(f, db::TFieldType::ftString, 200);
    table.Open();
    std::vector<std::string> built;
    TTradeReportMakerData data(*statements, {[&](rtl::TDateTime m) { return built.push_back(DT2Str(m)), -1; }, {}, {}});
    TQuietNotices notices;
    TReportMaker maker(table, data, TReportMakerKind::BalanceSheet);
    maker.SetBalanceSheetVar(1, true, rtl::EncodeDateTime(2024, 1, 1, 0, 0, 1, 0), rtl::EncodeDate(2024, 2, 1), false,
                             false);
    maker.Execute(notices);
    EXPECT_EQ(built, std::vector<std::string>{"01-01-2024 00:00:01"});
}

// The balance sheet over a period whose bound has no slice while a
// disabled slice lies before it: the program's slice builder refuses with
// its box "Требуется перепроведение" and the silent abort. The report
// ended with a second box "Ошибка: Operation aborted." on top of it; now it
// ends quietly, failed, with no text of its own.
TEST_F(TradeSources, ABalanceSheetRefusedForARePostingShowsOnlyTheRefusal)
{
    Exec("UPDATE wslices SET is_active = 0 WHERE code = 1");
    data::TMemTable table;
    for (const char* f :
         {"Code", "Name", "NDS", "GroupCode", "GroupName", "IsService", "QtyOnStartPeriod", "QtyOnEndPeriod",
          "IncomeQty", "DebitQty", "SumBegin", "SumEnd", "SumIncome", "SumDebit", "DiscountSum", "DifferenceSum"})
        table.AddField(f, db::TFieldType::ftString, 200);
    table.Open();
    struct TBoxes final : core::IDialogService {
        TBoxes() : previous(core::SetDialogService(this)) {}
        ~TBoxes() override { core::SetDialogService(previous); }
        int ShowMessage(const core::TMessageDialogRequest& r) override
        {
            shown.push_back(r.caption + ": " + r.message);
            return 1;
        }
        bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
        bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
        std::vector<std::string> shown;
        core::IDialogService* previous;
    } boxes;
    stock::TSliceHost host;
    host.Pause = [](int) {};
    TTradeReportMakerData data(*statements, {ReportSliceBuilder(*statements, stock::ReplayDocuments(), host), {}, {}});
    TQuietNotices notices;
    TReportMaker maker(table, data, TReportMakerKind::BalanceSheet);
    maker.SetBalanceSheetVar(1, true, rtl::EncodeDateTime(2024, 1, 15, 0, 0, 0, 0), rtl::EncodeDate(2024, 2, 1),
                             false, false);
    maker.Execute(notices);
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"Ошибка: Требуется перепроведение."});
    EXPECT_TRUE(maker.Failed());
    EXPECT_EQ(maker.ErrorText(), "");
    for (const std::string& line : notices.lines)
        EXPECT_EQ(line.find("Operation aborted"), std::string::npos) << line;
    EXPECT_EQ(notices.lines.back(), "1 ") << "the window is told to close";
    EXPECT_EQ(table.GetRowCount(), 0);
}

// A remainder that only counts what it is fed, for the queries' sake.
class TCountingRemainder final : public IMotionRemainder {
public:
    void AddProcessedDocument(const TLine& l) override { kinds.push_back(l.kind); }
    double Quantity() const override { return 0; }
    double SelfPrice() const override { return 0; }
    double RetPrice() const override { return 0; }
    bool LastDocIsInvalid() const override { return false; }
    double DeltaQuantity() const override { return 0; }
    double DeltaSelfSum() const override { return 0; }
    double DeltaRetSum() const override { return 0; }
    double TotalInQuantity() const override { return 0; }
    double TotalOutQuantity() const override { return 0; }
    double TotalInSelfSum() const override { return 0; }
    double TotalOutSelfSum() const override { return 0; }
    double TotalInRetSum() const override { return 0; }
    double TotalOutRetSum() const override { return 0; }
    std::vector<int> kinds;
};

TEST_F(TradeSources, TheMotionQueriesRunOnTheTables)
{
    TTradeMotionSource source(*statements, {{}, {}, [] { return true; }});
    TCountingRemainder* fed = nullptr;
    TMotionSequence seq(
        source,
        [&](rtl::TDateTime, const TMotionStart&) {
            auto r = std::make_unique<TCountingRemainder>();
            fed = r.get();
            return r;
        },
        {10, 0}, false, rtl::EncodeDate(2024, 1, 2), rtl::EncodeDate(2024, 2, 1), nullptr);
    TQuietNotices notices;
    seq.ExecuteWithoutThreading(notices);
    EXPECT_EQ(seq.InitialSource(), TMotionStartSource::None) << "the slices are not marked valid";
    ASSERT_NE(fed, nullptr);
    EXPECT_EQ(fed->kinds, (std::vector<int>{4, 2, 16}));
    EXPECT_EQ(source.ProviderName(3), "") << "a database without contractors finds no name";
    EXPECT_EQ(notices.lines.back(), "1 Всего документов: 3");
}

}  // namespace
}  // namespace warehouse
