// The shop's sale statistics on an embedded Firebird trade database of the
// current structure, as the programs make it: a shift of sales, a return, a
// statement sale, a bundle and a ware of a deleted group, cut by a goods
// document and a midnight.
#include "data/shop/fb_ware_stat.h"

#include <gtest/gtest.h>

#include <deque>

#include "data/events/event_enumeration.h"
#include "data/events/shift_records.h"
#include "data/events/ware_sale_records.h"
#include "data/firebird/tests/fb_fixture.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/tests/trade_db_template.h"
#include "platform/rtl/datetime.h"

namespace station {
namespace {

using rtl::TDateTime;
using rtl::Variant;

TDateTime At(int day, int hour, int minute, int msec = 0)
{
    return rtl::EncodeDate(2026, 12, day) + (hour * 3600000.0 + minute * 60000.0 + msec) / rtl::kMsecsPerDay;
}

// Records handed out in order, as the event log's walk would.
class TListEnumeration final : public data::TEventStreamEnumeration {
public:
    explicit TListEnumeration(std::vector<std::function<std::unique_ptr<data::TDataRec>()>> makers)
        : makers_(std::move(makers))
    {
    }
    std::unique_ptr<data::TDataRec> Next() override { return pos_ < makers_.size() ? makers_[pos_++]() : nullptr; }
    void Rewind() override { pos_ = 0; }
    bool AtEnd() override { return pos_ >= makers_.size(); }

private:
    std::vector<std::function<std::unique_ptr<data::TDataRec>()>> makers_;
    std::size_t pos_ = 0;
};

template <class Rec>
std::function<std::unique_ptr<data::TDataRec>()> Make(TDateTime time, float qty = 0)
{
    return [time, qty] {
        auto rec = std::make_unique<Rec>();
        rec->SetTime(time);
        if constexpr (std::is_base_of_v<data::TWareRec, Rec>) rec->qty = qty;
        else static_cast<void>(qty);  // only a ware record has a quantity
        return rec;
    };
}

class FbWareStatTest : public data::testing::FirebirdTest {
protected:
    void SetUp() override
    {
        FirebirdTest::SetUp();
        // The trade database the programs run on, made current from the
        // trade schema source.
        data::tradedb::testing::MakeCurrentTradeDatabase(path_);
        db = Open(path_);
        for (const char* sql : {
                 "INSERT INTO wareGroups (groupCode, parentGroupCode, groupName) VALUES (0, 0, 'Корень')",
                 "INSERT INTO wareGroups (groupCode, parentGroupCode, groupName) VALUES (1, 0, 'Напитки')",
                 "INSERT INTO wareGroups (groupCode, parentGroupCode, groupName) VALUES (2, 1, 'Соки')",
                 "INSERT INTO unitDict (code, name) VALUES (1, 'шт')",
                 // Juice in a subgroup, a bag in the root, an ingredient, a ware of a deleted group.
                 "INSERT INTO wares (code, groupCode, name, units, nds, np, InitialRemainder, Income, Discard, "
                 "Amount) VALUES (10, 2, 'Сок', 1, 20, 0, 10, 5, 0, 11)",
                 "INSERT INTO wares (code, groupCode, name, units, nds, np, InitialRemainder, Income, Discard, "
                 "Amount) VALUES (11, 0, 'Пакет', 1, 0, 0, 0, 0, 0, 0)",
                 "INSERT INTO wares (code, groupCode, name, units, nds, np, InitialRemainder, Income, Discard, "
                 "Amount) VALUES (21, 1, 'Кофе зерно', 1, 10, 0, 1, 0, 0, 0.8)",
                 "INSERT INTO wares (code, groupCode, name, units, nds, np, InitialRemainder, Income, Discard, "
                 "Amount) VALUES (30, 99, 'Свеча', 1, 0, 5, 0, 0, 0, 0)",
             })
            Exec(*db, sql);
        // Goods documents 50 ms apart make one cut time.
        Insert("INSERT INTO wareComings (code, dateTime) VALUES (1, ?)", {Variant(At(19, 12, 0))});
        Insert("INSERT INTO wareOps (code, dateTime) VALUES (1, ?)", {Variant(At(19, 12, 0, 50))});
        Check(1, 1, At(19, 10, 0), false, 0, 140, 10);
        Sell(1, 1, 10, 2, 100, 30, false, 55, 50);
        Sell(1, 1, 11, 1, 40, 0, false, 40, 40);
        Check(2, 1, At(19, 11, 0), true, 0, 40, 0);
        Sell(1, 2, 11, 1, 40, 0, true, 40, 40);
        Check(3, 2, At(19, 14, 0), false, 0x20000005, 50, 0);
        Sell(2, 3, 10, 1, 50, 30, false, 50, 50);
        Check(5, 1, At(19, 15, 0), false, 0, 70, 0);
        Sell(1, 5, 30, 1, 70, 20, false, 70, 70);
        Check(4, 1, At(20, 1, 0), false, 0, 50, 0);
        Sell(1, 4, 10, 1, 50, 30, false, 50, 50);
        Sell(1, 4, 21, 0.2, 0, 400, false, 0, 0, 20);

        storage = std::make_unique<data::TShopStorage>(
            nullptr, [this] { return std::make_unique<data::TFbShopStorageAdapter>(*db); });
        std::string error;
        ASSERT_TRUE(storage->Init(false, error)) << error;
        shift.start = At(19, 8, 0);
        shift.end = At(20, 8, 0);
        shift.relayId = 77;
        shift.relayOrder = 3;
        shift.operatorIds[0] = 5;
        services.shift = [this] { return shift; };
        services.showError = [this](const std::string& text, const std::string&) { errors.push_back(text); };
        services.paymentTypeName = [](std::int32_t type) { return type == 0 ? "Наличные" : "Ведомость"; };
        services.isMainComputer = [] { return true; };
        services.showWaresByNds = [] { return true; };
    }
    void TearDown() override
    {
        ReleaseDmFbWareStat();
        storage.reset();
        db.reset();
        FirebirdTest::TearDown();
    }
    void Insert(const std::string& sql, const std::vector<Variant>& values)
    {
        data::TibcTransaction tr;
        tr.SetDatabase(db.get());
        tr.AutoStart = true;
        data::TibcStatement st;
        st.SetDatabase(db.get());
        st.SetTransaction(&tr);
        st.ExecuteSQLWith(sql, values);
        st.UnPrepare();
        tr.Commit();
    }
    void Check(int id, int ws, TDateTime time, bool ret, int payment, double total, double discount)
    {
        Insert("INSERT INTO wareChecks (checkID, wsid, checkTime, isreturn, paymentID, checktotal, sumdiscount) "
               "VALUES (?, ?, ?, ?, ?, ?, ?)",
               {Variant(id), Variant(ws), Variant(time), Variant(ret ? 1 : 0), Variant(payment), Variant(total),
                Variant(discount)});
    }
    void Sell(int ws, int check, int ware, double qty, double cost, double self, bool ret, double orig,
              double discounted, int bundle = 0)
    {
        Insert("INSERT INTO wareSell (wsid, checkID, warecode, amount, cost, selfprice, isreturn, origPrice, "
               "discountedPrice, BundlingCode, RETURNEDAMOUNT) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)",
               {Variant(ws), Variant(check), Variant(ware), Variant(qty), Variant(cost), Variant(self),
                Variant(ret ? 1 : 0), Variant(orig), Variant(discounted), Variant(bundle)});
    }
    std::int32_t Count(const std::string& table)
    {
        return rtl::VarToInt(data::testing::QueryValue(*db, "SELECT COUNT(*) FROM " + table));
    }
    TDmFbWareStat& Module() { return InstallDmFbWareStat(*storage, services); }

    std::unique_ptr<data::TibcDatabase> db;
    std::unique_ptr<data::TShopStorage> storage;
    TWareStatShift shift;
    TFbWareStatServices services;
    std::vector<std::string> errors;
};

TEST_F(FbWareStatTest, ShiftIsCutIntoIntervalsAtDocumentsAndMidnight)
{
    ASSERT_TRUE(AppendFbWareStatByRelay() == false);  // no module yet
    Module();
    ASSERT_TRUE(AppendFbWareStatByRelay());
    EXPECT_EQ(Count("relays"), 1);
    EXPECT_EQ(rtl::VarToInt(data::testing::QueryValue(*db, "SELECT relay_order FROM relays WHERE relay_id = 77")), 3);
    // Morning until the document, the afternoon until midnight, the night.
    EXPECT_EQ(Count("relay_sell_intervals"), 3);
    // The bag sold and returned in the first interval leaves no row.
    EXPECT_EQ(Count("relay_sell_details WHERE ware_code = 11"), 0);
    EXPECT_EQ(Count("relay_sell_details"), 5);
    const struct {
        const char* name;
        std::string where;
        double amount, cost, nds, self, orig;
    } rows[] = {
        {"juice morning", "ws_id = 1 AND ware_code = 10 AND payment_id = 0 AND amount > 1.5", 2, 100, 100.0 * 20 / 120,
         60, 110},
        {"juice on account", "ws_id = 2 AND ware_code = 10 AND payment_id = 536870917", 1, 50, 50.0 * 20 / 120, 30, 50},
        {"bundle ingredient", "ware_code = 21 AND payment_id = 65538", 0.2, 0, 0, 80, 0},
        {"candle of a deleted group", "ware_code = 30", 1, 70, 0, 20, 70},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto value = [&](const char* column) {
            return rtl::VarToDouble(data::testing::QueryValue(
                *db, std::string("SELECT ") + column + " FROM relay_sell_details WHERE " + r.where));
        };
        EXPECT_NEAR(value("amount"), r.amount, 1e-9);
        EXPECT_NEAR(value("cost"), r.cost, 1e-9);
        EXPECT_NEAR(value("nds_sum"), r.nds, 1e-9);
        EXPECT_NEAR(value("self_sum"), r.self, 1e-9);
        EXPECT_NEAR(value("orig_cost"), r.orig, 1e-9);
    }
    // One receipt row per interval, workstation, return flag and payment.
    EXPECT_EQ(Count("warecheck_stat"), 5);
    EXPECT_EQ(Count("warecheck_stat WHERE isreturn = 1"), 1);
    EXPECT_TRUE(errors.empty());
}

TEST_F(FbWareStatTest, ShiftRowIsReusedOnlyForTheSameStart)
{
    TDmFbWareStat& module = Module();
    const auto sum = [this](const char* column) {
        return rtl::VarToDouble(
            data::testing::QueryValue(*db, std::string("SELECT SUM(") + column + ") FROM warecheck_stat"));
    };
    module.AppendWareStatByRelay();
    const std::int32_t rows = Count("warecheck_stat");
    const double total = sum("checksum"), receipts = sum("checkamount");
    ASSERT_EQ(receipts, 5);
    module.AppendWareStatByRelay();
    EXPECT_EQ(Count("relays"), 1);
    // The receipt counts of a second run add to the stored ones, and the
    // run's own intervals (the same times) get rows of their own.
    EXPECT_EQ(rtl::VarToInt(data::testing::QueryValue(*db, "SELECT MAX(checkamount) FROM warecheck_stat")), 2);
    EXPECT_EQ(Count("warecheck_stat"), 2 * rows);
    EXPECT_NEAR(sum("checksum"), 3 * total, 1e-9);
    EXPECT_EQ(sum("checkamount"), 3 * receipts);
    EXPECT_EQ(Count("warecheck_stat s WHERE s.checkamount = 2 AND s.relay_interval_code IN (SELECT MIN(code) FROM "
                    "relay_sell_intervals)"),
              Count("warecheck_stat s WHERE s.relay_interval_code IN (SELECT MIN(code) FROM relay_sell_intervals)"));
    shift.start = shift.start + 1.0 / rtl::kMsecsPerDay;
    module.AppendWareStatByRelay();
    EXPECT_EQ(Count("relays"), 2);
}

TEST_F(FbWareStatTest, FailingStepRollsTheWholeShiftBack)
{
    Exec(*db, "DROP TABLE warecheck_stat");
    EXPECT_ANY_THROW(Module().AppendWareStatByRelay());
    EXPECT_EQ(Count("relays"), 0);
    EXPECT_EQ(Count("relay_sell_intervals"), 0);
    EXPECT_EQ(Count("relay_sell_details"), 0);
    EXPECT_FALSE(storage->InTransaction());
}

TEST_F(FbWareStatTest, EventFileComparisonWarnsOnADifference)
{
    const struct {
        const char* name;
        float soldInEvents;
        bool warns;
        bool opened = true;  // the event file holds the shift's opening
    } cases[] = {
        // Tables: 2 + 1 - 1 + 1 + 1 + 1 + 0.2 = 5.2 sold.
        {"same quantity", 5.2f, false},
        {"a sale missing from the tables", 6.2f, true},
        // A shift opened before the event file began: nothing to compare,
        // where a warning came with every close.
        {"no opening of the shift in the event file", 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        services.events = [&] {
            return std::make_unique<TListEnumeration>(std::vector<std::function<std::unique_ptr<data::TDataRec>()>>{
                // A sale of the shift before (before its opening record) is not counted.
                Make<data::TWareSellRec>(At(18, 9, 0), 100),
                Make<data::TRelayStartRec>(At(18, 8, 0)),
                Make<data::TWareSellRec>(At(18, 9, 0), 100),
                c.opened ? Make<data::TRelayStartRec>(At(19, 8, 0)) : Make<data::TWareSellRec>(At(19, 8, 0), 0),
                Make<data::TWareSellRec>(At(19, 10, 0), c.soldInEvents + 1),
                Make<data::TWareRetRec>(At(19, 11, 0), 1),
            });
        };
        Module().AppendWareStatByRelay();
        ASSERT_EQ(errors.size(), c.warns ? 1u : 0u);
        if (c.warns) {
            EXPECT_EQ(errors.at(0),
                      "Внимание! Количество операций с товарами в файле событий и в базе данных не "
                      "совпадает. Обратитесь к разработчикам.");
        }
    }
}

TEST_F(FbWareStatTest, CalculateFillsTheResultTables)
{
    TDmFbWareStat& module = Module();
    const TWareStatTotals totals = module.Calculate(true, true, "WareName", 0);
    // Cash: 100 + 40 - 40 + 70 + 50; cashless: the account 50 and the bundle line 0.
    EXPECT_DOUBLE_EQ(totals.cash, 220);
    EXPECT_DOUBLE_EQ(totals.cashless, 50);
    // Wares (the bundle line apart), ordered by name.
    ASSERT_EQ(module.mtWareStat.size(), 4u);
    EXPECT_EQ(module.mtWareStat[0].WareName, "Пакет");
    for (const auto& r : module.mtWareStat) {
        if (r.WareCode == 30) {
            EXPECT_EQ(r.GroupName, "УдаленнаяГруппа99");
        }
    }
    ASSERT_EQ(module.mtIngredientsStatToShow.size(), 1u);
    EXPECT_EQ(module.mtIngredientsStatToShow[0].WareCode, 21);
    EXPECT_NEAR(module.mtIngredientsStatToShow[0].SelfCost, 80, 1e-9);
    // Groups: the root's bag is listed but counts in no first-level group.
    const auto group = [&](int code) -> const TWareStatByGroupRow* {
        for (const auto& r : module.mtWareStatByGroup)
            if (r.GroupCode == code) return &r;
        return nullptr;
    };
    ASSERT_NE(group(0), nullptr);
    ASSERT_NE(group(2), nullptr);
    EXPECT_DOUBLE_EQ(group(2)->Cash, 150);
    EXPECT_DOUBLE_EQ(group(2)->CashlessSum, 50);
    EXPECT_DOUBLE_EQ(group(2)->CashDiscount, 10);  // 110 undiscounted - 100 paid, plus 0
    EXPECT_DOUBLE_EQ(group(2)->NdsSum, 25);        // 150 at 20 % included
    EXPECT_DOUBLE_EQ(group(99)->NpSum, 3.33);      // 70 at 5 % sales tax, to the kopeck
    ASSERT_EQ(module.mt1stLevelGroupsStat.size(), 1u);
    EXPECT_EQ(module.mt1stLevelGroupsStat[0].GroupName, "Напитки");
    EXPECT_DOUBLE_EQ(module.mt1stLevelGroupsStat[0].TotalSum(), 200);  // juice only: the bundle line cost 0
    // Statement accounts count as one payment type, sorted by type.
    ASSERT_FALSE(module.mtWareStatGroupPayment.empty());
    EXPECT_EQ(module.mtWareStatGroupPayment.front().PaymentType, 0);
    bool account = false;
    for (const auto& r : module.mtWareStatGroupPayment)
        account |= r.PaymentType == 0x20000000 && r.PaymentName == "Ведомость";
    EXPECT_TRUE(account);
    // The payment kind switch.
    module.SelectStatKind(true);
    EXPECT_EQ(module.ShownWares().size(), 2u);  // juice and candle; the bag nets 0
    module.SelectStatKind(false);
    ASSERT_EQ(module.ShownWares().size(), 1u);
    EXPECT_DOUBLE_EQ(module.StatCost(*module.ShownWares()[0]), 50);
    // Stored for all workstations.
    EXPECT_EQ(Count("WareStat"), 4);
    // One workstation's sales only.
    const TWareStatTotals second = module.Calculate(false, true, "", 2);
    EXPECT_DOUBLE_EQ(second.cash, 0);
    EXPECT_DOUBLE_EQ(second.cashless, 50);
    EXPECT_EQ(Count("WareStat"), 4);  // not stored for one workstation
    // Motion: the juice sold, the coffee moved by its counters.
    bool juice = false, coffee = false;
    for (const auto& r : module.mtShopMoving) {
        juice |= r.Code == 10 && r.Realization == 4;
        coffee |= r.Code == 21 && std::abs(r.Realization - 0.2) < 1e-9;
    }
    EXPECT_TRUE(juice);
    EXPECT_TRUE(coffee);
    ASSERT_EQ(module.mtWareStatTypes.size(), 2u);
    EXPECT_EQ(module.mtWareStatTypes[1].name, "б/н");
}

// The detail rows of a busy interval, 40 wares of one morning, each with
// its own values.
TEST_F(FbWareStatTest, EveryDetailRowOfABusyIntervalIsWritten)
{
    for (int i = 1; i <= 40; ++i) {
        Check(100 + i, 1, At(19, 9, i), false, 0, 10.0 * i, 0);
        Sell(1, 100 + i, 100 + i, i, 10.0 * i, 4.0, false, 10, 10);
    }
    Module().AppendWareStatByRelay();
    EXPECT_EQ(Count("relay_sell_details"), 45);
    EXPECT_EQ(Count("relay_sell_details WHERE ware_code > 100"), 40);
    const auto sum = [this](const char* column) {
        return rtl::VarToDouble(data::testing::QueryValue(
            *db, std::string("SELECT SUM(") + column + ") FROM relay_sell_details WHERE ware_code > 100"));
    };
    EXPECT_DOUBLE_EQ(sum("amount"), 820);
    EXPECT_DOUBLE_EQ(sum("cost"), 8200);
    EXPECT_DOUBLE_EQ(sum("self_sum"), 4.0 * 820);
    EXPECT_DOUBLE_EQ(sum("orig_cost"), 8200);
    EXPECT_DOUBLE_EQ(sum("ware_code - 100 - amount"), 0) << "each row keeps its own ware and amount";
}

}  // namespace
}  // namespace station
