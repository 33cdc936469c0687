/*
 * Checks a client card object in memory, from service permission and date resets to debits,
 * refunds, credits, bonuses and change tracking, and then the waiting logic of the card reader
 * interface. Fixture tests build a valid card with a frozen clock and attach purses to it. Most
 * then run a table of cases, with a new card per row so that no balance or modified flag carries
 * over. Amounts are held as integers: 100 units make 1.00 of money and 1000 units make one litre.
 * Commits separate the preparation of a card from the change under test, because several checks
 * read the modified state afterwards.
 */
#include "devices/terminals/shared/client_card.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/base/time/timeutil.h"
#include "devices/terminals/shared/tests/card_test_util.h"
#include "devices/terminals/shared/tests/terminals_test_util.h"

namespace terminals {
namespace {

using terminals::testing::ErrorOf;
using terminals::testing::TFakeCardInterface;
using terminals::testing::TScriptedFeedback;

// Supplies a frozen time, a fake reader and builders for cards and purses. The card gets a pointer
// to the reader and a clock that captures the fixture, so both have to outlive the cards; as the
// cards are locals of the test bodies, they do.
class ClientCardTest : public terminals::testing::TimeZoneTest {
protected:
    const rtl::TDateTime now = rtl::EncodeDateTime(2024, 3, 10, 12, 0, 0, 0);
    // The same day as now, as a day count in the form the header date fields take. The two
    // constants must be changed together, or the date cases compare different days.
    const std::uint16_t today = 45361;  // 2024-03-10
    TFakeCardInterface reader;

    std::unique_ptr<TClientCard> NewCard()
    {
        auto c = std::make_unique<TClientCard>(&reader);
        c->SetClock([this] { return now; });
        c->SetCardType(kCardPurse);
        c->SetEmitentCode(7);
        c->ClientHeader().SetAccountNumber(5001);
        c->ClientHeader().SetClientCode(12);
        // Thirty days back, so the start date passes unless a case moves it.
        c->ClientHeader().SetInitDate(static_cast<std::uint16_t>(today - 30));
        // One hour before now, on the same date: neither in the future nor due for a daily reset.
        c->SetLastUpdateTime(now - 1.0 / 24);
        // Marks a card that has had no transaction yet; NoteUpdate takes it from -1 to 1, not to
        // 0.
        c->SetLastTranNumber(-1);
        // Clears the modified state left by the setters above, so that a later Modified() reports
        // what the test itself did.
        c->CommitModifications();
        return c;
    }

    // Attaches a purse with both limits switched off, so a refusal comes from whatever the case
    // sets itself. The card takes ownership and the returned reference stays usable after further
    // purses are added, which several tests rely on.
    static TCardPurse& Add(TClientCard& card, std::uint8_t type, std::int16_t goods, std::int32_t first = 0)
    {
        auto p = std::make_unique<TCardPurse>(nullptr, type);
        p->HeaderRec().SetGoodsCode(goods);
        p->HeaderRec().SetMonthlyLimitInPurseUnits(kCardNoLimit);
        p->HeaderRec().SetDailyLimitInPurseUnits(kCardNoLimit);
        // One field with two meanings: the balance for debit purses such as types 0 and 1, the
        // amount used this month for limit purses such as 4 and 5. That is why limit purses are
        // added here with the default of 0.
        p->DataRec().SetCreditOrMonthlyDebit(first);
        TCardPurse& added = card.AddPurse(std::move(p));
        added.CommitModifications();
        return added;
    }
};

// CheckServicePossibility answers with one refusal code, so the order of its checks matters when
// several conditions fail at once.
TEST_F(ClientCardTest, ServiceCheck)
{
    struct Case {
        const char* name;
        std::function<void(TClientCard&)> setup;
        std::uint8_t refusal;
    };
    const Case cases[] = {
        {"valid card", [](TClientCard&) {}, kRefusalNone},
        {"first day tomorrow wins over expiry",
         [&](TClientCard& c) {
             // The start date lies in the future and the expiry date in the past, so both checks
             // would refuse. The expected code shows that the start date is looked at first.
             c.ClientHeader().SetInitDate(today + 1);
             c.ClientHeader().SetExpireDate(today - 5);
         },
         kRefusalNotYetValid},
        {"expired yesterday", [&](TClientCard& c) { c.ClientHeader().SetExpireDate(today - 1); }, kRefusalExpired},
        {"expired, expiry ignored",
         [&](TClientCard& c) {
             c.ClientHeader().SetExpireDate(today - 1);
             c.IgnoreExpiry = true;
         },
         kRefusalNone},
        {"expiry day itself is valid", [&](TClientCard& c) { c.ClientHeader().SetExpireDate(today); }, kRefusalNone},
        {"equal dates never expire",
         [&](TClientCard& c) {
             // Start and expiry on the same day mean a card without expiry, so it is accepted
             // although that day is ten days gone.
             c.ClientHeader().SetInitDate(today - 10);
             c.ClientHeader().SetExpireDate(today - 10);
         },
         kRefusalNone},
        {"last update 4 hours ahead", [&](TClientCard& c) { c.SetLastUpdateTime(now + 4.0 / 24); },
         kRefusalBadUpdateTime},
        {"last update 2 hours ahead", [&](TClientCard& c) { c.SetLastUpdateTime(now + 2.0 / 24); }, kRefusalNone},
    };
    // The last two rows bracket the tolerance for a clock that runs behind: an update stamped 2
    // hours ahead passes, one 4 hours ahead is refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto card = NewCard();
        c.setup(*card);
        EXPECT_EQ(card->CheckServicePossibility(), c.refusal);
    }
}

// PostLoad compares the date of the last update with today, clears what belongs to a finished day
// or month and returns whether it changed the card.
TEST_F(ClientCardTest, PostLoadResetsAtTheChangeOfDate)
{
    struct Case {
        const char* name;
        rtl::TDateTime lastUpdate;
        bool changed;
        double dailyDebit;
        // Expected values after the call. With an update last month, that month's share is total
        // minus start: 500 - 200 = 300 bonuses and 9000 - 4000 = 5000 payments, and the totals
        // become the new start values. With an update two months ago nothing happened in the
        // previous month, so its share is 0 while the start values still move to 500 and 9000.
        std::int32_t prevBonuses, startBonuses, prevPayments, startPayments;
    };
    // Before the reset: total bonuses 500, 200 of them at the month's start;
    // payments 9000 with 4000 at the start; daily debit 150.00.
    const Case cases[] = {
        {"same day", now - 2.0 / 24, false, 150.00, 11, 200, 22, 4000},
        {"yesterday", now - 1, true, 0, 11, 200, 22, 4000},
        {"last month", rtl::EncodeDateTime(2024, 2, 20, 9, 0, 0, 0), true, 0, 300, 500, 5000, 9000},
        {"two months ago", rtl::EncodeDateTime(2024, 1, 10, 9, 0, 0, 0), true, 0, 0, 500, 0, 9000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto card = NewCard();
        // Flag value 1 gives the card its bonus purse; without it the bonus records do not take
        // part in change tracking, as ModifiedAreasCountBonusOnlyWithABonusPurse shows.
        card->ClientHeader().SetCardFlags(1);
        // The record stores the time in UTC in the card's own format, so the local time is
        // converted first. Passing the local value directly could put the update on another date
        // and pick the wrong case.
        card->VolatileData().SetLastUpdateTime(UtcDateTimeToCardDateTime(core::timeutil::LocalToUTC(c.lastUpdate)));
        card->SetDailyDebit(150.00);
        card->SetTotalBonuses(500);
        card->SetBonusesOnStartOfMonth(200);
        card->SetPrevMonthBonuses(11);
        card->SetTotalBonusPayments(9000);
        card->SetBonusPaymentsOnStartOfMonth(4000);
        card->SetPrevMonthBonusPayments(22);
        // Needed for the Modified() check below, which must reflect PostLoad alone and not these
        // setters.
        card->CommitModifications();
        EXPECT_EQ(card->PostLoad(), c.changed);
        EXPECT_EQ(card->Modified(), c.changed);
        EXPECT_DOUBLE_EQ(card->GetDailyDebit(), c.dailyDebit);
        EXPECT_EQ(card->GetPrevMonthBonuses(), c.prevBonuses);
        EXPECT_EQ(card->GetBonusesOnStartOfMonth(), c.startBonuses);
        EXPECT_EQ(card->GetPrevMonthBonusPayments(), c.prevPayments);
        EXPECT_EQ(card->GetBonusPaymentsOnStartOfMonth(), c.startPayments);
        // Without a reset the time keeps its default value, so a caller can tell that none took
        // place.
        EXPECT_EQ(card->LastResetTime(), c.changed ? now : rtl::TDateTime());
    }
}

// The name lookup does not depend on the card being valid, whereas the reset does. The card is
// last updated yesterday and expired yesterday: the first alone would clear the daily debit, the
// second prevents it.
TEST_F(ClientCardTest, PostLoadAsksTheClientNameAndLeavesAnInvalidCardAlone)
{
    reader.OnGetClientName = [](std::int32_t code, std::string& name) { name = "Клиент " + std::to_string(code); };
    auto card = NewCard();
    card->SetDailyDebit(10);
    card->VolatileData().SetLastUpdateTime(UtcDateTimeToCardDateTime(core::timeutil::LocalToUTC(now - 1)));
    card->ClientHeader().SetExpireDate(today - 1);
    card->CommitModifications();
    EXPECT_FALSE(card->PostLoad()) << "an expired card is not reset";
    EXPECT_EQ(card->ClientName(), "Клиент 12");
    EXPECT_DOUBLE_EQ(card->GetDailyDebit(), 10);
}

// PreUpdate rejects purse sets that would make the choice of a purse ambiguous. Types 0 and 4 both
// count as money and 1 and 5 both as fuel, so a debit purse and a limit purse for the same goods
// collide.
TEST_F(ClientCardTest, PreUpdatePurseRules)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint8_t, std::int16_t>> purses;
        const char* error;
        // Version 4 is expected just for the pair of universal (goods 0) and shop-ware (goods 255)
        // money purses; the other sets, rejected ones included, show 2.
        std::uint8_t headerVersion;
    };
    const Case cases[] = {
        {"two universal money purses",
         {{0, 0}, {4, 0}},
         "Ошибка карты: На карте не должно быть больше одного денежного кошелька",
         2},
        {"two fuel purses for one product",
         {{1, 92}, {5, 92}},
         "Ошибка карты: На карте не должно быть кошельков с одинаковым кодом нефтепродукта или товара",
         2},
        {"two shop-ware money purses",
         {{0, 255}, {4, 255}},
         "Ошибка карты: На карте не должно быть больше одного денежного кошелька для товаров магазина",
         2},
        {"universal and shop-ware money purses", {{0, 0}, {0, 255}}, "", 4},
        {"one money and one fuel purse", {{0, 0}, {1, 92}}, "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto card = NewCard();
        for (auto [type, goods] : c.purses) Add(*card, type, goods);
        try {
            card->PreUpdate();
            // Reached when PreUpdate did not throw, so a row that expects an error fails here by
            // comparing its text with the empty string.
            EXPECT_STREQ(c.error, "");
            EXPECT_EQ(card->ClientHeader().GetPurseCount(), c.purses.size());
        } catch (const ECardError& e) {
            EXPECT_EQ(e.Code(), kCardErrGeneric);
            EXPECT_EQ(e.Message(), c.error);
        }
        // Stands outside the try block so that the version is checked after a rejection too.
        EXPECT_EQ(card->ClientHeader().Version(), c.headerVersion);
    }
}

// With the second argument true the amount is a sum of money and the volume is derived from it.
// The discount lowers the price before the division: 50.00 less 2 % is 49.00.
TEST_F(ClientCardTest, FuelDebitByMoneyCountsTheDiscountedCost)
{
    auto card = NewCard();
    card->ClientHeader().SetDiscount(200);  // 2 %
    TCardPurse& fuel = Add(*card, 1, 92, 100000);
    // Type and value go in as one discount and come back as the one applied. Here no discount (1
    // with 0) goes in and the card's own 2 % comes back as type 0 with value 2.0.
    std::uint8_t type = 1;
    double value = 0;
    const auto d = card->DebitFuel(92, true, false, 1000.00, 50.00, type, value);
    // 1000.00 at the discounted price of 49.00 buys 20.40 l (10 ml steps,
    // never more than paid for), which cost 999.60.
    EXPECT_DOUBLE_EQ(d.volume, 20.40);
    EXPECT_DOUBLE_EQ(d.money, 999.60);
    // The daily debit grows by the cost of the volume actually sold, not by the 1000.00 asked for
    // or the undiscounted price.
    EXPECT_DOUBLE_EQ(card->GetDailyDebit(), 999.60);
    EXPECT_EQ(fuel.PurseRestUnits(), 100000 - 20400);
    // The id combines the top bit, the purse type and the goods code: 0x80000000 + (1 << 16) + 92,
    // where 92 is 0x5C.
    EXPECT_EQ(d.purseId, 0x8001005C);
    EXPECT_EQ(d.contentCode, 92);
    EXPECT_EQ(type, 0);
    EXPECT_DOUBLE_EQ(value, 2.0);
}

// A refusal arrives as an exception carrying an error code, plus a refusal reason when service is
// refused. Checks must come before any write, since the card is expected to be unmodified after a
// throw.
TEST_F(ClientCardTest, DebitFuelRefusals)
{
    struct Case {
        const char* name;
        std::function<void(TClientCard&)> setup;
        // False in the whole table; the permitted excess is tried separately after the loop.
        bool allowExcess;
        double litres;
        std::uint8_t code;     // card error
        std::uint8_t refusal;  // for code 27
    };
    const Case cases[] = {
        {"zero amount", [](TClientCard&) {}, false, 0, kCardErrBadValue, 0},
        {"no purse for the product", [](TClientCard& c) { Add(c, 1, 95, 1000); }, false, 1, kCardErrServiceRefused,
         kRefusalNoPurse},
        {"purse short of fuel", [](TClientCard& c) { Add(c, 1, 92, 1000); }, false, 2, kCardErrServiceRefused,
         kRefusalPurseRest},
        {"card's daily money limit",
         [](TClientCard& c) {
             Add(c, 1, 92, 100000);
             // The limit is 50.00, while 2 l at 50.00 cost 100.00. The purse holds 100 l, so the
             // card's limit is what refuses.
             c.ClientHeader().SetDailyMoneyLimitInUnits(5000);
         },
         false, 2, kCardErrServiceRefused, kRefusalCardDailyLimit},
        {"purse daily limit", [](TClientCard& c) { Add(c, 5, 92).HeaderRec().SetDailyLimitInPurseUnits(1000); }, false,
         2, kCardErrServiceRefused, kRefusalDailyLimit},
        {"expired card",
         [&](TClientCard& c) {
             Add(c, 1, 92, 100000);
             c.ClientHeader().SetExpireDate(today - 1);
         },
         false, 2, kCardErrServiceRefused, kRefusalExpired},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto card = NewCard();
        c.setup(*card);
        // Adding purses and setting limits marks the card as modified; without this commit the
        // last check of the loop would fail for that reason.
        card->CommitModifications();
        std::uint8_t type = 1;
        double value = 0;
        try {
            card->DebitFuel(92, false, c.allowExcess, c.litres, 50.0, type, value);
            ADD_FAILURE() << "debited";
        } catch (const ECardError& e) {
            EXPECT_EQ(e.Code(), c.code);
            EXPECT_EQ(e.Refusal(), c.refusal);
        }
        EXPECT_FALSE(card->Modified()) << "a refused debit changes nothing";
    }

    // The same purse as in the "purse daily limit" row, with 1 l allowed and 2 l asked for. With
    // the excess flag set, the debit goes through.
    auto card = NewCard();
    Add(*card, 5, 92).HeaderRec().SetDailyLimitInPurseUnits(1000);
    std::uint8_t type = 1;
    double value = 0;
    const auto d = card->DebitFuel(92, false, true, 2, 50.0, type, value);
    EXPECT_DOUBLE_EQ(d.volume, 2) << "a limit excess that is allowed";
}

// QueryPurseMaxDebit takes the tightest of the purse balance, the card's daily money limit and the
// minimal rest. Money headroom is reported one minor unit short: 1000.00 - 900.00 = 100.00 gives
// 99.99, and 500.00 - 100.00 = 400.00 gives 399.99.
TEST_F(ClientCardTest, QueryPurseMaxDebit)
{
    struct Case {
        const char* name;
        std::function<TCardPurse&(TClientCard&)> setup;
        double price;
        std::uint8_t code;
        // In money for money purses and in litres for fuel. A purse without limits reports
        // 2147483646, one below the largest signed 32-bit value, instead of a special marker.
        double maximum;
        bool isMoney;
    };
    const Case cases[] = {
        {"daily money headroom minus one minor unit",
         [](TClientCard& c) -> TCardPurse& {
             c.ClientHeader().SetDailyMoneyLimitInUnits(100000);
             c.SetDailyDebit(900.00);
             return Add(c, 0, 0, 50000);
         },
         0, kRefusalNone, 99.99, true},
        {"daily money limit used up",
         [](TClientCard& c) -> TCardPurse& {
             c.ClientHeader().SetDailyMoneyLimitInUnits(100000);
             // Equal to the limit, so the headroom is exactly 0, which counts as a refusal and not
             // as a maximum of zero.
             c.SetDailyDebit(1000.00);
             return Add(c, 0, 0, 50000);
         },
         0, kRefusalCardDailyLimit, 0, true},
        {"minimal rest leaves headroom",
         [](TClientCard& c) -> TCardPurse& {
             c.ClientHeader().SetMinimalMoneyRestInUnits(10000);
             return Add(c, 0, 0, 50000);
         },
         0, kRefusalNone, 399.99, true},
        {"minimal rest above the total",
         [](TClientCard& c) -> TCardPurse& {
             // The required rest of 600.00 exceeds the 500.00 on the purse, so nothing may be
             // taken at all.
             c.ClientHeader().SetMinimalMoneyRestInUnits(60000);
             return Add(c, 0, 0, 50000);
         },
         0, kRefusalMinimalRest, 0, true},
        {"fuel purse in litres", [](TClientCard& c) -> TCardPurse& { return Add(c, 1, 92, 30000); }, 50.0, kRefusalNone,
         30, false},
        {"fuel purse under the daily money limit",
         [](TClientCard& c) -> TCardPurse& {
             // 500.00 a day at 50.00 per litre covers 10 l; the answer stays one 10 ml step below
             // that, at 9.99.
             c.ClientHeader().SetDailyMoneyLimitInUnits(50000);
             return Add(c, 1, 92, 30000);
         },
         50.0, kRefusalNone, 9.99, false},
        {"unlimited purse", [](TClientCard& c) -> TCardPurse& { return Add(c, 7, 92); }, 50.0, kRefusalNone,
         2147483646.0, false},
        {"empty debit purse", [](TClientCard& c) -> TCardPurse& { return Add(c, 0, 0, 0); }, 0, kRefusalPurseRest, 0,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto card = NewCard();
        TCardPurse& purse = c.setup(*card);
        double maximum = -1;
        // Starts as the opposite of the expected value, so a call that leaves the output untouched
        // fails. The purse kind is reported even when the debit is refused.
        bool isMoney = !c.isMoney;
        EXPECT_EQ(card->QueryPurseMaxDebit(&purse, 1, 0, c.price, maximum, isMoney), c.code);
        // On a refusal the maximum carries no agreed value, so it is left unchecked.
        if (c.code == kRefusalNone) {
            EXPECT_NEAR(maximum, c.maximum, 1e-9);
        }
        EXPECT_EQ(isMoney, c.isMoney);
    }
    auto card = NewCard();
    double maximum = 0;
    bool isMoney = false;
    EXPECT_EQ(card->QueryPurseMaxDebit(nullptr, 1, 0, 50, maximum, isMoney), kRefusalNoPurse);
}

// CheckDebitMoney tries the shop-ware purse (goods 255) first and falls back to the universal one
// (goods 0). The purse id in the answer tells which one would pay; a refusal gives -1.
TEST_F(ClientCardTest, MoneyChecksWalkTheShopPurseThenTheUniversalOne)
{
    struct Case {
        const char* name;
        std::function<void(TClientCard&)> setup;
        double sum;
        std::uint8_t code;
        std::int64_t purseId;
    };
    const Case cases[] = {
        {"shop-ware purse first",
         [](TClientCard& c) {
             Add(c, 0, 255, 10000);
             Add(c, 0, 0, 10000);
         },
         50, kRefusalNone, 0x800000FF},
        {"universal purse when the shop purse is short",
         [](TClientCard& c) {
             // 10.00 on the shop purse cannot cover 50.00, so the check moves on to the universal
             // purse. The sum is not split between the two.
             Add(c, 0, 255, 1000);
             Add(c, 0, 0, 10000);
         },
         50, kRefusalNone, 0x80000000},
        {"none allows: the first purse's code",
         [](TClientCard& c) {
             Add(c, 0, 255, 1000);
             Add(c, 0, 0, 1000);
         },
         50, kRefusalPurseRest, -1},
        {"no money purse", [](TClientCard& c) { Add(c, 1, 92, 10000); }, 50, kRefusalNoPurse, -1},
        {"card daily limit",
         [](TClientCard& c) {
             Add(c, 0, 0, 10000);
             // 40.00 a day is less than the 50.00 asked for. The purse itself has 100.00, so the
             // limit of the card decides.
             c.ClientHeader().SetDailyMoneyLimitInUnits(4000);
         },
         50, kRefusalCardDailyLimit, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto card = NewCard();
        c.setup(*card);
        const auto r = card->CheckDebitMoney(1, 0, c.sum);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.purseId, c.purseId);
    }
}

// A sale and its full refund must cancel out in both the purse and the daily debit. Type 0 with
// value 5 takes 5 % off: 100.00 becomes 95.00, or 9500 units.
TEST_F(ClientCardTest, MoneyDebitAndRefund)
{
    auto card = NewCard();
    TCardPurse& money = Add(*card, 0, 0, 50000);
    std::uint8_t type = 0;
    double value = 5;
    const auto d = card->DebitMoney(false, 100.00, type, value);
    EXPECT_DOUBLE_EQ(d.money, 95.00);
    EXPECT_EQ(money.PurseRestUnits(), 50000 - 9500);
    EXPECT_DOUBLE_EQ(card->GetDailyDebit(), 95.00);
    EXPECT_EQ(d.contentCode, 0);

    // The refund gets the undiscounted 100.00 together with the discount of the sale and works out
    // the 95.00 again. With a different discount the balance would not return to 50000.
    type = 0;
    value = 5;
    EXPECT_DOUBLE_EQ(card->RefundMoney(d.purseId, type, value, 100.00), 95.00);
    EXPECT_EQ(money.PurseRestUnits(), 50000);
    EXPECT_DOUBLE_EQ(card->GetDailyDebit(), 0);
    // This id carries type 1, a fuel purse, and is refused as a bad value, unlike an unknown id in
    // GetPurseByID, which gives error #31.
    EXPECT_EQ(ErrorOf([&] { card->RefundMoney(0x80010001, type, value, 1); }), "Ошибка #20: Неправильное значение");
}

TEST_F(ClientCardTest, FuelRefund)
{
    struct Case {
        const char* name;
        double refundedVolume;
        double refunded;
        std::int64_t rest;
        double dailyDebit;
    };
    // 10 l were debited at 50.00 and paid 500.00; the purse holds 90 l.
    const Case cases[] = {
        {"four litres back", 4, 200.00, 94000, 300.00},
        {"less than a minor unit changes nothing", 0.0001, 0, 90000, 500.00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto card = NewCard();
        TCardPurse& fuel = Add(*card, 1, 92, 90000);
        card->SetDailyDebit(500.00);
        card->CommitModifications();
        std::uint8_t type = 1;
        double value = 0;
        EXPECT_DOUBLE_EQ(card->RefundFuel(fuel.GetPurseID(), type, value, c.refundedVolume, 500.00, 10, 50.00),
                         c.refunded);
        EXPECT_EQ(fuel.PurseRestUnits(), c.rest);
        EXPECT_DOUBLE_EQ(card->GetDailyDebit(), c.dailyDebit);
        // When the refund comes to 0 the card must stay unmodified, so there is nothing to write
        // back.
        EXPECT_EQ(card->Modified(), c.refunded != 0);
    }
}

// Runs the operations that add value, one after another on a single card, so each expected balance
// builds on the steps before it.
TEST_F(ClientCardTest, CreditsBonusesAndDelayedTopUps)
{
    auto card = NewCard();
    TCardPurse& money = Add(*card, 0, 0, 1000);
    TCardPurse& fuel = Add(*card, 1, 92, 0);
    EXPECT_EQ(card->CreditMoney(20.00), money.GetPurseID());
    EXPECT_EQ(money.PurseRestUnits(), 3000);

    // The second argument selects money as the input: 100.00 at 50.00 per litre credits 2 l, or
    // 2000 units.
    const auto c = card->CreditPurseForProduct(92, true, 100.00, 50.00);
    EXPECT_EQ(c.purseId, fuel.GetPurseID());
    EXPECT_DOUBLE_EQ(c.volume, 2.0);
    EXPECT_EQ(fuel.PurseRestUnits(), 2000);

    card->PerformDelayedAddition(92, 17, 1.5);
    EXPECT_EQ(fuel.PurseRestUnits(), 3500);
    // The card has no purse for 95, so no balance moves, yet the number 18 is stored.
    card->PerformDelayedAddition(95, 18, 1.5);
    EXPECT_EQ(card->GetLastDelayedAddID(), 18) << "an absent purse still records the top-up";

    EXPECT_TRUE(card->AddBonus(100).ok);
    // 100 - 101 would make the total negative, so the call reports failure and the total stays at
    // 100.
    EXPECT_FALSE(card->AddBonus(-101).ok);
    EXPECT_FALSE(card->RemBonus(101).ok);
    const auto removed = card->RemBonus(40);
    EXPECT_TRUE(removed.ok);
    EXPECT_EQ(removed.totalBefore, 100);
    EXPECT_EQ(card->GetTotalBonuses(), 60);
    EXPECT_TRUE(card->PerformDelayedBonusAddition(5, 9).ok);
    EXPECT_EQ(card->GetLastDelayedBonusAddID(), 9);
    // Unlike the fuel top-up above, a failed bonus addition does not store its number: 65 - 100 is
    // below zero and the last id stays 9.
    EXPECT_FALSE(card->PerformDelayedBonusAddition(-100, 10).ok);
    EXPECT_EQ(card->GetLastDelayedBonusAddID(), 9);

    // Payments are kept as whole numbers, so 10.6 is rounded to 11.
    card->ChangeBonusPayments(10.6);
    EXPECT_EQ(card->GetTotalBonusPayments(), 11);
    // A change that would go below zero is dropped as a whole; the total is not cut to 0.
    card->ChangeBonusPayments(-12);
    EXPECT_EQ(card->GetTotalBonusPayments(), 11) << "never below zero";
    card->ChangeBonusPayments(-11);
    EXPECT_EQ(card->GetTotalBonusPayments(), 0);

    auto limitOnly = NewCard();
    // Type 4 holds a limit and no balance, so CreditMoney finds no purse it can top up.
    Add(*limitOnly, 4, 0);
    try {
        limitOnly->CreditMoney(10);
        ADD_FAILURE();
    } catch (const ECardError& e) {
        EXPECT_EQ(e.Refusal(), kRefusalNoPurse);
    }
}

// NoteUpdate stamps the card with the time, taken from the clock unless given, and raises the
// transaction number.
TEST_F(ClientCardTest, NoteUpdate)
{
    auto card = NewCard();
    card->NoteUpdate();
    EXPECT_EQ(card->GetLastTranNumber(), 1) << "a fresh card";
    EXPECT_EQ(card->GetLastUpdateTime(), now);
    // Half a day after noon is midnight of 11 March, so the stored date is now later than today.
    card->NoteUpdate(now + 0.5);
    EXPECT_EQ(card->GetLastTranNumber(), 2);
    EXPECT_EQ(card->GetLastUpdateTime(), now + 0.5);
    card->CommitModifications();
    try {
        // 8 March lies before the stored date; the call must throw before it touches the number or
        // the time.
        card->NoteUpdate(now - 2);
        ADD_FAILURE() << "an earlier day was written";
    } catch (const ECardError& e) {
        EXPECT_EQ(e.Code(), kCardErrBadUpdateTime);
    }
    EXPECT_FALSE(card->Modified());
}

TEST_F(ClientCardTest, SearchesAndTexts)
{
    auto card = NewCard();
    TCardPurse& fuel95 = Add(*card, 1, 95, 1000);
    // Products this purse may also pay for. They count when looking for a purse to debit but not
    // for one to credit: the credit search for 98 below returns the universal purse.
    fuel95.SetEquivProdCodes({92, 98});
    TCardPurse& money92 = Add(*card, 0, 92, 1000);
    TCardPurse& universal = Add(*card, 0, 0, 1000);
    auto list = card->SuitablePurses(92, true);
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->GetPurseByIndex(0), &fuel95);
    EXPECT_EQ(list->GetPurseByIndex(1), &money92);
    EXPECT_EQ(list->GetPurseByIndex(2), &universal);
    EXPECT_EQ(card->SuitablePurses(92, false)->Count(), 2);
    // Two money purses are on the card, so there is no single one to return.
    EXPECT_EQ(card->FindOnlyMoneyPurse(), nullptr);
    EXPECT_EQ(card->FindCreditPurse(98), &universal);
    EXPECT_EQ(card->FindCreditPurse(95), &fuel95);
    EXPECT_EQ(ErrorOf([&] { card->GetPurseByID(1); }), "Ошибка #31: Не удалось найти кошелек по его идентификатору");
    EXPECT_EQ(card->RefusalText(12), "Счет №5001\nВ обслуживании карты отказано: Неизвестный код отказа (12)");
    EXPECT_EQ(card->DisplayNumber(), 5001u);
    // A graph number, once set, takes precedence over the account number.
    card->ClientHeader().SetGraphNumber(77);
    EXPECT_EQ(card->DisplayNumber(), 77u);

    // Stored in hundredths of a percent: 250 is 2.5 %.
    card->ClientHeader().SetDiscount(250);
    auto discounts = card->GetDiscountList(0, 3);
    ASSERT_EQ(discounts->Count(), 2);
    EXPECT_DOUBLE_EQ(discounts->Get(1)->DiscountValue(), 2.5);
    EXPECT_EQ(card->GetDiscountList(255, 3)->Count(), 1);
}

TEST_F(ClientCardTest, ModifiedAreasCountBonusOnlyWithABonusPurse)
{
    auto card = NewCard();
    card->SetTotalBonuses(5);
    EXPECT_EQ(card->ModifiedAreas(), 0) << "no bonus purse on the card";
    card->ClientHeader().SetCardFlags(1);
    // The client header is in the set because the flag lives there, and it stays in the later sets
    // until the whole card is committed.
    EXPECT_EQ(card->ModifiedAreas(), kAreaClientHeader | kAreaBonusHeader | kAreaBonusData | kAreaBonusPayments)
        << "bonus records never loaded count as new";
    card->BonusPurse().CommitModifications();
    card->SetTotalBonuses(6);
    EXPECT_EQ(card->ModifiedAreas(), kAreaClientHeader | kAreaBonusData);
    // Add commits the new purse, so the write to its data record marks the purse data area and not
    // the purse header.
    Add(*card, 1, 92).DataRec().SetDailyDebit(3);
    EXPECT_EQ(card->ModifiedAreas(), kAreaClientHeader | kAreaBonusData | kAreaPurseData);
    card->CommitModifications();
    EXPECT_EQ(card->ModifiedAreas(), 0);
    // The version is set on a purse header alone, and the card as a whole reports it.
    card->GetPurseAtIndex(0)->HeaderRec().SetVersion(4);
    EXPECT_EQ(card->GetCardVersion(), 4);
}

// A wait returns at once when the card is already in the wanted state. Otherwise it starts the
// feedback handler, polls until the state changes, the user cancels or the time runs out, and
// stops the handler in all three outcomes.
TEST(CardInterface, WaitCardState)
{
    struct Case {
        const char* name;
        bool presentedAtStart, wantPresented;
        // What happens on successive polls. Toggling flips the presence of the card, so one step
        // serves for arrival and removal; an empty script lets the wait time out.
        std::deque<TScriptedFeedback::Step> script;
        bool answer;
        std::vector<std::string> events;
        std::size_t prompts;
    };
    using S = TScriptedFeedback;
    const Case cases[] = {
        {"removed while no card is there", false, false, {}, true, {}, 0},
        {"card arrives on the third poll",
         false,
         true,
         {S::kNothing, S::kNothing, S::kToggleCard},
         true,
         {"start", "stop"},
         1},
        {"card taken away", true, false, {S::kToggleCard}, true, {"start", "stop"}, 1},
        {"user cancels", false, true, {S::kNothing, S::kCancel}, false, {"start", "stop"}, 1},
        {"time-out", false, true, {}, false, {"start", "stop"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFakeCardInterface reader;
        reader.presented = c.presentedAtStart;
        auto handler = std::make_unique<TScriptedFeedback>(reader, c.script);
        // Taken before the handler is moved into the reader, which owns it from then on. The
        // reference is valid as long as the reader lives and keeps this handler.
        TScriptedFeedback& h = *handler;
        reader.SetUserFeedbackHandler(std::move(handler));
        const bool answer =
            c.wantPresented ? reader.WaitCardPresented("Приложите карту") : reader.WaitCardRemoved("Уберите карту");
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(reader.events, c.events);
        EXPECT_EQ(h.prompts.size(), c.prompts);
        if (c.prompts) {
            EXPECT_EQ(h.lastTimeoutMs, 15000);
            EXPECT_EQ(h.lastPollMs, 100);
        }
    }
}

TEST(CardInterface, BaseAnswers)
{
    TFakeCardInterface reader;
    reader.presented = true;
    // ErrorOf gives an empty string when nothing is thrown.
    EXPECT_EQ(ErrorOf([&] { reader.WaitCardPresented("x"); }), "") << "already there: no handler needed";
    reader.presented = false;
    EXPECT_EQ(ErrorOf([&] { reader.WaitCardPresented("x"); }), "User feedback handler is not assigned");
    EXPECT_EQ(ErrorOf([&] { reader.EraseCard(); }), "Ошибка #23: Операция не поддерживается");
    // Permission to create client cards depends on the access type: the default one is refused,
    // the two set below are accepted.
    EXPECT_FALSE(reader.CanCreateClientCards());
    reader.accessType = kCardSystemAdministrator;
    EXPECT_TRUE(reader.CanCreateClientCards());
    reader.accessType = kCardIssuerAccess;
    EXPECT_TRUE(reader.CanCreateClientCards());
    reader.presented = true;
    EXPECT_EQ(reader.PresentedCardGUID(), "04A1B2C3");
    EXPECT_FALSE(reader.IsCardNotPresented());
}

}  // namespace
}  // namespace terminals
