// The fuel sale lists: sales of a shift with their later payment changes
// and overflow deletions, the lookups, the payment names, and the shift and
// period lists as printed pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/events/event_enumeration.h"
#include "data/events/payment_types.h"
#include "data/events/pump_correction_records.h"
#include "data/report/tests/recording_output.h"
#include "station/evview/fuel_sale_report.h"
#include "station/evview/tests/journal_fixture.h"

namespace station::ev {
namespace {

using testing::At;
using testing::TJournalBuilder;
using testing::TStationDb;

// Builds small journals in memory, runs the fuel sale list code over them and compares the outcome
// with rows, names and page text written out by hand. Sale, Change and Deletion append one record
// each to a TJournalBuilder; the scan test reads that stream back through an enumeration and
// reduces the rows to TSaleKey. The station tables have to be filled before the lookups are loaded
// from them, and the stream has to stand at the first wanted record before it is read. The
// printing test goes on to the finished pages and searches them as plain text.
constexpr std::int32_t kCard = 0x40000005;
constexpr std::int32_t kAccount = 0x20000000 | 77;

// The quantity goes in as millilitres and the cost is worked out from it: 2500 ml at 50 a litre
// gives 125. Pump and product are not looked up here, so a case may use numbers the station tables
// do not have.
std::int64_t Sale(TJournalBuilder& j, rtl::TDateTime t, std::uint8_t pump, std::uint8_t product, std::int32_t ml,
                  double price, std::int32_t pt, std::uint32_t nr, const std::string& card = "")
{
    data::TOutputRec rec;
    rec.pumpNo = pump;
    rec.tankNo = 1;
    rec.productCode = product;
    rec.quantity = ml;
    rec.price = rtl::Currency::FromDouble(price);
    rec.cost = rtl::Currency::FromDouble(price * ml / 1000.0);
    rec.paymentType = pt;
    rec.nr = nr;
    rec.cn = card;
    return j.Append(t, rec);
}

// The third argument has to be the number given to Sale for the change to find its target: below,
// 1 finds the first sale and 7 finds none.
void Change(TJournalBuilder& j, rtl::TDateTime t, std::int32_t rn, std::int32_t npt, std::int32_t nqty, double price)
{
    data::TPaymentTypeChangeRec rec;
    rec.rn = rn;
    rec.pn = 1;
    rec.npt = npt;
    rec.oqty = nqty;
    rec.nqty = nqty;
    rec.prc = rtl::Currency::FromDouble(price);
    j.Append(t, rec);
}

// The record holds no sale number. What it offers for finding a sale is the pump, fixed at 1 here,
// the payment type and the quantity in millilitres.
void Deletion(TJournalBuilder& j, rtl::TDateTime t, std::int32_t pt, std::int32_t qty)
{
    data::TOverflowDeletionRec rec;
    rec.pumpNo = 1;
    rec.pt = pt;
    rec.qty = qty;
    j.Append(t, rec);
}

// The part of a row that the cases compare. Price, cost and card number are not in it, so a case
// does not notice them, not even the 51 passed to Change. Quantities are litres compared exactly,
// which holds because 5500 / 1000 and the like give the same double as the literal 5.5.
struct TSaleKey {
    std::int64_t no;
    std::int32_t side;
    std::int32_t pt;
    std::string product;
    double qty;
    bool operator==(const TSaleKey&) const = default;
};
// gtest finds this through the namespace of the type and prints both lists with it when they
// differ.
std::ostream& operator<<(std::ostream& os, const TSaleKey& k)
{
    return os << "{" << k.no << ", " << k.side << ", " << k.pt << ", " << k.product << ", " << k.qty << "}";
}

// Keeps the order of the rows, so comparing the keys also checks that the list follows the
// journal.
std::vector<TSaleKey> Keys(const std::vector<TFuelSaleRow>& rows)
{
    std::vector<TSaleKey> keys;
    for (const auto& r : rows)
        keys.push_back({r.sellRecNo, r.pumpSideNumber, r.paymentType, r.productName, r.qty});
    return keys;
}

TEST(FuelSaleList, SalesWithTheirChangesAndDeletions)
{
    struct Case {
        const char* name;
        // Called when the shift start is already in the journal, so a body adds only what happens
        // inside shift 31.
        std::function<void(TJournalBuilder&)> body;
        bool byCard;
        std::vector<TSaleKey> expected;
    };
    const Case cases[] = {
        {"plain sales", [](TJournalBuilder& j) {
             Sale(j, At(1, 9), 1, 92, 10000, 50, 0, 1);
             Sale(j, At(1, 10), 2, 95, 5500, 55, kCard, 2, "1234");
         }, false, {{1, 11, 0, "АИ-92", 10}, {2, 12, kCard, "АИ-95", 5.5}}},
        {"by card keeps card and LNR sales", [](TJournalBuilder& j) {
             Sale(j, At(1, 9), 1, 92, 10000, 50, 0, 1);
             Sale(j, At(1, 10), 2, 95, 5500, 55, kCard, 2, "1234");
             Sale(j, At(1, 11), 1, 92, 3000, 50, data::kLnrPayment, 3);
         }, true, {{2, 12, kCard, "АИ-95", 5.5}, {3, 11, data::kLnrPayment, "АИ-92", 3}}},
        {"technological sales are left out", [](TJournalBuilder& j) {
             // This sale drops out although the list is not limited to cards; the remaining row
             // keeps its own number 2 and is not renumbered.
             Sale(j, At(1, 9), 1, 92, 10000, 50, data::kMeasurerPayment, 1);
             Sale(j, At(1, 10), 1, 92, 2000, 50, 0, 2);
         }, false, {{2, 11, 0, "АИ-92", 2}}},
        {"a card sale changed to cash stays in the card list", [](TJournalBuilder& j) {
             // Membership is decided by the payment type at the time of the sale. The card sale of
             // 10 litres enters the list, then the change turns that row into type 0 with 9
             // litres. Filtering after the changes were applied would lose it.
             Sale(j, At(1, 9), 1, 92, 10000, 50, kCard, 1, "77");
             Change(j, At(1, 10), 1, 0, 9000, 51);
         }, true, {{1, 11, 0, "АИ-92", 9}}},
        {"a change of a sale not in the list changes nothing", [](TJournalBuilder& j) {
             Sale(j, At(1, 9), 1, 92, 10000, 50, 0, 1);
             Change(j, At(1, 10), 7, kCard, 1000, 1);
         }, false, {{1, 11, 0, "АИ-92", 10}}},
        {"an overflow deletion removes exactly one matching row", [](TJournalBuilder& j) {
             // Sales 1 and 3 both fit the deletion in type and quantity, sale 2 differs in type.
             // The earlier one goes and sale 3 stays; taking out all that fit would leave sale 2
             // alone.
             Sale(j, At(1, 9), 1, 92, 4000, 50, 0, 1);
             Sale(j, At(1, 9, 5), 1, 92, 4000, 50, kCard, 2);
             Sale(j, At(1, 9, 10), 1, 92, 4000, 50, 0, 3);
             Deletion(j, At(1, 10), 0, 4000);
         }, false, {{2, 11, kCard, "АИ-92", 4}, {3, 11, 0, "АИ-92", 4}}},
        {"a deletion of another quantity removes nothing", [](TJournalBuilder& j) {
             // One millilitre of difference is enough for no match: there is no tolerance on the
             // quantity.
             Sale(j, At(1, 9), 1, 92, 4000, 50, 0, 1);
             Deletion(j, At(1, 10), 0, 4001);
         }, false, {{1, 11, 0, "АИ-92", 4}}},
        {"unknown pump and product", [](TJournalBuilder& j) {
             // Pump 40 lies above the highest number in the pumps table, 4, and gets side -1. Pump
             // 3 of the next sale falls into the gap between 2 and 4 and gets side 0. A product
             // without a row gives an empty name, and both sales stay in the list.
             Sale(j, At(1, 9), 40, 77, 1000, 50, 0, 1);
             Sale(j, At(1, 9), 3, 92, 1000, 50, 0, 2);
         }, false, {{1, -1, 0, "", 1}, {2, 0, 0, "АИ-92", 1}}},
    };
    TStationDb st;
    st.AddProduct(92, "АИ-92");
    st.AddProduct(95, "АИ-95");
    st.Db().Exec("INSERT INTO pumps (PumpNo, SideNumber) VALUES (1, 11), (2, 12), (4, 14)");
    // Loaded once, after the tables are filled, and shared by the cases; none of them writes to
    // the database.
    const TFuelSaleLookups lookups = LoadFuelSaleLookups(st.Db());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built without the file head, so the shift start is the first thing in the stream.
        TJournalBuilder j(false);
        j.StartShift(At(1, 8), 31);
        c.body(j);
        // Records are read from where the stream stands, so it is taken back to the start after
        // the writing.
        j.Stream().SetPosition(0);
        data::TSimpleEventStreamEnumeration records(&j.Stream(), true, j.Size(), kJournalStreamVersion);
        std::vector<TFuelSaleRow> rows;
        const TFuelSaleShift shift = ScanFuelSales(records, lookups, c.byCard, 0, rows);
        EXPECT_EQ(Keys(rows), c.expected);
        EXPECT_EQ(shift.number, 31);
        EXPECT_EQ(shift.openTime.Value(), At(1, 8).Value());
    }
}

TEST(FuelSaleList, PaymentNames)
{
    TStationDb st;
    st.Db().Exec("INSERT INTO clients (ClientCode, ClientName) VALUES (5, 'ООО Нефть'), (6, '')");
    st.Db().Exec("INSERT INTO accounts (AccountNumber, ClientCode) VALUES (77, 5), (78, 6)");
    // Puts the number into its answer, so a case shows both that the callback was asked and with
    // which type.
    const auto station = [](std::int32_t pt) { return "тип " + std::to_string(pt); };
    struct Case {
        std::int32_t pt;
        const char* expected;
    };
    // Types without the 0x20000000 bit go to the callback whole, which is why kCard shows as
    // 1073741829. With the bit set, the rest is an account number: 77 leads through accounts to
    // client 5 and the client's name. Account 78 shows its client by number, and 79, which has no
    // row, ends up with client number 0.
    const Case cases[] = {
        {0, "тип 0"},
        {kCard, "тип 1073741829"},
        {0x20000000 | 77, "ООО Нефть, Счет №77"},
        {0x20000000 | 78, "Клиент №6, Счет №78"},
        {0x20000000 | 79, "Клиент №0, Счет №79"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FuelSalePaymentName(st.Db(), c.pt, station), c.expected) << c.pt;
}

// Ends each line with a newline, so text that is broken over two lines, such as a date above its
// time, can be searched for as one string with the break inside.
std::string AllText(const report::testing::TRecordingOutput& out)
{
    std::string all;
    for (const auto& shown : out.shown)
        for (const auto& page : shown.pages)
            for (const auto& line : page)
                all += line + "\n";
    return all;
}

TEST(FuelSaleList, ShiftAndPeriodListsArePrinted)
{
    TStationDb st;
    st.AddProduct(92, "АИ-92");
    st.Db().Exec("INSERT INTO pumps (PumpNo, SideNumber) VALUES (1, 11)");
    st.Db().Exec("UPDATE afscfg SET Name = 'АЗС №5'");
    TJournalBuilder j;
    // Shift hands back the times and positions of the shift; no index run takes place in this
    // test, so they are inserted into ev_relays by hand below.
    const TEvRelayRow first = j.Shift(1, At(1, 8), At(1, 20), [](TJournalBuilder& b) {
        Sale(b, At(1, 9), 1, 92, 10000, 50, 0, 1);
        Sale(b, At(1, 10), 1, 92, 2500, 50, kCard, 2, "CARD-9");
    });
    const TEvRelayRow second = j.Shift(2, At(2, 8), At(2, 20), [](TJournalBuilder& b) {
        Sale(b, At(2, 9), 1, 92, 4000, 50, 0, 1);
    });
    // The current shift, still open.
    const TEvRelayRow current = j.Shift(3, At(3, 8), At(3, 20), [](TJournalBuilder& b) {
        Sale(b, At(3, 9), 1, 92, 1000, 50, kCard, 1, "CARD-3");
    }, false);
    for (const TEvRelayRow& r : {first, second})
        st.Db().Exec("INSERT INTO ev_relays VALUES (?, ?, ?, ?, ?)",
                     {rtl::Variant(r.openTime), rtl::Variant(r.openFPos), rtl::Variant(r.closeTime),
                      rtl::Variant(r.closeFPos), rtl::Variant(r.relayId)});
    // Leaves CloseTime and CloseFPos null, which is how a shift that is still open stands in the
    // table.
    st.Db().Exec("INSERT INTO ev_relays (OpenTime, OpenFPos, RelayID) VALUES (?, ?, 3)",
                 {rtl::Variant(current.openTime), rtl::Variant(current.openFPos)});
    TEvReportsHost host;
    host.db = &st.Db();
    TevReports reports(host);
    const auto station = [](std::int32_t pt) { return pt == 0 ? std::string("Наличные") : std::string("Карта"); };

    {
        report::testing::TRecordingOutputScope output;
        // Confines the reading to the first shift: it starts at the shift's opening and covers
        // closeFPos - openFPos bytes, so the 4 litres of the second shift cannot get into the
        // totals.
        j.Stream().SetPosition(first.openFPos);
        data::TSimpleEventStreamEnumeration records(&j.Stream(), true, first.closeFPos - first.openFPos,
                                                    kJournalStreamVersion);
        MakeFuelSellReport(reports, records, false, station);
        const std::string all = AllText(*output.output);
        // The totals are 10 + 2.5 = 12.5 litres and 12.5 * 50 = 625. The payment words come from
        // the callback above, not from the database.
        for (const char* expected : {"Отпуск НП на АЗС №5 за смену №1 от '01.12.26 08:00'", "Дата/время", "Оплата",
                                     "ТРК", "НП", "Цена", "Доза", "Сумма", "01.12.26\n09:00", "Наличные", "Карта",
                                     "12,50", "625,00", "ИТОГО", "стр. 1"})
            EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
        EXPECT_EQ(all.find("№ Карты"), std::string::npos);
    }
    {
        report::testing::TRecordingOutputScope output;
        TEvReportPeriod period;
        period.stream = &j.Stream();
        period.begin = At(1, 0);
        period.end = At(3, 23);
        // Given the id 3, the list takes in the open shift as well: 2.5 litres on CARD-9 and 1
        // litre on CARD-3 make 3,50, while the cash sales of 10 and 4 litres stay out.
        MakeFuelSellPeriodReport(reports, period, "01.12.26 - 03.12.26", true, 3, station);
        const std::string all = AllText(*output.output);
        for (const char* expected : {"Отчёт по отпуску НП по картам на АЗС №5 за 01.12.26 - 03.12.26", "№ Карты",
                                     "CARD-9", "CARD-3", "3,50"})
            EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
        EXPECT_EQ(all.find("Наличные"), std::string::npos);
    }
    {
        // Without the current shift's id only the closed shifts are read.
        report::testing::TRecordingOutputScope output;
        TEvReportPeriod period;
        period.stream = &j.Stream();
        period.begin = At(1, 0);
        period.end = At(3, 23);
        MakeFuelSellPeriodReport(reports, period, "p", false, -1, station);
        const std::string all = AllText(*output.output);
        // The total is what tells whether the open shift was read: its one litre would make it
        // 17,50.
        EXPECT_NE(all.find("16,50"), std::string::npos) << all;  // 10 + 2.5 + 4 litres
        EXPECT_EQ(all.find("CARD-3"), std::string::npos);
    }
}

}  // namespace
}  // namespace station::ev
