// The mixed report over a journal the test writes: a shift before the
// period that only feeds the tanks' densities, two shifts in it with a
// price change between them, sales of three products under cash, a fuel
// card moved to cash and account lists, a fuel receipt and a collection.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/events/account_records.h"
#include "data/events/pump_correction_records.h"
#include "data/events/pump_records.h"
#include "data/events/tank_records.h"
#include "data/report/report_engine.h"
#include "data/report/report_model.h"
#include "data/report/report_templates.h"
#include "data/report/tests/recording_output.h"
#include "data/reports/report_functions.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/headless_dispatcher.h"
#include "station/evview/ev_windows.h"
#include "station/evview/mixed_report.h"
#include "station/evview/tests/journal_fixture.h"
#include "station/evview/tests/report_operation_fixture.h"
#include "station/evview/tests/shift_fixture.h"

namespace station::ev::mixed_test {
namespace {

using rtl::Currency;
using namespace testing;

// The high bit marks the kind of payment and the low part its number: this is kCardColumn plus 1.
// The collector folds each kind into one report row, so the expected rows carry the bare flag and
// not this value.
constexpr std::int32_t kFuelCard = 0x40000001;
// The low part, 7, is the AccountNumber FillDb stores for client 3, so the constant and that row
// must change together.
constexpr std::int32_t kClientAccount = 0x20000007;    // account 7 of client 3
// FillDb stores account 9 with no ClientCode, so its 8 litres must appear under the unknown client
// instead of being dropped.
constexpr std::int32_t kOrphanAccount = 0x20000009;    // account 9, no client
// The two bare flags are the payment types expected in paymentOutput. Both list accounts, 5 litres
// of 98 and 8 of 92, end up in the one kListColumn row.
constexpr std::int32_t kListColumn = 0x20000000;
constexpr std::int32_t kCardColumn = 0x40000000;

// Currency is compared exactly in the tests, so expected sums are built by the same conversion as
// the recorded ones.
Currency Rub(double v) { return Currency::FromDouble(v); }

// Takes the cost, not the price: the price is worked back from it, so cost and millilitres must
// agree with the shift's price list. For example 500 for 10'000 ml gives 50 a litre. A zero
// quantity would divide by zero.
void Fuel(TJournalBuilder& j, rtl::TDateTime t, std::uint8_t pump, std::uint8_t tank, std::uint8_t product,
          std::int32_t ml, double cost, std::int32_t paymentType)
{
    j.OutputCosting(t, pump, tank, product, ml, cost, paymentType);
}

// The stream and the rows that index it. Each row holds byte offsets into b, so records may be
// added after the constructor has run, as the open-shift test does, but nothing may be inserted
// before them.
struct TMixJournal {
    TJournalBuilder b;
    std::vector<TEvRelayRow> relays;

    // The figures shared by the shifts; the caller adds the tanks. Opening cash is 100 times the
    // shift number, so a wrong choice of first shift shows up in the money test: shift 2 gives
    // 200, shift 1 would give 100. The pump counters start at the same values in each shift.
    static TStartFigures Start(std::int32_t rid, double price92)
    {
        TStartFigures s;
        s.rid = rid;
        s.icr = Rub(100 * rid);
        s.prices = {{92, Rub(price92)}, {95, Rub(55)}, {98, Rub(60)}};
        s.pumps = {{1, 1, 92, 1'000'000}, {2, 2, 95, 2'000'000}, {3, 3, 98, 3'000'000}};
        return s;
    }
    // Writes the start record, the body's records and the end record in that order, because a
    // shift is replayed from its open position forward. The row's number comes from s alone, so
    // e.rid must be set to the same number by the caller. Unlike TJournalBuilder::Shift, the body
    // must not be empty.
    TEvRelayRow Add(rtl::TDateTime open, rtl::TDateTime close, const TStartFigures& s, const TEndFigures& e,
                    const std::function<void(TJournalBuilder&)>& body)
    {
        TEvRelayRow row;
        row.relayId = s.rid;
        row.openTime = open;
        row.openFPos = b.Append(open, StartRecord(s));
        body(b);
        row.closeTime = close;
        row.closeFPos = b.Append(close, EndRecord(e));
        relays.push_back(row);
        return row;
    }

    TMixJournal()
    {
        // Shift 1, before the period: a sale that must not count, and the
        // densities at its end that the next shift's start lacks.
        TStartFigures s1 = Start(1, 50);
        // Tank 1 opens with 10'000'000 ml and sells 10'000, which gives the 9'990'000 that this
        // shift's end and the next shift's start both carry.
        s1.tanks = {{1, 92, 10'000'000, 10'000'000}, {2, 95, 8'000'000, 8'000'000}, {3, 98, 5'000'000, 5'000'000}};
        TEndFigures e1;
        e1.rid = 1;
        e1.products = {92, 95, 98};
        // The three densities cover three cases: 750 is in kg/m3 and has to be normalised to 0.75,
        // 0.8 must give way to the 790 in shift 2's own start, and 0 counts as no density.
        e1.tanks = {{1, 92, 0, 0, 10'000, 0, 9'990'000, 750.0}, {2, 95, 0, 0, 0, 0, 8'000'000, 0.8},
                    {3, 98, 0, 0, 0, 0, 5'000'000, 0}};
        // An odd closing sum that matches nothing else here, so it would be noticed if it reached
        // the period's money row.
        e1.fcr = Rub(999);
        // If this sale were counted, tank 1's output for the period would be 48 litres instead of
        // 38.
        Add(At(1, 8), At(1, 20), s1, e1, [](TJournalBuilder& j) { Fuel(j, At(1, 9), 1, 1, 92, 10'000, 500, 0); });

        // Shift 2, the first of the period.
        TStartFigures s2 = Start(2, 50);
        // Tank 1 has no density here and takes it from shift 1's end. Tank 2 has both a density
        // and a book weight of 6300, which differs from 8000 * 0.79 = 6320, so the test can tell
        // the recorded weight from a computed one.
        s2.tanks = {{1, 92, 9'990'000, 9'990'000},
                    {2, 95, 8'000'000, 8'000'000, 790.0, 6300},
                    {3, 98, 5'000'000, 5'000'000}};
        TEndFigures e2;
        e2.rid = 2;
        // The cash figures balance: 200 at the start + 2000 taken - 500 to the bank - 50 internal
        // = 1650. The 2000 is the record's own figure and is not the sum of this shift's cash
        // sales, which come to 1550 after the payment change.
        e2.cash = Rub(2000);
        e2.ctb = Rub(500);
        e2.icl = Rub(50);
        e2.fcr = Rub(1650);
        e2.products = {92, 95, 98};
        // Tank 1 by the book: 9'990'000 + 3'000'000 received - 28'000 sold = 12'962'000, the same
        // as measured. Tank 2 is measured 5'000 ml above its book figure and tank 3 5'000 ml
        // below.
        e2.tanks = {{1, 92, 3'000'000, 0, 20'000, 8'000, 12'962'000, 0.75, 0.75, 0.75, 9720, 2250},
                    {2, 95, 0, 0, 10'000, 0, 7'995'000, 0.79, 0.79, 0.79, 6312},
                    {3, 98, 0, 0, 0, 5'000, 4'990'000, 0.625}};
        // Pump 1's counter moves by 28'500: 20'000 for cash, 8'000 on account and 500 through the
        // measurer. The tank's record leaves the 500 out, so pump and tank output differ by half a
        // litre.
        e2.pumps = {{1, 1, 92, 20'000, 8'000, 500, 0, 1'028'500},
                    {2, 2, 95, 10'000, 0, 0, 0, 2'010'000},
                    {3, 3, 98, 0, 5'000, 0, 0, 3'005'000}};
        Add(At(2, 8), At(2, 20), s2, e2, [](TJournalBuilder& j) {
            // The costs follow the price list of Start(2, 50): 1000 / 20 = 50 for 92, 550 / 10 =
            // 55 for 95 and 300 / 5 = 60 for 98.
            Fuel(j, At(2, 9), 1, 1, 92, 20'000, 1000, 0);
            Fuel(j, At(2, 9, 10), 2, 2, 95, 10'000, 550, kFuelCard);
            Fuel(j, At(2, 9, 20), 3, 3, 98, 5'000, 300, kClientAccount);
            Fuel(j, At(2, 9, 30), 1, 1, 92, 8'000, 400, kOrphanAccount);
            Fuel(j, At(2, 9, 40), 1, 1, 92, 500, 25, 0x10000);  // the measurer: no sale
            // Moves the whole fuel card sale of 9:10 to cash. Old and new quantity and sum are
            // equal, so the shift's totals stay the same while the card row falls to zero and cash
            // gains 10 litres and 550.
            data::TPaymentTypeChangeRec change;
            change.pc = 95;
            change.opt = kFuelCard;
            change.npt = 0;
            change.oqty = change.nqty = 10'000;
            change.ocst = change.ncst = Rub(550);
            j.Append(At(2, 10), change);
            // The receipt has no sum of its own: the report prices it at the 50 in force, 3000 *
            // 50 = 150000. Provider 4 is not in the database, so the row gets a default name. The
            // weight is 3000 * 0.75 = 2250.
            data::TEndProductInputOrOutputRec doc;
            doc.tn = 1;
            doc.pc = 92;
            doc.ord = 1;
            doc.isinp = true;
            doc.prv = 4;
            doc.dn = "ТТН-7";
            doc.dqt = 3'000'000;
            doc.qty = 3'000'000;
            doc.dwt = 2250;
            j.Append(At(2, 11), doc);
            // The same 500 stands in the end record as ctb. The period must show 500 as bank
            // collection, not the two added up to 1000.
            data::TCollectionRec collection;
            collection.sum = Rub(500);
            j.Append(At(2, 12), collection);
        });

        // Shift 3: the price of 92 changes.
        TStartFigures s3 = Start(3, 52);
        // Where the two remainders differ, the first is the measured one and the second the book
        // one: tank 3's book figure is 5'000'000 - 5'000 = 4'995'000, but 4'990'000 was measured.
        s3.tanks = {{1, 92, 12'962'000, 12'962'000}, {2, 95, 7'995'000, 7'990'000}, {3, 98, 4'990'000, 4'995'000}};
        TEndFigures e3;
        e3.rid = 3;
        e3.cash = Rub(520);
        // Carries on from shift 2's closing cash, 1650 + 520 = 2170, and not from the 300 that
        // Start writes for this shift. The period's closing sum must be this one.
        e3.fcr = Rub(2170);
        e3.products = {92, 95, 98};
        // The book leaves 12'962'000 - 10'000 = 12'952'000 ml and 12'950'000 is measured, hence a
        // lack of 2 litres. The book weight 9712.5 equals 12950 * 0.75, so by weight there is
        // neither excess nor lack.
        e3.tanks = {{1, 92, 0, 0, 10'000, 0, 12'950'000, 0.75, 0.75, 0.75, 9712.5},
                    {2, 95, 0, 0, 0, 0, 7'995'000, 0.79, 0.79, 0.79, 6312},
                    {3, 98, 0, 0, 0, 0, 4'990'000, 0.74}};
        // Pumps 2 and 3 have no entry in this end record, yet the period's pump table must still
        // hold all three.
        e3.pumps = {{1, 1, 92, 10'000, 0, 0, 0, 1'038'500}};
        // 520 for 10 litres is the new price of 52, which makes the collector open a second
        // sub-period.
        Add(At(3, 8), At(3, 20), s3, e3, [](TJournalBuilder& j) { Fuel(j, At(3, 9), 1, 1, 92, 10'000, 520, 0); });
    }
};

void FillDb(TStationDb& db)
{
    // The products must be inserted before the updates below, which would otherwise match no row.
    // The sort order differs from the order of the codes on purpose, so a report sorted by code
    // fails the column tests. No provider is added, which the default name for provider 4 relies
    // on.
    db.AddProduct(92, "АИ-92");
    db.AddProduct(95, "АИ-95");
    db.AddProduct(98, "АИ-98");
    // Shown 95, 92, 98.
    db.Db().Exec("UPDATE products SET SortOrder = 2 WHERE ProductCode = 92");
    db.Db().Exec("UPDATE products SET SortOrder = 1 WHERE ProductCode = 95");
    db.Db().Exec("UPDATE products SET SortOrder = 3 WHERE ProductCode = 98");
    db.Db().Exec("INSERT INTO clients (ClientCode, ClientName) VALUES (3, 'ООО Клиент')");
    db.Db().Exec("INSERT INTO accounts (AccountNumber, ClientCode) VALUES (7, 3)");
    db.Db().Exec("INSERT INTO accounts (AccountNumber) VALUES (9)");
}

// Runs the collector to its end on the calling thread. The database must be filled before the
// call, because the names are loaded here. A failure is not checked here: callers look at
// ErrorText().
std::unique_ptr<TMixedDataBuilder> Collect(TMixJournal& j, TStationDb& db, rtl::TDateTime begin, rtl::TDateTime end,
                                           std::vector<TEvRelayRow> relays)
{
    auto b = std::make_unique<TMixedDataBuilder>(nullptr, kJournalStreamVersion, j.b.Stream(), begin, end,
                                                 TMixedLookups::Load(db.Db()));
    // The shifts have to be set before Execute, which finds its records through their positions.
    b->SetRelays(std::move(relays));
    b->Execute();
    return b;
}

// googletest builds a new fixture for each test, so no test sees another's journal or tables.
// builder_ is declared last and so destroyed first, while the stream it was given still exists.
class MixedCollectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FillDb(db_);
        // Shift 1 is passed although it lies before the period: the collector needs its final
        // densities. The assertion below also keeps the test body from running on tables that were
        // not built.
        builder_ = Collect(journal_, db_, At(2, 0), At(4, 0), journal_.relays);
        ASSERT_TRUE(builder_->ErrorText().empty()) << builder_->ErrorText();
    }
    const TMixedTables& T() const { return builder_->Tables(); }

    TStationDb db_;
    TMixJournal journal_;
    std::unique_ptr<TMixedDataBuilder> builder_;
};

TEST_F(MixedCollectorTest, TanksOfThePeriodWithTheDensitiesOfTheShiftBefore)
{
    // A fatal check, since the rows are then taken by index.
    ASSERT_EQ(T().tanks.size(), 3u);
    const TMixTankRow& t1 = T().tanks[0];
    EXPECT_EQ(t1.productName, "АИ-92");
    EXPECT_DOUBLE_EQ(t1.initialBookRemainder, 9990);  // shift 1 changes nothing
    EXPECT_DOUBLE_EQ(t1.initialVolumeRemainder, 9990);
    // No density at shift 2's start: shift 1's final density, 750 kg/m3.
    EXPECT_DOUBLE_EQ(t1.initialWeightRemainder, 9990 * 0.75);
    EXPECT_DOUBLE_EQ(t1.inputVolume, 3000);
    EXPECT_DOUBLE_EQ(t1.inputWeight, 2250);
    EXPECT_DOUBLE_EQ(t1.outputVolume, 38);  // 28 + 10, shift 1's 10 l left out
    EXPECT_DOUBLE_EQ(t1.finalBookRemainder, 9990 + 3000 - 38);
    EXPECT_DOUBLE_EQ(t1.finalVolumeRemainder, 12950);
    // The optional is checked first because reading an empty one is undefined. Lack and excess
    // exclude each other here: 12952 by the book less 12950 measured is a lack of 2.
    ASSERT_TRUE(t1.lack.has_value());
    EXPECT_DOUBLE_EQ(*t1.lack, 2);
    EXPECT_FALSE(t1.excess.has_value());
    EXPECT_DOUBLE_EQ(t1.finalWeightRemainder, 12950 * 0.75);
    EXPECT_DOUBLE_EQ(t1.finalWeightBookRemainder, 9712.5);
    EXPECT_FALSE(t1.weightExcess.has_value());
    EXPECT_FALSE(t1.weightLack.has_value());

    const TMixTankRow& t2 = T().tanks[1];
    // The start's own density (790 kg/m3) and book weight.
    EXPECT_DOUBLE_EQ(t2.initialWeightRemainder, 8000 * 0.79);
    EXPECT_DOUBLE_EQ(t2.initialWeightBookRemainder, 6300);
    ASSERT_TRUE(t2.excess.has_value());
    EXPECT_DOUBLE_EQ(*t2.excess, 5);  // 7 995 measured against 7 990 by the book

    // Tank 3 has no density anywhere until shift 2's end: its initial weight
    // comes from the mean of that end's density and shift 1's (none),
    // weighted by the remainders.
    const TMixTankRow& t3 = T().tanks[2];
    // The missing density enters as 0 and still carries its full weight of 5000, so the mean is
    // about 0.312, half of 0.625, and the initial weight about 1561 kg.
    const double d = (4990 * 0.625 + 5000 * 0.0) / (4990 + 5000);
    EXPECT_NEAR(t3.initialWeightRemainder, d * 5000, 1e-9);
}

TEST_F(MixedCollectorTest, PumpsAndMoney)
{
    ASSERT_EQ(T().pumps.size(), 3u);
    EXPECT_EQ(T().pumps[0].productName, "АИ-92");
    EXPECT_DOUBLE_EQ(T().pumps[0].initialCounter, 1000);
    // The output of 38.5 is 28.5 from shift 2 and 10 from shift 3, the measurer's half litre
    // included.
    EXPECT_DOUBLE_EQ(T().pumps[0].finalCounter, 1038.5);
    EXPECT_DOUBLE_EQ(T().pumps[0].output, 38.5);
    EXPECT_DOUBLE_EQ(T().pumps[0].measurerOutput, 0.5);
    // One row covers the whole period: opening cash from its first shift, closing cash from its
    // last, and the sums between added up, 200 + 2520 - 500 - 50 = 2170.
    ASSERT_EQ(T().money.size(), 1u);
    EXPECT_EQ(T().money[0].initialCashRemainder, Rub(200));  // shift 2's
    EXPECT_EQ(T().money[0].cash, Rub(2520));
    EXPECT_EQ(T().money[0].bankCollection, Rub(500));
    EXPECT_EQ(T().money[0].internalCollection, Rub(50));
    EXPECT_EQ(T().money[0].finalCashRemainder, Rub(2170));
    ASSERT_EQ(T().prodInOut.size(), 1u);
    EXPECT_EQ(T().prodInOut[0].docNo, "ТТН-7");
    EXPECT_EQ(T().prodInOut[0].relayID, 2);
    // The lookup itself returns an empty name for provider 4; the collector puts the numbered
    // default in its place.
    EXPECT_EQ(T().prodInOut[0].providerName, "Поставщик 4");
    EXPECT_EQ(T().prodInOut[0].summ, Rub(150000));  // at the sub-period's price
    ASSERT_EQ(T().collections.size(), 1u);
    EXPECT_EQ(T().collections[0].summ, Rub(500));
}

TEST_F(MixedCollectorTest, TwoSubPeriodsAndTheTotalByPaymentTypeAndProduct)
{
    ASSERT_TRUE(T().realizationShown);
    std::vector<std::string> columns;
    for (const TMixProductColumn& c : T().productColumns)
        columns.push_back(c.name);
    // This order fixes the indexes used below: 0 is 95, 1 is 92 and 2 is 98 in prices, quantity
    // and sum.
    EXPECT_EQ(columns, (std::vector<std::string>{"АИ-95", "АИ-92", "АИ-98"}));

    ASSERT_EQ(T().productOutput.size(), 3u);
    // The sub-periods are bounded by the opening and closing times of their shifts, not by the
    // midnight bounds passed to the collector. Only the first title carries the full heading.
    EXPECT_EQ(T().productOutput[0].periodTitle, "Сводный отчёт по реализации с " + rtl::DateTimeToStr(At(2, 8)) +
                                                    " по " + rtl::DateTimeToStr(At(2, 20)));
    EXPECT_EQ(T().productOutput[1].periodTitle,
              "с " + rtl::DateTimeToStr(At(3, 8)) + " по " + rtl::DateTimeToStr(At(3, 20)));
    EXPECT_EQ(T().productOutput[2].periodTitle, "Итого по реализации");
    EXPECT_EQ(T().productOutput[0].prices[1], Rub(50));
    EXPECT_EQ(T().productOutput[1].prices[1], Rub(52));
    EXPECT_EQ(T().productOutput[1].prices[0], Rub(55));
    // The total spans the prices 50 and 52, so it has none to show for 92.
    EXPECT_FALSE(T().productOutput[2].prices[1].has_value());

    // (period, payment type) -> litres per column 95, 92, 98.
    struct TCase {
        int periodNo;
        std::int32_t type;
        std::vector<double> litres;
        double cashLitres;
    };
    const TCase cases[] = {
        {0, 0, {10, 20, 0}, 30},  // the fuel card's 10 l moved into cash
        {0, kListColumn, {0, 8, 5}, 0},
        {0, kCardColumn, {0, 0, 0}, 0},
        {1, 0, {0, 10, 0}, 10},
        {1, kListColumn, {0, 0, 0}, 0},
        {1, kCardColumn, {0, 0, 0}, 0},
        {2, 0, {10, 30, 0}, 40},
        {2, kListColumn, {0, 8, 5}, 0},
        {2, kCardColumn, {0, 0, 0}, 0},
    };
    // Rows come in threes, cash, lists, cards, and a kind without sales keeps its zero row. The
    // index is therefore periodNo * 3 plus the kind, and row 6 is the total's cash row.
    ASSERT_EQ(T().paymentOutput.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const TCase& c = cases[i];
        const TMixPaymentOutputRow& r = T().paymentOutput[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(r.periodNo, c.periodNo);
        EXPECT_EQ(r.paymentType, c.type);
        // At this stage the title is just the type's number as text.
        EXPECT_EQ(r.paymentTitle, std::to_string(c.type));
        EXPECT_EQ(r.quantity, c.litres);
        EXPECT_DOUBLE_EQ(r.totalCashQuantity, c.cashLitres);
    }
    EXPECT_EQ(T().paymentOutput[0].sum, (std::vector<Currency>{Rub(550), Rub(1000), Rub(0)}));
    // 550 + 1000 from shift 2 and 520 from shift 3.
    EXPECT_EQ(T().paymentOutput[6].totalSum, Rub(2070));
}

TEST_F(MixedCollectorTest, ClientsOfTheAccountLists)
{
    ASSERT_TRUE(T().clientsShown);
    // Only products sold on account get a column here: 95 went to the fuel card and then to cash,
    // so it has none, and index 1 is 98.
    ASSERT_EQ(T().clientColumns.size(), 2u);
    EXPECT_EQ(T().clientColumns[0].name, "АИ-92");
    EXPECT_EQ(T().clientColumns[1].name, "АИ-98");
    ASSERT_EQ(T().clients.size(), 2u);
    // The orphan account's sale: 8 litres of 92 and nothing of 98.
    EXPECT_EQ(T().clients[0].name, "Неизвестный клиент");
    EXPECT_EQ(T().clients[0].quantity, (std::vector<double>{8, 0}));
    EXPECT_EQ(T().clients[1].name, "ООО Клиент");
    EXPECT_EQ(T().clients[1].sum, (std::vector<Currency>{Rub(0), Rub(300)}));
    EXPECT_DOUBLE_EQ(T().clients[1].totalQuantity, 5);
}

TEST(MixedCollector, NoSalesHideTheRealizationAndClientPages)
{
    TStationDb db;
    FillDb(db);
    TJournalBuilder b;
    // A shift without a body has only its start and end records. They still yield a money row,
    // while the two sales pages have nothing to show.
    std::vector<TEvRelayRow> relays = {b.Shift(1, At(2, 8), At(2, 20))};
    TMixedDataBuilder builder(nullptr, kJournalStreamVersion, b.Stream(), At(2, 0), At(3, 0),
                              TMixedLookups::Load(db.Db()));
    builder.SetRelays(relays);
    builder.Execute();
    EXPECT_FALSE(builder.Tables().realizationShown);
    EXPECT_FALSE(builder.Tables().clientsShown);
    EXPECT_EQ(builder.Tables().money.size(), 1u);
}

TEST(MixedCollector, ACancelledReplayBuildsNoTables)
{
    TStationDb db;
    FillDb(db);
    TMixJournal j;
    TMixedDataBuilder builder(nullptr, kJournalStreamVersion, j.b.Stream(), At(2, 0), At(4, 0),
                              TMixedLookups::Load(db.Db()));
    builder.SetRelays(j.relays);
    // The stop is requested before Execute, so the outcome does not depend on timing. The journal
    // does hold sales, so the empty tables come from the cancel and not from missing data.
    builder.Terminate();
    builder.Execute();
    EXPECT_TRUE(builder.Tables().tanks.empty());
    EXPECT_TRUE(builder.Tables().money.empty());
    EXPECT_FALSE(builder.Tables().realizationShown);
}

TEST(MixedCollector, AShiftWithoutItsEndRecordGoesOnWithTheNext)
{
    TStationDb db;
    FillDb(db);
    TMixJournal j;
    // A last shift still open, listed first: replayed to the journal's end,
    // then the other shifts each once.
    const TEvRelayRow open = j.b.Shift(4, At(4, 8), At(4, 20), [](TJournalBuilder& b) {
        Fuel(b, At(4, 9), 1, 1, 92, 1'000, 52, 0);
    }, false);
    // The order is the point of the test: after reading to the end of the stream, the collector
    // has to go back to shift 1's position. Without that no end record of shifts 1 to 3 would be
    // met and the count would be 0 instead of 3.
    std::vector<TEvRelayRow> relays = {open};
    relays.insert(relays.end(), j.relays.begin(), j.relays.end());
    auto builder = Collect(j, db, At(1, 0), At(5, 0), relays);
    EXPECT_TRUE(builder->ErrorText().empty());
    EXPECT_EQ(builder->RelayEndCount(), 3);
    ASSERT_TRUE(builder->Tables().realizationShown);
}

TEST(MixedLookups, NamesAndTheirDefaults)
{
    TStationDb db;
    FillDb(db);
    const TMixedLookups l = TMixedLookups::Load(db.Db());
    struct TCase {
        std::int32_t client;
        const char* name;
    };
    // A positive code missing from the table is shown with its number; -1, which ClientOfAccount
    // returns when there is no client, and 0 share the unknown name.
    const TCase cases[] = {{3, "ООО Клиент"}, {8, "Клиент 8"}, {-1, "Неизвестный клиент"}, {0, "Неизвестный клиент"}};
    for (const TCase& c : cases)
        EXPECT_EQ(l.ClientName(c.client), c.name) << c.client;
    EXPECT_EQ(l.ClientOfAccount(7), 3);
    // An account without a client and an account that does not exist give the same -1.
    EXPECT_EQ(l.ClientOfAccount(9), -1);
    EXPECT_EQ(l.ClientOfAccount(10), -1);
    EXPECT_EQ(l.ProviderName(4), "");
}

TEST(ProductRenderer, SortOrderThenNameAndLateProductsLast)
{
    TProductRenderer r;
    // Added out of order on purpose. Product 3 leads by its sort order 1, the others share 2 and
    // go by name, and the two equal names keep the order in which they were added.
    r.Add(1, "Б", 2);
    r.Add(2, "А", 2);
    r.Add(3, "В", 1);
    r.Add(4, "", 2);
    r.Add(5, "А", 2);  // equal to an entry: after it
    EXPECT_EQ(r.IndexOf(3), 0u);
    EXPECT_EQ(r.IndexOf(2), 1u);
    EXPECT_EQ(r.IndexOf(5), 2u);
    EXPECT_EQ(r.IndexOf(1), 3u);
    EXPECT_EQ(r.NameOf(4), "НП 4");
    EXPECT_EQ(r.IndexOf(4), 4u);
    // Product 77 was never added. It gets a default name and a place after the five known ones, so
    // a product met only in the journal still finds a column.
    EXPECT_EQ(r.NameOf(77), "НП 77");
    EXPECT_EQ(r.IndexOf(77), 5u);
}

TEST(Density, NormalisedAndValid)
{
    // 750 is taken as kg/m3 and divided by 1000, while 100 is left as it is. The journal above
    // uses both units, so densities have to pass through this before they are multiplied by
    // litres.
    EXPECT_DOUBLE_EQ(NormalisedDensity(750), 0.75);
    EXPECT_DOUBLE_EQ(NormalisedDensity(0.75), 0.75);
    EXPECT_DOUBLE_EQ(NormalisedDensity(100), 100);
    // The limit itself is excluded: 0.0001 is already no density.
    EXPECT_TRUE(ValidDensity(0.0002));
    EXPECT_FALSE(ValidDensity(0.0001));
    EXPECT_FALSE(ValidDensity(0));
}

// ---- the generated layout ----

// The names and places of a band tree's views.
void Views(const report::TDataBand& d, std::vector<std::pair<std::string, std::int32_t>>& out)
{
    // Collects one band's named objects. Duplicates are kept, so a column generated twice shows up
    // as an extra entry when the lists are compared.
    const std::function<void(const report::TBand&)> band = [&](const report::TBand& b) {
        for (const report::TReportObject& o : b.objects)
            if (!o.name.empty())
                out.emplace_back(o.name, o.left);
    };
    band(d.band);
    if (d.header)
        band(*d.header);
    if (d.footer)
        band(*d.footer);
    for (const report::TDataBand& x : d.details)
        Views(x, out);
}

// Searches the top-level bands only. The pointer leads into t, so the template must outlive it;
// nullptr means the page was left out.
const report::TDataBand* Page(const report::TReportTemplate& t, const std::string& name)
{
    for (const report::TDataBand& d : t.masters)
        if (d.band.name == name)
            return &d;
    return nullptr;
}

TEST_F(MixedCollectorTest, ThreeProductsGiveThreeColumnGroupsTheSameOnEveryRun)
{
    // The layout has to be registered before ResolveTemplate can find it by name.
    RegisterMixedReportLayout();
    const report::TReportTemplate base = report::ResolveTemplate({}, kMixedReportName).tmpl;
    const report::TReportTemplate once = BuildMixedLayout(base, T());
    // A layout that already holds generated columns gets the same ones.
    const report::TReportTemplate twice = BuildMixedLayout(once, T());
    for (const report::TReportTemplate* layout : {&once, &twice}) {
        const report::TDataBand* page = Page(*layout, "ProductOutput");
        ASSERT_NE(page, nullptr);
        std::vector<std::pair<std::string, std::int32_t>> views;
        Views(*page, views);
        std::sort(views.begin(), views.end());
        // Groups are 360 wide from 400, with the sum 180 to the right of the quantity: product 1
        // stands at 760 and 940. The totals take the next place, 400 + 3 * 360 = 1480, and their
        // sums 1660.
        const std::vector<std::pair<std::string, std::int32_t>> expected = {
            {"ProductName0", 400},  {"ProductName1", 760},  {"ProductName2", 1120}, {"ProductOutputTotal", 1480},
            {"ProductPrice0", 400}, {"ProductPrice1", 760}, {"ProductPrice2", 1120}, {"Quantity0", 400},
            {"Quantity1", 760},     {"Quantity2", 1120},    {"Sum0", 580},           {"Sum1", 940},
            {"Sum2", 1300},         {"TotalCashQuantity", 1480}, {"TotalCashSum", 1660},
            {"TotalPaymentQuantity", 1480}, {"TotalPaymentSum", 1660},
            {"TotalProductCashQuantity0", 400}, {"TotalProductCashQuantity1", 760},
            {"TotalProductCashQuantity2", 1120}, {"TotalProductCashSum0", 580}, {"TotalProductCashSum1", 940},
            {"TotalProductCashSum2", 1300}, {"TotalProductQuantity0", 400}, {"TotalProductQuantity1", 760},
            {"TotalProductQuantity2", 1120}, {"TotalProductSum0", 580}, {"TotalProductSum1", 940},
            {"TotalProductSum2", 1300}, {"TotalQuantity", 1480}, {"TotalSum", 1660}};
        std::vector<std::pair<std::string, std::int32_t>> sortedExpected = expected;
        std::sort(sortedExpected.begin(), sortedExpected.end());
        EXPECT_EQ(views, sortedExpected);
        const report::TDataBand* clients = Page(*layout, "Clients");
        ASSERT_NE(clients, nullptr);
        std::vector<std::pair<std::string, std::int32_t>> clientViews;
        Views(*clients, clientViews);
        // rfind with position 0 is a prefix test. Two matches are expected, one for each product
        // sold on account.
        EXPECT_EQ(std::count_if(clientViews.begin(), clientViews.end(),
                                [](const auto& v) { return v.first.rfind("CQuantity", 0) == 0; }),
                  2);
    }
}

TEST(MixedLayout, PagesWithoutDataAreLeftOut)
{
    RegisterMixedReportLayout();
    const report::TReportTemplate base = report::ResolveTemplate({}, kMixedReportName).tmpl;
    // Tables that no collector has filled, so neither sales page is marked as shown.
    TMixedTables tables;
    const report::TReportTemplate layout = BuildMixedLayout(base, tables);
    EXPECT_EQ(Page(layout, "ProductOutput"), nullptr);
    EXPECT_EQ(Page(layout, "Clients"), nullptr);
    EXPECT_NE(Page(layout, "Tanks"), nullptr);
    // The base template must keep its page: BuildMixedLayout returns a changed copy, and a later
    // report with sales starts from the same base.
    EXPECT_NE(Page(base, "ProductOutput"), nullptr);
}

// ---- the report operation ----

class MixedReportOperationTest : public testing::TReportOperationTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, then the data, and Start comes last because it takes
        // over the host with the database pointer already in it.
        TReportOperationTest::SetUp();
        FillDb(db_);
        db_.SetNames("АЗС 7", "ООО Ромашка");
        // Here the shifts are not handed over directly: the operation finds them through
        // ev_relays, so their positions must match journal_'s stream.
        for (const TEvRelayRow& r : journal_.relays)
            db_.AddRelay(r);
        chooseAll_ = true;
        TEvReportsHost host = ScriptedHost();
        host.db = &db_.Db();
        Start(std::move(host));
    }
    void Run(rtl::TDateTime begin, rtl::TDateTime end)
    {
        MakeMixedReport(*reports_, PeriodOf(journal_.b.Stream(), begin, end), PeriodText(begin, end));
    }

    TMixJournal journal_;
    TStationDb db_;
    // The inner lambda fetches the database when it is called. db_ is declared before this member,
    // so it is built earlier and destroyed later.
    TRudFrFunctionLibrary functions_{[this] {
        TRudReportServices services;
        services.stationDb = [this] { return &db_.Db(); };
        return services;
    }()};
};

TEST_F(MixedReportOperationTest, TheRealizationPageShowsBothSubPeriodsAndTheTotal)
{
    // The report's functions are registered just around the run, so that the registration does not
    // carry over into another test.
    functions_.Register();
    Run(At(2, 0), At(4, 0));
    functions_.Unregister();
    EXPECT_EQ(choosers_, 1);
    ASSERT_EQ(titles_.size(), 1u);
    // A TDateTime counts days, so this is one millisecond. The period printed runs from the first
    // shift's opening to the last one's closing, widened by this much on both sides, instead of
    // the bounds asked for.
    const double ms = 1.0 / 86400000;
    EXPECT_EQ(titles_[0], "Отчет по сменам за <b>" + PeriodText(At(2, 8) - ms, At(3, 20) + ms) + "</b>");
    ASSERT_EQ(output_.output->shown.size(), 1u);
    EXPECT_TRUE(Holds(0, "Отчёт по АЗС 7 ООО Ромашка за " + PeriodText(At(2, 8) - ms, At(3, 20) + ms)));
    for (const char* page : {"Резервуары:", "Колонки:", "Реализации:", "Инкассации", "Движение денег:", "Ведомости:"})
        EXPECT_TRUE(Holds(0, page)) << page;
    EXPECT_TRUE(Holds(0, "Сводный отчёт по реализации с " + rtl::DateTimeToStr(At(2, 8)) + " по " +
                             rtl::DateTimeToStr(At(2, 20))));
    EXPECT_TRUE(Holds(0, "с " + rtl::DateTimeToStr(At(3, 8)) + " по " + rtl::DateTimeToStr(At(3, 20))));
    EXPECT_TRUE(Holds(0, "Итого по реализации"));
    EXPECT_TRUE(Holds(0, "Неизвестный клиент"));
    EXPECT_TRUE(Holds(0, "ООО Клиент"));
    EXPECT_TRUE(Holds(0, "ТТН-7"));
    // The three column groups, the total's price row empty.
    const std::vector<std::string> texts = Texts(0);
    // Three block headings, the tank, the pump, the receipt and the client column.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "АИ-92"), 3 + 1 + 1 + 1 + 1);
    // The price 52 belongs to the second block alone; a second match would mean the total had
    // printed a price.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "52,00"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Всего по оплате"), 3);
    // The total block's cash row and its cash total; with the lists 2770.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "2070,00"), 2);
    // 2070 in cash plus the list sales of 400 and 300.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "2770,00"), 1);
}

TEST_F(MixedReportOperationTest, TwoRunsPrintTheSame)
{
    functions_.Register();
    Run(At(2, 0), At(4, 0));
    // The second run must start from the same base layout and empty tables; anything kept from the
    // first would show as extra columns or a second receipt row.
    Run(At(2, 0), At(4, 0));
    functions_.Unregister();
    ASSERT_EQ(output_.output->shown.size(), 2u);
    EXPECT_EQ(Texts(0), Texts(1));
    const std::vector<std::string> texts = Texts(1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "ТТН-7"), 1);
}

TEST_F(MixedReportOperationTest, ACancelPrintsNothing)
{
    cancelWait_ = true;
    Run(At(2, 0), At(4, 0));
    // A title was recorded, so the run got past finding its shifts before the cancel stopped it.
    EXPECT_EQ(titles_.size(), 1u);
    EXPECT_TRUE(output_.output->shown.empty());
}

TEST_F(MixedReportOperationTest, APeriodWithoutShiftsOnlyInforms)
{
    // The last shift closes on day 3. The empty titles_ below shows that the operation stops at
    // the message, before the step at which a cancelled run still records a title.
    Run(At(10, 0), At(11, 0));
    EXPECT_EQ(infos_, std::vector<std::string>{"Информация: В указанном периоде нет данных для формирования отчёта"});
    EXPECT_TRUE(titles_.empty());
    EXPECT_TRUE(output_.output->shown.empty());
}

}  // namespace
}  // namespace station::ev::mixed_test
