// Ware sale statistics over a shop-sale fixture on desktop trade tables:
// cash and cashless halves, groups, first-level groups, payment types, VAT
// rates, a return larger than the sales, a ware paid both ways.
#include "station/reports/ware_stat.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/runtime/program_options.h"
#include "data/db/record_set.h"
#include "data/shop/shop_store.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/variant_convert.h"

namespace {

using rtl::Currency;
using station::reports::TDmWareStat;
using station::reports::TGroupFamily;

// The shop storage on the station's desktop tables.
class TDeskShop final : public station::IShopStore {
public:
    // Keeps a reference, so the connection must outlive this object.
    explicit TDeskShop(db::IDeskConnection& db) : db_(db) {}
    bool UsesFB() override { return false; }
    std::unique_ptr<data::TArrayRecordSet> OpenRecordSet(std::string_view sql) override
    {
        // The query is read whole before the record set is built, so the caller walks an array in
        // memory and not a live cursor.
        const db::TDeskRows rows = db_.Query(std::string(sql));
        return std::make_unique<data::TArrayRecordSet>(rows.Columns, rows.Rows);
    }
    void ExecSQL(std::string_view sql) override { db_.Exec(std::string(sql)); }
    // This and the two name lookups below answer with nothing, so the group and unit names the
    // tests expect have to come from the fixture tables through SQL.
    rtl::Variant SelectValue(std::string_view) override { return {}; }
    // SQLite reads these words as 1 and 0, which matches the isreturn column, filled with 0 and 1
    // below.
    std::string ConvertBooleanForSQL(bool value) override { return value ? "TRUE" : "FALSE"; }
    std::string GetWareGroupName(std::int32_t) override { return {}; }
    std::string GetWareName(std::int32_t) override { return {}; }

private:
    db::IDeskConnection& db_;
};

// Equals 1342177285, the payment of check 2 in the fixture.
constexpr std::int32_t kCard = 0x50000005;

// Gives each test a new in-memory database with the same small shop and a statistics module bound
// to workstation 1. The expected figures are worked out by hand from the rows in SetUp, so a
// change to one row usually moves the totals, groups, rates and stored sums in several tests at
// once.
class WareStatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Options outlive a single test, so they are reset on both sides: the payment test turns
        // one on, and other tests count on it being off.
        core::ResetProgramOptions();
        // In waresell the cost is for the whole row, not for one piece: juice, 2 at an original
        // price of 130 sold for 240, gives the discount 2 * 130 - 240 = 20. VAT is contained in
        // the cost: 240 at 20 percent holds 240 * 20 / 120 = 40. WareStat starts with one dummy
        // row so that the tests can tell replaced statistics from untouched ones.
        const char* setup[] = {
            "CREATE TABLE wareGroups (groupCode INTEGER, groupName CHAR(40), parentGroupCode INTEGER)",
            "INSERT INTO wareGroups VALUES (1, 'Напитки', 0), (2, 'Соки', 1), (3, 'Табак', 0), (4, 'Прочее', 7)",
            "CREATE TABLE unitDict (code INTEGER, name CHAR(10))",
            "INSERT INTO unitDict VALUES (1, 'шт'), (2, 'л')",
            "CREATE TABLE wares (code INTEGER, groupCode INTEGER, name CHAR(40), units INTEGER, nds FLOAT, np FLOAT, "
            "InitialRemainder FLOAT, Income FLOAT, Discard FLOAT, Amount FLOAT)",
            "INSERT INTO wares VALUES (10, 2, 'Сок яблочный', 1, 20, 0, 10, 0, 0, 7), (11, 1, 'Вода', 2, 10, 0, 20, 5, 0, 21), "
            "(12, 3, 'Сигареты', 1, 20, 0, 5, 0, 0, 4), (13, 9, 'Жвачка', 5, 0, 0, 3, 0, 0, 2), "
            "(14, 4, 'Зажигалка', 1, 20, 0, 6, 0, 1, 5)",
            "CREATE TABLE wareChecks (checkID INTEGER, paymentID INTEGER)",
            "INSERT INTO wareChecks VALUES (1, 0), (2, 1342177285), (3, 536870915), (4, 536870919), (5, -3)",
            "CREATE TABLE waresell (warecode INTEGER, amount FLOAT, cost FLOAT, selfprice FLOAT, isreturn BOOLEAN, "
            "checkID INTEGER, origPrice FLOAT, wsid INTEGER, RETURNEDAMOUNT FLOAT)",
            // Apple juice: 2 for cash with a discount of 20, 1 by card.
            "INSERT INTO waresell VALUES (10, 2, 240, 60, 0, 1, 130, 1, 0), (10, 1, 120, 60, 0, 2, 120, 1, 0)",
            // Water on two statement accounts, one of them at workstation 2.
            "INSERT INTO waresell VALUES (11, 3, 110, 20, 0, 3, 36.6667, 1, 0), (11, 1, 55, 20, 0, 4, 55, 2, 0)",
            // Cigarettes: one sold with a cash discount kind, two taken back
            // as cash: more back than sold.
            "INSERT INTO waresell VALUES (12, 1, 360, 250, 0, 5, 360, 1, 0), (12, 2, 720, 250, 1, 1, 360, 1, 0)",
            // A ware of a deleted group with an unknown unit; a ware no longer listed.
            "INSERT INTO waresell VALUES (13, 1, 40, 10, 0, 1, 40, 1, 0), (99, 1, 1000, 1, 0, 1, 1000, 1, 0)",
            "CREATE TABLE WareStat (WareCode INTEGER, Amount FLOAT, Cost MONEY, GroupCode INTEGER, SelfCost MONEY, "
            "PaymentID INTEGER, OrigCost MONEY)",
            "INSERT INTO WareStat VALUES (1, 1, 1, 1, 1, 1, 1)",
        };
        // Statements run in the order listed; each table is created before its rows go in.
        for (const char* sql : setup) db.Exec(sql);
    }
    void TearDown() override { core::ResetProgramOptions(); }

    // The services hold plain pointers to the fixture's members, so the module must not outlive
    // the test. A run leaves its results in the module's public tables, which the tests read
    // afterwards; each test therefore starts from a new module.
    TDmWareStat Module()
    {
        TDmWareStat::TServices s;
        s.shop = &shop;
        s.stationDb = &db;
        s.wsid = 1;
        s.paymentName = [](std::int32_t type) { return "платеж " + std::to_string(type); };
        return TDmWareStat(std::move(s));
    }

    static Currency M(double v) { return Currency::FromDouble(v); }

    // Declared before the shop, which refers to it: members are built in this order and destroyed
    // in reverse.
    db::TSqliteDeskConnection db{":memory:"};
    TDeskShop shop{db};
};

TEST_F(WareStatTest, TotalsForTheStationAndForThisWorkstation)
{
    struct TCase {
        const char* name;
        bool all;
        // Totals are in ten-thousandths of a rouble, the scale of Currency: -800000 is -80 roubles
        // and 2850000 is 285.
        std::int64_t cash, cashless;
    };
    const std::vector<TCase> cases = {
        // cash: 240 + 360 - 720 + 40; cashless: 120 + 110 + 55
        {"whole station", true, -800000, 2850000},
        {"this workstation leaves out the other's account sale", false, -800000, 2300000},
    };
    for (const TCase& c : cases) {
        TDmWareStat m = Module();
        // The first argument picks the whole station or this workstation. The one sale from
        // workstation 2 is water for 55 roubles on an account, so cashless falls from 285 to 230
        // and cash stays the same. Payment -3 counts as cash, and ware 99 adds nothing because it
        // is not in the wares table; its 1000 would turn -80 into 920.
        const auto totals = m.GetWareSaleTotals(c.all, false);
        EXPECT_EQ(totals.cash, c.cash) << c.name;
        EXPECT_EQ(totals.cashless, c.cashless) << c.name;
    }
}

TEST_F(WareStatTest, GroupsHalvesAndFirstLevelGroups)
{
    TDmWareStat m = Module();
    // The tables by group are filled by this call, so it has to come before the checks; storing
    // the statistics is not needed for them.
    m.GetWareSaleTotals(true, false);
    struct TRow {
        std::int32_t code;
        std::string name;
        Currency cash, nds, cashless, ndsCashless, cashDiscount;
    };
    // Water has two cashless sales, 110 + 55 = 165, with VAT 165 * 10 / 110 = 15. Tobacco is 360 -
    // 720 = -360, and its VAT turns negative too, -60. Ware 13 points to group 9, which wareGroups
    // lacks, so the row keeps its money and gets a name made from the code.
    const std::vector<TRow> groups = {
        {1, "Напитки", M(0), M(0), M(165), M(15), M(0)},
        {2, "Соки", M(240), M(40), M(120), M(20), M(20)},
        {3, "Табак", M(-360), M(-60), M(0), M(0), M(0)},
        {9, "УдаленнаяГруппа9", M(40), M(0), M(0), M(0), M(0)},
    };
    ASSERT_EQ(m.byGroup.size(), groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const auto& g = m.byGroup[i];
        EXPECT_EQ(g.groupCode, groups[i].code) << i;
        EXPECT_EQ(g.groupName, groups[i].name) << i;
        EXPECT_EQ(g.cash, groups[i].cash) << groups[i].name;
        EXPECT_EQ(g.ndsSum, groups[i].nds) << groups[i].name;
        EXPECT_EQ(g.cashlessSum, groups[i].cashless) << groups[i].name;
        EXPECT_EQ(g.ndsCashlessSum, groups[i].ndsCashless) << groups[i].name;
        EXPECT_EQ(g.cashDiscount, groups[i].cashDiscount) << groups[i].name;
    }
    // Juice (group 2) counts under its parent "Напитки"; group 9 is unknown
    // to the tree and group 4's parent is missing.
    const std::vector<TRow> firstLevel = {
        {1, "Напитки", M(240), M(40), M(285), M(35), M(0)},
        {3, "Табак", M(-360), M(-60), M(0), M(0), M(0)},
    };
    ASSERT_EQ(m.firstLevelGroups.size(), firstLevel.size());
    for (std::size_t i = 0; i < firstLevel.size(); ++i) {
        const auto& g = m.firstLevelGroups[i];
        EXPECT_EQ(g.groupCode, firstLevel[i].code) << i;
        EXPECT_EQ(g.cash, firstLevel[i].cash) << firstLevel[i].name;
        EXPECT_EQ(g.ndsSum, firstLevel[i].nds) << firstLevel[i].name;
        EXPECT_EQ(g.cashlessSum, firstLevel[i].cashless) << firstLevel[i].name;
        EXPECT_EQ(g.ndsCashlessSum, firstLevel[i].ndsCashless) << firstLevel[i].name;
    }
}

TEST_F(WareStatTest, PaymentTypesWaresAndRates)
{
    // Has to be on before the run: the rates at the end of this test are gathered only with it.
    core::EnableProgOpt(0x30008000);
    TDmWareStat m = Module();
    m.GetWareSaleTotals(true, true);
    struct TPay {
        std::int32_t group, type;
        Currency cost;
    };
    // Ordered by payment type, then by group. The accounts 0x20000003 and 0x20000007 fold into
    // 0x20000000, 110 + 55 = 165. The cigarettes split in two: the sale stands under -3, while the
    // return belongs to check 1 and so falls under 0.
    const std::vector<TPay> pays = {
        {3, -3, M(360)}, {2, 0, M(240)}, {3, 0, M(-720)}, {9, 0, M(40)},
        {1, 0x20000000, M(165)},  // both statement accounts as one row
        {2, kCard, M(120)},
    };
    ASSERT_EQ(m.groupPayment.size(), pays.size());
    for (std::size_t i = 0; i < pays.size(); ++i) {
        EXPECT_EQ(m.groupPayment[i].groupCode, pays[i].group) << i;
        EXPECT_EQ(m.groupPayment[i].paymentType, pays[i].type) << i;
        EXPECT_EQ(m.groupPayment[i].cost, pays[i].cost) << i;
        EXPECT_EQ(m.groupPayment[i].paymentName, "платеж " + std::to_string(pays[i].type)) << i;
    }

    // Here the two statement accounts stay apart, unlike in groupPayment: juice 2, water 2,
    // cigarettes 2 and gum 1 make 7 rows.
    EXPECT_EQ(m.wareStat.size(), 7u) << "one row a ware and payment type; the unlisted ware left out";
    struct TShow {
        std::int32_t ware;
        std::string unit;
        double amount, cashlessAmount;
        Currency cost, cashlessCost, discount;
    };
    // One row a ware, with payment types folded into a cash and a cashless half: water is 3 + 1 =
    // 4 cashless, cigarettes 1 - 2 = -1. Ware 13 has unit code 5, which unitDict lacks, so its
    // unit name is empty.
    const std::vector<TShow> shown = {
        {10, "шт", 2, 1, M(240), M(120), M(20)},  // one row, both halves
        {11, "л", 0, 4, M(0), M(165), M(0)},
        {12, "шт", -1, 0, M(-360), M(0), M(0)},  // more returned than sold
        {13, "", 1, 0, M(40), M(0), M(0)},
    };
    ASSERT_EQ(m.toShow.size(), shown.size());
    for (const TShow& s : shown) {
        // The search does not depend on the order of toShow. It starts at the first row, which the
        // size check above guarantees, so a ware that is not found fails the code comparison
        // instead of leaving a null pointer.
        const auto* row = &m.toShow[0];
        for (const auto& r : m.toShow)
            if (r.wareCode == s.ware) row = &r;
        EXPECT_EQ(row->wareCode, s.ware);
        EXPECT_EQ(row->unitsName, s.unit) << s.ware;
        EXPECT_DOUBLE_EQ(row->amount, s.amount) << s.ware;
        EXPECT_DOUBLE_EQ(row->cashlessAmount, s.cashlessAmount) << s.ware;
        EXPECT_EQ(row->cost, s.cost) << s.ware;
        EXPECT_EQ(row->cashlessCost, s.cashlessCost) << s.ware;
        EXPECT_EQ(row->discountCost, s.discount) << s.ware;
    }

    struct TRate {
        std::string rate;
        Currency cost, nds, cashCost, cashNds;
    };
    // At 20 percent the cash part is juice 240 plus cigarettes -360, so -120 with VAT 40 - 60 =
    // -20; the card sale of 120 brings the full cost back to 0 and its VAT of 20 does the same for
    // the tax. A zero here is a balance, not a missing value. Rows are compared by position, so
    // their order counts.
    const std::vector<TRate> rates = {
        {"20", M(0), M(0), M(-120), M(-20)},
        {"0", M(40), M(0), M(40), M(0)},
        {"10", M(165), M(15), M(0), M(0)},
    };
    ASSERT_EQ(m.ndsSets.size(), rates.size());
    for (std::size_t i = 0; i < rates.size(); ++i) {
        EXPECT_EQ(m.ndsSets[i].ndsSet, rates[i].rate) << i;
        EXPECT_EQ(m.ndsSets[i].cost, rates[i].cost) << rates[i].rate;
        EXPECT_EQ(m.ndsSets[i].ndsSum, rates[i].nds) << rates[i].rate;
        EXPECT_EQ(m.ndsSets[i].cashCost, rates[i].cashCost) << rates[i].rate;
        EXPECT_EQ(m.ndsSets[i].cashNdsSumm, rates[i].cashNds) << rates[i].rate;
    }

    const db::TDeskRows stored = db.Query("select count(*), sum(Cost) from WareStat");
    EXPECT_EQ(rtl::VarToInt(stored.Rows.at(0).at(0)), 7) << "the stored statistics replaced";
    // The seven rows add up to -80 cash and 285 cashless, 205 in all; the dummy row from SetUp
    // must be gone from both the count and the sum.
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(stored.Rows.at(0).at(1)), 205.0);
}

TEST_F(WareStatTest, RatesOnlyWithTheOptionAndStoreOnlyForTheStation)
{
    TDmWareStat m = Module();
    // Storing is asked for, but the run covers one workstation, so the dummy row must still be the
    // only one.
    m.GetWareSaleTotals(false, true);
    EXPECT_TRUE(m.ndsSets.empty());
    EXPECT_EQ(rtl::VarToInt(db.Query("select count(*) from WareStat").Rows.at(0).at(0)), 1)
        << "one workstation's figures are not stored";
}

TEST_F(WareStatTest, WareMovement)
{
    TDmWareStat m = Module();
    m.GetWareSaleTotals(true, false);
    struct TMove {
        std::int32_t code;
        std::string group;
        double realization;
    };
    // Sold wares first, by code, with sales net of returns; then every
    // other ware with stock, its realization from the remainders, under its
    // group's name too (it had none).
    const std::vector<TMove> moves = {
        {10, "Соки", 3}, {11, "Напитки", 4}, {12, "Табак", 1}, {13, "", 1}, {14, "Прочее", 0},
    };
    ASSERT_EQ(m.shopMoving.size(), moves.size());
    for (std::size_t i = 0; i < moves.size(); ++i) {
        EXPECT_EQ(m.shopMoving[i].code, moves[i].code) << i;
        EXPECT_EQ(m.shopMoving[i].groupName, moves[i].group) << i;
        EXPECT_DOUBLE_EQ(m.shopMoving[i].realization, moves[i].realization) << i;
    }
}

TEST(GroupFamily, FirstLevelGroup)
{
    // Each pair is a group and its parent, and parent 0 marks a first-level group. From 3 the
    // climb goes 3, 2, 1 and stops at 1.
    TGroupFamily f;
    f.Add(1, 0);
    f.Add(2, 1);
    f.Add(3, 2);
    f.Add(0, 0);
    f.Add(5, -4);
    f.Add(6, 7);
    f.Add(8, 9);
    // Groups 8 and 9 are each other's parent; the climb must give up with -1 instead of running
    // forever.
    f.Add(9, 8);
    struct TCase {
        const char* name;
        std::int32_t code, expected;
    };
    const std::vector<TCase> cases = {
        {"top level", 1, 1},       {"child", 2, 1},           {"grandchild", 3, 1},
        {"pair 0,0 has parent -1", 0, -1}, {"negative parent", 5, -1}, {"missing parent", 6, -1},
        {"missing code", 42, -1},  {"a loop ends", 8, -1},
    };
    // The answer -1 means that no first-level group was reached, whether the code is unknown, a
    // parent is missing or negative, or the chain loops.
    for (const TCase& c : cases) EXPECT_EQ(f.FirstLevelGroup(c.code), c.expected) << c.name;
}

}  // namespace
