// The cumulative list and the inventory act over a journal of two shifts:
// product 92 in tanks 1 and 3, product 95 in tank 2. The figures below are
// worked out by hand in the comments beside them.
#include "station/evview/cumulative_list.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/events/shift_records.h"
#include "platform/os/tests/test_folder.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_templates.h"
#include "data/report/tests/recording_output.h"
#include "platform/rtl/tests/scoped_dispatcher.h"
#include "platform/rtl/variant_convert.h"
#include "station/evview/ev_windows.h"
#include "station/evview/tests/journal_fixture.h"

namespace {

using namespace station::ev;
using station::ev::testing::At;
using station::ev::testing::TJournalBuilder;
using station::ev::testing::TStationDb;

// Passed to Output as the payment of the ten litres of 95 in the first shift. They move the pump
// counter but must bring no revenue, so the expected row has 10 in techOut and 0 in revenue.
constexpr std::int32_t kMeasurerPayment = 0x10000;

// ---- record contents (volumes in litres here, millilitres in the records) ----

std::int32_t Ml(double litres) { return static_cast<std::int32_t>(litres * 1000 + (litres < 0 ? -0.5 : 0.5)); }

// irm and ibr are litres and go through Ml; ibw is a mass and density a ratio, and both are stored
// as given. The expected start imbalance is irm * density - ibw, for tank 1 of the first shift
// 10000 * 0.74 - 7350 = 50.
struct TStartTank {
    std::uint8_t tankNo, productCode;
    double irm, ibr, ibw, density;
};
struct TEndProduct {
    std::uint8_t productCode;
    double price, cash, clout;
};
// inp, cout, clout, frm and brm are litres and go through Ml; the masses inputMass and fbw, the
// densities fdn and wad, and amd are stored as given. flv and pplvol are integers copied unscaled:
// the act multiplies flv by the tank table's litres per unit of level and adds up pplvol over the
// tanks.
struct TEndTank {
    std::uint8_t tankNo, productCode;
    double inp, inputMass, cout, clout, frm, brm, fdn, fbw, wad, amd;
    std::int32_t flv, pplvol;
};
// ict and fct are the pump's counter at the start and the end of the shift, mout the technological
// part of the difference. Pump 3 of the first shift goes from 50000 to 50010 with mout 10, which
// leaves nothing sold.
struct TEndPump {
    std::uint8_t pumpNo, tankNo, productCode;
    double ict, fct, mout;
};

// Appends the shift's opening record and returns what Append gives, which the fixture keeps as
// openFPos. Each tank record is constructed on rec and then owned by it, so rec has to be complete
// before the Append at the end. An rn or op1 of 0 stands for a shift without a number or an
// operator.
std::int64_t StartShift(TJournalBuilder& j, rtl::TDateTime time, std::int32_t rid, std::int32_t rn,
                        std::int32_t op1, const std::vector<TStartTank>& tanks)
{
    data::TRelayStartRec rec;
    rec.rid = rid;
    rec.rn = rn;
    rec.op1 = op1;
    for (const TStartTank& t : tanks) {
        auto sub = std::make_unique<data::TTankStartRec>(rec);
        sub->tankNo = t.tankNo;
        sub->productCode = t.productCode;
        sub->irm = Ml(t.irm);
        sub->ibr = Ml(t.ibr);
        sub->ibw = t.ibw;
        sub->initialDensity = t.density;
        rec.tanks.push_back(std::move(sub));
    }
    return j.Append(time, rec);
}

// The closing counterpart of StartShift; its result becomes closeFPos. The order of the tanks
// matters to the inventory act, which shows the tank number and density of the one listed last for
// a product.
std::int64_t EndShift(TJournalBuilder& j, rtl::TDateTime time, std::int32_t rid, std::int32_t rn, std::int32_t op1,
                      const std::vector<TEndProduct>& products, const std::vector<TEndTank>& tanks,
                      const std::vector<TEndPump>& pumps)
{
    data::TRelayEndRec rec;
    rec.rid = rid;
    rec.rn = rn;
    rec.op1 = op1;
    for (const TEndProduct& p : products) {
        auto sub = std::make_unique<data::TProdEndRec>(rec);
        sub->productCode = p.productCode;
        sub->prc = rtl::Currency::FromDouble(p.price);
        sub->output.sum = rtl::Currency::FromDouble(p.cash);
        // The field is unsigned, so a negative number of litres would wrap to a huge volume; the
        // tables below give only zero or positive values here.
        sub->output.cashless = static_cast<std::uint32_t>(Ml(p.clout));
        rec.products.push_back(std::move(sub));
    }
    for (const TEndTank& t : tanks) {
        auto sub = std::make_unique<data::TTankEndRec>(rec);
        sub->tankNo = t.tankNo;
        sub->productCode = t.productCode;
        sub->inp = Ml(t.inp);
        sub->inputMass = t.inputMass;
        sub->output.volume = static_cast<std::uint32_t>(Ml(t.cout));
        sub->output.cashless = static_cast<std::uint32_t>(Ml(t.clout));
        sub->frm = Ml(t.frm);
        // The table has one figure for both fields, so erm and brm are equal in every record
        // written here.
        sub->erm = Ml(t.brm);
        sub->brm = Ml(t.brm);
        sub->fdn = t.fdn;
        sub->fbw = t.fbw;
        sub->wad = t.wad;
        sub->amd = t.amd;
        sub->flv = t.flv;
        sub->pplvol = t.pplvol;
        rec.tanks.push_back(std::move(sub));
    }
    for (const TEndPump& p : pumps) {
        auto sub = std::make_unique<data::TPumpEndRec>(rec);
        sub->pumpNo = p.pumpNo;
        sub->tankNo = p.tankNo;
        sub->productCode = p.productCode;
        // Ml gives 32-bit millilitres, which limits a value to about 2147483 litres. The counters
        // are the largest figures used: 100070 litres become 100070000.
        sub->ict = Ml(p.ict);
        sub->fct = Ml(p.fct);
        sub->mout = Ml(p.mout);
        rec.pumps.push_back(std::move(sub));
    }
    return j.Append(time, rec);
}

const rtl::Currency k92 = rtl::Currency::FromDouble(52.5);
const rtl::Currency k95 = rtl::Currency::FromDouble(57.1);

// Two shifts; fpos of their records in the index rows.
struct TTwoShifts {
    // The journal is filled strictly in time order: opening record, outputs, closing record, then
    // the next shift. The positions in relays refer to this very stream, so the two must be used
    // together.
    TJournalBuilder journal;
    std::vector<TEvRelayRow> relays;

    TTwoShifts()
    {
        TEvRelayRow first;
        first.relayId = 101;
        first.openTime = At(1, 8);
        // Tank 1 starts 10 litres above its book figure (10000 against 9990) and 50 above in mass;
        // tanks 2 and 3 start even, so the imbalance of 92 comes from tank 1 alone.
        first.openFPos = StartShift(journal, At(1, 8), 101, 1, 7,
                                    {{1, 92, 10000, 9990, 7350, 0.74},
                                     {3, 92, 2000, 2000, 1480, 0.74},
                                     {2, 95, 8000, 8000, 6000, 0.75}});
        journal.Output(At(1, 9), 1, 1, 92, Ml(20), k92);                          // 1050 cash
        journal.Output(At(1, 10), 3, 2, 95, Ml(10), k95, kMeasurerPayment);       // technological
        // Counts as revenue but not as cash: the first shift of 92 must show 1050 + 525 = 1575 in
        // revenue and only 1050 in cash.
        journal.Output(At(1, 11), 1, 1, 92, Ml(10), k92, -2);                     // 525 LNR
        first.closeTime = At(1, 20);
        // Tank 3 closes with a wad of 0 and must not pull the average density of 92 down: it stays
        // at tank 1's 0.745 instead of 0.3725. Pump 2 stands still at 2000, so it adds to both
        // counter sums but sells nothing.
        first.closeFPos = EndShift(
            journal, At(1, 20), 101, 1, 7, {{92, 52.5, 1050, 0}, {95, 57.1, 0, 0}},
            {{1, 92, 5000, 3700, 20, 10, 14970, 14965, 0.741, 11090, 0.745, 30, 1500, 120},
             {3, 92, 0, 0, 0, 0, 2000, 2000, 0.74, 1480, 0, 5, 400, 30},
             {2, 95, 0, 0, 0, 0, 7990, 7990, 0.752, 6008, 0, 20, 1200, 80}},
            {{1, 1, 92, 100000, 100030, 0}, {2, 3, 92, 2000, 2000, 0}, {3, 2, 95, 50000, 50010, 10}});
        relays.push_back(first);

        TEvRelayRow second;
        second.relayId = 102;
        second.openTime = At(2, 8);
        // The volumes, masses and densities repeat the closing figures of the first shift, so a
        // change over the second shift is measured from where the first one ended. Shift number
        // and operator are 0 here, which makes the list fall back to the shift id 102 and an empty
        // operator name.
        second.openFPos = StartShift(journal, At(2, 8), 102, 0, 0,
                                     {{1, 92, 14970, 14965, 11090, 0.741},
                                      {3, 92, 2000, 2000, 1480, 0.74},
                                      {2, 95, 7990, 7990, 6008, 0.752}});
        journal.Output(At(2, 9), 1, 1, 92, Ml(40), k92);  // 2100
        journal.Output(At(2, 10), 3, 2, 95, Ml(5), k95);  // 285.5
        second.closeTime = At(2, 20);
        // Tank 3 takes in 1000 litres of mass 745 and its mass stays even (3000 * 0.745 = 2235).
        // The closing imbalance of 92 is therefore again tank 1's: 14925 * 0.742 - 11075 = -0.65.
        second.closeFPos = EndShift(
            journal, At(2, 20), 102, 0, 0, {{92, 52.5, 2100, 0}, {95, 57.1, 285.5, 0}},
            {{1, 92, 0, 0, 40, 0, 14925, 14930, 0.742, 11075, 0.74, 25, 1490, 120},
             {3, 92, 1000, 745, 0, 0, 3000, 3000, 0.745, 2235, 0, 6, 550, 30},
             {2, 95, 0, 0, 5, 0, 7985, 7985, 0.752, 6004.72, 0.752, 19, 1195, 80}},
            {{1, 1, 92, 100030, 100070, 0}, {2, 3, 92, 2000, 2000, 0}, {3, 2, 95, 50010, 50015, 0}});
        relays.push_back(second);
    }
};

class CumulativeListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        station.AddProduct(92, "АИ-92");
        station.AddProduct(95, "АИ-95");
        // 95 sorts before 92.
        station.Db().Exec("UPDATE products SET SortOrder = 2 WHERE ProductCode = 92");
        // The opposite of the order by code and of the order in the journal, so a list sorted by
        // either would fail the row order checks.
        station.Db().Exec("UPDATE products SET SortOrder = 1 WHERE ProductCode = 95");
        station.Db().Exec("INSERT INTO Operators (OperatorID, OperatorName) VALUES (7, 'Иванов Иван Петрович')");
        station.SetNames("АЗС №5", "ООО Ромашка");
        for (const TEvRelayRow& r : shifts.relays) station.AddRelay(r);
        // Called last, when the names and sort orders are already in the database.
        LoadProductInfo(station.Db());
    }

    // By default from midnight of the 1st to midnight of the 3rd, which takes in both shifts. The
    // period only points at the fixture's stream, so it must not be used after the fixture is
    // gone.
    TEvReportPeriod Period(rtl::TDateTime begin = At(1, 0), rtl::TDateTime end = At(3, 0))
    {
        TEvReportPeriod p;
        p.stream = &shifts.journal.Stream();
        p.begin = begin;
        p.end = end;
        return p;
    }

    TStationDb station;
    TTwoShifts shifts;
};

// recId is the number of the shift's row in t.relays, counted from 1, not the shift id: the second
// shift is 2, not 102. The reference points into t.rows and lives no longer than the tables. A
// missing row throws, which fails the test at once.
const TCumulativeListRow& RowOf(const TCumulativeListTables& t, std::int32_t product, std::int32_t recId)
{
    for (const TCumulativeListRow& r : t.rows)
        if (r.productCode == product && r.relayRecId == recId) return r;
    throw std::runtime_error("no row");
}

TEST_F(CumulativeListTest, AShiftWithoutItsEndRecordGoesOnWithTheNext)
{
    // A third shift still open at the journal's end, listed first: it is
    // replayed to the end of the stream, then the two closed shifts each
    // once, as without it.
    TEvRelayRow open;
    open.relayId = 103;
    open.openTime = At(3, 8);
    // Appended behind both closed shifts, so a replay from this position meets no closing record
    // before the stream ends. The row has no closing position and is not added to the index in the
    // database.
    open.openFPos = shifts.journal.StartShift(At(3, 8), 103);
    std::vector<std::pair<int, std::string>> notices;
    TCumulativeListDataBuilder builder([&notices](int code, const std::string& text) { notices.emplace_back(code, text); },
                                       station.Db(), Period());
    std::vector<TEvRelayRow> relays = {open};
    relays.insert(relays.end(), shifts.relays.begin(), shifts.relays.end());
    // Replaces the shifts chosen by the period, and so must come before Execute. The period ends
    // at midnight of the 3rd and would not bring in a shift opened at 8:00 that day.
    builder.SetRelays(relays);
    builder.Execute();
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back(), std::make_pair(kCollectorDone, std::string(kDataPrepared)));
    const TCumulativeListTables& t = builder.Tables();
    // The open shift adds no row of its own, and the closed ones are neither lost nor doubled by
    // the replay that ran past the end.
    ASSERT_EQ(t.relays.size(), 2u);
    EXPECT_EQ(t.relays[0].relayStartTime, At(1, 8));
    EXPECT_EQ(t.relays[1].relayEndTime, At(2, 20));
}

TEST_F(CumulativeListTest, CollectorGathersOneRowPerProductAndShift)
{
    std::vector<std::pair<int, std::string>> notices;
    TCumulativeListDataBuilder builder([&notices](int code, const std::string& text) { notices.emplace_back(code, text); },
                                       station.Db(), Period());
    // The shifts are already chosen once the builder is constructed; Execute only replays them.
    ASSERT_EQ(builder.Relays().size(), 2u);
    builder.Execute();
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back(), std::make_pair(kCollectorDone, std::string(kDataPrepared)));
    // The first shift has five records: its opening, three outputs and its closing. Progress is
    // thus reported after a finished shift, with the events counted so far.
    EXPECT_EQ(notices.front(), std::make_pair(kCollectorProgress, std::string("Обработано смен / событий: 1 / 5")));

    const TCumulativeListTables& t = builder.Tables();
    ASSERT_EQ(t.relays.size(), 2u);
    EXPECT_EQ(t.relays[0].recId, 1);
    EXPECT_EQ(t.relays[0].relayOrder, 1);
    EXPECT_EQ(t.relays[0].relayStartTime, At(1, 8));
    EXPECT_EQ(t.relays[0].relayEndTime, At(1, 20));
    // The database holds the full name under operator 7, the number in the opening record; the
    // list shortens it to surname and initials.
    EXPECT_EQ(t.relays[0].operators, "Иванов И. П.");
    EXPECT_EQ(t.relays[1].recId, 2);
    EXPECT_EQ(t.relays[1].relayOrder, 102) << "without a shift number the shift id";
    EXPECT_EQ(t.relays[1].operators, "");

    // By sort order (95 first), then shift.
    ASSERT_EQ(t.rows.size(), 4u);
    const std::vector<std::pair<int, int>> order = {{95, 1}, {95, 2}, {92, 1}, {92, 2}};
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(t.rows[i].productCode, order[i].first) << i;
        EXPECT_EQ(t.rows[i].relayRecId, order[i].second) << i;
    }

    // massDeb is the imbalance at the end of the shift, measured mass less book mass. relayMassDeb
    // and relayQtyDeb are the change over the shift, the end imbalance less the one at the start.
    struct TExpected {
        const char* name;
        int product, recId;
        double supplyQty, supplyMass, initCtr, finalCtr, techOut, wad, realQty, realMass, revenue, cash;
        double massDeb, relayMassDeb, allowed, relayQtyDeb;
    };
    // The allowed imbalance is the sum over the tanks of a product: 30 + 5 = 35 in the first shift
    // and 25 + 6 = 31 in the second. The mass sold is the quantity times the average density, 30 *
    // 0.745 = 22.35 and 40 * 0.74 = 29.6.
    const TExpected expected[] = {
        // Two tanks: 92's counters of both pumps; tank 3's zero density
        // leaves the average at tank 1's. Revenue: 1050 cash + 525 LNR.
        // Mass imbalance 14970 * 0.741 - 11090 = 2.77; at the start
        // 10000 * 0.74 - 7350 = 50; quantity 5 - 10.
        {"92, first shift", 92, 1, 5000, 3700, 102000, 102030, 0, 0.745, 30, 22.35, 1575, 1050, 2.77, -47.23, 35, -5},
        // 14925 * 0.742 - 11075 = -0.65, start 2.77; quantity -5 - 5.
        {"92, second shift", 92, 2, 1000, 745, 102030, 102070, 0, 0.74, 40, 29.6, 2100, 2100, -0.65, -3.42, 31, -10},
        // Only a measurer output: no revenue; no measured density.
        {"95, first shift", 95, 1, 0, 0, 50000, 50010, 10, 0, 0, 0, 0, 0, 7990 * 0.752 - 6008,
         (7990 * 0.752 - 6008) - (8000 * 0.75 - 6000), 20, 0},
        {"95, second shift", 95, 2, 0, 0, 50010, 50015, 0, 0.752, 5, 3.76, 285.5, 285.5, 7985 * 0.752 - 6004.72,
         (7985 * 0.752 - 6004.72) - (7990 * 0.752 - 6008), 19, 0},
    };
    for (const TExpected& e : expected) {
        const TCumulativeListRow& r = RowOf(t, e.product, e.recId);
        SCOPED_TRACE(e.name);
        EXPECT_NEAR(r.supplyQty, e.supplyQty, 1e-6);
        EXPECT_NEAR(r.supplyMass, e.supplyMass, 1e-6);
        EXPECT_NEAR(r.initCtrSum, e.initCtr, 1e-6);
        EXPECT_NEAR(r.finalCtrSum, e.finalCtr, 1e-6);
        EXPECT_NEAR(r.summaryTechOut, e.techOut, 1e-6);
        EXPECT_NEAR(r.weightedAverageDensity, e.wad, 1e-9);
        EXPECT_NEAR(r.realizationQty, e.realQty, 1e-6);
        EXPECT_NEAR(r.realizationMass, e.realMass, 1e-6);
        EXPECT_NEAR(r.summaryRealizationCost.ToDouble(), e.revenue, 1e-4);
        EXPECT_NEAR(r.cash.ToDouble(), e.cash, 1e-4);
        // The final density is a single in the record.
        EXPECT_NEAR(r.massDebalance, e.massDeb, 1e-2);
        // A single near 0.74 is off by up to about 3e-8, and times 14970 litres that gives an
        // error of some 0.0005. The tolerance of 1e-6 used for the plain sums would be too tight
        // for this product.
        EXPECT_NEAR(r.relayMassDebalance, e.relayMassDeb, 1e-2);
        EXPECT_NEAR(r.allowedMassDebalance, e.allowed, 1e-6);
        EXPECT_NEAR(r.relayQtyDebalance, e.relayQtyDeb, 1e-6);
    }
    EXPECT_EQ(RowOf(t, 92, 1).price, k92);
    EXPECT_EQ(RowOf(t, 95, 2).sortOrder, 1);
}

TEST_F(CumulativeListTest, EmptyPeriodGivesTheCollectorsError)
{
    // No shift in the period: the collector's error, no rows.
    std::vector<std::pair<int, std::string>> notices;
    TCumulativeListDataBuilder empty([&notices](int code, const std::string& text) { notices.emplace_back(code, text); },
                                     station.Db(), Period(At(5, 0), At(6, 0)));
    empty.Execute();
    // Exactly one notice: neither progress nor the closing "done" may accompany the error.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], std::make_pair(kCollectorError, std::string(kNoDataForReport)));
    EXPECT_TRUE(empty.Tables().rows.empty());
}

TEST_F(CumulativeListTest, SourcesCarryTheCalculatedFields)
{
    // Built without a notice callback, which Execute has to cope with. The builder stays in scope
    // while the sources made from its tables are read.
    TCumulativeListDataBuilder builder({}, station.Db(), Period());
    builder.Execute();
    report::TReportDataSources sources;
    AddCumulativeListSources(sources, builder.Tables());
    report::IReportData* list = sources.Find("frdsCumulativeList");
    ASSERT_NE(list, nullptr);
    list->First();
    ASSERT_FALSE(list->Eof());
    // Looks the field up and reads it from the current row on every call, so the same lambda
    // returns other values after Next.
    auto field = [list](const char* name) { return list->Value(list->FieldIndex(name)); };
    // The first row: 95 of the first shift.
    EXPECT_EQ(rtl::VarToStr(field("ProductName")), "АИ-95");
    EXPECT_EQ(rtl::VarToInt(field("RelayOrder")), 1);
    EXPECT_EQ(rtl::VarToStr(field("Operators")), "Иванов И. П.");
    EXPECT_EQ(rtl::VarToDateTime(field("RelayStartTime")), At(1, 8));
    EXPECT_EQ(rtl::VarToDateTime(field("RelayEndTime")), At(1, 20));
    // Two steps pass over 95 of the second shift to the third row, since the rows run 95/1, 95/2,
    // 92/1, 92/2.
    list->Next();
    list->Next();
    // 92 of the first shift: 30 l at 0.745.
    EXPECT_EQ(rtl::VarToStr(field("ProductName")), "АИ-92");
    EXPECT_NEAR(rtl::VarToDouble(field("RealizationMassCalculated")), 22.35, 1e-9);
    EXPECT_NEAR(rtl::VarToDouble(field("SummaryRealizationCost")), 1575, 1e-9);
    EXPECT_NE(sources.Find("frdsCumulativeListRelays"), nullptr);
}

// ---- the inventory act ----

struct TActCase {
    // The first line of numbers covers the whole period. Of the second, fillLevel, pipeline and
    // finalMass are sums over the tanks at the close of the last shift, tableQty adds only the
    // tanks that have a table, and tankNumber and density come from the last tank listed.
    const char* name;
    int product;
    double remainder, supplyMass, initCtr, finalCtr, techOut, wad, realMass, realQty, allowed;
    int tankNumber;
    double fillLevel, pipeline, tableQty, density, finalMass;
};

TEST_F(CumulativeListTest, InventoryActSumsThePeriodPerProduct)
{
    // Tank 1 has a table of 10 l per mm, tank 2 of 5; tank 3 none.
    const TTankTableVolume table = [](std::int32_t tank, double level, double& litres) {
        if (tank == 3) return false;
        litres = level * (tank == 1 ? 10 : 5);
        return true;
    };
    const std::vector<TInventoryActRow> rows =
        BuildInventoryAct(shifts.relays, shifts.journal.Stream(), kJournalStreamVersion, table);
    ASSERT_EQ(rows.size(), 2u);
    // The mass sold is taken shift by shift at that shift's density: 22.35 + 29.6 = 51.95 for 92,
    // not 70 litres at the mean of 0.7425. For 95 the first shift has no density and is left out
    // of the mean, which stays 0.752, and its ten technological litres are not in the quantity
    // sold.
    const TActCase cases[] = {
        // Two tanks: the first shift's remainders of both at 0.74; the
        // counters at the start of the first and the end of the last shift;
        // tank 3 is listed last in the closing record.
        {"92 in two tanks", 92, (10000 + 2000) * 0.74, 3700 + 745, 102000, 102070, 0, (0.745 + 0.74) / 2,
         30 * 0.745 + 40 * 0.74, 70, 30 + 5 + 25 + 6, 3, 1490 + 550, 150, 14900, 0.745,
         14925 * 0.742 + 3000 * 0.745},
        {"95 in one tank", 95, 8000 * 0.75, 0, 50000, 50015, 10, 0.752, 5 * 0.752, 5, 39, 2, 1195, 80, 5975, 0.752,
         7985 * 0.752},
    };
    for (std::size_t i = 0; i < 2; ++i) {
        const TActCase& e = cases[i];
        const TInventoryActRow& r = rows[i];
        SCOPED_TRACE(e.name);
        // 92 comes first because its tank opens the first record; unlike the cumulative list, the
        // act does not follow the products' sort order.
        EXPECT_EQ(r.prodCode, e.product) << "in order of creation";
        // BuildInventoryAct is given no database, so the names depend on the LoadProductInfo call
        // in SetUp.
        EXPECT_EQ(r.prodName, e.product == 92 ? "АИ-92" : "АИ-95");
        EXPECT_NEAR(r.remainder, e.remainder, 1e-6);
        EXPECT_NEAR(r.supplyMass, e.supplyMass, 1e-6);
        EXPECT_NEAR(r.initCtrSum, e.initCtr, 1e-6);
        EXPECT_NEAR(r.finalCtrSum, e.finalCtr, 1e-6);
        EXPECT_NEAR(r.summaryTechOut, e.techOut, 1e-6);
        EXPECT_NEAR(r.weightedAverageDensity, e.wad, 1e-9);
        EXPECT_NEAR(r.realizationMass, e.realMass, 1e-6);
        EXPECT_NEAR(r.realizationQty, e.realQty, 1e-6);
        EXPECT_NEAR(r.allowedMassDebalance, e.allowed, 1e-6);
        EXPECT_EQ(r.tankNumber, e.tankNumber);
        EXPECT_NEAR(r.fillLevel, e.fillLevel, 1e-9);
        EXPECT_NEAR(r.pipelineVolume, e.pipeline, 1e-9);
        EXPECT_NEAR(r.tableQty, e.tableQty, 1e-9);
        // The final density is a single in the record.
        EXPECT_NEAR(r.density, e.density, 1e-6);
        EXPECT_NEAR(r.finalRemainderMass, e.finalMass, 1e-2);
    }
}

TEST_F(CumulativeListTest, InventoryActRefusesAnIndexThatDoesNotMatchTheJournal)
{
    // damage changes a copy of the index rows and leaves the journal intact, so each error stems
    // from one wrong position. error is the exact text expected from the exception.
    struct TCase {
        const char* name;
        std::function<void(std::vector<TEvRelayRow>&)> damage;
        std::string error;
    };
    // Captured by value in the cases. A position equal to the size is already wrong for an opening
    // record, as nothing starts there.
    const std::int64_t size = shifts.journal.Size();
    const std::vector<TCase> cases = {
        {"no shift", [](std::vector<TEvRelayRow>& r) { r.clear(); }, kCannotBuildReport},
        {"start position past the end", [size](std::vector<TEvRelayRow>& r) { r[1].openFPos = size + 100; },
         kJournalDamaged},
        {"start position at the end", [size](std::vector<TEvRelayRow>& r) { r[0].openFPos = size; }, kJournalDamaged},
        {"end position past the end", [size](std::vector<TEvRelayRow>& r) { r[1].closeFPos = size + 1; },
         kJournalDamaged},
        {"end record missing", [](std::vector<TEvRelayRow>& r) { r[1].closeFPos = -1; }, kJournalDamaged},
        {"start points at the end record", [](std::vector<TEvRelayRow>& r) { r[0].openFPos = r[0].closeFPos; },
         kJournalDamaged},
        {"end points at the start record", [](std::vector<TEvRelayRow>& r) { r[0].closeFPos = r[1].openFPos; },
         kJournalDamaged},
        {"position inside a record", [](std::vector<TEvRelayRow>& r) { r[0].openFPos += 3; }, kJournalDamaged},
    };
    for (const TCase& c : cases) {
        // A fresh copy for each case, so that the damage does not add up.
        std::vector<TEvRelayRow> relays = shifts.relays;
        c.damage(relays);
        try {
            BuildInventoryAct(relays, shifts.journal.Stream(), kJournalStreamVersion);
            // Not fatal, so the remaining cases still run. Only EInventoryActError is caught;
            // another kind of exception would end the test as a failure.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EInventoryActError& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.name;
        }
    }
}

// ---- the report operations ----

class CumulativeListReportTest : public CumulativeListTest {
protected:
    void SetUp() override
    {
        // The base fills the station first, because the host below takes its database.
        CumulativeListTest::SetUp();
        folder = os::testing::FreshTestFolder("cumulative_list");
        TEvReportsHost host;
        host.db = &station.Db();
        // Returns true only when the window ended with Ok, which is what lets the report be shown.
        // The wait has to precede ProcessPending: notices queued after the pending ones were
        // handled would not reach the window before its result is read.
        host.runWait = [this](TWaitFormLogic& wait) {
            ++waits;
            // The modal loop, run to the collector's end: its notices reach
            // the window on this thread.
            wait.Collector()->WaitFor();
            rtl::CurrentUiDispatcher().ProcessPending();
            return wait.Result() == TWaitResult::Ok;
        };
        host.info = [this](const std::string& text, const std::string& caption) { messages.push_back(caption + ": " + text); };
        host.templateFolders = [this] { return std::vector<std::string>{folder + "/inbox", folder + "/program"}; };
        // litres is set even for tanks without a table, so the caller must go by the returned
        // value. Here only tank 1 has one, and 95 in tank 2 gets no table volume either.
        host.tankTableVolume = [](std::int32_t tank, double level, double& litres) {
            litres = level * 10;
            return tank == 1;
        };
        reports = std::make_unique<TevReports>(std::move(host));
    }

    // Declared before reports and hence destroyed after it, so the dispatcher outlasts the object
    // that makes use of it.
    rtl::testing::ScopedDispatcher dispatcher;
    std::string folder;
    int waits = 0;
    std::vector<std::string> messages;
    std::unique_ptr<TevReports> reports;
    report::testing::TRecordingOutputScope output;
};

// Compares whole printed texts, not parts of them. A search for "36" is not satisfied by "136" or
// "36,30", so the expected string must be exactly what the layout prints.
bool HasText(const std::vector<std::vector<std::string>>& pages, const std::string& text)
{
    for (const auto& page : pages)
        for (const auto& t : page)
            if (t == text) return true;
    return false;
}

TEST_F(CumulativeListReportTest, CumulativeListIsShownWithTheBuiltInLayout)
{
    reports->MakeCumulativeList(Period());
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(output.output->shown.size(), 1u);
    const auto& shown = output.output->shown[0];
    EXPECT_EQ(shown.how, "preview");
    EXPECT_EQ(shown.title, "Контрольно-накопительная ведомость");
    EXPECT_TRUE(HasText(shown.pages, "Контрольно-накопительная ведомость №___________ АЗС №5"));
    EXPECT_TRUE(HasText(shown.pages, "В межинвентаризационный период с 01.12.2026 по 03.12.2026"));
    EXPECT_TRUE(HasText(shown.pages, "АИ-95"));
    EXPECT_TRUE(HasText(shown.pages, "АИ-92"));
    EXPECT_TRUE(HasText(shown.pages, "ИТОГО:"));
    // 1575 + 2100, the non-cash 525 of the first shift included.
    EXPECT_TRUE(HasText(shown.pages, "3675,00")) << "92's revenue over both shifts";
    EXPECT_TRUE(HasText(shown.pages, "Иванов И. П."));
}

TEST_F(CumulativeListReportTest, WaitWindowTitleNamesThePeriod)
{
    std::string title;
    std::string second;
    TEvReportsHost host;
    host.db = &station.Db();
    // Takes the place of the modal window without waiting for the collector: it reads the texts,
    // cancels and returns false.
    host.runWait = [&](TWaitFormLogic& wait) {
        title = wait.Title();
        second = wait.SecondLine();
        // Cancelled: no report.
        wait.CancelClick();
        return false;
    };
    TevReports cancelled(std::move(host));
    cancelled.MakeCumulativeList(Period());
    EXPECT_EQ(title, "Накопительная ведомость за <b>" + PeriodText(At(1, 0), At(3, 0)) + "</b>");
    EXPECT_EQ(second, "Обрабатываются события...");
    EXPECT_TRUE(output.output->shown.empty());
}

TEST_F(CumulativeListReportTest, TemplateFileInTheInboxReplacesTheBuiltInLayout)
{
    // The folder has to exist first, since an ofstream creates the file but not its directories.
    os::ForceFolders(folder + "/inbox/ReportTemplates");
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before the report looks for it.
    std::ofstream(folder + "/inbox/ReportTemplates/CMList.frf")
        << R"(<nr-report version="1" name="own" title="Своя ведомость">
  <band kind="title" height="60"><text left="0" top="0" width="1900" height="50" format="dd/mm/yyyy" text="С [PeriodBegin] по [PeriodEnd]"/></band>
  <data source="frdsCumulativeList" height="50">
    <text left="0" top="0" width="1900" height="50" text="[ProductName]/[RelayOrder]/[SummaryRealizationCost]"/>
  </data>
</nr-report>)";
    reports->MakeCumulativeList(Period());
    ASSERT_EQ(output.output->shown.size(), 1u);
    const auto& pages = output.output->shown[0].pages;
    EXPECT_EQ(output.output->shown[0].title, "Своя ведомость");
    ASSERT_EQ(pages.size(), 1u);
    // One text per list row in sort order, 95 before 92. The first 95 row prints 0 because its
    // only output was technological, and the second shift appears as 102 for want of a number.
    EXPECT_EQ(pages[0], (std::vector<std::string>{"С 01.12.2026 по 03.12.2026", "АИ-95/1/0", "АИ-95/102/285,5",
                                                  "АИ-92/1/1575", "АИ-92/102/2100"}));
}

TEST_F(CumulativeListReportTest, InventoryActIsShown)
{
    reports->MakeInventoryAct(Period());
    EXPECT_EQ(waits, 0) << "built on the main thread";
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(output.output->shown.size(), 1u);
    const auto& pages = output.output->shown[0].pages;
    EXPECT_TRUE(HasText(pages, "за период с 01.12.2026 по 03.12.2026"));
    EXPECT_TRUE(HasText(pages, "АИ-92"));
    EXPECT_TRUE(HasText(pages, "Составлена на основе показаний контрольно-накопительной ведомости и сменных отчетов"));
    EXPECT_TRUE(HasText(pages, "14900,00")) << "tank 1's level by its table; tank 3 has none";
    // 92: actual 13309.35, book 8880 + 4445 - 51.95 = 13273.05.
    EXPECT_TRUE(HasText(pages, "13309"));
    EXPECT_TRUE(HasText(pages, "13273"));
    // 13309.35 - 13273.05 = 36.30, printed without decimals.
    EXPECT_TRUE(HasText(pages, "36")) << "their difference";
}

TEST_F(CumulativeListReportTest, InventoryActFailuresAreShownInsteadOfTheAct)
{
    // The period holds no shift, so the act has nothing to start from.
    reports->MakeInventoryAct(Period(At(5, 0), At(6, 0)));
    EXPECT_EQ(messages, std::vector<std::string>{"Ошибка: Невозможно построить отчет"});
    // An index row past the end of the journal.
    station.Db().Exec("UPDATE ev_relays SET CloseFPos = 1000000 WHERE RelayID = 102");
    reports->MakeInventoryAct(Period());
    // messages still holds the text of the first failure, so the second is at index 1.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], "Ошибка: Файл данных поврежден. Необходимо произвести его восстановление.");
    EXPECT_TRUE(output.output->shown.empty());
}

TEST_F(CumulativeListReportTest, InventoryActTemplateFileInTheProgramFolder)
{
    os::ForceFolders(folder + "/program/ReportTemplates");
    // Nothing is created under inbox here, so the search has to go on to the program folder. The
    // template must use the field name exactly as the source has it, PiplineVolume.
    std::ofstream(folder + "/program/ReportTemplates/InvAct.frf")
        << R"(<nr-report version="1" name="own" title="Свой акт">
  <data source="frdsInv" height="50">
    <text left="0" top="0" width="1900" height="50" format="0.##" text="[ProdName] [TankNumber] [FillLevel] [PiplineVolume]"/>
  </data>
</nr-report>)";
    reports->MakeInventoryAct(Period());
    ASSERT_EQ(output.output->shown.size(), 1u);
    // For 92 the last tank listed is 3, the levels add up to 1490 + 550 = 2040 and the pipelines
    // to 120 + 30 = 150. 95 has only tank 2, so its figures appear as recorded.
    EXPECT_EQ(output.output->shown[0].pages.at(0), (std::vector<std::string>{"АИ-92 3 2040 150", "АИ-95 2 1195 80"}));
}

}  // namespace
