// The register list of a check, the shift's sale statistics, the ware name
// cache, the statement helpers and the shop sale log on the desktop tables.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "data/events/payment_types.h"
#include "data/shop/tests/shop_storage_fixture.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace {

using testing::ShopStorageTest;
using rtl::Currency;

// Records checks and their lines in a shop storage and compares what the storage gives back: the
// ware list for the register, the sale totals, cached wares and groups. AddSale is the common way
// in for sales; it stores the check first, because the id it gets back ties the lines to that
// check. The tests use the fixture's seeded catalogue and often change tables through Exec, past
// the storage, to show what is read anew and what comes from a cache. The last test reads a log
// file back from the test folder instead.
std::int32_t AddSale(TShopStorage& s, bool isReturn, std::int32_t payment,
                     std::vector<std::tuple<std::int32_t, double, double>> lines)
{
    TCheckRecord c;
    c.wsid = 1;
    c.isReturn = isReturn;
    c.checkTime = rtl::TDateTime(46000.5);
    c.paymentId = payment;
    const std::int32_t id = s.RecordCheck(c);
    for (const auto& [ware, amount, cost] : lines) {
        TSellRecord l;
        l.wsid = 1;
        l.checkId = id;
        l.timeStamp = c.checkTime;
        l.isReturn = isReturn;
        l.wareCode = ware;
        l.amount = amount;
        // A zero amount would turn the division into infinity or NaN, so the price falls back to
        // 0.
        l.price = amount == 0 ? 0 : cost / amount;
        // The original price is one above the sale price, so that a discount can be seen: 2 pieces
        // for 50 give price 25, original price 26 and a discount of 1.
        l.origPrice = Currency::FromDouble(amount == 0 ? 0 : cost / amount + 1);
        l.cost = cost;
        l.ecrSection = 4;
        s.RecordSell(l);
    }
    return id;
}

TEST_F(ShopStorageTest, EcrWareListOfACheck)
{
    const std::int32_t coupon = 5;  // a non-cash sale type
    ASSERT_TRUE(IsNonCashSalePaymentType(coupon));
    struct Case {
        const char* name;
        std::int32_t payment;
        bool goesToEcr;
        double price, discount;
    } cases[] = {
        {"cash keeps prices", kCashPayment, false, 25, 1},
        {"a non-cash sale off the register has none", coupon, false, 0, 0},
        {"a non-cash sale the register takes keeps them", coupon, true, 25, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The callback holds this local by reference, so it is declared before the services and
        // the storage and outlives both.
        bool goes = c.goesToEcr;
        TShopServices services;
        services.nonCashSaleGoesToEcr = [&goes](std::int32_t) { return goes; };
        // The fixture's storage was initialised without this callback, so each case builds its own
        // on the same connection and finds the same seeded wares.
        TShopStorage s([this] { return std::make_unique<TDeskShopStorageAdapter>(*connection); }, nullptr, services);
        std::string error;
        ASSERT_TRUE(s.Init(true, error)) << error;
        const auto check = s.LoadWareCheck(AddSale(s, false, c.payment, {{10, 2, 50}, {12, 1, 300}}));
        ASSERT_TRUE(check.has_value());
        const auto list = s.BuildEcrWareList(*check);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].item.name, "Чай");
        EXPECT_EQ(list[0].item.sect, 4);
        EXPECT_DOUBLE_EQ(list[0].item.qty, 2);
        EXPECT_DOUBLE_EQ(list[0].item.price, c.price);
        EXPECT_NEAR(list[0].item.pricedsc, c.discount, 1e-9);
        // Ware 10 is seeded with NDS 20 and ware 12 with NULL; NULL is reported as having no VAT,
        // not as a rate of 0.
        EXPECT_TRUE(list[0].item.havevat);
        EXPECT_DOUBLE_EQ(list[0].item.vat, 20);
        EXPECT_EQ(list[1].item.name, "Мойка") << "in the order of the lines";
        EXPECT_FALSE(list[1].item.havevat);
    }
}

TEST_F(ShopStorageTest, EcrWareListRaisesForAWareThatIsGone)
{
    // The check is loaded while ware 10 still exists, so the failure belongs to building the list
    // and not to loading the check.
    const auto check = storage->LoadWareCheck(AddSale(*storage, false, kCashPayment, {{10, 1, 50}}));
    ASSERT_TRUE(check.has_value());
    Exec("DELETE FROM Wares WHERE Code = 10");
    // The message is compared as well as the throw, hence the try block in place of EXPECT_THROW.
    try {
        storage->BuildEcrWareList(*check);
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Товар с кодом 10 не найден");
    }
}

TEST_F(ShopStorageTest, SoldWaresPerWareAndGroup)
{
    Exec("UPDATE Wares SET InitialRemainder = 5 WHERE Code = 10");
    // With no amount, no initial remainder and no sale, ware 11 has nothing to show and drops out;
    // ware 13 stays because its amount is -2.
    Exec("UPDATE Wares SET Amount = 0 WHERE Code = 11");
    AddSale(*storage, false, kCashPayment, {{10, 3, 150}, {12, 1, 300}});
    AddSale(*storage, true, kCashPayment, {{10, 2, 100}});
    AddSale(*storage, false, 5, {{10, 1, 50}, {99, 1, 10}});
    std::vector<TSoldGroupRow> groups;
    std::vector<TSoldWareRow> wares;
    storage->LoadSoldWares(groups, wares);
    // Returns are subtracted within their kind of payment: ware 10 sells 3 for 150 in cash and
    // takes back 2 for 100, which leaves 1 and 50, while its sale with payment 5 lands in the
    // cashless columns.
    struct Case {
        std::int32_t code;
        double cashQty, cashlessQty;
        double cashSum, cashlessSum;
        double initial;
    } cases[] = {
        {10, 3 - 2, 1, 150 - 100, 50, 5},
        {12, 1, 0, 300, 0, 0},  // a service: no remainders
        {13, 0, 0, 0, 0, 0},    // moved only (amount -2)
    };
    ASSERT_EQ(wares.size(), std::size(cases)) << "11 did not move; the line of the gone ware 99 is dropped";
    for (std::size_t i = 0; i < wares.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.code);
        EXPECT_EQ(wares[i].code, c.code);
        EXPECT_DOUBLE_EQ(wares[i].cashSellQuantity, c.cashQty);
        EXPECT_DOUBLE_EQ(wares[i].cashlessSellQuantity, c.cashlessQty);
        EXPECT_EQ(wares[i].cashSellSum, Currency::FromDouble(c.cashSum));
        EXPECT_EQ(wares[i].cashlessSellSum, Currency::FromDouble(c.cashlessSum));
        EXPECT_DOUBLE_EQ(wares[i].initialRemainder, c.initial);
    }
    EXPECT_TRUE(wares[1].isService);
    EXPECT_DOUBLE_EQ(wares[1].amount, 0);
    // A group sums its own wares and not those of its subgroups: group 0 shows the 300 of ware 12
    // without the sums of group 2 under it. The 10 from the gone ware 99 reaches neither.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].code, 2);
    EXPECT_EQ(groups[0].name, "Напитки");
    EXPECT_EQ(groups[0].cashSellSum, Currency::FromInt(50));
    EXPECT_EQ(groups[0].cashlessSellSum, Currency::FromInt(50));
    EXPECT_EQ(groups[1].code, 0);
    EXPECT_EQ(groups[1].cashSellSum, Currency::FromInt(300));
}

TEST_F(ShopStorageTest, SoldWaresReturnCountsNegative)
{
    AddSale(*storage, true, kCashPayment, {{11, 2, 100}});
    std::vector<TSoldGroupRow> groups;
    std::vector<TSoldWareRow> wares;
    storage->LoadSoldWares(groups, wares);
    // Wares 10 and 13 have non-zero amounts and are listed too, so the row is found by its code
    // and not by position.
    const auto it = std::find_if(wares.begin(), wares.end(), [](const TSoldWareRow& w) { return w.code == 11; });
    ASSERT_NE(it, wares.end());
    EXPECT_DOUBLE_EQ(it->cashSellQuantity, -2);
    EXPECT_EQ(it->cashSellSum, Currency::FromInt(-100));
}

TEST_F(ShopStorageTest, WareInfoCache)
{
    TWareInfoCache cache(*storage);
    // A code without a row in Wares yields a placeholder name holding the code, not an exception.
    struct Case {
        std::int32_t code;
        const char* name;
        std::int32_t group;
        const char* groupName;
        const char* unit;
        bool service;
    } cases[] = {
        {10, "Чай", 2, "", "шт", false},
        {12, "Мойка", 0, "", "", true},
        {77, "<удаленный товар 77>", 0, "<Без группы>", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const TWareInfo& info = cache.Get(c.code);
        EXPECT_EQ(info.name, c.name);
        EXPECT_EQ(info.groupCode, c.group);
        EXPECT_EQ(info.groupName, c.groupName);
        EXPECT_EQ(info.unitName, c.unit);
        EXPECT_EQ(info.isService, c.service);
    }
    Exec("UPDATE Wares SET Name = 'другое' WHERE Code = 10");
    EXPECT_EQ(cache.Get(10).name, "Чай") << "loaded once";
    // The placeholder for the missing ware 77 is cached like the found wares 10 and 12, which
    // makes three.
    EXPECT_EQ(cache.Count(), 3u);
}

TEST_F(ShopStorageTest, StatementHelpersBindOutsideText)
{
    // The quote would end a literal if the name were pasted into the SQL text. Bound as a
    // parameter it is stored character for character, and the four seeded wares remain.
    const std::string hostile = "O'Brien'); DELETE FROM Wares; --";
    storage->ExecSQLFmt("UPDATE Wares SET Name = %s WHERE Code = %d", {rtl::Variant(hostile), rtl::Variant(10)});
    EXPECT_EQ(rtl::VarToStr(Value("SELECT Name FROM Wares WHERE Code = 10")), hostile);
    EXPECT_EQ(storage->GetWareCount(), 4);
    // A doubled percent sign stands for one literal sign and takes no argument, so the single
    // argument goes to %d.
    storage->ExecSQLFmt("UPDATE Wares SET Name = Name || '%%' WHERE Code = %d", {rtl::Variant(11)});
    EXPECT_EQ(rtl::VarToStr(Value("SELECT Name FROM Wares WHERE Code = 11")), "Кофе%");
    // The first two rows have too few and too many arguments. The last two pass one argument, but
    // the format itself is wrong: an unknown letter, then a percent sign at the very end.
    struct Bad {
        const char* format;
        std::size_t args;
    } bad[] = {
        {"UPDATE Wares SET Name = %s", 0},
        {"UPDATE Wares SET Name = 'x'", 1},
        {"UPDATE Wares SET Name = %x", 1},
        {"UPDATE Wares SET Name = %", 1},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.format);
        EXPECT_THROW(storage->ExecSQLFmt(b.format, std::vector<rtl::Variant>(b.args, rtl::Variant(1))), EInvalidOp);
    }
    // The strings form one statement, so they must be joined with white space; "Wares" and "SET"
    // would otherwise run together.
    storage->ExecSQL(std::vector<std::string>{"UPDATE Wares", "SET Price = ?", "WHERE Code = 13"}, {rtl::Variant(7)});
    EXPECT_EQ(storage->GetWarePrice(13), Currency::FromInt(7));
}

TEST_F(ShopStorageTest, OneStatementForEachRowOfValues)
{
    storage->ExecSQLEach("UPDATE Wares SET Price = ? WHERE Code = ?",
                         {{rtl::Variant(5), rtl::Variant(10)}, {rtl::Variant(6), rtl::Variant(11)}});
    EXPECT_EQ(storage->GetWarePrice(10), Currency::FromInt(5));
    EXPECT_EQ(storage->GetWarePrice(11), Currency::FromInt(6));
    // No rows of values means no execution and a count of 0, not one run with an unbound
    // parameter.
    EXPECT_EQ(storage->Adapter().ExecEach("UPDATE Wares SET Price = 1 WHERE Code = ?", {}), 0);
    // The result adds up the changed rows over the runs: 1 for ware 10, 0 for the unknown 999 and
    // 1 for ware 11.
    EXPECT_EQ(storage->Adapter().ExecEach("UPDATE Wares SET Price = 1 WHERE Code = ?",
                                          {{rtl::Variant(10)}, {rtl::Variant(999)}, {rtl::Variant(11)}}),
              2);
}

TEST_F(ShopStorageTest, TableRefreshDropsTheCaches)
{
    // This first read fills the group cache; without it the next check would find group 3 already.
    ASSERT_EQ(storage->WareGroups().count(2), 1u);
    Exec("INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (3, 'Новая', 0)");
    EXPECT_EQ(storage->WareGroups().count(3), 0u) << "cached";
    storage->SyncTable("WareGroups");
    EXPECT_EQ(storage->WareGroups().count(3), 1u);
    // The read after SyncTable has filled the cache again, so a further group is needed to show
    // that RefreshTable empties it too.
    Exec("INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (4, 'Ещё', 0)");
    storage->RefreshTable("WareGroups");
    EXPECT_EQ(storage->WareGroups().count(4), 1u);
}

TEST_F(ShopStorageTest, WareSellLogGoesToItsFolder)
{
    SetWareSellLogFolder(folder);
    WareSellLog("SFO", "продажа 1");
    WareSellLog("SFO", "продажа 2");
    SetWareSellLogFolder("");  // closes the file
    std::ifstream in(folder + "/waresell.log");
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    const auto first = s.find("продажа 1");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(s.find("SFO"), std::string::npos);
    // The search starts at the first entry, so a second entry written before it would not be
    // found.
    EXPECT_NE(s.find("продажа 2", first), std::string::npos) << "in order";
}

}  // namespace
}  // namespace data
