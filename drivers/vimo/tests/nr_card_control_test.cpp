// Client card control against a host table whose version each case sets:
// the host steps after a card load, debits with the host's discount and
// bonus services, refunds with and without the card, and the check lines.
// The card lives in memory; writing it is counted.
#include "drivers/vimo/nr_card_control.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/base/runtime/runtime_services.h"
#include "devices/terminals/base/term.h"
#include "devices/terminals/shared/card_purse.h"
#include "drivers/vimo/vimo_nr_card.h"
#include "platform/abi/host_callbacks_abi.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/stream.h"

namespace vimo {
namespace {

using terminals::TCardPurse;
using terminals::TClientCard;

// Runs the card control against a scripted host and an in-memory card, and compares the order of
// host calls and card writes as one string. The C callbacks take their answers from the single
// Script behind Host() and log themselves there; the write hook in Control adds "write" to the
// same list. FakeHost clears that script when constructed, so a test makes the FakeHost first,
// then sets the answers, then builds Control and Card. A second FakeHost in the same test wipes
// what the first one recorded.
constexpr std::int32_t kFuel = 95;

struct Script {
    // Holds every logged step in order, queries and card writes included; journal below keeps just
    // the reports to the host, with their numbers.
    std::vector<std::string> calls;
    std::vector<NrPurseOverrides> overrides;
    // An answer of 0 means success. Overrides and debits succeed unless a test says otherwise,
    // while overdraft, discount and bonus start at -1, so a test that wants one of these services
    // must switch it on.
    std::int32_t overridesAnswer = 0;
    std::vector<NrDelayedAddition> delayed, delayedBonus;
    std::int32_t overdraft = -1;
    // The discount service: money off the amount, and the points it takes.
    std::int32_t discountAnswer = -1;
    double discountMoney = 0;
    std::int32_t discountPoints = 0;
    std::int32_t bonusAnswer = -1;
    double bonusPoints = 0;
    double bonusPayments = 0;
    std::int32_t debitAnswer = 0;
    struct Op {
        std::string kind;
        std::int32_t tranId, quantity, points;
        double amount;
    };
    std::vector<Op> journal;
    // Adds to both lists, so a report can be checked for its place among the other steps and for
    // its values.
    void Journal(const std::string& kind, std::int32_t tran, std::int32_t qty, double amount, std::int32_t points = 0)
    {
        journal.push_back({kind, tran, qty, points, amount});
        calls.push_back(kind);
    }
};

// The callbacks are plain C functions and cannot capture a test's locals, so they reach the script
// through this one static object.
Script& Host()
{
    static Script s;
    return s;
}

extern "C" {
// Knows a single product. Any other code gets -1, which makes the check lines fall back to the
// bare code, as in "№80".
int32_t HName(NrCardInterface*, const char*, int32_t, int32_t code, char* buf, int32_t cap)
{
    if (code != kFuel) return -1;
    std::snprintf(buf, static_cast<std::size_t>(cap), "%s", rtl::codec::FromUtf8("АИ-95").c_str());
    return 0;
}
int32_t HOverrides(NrCardInterface*, const NrCardIdent*, NrPurseOverrides* items, int32_t* count)
{
    Host().calls.push_back("GetNrCardPurseOverrides");
    const auto& list = Host().overrides;
    for (std::size_t i = 0; i < list.size() && static_cast<int32_t>(i) < *count; ++i) {
        // The caller says which purse each item is for. The index is kept across the copy, because
        // the scripted entry carries its own, normally 0.
        const std::int32_t index = items[i].purseIndex;
        items[i] = list[i];
        items[i].purseIndex = index;
    }
    *count = static_cast<int32_t>(list.size());
    return Host().overridesAnswer;
}
int32_t HDelayed(NrCardInterface*, const NrCardIdent*, int32_t, NrDelayedAddition* items, int32_t* count)
{
    Host().calls.push_back("QueryDelayedCardAdditions");
    const auto& list = Host().delayed;
    *count = static_cast<int32_t>(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) items[i] = list[i];
    return 0;
}
// Differs from HDelayed in the logged name alone, which is how a test sees which of the two
// services the control picked.
int32_t HDelayed2(NrCardInterface*, const NrCardIdent*, int32_t, NrDelayedAddition* items, int32_t* count)
{
    Host().calls.push_back("QueryDelayedCardAdditions2");
    const auto& list = Host().delayed;
    *count = static_cast<int32_t>(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) items[i] = list[i];
    return 0;
}
int32_t HDelayedBonus(NrCardInterface*, const NrCardIdent*, int32_t, NrDelayedAddition* items, int32_t* count)
{
    Host().calls.push_back("QueryDelayedBonusAdditions");
    const auto& list = Host().delayedBonus;
    *count = static_cast<int32_t>(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) items[i] = list[i];
    return 0;
}
int32_t HDelayedBonusDone(NrCardInterface*, int32_t id, int32_t points, int32_t)
{
    Host().Journal("LogAndDelDelayedBonusAdd", id, 0, 0, points);
    return 0;
}
// Stands in both the recharge and the debit slot of the table, so a call through either one
// appears as RecordNrCardRecharge.
int32_t HLegacy(NrCardInterface*, const char*, int32_t tran, int32_t, int32_t qty, double, double amount)
{
    Host().Journal("RecordNrCardRecharge", tran, qty, amount);
    return 0;
}
// Journals first and answers afterwards, so a debit the host refuses is in the journal too.
// Refunds arrive here as well, with quantity and amount negative.
int32_t HDebit2(NrCardInterface*, const NrCardIdent*, const NrCardOperation* op)
{
    Host().Journal("RecordNrCardDebit2", op->tranId, op->quantity, op->amount);
    return Host().debitAnswer;
}
int32_t HCredit2(NrCardInterface*, const NrCardIdent*, const NrCardOperation* op)
{
    Host().Journal("RecordNrCardCredit2", op->tranId, op->quantity, op->amount);
    return 0;
}
int32_t HRecharge2(NrCardInterface*, const NrCardIdent*, const NrCardOperation* op)
{
    Host().Journal("RecordNrCardRecharge2", op->tranId, op->quantity, op->amount);
    return 0;
}
int32_t HOverdraft(NrCardInterface*, const NrOverdraftQuery*)
{
    Host().calls.push_back("QueryOverdraftPossibility");
    return Host().overdraft;
}
int32_t HDiscount(NrCardInterface*, NrFuelDiscountRequest* r)
{
    Host().calls.push_back("CalculateFuelDiscountForVimo");
    // On a refusal the request goes back untouched, so no discount fields are filled in.
    if (Host().discountAnswer != 0) return Host().discountAnswer;
    r->discountType = 4;
    r->discountValue = Host().discountMoney;
    r->bonusesToDebit = Host().discountPoints;
    return 0;
}
int32_t HBonuses(NrCardInterface*, NrBonusCalculation* c)
{
    // A negative quantity marks a refund: it is logged under its own name, and the scripted points
    // and payments come back with the opposite sign. Both fields are filled even when the answer
    // is a refusal.
    Host().calls.push_back(c->quantity < 0 ? "CalculateBonuses refund" : "CalculateBonuses");
    c->bonusPoints = c->quantity < 0 ? -Host().bonusPoints : Host().bonusPoints;
    c->result = c->quantity < 0 ? -Host().bonusPayments : Host().bonusPayments;
    return Host().bonusAnswer;
}
int32_t HVested(NrCardInterface*, const NrBonusEvent* e)
{
    Host().Journal("LogVestedDiscount", e->tranId, 0, e->amount, e->points);
    return 0;
}
int32_t HBonusCharge(NrCardInterface*, const NrBonusEvent* e)
{
    Host().Journal("LogCardBonusCharge", e->tranId, 0, e->amount, e->points);
    return 0;
}
}

// A host table of the given version with every service above.
struct FakeHost {
    // Fills every slot whatever the version, so a service called below the version that introduced
    // it would work and show up in the call list. That is what lets the version tests catch a
    // wrong check. Only the table's level varies; the host interface around it keeps the current
    // one.
    explicit FakeHost(std::uint32_t version)
    {
        Host() = Script{};
        std::memset(&table, 0, sizeof table);
        table.header.size = sizeof table;
        table.header.level = version;
        table.GetFuelOrWareName = HName;
        table.GetNrCardPurseOverrides = HOverrides;
        table.QueryDelayedCardAdditions = HDelayed;
        table.QueryDelayedCardAdditions2 = HDelayed2;
        table.QueryDelayedBonusAdditions = HDelayedBonus;
        table.LogAndDelDelayedBonusAdd = HDelayedBonusDone;
        table.RecordNrCardRecharge = HLegacy;
        table.RecordNrCardDebit = HLegacy;
        table.RecordNrCardDebit2 = HDebit2;
        table.RecordNrCardCredit2 = HCredit2;
        table.RecordNrCardRecharge2 = HRecharge2;
        table.QueryOverdraftPossibility = HOverdraft;
        table.CalculateFuelDiscountForVimo = HDiscount;
        table.CalculateBonuses = HBonuses;
        table.LogVestedDiscount = HVested;
        table.LogCardBonusCharge = HBonusCharge;
        intf.header.size = sizeof intf;
        intf.header.level = NR_HOST_INTERFACE_VERSION;
        intf.callbacks = &table;
        std::memset(&pci, 0, sizeof pci);
        pci.header.size = sizeof pci;
        pci.termId = 5;
        pci.hostInterface = &intf;
    }
    // The records point at each other inside this object (pci to intf, intf to table) and the
    // client holds the address of pci, so a copy would still refer to the first object.
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    NrHostCallbacks table;
    NrHostInterface intf{};
    NrCardInterface pci;
    // Member initialisers run before the constructor's body, so the client receives the address of
    // pci before the body fills it in.
    terminals::TRudNrTermCallbackClient client{&pci};
};

// Filled by position in the tests, so the order of the fields matters: {1, kFuel, 100, true, 10}
// is a fuel purse for product 95 with 100 litres, on a card with a bonus purse of 10 points.
struct CardSetup {
    std::uint8_t purseType = 0;  // money debit purse
    std::int16_t goods = 0;      // for any goods
    // In the purse's own unit: money for type 0, litres for the fuel purses.
    double rest = 1000;
    bool bonusPurse = false;
    std::int32_t bonuses = 0;
};

// A client card in memory, as if just read: issuer 7, account 42.
struct Card {
    explicit Card(const CardSetup& s = {})
    {
        auto header = std::make_unique<terminals::TCommonCardHeaderRec>();
        header->SetCardType(terminals::kCardPurse);
        header->SetEmitentCode(7);
        card = std::make_unique<TVimoClientCardImpl>(&intf, std::move(header), 0x0A0B0C0D);
        card->ClientHeader().SetAccountNumber(42);
        card->ClientHeader().SetClientCode(1042);
        // This flag gives the card its bonus purse; the points further down are set only together
        // with it.
        if (s.bonusPurse) card->ClientHeader().SetCardFlags(1);
        auto purse = std::make_unique<TCardPurse>(&intf, s.purseType);
        purse->HeaderRec().SetGoodsCode(s.goods);
        // Both limits are lifted, so a debit can fail on a limit only in a test that sets one.
        purse->HeaderRec().SetDailyLimitInPurseUnits(terminals::kCardNoLimit);
        purse->HeaderRec().SetMonthlyLimitInPurseUnits(terminals::kCardNoLimit);
        purse->CreditPurse(s.rest);
        purse->SetIndex(0);
        // The purse now belongs to the card and the local pointer is empty; tests reach it through
        // Purse().
        card->AddPurse(std::move(purse));
        if (s.bonusPurse) card->SetTotalBonuses(s.bonuses);
        // The write hook in Control makes the same call, so the setup counts as already written
        // and not as a change still waiting.
        card->CommitModifications();
    }
    TCardPurse& Purse() { return *card->GetPurseAtIndex(0); }

    // Declared before the card because the card and its purse are given its address: it is built
    // first and destroyed last.
    TVimoNrCardInterfaceImpl intf;
    std::unique_ptr<TVimoClientCardImpl> card;
};

// A control on the host whose writes of the card are counted.
struct Control {
    // Both hooks capture this, so a Control has to stay where it was built.
    explicit Control(terminals::TRudNrTermCallbackClient* client) : control(client)
    {
        control.OnStoreClientCard = [this](TClientCard& card) {
            ++writes;
            // Stands for the terminal's write: the changes are committed first and the step is
            // logged next, so a host call listed after "write" was made when the card already held
            // them.
            card.CommitModifications();
            Host().calls.push_back("write");
        };
        control.Log = [this](int, std::string_view tag, const std::string& text) {
            log.push_back(std::string(tag) + " " + text);
        };
        // A price record: code in the second word, ten-thousandths in the
        // fourth and fifth.
        std::uint8_t record[20] = {};
        const std::int32_t code = kFuel;
        const std::int64_t price = 500000;  // 50.00
        // Copied by offset because the 64-bit price starts at byte 12, where an ordinary struct
        // could put padding in front of it.
        std::memcpy(record + 4, &code, 4);
        std::memcpy(record + 12, &price, 8);
        control.SetProductPrices(1, record);
    }
    TNrCardControl control;
    int writes = 0;
    std::vector<std::string> log;
};

std::string Joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : ",") + x;
    return s;
}

TEST(NrCardControlTest, ProductPricesFromHostRecords)
{
    Control c(nullptr);
    EXPECT_DOUBLE_EQ(c.control.ProdPrice(kFuel), 50.0);
    EXPECT_DOUBLE_EQ(c.control.ProdPrice(92), 0.0) << "no host price";
    // The purse is for the product that has a host price, so the load can put 50.00 on it.
    Card card({1, kFuel, 100});
    c.control.PostLoadClientCard(*card.card);
    EXPECT_DOUBLE_EQ(card.Purse().Price(), 50.0);
    EXPECT_EQ(c.writes, 0) << "without a host a load only sets prices";
}

TEST(NrCardControlTest, HostStepsAfterALoadFollowTheTableVersion)
{
    struct Case {
        std::uint32_t version;
        const char* calls;
    };
    // Each row adds one step to the row before, except version 5, where QueryDelayedCardAdditions2
    // replaces the older query instead of joining it.
    const Case cases[] = {
        {2, ""},
        {3, "GetNrCardPurseOverrides"},
        {4, "GetNrCardPurseOverrides,QueryDelayedCardAdditions"},
        {5, "GetNrCardPurseOverrides,QueryDelayedCardAdditions2"},
        {6, "GetNrCardPurseOverrides,QueryDelayedCardAdditions2,QueryDelayedBonusAdditions"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.version);
        FakeHost host(k.version);
        Control c(&host.client);
        // Has a bonus purse so that the card itself gives no reason to leave out the bonus query
        // of version 6.
        Card card({1, kFuel, 100, true, 10});
        c.control.PostLoadClientCard(*card.card);
        EXPECT_EQ(Joined(Host().calls), k.calls);
        EXPECT_EQ(c.writes, 0) << "the host had nothing for the card";
    }
}

TEST(NrCardControlTest, OverridesAndDelayedAdditions)
{
    FakeHost host(NR_HOST_CALLBACKS_VERSION);
    NrPurseOverrides o{};
    o.hasDailyLimit = 1;
    o.dailyLimit = 30000;  // purse units: 30 l
    // The flag says a monthly limit is given but the value is negative, which must not set one:
    // the purse still has no monthly limit afterwards.
    o.hasMonthlyLimit = 1;
    o.monthlyLimit = -1;  // left alone
    o.substituteCount = 2;
    o.substitutes[0] = 92;
    o.substitutes[1] = 98;
    Host().overrides = {o};
    NrDelayedAddition a{};
    a.id = 77;
    a.goodsCode = kFuel;
    a.value = 10.5;
    NrDelayedAddition other = a;
    other.id = 78;
    // Must be passed over without stopping the other addition: the rest grows by 10.5 alone, the
    // last id stays 77 and a single report reaches the host.
    other.goodsCode = 80;  // no purse of it on the card
    Host().delayed = {a, other};
    Control c(&host.client);
    Card card({1, kFuel, 100});
    c.control.PostLoadClientCard(*card.card);

    EXPECT_TRUE(card.Purse().HasDailyLimit());
    EXPECT_DOUBLE_EQ(card.Purse().GetDailyLimit(), 30.0);
    EXPECT_FALSE(card.Purse().HasMonthlyLimit());
    EXPECT_EQ(card.Purse().EquivProdCodes(), (std::vector<std::int32_t>{92, 98}));
    EXPECT_DOUBLE_EQ(card.Purse().PurseRest(), 110.5);
    EXPECT_EQ(card.card->GetLastDelayedAddID(), 77);
    // Overrides and the addition together cost one write.
    EXPECT_EQ(c.writes, 1);
    ASSERT_EQ(c.control.DelayedAddChecks.size(), 1u);
    EXPECT_EQ(c.control.DelayedAddChecks[0],
              "<ОТЛОЖЕННОЕ ПОПОЛНЕНИЕ>\r\nКарта: 0007-000042\r\nКод: 77\r\nНП: АИ-95\r\nКол-во: 10.50л");
    // The host hears of the addition after the card holds it.
    ASSERT_EQ(Host().journal.size(), 1u);
    EXPECT_EQ(Host().journal[0].kind, "RecordNrCardCredit2");
    EXPECT_EQ(Host().journal[0].tranId, 77);
    // Reported in millilitres and money: 10.5 l is 10500, and at 50.00 a litre it is worth 525.00.
    EXPECT_EQ(Host().journal[0].quantity, 10500);
    EXPECT_DOUBLE_EQ(Host().journal[0].amount, 525.0);
    // The write has to precede the report. If the host heard first and the write then failed, it
    // would count an addition the card does not hold.
    EXPECT_EQ(Joined(Host().calls), "GetNrCardPurseOverrides,QueryDelayedCardAdditions2,write,RecordNrCardCredit2");
    EXPECT_TRUE(c.control.DelayedAdditionInfos.empty());
    EXPECT_EQ(Joined(c.log),
              "NCC Find purse overrides...,NCC Got purse overrides,NCC Perform override for purse "
              "[95]...,NCC Set equiv prod codes (purse=95 codes=[92 98 ]),NCC OK");

    // An older table carries whole quantities; a money purse names the
    // currency.
    FakeHost old(4);
    a.value = 3;
    a.goodsCode = 0;
    Host().delayed = {a};
    Control c4(&old.client);
    Card money;
    // Product 0 has no name at the host, so the line shows the code, and the quantity ends in the
    // currency instead of litres. The rest goes from 1000 to 1003.
    c4.control.PostLoadClientCard(*money.card);
    ASSERT_EQ(c4.control.DelayedAddChecks.size(), 1u);
    EXPECT_EQ(c4.control.DelayedAddChecks[0],
              "<ОТЛОЖЕННОЕ ПОПОЛНЕНИЕ>\r\nКарта: 0007-000042\r\nКод: 77\r\nНП: Код 0\r\n"
              "Кол-во: 3.00" +
                  core::FormatSettingsAdapter().GetCurrencyString());
    EXPECT_DOUBLE_EQ(money.Purse().PurseRest(), 1003.0);
}

TEST(NrCardControlTest, DelayedBonusAdditionsReachTheHostAfterTheWrite)
{
    FakeHost host(NR_HOST_CALLBACKS_VERSION);
    NrDelayedAddition b{};
    b.id = 5;
    b.value = 40;
    Host().delayedBonus = {b};
    Control c(&host.client);
    Card card({1, kFuel, 100, true, 10});
    c.control.PostLoadClientCard(*card.card);
    // 10 points on the card and 40 added.
    EXPECT_EQ(card.card->GetTotalBonuses(), 50);
    EXPECT_EQ(card.card->GetLastDelayedBonusAddID(), 5);
    // The host drops its record on the last call, so the points must be on the card by then; the
    // other way round a failed write would lose them.
    EXPECT_EQ(Joined(Host().calls),
              "GetNrCardPurseOverrides,QueryDelayedCardAdditions2,QueryDelayedBonusAdditions,write,"
              "LogAndDelDelayedBonusAdd");

    // A card without a bonus purse could not hold them: the host keeps them.
    FakeHost again(NR_HOST_CALLBACKS_VERSION);
    Host().delayedBonus = {b};
    Control c2(&again.client);
    Card plain({1, kFuel, 100});
    c2.control.PostLoadClientCard(*plain.card);
    // No write and an empty journal together show that nothing was added and that the host was not
    // told to delete its record.
    EXPECT_EQ(c2.writes, 0);
    EXPECT_TRUE(Host().journal.empty());
}

TEST(NrCardControlTest, DebitWithDiscountAndBonus)
{
    FakeHost host(NR_HOST_CALLBACKS_VERSION);
    Host().discountAnswer = 0;
    Host().discountMoney = 100;
    Host().discountPoints = 100;
    Host().bonusAnswer = 0;
    Host().bonusPoints = 7;
    Host().bonusPayments = 3;
    Control c(&host.client);
    Card card({0, 0, 1000, true, 500});

    // Asks for 10 l by volume with amount and price left at 0, so the price is the host's 50.00:
    // 500.00, less 100.00 paid with points, leaves 400.00 for the purse.
    const auto r = c.control.DebitFuel(false, false, false, 10000, 0, 0, kFuel, 3, *card.card, 901);
    EXPECT_DOUBLE_EQ(r.Volume, 10.0);
    EXPECT_DOUBLE_EQ(r.Amount, 400.0) << "500 at the price, 100 paid with points";
    EXPECT_DOUBLE_EQ(card.Purse().PurseRest(), 600.0);
    // Two changes reach the points: the 100 spent go with the first write, the 7 earned with the
    // second, after the host has calculated them. 500 - 100 + 7 is 407.
    EXPECT_EQ(card.card->GetTotalBonuses(), 500 - 100 + 7);
    EXPECT_EQ(r.BonusesPaid, 100);
    EXPECT_EQ(r.BonusesAccrued, 7);
    EXPECT_DOUBLE_EQ(c.control.LastAmount, 400.0);
    // The price actually paid, 400.00 over 10 l, and not the host's 50.00.
    EXPECT_DOUBLE_EQ(c.control.LastPrice, 40.0);
    EXPECT_EQ(Joined(Host().calls),
              "CalculateFuelDiscountForVimo,write,LogVestedDiscount,CalculateBonuses,write,"
              "LogCardBonusCharge,RecordNrCardDebit2");
    EXPECT_EQ(Host().journal.back().quantity, 10000);
    EXPECT_DOUBLE_EQ(Host().journal.back().amount, 400.0);

    // The refund data are the maker's stored format, at its version.
    const terminals::TNrRefundData data(r.RefundData.data(), r.RefundData.size());
    EXPECT_EQ(data.Version, terminals::TNrRefundData::kVersion);
    EXPECT_EQ(data.CardNoStr, "0007-000042");
    EXPECT_EQ(data.FuelingPoint, 3);
    EXPECT_EQ(data.ProductCode, kFuel);
    EXPECT_EQ(static_cast<std::uint32_t>(data.PurseId), card.Purse().GetPurseID());
    EXPECT_EQ(data.AccountNumber, 42);
    EXPECT_EQ(data.IssuerCode, 7);
    EXPECT_EQ(data.CardId, 0x0A0B0C0D);
    EXPECT_EQ(data.TranId, 901);
    EXPECT_EQ(data.BonusesPaid, 100);
    EXPECT_EQ(data.BonusesEarned, 7);
    EXPECT_DOUBLE_EQ(data.Quantity, 10.0);
    EXPECT_DOUBLE_EQ(data.Amount, 400.0);
    EXPECT_FALSE(data.ByMoney);

    const std::string money = core::FormatSettingsAdapter().GetCurrencyString();
    EXPECT_EQ(c.control.DebitCheckLines,
              "<ДЕБЕТ КАРТЫ>\r\nКарта:  0007-000042\r\nНП:     АИ-95\r\nКол-во: 10.00\r\n"
              "Сумма:  400.00" +
                  money + "\r\nКошелек: Денежный(" + money + ")\r\nОстаток:\r\n  600.00" + money);
}

TEST(NrCardControlTest, CheckOnlyDebitsChangeAndReportNothing)
{
    FakeHost host(NR_HOST_CALLBACKS_VERSION);
    Control c(&host.client);
    Card card({1, kFuel, 5});
    // More than the purse holds: refused before anything is written.
    try {
        // The purse holds 5 l and 10 l are asked for. The same card serves the check below, where
        // 2 l must still fit.
        c.control.DebitFuel(false, false, false, 10000, 0, 0, kFuel, 3, *card.card, 1);
        ADD_FAILURE() << "no refusal";
    } catch (const terminals::ECardError& e) {
        EXPECT_EQ(e.Code(), terminals::kCardErrServiceRefused);
    }
    EXPECT_EQ(c.writes, 0);
    EXPECT_TRUE(Host().journal.empty());

    const auto r = c.control.DebitFuel(true, false, false, 2000, 0, 0, kFuel, 3, *card.card, 2);
    EXPECT_DOUBLE_EQ(r.Volume, 2.0);
    // A check moves no fuel, so it hands out nothing that a refund could be made from, and it
    // builds no check lines.
    EXPECT_TRUE(r.RefundData.empty());
    EXPECT_EQ(c.writes, 0);
    EXPECT_TRUE(Host().journal.empty());
    EXPECT_TRUE(c.control.DebitCheckLines.empty());
}

TEST(NrCardControlTest, RefundsAfterABonusPaidDebitReturnNoMoreThanTheFuelIsWorth)
{
    struct Case {
        const char* name;
        bool fuelPurse;           // litres, else money
        std::int32_t paidPoints;  // 0: no bonus payment
        std::int32_t refundMl;
        // In the purse's unit. In the fuel row of 4000 ml the fuel is worth 200.00: 100 points
        // cover 100.00 and the other 100.00 is 2 l at 50.00.
        double purseBack;  // money or litres
        std::int32_t points;
    };
    // A 10 l debit at 50.00: 500.00, of which points paid 100.00 (100 points).
    const Case cases[] = {
        {"whole refund", false, 100, 10000, 400, 100},
        {"refund worth more than the points", false, 100, 4000, 100, 100},
        {"refund worth exactly the points", false, 100, 2000, 0, 100},
        {"refund worth less than the points", false, 100, 1000, 0, 50},
        {"no bonus payment, partial", false, 0, 4000, 200, 0},
        {"no bonus payment, whole", false, 0, 10000, 500, 0},
        {"fuel purse: worth more than the points", true, 100, 4000, 2, 100},
        {"fuel purse: worth less than the points", true, 100, 1000, 0, 50},
        {"fuel purse, no bonus payment", true, 0, 4000, 4, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        FakeHost host(NR_HOST_CALLBACKS_VERSION);
        // Without paid points the service refuses, so the 100.00 set on the next line takes no
        // effect in those rows.
        Host().discountAnswer = k.paidPoints ? 0 : -1;
        Host().discountMoney = 100;
        Host().discountPoints = k.paidPoints;
        Control c(&host.client);
        Card card(k.fuelPurse ? CardSetup{1, kFuel, 100, true, 500} : CardSetup{0, 0, 1000, true, 500});
        const auto debit = c.control.DebitFuel(false, false, false, 10000, 0, 0, kFuel, 3, *card.card, 901);
        // Both values are taken after the debit, so the differences below show the refund alone.
        // The bonus service stays at its refusing default, so no earned points blur the count.
        const double restAfterDebit = card.Purse().PurseRest();
        const std::int32_t pointsAfterDebit = card.card->GetTotalBonuses();

        const double price =
            c.control.RefundFuel(*card.card, k.refundMl, debit.RefundData.data(), debit.RefundData.size(), 50);
        const double back = card.Purse().PurseRest() - restAfterDebit;
        // Points are left out of this price. In the money row of 4000 ml the purse gets 100.00 for
        // 4 l, so the price is 25.00, half of what the fuel cost.
        EXPECT_NEAR(price, (k.fuelPurse ? back * 50 : back) / (k.refundMl / 1000.0), 0.005)
            << "the refunded money a litre";
        const std::int32_t points = card.card->GetTotalBonuses() - pointsAfterDebit;
        EXPECT_NEAR(back, k.purseBack, 0.005);
        EXPECT_EQ(points, k.points);
        EXPECT_EQ(c.control.LastRefundPoints, k.points);
        // Money and points (a point is worth what it took off) never
        // exceed what the refunded fuel is worth.
        const double worth = k.refundMl / 1000.0 * 50;
        EXPECT_LE((k.fuelPurse ? back * 50 : back) + points * 1.0, worth + 0.005);
        if (k.paidPoints == 0) {
            EXPECT_NEAR((k.fuelPurse ? back * 50 : back), worth, 0.005) << "all of it without points";
        }
        // A refund goes to the host through the debit service, as a debit with a negative
        // quantity.
        EXPECT_EQ(Host().journal.back().kind, "RecordNrCardDebit2");
        EXPECT_EQ(Host().journal.back().quantity, -k.refundMl);
    }
}

TEST(NrCardControlTest, RefundWithoutTheCard)
{
    FakeHost host(NR_HOST_CALLBACKS_VERSION);
    Control c(&host.client);
    Card card({1, kFuel, 100});
    const auto debit = c.control.DebitFuel(false, false, false, 10000, 0, 0, kFuel, 3, *card.card, 901);
    // Drops the debit's own report, so the one entry counted below is the refund.
    Host().journal.clear();

    c.control.RefundFuelToAccount(4000, debit.RefundData.data(), debit.RefundData.size(), 50);
    ASSERT_EQ(Host().journal.size(), 1u);
    // The order number and the card number come out of the refund data, since no card is passed
    // in. The amount is 4 l at 50.00 with the sign turned.
    EXPECT_EQ(Host().journal[0].tranId, 901);
    EXPECT_EQ(Host().journal[0].quantity, -4000);
    EXPECT_DOUBLE_EQ(Host().journal[0].amount, -200.0);
    EXPECT_EQ(c.control.CardNumberText, "0007-000042");
    EXPECT_DOUBLE_EQ(c.control.LastRefundPrice, 50.0);
    const std::string money = core::FormatSettingsAdapter().GetCurrencyString();
    EXPECT_EQ(c.control.RefundCheckLines,
              "<УЧЕТН. ВОЗВРАТ (БЕЗ КАРТЫ)>\r\nКарта:  0007-000042\r\nКошелек: АИ-95\r\n"
              "Кол-во: 4.00л.\r\nСумма:  200.00" +
                  money + "\r\nНП:     АИ-95");

    // Data of every version are read; some cannot pay a refund, damaged
    // ones are refused.
    // Version 1: the version, two texts (a count byte and the bytes) and
    // three numbers.
    std::vector<std::uint8_t> old = {1, 0, 0, 0, 0, 11};
    for (char ch : std::string("0007-000042")) old.push_back(static_cast<std::uint8_t>(ch));
    for (std::int32_t v : {3, kFuel, 1})
        for (int i = 0; i < 4; ++i) old.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    // Nine bytes end inside the record, so reading must fail with a card error before the host is
    // asked.
    const std::vector<std::uint8_t> truncated(debit.RefundData.begin(), debit.RefundData.begin() + 9);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        // A host refusal is passed on unchanged: the answer -3 becomes the error code. -21 is
        // raised by the control itself when the data can be read but hold too little for a refund.
        std::int32_t termError;  // 0: a card error
        std::int32_t answer = 0;
    };
    const Case cases[] = {
        {"version 1 data", old, -21},
        {"truncated data", truncated, 0},
        {"the host refuses", debit.RefundData, -3, -3},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Set for every row, because the script outlives the loop step and the last row's refusal
        // must not depend on the order.
        Host().debitAnswer = k.answer;
        try {
            c.control.RefundFuelToAccount(1000, k.data.data(), k.data.size(), 50);
            ADD_FAILURE() << "no error";
        } catch (const terminals::ETermError& e) {
            EXPECT_EQ(e.ErrorCode, k.termError);
            if (k.termError == -21) {
                EXPECT_STREQ(e.what(), "Недостаточно данных для возврата");
            }
        } catch (const terminals::ECardError& e) {
            EXPECT_EQ(k.termError, 0);
            EXPECT_EQ(e.Code(), terminals::kCardErrRead);
        }
    }
}

TEST(NrCardControlTest, CheckLines)
{
    FakeHost host(NR_HOST_CALLBACKS_VERSION);
    Control c(&host.client);
    Card card({1, kFuel, 100});
    // Limit 20 l, then 25 l debited straight on the purse, which the limit does not stop here: 5 l
    // over, 75 l left of 100.
    card.Purse().HeaderRec().SetDailyLimitInPurseUnits(static_cast<std::int32_t>(card.Purse().ToPurseUnits(20)));
    card.Purse().DebitPurse(25);  // 5 l over the day's limit
    const std::string money = core::FormatSettingsAdapter().GetCurrencyString();
    struct Case {
        const char* name;
        std::uint8_t mode;
        std::int32_t operation;
        // The discount row uses these two differently: amount is the sum after the discount (90)
        // and volume carries the sum before it (100).
        double amount, volume;
        std::int32_t product;
        bool purse;
        std::string text;
    };
    const Case cases[] = {
        {"short form", 0, 33, 100, 2, kFuel, true, "Карта: 0007-000042"},
        {"refund to a fuel purse with a daily limit", 1, 35, 100, 2, kFuel, true,
         "<ВОЗВРАТ НА КАРТУ>\r\nКарта:  0007-000042\r\nНП:     АИ-95\r\nКол-во: 2.00л.\r\nСумма:  100.00" + money +
             "\r\nКошелек: АИ-95\r\nСуточный лимит кошелька:\r\n всего:   20.00л.\r\n превышение: 5.00л.\r\n"
             "Остаток:\r\n  75.00л."},
        {"discount", 1, 37, 90, 100, 0, false,
         "<СКИДКА ПО КАРТЕ>\r\nКарта:  0007-000042\r\nСумма без скидки: 100.00" + money +
             "\r\nСумма со скидкой:  90.00" + money},
        {"credit of an unknown product", 1, 30, 0, 1, 80, false,
         "<КРЕДИТ КАРТЫ>\r\nКарта:  0007-000042\r\nНП:     №80\r\nКол-во: 1.00"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        c.control.CheckMode = k.mode;
        EXPECT_EQ(c.control.CardOperationCheckLines(*card.card, k.operation, k.amount, k.volume, k.product,
                                                    k.purse ? &card.Purse() : nullptr),
                  k.text);
    }
    c.control.CheckMode = 1;
    // 10 l ordered and 7.5 l filled at 50.00: 375.00 was delivered, and the remaining 2.5 l, worth
    // 125.00, are listed as the deferred refund.
    EXPECT_EQ(c.control.AppendUnderflowInfoToDebitCheckLines("<ДЕБЕТ КАРТЫ>", 10000, 7500, 50),
              "<ДЕБЕТ КАРТЫ>\r\nЗаправлено:\r\n  Кол-во: 7.50л.\r\n  Сумма:  375.00" + money +
                  "\r\nОтложложенный ворзварт:\r\n  Кол-во: 2.50л.\r\n  Сумма:  125.00" + money);
}

TEST(NrCardControlTest, ARechargeIsReportedOnceAfterALoad)
{
    FakeHost host(NR_HOST_CALLBACKS_VERSION);
    Control c(&host.client);
    Card card({5, kFuel, 0});  // a fuel limit purse
    TCardPurse& purse = card.Purse();
    purse.HeaderRec().SetMonthlyLimitInPurseUnits(static_cast<std::int32_t>(purse.ToPurseUnits(100)));
    // Purse data of the first version recharge their monthly limit.
    terminals::TPurseDataRec v1(1);
    rtl::TMemoryStream stream(v1.Framed());
    purse.LoadDataFrom(stream);
    // The two dates lie 100 days apart, so a new month has begun and the purse is filled up to its
    // limit of 100. Asserted because the reports below mean nothing without a recharge.
    ASSERT_TRUE(purse.CheckRecharge(rtl::TDateTime(40000), rtl::TDateTime(40100)));
    ASSERT_DOUBLE_EQ(purse.LastRechargeValue(), 100.0);

    c.control.UpdateClientCard(*card.card);
    // The card still remembers its recharge at the second update. The control knows it has already
    // reported this card object, so the second call writes and stays silent. Recharges go through
    // the older service even though the table is at the current version.
    c.control.UpdateClientCard(*card.card);
    EXPECT_EQ(c.writes, 2);
    EXPECT_EQ(Joined(Host().calls), "write,RecordNrCardRecharge,write");
    EXPECT_DOUBLE_EQ(Host().journal.at(0).amount, 100.0);
}

TEST(NrCardControlTest, WithoutAHostADebitWritesAndBuildsItsLinesAndReportsNothing)
{
    Control c(nullptr);
    Card card({1, kFuel, 100});
    c.control.PostLoadClientCard(*card.card);
    const auto r = c.control.DebitFuel(false, false, false, 2000, 0, 0, kFuel, 1, *card.card, 5);
    EXPECT_EQ(c.writes, 1);
    EXPECT_DOUBLE_EQ(card.Purse().PurseRest(), 98.0);
    // Refund data do not depend on a host, so fuel sold without one can be refunded later.
    EXPECT_FALSE(r.RefundData.empty());
    // Compares the beginning of the text alone: rfind from position 0 finds a match only at the
    // start. With no host to name the product, its code is printed.
    EXPECT_EQ(
        c.control.DebitCheckLines.rfind("<ДЕБЕТ КАРТЫ>\r\nКарта:  0007-000042\r\nНП:     №95\r\nКол-во: 2.00л.", 0), 0u)
        << c.control.DebitCheckLines;
}

TEST(NrCardControlTest, AnOverdraftIsTheHostsLeaveForACheckOnly)
{
    struct Case {
        const char* name;
        std::uint32_t version;
        std::int32_t answer;
        bool check;
        // The host is asked only for a check, and its leave counts only if its table has the
        // service: the last two rows script an answer of 0 and still end in a refusal.
        bool allowed;
        const char* calls;
    };
    const Case cases[] = {
        {"the host allows it", NR_HOST_CALLBACKS_VERSION, 0, true, true, "QueryOverdraftPossibility"},
        {"the host refuses it", NR_HOST_CALLBACKS_VERSION, -1, true, false, "QueryOverdraftPossibility"},
        {"a table without the service", 2, 0, true, false, ""},
        {"a debit that is not a check", NR_HOST_CALLBACKS_VERSION, 0, false, false, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        FakeHost host(k.version);
        Host().overdraft = k.answer;
        Control c(&host.client);
        Card card({1, kFuel, 100});
        // The purse holds 100 l, so 8 l can fail on nothing but the day's limit of 5 l.
        card.Purse().HeaderRec().SetDailyLimitInPurseUnits(static_cast<std::int32_t>(card.Purse().ToPurseUnits(5)));
        bool done = false;
        try {
            c.control.DebitFuel(k.check, false, false, 8000, 0, 0, kFuel, 1, *card.card, 5);
            done = true;
        } catch (const terminals::ECardError& e) {
            EXPECT_EQ(e.Code(), terminals::kCardErrServiceRefused);
            EXPECT_EQ(e.Refusal(), terminals::kRefusalDailyLimit);
        }
        EXPECT_EQ(done, k.allowed);
        EXPECT_EQ(Joined(Host().calls), k.calls);
        // Holds for every row: an allowed check writes nothing, and a refused debit stops before
        // the write.
        EXPECT_EQ(c.writes, 0);
    }
}

TEST(NrCardControlTest, BonusStepsOfADebitFollowTheTableVersion)
{
    struct Case {
        std::uint32_t version;
        bool bonusPurse;
        const char* calls;
    };
    // The first row leaves the bonus steps out although the card has a bonus purse, the second has
    // a card without one. The last runs the whole chain, with its second write for the earned
    // points. A discount of 0 that the host accepted is still logged.
    const Case cases[] = {
        {5, true, "write,RecordNrCardDebit2"},
        {6, false, "write,RecordNrCardDebit2"},
        {15, true,
         "CalculateFuelDiscountForVimo,write,LogVestedDiscount,CalculateBonuses,write,LogCardBonusCharge,"
         "RecordNrCardDebit2"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.version);
        FakeHost host(k.version);
        Host().discountAnswer = 0;
        Host().bonusAnswer = 0;
        Host().bonusPoints = 2;
        Control c(&host.client);
        Card card({0, 0, 1000, k.bonusPurse, 0});
        c.control.DebitFuel(false, false, false, 1000, 0, 0, kFuel, 1, *card.card, 8);
        EXPECT_EQ(Joined(Host().calls), k.calls);
    }
}

TEST(NrCardControlTest, AFailedWriteTellsTheHostNothing)
{
    FakeHost host(NR_HOST_CALLBACKS_VERSION);
    NrDelayedAddition a{};
    a.id = 77;
    a.goodsCode = kFuel;
    a.value = 10;
    Host().delayed = {a};
    Control c(&host.client);
    // Replaces the counting hook, so no "write" is logged and the error passes through the control
    // to the caller.
    c.control.OnStoreClientCard = [](TClientCard&) { throw EVimoError(kVimoErrCardRead, 5); };
    Card card({1, kFuel, 100});
    EXPECT_THROW(c.control.PostLoadClientCard(*card.card), EVimoError);
    // The journal is checked and not the call list, because the host was rightly asked for its
    // additions before the write failed.
    EXPECT_TRUE(Host().journal.empty()) << "no addition the card does not hold";
    // An entry left behind would be reported with the next successful write, although that
    // addition had failed.
    EXPECT_TRUE(c.control.DelayedAdditionInfos.empty()) << "forgotten on failure too";

    // The same control and card go on to a debit: its write fails as well, and the error must come
    // before the report.
    EXPECT_THROW(c.control.DebitFuel(false, false, false, 1000, 0, 0, kFuel, 1, *card.card, 3), EVimoError);
    EXPECT_TRUE(Host().journal.empty()) << "nor a debit";
}

}  // namespace
}  // namespace vimo
