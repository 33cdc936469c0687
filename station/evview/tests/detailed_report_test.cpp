// The detailed report by shifts: what the collector gathers from a journal
// of real shift, fuelling, document, ware and collection records (sub-
// periods of constant prices, sales by payment type, tank and pump
// figures), the products built from the tank rows, the layout's pages and
// the report operation run through a scripted host.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/runtime/program_options.h"
#include "data/events/account_records.h"
#include "data/events/event_log_services.h"
#include "data/events/pump_correction_records.h"
#include "data/events/tank_records.h"
#include "data/events/ware_sale_records.h"
#include "data/report/prepared_report.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_templates.h"
#include "data/report/tests/recording_output.h"
#include "data/reports/report_functions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/headless_dispatcher.h"
#include "station/evview/detailed_report.h"
#include "station/evview/ev_windows.h"
#include "station/evview/tests/journal_fixture.h"
#include "station/evview/tests/report_operation_fixture.h"
#include "station/evview/tests/shift_fixture.h"

namespace station::ev {
namespace {

using rtl::Currency;
using testing::At;
using testing::TJournalBuilder;
using testing::TShiftProduct;
using testing::TStationDb;

// Amounts go through FromDouble, so two prices that differ by less than Currency can hold become
// equal. The price cases below rely on this: 50.001 compares equal to 50 and opens no new
// sub-period.
Currency Money(double v) { return Currency::FromDouble(v); }

// ---- journal records with every figure the report reads ----

struct TTankFig {
    // The members are filled by position, as in {1, 92} for tank 1 with product 92, so their order
    // matters. Quantities are whole millilitres, while the collected rows hold litres: 10'000'000
    // here is read back as 10000.0. AppendStart reads only ibr and inv, AppendEnd only inp, cout,
    // clout and frm.
    std::uint8_t tankNo = 0;
    std::uint8_t productCode = 0;
    std::int32_t ibr = 0;  // start: initial book remainder, ml
    std::int32_t inv = 0;  // start: inventory correction, ml
    std::int32_t inp = 0;  // end: received, ml
    std::int32_t cout = 0;
    std::int32_t clout = 0;
    std::int32_t frm = 0;  // end: final remainder, ml
};

// Whole entries are written by position, as in {1, 1, 92, 1'000'000, 1'024'000, Money(1000),
// 20'000, 0, 4'000}. Several neighbours share a type, so swapping two members would still compile
// and move figures to the wrong column. In that example the counter advances by 24'000 ml, which
// is cout 20'000 plus mout 4'000.
struct TPumpFig {
    std::uint8_t pumpNo = 0;
    std::uint8_t tankNo = 0;
    std::uint8_t productCode = 0;
    std::int64_t ict = 0;  // ml
    std::int64_t fct = 0;
    Currency cash{};
    std::int32_t cout = 0;
    std::int32_t clout = 0;
    std::int32_t mout = 0;
};

// One object serves both records of a shift. BuildJournal sets the opening figures, appends the
// start record, then sets the closing figures on the same object and appends the end record.
// Figures set after AppendStart therefore never reach the start record.
struct TShiftFig {
    std::int32_t rid = 0;
    std::int32_t rn = 0;
    std::vector<TShiftProduct> products;
    std::vector<TTankFig> tanks;
    std::vector<TPumpFig> pumps;
    Currency icr, ccs, cash, ctb, icl, fcr;
};

// The figures as the shared shift records take them: the start's actual
// remainder is the book one.
std::int64_t AppendStart(TJournalBuilder& j, rtl::TDateTime time, const TShiftFig& f)
{
    testing::TStartFigures s;
    s.rid = f.rid;
    s.rn = f.rn;
    s.icr = f.icr;
    for (const auto& p : f.products)
        s.prices.emplace_back(p.code, p.price);
    for (const auto& t : f.tanks) {
        testing::TStartTank tank;
        tank.tankNo = t.tankNo;
        tank.productCode = t.productCode;
        tank.irm = t.ibr;
        tank.ibr = t.ibr;
        tank.inv = t.inv;
        s.tanks.push_back(tank);
    }
    for (const auto& p : f.pumps)
        s.pumps.push_back({p.pumpNo, p.tankNo, p.productCode, p.ict});
    // The returned value becomes the shift row's openFPos, the place in the stream from which the
    // collector replays that shift.
    return j.Append(time, testing::StartRecord(s));
}

// Writes the closing record and returns the value kept as closeFPos. Products and prices go into
// two parallel lists, so each price must be pushed together with its product. The unsigned casts
// let a negative test figure through: a clout of -1'000 is stored as 4'294'966'296, which the
// damaged-counts test depends on.
std::int64_t AppendEnd(TJournalBuilder& j, rtl::TDateTime time, const TShiftFig& f)
{
    testing::TEndFigures e;
    e.rid = f.rid;
    e.rn = f.rn;
    e.icr = f.icr;
    e.ccs = f.ccs;
    e.cash = f.cash;
    e.ctb = f.ctb;
    e.icl = f.icl;
    e.fcr = f.fcr;
    for (const auto& p : f.products) {
        e.products.push_back(p.code);
        e.prices.push_back(p.price);
    }
    for (const auto& t : f.tanks) {
        testing::TEndTank tank;
        tank.tankNo = t.tankNo;
        tank.productCode = t.productCode;
        tank.inp = t.inp;
        tank.cout = static_cast<std::uint32_t>(t.cout);
        tank.clout = static_cast<std::uint32_t>(t.clout);
        tank.frm = t.frm;
        e.tanks.push_back(tank);
    }
    for (const auto& p : f.pumps) {
        testing::TEndPump pump;
        pump.pumpNo = p.pumpNo;
        pump.tankNo = p.tankNo;
        pump.productCode = p.productCode;
        pump.cout = static_cast<std::uint32_t>(p.cout);
        pump.clout = static_cast<std::uint32_t>(p.clout);
        pump.mout = p.mout;
        pump.ict = p.ict;
        pump.fct = p.fct;
        e.pumps.push_back(pump);
    }
    // The pump money is added by index afterwards, so the record must list the pumps in the order
    // of f.pumps and have one for each of them.
    data::TRelayEndRec rec = testing::EndRecord(e);
    // The shared figures carry no pump money; the pumps' cash column reads it.
    for (std::size_t i = 0; i < f.pumps.size(); ++i)
        rec.pumps[i]->output.sum = f.pumps[i].cash;
    return j.Append(time, rec);
}

// The amount is in millilitres and the cost in money, and the two are not checked against each
// other. A caller has to work the cost out from the shift's price: 20'000 ml at 50.00 is 1000.
void Output(TJournalBuilder& j, rtl::TDateTime t, std::uint8_t pump, std::uint8_t tank, std::uint8_t product,
            std::int32_t ml, double cost, std::int32_t paymentType)
{
    j.OutputCosting(t, pump, tank, product, ml, cost, paymentType);
}

// Amount and cost are the same before and after the change, so the record only moves a sale from
// one payment type to another. The totals over all payments stay as they were.
void PaymentChange(TJournalBuilder& j, rtl::TDateTime t, std::uint8_t product, std::int32_t oldType,
                   std::int32_t newType, std::int32_t ml, double cost)
{
    data::TPaymentTypeChangeRec rec;
    rec.pc = product;
    rec.opt = oldType;
    rec.npt = newType;
    rec.oqty = ml;
    rec.nqty = ml;
    rec.ocst = Money(cost);
    rec.ncst = Money(cost);
    j.Append(t, rec);
}

// Tank and order together name the document, and DeleteDocument finds it again by the same pair.
// The documented and the measured amount are separate arguments because the report takes the
// tank's income and the money from the documented one. The default weight of -200 stands for a
// value the document did not give.
void Document(TJournalBuilder& j, rtl::TDateTime t, std::uint8_t tank, std::uint8_t product, std::int32_t order,
              bool input, std::int32_t provider, const std::string& docNo, std::int32_t docMl, std::int32_t realMl,
              double density = 0.75, double temperature = 15, double weight = -200)
{
    data::TEndProductInputOrOutputRec rec;
    rec.tn = tank;
    rec.pc = product;
    rec.ord = order;
    rec.isinp = input;
    rec.prv = provider;
    rec.dn = docNo;
    rec.dqt = docMl;
    rec.qty = realMl;
    rec.ddn = density;
    rec.dtm = temperature;
    rec.dwt = weight;
    j.Append(t, rec);
}

// The deletion is a later record in the journal, and the earlier document record stays in the
// stream. The collector has to drop the document it has already gathered for this tank and order.
void DeleteDocument(TJournalBuilder& j, rtl::TDateTime t, std::uint8_t tank, std::int32_t order)
{
    data::TDeleteProductInputOrOutputRec rec;
    rec.tn = tank;
    rec.ord = order;
    j.Append(t, rec);
}

// A return carries positive figures just like a sale, and only the record type tells them apart.
// One piece of ware 8 sold and then returned for the same 50 therefore cancels out.
void Ware(TJournalBuilder& j, rtl::TDateTime t, std::int32_t code, float qty, double sum, bool sale)
{
    if (sale) {
        data::TWareSellRec rec;
        rec.wc = code;
        rec.qty = qty;
        rec.sum = sum;
        j.Append(t, rec);
    } else {
        data::TWareRetRec rec;
        rec.wc = code;
        rec.qty = qty;
        rec.sum = sum;
        j.Append(t, rec);
    }
}

// The flag chooses the column: false is money handed to the bank, true is money handed to the
// firm. The cash movement lines have their own figures in the end record, so BuildJournal repeats
// the sums there, 1000 as ctb and 500 as icl.
void Collection(TJournalBuilder& j, rtl::TDateTime t, double sum, bool internal)
{
    data::TCollectionRec rec;
    rec.sum = Money(sum);
    rec.isint = internal;
    j.Append(t, rec);
}

// ---- the journal most tests read ----
//
// Products 92 (50.00, then 52.00 from shift 13) and 95 (55.00); tanks 1
// (92, pumps 1 and 2), 2 (95, pump 3) and 3 (95, no pump). Shifts 11 and
// 12 share prices, shift 13 starts with the new price of 92.

constexpr std::int32_t kList = 0x20000010;
// Two different card codes are used so that merging can be seen. Product 95 is sold on this one,
// product 92 is moved to the other, and both are expected in the single column 0x40000000.
constexpr std::int32_t kCard = 0x40000005;
constexpr std::int32_t kOtherCard = 0x40000007;
// Smart card codes are not merged: this one keeps its full value as its own column, beside the
// common card column.
constexpr std::int32_t kSmartCard = 0x50000002;
// Fuel put out under this type counts in the pump's figures but has no realisation column. The 4 l
// of shift 11 appear in totalOutput and measurerOutput and in no sale.
constexpr std::int32_t kMeasurer = 0x10000;

// Gives the common skeleton with every quantity at zero. The list positions are relied on by the
// callers: tanks[0] is tank 1 and pumps[2] is pump 3 on tank 2. The number is the id less 10, so
// shift 11 prints as number 1 wherever numbers and not ids are shown.
TShiftFig Shift(std::int32_t rid, double price92)
{
    TShiftFig f;
    f.rid = rid;
    f.rn = rid - 10;
    f.products = {{92, Money(price92)}, {95, Money(55)}};
    f.tanks = {{1, 92}, {2, 95}, {3, 95}};
    f.pumps = {{1, 1, 92}, {2, 1, 92}, {3, 2, 95}};
    return f;
}

// The rows hold positions inside the builder's own stream, so the two are only meaningful
// together. Rows of one journal cannot be replayed over the stream of another.
struct TJournal {
    TJournalBuilder builder;
    std::vector<TEvRelayRow> relays;
};

// The expected figures of most tests below come from these records, so changing one amount shifts
// several expectations. Records are appended in time order, and each row is added to relays only
// when both of its positions are known.
void BuildJournal(TJournal& j)
{
    TJournalBuilder& b = j.builder;
    // Shift 11.
    TShiftFig s = Shift(11, 50);
    s.icr = Money(100);
    s.tanks[0].ibr = 10'000'000;
    s.tanks[1].ibr = 8'000'000;
    s.tanks[2].ibr = 5'000'000;
    s.pumps[0].ict = 1'000'000;
    s.pumps[1].ict = 2'000'000;
    s.pumps[2].ict = 3'000'000;
    TEvRelayRow r{11, At(1, 8), At(1, 20)};
    r.openFPos = AppendStart(b, At(1, 8), s);
    // The costs follow the shift's prices: 20 l and 5 l of product 92 at 50.00 give 1000 and 250,
    // 10 l and 3 l of product 95 at 55.00 give 550 and 165.
    Output(b, At(1, 9), 1, 1, 92, 20'000, 1000, 0);
    Output(b, At(1, 9, 10), 2, 1, 92, 5'000, 250, kList);
    Output(b, At(1, 9, 20), 3, 2, 95, 10'000, 550, kCard);
    Output(b, At(1, 9, 30), 3, 2, 95, 3'000, 165, kSmartCard);
    Output(b, At(1, 9, 40), 1, 1, 92, 4'000, 200, kMeasurer);
    // Takes 2 l and 100 out of cash. With the 10 l of shift 12 the cash column of the first
    // sub-period becomes 20 - 2 + 10 = 28 l and 1000 - 100 + 500 = 1400.
    PaymentChange(b, At(1, 10), 92, 0, kOtherCard, 2'000, 100);
    // The documented 3000 l and the received 2990 l differ on purpose, so that a test can tell
    // which of them a figure came from. The weight agrees with the density: 3000 * 0.75 = 2250.
    Document(b, At(1, 11), 1, 92, 1, true, 3, "ТТН-1", 3'000'000, 2'990'000, 0.75, 15, 2250);
    Document(b, At(1, 11, 30), 1, 92, 2, true, 3, "ТТН-2", 1'000'000, 1'000'000);
    DeleteDocument(b, At(1, 11, 40), 1, 2);
    Ware(b, At(1, 12), 7, 2, 100, true);
    Ware(b, At(1, 12, 10), 8, 1, 50, true);
    Ware(b, At(1, 12, 20), 8, 1, 50, false);
    Collection(b, At(1, 13), 1000, false);
    Collection(b, At(1, 14), 500, true);
    // From here on the closing figures are filled in. The start record is already written, so
    // these values appear only in the shift's end record.
    s.cash = Money(1500);
    s.ctb = Money(1000);
    s.icl = Money(500);
    s.fcr = Money(600);
    s.tanks[0].cout = 27'000;
    s.tanks[0].frm = 12'970'000;
    s.tanks[1].clout = 13'000;
    s.tanks[1].frm = 7'987'000;
    s.tanks[2].frm = 5'000'000;
    s.pumps[0] = {1, 1, 92, 1'000'000, 1'024'000, Money(1000), 20'000, 0, 4'000};
    s.pumps[1] = {2, 1, 92, 2'000'000, 2'005'000, Money(0), 0, 5'000, 0};
    s.pumps[2] = {3, 2, 95, 3'000'000, 3'013'000, Money(0), 0, 13'000, 0};
    r.closeFPos = AppendEnd(b, At(1, 20), s);
    j.relays.push_back(r);

    // Shift 12: same prices; the shift start corrects tank 1 up and tank 2
    // down.
    s = Shift(12, 50);
    s.icr = Money(600);
    s.tanks[0].ibr = 12'970'000;
    // These corrections stand in the start record, yet they count as movement since the previous
    // shift. Within the first sub-period the 100 l raise tank 1's income and the 50 l raise tank
    // 2's debit. When shift 12 is reported alone they are left out.
    s.tanks[0].inv = 100'000;
    s.tanks[1].ibr = 7'987'000;
    s.tanks[1].inv = -50'000;
    s.tanks[2].ibr = 5'000'000;
    r = TEvRelayRow{12, At(2, 8), At(2, 20)};
    r.openFPos = AppendStart(b, At(2, 8), s);
    Output(b, At(2, 9), 1, 1, 92, 10'000, 500, 0);
    s.cash = Money(500);
    s.fcr = Money(1100);
    s.tanks[0].cout = 10'000;
    s.tanks[0].frm = 12'960'000;
    s.tanks[1].frm = 7'937'000;
    s.tanks[2].frm = 5'000'000;
    s.pumps[0] = {1, 1, 92, 1'024'000, 1'034'000, Money(500), 10'000, 0, 0};
    s.pumps[1] = {2, 1, 92, 2'005'000, 2'005'000};
    s.pumps[2] = {3, 2, 95, 3'013'000, 3'013'000};
    r.closeFPos = AppendEnd(b, At(2, 20), s);
    j.relays.push_back(r);

    // Shift 13: 92 costs 52.00.
    s = Shift(13, 52);
    s.icr = Money(1100);
    s.tanks[0].ibr = 12'960'000;
    s.tanks[1].ibr = 7'937'000;
    s.tanks[2].ibr = 5'000'000;
    // The opening counters matter here because the second sub-period begins with this record. Its
    // initialCounter of 1034.0 for pump 1 comes from this value, which continues the final counter
    // of shift 12.
    s.pumps[0].ict = 1'034'000;
    s.pumps[1].ict = 2'005'000;
    s.pumps[2].ict = 3'013'000;
    r = TEvRelayRow{13, At(3, 8), At(3, 20)};
    r.openFPos = AppendStart(b, At(3, 8), s);
    Output(b, At(3, 9), 1, 1, 92, 10'000, 520, 0);
    s.cash = Money(520);
    // The only card crediting in the journal, so the line for it is expected in the second
    // sub-period's cash movement and must be absent from the first.
    s.ccs = Money(30);
    s.fcr = Money(1620);
    s.tanks[0].cout = 10'000;
    s.tanks[0].frm = 12'950'000;
    s.tanks[1].frm = 7'937'000;
    s.tanks[2].frm = 5'000'000;
    s.pumps[0] = {1, 1, 92, 1'034'000, 1'044'000, Money(520), 10'000, 0, 0};
    s.pumps[1] = {2, 1, 92, 2'005'000, 2'005'000};
    s.pumps[2] = {3, 2, 95, 3'013'000, 3'013'000};
    r.closeFPos = AppendEnd(b, At(3, 20), s);
    j.relays.push_back(r);
}

// The shop storage: two wares in two groups.
class TFakeShop : public data::IShopStorage {
public:
    bool IsInitialized() const override { return initialized; }
    void HandleDataRec(const void*, std::size_t) override {}
    std::vector<data::TDataRow> Query(std::string_view sql) override
    {
        // The answer is chosen by the table name in the query. A query that names wareGroups gets
        // the groups, and whatever else is asked gets the list of wares.
        if (sql.find("wareGroups") != std::string_view::npos)
            return {{{"groupCode", rtl::Variant(1)}, {"groupName", rtl::Variant("Напитки")}},
                    {{"groupCode", rtl::Variant(2)}, {"groupName", rtl::Variant("Снеки")}}};
        // Ware 8 has a code and a group but null for its name and unit. That is how a ware deleted
        // from the catalogue looks to the lookups, unlike a code that is missing altogether.
        return {{{"code", rtl::Variant(7)},
                 {"wareName", rtl::Variant("Вода")},
                 {"unitName", rtl::Variant("шт")},
                 {"groupCode", rtl::Variant(1)}},
                {{"code", rtl::Variant(8)},
                 {"wareName", rtl::Variant::Null()},
                 {"unitName", rtl::Variant::Null()},
                 {"groupCode", rtl::Variant(2)}}};
    }
    bool initialized = true;
};

// The products must be in the table before the sort order is set, and both before Load, since the
// returned lookups are built from what the tables hold at that moment. Using the code as sort
// order puts 92 ahead of 95 in every list. A null shop means a station without ware names.
TDetailedLookups Lookups(TStationDb& db, data::IShopStorage* shop)
{
    db.AddProduct(92, "АИ-92");
    db.AddProduct(95, "АИ-95");
    db.Db().Exec("UPDATE products SET SortOrder = ProductCode");
    return TDetailedLookups::Load(db.Db(), shop);
}

// The builder's callback writes into notices through a reference to this object, so it must not be
// moved or destroyed while the builder can still report. Being declared last, the builder is
// destroyed first.
struct TCollected {
    std::vector<std::pair<int, std::string>> notices;
    std::unique_ptr<TDetailedDataBuilder> builder;
};

// Replays the shifts on the calling thread.
void Collect(TCollected& c, rtl::TStream& stream, std::vector<TEvRelayRow> relays, TDetailedLookups lookups,
             bool cancel = false)
{
    c.builder = std::make_unique<TDetailedDataBuilder>(
        [&c](int code, const std::string& text) { c.notices.emplace_back(code, text); }, kJournalStreamVersion,
        stream, std::move(lookups));
    c.builder->SetRelays(std::move(relays));
    // Terminating before Execute makes the cancellation certain and independent of timing: the run
    // finds the request already set.
    if (cancel)
        c.builder->Terminate();
    c.builder->Execute();
}

class DetailedCollectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The journal has to be complete before Collect, which takes a copy of its rows and reads
        // its stream. The replay ends inside SetUp, so each test only examines finished tables.
        BuildJournal(journal_);
        Collect(c_, journal_.builder.Stream(), journal_.relays, Lookups(db_, &shop_));
    }
    const TDetailedTables& T() const { return c_.builder->Tables(); }

    // c_ is declared after the database, the shop and the journal, so the builder goes away before
    // the stream it was given.
    TStationDb db_;
    TFakeShop shop_;
    TJournal journal_;
    TCollected c_;
};

// Picks one sub-period's rows and keeps their order, so the tests can address them by index. A
// number with no rows gives an empty list, which is why sizes are asserted before indexing.
template <class Row>
std::vector<Row> Of(const std::vector<Row>& rows, int periodNo)
{
    std::vector<Row> out;
    for (const Row& r : rows)
        if (r.periodNo == periodNo)
            out.push_back(r);
    return out;
}

// Shifts 11 and 12 share their prices and form one row, from the start of the first to the end of
// the last. Shift 13 starts with product 92 at 52.00 instead of 50.00, so it opens sub-period 2
// even though product 95 keeps its price.
TEST_F(DetailedCollectorTest, APriceChangeAtAShiftStartCutsThePeriod)
{
    ASSERT_FALSE(c_.notices.empty());
    EXPECT_EQ(c_.notices.back(), std::make_pair(kCollectorDone, std::string(kDataPrepared)));
    EXPECT_EQ(c_.builder->SubPeriodCount(), 2);
    EXPECT_EQ(c_.builder->RelayEndCount(), 3);
    ASSERT_EQ(T().periods.size(), 2u);
    const TDetPeriodRow& p1 = T().periods[0];
    EXPECT_EQ(p1.periodNo, 1);
    EXPECT_EQ(p1.startTime, At(1, 8));
    EXPECT_EQ(p1.stopTime, At(2, 20));
    EXPECT_EQ(p1.startRelayID, 11);
    EXPECT_EQ(p1.stopRelayID, 12);
    EXPECT_EQ(p1.startRelayNumber, 1);
    EXPECT_EQ(p1.stopRelayNumber, 2);
    const TDetPeriodRow& p2 = T().periods[1];
    EXPECT_EQ(p2.periodNo, 2);
    EXPECT_EQ(p2.startTime, At(3, 8));
    EXPECT_EQ(p2.stopTime, At(3, 20));
    EXPECT_EQ(p2.startRelayID, 13);
    EXPECT_EQ(p2.stopRelayID, 13);
    EXPECT_EQ(DetailedRelaysText(p1), "(смены №№ 11 - 12)");
    EXPECT_EQ(DetailedRelaysText(p2), "(смена № 13)");
    ASSERT_EQ(T().realizations.size(), 2u);
}

TEST_F(DetailedCollectorTest, TankRowsCarryTheTankOnTheFirstRowAndOneRowPerPump)
{
    const auto rows = Of(T().tanks, 1);
    ASSERT_EQ(rows.size(), 4u);
    // Tank 1: received 3000 l by document (the deleted document is not
    // counted) and 100 l by the correction at shift 12's start; 27 + 10 l
    // sold.
    const TDetTankRow& t1 = rows[0];
    EXPECT_EQ(t1.tankNo, 1);
    EXPECT_EQ(t1.prodName, "АИ-92");
    EXPECT_EQ(t1.prodPrice, Money(50));
    EXPECT_EQ(t1.prodSortOrder, 92);
    // Taken from the start of the sub-period's first shift and converted to litres: 10'000'000 ml
    // is 10000.0.
    EXPECT_EQ(t1.initialRemainder, 10000.0);
    EXPECT_EQ(t1.income, 3100.0);
    EXPECT_EQ(t1.debit, 37.0);
    // The book remainder is calculated from the figures above, 10000 + 3100 - 37 = 13063. The real
    // one is the frm stored at the end of the sub-period's last shift, so the two may differ.
    EXPECT_EQ(t1.bookRemainder, 13063.0);
    EXPECT_EQ(t1.realRemainder, 12960.0);
    EXPECT_EQ(t1.pumpNo, 1);
    EXPECT_EQ(t1.initialCounter, 1000.0);
    EXPECT_EQ(t1.finalCounter, 1034.0);
    EXPECT_EQ(t1.totalOutput, 34.0);  // 20 + 4 on the measurer, then 10
    EXPECT_EQ(t1.measurerOutput, 4.0);
    const TDetTankRow& t1p2 = rows[1];
    EXPECT_EQ(t1p2.tankNo, 1);
    EXPECT_EQ(t1p2.prodCode, 92);
    // Rows after a tank's first one leave the tank columns empty, not zero. The tank is then
    // printed once, and summing rows by product does not count it a second time for each further
    // pump.
    EXPECT_FALSE(t1p2.prodName);
    EXPECT_FALSE(t1p2.initialRemainder);
    EXPECT_FALSE(t1p2.bookRemainder);
    EXPECT_EQ(t1p2.pumpNo, 2);
    EXPECT_EQ(t1p2.initialCounter, 2000.0);
    EXPECT_EQ(t1p2.finalCounter, 2005.0);
    EXPECT_EQ(t1p2.totalOutput, 5.0);
    // Tank 2: nothing received, 13 l sold and 50 l taken off at shift
    // 12's start.
    const TDetTankRow& t2 = rows[2];
    EXPECT_EQ(t2.tankNo, 2);
    // An empty income differs from zero: nothing came in at all. The 50 l taken off by the
    // correction are in the debit, 13 + 50 = 63, and do not appear as a negative income.
    EXPECT_FALSE(t2.income);
    EXPECT_EQ(t2.debit, 63.0);
    EXPECT_EQ(t2.bookRemainder, 7937.0);
    EXPECT_EQ(t2.pumpNo, 3);
    // Tank 3 has no pump: one row, no pump columns.
    const TDetTankRow& t3 = rows[3];
    EXPECT_EQ(t3.tankNo, 3);
    EXPECT_EQ(t3.prodName, "АИ-95");
    EXPECT_FALSE(t3.pumpNo);
    EXPECT_FALSE(t3.income);
    EXPECT_FALSE(t3.debit);
    EXPECT_EQ(t3.bookRemainder, 5000.0);

    // The second sub-period starts afresh from shift 13 at the new price.
    const auto rows2 = Of(T().tanks, 2);
    // Four rows again, because tanks and pumps are listed afresh for each sub-period, whether or
    // not they sold anything in it.
    ASSERT_EQ(rows2.size(), 4u);
    EXPECT_EQ(rows2[0].prodPrice, Money(52));
    EXPECT_EQ(rows2[0].initialRemainder, 12960.0);
    EXPECT_FALSE(rows2[0].income);
    EXPECT_EQ(rows2[0].debit, 10.0);
    EXPECT_EQ(rows2[0].initialCounter, 1034.0);
    EXPECT_EQ(rows2[0].finalCounter, 1044.0);
}

TEST_F(DetailedCollectorTest, SalesAreCountedByMergedPaymentType)
{
    struct TCase {
        const char* name;
        int period;
        std::int32_t type;
        std::int32_t product;
        std::int64_t ml;
        double sum;
    };
    const TCase cases[] = {
        {"cash, less the 2 l moved to a card", 1, 0, 92, 28'000, 1400},
        {"cash column of a product not sold for cash", 1, 0, 95, 0, 0},
        {"account list merged", 1, 0x20000000, 92, 5'000, 250},
        {"card merged", 1, 0x40000000, 95, 10'000, 550},
        {"card merged, moved from cash", 1, 0x40000000, 92, 2'000, 100},
        {"smart card kept", 1, kSmartCard, 95, 3'000, 165},
        {"measurer left out", 1, kMeasurer, 92, 0, 0},
        {"second sub-period", 2, 0, 92, 10'000, 520},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Asking for a pair without sales gives zero figures and no failure. The measurer case and
        // the cash column of product 95 both depend on that.
        const TRealization r = T().RealizationOf(c.period, c.type, c.product);
        EXPECT_EQ(r.volumeMl, c.ml);
        EXPECT_EQ(r.sum, Money(c.sum));
    }
    std::vector<std::int32_t> types;
    for (const auto& t : Of(T().payTypes, 1))
        types.push_back(t.paymentType);
    // The types come in ascending code order with cash first, and the measurer's code is absent.
    // The merged columns appear under the first code of their range, not under the code of the
    // sale.
    EXPECT_EQ(types, (std::vector<std::int32_t>{0, 0x20000000, 0x40000000, kSmartCard}));
    std::vector<std::int32_t> products;
    for (const auto& p : Of(T().prodRealization, 1))
        products.push_back(p.prodCode);
    EXPECT_EQ(products, (std::vector<std::int32_t>{92, 95}));

    const auto totals = Of(T().totals, 1);
    ASSERT_EQ(totals.size(), 1u);
    // The sum over the four columns: 28 l cash, 5 l on account, 10 + 2 l by card and 3 l by smart
    // card make 48 l. The money is 1400 + 250 + 650 + 165 = 2465.
    EXPECT_DOUBLE_EQ(totals[0].amount, 48.0);
    EXPECT_EQ(totals[0].sum, Money(2465));
    EXPECT_DOUBLE_EQ(totals[0].cashAmount, 28.0);
    EXPECT_EQ(totals[0].cashSum, Money(1400));
}

TEST_F(DetailedCollectorTest, DocumentsWaresCollectionsAndCash)
{
    // The deleted document is gone; the one left is priced at 50.00.
    const auto docs = Of(T().prodInOut, 1);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].order, 1);
    EXPECT_EQ(docs[0].relayID, 11);
    EXPECT_TRUE(docs[0].isInput);
    EXPECT_EQ(docs[0].productName, "АИ-92");
    EXPECT_EQ(docs[0].providerName, "Поставщик 3");
    EXPECT_EQ(docs[0].docNo, "ТТН-1");
    EXPECT_EQ(docs[0].docAmount, 3000.0);
    EXPECT_EQ(docs[0].realAmount, 2990.0);
    // The document is priced by its documented amount, 3000 l at 50.00. The 2990 l received would
    // give 149500.
    EXPECT_EQ(docs[0].summ, Money(150000));
    EXPECT_EQ(docs[0].docWeight, 2250.0);
    EXPECT_EQ(docs[0].docTemperature, 15.0);

    // Ware 8 was sold and returned in full: no line, but its group shows.
    const auto wares = Of(T().wares, 1);
    ASSERT_EQ(wares.size(), 1u);
    EXPECT_EQ(wares[0].name, "Вода");
    EXPECT_EQ(wares[0].unitsName, "шт");
    EXPECT_DOUBLE_EQ(wares[0].amount, 2.0);
    EXPECT_EQ(wares[0].sum, Money(100));
    const auto groups = Of(T().wareGroups, 1);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].name, "Напитки");
    EXPECT_EQ(groups[0].sum, Money(100));
    EXPECT_EQ(groups[1].name, "Снеки");
    EXPECT_EQ(groups[1].sum, Money(0));

    const auto collections = Of(T().collections, 1);
    ASSERT_EQ(collections.size(), 2u);
    EXPECT_EQ(collections[0].summ, Money(1000));
    EXPECT_FALSE(collections[0].isInternal);
    EXPECT_EQ(collections[1].summ, Money(500));
    EXPECT_TRUE(collections[1].isInternal);
    EXPECT_EQ(collections[1].relayID, 11);

    struct TLine {
        std::string article;
        double amount;
        bool operator==(const TLine&) const = default;
    };
    auto lines = [&](int period) {
        std::vector<TLine> out;
        for (const auto& c : Of(T().cashMovement, period))
            out.push_back({c.article, c.amount.ToDouble()});
        return out;
    };
    // Opening cash comes from the first shift and closing cash from the last. The lines between
    // add up the shifts' end records: revenue is 1500 + 500 = 2000, while the bank and firm
    // amounts come from shift 11 alone.
    EXPECT_EQ(lines(1), (std::vector<TLine>{{"Начальный остаток", 100},
                                            {"Выручка", 2000},
                                            {"Сдано в банк", 1000},
                                            {"Сдано в фирму", 500},
                                            {"Конечный остаток", 1100}}));
    // Card crediting is listed only when there was some.
    EXPECT_EQ(lines(2), (std::vector<TLine>{{"Начальный остаток", 1100},
                                            {"Кредитование карт", 30},
                                            {"Выручка", 520},
                                            {"Сдано в банк", 0},
                                            {"Сдано в фирму", 0},
                                            {"Конечный остаток", 1620}}));
}

TEST_F(DetailedCollectorTest, ProgressCountsShiftEndsAndEvents)
{
    const auto progress = std::find_if(c_.notices.begin(), c_.notices.end(),
                                       [](const auto& n) { return n.first == kCollectorProgress; });
    // The search stops at the first progress notice, the one sent when shift 11 has ended. Its 16
    // events include the shift's start and end records: 1 start, 5 fuellings, 1 payment change, 3
    // document, 3 ware and 2 collection records, and 1 end.
    ASSERT_NE(progress, c_.notices.end());
    // Reported after the first shift: its 16 records.
    EXPECT_EQ(progress->second, "Обработано смен / событий: 1 / 16");
}

// The program's report functions (PAYNAME among them) over the station
// database, registered for the test's lifetime.
class TFunctionsScope {
public:
    // The service hands out the address of the caller's database, so the connection must outlive
    // this object.
    explicit TFunctionsScope(db::IDeskConnection& db)
        : library_([&db] {
              TRudReportServices services;
              services.stationDb = [&db] { return &db; };
              return services;
          }())
    {
        library_.Register();
    }
    // Unregistering here keeps the functions from reaching into a database that goes away with the
    // test, also when an assertion leaves the test early.
    ~TFunctionsScope() { library_.Unregister(); }

private:
    TRudFrFunctionLibrary library_;
};

// All texts of the laid-out report of one sub-period, page after page.
std::vector<std::string> PrintedTexts(const TDetailedTables& tables, int periodNo)
{
    // The layout must be registered before it can be resolved by its name. The sources are limited
    // to one sub-period, which is how a period with a price change yields a separate report for
    // each part.
    RegisterDetailedReportLayout();
    const report::TResolvedTemplate layout = report::ResolveTemplate({}, kDetailedReportName);
    report::TReportDataSources sources;
    RegisterDetailedSources(sources, tables, periodNo);
    report::TReportEngine engine(layout.tmpl, sources);
    // Sub-periods are numbered from 1 and the table is indexed from 0, hence the subtraction. at()
    // throws if the number has no row. The variables must be set before Prepare, which lays out
    // the pages with them.
    engine.SetVariable("ReportTitle", rtl::Variant(DetailedReportTitle(tables.periods.at(periodNo - 1))));
    engine.SetVariable("RelaysPeriod", rtl::Variant(DetailedRelaysText(tables.periods.at(periodNo - 1))));
    engine.SetVariable("orgName", rtl::Variant("ООО Ромашка"));
    engine.SetVariable("rudName", rtl::Variant("АЗС 7"));
    engine.SetVariable("ProdInOutTitle", rtl::Variant("Поступления нефтепродуктов"));
    engine.SetVariable("ProviderCaption", rtl::Variant("Поставщик"));
    const auto prepared = engine.Prepare();
    std::vector<std::string> texts;
    for (std::size_t p = 0; p < prepared->pages.size(); ++p)
        for (const std::string& t : prepared->PageTexts(p))
            texts.push_back(t);
    return texts;
}

// Whether the texts hold the sequence in this order (other texts between).
bool InOrder(const std::vector<std::string>& texts, const std::vector<std::string>& sequence)
{
    // Each search starts just after the previous match, so a text listed twice must be printed
    // twice. The collections case needs this: \"11\" stands before 1000,00 and again before
    // 500,00.
    auto at = texts.begin();
    for (const std::string& s : sequence) {
        at = std::find(at, texts.end(), s);
        if (at == texts.end())
            return false;
        ++at;
    }
    return true;
}

TEST_F(DetailedCollectorTest, TheLayoutPrintsTheFiguresOfItsSubPeriod)
{
    TFunctionsScope functions(db_.Db());
    const std::vector<std::string> texts = PrintedTexts(T(), 1);
    const std::string title = "Отчет по сменам за " + PeriodText(At(1, 8), At(2, 20));
    struct TCase {
        const char* name;
        std::vector<std::string> sequence;
    };
    // The texts are rounded and formatted results of the collected rows. Tank 1 ends with -103,
    // its real remainder less the book one, 12960 - 13063. The money for product 92 is litres at
    // 50,00, so 13063 l print as 653150,00.
    const TCase cases[] = {
        {"title", {title, "(смены №№ 11 - 12)"}},
        {"footer", {"ООО Ромашка, АЗС 7", "стр. 1"}},
        {"tank 1 with its first pump",
         {"1", "АИ-92", "10000", "3100", "37", "13063", "12960", "1", "1000", "1034", "34", "4", "-103"}},
        {"tank 1's second pump", {"2", "2000", "2005", "5", "0"}},
        {"tank without pump", {"3", "АИ-95", "5000", "5000", "5000", "0"}},
        {"product 92 in litres and money",
         {"АИ-92", "50,00", "10000", "500000,00", "3100", "155000,00", "37", "1850,00", "13063", "653150,00"}},
        {"the document", {"Поступления нефтепродуктов", "Прием", "АИ-92", "1", "Поставщик 3", "ТТН-1", "3000"}},
        {"the document's money and weight", {"150000,00", "2250"}},
        {"cash sales",
         {"Расшифровка реализации", "Наличные", "АИ-92", "28", "1400,00", "АИ-95", "0", "0,00", "Всего по оплате",
          "28", "1400,00"}},
        {"the merged list column", {"По ведомости", "АИ-92", "5", "250,00"}},
        {"the merged card column", {"По карте", "АИ-92", "2", "100,00", "АИ-95", "10", "550,00"}},
        {"a smart card keeps its own column", {"По карте (1)", "АИ-95", "3", "165,00"}},
        {"per product over all payments", {"Всего по НП", "Всего за нал", "АИ-92", "35", "1750,00", "28", "1400,00"}},
        {"grand totals", {"48", "2465,00", "28", "1400,00"}},
        {"ware groups", {"Продажа товаров (отчёт по группам)", "Напитки", "100,00", "Снеки", "0,00"}},
        {"wares", {"Продажа товаров (отчёт по товарам)", "Вода", "2", " шт", "100,00"}},
        {"collections", {"Инкассации", "11", "1000,00", "11", "500,00", "Итого:", "1000,00", "500,00"}},
        {"cash movement",
         {"Движение денег", "Начальный остаток:", "100,00", "Выручка:", "2000,00", "Сдано в банк:", "1000,00",
          "Сдано в фирму:", "500,00", "Конечный остаток:", "1100,00", "Отчёт сдал ____________________",
          "Отчёт проверил ____________________"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(InOrder(texts, c.sequence));
    }
    // The deleted document and the ware sold and returned in full are not
    // printed; card crediting of nothing is not listed.
    for (const char* absent : {"ТТН-2", "<Удаленный товар 8", "Кредитование карт:"}) {
        SCOPED_TRACE(absent);
        // Whole texts are compared, so an expected-absent string that is only part of a longer
        // text would not be noticed.
        EXPECT_EQ(std::find(texts.begin(), texts.end(), absent), texts.end());
    }
}

TEST(DetailedCollector, AShiftWithoutItsEndRecordGoesOnWithTheNext)
{
    TStationDb db;
    TFakeShop shop;
    TJournal j;
    BuildJournal(j);
    // Shift 14 is still open at the journal's end and listed first: it is
    // replayed to the end of the stream, then shifts 11 to 13 each once.
    TEvRelayRow open;
    // Only the id and the start position are set, as the shift has no end record to point at.
    // Replaying it runs into the end of the stream, and the collector must then return to the
    // positions of the other shifts.
    open.relayId = 14;
    open.openFPos = j.builder.StartShift(At(4, 8), 14);
    std::vector<TEvRelayRow> relays = {open};
    relays.insert(relays.end(), j.relays.begin(), j.relays.end());
    TCollected c;
    Collect(c, j.builder.Stream(), relays, Lookups(db, &shop));
    ASSERT_FALSE(c.notices.empty());
    EXPECT_EQ(c.notices.back(), std::make_pair(kCollectorDone, std::string(kDataPrepared)));
    EXPECT_EQ(c.builder->RelayEndCount(), static_cast<int>(j.relays.size()));
    EXPECT_FALSE(c.builder->Tables().periods.empty());
}

TEST(DetailedCollector, ACancelledCollectionFlushesNothing)
{
    TJournal j;
    BuildJournal(j);
    TStationDb db;
    TCollected c;
    Collect(c, j.builder.Stream(), j.relays, Lookups(db, nullptr), true);
    ASSERT_FALSE(c.notices.empty());
    // A cancelled run ends with an error notice in place of the done notice. The tables stay empty
    // even though the journal has complete shifts, so a caller never sees partly filled rows.
    EXPECT_EQ(c.notices.back(), std::make_pair(kCollectorError, std::string(kDataPreparationCancelled)));
    EXPECT_TRUE(c.builder->Tables().periods.empty());
    EXPECT_TRUE(c.builder->Tables().tanks.empty());
}

TEST(DetailedCollector, NoShiftIsNoData)
{
    TJournal j;
    BuildJournal(j);
    TStationDb db;
    TCollected c;
    Collect(c, j.builder.Stream(), {}, Lookups(db, nullptr));
    // Exactly one notice is expected: with no shifts there is no progress report and no done
    // notice before the error.
    ASSERT_EQ(c.notices.size(), 1u);
    EXPECT_EQ(c.notices[0], std::make_pair(kCollectorError, std::string(kNoDataForReport)));
}

// Two shifts whose second start lists other prices or products.
int SubPeriodsOf(const std::vector<TShiftProduct>& first, const std::vector<TShiftProduct>& second)
{
    TJournal j;
    for (int i = 0; i < 2; ++i) {
        TShiftFig s = Shift(21 + i, 50);
        // Only the price list is replaced. Tanks and pumps still refer to products 92 and 95, also
        // in cases that leave one of them out, and all quantities stay zero, so the count depends
        // on the lists alone.
        s.products = i == 0 ? first : second;
        TEvRelayRow r{21 + i, At(5 + i, 8), At(5 + i, 20)};
        r.openFPos = AppendStart(j.builder, r.openTime, s);
        r.closeFPos = AppendEnd(j.builder, r.closeTime, s);
        j.relays.push_back(r);
    }
    TStationDb db;
    TCollected c;
    Collect(c, j.builder.Stream(), j.relays, Lookups(db, nullptr));
    return c.builder->SubPeriodCount();
}

// A cut needs the product in both lists with a price that was not zero before. A product that
// appears, disappears or gets its first price leaves the period whole, so going from 0 to 50 still
// gives one report.
TEST(DetailedCollector, OnlyAChangeOfAKnownNonZeroPriceCuts)
{
    struct TCase {
        const char* name;
        std::vector<TShiftProduct> first, second;
        int subPeriods;
    };
    const TCase cases[] = {
        {"same prices", {{92, Money(50)}}, {{92, Money(50)}}, 1},
        {"price changed", {{92, Money(50)}}, {{92, Money(51)}}, 2},
        {"a change below the money unit's smallest part", {{92, Money(50)}}, {{92, Money(50.001)}}, 1},
        {"first priced inside the period (price 0 before)", {{92, Money(0)}}, {{92, Money(50)}}, 1},
        {"a product new in the second shift", {{92, Money(50)}}, {{92, Money(50)}, {95, Money(55)}}, 1},
        {"a product dropped from the second shift", {{92, Money(50)}, {95, Money(55)}}, {{92, Money(50)}}, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SubPeriodsOf(c.first, c.second), c.subPeriods);
    }
}

TEST(DetailedCollector, DamagedCountsAreSkippedAndAMovedPumpFollowsItsTank)
{
    TJournal j;
    TShiftFig s = Shift(31, 50);
    s.tanks[0].ibr = 1'000'000;
    s.tanks[1].ibr = 2'000'000;
    TEvRelayRow r{31, At(7, 8), At(7, 20)};
    r.openFPos = AppendStart(j.builder, r.openTime, s);
    s.tanks[0].cout = 1'000;
    // One impossible figure discards the tank's whole closing entry. The valid 1'000 ml sold just
    // above is lost too, so the row shows no debit and a real remainder of 0.
    s.tanks[0].frm = -1;  // damaged: the tank keeps its start figures
    s.tanks[1].cout = 2'000;
    s.tanks[1].frm = 1'998'000;
    s.tanks[2].clout = -1'000;  // damaged, though stored unsigned
    s.tanks[2].frm = 4'000'000;
    // The negative measurer amount makes the whole pump entry void. Its final counter of 9'000 is
    // ignored and the row keeps the 0 it had at the start.
    s.pumps[0] = {1, 1, 92, 0, 9'000, Money(0), 1'000, 0, -5};  // damaged
    // The start record placed this pump on tank 1. The end record decides the tank, so its row is
    // expected under tank 2, ahead of pump 3.
    s.pumps[1] = {2, 2, 92, 0, 7'000, Money(0), 2'000, 0, 0};   // now on tank 2
    r.closeFPos = AppendEnd(j.builder, r.closeTime, s);
    j.relays.push_back(r);
    TStationDb db;
    TCollected c;
    Collect(c, j.builder.Stream(), {r}, Lookups(db, nullptr));

    const auto& rows = c.builder->Tables().tanks;
    std::vector<std::pair<std::int32_t, std::optional<std::int32_t>>> layout;
    for (const auto& row : rows)
        layout.emplace_back(row.tankNo, row.pumpNo);
    EXPECT_EQ(layout, (std::vector<std::pair<std::int32_t, std::optional<std::int32_t>>>{
                          {1, 1}, {2, 2}, {2, 3}, {3, std::nullopt}}));
    EXPECT_FALSE(rows[0].debit);
    EXPECT_EQ(rows[0].realRemainder, 0.0);
    EXPECT_EQ(rows[0].finalCounter, 0.0);
    EXPECT_FALSE(rows[3].debit);
    EXPECT_EQ(rows[3].realRemainder, 0.0);
    EXPECT_EQ(rows[1].debit, 2.0);
    EXPECT_EQ(rows[1].finalCounter, 7.0);
    // The output is added up from the recorded amounts, here 2'000 ml, and not derived from the
    // counters, which advanced by 7'000 ml.
    EXPECT_EQ(rows[1].totalOutput, 2.0);
}

TEST(DetailedLookups, NamesAndTheirDefaults)
{
    TStationDb db;
    db.AddProduct(92, "АИ-92");
    // Without the column the load must still succeed, and the product code takes the place of the
    // sort order. A product that is not in the table gets -1 instead.
    db.DropProductSortOrder();
    db.Db().Exec("DROP TABLE IF EXISTS providers");
    db.Db().Exec("CREATE TABLE providers (providerCode INTEGER, providerName CHAR(40))");
    db.Db().Exec("INSERT INTO providers VALUES (3, 'Нефтебаза')");
    TFakeShop shop;
    const TDetailedLookups l = TDetailedLookups::Load(db.Db(), &shop);
    EXPECT_EQ(l.ProductName(92), "АИ-92");
    EXPECT_EQ(l.ProductName(77), "Продукт 77");
    EXPECT_EQ(l.ProductSortOrder(92), 92);  // no sort order column: the code
    EXPECT_EQ(l.ProductSortOrder(77), -1);
    EXPECT_EQ(l.ProviderName(3), "Нефтебаза");
    // An unknown provider gives an empty name, while unknown products, wares and groups get a
    // made-up one with their code. Callers have to treat the empty text as not found.
    EXPECT_EQ(l.ProviderName(4), "");
    EXPECT_EQ(l.WareGroupName(2), "Снеки");
    EXPECT_EQ(l.WareGroupName(5), "Группа 5");
    struct TCase {
        const char* name;
        std::int32_t code;
        const char* ware;
        const char* unit;
        std::int32_t group;
    };
    const TCase cases[] = {
        {"in the catalogue", 7, "Вода", "шт", 1},
        {"deleted from the catalogue (no name, no unit)", 8, "<Удаленный товар 8", "???", 2},
        {"never in the catalogue", 99, "Продукт 99", "???", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TMeasuredWare w = l.Ware(c.code);
        EXPECT_EQ(w.name, c.ware);
        EXPECT_EQ(w.unitName, c.unit);
        EXPECT_EQ(w.groupCode, c.group);
    }
    // A shop storage not yet initialised is not asked.
    shop.initialized = false;
    // The shop is consulted during Load, so the changed flag only shows in newly loaded lookups.
    // The ones loaded above keep their names.
    const TDetailedLookups withoutShop = TDetailedLookups::Load(db.Db(), &shop);
    EXPECT_EQ(withoutShop.Ware(7).name, "Продукт 7");
    EXPECT_EQ(withoutShop.WareGroupName(1), "Группа 1");
}

TEST(DetailedCollector, AReturnDocumentLowersTheTankAndIsPricedNegative)
{
    TJournal j;
    TShiftFig s = Shift(41, 50);
    s.tanks[0].ibr = 1'000'000;
    TEvRelayRow r{41, At(8, 8), At(8, 20)};
    r.openFPos = AppendStart(j.builder, r.openTime, s);
    Document(j.builder, At(8, 9), 1, 92, 1, true, 3, "П-1", 500'000, 500'000);
    // A return is entered with positive amounts and input set to false, and the collector applies
    // the sign. The documented 200 l, not the 199 l measured, lower the tank.
    Document(j.builder, At(8, 10), 1, 92, 2, false, 9, "В-1", 200'000, 199'000, -200, -200, -200);
    s.tanks[0].frm = 1'300'000;
    r.closeFPos = AppendEnd(j.builder, r.closeTime, s);
    TStationDb db;
    TCollected c;
    Collect(c, j.builder.Stream(), {r}, Lookups(db, nullptr));

    const auto& docs = c.builder->Tables().prodInOut;
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[1].providerName, "Потребитель 9");
    EXPECT_FALSE(docs[1].isInput);
    EXPECT_EQ(docs[1].summ, Money(-10000));
    // -200 marks values the document did not give.
    EXPECT_FALSE(docs[1].docDensity);
    EXPECT_FALSE(docs[1].docTemperature);
    EXPECT_FALSE(docs[1].docWeight);
    const auto& tank = c.builder->Tables().tanks.at(0);
    // Returns reduce the income and do not add to the debit: 500 - 200 = 300, and the book
    // remainder becomes 1000 + 300 = 1300. The document's money is likewise -200 * 50 = -10000.
    EXPECT_EQ(tank.income, 300.0);
    EXPECT_EQ(tank.bookRemainder, 1300.0);
}

// Fixes how a payment type maps to its column, with cases at both ends of the ranges where a
// boundary mistake would show. Account lists and cards collapse to the first code of their range,
// technological types give no value and so stay out of the sales, and other codes pass unchanged.
TEST(DetailedCollector, RealizationColumns)
{
    struct TCase {
        const char* name;
        std::int32_t type;
        std::optional<std::int32_t> column;
    };
    const TCase cases[] = {
        {"cash", 0, 0},
        {"LNR", -2, -2},
        {"cash with discount", -3, -3},
        {"coupon", 5, 5},
        {"measurer", 0x10000, std::nullopt},
        {"overflow", 0x10001, std::nullopt},
        {"last technological", 0x1FFFF, std::nullopt},
        {"account list", 0x20000001, 0x20000000},
        {"last account list", 0x3FFFFFFF, 0x20000000},
        {"card", 0x40000001, 0x40000000},
        {"Petrol+ is a smart card", 0x50000001, 0x50000001},
        {"smart card", 0x50000123, 0x50000123},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RealizationPaymentType(c.type), c.column);
    }
}

TEST(DetailedProducts, SumTheTanksOfAProductAndPriceTheWholeMillilitres)
{
    std::vector<TDetTankRow> rows(4);
    // The rows are filled by position: period, tank, product, sort order, pump, name, price, then
    // initial, income, debit, book and real amounts. Members left off the end stay empty, as with
    // the second pump and product 95, and must count as nothing in the sums.
    rows[0] = {1, 1, 92, 92, 1, "АИ-92", Money(50), 1000.0, 100.0, 10.0, 1090.0, 1089.5};
    rows[1] = {1, 1, 92, std::nullopt, 2};
    rows[2] = {1, 2, 92, 92, std::nullopt, "АИ-92", Money(50), 500.0005, std::nullopt, 0.0015, 500.0, 500.0};
    rows[3] = {1, 3, 95, 95, std::nullopt, "АИ-95", Money(55), 10.0};
    const auto products = BuildDetailedProducts(rows);
    ASSERT_EQ(products.size(), 2u);
    const TDetProductRow& p = products[0];
    EXPECT_EQ(p.code, 92);
    EXPECT_EQ(p.name, "АИ-92");
    EXPECT_DOUBLE_EQ(p.initialAmount, 1500.0005);
    EXPECT_DOUBLE_EQ(p.incomeAmount, 100.0);
    EXPECT_DOUBLE_EQ(p.debitAmount, 10.0015);
    // The final amount sums the book remainders, 1090 + 500. The real ones would give 1589.5.
    EXPECT_DOUBLE_EQ(p.finalAmount, 1590.0);
    // 1500.0005 l -> 1500000 ml; 10.0015 l -> 10001 ml.
    EXPECT_EQ(p.initialSumm, Money(75000));
    EXPECT_EQ(p.incomeSumm, Money(5000));
    // The fraction of a millilitre is cut off before pricing: 10001 ml at 50.00 is 500.05, while
    // pricing the unrounded 10.0015 l would give 500.075.
    EXPECT_EQ(p.debitSumm, Money(500.05));
    EXPECT_EQ(p.finalSumm, Money(79500));
    EXPECT_EQ(products[1].code, 95);
    EXPECT_EQ(products[1].initialSumm, Money(550));
}

TEST(DetailedReportTexts, PriceChangeNoticeAgreesWithTheCount)
{
    struct TCase {
        int count;
        const char* words;
    };
    // The noun follows the Russian rule for numerals: 11 and 12 take the form of 5 although they
    // end in 1 and 2, while 21 goes back to the singular. The rest of the sentence stays the same
    // for each count.
    const TCase cases[] = {{2, "2 отчёта"}, {4, "4 отчёта"}, {5, "5 отчётов"}, {11, "11 отчётов"},
                           {12, "12 отчётов"}, {21, "21 отчёт"}, {22, "22 отчёта"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(PriceChangeNotice(c.count), std::string("В течение периода изменялась цена нефтепродукта.\r\n"
                                                          "Будут напечатаны ") +
                                                  c.words + " по каждому подпериоду с неизменной ценой.");
    }
}

// ---- the report operation through a scripted host ----

class DetailedReportOperationTest : public testing::TReportOperationTest {
protected:
    void SetUp() override
    {
        // The base fixture is prepared first. The shifts are also entered in the station database,
        // because the operation chooses them from there and uses the journal stream only for their
        // records. The host holds pointers to db_ and shop_, so both must live as long as the
        // started reports.
        TReportOperationTest::SetUp();
        BuildJournal(journal_);
        db_.AddProduct(92, "АИ-92");
        db_.AddProduct(95, "АИ-95");
        db_.SetNames("АЗС 7", "ООО Ромашка");
        for (const TEvRelayRow& r : journal_.relays)
            db_.AddRelay(r);
        TEvReportsHost host = ScriptedHost();
        host.db = &db_.Db();
        host.shop = &shop_;
        Start(std::move(host));
    }

    void Run(rtl::TDateTime begin, rtl::TDateTime end)
    {
        reports_->MakeRelaysReport(PeriodOf(journal_.builder.Stream(), begin, end), PeriodText(begin, end));
    }

    TJournal journal_;
    TStationDb db_;
    // This initialiser uses db_, so it must be declared after it. Destruction then runs the other
    // way, and the functions are unregistered while the database still exists.
    TFunctionsScope functions_{db_.Db()};
    TFakeShop shop_;
};

TEST_F(DetailedReportOperationTest, APeriodWithoutShiftsOnlyInforms)
{
    Run(At(10, 0), At(11, 0));
    EXPECT_EQ(infos_, std::vector<std::string>{"Информация: В указанном периоде нет данных для формирования отчёта"});
    // The empty selection is noticed before a wait window is opened, so no collection is started
    // for it.
    EXPECT_EQ(waits_, 0);
    EXPECT_TRUE(output_.output->shown.empty());
}

TEST_F(DetailedReportOperationTest, OneShiftIsReportedWithoutTheChooser)
{
    // The asked period ends at 12:00, in the middle of shift 12, which is still reported whole.
    // The wait title shows the asked period, while the printed title shows the shift's own times,
    // 8:00 to 20:00.
    Run(At(2, 0), At(2, 12));
    EXPECT_EQ(choosers_, 0);
    EXPECT_TRUE(infos_.empty());
    ASSERT_EQ(titles_.size(), 1u);
    EXPECT_EQ(titles_[0], "Отчет по сменам за <b>" + PeriodText(At(2, 0), At(2, 12)) + "</b>");
    ASSERT_EQ(output_.output->shown.size(), 1u);
    EXPECT_EQ(output_.output->shown[0].how, "preview");
    EXPECT_TRUE(Holds(0, "Отчет по сменам за " + PeriodText(At(2, 8), At(2, 20))));
    EXPECT_TRUE(Holds(0, "(смена № 12)"));
    EXPECT_TRUE(Holds(0, "ООО Ромашка, АЗС 7"));
    // Shift 12 alone starts its sub-period: tank 1 from its book remainder
    // at the start (the start's correction belongs to the shift before),
    // 10 l sold.
    EXPECT_TRUE(Holds(0, "12970"));
    // Both the book remainder, 12970 - 10, and the real one print as 12960. Counting the 100 l
    // correction would print 13060, which the next check rules out.
    EXPECT_TRUE(Holds(0, "12960"));
    EXPECT_FALSE(Holds(0, "13060"));
    EXPECT_TRUE(Holds(0, "500,00"));
    EXPECT_FALSE(Holds(0, "Поступления нефтепродуктов"));  // no document in shift 12
}

TEST_F(DetailedReportOperationTest, APriceChangePrintsOneReportPerSubPeriod)
{
    chooseRows_ = std::make_pair(0, 2);
    Run(At(1, 0), At(4, 0));
    EXPECT_EQ(choosers_, 1);
    // The chosen shifts, to the millisecond around them.
    ASSERT_EQ(titles_.size(), 1u);
    // Date values count days, so this is one millisecond. The chosen period is widened by it on
    // both sides, which keeps the boundary shifts inside when the period is compared with their
    // times.
    const double ms = 1.0 / 86400000;
    EXPECT_EQ(titles_[0], "Отчет по сменам за <b>" + PeriodText(At(1, 8) - ms, At(3, 20) + ms) + "</b>");
    EXPECT_EQ(infos_, std::vector<std::string>{"Информация: " + PriceChangeNotice(2)});
    ASSERT_EQ(output_.output->shown.size(), 2u);
    EXPECT_TRUE(Holds(0, "(смены №№ 11 - 12)"));
    EXPECT_TRUE(Holds(0, "50,00"));
    EXPECT_TRUE(Holds(0, "ТТН-1"));
    EXPECT_TRUE(Holds(1, "(смена № 13)"));
    EXPECT_TRUE(Holds(1, "52,00"));
    EXPECT_FALSE(Holds(1, "ТТН-1"));
}

TEST_F(DetailedReportOperationTest, ReturnsEnabledNameTheDocumentPageSo)
{
    core::SetProgOpt(0x00400000, true);
    // Only shift 11 is chosen, since it holds a document. Without one the document page and its
    // titles would not be printed at all.
    chooseRows_ = std::make_pair(0, 0);
    Run(At(1, 0), At(4, 0));
    // The option is global to the program, so it is reset before the first assertion. A failure
    // that ends the test early then cannot leave it switched on for later tests.
    core::ResetProgramOptions();
    ASSERT_FALSE(output_.output->shown.empty());
    EXPECT_TRUE(Holds(0, "Поступления/возвраты нефтепродуктов"));
    EXPECT_TRUE(Holds(0, "Поставщик/Потребитель"));
}

TEST_F(DetailedReportOperationTest, NothingIsPrintedWhenTheOperatorStops)
{
    struct TCase {
        const char* name;
        std::optional<std::pair<int, int>> rows;
        bool cancelWait;
        int waits;
    };
    const TCase cases[] = {
        {"chooser cancelled", std::nullopt, false, 0},
        {"wait window cancelled", std::make_pair(0, 2), true, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        chooseRows_ = c.rows;
        cancelWait_ = c.cancelWait;
        // The counter is cleared for each case because the fixture is shared by the whole loop.
        // Cancelling the chooser must leave it at 0, while cancelling the wait window happens
        // after the window has opened once.
        waits_ = 0;
        Run(At(1, 0), At(4, 0));
        EXPECT_EQ(waits_, c.waits);
        // The second case spans the price change, yet its notice must not appear either: the
        // number of reports is known only after a completed collection.
        EXPECT_TRUE(infos_.empty());
        EXPECT_TRUE(output_.output->shown.empty());
    }
}

TEST_F(DetailedReportOperationTest, ADamagedJournalShowsTheErrorAndNoReport)
{
    // Shift 12's index row points into the middle of a record.
    db_.Db().Exec("UPDATE ev_relays SET OpenFPos = OpenFPos + 3 WHERE RelayID = 12");
    Run(At(2, 0), At(2, 12));
    EXPECT_EQ(waits_, 1);
    // Searching backwards from position 0 succeeds only if the text begins with the caption, so
    // this is a prefix check. The rest of the message is left open and shown on failure.
    EXPECT_EQ(lastWait_.rfind(std::string(kWaitErrorCaption) + ": ", 0), 0u) << lastWait_;
    EXPECT_TRUE(output_.output->shown.empty());
}

}  // namespace
}  // namespace station::ev
