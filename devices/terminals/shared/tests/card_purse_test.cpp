#include "devices/terminals/shared/card_purse.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace terminals {
namespace {

std::unique_ptr<TCardPurse> Purse(std::uint8_t type, std::uint8_t dataVersion = 2, std::int16_t goods = 0)
{
    auto p = std::make_unique<TCardPurse>(nullptr, type);
    p->HeaderRec().SetGoodsCode(goods);
    p->HeaderRec().SetMonthlyLimitInPurseUnits(kCardNoLimit);
    p->HeaderRec().SetDailyLimitInPurseUnits(kCardNoLimit);
    p->DataRec().SetVersion(dataVersion);
    p->CommitModifications();
    return p;
}

// A data field as stored, whatever the record's version.
std::int32_t Field(const TPurseDataRec& r, int at)
{
    return static_cast<std::int32_t>(rtl::GetU32LE(r.DataPointer() + at));
}

const rtl::TDateTime kMarch10 = rtl::EncodeDateTime(2024, 3, 10, 12, 0, 0, 0);
const rtl::TDateTime kMarch10Late = rtl::EncodeDateTime(2024, 3, 10, 23, 0, 0, 0);
const rtl::TDateTime kMarch11 = rtl::EncodeDateTime(2024, 3, 11, 8, 0, 0, 0);
const rtl::TDateTime kApril1 = rtl::EncodeDateTime(2024, 4, 1, 0, 30, 0, 0);

TEST(CardPurse, MonthlyRechargeAndDailyReset)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TCardPurse>()> make;
        rtl::TDateTime lastUpdate, now;
        bool changed;
        std::int32_t first, second;  // data fields afterwards
        std::int64_t rest, lastRecharge, restBefore;
    };
    const Case cases[] = {
        {"version 1 limit purse recharges to its monthly limit",
         [] {
             auto p = Purse(5, 1);
             p->HeaderRec().SetMonthlyLimitInPurseUnits(1000);
             p->DataRec().SetCreditV1(500);
             p->DataRec().SetDebitV1(700);
             return p;
         },
         kMarch10, kApril1, true, 1700, 700, 1000, 1200, 0},
        {"version 1 limit purse already at its limit",
         [] {
             auto p = Purse(5, 1);
             p->HeaderRec().SetMonthlyLimitInPurseUnits(1000);
             p->DataRec().SetCreditV1(1700);
             p->DataRec().SetDebitV1(700);
             return p;
         },
         kMarch10, kApril1, false, 1700, 700, 1000, 0, 0},
        {"version 2 limit purse clears the month's debit and the day's",
         [] {
             auto p = Purse(5);
             p->HeaderRec().SetMonthlyLimitInPurseUnits(1000);
             p->DataRec().SetCreditOrMonthlyDebit(300);
             p->DataRec().SetDailyDebit(40);
             return p;
         },
         kMarch10, kApril1, true, 0, 0, 1000, 0, 0},
        {"new day within the month clears only the day's debit",
         [] {
             auto p = Purse(5);
             p->HeaderRec().SetMonthlyLimitInPurseUnits(1000);
             p->DataRec().SetCreditOrMonthlyDebit(300);
             p->DataRec().SetDailyDebit(40);
             return p;
         },
         kMarch10, kMarch11, true, 300, 0, 700, 0, 0},
        {"same day changes nothing",
         [] {
             auto p = Purse(5);
             p->HeaderRec().SetMonthlyLimitInPurseUnits(1000);
             p->DataRec().SetCreditOrMonthlyDebit(300);
             p->DataRec().SetDailyDebit(40);
             return p;
         },
         kMarch10, kMarch10Late, false, 300, 40, 700, 0, 0},
        {"debit purse keeps its remainder in a new month",
         [] {
             auto p = Purse(1);
             p->DataRec().SetCreditOrMonthlyDebit(5000);
             p->DataRec().SetDailyDebit(10);
             return p;
         },
         kMarch10, kApril1, true, 5000, 0, 5000, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = c.make();
        p->CommitModifications();
        EXPECT_EQ(p->CheckRecharge(c.lastUpdate, c.now), c.changed);
        EXPECT_EQ(Field(p->DataRec(), 0), c.first);
        EXPECT_EQ(Field(p->DataRec(), 4), c.second);
        EXPECT_EQ(p->PurseRestUnits(), c.rest);
        EXPECT_DOUBLE_EQ(p->LastRechargeValue(), c.lastRecharge / 1000.0);
        EXPECT_EQ(p->RestBeforeRecharge(), c.restBefore);
        EXPECT_EQ(p->DataModified(), c.changed);
    }
}

TEST(CardPurse, QueryMaxDebit)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TCardPurse>()> make;
        std::uint8_t refusal;
        std::int64_t max;
    };
    const Case cases[] = {
        {"empty debit purse", [] { return Purse(0); }, kRefusalPurseRest, 0},
        {"debit purse with a remainder",
         [] {
             auto p = Purse(1);
             p->DataRec().SetCreditOrMonthlyDebit(2500);
             return p;
         },
         kRefusalNone, 2500},
        {"daily balance spent",
         [] {
             auto p = Purse(1);
             p->DataRec().SetCreditOrMonthlyDebit(2500);
             p->HeaderRec().SetDailyLimitInPurseUnits(100);
             p->DataRec().SetDailyDebit(100);
             return p;
         },
         kRefusalDailyLimit, 0},
        {"daily balance below the remainder",
         [] {
             auto p = Purse(1);
             p->DataRec().SetCreditOrMonthlyDebit(2500);
             p->HeaderRec().SetDailyLimitInPurseUnits(100);
             p->DataRec().SetDailyDebit(30);
             return p;
         },
         kRefusalNone, 70},
        {"unlimited purse without a daily limit", [] { return Purse(7); }, kRefusalNone, kCardNoLimit},
        {"limit purse with its month spent",
         [] {
             auto p = Purse(4);
             p->HeaderRec().SetMonthlyLimitInPurseUnits(1000);
             p->DataRec().SetCreditOrMonthlyDebit(1000);
             return p;
         },
         kRefusalMonthlyLimit, 0},
        {"limit purse overspent",
         [] {
             auto p = Purse(4);
             p->HeaderRec().SetMonthlyLimitInPurseUnits(1000);
             p->DataRec().SetCreditOrMonthlyDebit(1200);
             return p;
         },
         kRefusalMonthlyLimit, -200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = c.make();
        std::int64_t max = -1;
        EXPECT_EQ(p->QueryMaxDebit(max), c.refusal);
        EXPECT_EQ(max, c.max);
    }
}

TEST(CardPurse, CanDebit)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TCardPurse>()> make;
        double volume, money;
        std::uint8_t refusal;
        std::int64_t dailyExcess, monthlyExcess;
    };
    auto limitPurse = [](std::int32_t dailyDebit, std::int32_t monthDebit) {
        auto p = Purse(5);
        p->HeaderRec().SetMonthlyLimitInPurseUnits(10000);
        p->HeaderRec().SetDailyLimitInPurseUnits(3000);
        p->DataRec().SetCreditOrMonthlyDebit(monthDebit);
        p->DataRec().SetDailyDebit(dailyDebit);
        return p;
    };
    const Case cases[] = {
        {"within both limits", [&] { return limitPurse(0, 0); }, 2.5, 0, kRefusalNone, 0, 0},
        {"daily and monthly both exceeded: daily wins, both reported", [&] { return limitPurse(2000, 9500); }, 2.0, 0,
         kRefusalDailyLimit, 1000, 1500},
        {"monthly only", [&] { return limitPurse(0, 9500); }, 2.0, 0, kRefusalMonthlyLimit, 0, 1500},
        {"daily balance spent counts the whole request", [&] { return limitPurse(3000, 0); }, 1.0, 0,
         kRefusalDailyLimit, 1000, 0},
        {"debit purse short of money",
         [] {
             auto p = Purse(0);
             p->DataRec().SetCreditOrMonthlyDebit(5000);
             return p;
         },
         1, 50.01, kRefusalPurseRest, 0, 0},
        {"money purse judges the money, not the volume",
         [] {
             auto p = Purse(0);
             p->DataRec().SetCreditOrMonthlyDebit(5000);
             return p;
         },
         1000, 50.00, kRefusalNone, 0, 0},
        {"unlimited purse", [] { return Purse(7); }, 1e6, 0, kRefusalNone, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = c.make();
        std::int64_t daily = -1, monthly = -1;
        EXPECT_EQ(p->CanDebit(daily, monthly, c.volume, c.money), c.refusal);
        EXPECT_EQ(daily, c.dailyExcess);
        EXPECT_EQ(monthly, c.monthlyExcess);
    }
}

TEST(CardPurse, DebitsCreditsAndDelayedAdditions)
{
    auto debit = Purse(1);
    debit->DataRec().SetCreditOrMonthlyDebit(10000);
    EXPECT_EQ(debit->DebitPurse(2.5), 2500);
    EXPECT_EQ(debit->PurseRestUnits(), 7500);
    EXPECT_EQ(debit->DataRec().GetDailyDebit(), 2500);
    EXPECT_EQ(debit->DebitPurse(-0.5), -500) << "a negative debit returns";
    EXPECT_EQ(debit->PurseRestUnits(), 8000);
    debit->PerformDelayedAddition(1.25);
    EXPECT_EQ(debit->PurseRestUnits(), 9250);
    debit->CreditPurse(0.75);
    EXPECT_EQ(debit->PurseRestUnits(), 10000);

    auto limit = Purse(4);
    limit->HeaderRec().SetMonthlyLimitInPurseUnits(100000);
    limit->DebitPurse(300.00);
    EXPECT_EQ(limit->MonthlyDebitUnits(), 30000);
    limit->PerformDelayedAddition(100.00);
    EXPECT_EQ(limit->MonthlyDebitUnits(), 20000) << "a top-up of a limit purse takes back debit";
    limit->PerformDelayedAddition(0);
    EXPECT_EQ(limit->MonthlyDebitUnits(), 20000);

    auto old = Purse(1, 1);
    old->DataRec().SetCreditV1(100);
    old->DebitPurse(0.04);
    EXPECT_EQ(old->DataRec().GetDebitV1(), 40);
    EXPECT_EQ(old->PurseRestUnits(), 60);

    auto full = Purse(1);
    full->DataRec().SetCreditOrMonthlyDebit(2147483000);
    full->CommitModifications();
    try {
        full->CreditPurseUnits(1000);
        ADD_FAILURE() << "a credit past the card field wrapped";
    } catch (const ECardError& e) {
        EXPECT_EQ(e.Code(), kCardErrBadValue);
    }
    EXPECT_EQ(full->PurseRestUnits(), 2147483000);
}

TEST(CardPurse, UnitsIdentifiersAndLimits)
{
    EXPECT_EQ(Purse(1, 2, 92)->GetPurseID(), 0x8001005Cu);
    EXPECT_EQ(Purse(0, 2, 255)->GetPurseID(), 0x800000FFu);
    EXPECT_EQ(Purse(0, 2, 92)->GetContentCodeForTransactionInfo(), -92);
    EXPECT_EQ(Purse(1, 2, 92)->GetContentCodeForTransactionInfo(), 92);
    EXPECT_EQ(Purse(0)->ToPurseUnits(12.345), 1235);
    EXPECT_EQ(Purse(1)->ToPurseUnits(12.345), 12345);
    EXPECT_EQ(Purse(8)->ToPurseUnits(0.0015), 2);
    EXPECT_DOUBLE_EQ(Purse(8)->FromPurseUnits(1500), 1.5);

    auto p = Purse(5);
    p->HeaderRec().SetMonthlyLimitInPurseUnits(1000);
    p->OverrideLimits(true, true, 50, 500);
    EXPECT_EQ(p->GetDailyLimitInPurseUnits(), 50);
    EXPECT_EQ(p->GetMonthlyLimitInPurseUnits(), 500);
    EXPECT_TRUE(p->HasDailyLimit());
    p->OverrideLimits(false, true, 0, kCardNoLimit);
    EXPECT_FALSE(p->HasDailyLimit());
    EXPECT_FALSE(p->HasMonthlyLimit());

    auto old = Purse(5, 1);
    old->HeaderRec().SetMonthlyLimitInPurseUnits(1000);
    old->OverrideLimits(true, true, 50, 500);
    EXPECT_EQ(old->GetMonthlyLimitInPurseUnits(), 1000) << "version 1 data takes no overrides";
    EXPECT_FALSE(old->HasDailyLimit());

    EXPECT_FALSE(Purse(7)->HasMonthlyLimit()) << "only limit purses have a monthly limit";
}

TEST(CardPurse, PreUpdateMarks)
{
    struct Case {
        const char* name;
        std::uint8_t type, startVersion;
        std::int16_t goods;
        std::uint8_t version;
    };
    const Case cases[] = {
        {"money purse for product 5", 0, 2, 5, 3},      {"money purse back to any goods", 0, 3, 0, 2},
        {"fuel purse marked 3 falls back", 1, 3, 5, 2}, {"money purse for shop wares", 0, 2, 255, 4},
        {"ware purse for code 255", 8, 2, 255, 4},      {"universal money purse stays", 0, 2, 0, 2},
        {"version 4 stays for 255", 0, 4, 255, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = Purse(c.type, 2, c.goods);
        p->HeaderRec().SetVersion(c.startVersion);
        p->CommitModifications();
        p->PreUpdate();
        EXPECT_EQ(p->HeaderRec().Version(), c.version);
        EXPECT_EQ(p->HeaderModified(), c.startVersion != c.version);
        EXPECT_EQ(p->ModifiedAreas(), c.startVersion != c.version ? kAreaPurseHeader : 0);
    }
}

TEST(CardPurse, IndexAndList)
{
    auto p = Purse(1);
    p->SetIndex(0);
    EXPECT_FALSE(p->Modified()) << "first placement";
    p->SetIndex(0);
    EXPECT_FALSE(p->Modified()) << "same place";
    p->SetIndex(2);
    EXPECT_EQ(p->ModifiedAreas(), kAreaPurseHeader | kAreaPurseData);

    TCardPurseList owning(true);
    TCardPurse* raw = new TCardPurse(nullptr, 0);
    owning.Add(raw);
    owning.Add(raw);
    owning.Add(static_cast<TCardPurse*>(nullptr));
    owning.Add(std::make_unique<TCardPurse>(nullptr, 1));
    EXPECT_EQ(owning.Count(), 2);
    TCardPurseList view(false);
    view.Add(owning.GetPurseByIndex(1));
    EXPECT_TRUE(view.Includes(owning.GetPurseByIndex(1)));
    EXPECT_FALSE(view.Includes(raw));
    EXPECT_THROW(view.Add(std::make_unique<TCardPurse>(nullptr, 1)), rtl::Exception);
}

TEST(BonusPurse, AreasAndVersions)
{
    TBonusPurse b(2);
    EXPECT_EQ(b.ModifiedAreas(), kAreaBonusHeader | kAreaBonusData | kAreaBonusPayments);
    b.CommitModifications();
    EXPECT_FALSE(b.Modified());
    b.SetTotalBonusPayments(7);
    EXPECT_EQ(b.ModifiedAreas(), kAreaBonusPayments);
    b.SetTotalBonuses(3);
    EXPECT_EQ(b.ModifiedAreas(), kAreaBonusData | kAreaBonusPayments);
    b.CancelModifications();
    EXPECT_EQ(b.GetTotalBonuses(), 0);
    b.PaymentsRec().SetVersion(4);
    EXPECT_EQ(b.Version(), 4);
    EXPECT_EQ(b.HeaderRec().DataPointer()[1], 2) << "a new bonus header";
}

}  // namespace
}  // namespace terminals
