// The printer with database lookups: what each of the nine lookups reads
// and what it makes of a missing or empty name, one read per code per
// printer (against a source that counts its reads), failures not cached,
// and the station's own source over a station database.
#include "station/evview/rud_record_printer.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data/db/desk_db_adapter.h"
#include "data/events/pump_records.h"
#include "data/events/tank_records.h"
#include "platform/rtl/exceptions.h"
#include "record_samples.h"

namespace station::ev {
namespace {

using testing::PrintText;

// A station store in memory that counts every read by table and condition.
class TCountingSource final : public IRecordNameSource {
public:
    // table -> condition -> value; an absent entry reads as null.
    std::map<std::string, std::map<std::string, rtl::Variant>> station;
    // Kept apart from the station rows, so a lookup that asks the wrong store finds no row and
    // falls back to its code or placeholder.
    std::map<std::string, std::map<std::string, rtl::Variant>> shop;
    // Only reported through ShopInitialised; ShopValue answers from the rows whatever this says. A
    // printer that skipped the question would therefore still get a name and be caught by the
    // test.
    bool shopReady = true;
    // Reads of this table fail while set.
    std::string failing;
    // The key does not say which store was read. Payment names are counted here as "payment:" plus
    // the code.
    std::map<std::string, int> reads;  // "table:condition"
    // Payment names leave no entry here, which is why their case in the table below has an empty
    // field.
    std::vector<std::string> fields;   // "table.field" of each read

    rtl::Variant StationValue(std::string_view table, std::string_view field, std::string_view where) override
    {
        return Read(station, table, field, where);
    }
    bool ShopInitialised() override { return shopReady; }
    rtl::Variant ShopValue(std::string_view table, std::string_view field, std::string_view where) override
    {
        return Read(shop, table, field, where);
    }
    // Answers with a text computed from the code, so it needs no rows and cannot be null.
    std::string PaymentTypeName(std::int32_t code) override
    {
        ++reads["payment:" + std::to_string(code)];
        return "оплата " + std::to_string(code);
    }
    // Looks the key up with find, so asking about a read that did not happen gives 0 and adds no
    // entry to the counts.
    int Reads(const std::string& key) const
    {
        auto it = reads.find(key);
        return it == reads.end() ? 0 : it->second;
    }

private:
    // Serves both stores. The read is counted and its field logged before the failure check, so a
    // read that throws still counts as one; the failed-read test relies on that when it expects 2.
    rtl::Variant Read(std::map<std::string, std::map<std::string, rtl::Variant>>& store, std::string_view table,
                      std::string_view field, std::string_view where)
    {
        const std::string t(table);
        ++reads[t + ":" + std::string(where)];
        fields.push_back(t + "." + std::string(field));
        if (t == failing) throw rtl::Exception("база недоступна");
        // operator[] adds an empty table when the name is unknown, so a missing table and a
        // missing row both end as null. The condition is compared as plain text: "ProductCode=95"
        // must match to the character.
        auto it = store[t].find(std::string(where));
        return it == store[t].end() ? rtl::Variant::Null() : it->second;
    }
};

// Separates two kinds of missing name: a null value (no row) and a row holding an empty text.
// Operators and wares fall back to the code for both, while a client falls back to "<Клиент 11>"
// only without a row and keeps an empty name as it is.
TEST(RudRecordPrinter, LookupsReadTheirTablesAndFillMissingNames)
{
    TCountingSource src;
    src.station["Products"]["ProductCode=95"] = rtl::Variant("АИ-95");
    src.station["Operators"]["OperatorID=5"] = rtl::Variant("");
    src.station["Providers"]["ProviderCode=7"] = rtl::Variant("Нефтебаза");
    src.station["TradeObjs"]["Code=3"] = rtl::Variant("АЗС №3");
    src.station["CouponSeries"]["SeriesID=4"] = rtl::Variant("АБ");
    src.station["Clients"]["ClientCode=9"] = rtl::Variant("ООО Ромашка");
    src.station["Clients"]["ClientCode=10"] = rtl::Variant("");
    src.shop["Wares"]["Code=1001"] = rtl::Variant("Вода");
    src.shop["UnitDict"]["Code=2"] = rtl::Variant("кг");
    src.shop["Wares"]["Code=1002"] = rtl::Variant("");

    // One printer serves the whole table of cases, so each case needs a code its lookup has not
    // seen yet. A repeated code would come from the cache, log no field and fail the size check
    // below.
    TRudDsRecordPrinter p(src);
    struct Case {
        const char* name;
        std::function<std::string()> lookup;
        std::string expected;
        std::string field;  // "table.field" read
    };
    // The lambdas hold the printer by reference and run only in the loop below. In the payment
    // case 0x20000005 is 536870917 in decimal, the number the source puts in its text.
    const std::vector<Case> cases = {
        {"product found", [&] { return p.OnProductName(95); }, "АИ-95", "Products.ProductName"},
        {"product without a row: its code", [&] { return p.OnProductName(80); }, "80", "Products.ProductName"},
        {"operator with an empty name: its code", [&] { return p.OnOperatorName(5); }, "5", "Operators.OperatorName"},
        {"provider", [&] { return p.OnProviderName(7); }, "Нефтебаза", "Providers.ProviderName"},
        {"trade object", [&] { return p.OnTradeObjectName(3); }, "АЗС №3", "TradeObjs.Name"},
        {"trade object without a row", [&] { return p.OnTradeObjectName(4); }, "4", "TradeObjs.Name"},
        {"coupon series", [&] { return p.OnCouponSeriesName(4); }, "АБ", "CouponSeries.Series"},
        {"coupon series without a row", [&] { return p.OnCouponSeriesName(6); }, "<серия с кодом 6>",
         "CouponSeries.Series"},
        {"client", [&] { return p.OnClientName(9); }, "ООО Ромашка", "Clients.ClientName"},
        {"client without a row", [&] { return p.OnClientName(11); }, "<Клиент 11>", "Clients.ClientName"},
        {"client with an empty name stays empty", [&] { return p.OnClientName(10); }, "", "Clients.ClientName"},
        {"ware", [&] { return p.OnWareName(1001); }, "Вода", "Wares.Name"},
        {"ware with an empty name: its code", [&] { return p.OnWareName(1002); }, "1002", "Wares.Name"},
        {"ware without a row: its code", [&] { return p.OnWareName(1003); }, "1003", "Wares.Name"},
        {"unit", [&] { return p.OnUnitName(2); }, "кг", "UnitDict.Name"},
        {"payment type from the station data", [&] { return p.OnPaymentName(0x20000005); }, "оплата 536870917", ""},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that the single entry expected afterwards is the read made by
        // this lookup.
        src.fields.clear();
        EXPECT_EQ(c.lookup(), c.expected) << c.name;
        if (!c.field.empty()) {
            // ASSERT rather than EXPECT: with no read logged, the next line would index an empty
            // vector.
            ASSERT_EQ(src.fields.size(), 1u) << c.name;
            EXPECT_EQ(src.fields[0], c.field) << c.name;
        }
    }
}

// The cache belongs to the printer and is keyed by code: it is shared between records and record
// kinds, and a new printer starts without it.
TEST(RudRecordPrinter, OneReadPerCodePerPrinter)
{
    TCountingSource src;
    src.station["Products"]["ProductCode=95"] = rtl::Variant("АИ-95");
    auto price = testing::Sample<data::TProductPriceChangeRec>("price", [](data::TProductPriceChangeRec& r) {
                     r.pc = 95;
                 }).make();
    auto tank = testing::Sample<data::TTankFuelClassChangeRec>("tank", [](data::TTankFuelClassChangeRec& r) {
                    r.tn = 1;
                    r.pc = 95;
                }).make();
    {
        TRudDsRecordPrinter p(src);
        // The first print does the one read of product 95. The second print and the tank record,
        // which carries the same code, must find the name in the cache, so three prints leave the
        // count at 1.
        const std::string first = PrintText(p, *price);
        EXPECT_NE(first.find("НП: АИ-95"), std::string::npos) << first;
        PrintText(p, *price);
        PrintText(p, *tank);
        EXPECT_EQ(src.Reads("Products:ProductCode=95"), 1);
        // Another code is another read.
        p.OnProductName(92);
        // Code 92 has no row, so this also shows that a missing name is remembered: the second
        // call does not ask the source again.
        p.OnProductName(92);
        EXPECT_EQ(src.Reads("Products:ProductCode=92"), 1);
        // A name changed meanwhile keeps its old text in this printer.
        src.station["Products"]["ProductCode=95"] = rtl::Variant("АИ-95 Премиум");
        EXPECT_EQ(p.OnProductName(95), "АИ-95");
        p.OnPaymentName(0);
        p.OnPaymentName(0);
        // Two calls for code 0, one read: payment names are cached like those from the tables.
        EXPECT_EQ(src.Reads("payment:0"), 1);
    }
    // Uses the same source, whose counts carry on: product 95 stood at 1 after the first printer,
    // and this one's own read makes it 2.
    TRudDsRecordPrinter fresh(src);
    EXPECT_EQ(fresh.OnProductName(95), "АИ-95 Премиум");
    EXPECT_EQ(src.Reads("Products:ProductCode=95"), 2) << "each printer has caches of its own";
}

// An error must leave nothing in the cache, neither a name nor the fallback code, or the printer
// would go on showing "95" after the database is back.
TEST(RudRecordPrinter, AFailedReadIsNotCachedAndReachesTheCaller)
{
    TCountingSource src;
    src.station["Products"]["ProductCode=95"] = rtl::Variant("АИ-95");
    src.failing = "Products";
    auto price = testing::Sample<data::TProductPriceChangeRec>("price", [](data::TProductPriceChangeRec& r) {
                     r.pc = 95;
                 }).make();
    TRudDsRecordPrinter p(src);
    try {
        // The exception leaves PrintText halfway, before GetText. The same printer is used again
        // below, where PrintText starts with Reset.
        PrintText(p, *price);
        ADD_FAILURE() << "no error";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "база недоступна");
    }
    src.failing.clear();
    EXPECT_NE(PrintText(p, *price).find("НП: АИ-95"), std::string::npos);
    // One failed read and one successful read make 2.
    EXPECT_EQ(src.Reads("Products:ProductCode=95"), 2);
    PrintText(p, *price);
    // Still 2 after a third print: the successful read was cached.
    EXPECT_EQ(src.Reads("Products:ProductCode=95"), 2);
}

// The rows are present on purpose. A printer that read them would answer "Вода" and "кг", so the
// codes and the zero counts show that it asks about the shop first and then leaves it alone.
TEST(RudRecordPrinter, ShopNotInitialisedGivesCodes)
{
    TCountingSource src;
    src.shopReady = false;
    src.shop["Wares"]["Code=1001"] = rtl::Variant("Вода");
    src.shop["UnitDict"]["Code=2"] = rtl::Variant("кг");
    TRudDsRecordPrinter p(src);
    EXPECT_EQ(p.OnWareName(1001), "1001");
    EXPECT_EQ(p.OnUnitName(2), "2");
    EXPECT_EQ(src.Reads("Wares:Code=1001"), 0);
    EXPECT_EQ(src.Reads("UnitDict:Code=2"), 0);
}

TEST(RudRecordPrinter, StationSourceOverAStationDatabase)
{
    // Each object below is built on the one before it. Locals are destroyed in reverse order, so
    // the database outlives the adapter, the adapter the source, and the source the printer; keep
    // this order.
    testing::TStationDb db;
    db.AddProduct(95, "АИ-95");
    db.Db().Exec("INSERT INTO Operators (OperatorID, OperatorName) VALUES (5, 'Иванов')");
    db.Db().Exec("INSERT INTO clients (ClientCode, ClientName) VALUES (9, 'ООО Ромашка')");
    db.Db().Exec("INSERT INTO CouponSeries (SeriesID, CouponCode, Series) VALUES (4, 1, 'АБ')");
    data::TDeskDbAdapter adapter(db.Db());
    // Only the adapter is given. The ware and payment checks at the end cover what the source
    // answers without the other three.
    TStationNameSource source(nullptr, nullptr, nullptr, &adapter);
    TRudDsRecordPrinter p(source);
    EXPECT_EQ(p.OnProductName(95), "АИ-95");
    EXPECT_EQ(p.OnProductName(92), "92");
    EXPECT_EQ(p.OnOperatorName(5), "Иванов");
    EXPECT_EQ(p.OnClientName(9), "ООО Ромашка");
    EXPECT_EQ(p.OnClientName(8), "<Клиент 8>");
    EXPECT_EQ(p.OnCouponSeriesName(4), "АБ");
    EXPECT_EQ(p.OnCouponSeriesName(5), "<серия с кодом 5>");
    // This test inserts no trade object, so the code comes back.
    EXPECT_EQ(p.OnTradeObjectName(3), "3");
    EXPECT_EQ(p.OnWareName(1001), "1001") << "no shop: codes";
    EXPECT_EQ(p.OnPaymentName(0), "Наличные") << "no data module: the generic name";
}

}  // namespace
}  // namespace station::ev
