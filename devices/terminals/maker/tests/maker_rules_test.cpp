// The rules of debits, refunds, credits and the load hook, one fresh
// station per case.
#include <gtest/gtest.h>

#include <vector>

#include "devices/terminals/base/nr_client_info.h"
#include "devices/terminals/maker/tests/maker_station.h"

namespace terminals {
namespace {

using namespace makertest;
using Op = TTermOperation;

// Runs debits, refunds, credits and card loads on a simulated reader with a scripted host, then
// checks the return code, the card read back and the host's journal. The helpers return functions
// that fill a request for Run, so a case names just the figures that matter to it. A refund needs
// the data block of its sale, which RefundDataOf copies out of the result before the next Run.
// Host answers are set between runs, and the journal checks rely on it holding the rows of the
// last run alone.
std::function<void(TTermRequestData&)> Fuel(std::int32_t tran, std::int32_t ml, const std::string& cardNo = {})
{
    return [=](TTermRequestData& r) {
        r.TranId = tran;
        r.Product = kFuel;
        r.Price = 50;
        r.Quantity = ml;
        r.FuelingPoint = 1;
        r.CardNo = cardNo;
    };
}

// Sets no product, price or card number; the refund cases call it first and then add the debit's
// number and data.
std::function<void(TTermRequestData&)> Money(std::int32_t tran, double amount)
{
    return [=](TTermRequestData& r) {
        r.TranId = tran;
        r.Amount = amount;
    };
}

// Makes a copy because the next Run fills the same Result. Call it straight after the debit that
// is to be refunded.
std::vector<std::uint8_t> RefundDataOf(TMakerStation& st)
{
    const auto* b = static_cast<const std::uint8_t*>(st.term->Result.CardDataBlock);
    return {b, b + st.term->Result.CardDataBlockSize};
}

std::function<void(TTermRequestData&)> Refund(std::int32_t tran, std::int32_t debitTran, std::int32_t ml, double amount,
                                              const std::vector<std::uint8_t>& data)
{
    // The data is captured by reference because the request keeps a bare pointer to its bytes. The
    // vector must therefore live until Run returns; pass a named one, not a temporary.
    return [=, &data](TTermRequestData& r) {
        r.TranId = tran;
        r.DebitTranId = debitTran;
        r.Quantity = ml;
        r.Amount = amount;
        r.Price = 50;
        r.RefundData = data.data();
        r.RefundDataSize = static_cast<std::int32_t>(data.size());
    };
}

// Keeps the journal's order and signs. A reversal is negative, so a 40 l sale with 10 l refunded
// reads -40000, 30000.
std::vector<std::int32_t> DebitQuantities()
{
    std::vector<std::int32_t> out;
    for (const auto& j : Host().journal)
        if (j.kind == "Debit") out.push_back(j.quantity);
    return out;
}

TEST(MakerRules, FuelDebitLimits)
{
    struct Case {
        const char* name;
        double rest;           // litres in the purse
        std::int32_t daily;    // daily limit in ml, 0 none
        // The host's answer when asked about an exceeded limit: 0 lets the debit through, -1
        // refuses it.
        std::int32_t overdraft;
        bool followsPreDebit;
        std::int32_t code;
        // How often the host must have been asked. It tells a refusal by the host from one made
        // without asking.
        int asked;
    };
    // Each case debits 10 l. A daily limit of 5000 is 5 l and so is exceeded, and a purse of 5 l
    // cannot cover the sale. In the last case both stand in the way: the pre-debit excuses the
    // limit but not the missing fuel.
    const Case cases[] = {
        {"daily limit passed with the host's leave", 100, 5000, 0, false, 0, 1},
        {"daily limit refused by the host", 100, 5000, -1, false, -6, 1},
        {"after an authorised pre-debit the limit does not stop it", 100, 5000, -1, true, 0, 0},
        {"after a pre-debit an empty purse still refuses", 5, 0, 0, true, -6, 0},
        {"after a pre-debit an empty purse behind a limit refusal still refuses", 5, 3000, 0, true, -6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TScriptedPort port;
        // The port and its scope are declared before the station, so they are destroyed after it
        // and stay in place for its whole life.
        TPortScope scope(&port);
        TMakerStation st("maker_limits");
        TCardSetup setup;
        setup.purseValue = c.rest;
        setup.dailyLimit = c.daily;
        st.Ready(setup);
        Host().overdraft = c.overdraft;
        // The card number in the request is what marks the debit as following a pre-debit; no
        // pre-debit is run here.
        const std::int32_t r = st.Run(Op::opDebitFuelByQty, Fuel(1, 10000, c.followsPreDebit ? "0007-000042" : ""));
        EXPECT_EQ(r, c.code) << st.term->Result.ErrorMsg;
        EXPECT_EQ(Host().overdraftAsked, c.asked);
        // A success takes exactly 10 l, so 100 becomes 90; a refusal must leave the purse as it
        // was.
        EXPECT_DOUBLE_EQ(st.PurseValue(), r == 0 ? c.rest - 10 : c.rest);
        // The host's journal has rows exactly when the debit succeeded, so a refused sale leaves
        // no trace there.
        EXPECT_EQ(Host().journal.empty(), r != 0);
        if (r != 0) {
            EXPECT_FALSE(port.logged.empty()) << "the refusal text goes to the station log";
        }
    }
}

TEST(MakerRules, FuelDebitFigures)
{
    {
        SCOPED_TRACE("a sale paid wholly by bonuses");
        TScriptedPort port;
        TPortScope scope(&port);
        TMakerStation st("maker_bonus_paid");
        TCardSetup setup;
        setup.bonusPurse = true;
        setup.bonuses = 100;
        st.Ready(setup);
        port.code = kTranParamsBonusPayment;
        port.answer.BonusPoints = 40;
        port.answer.DiscountType = 4;
        // 10 l at 50 cost 500, so this discount covers the whole sum. The amount due falls to 0
        // while 40 of the 100 points are spent, which leaves 60.
        port.answer.DiscountValue = 500;
        ASSERT_EQ(st.Run(Op::opDebitFuelByQty, Fuel(1, 10000)), 0) << st.term->Result.ErrorMsg;
        EXPECT_TRUE(st.term->Result.PaidByBonusesFully);
        EXPECT_FALSE(st.term->Result.PaidByBonusesPartly);
        EXPECT_DOUBLE_EQ(st.term->Result.Amount, 0);
        EXPECT_EQ(st.term->Result.BonusDebited, 40);
        EXPECT_EQ(st.Reload()->GetTotalBonuses(), 60);
    }
    {
        SCOPED_TRACE("a loyalty debit that changes nothing stores no check lines");
        // The station runs with ec, which turns on the full lines, so their absence comes from the
        // debit and not from the settings.
        TMakerStation st("maker_lnr_nothing", "ec");
        TCardSetup setup;
        setup.bonusPurse = true;
        st.Ready(setup);
        ASSERT_EQ(st.Run(Op::opDebitFuelLnrByQty, Fuel(8, 10000)), 0) << st.term->Result.ErrorMsg;
        std::string lines;
        EXPECT_FALSE(st.term->GetCheckLines(8, lines));
        EXPECT_DOUBLE_EQ(st.PurseValue(), 100);
    }
    {
        SCOPED_TRACE("scifc: the client information form can stop the debit");
        TScriptedPort port;
        TPortScope scope(&port);
        TMakerStation st("maker_scifc", "scifc");
        st.Ready();
        std::vector<std::string> shown;
        bool agree = false;
        // The shower captures shown and agree by reference, so changing agree later changes the
        // answer of the form without a new registration.
        SetNrClientInfoShower([&](TNrClientInfoForm& form) {
            for (const auto& l : form.Lines()) shown.push_back(l.Value);
            return agree;
        });
        // A refusal in the form ends the debit with -6 before the card is touched.
        EXPECT_EQ(st.Run(Op::opDebitFuelByQty, Fuel(1, 10000)), -6);
        EXPECT_DOUBLE_EQ(st.PurseValue(), 100);
        EXPECT_NE(std::find(shown.begin(), shown.end(), "А123ВС"), shown.end());
        EXPECT_NE(std::find(shown.begin(), shown.end(), "Не указано"), shown.end());
        agree = true;
        EXPECT_EQ(st.Run(Op::opDebitFuelByQty, Fuel(2, 10000)), 0);
        // The registered function refers to locals of this block, so it must be removed before
        // they go. The checks since the registration are EXPECTs, which do not return early and so
        // cannot skip this line.
        SetNrClientInfoShower(nullptr);
    }
    {
        SCOPED_TRACE("the millilitres a card's bonuses pay for");
        TScriptedPort port;
        TPortScope scope(&port);
        TMakerStation st("maker_max_lnr");
        TCardSetup setup;
        setup.bonusPurse = true;
        setup.bonuses = 100;
        st.Ready(setup);
        port.code = kTranParamsBonusPayment;
        port.answer.BonusPoints = 100;
        // 100 points are worth 100 in money, which at 50 a litre buys 2 l, hence the 2000 ml
        // expected below.
        port.answer.DiscountValue = 100;
        ASSERT_EQ(st.Run(Op::opQueryMaxDebitFuelLnr, Fuel(1, 0)), 0) << st.term->Result.ErrorMsg;
        EXPECT_EQ(st.term->Result.MaxQuantity, 2000);
        EXPECT_EQ(st.term->Result.BonusDebited, 100);
        // Without an offer of bonus payment there is no quantity to give, and the query reports
        // not supported instead of a maximum of 0.
        port.code = kTranParamsNothing;
        EXPECT_EQ(st.Run(Op::opQueryMaxDebitFuelLnr, Fuel(2, 0)), NR_CT_NOT_SUPPORTED);
    }
    {
        SCOPED_TRACE("maximum of an unlimited card without the host's balance");
        TMakerStation st("maker_max");
        TCardSetup setup;
        setup.purseType = 7;  // unlimited fuel
        st.Ready(setup);
        ASSERT_EQ(st.Run(Op::opQueryMaxDebit, Fuel(1, 0)), 0) << st.term->Result.ErrorMsg;
        EXPECT_FALSE(st.term->Result.MaxIsMoney);
        // One below the largest 32-bit signed value: an unlimited card still gets a finite number
        // that fits the field.
        EXPECT_EQ(st.term->Result.MaxQuantity, 2147483646);
    }
}

TEST(MakerRules, MoneyDebitsAndRefunds)
{
    // Shared by the blocks below; those that need other figures change a copy. The fuel purse has
    // index 0 and the money purse index 1, hence PurseValue(1).
    TCardSetup setup;
    setup.bonusPurse = true;
    setup.bonuses = 100;
    setup.moneyPurse = true;
    setup.money = 1000;
    {
        SCOPED_TRACE("the cached decision serves one debit; another amount calculates anew");
        TScriptedPort port;
        TPortScope scope(&port);
        TMakerStation st("maker_cache");
        st.Ready(setup);
        port.code = kTranParamsDiscount;
        port.answer.DiscountType = 3;
        port.answer.DiscountValue = 10;
        ASSERT_EQ(st.Run(Op::opPreDebitMoneyCard, Money(1, 100)), 0);
        ASSERT_EQ(st.Run(Op::opDebitMoneyCard, Money(2, 100)), 0) << st.term->Result.ErrorMsg;
        // The pre-debit made the one call and the debit of the same amount reused its answer.
        EXPECT_EQ(port.calls, 1);
        ASSERT_EQ(st.Run(Op::opDebitMoneyCard, Money(3, 100)), 0);
        EXPECT_EQ(port.calls, 2) << "a second debit calculates again";
        ASSERT_EQ(st.Run(Op::opPreDebitMoneyCard, Money(4, 100)), 0);
        ASSERT_EQ(st.Run(Op::opDebitMoneyCard, Money(5, 100.01)), 0);
        // Transaction 3 made the second call and the new pre-debit the third. That answer was for
        // 100, so 100.01 does not match and makes the fourth.
        EXPECT_EQ(port.calls, 4) << "one kopeck more calculates anew";
        // The discount is 10 percent: 100 costs 90 and 100.01 costs 90.01 after rounding. The two
        // pre-debits take nothing, so 729.99 is left.
        EXPECT_NEAR(st.PurseValue(1), 1000 - 90 - 90 - 90.01, 0.005);
    }
    {
        SCOPED_TRACE("a refund of the whole amount keeps nothing");
        TMakerStation st("maker_money_full");
        st.Ready(setup);
        ASSERT_EQ(st.Run(Op::opDebitMoneyCard, Money(1, 300)), 0) << st.term->Result.ErrorMsg;
        const auto data = RefundDataOf(st);
        ASSERT_EQ(st.Run(Op::opRefundMoneyCard,
                         [&](TTermRequestData& r) {
                             Money(2, 300)(r);
                             r.DebitTranId = 1;
                             r.RefundData = data.data();
                             r.RefundDataSize = static_cast<std::int32_t>(data.size());
                         }),
                  0)
            << st.term->Result.ErrorMsg;
        EXPECT_DOUBLE_EQ(st.term->Result.Amount, 300);
        EXPECT_DOUBLE_EQ(st.PurseValue(1), 1000);
        // One row is the reversal of the sale. A second would mean that a kept part had been
        // debited again.
        EXPECT_EQ(DebitQuantities().size(), 1u);
        for (const auto& j : Host().journal) EXPECT_NE(j.kind, "BonusCardOperation2");
    }
    {
        SCOPED_TRACE("points the host credited stay on the card through a money refund");
        TMakerStation st("maker_money_credited");
        st.Ready(setup);
        // With code 3 the host reports the points as credited on its own side, so the 7 points are
        // not added to the 100 on the card.
        Host().bonusCode = 3;
        Host().bonusPoints = 7;
        ASSERT_EQ(st.Run(Op::opDebitMoneyCard, Money(1, 300)), 0) << st.term->Result.ErrorMsg;
        EXPECT_TRUE(st.term->Result.BonusCreditedNow);
        const auto data = RefundDataOf(st);
        // The refund itself earns no award, so a changed total could come only from the handling
        // of the sale's points.
        Host().bonusCode = -1;
        ASSERT_EQ(st.Run(Op::opRefundMoneyCard,
                         [&](TTermRequestData& r) {
                             Money(2, 100)(r);
                             r.DebitTranId = 1;
                             r.RefundData = data.data();
                             r.RefundDataSize = static_cast<std::int32_t>(data.size());
                         }),
                  0)
            << st.term->Result.ErrorMsg;
        // Still 100: taking back the 7 points would give 93, though the card never received them.
        // The money purse goes 1000 - 300 + 100 = 800.
        EXPECT_EQ(st.Reload()->GetTotalBonuses(), 100);
        EXPECT_DOUBLE_EQ(st.PurseValue(1), 800);
    }
    {
        SCOPED_TRACE("a loyalty refund of less than the bonus payment keeps the rest of the payment");
        TScriptedPort port;
        TPortScope scope(&port);
        TMakerStation st("maker_money_lnr_bonus");
        TCardSetup s = setup;
        s.bonuses = 300;
        st.Ready(s);
        port.code = kTranParamsBonusPayment;
        port.answer.BonusPoints = 100;
        port.answer.DiscountType = 4;
        // The 100 points pay 100 of the 300, so 200 is due and the card keeps 200 of its 300
        // points.
        port.answer.DiscountValue = 100;
        ASSERT_EQ(st.Run(Op::opDebitMoneyLnrCard, Money(1, 300)), 0) << st.term->Result.ErrorMsg;
        EXPECT_DOUBLE_EQ(st.term->Result.Amount, 200);
        EXPECT_EQ(st.Reload()->GetTotalBonuses(), 200);
        const auto data = RefundDataOf(st);
        // The port offers no bonus payment during the refund, so the points paid again for the
        // kept part cannot come from a new answer.
        port.code = kTranParamsNothing;
        ASSERT_EQ(st.Run(Op::opRefundMoneyLnrCard,
                         [&](TTermRequestData& r) {
                             Money(2, 50)(r);
                             r.DebitTranId = 1;
                             r.RefundData = data.data();
                             r.RefundDataSize = static_cast<std::int32_t>(data.size());
                         }),
                  0)
            << st.term->Result.ErrorMsg;
        // 100 points back, then the kept part pays half of them again.
        EXPECT_EQ(st.Reload()->GetTotalBonuses(), 250);
        EXPECT_DOUBLE_EQ(st.term->Result.Amount, 100);
        EXPECT_DOUBLE_EQ(st.PurseValue(1), 1000) << "a loyalty sale and refund leave the purses alone";
    }
    {
        SCOPED_TRACE("after a pre-debit an empty money purse behind a limit refusal still refuses");
        TMakerStation st("maker_money_empty");
        TCardSetup s;
        // Type 0 with goods code 0 makes the first purse a money purse, so its value is read below
        // with the default index.
        s.purseType = 0;
        s.goodsCode = 0;
        s.purseValue = 100;
        s.dailyLimit = 5000;  // 50.00
        st.Ready(s);
        EXPECT_EQ(st.Run(Op::opDebitMoneyCard,
                         [](TTermRequestData& r) {
                             Money(1, 300)(r);
                             // The card number marks a preceding pre-debit, which lifts the limit
                             // of 50. The refusal is then due to the purse, which holds 100 for a
                             // debit of 300.
                             r.CardNo = "0007-000042";
                         }),
                  -6);
        EXPECT_DOUBLE_EQ(st.PurseValue(), 100);
        EXPECT_TRUE(Host().journal.empty());
    }
    {
        SCOPED_TRACE("bonuses the card does not hold cannot pay");
        TScriptedPort port;
        TPortScope scope(&port);
        TMakerStation st("maker_money_few_points");
        TCardSetup s = setup;
        s.bonuses = 10;
        st.Ready(s);
        port.code = kTranParamsBonusPayment;
        // The card holds 10 of the 40 points needed. The debit is refused as a whole, with no part
        // payment by points and nothing drawn from the money purse, though its 1000 would cover
        // the sale.
        port.answer.BonusPoints = 40;
        port.answer.DiscountType = 4;
        port.answer.DiscountValue = 40;
        EXPECT_EQ(st.Run(Op::opDebitMoneyCard, Money(1, 300)), -6);
        EXPECT_EQ(st.Reload()->GetTotalBonuses(), 10);
        EXPECT_DOUBLE_EQ(st.PurseValue(1), 1000);
    }
    {
        SCOPED_TRACE("a host below version 3 is not asked about a money purse over its limit");
        TMakerStation st("maker_money_old_host");
        st.RegisterOperator();
        TCardSetup s = setup;
        s.purseType = 0;
        s.goodsCode = 0;
        s.purseValue = 1000;
        s.dailyLimit = 5000;  // 50.00
        s.moneyPurse = false;
        st.Issue(s);
        // The host would say yes if asked, so the refusal below shows that the question was not
        // put.
        Host().overdraft = 0;
        st.host.table.header.level = 2;
        EXPECT_EQ(st.Run(Op::opDebitMoneyCard, Money(1, 300)), -6);
        EXPECT_EQ(Host().overdraftAsked, 0);
    }
}

TEST(MakerRules, FuelRefunds)
{
    {
        SCOPED_TRACE("a full refund makes only the reversal and keeps the sale's price");
        TMakerStation st("maker_refund_full");
        st.Ready();
        ASSERT_EQ(st.Run(Op::opDebitFuelByQty, Fuel(1, 40000)), 0);
        const auto data = RefundDataOf(st);
        ASSERT_EQ(st.Run(Op::opRefundFuel, Refund(2, 1, 40000, 2000, data)), 0) << st.term->Result.ErrorMsg;
        // The sale's own 40000 is missing because the journal covers the last run. A further row
        // here would be a second debit for a kept part, and nothing is kept.
        EXPECT_EQ(DebitQuantities(), std::vector<std::int32_t>{-40000});
        EXPECT_DOUBLE_EQ(st.term->Result.Price, 50);
        // The result gives what remains of the sale after the refund, not the quantity refunded.
        EXPECT_EQ(st.term->Result.Quantity, 0);
        EXPECT_DOUBLE_EQ(st.PurseValue(), 100);
    }
    {
        SCOPED_TRACE("points the host credited are not taken off the card");
        TMakerStation st("maker_refund_credited");
        TCardSetup setup;
        setup.bonusPurse = true;
        setup.bonuses = 50;
        st.Ready(setup);
        Host().bonusCode = 3;
        Host().bonusPoints = 9;
        ASSERT_EQ(st.Run(Op::opDebitFuelByQty, Fuel(1, 20000)), 0);
        const auto data = RefundDataOf(st);
        // Switches the award off so that the refund cannot earn points and hide a wrong deduction
        // from the 50.
        Host().bonusCode = -1;
        ASSERT_EQ(st.Run(Op::opRefundFuel, Refund(2, 1, 20000, 1000, data)), 0) << st.term->Result.ErrorMsg;
        EXPECT_EQ(st.Reload()->GetTotalBonuses(), 50);
    }
    {
        SCOPED_TRACE("a refund the host could not carry out is done before the next debit of the card");
        TMakerStation st("maker_refund_pending");
        st.Ready();
        ASSERT_EQ(st.Run(Op::opDebitFuelByQty, Fuel(1, 40000)), 0);
        // The fake host hands this refund out when the card is next debited. Its data must be
        // copied now, while Result still belongs to the sale.
        Host().pendingData = RefundDataOf(st);
        Host().pendingMl = 10000;
        ASSERT_EQ(st.Run(Op::opDebitFuelByQty, Fuel(2, 5000)), 0) << st.term->Result.ErrorMsg;
        // The pending refund reverses the 40 l and debits the kept 30 l, and then comes the new
        // debit of 5 l.
        EXPECT_EQ(DebitQuantities(), (std::vector<std::int32_t>{-40000, 30000, 5000}));
        std::vector<std::string> kinds;
        for (const auto& j : Host().journal)
            kinds.push_back(j.kind == "RefundPerformed" ? j.kind + std::to_string(j.tranId) : j.kind);
        // The host is told that the refund is done after its two rows and before the new debit, so
        // the confirmation cannot be mistaken for part of the sale.
        EXPECT_EQ(kinds, (std::vector<std::string>{"Debit", "Debit", "RefundPerformed501", "Debit"}));
        // The sale left 60 l; the refund gives 10 l back and the new debit takes 5 l, which makes
        // 65.
        EXPECT_DOUBLE_EQ(st.PurseValue(), 100 - 30 - 5);
        // An issued card starts at 1 and the sale makes it 2. Separate writes for the refund and
        // the debit would end at 4.
        EXPECT_EQ(st.Reload()->GetLastTranNumber(), 3) << "the refund and the debit share one write";
    }
    {
        SCOPED_TRACE("a pending loyalty refund takes the sale's award back before the next loyalty debit");
        TMakerStation st("maker_refund_pending_lnr");
        TCardSetup setup;
        setup.bonusPurse = true;
        st.Ready(setup);
        // With code 0 the points are put on the card, unlike code 3, so a refund has to take them
        // off again.
        Host().bonusCode = 0;
        Host().bonusPoints = 10;
        ASSERT_EQ(st.Run(Op::opDebitFuelLnrByQty, Fuel(1, 20000)), 0) << st.term->Result.ErrorMsg;
        EXPECT_EQ(st.Reload()->GetTotalBonuses(), 10);
        Host().pendingData = RefundDataOf(st);
        // The whole sale of 20 l is refunded, so all 10 points go.
        Host().pendingMl = 20000;
        Host().pendingKind = 2;
        // The second debit must earn nothing, or its award would blur the expected total of 0.
        Host().bonusCode = -1;
        ASSERT_EQ(st.Run(Op::opDebitFuelLnrByQty, Fuel(2, 5000)), 0) << st.term->Result.ErrorMsg;
        EXPECT_EQ(st.Reload()->GetTotalBonuses(), 0);
        EXPECT_EQ(st.term->Result.Quantity, 5000) << "the debit's own result stands";
        int performed = 0;
        // The quantity of this row is compared with the pendingKind set above, not with
        // millilitres.
        for (const auto& j : Host().journal) performed += j.kind == "RefundPerformed" && j.quantity == 2;
        EXPECT_EQ(performed, 1);
        EXPECT_DOUBLE_EQ(st.PurseValue(), 100);
    }
    {
        SCOPED_TRACE("a refund without card needs data of version 11");
        TMakerStation st("maker_refund_nocard");
        TNrRefundData d;
        d.CardGUID = "0C0C0001";
        d.Quantity = 10;
        d.Amount = 500;
        std::vector<std::uint8_t> bytes = d.Save();
        // The first byte is the version. It is lowered together with cutting the tail, so the
        // block reads as a well-formed older one.
        bytes[0] = 10;
        bytes.resize(bytes.size() - 26);  // the bonus purse state of version 11
        // Proves that the shortened block still parses, so the -27 below is due to its version and
        // not to damaged data.
        ASSERT_EQ(TNrRefundData(bytes.data(), bytes.size()).Version, 10);
        EXPECT_EQ(st.Run(Op::opRefundFuelLnrWithoutCard, Refund(2, 1, 10000, 500, bytes)), -27);
        EXPECT_EQ(st.term->Result.ErrorMsg,
                  "Устаревшая версия данных для возврата, необходимо обновить драйвер терминала");
    }
}

TEST(MakerRules, BonusSale)
{
    TCardSetup setup;
    setup.bonusPurse = true;
    setup.bonuses = 10;
    TMakerStation st("maker_bonus_sale");
    st.Ready(setup);
    const auto sale = [](TTermRequestData& r) {
        Fuel(1, 10000)(r);
        r.BonusFlag1 = true;
        r.BonusFlag2 = true;
        r.BonusFlag3 = true;
    };
    // Code 0 puts the 5 points on the card itself: 10 + 5 = 15.
    Host().bonusCode = 0;
    Host().bonusPoints = 5;
    Host().bonusSchema = 12;
    ASSERT_EQ(st.Run(Op::opSaleWithBonusCard, sale), 0) << st.term->Result.ErrorMsg;
    EXPECT_EQ(st.term->Result.BonusCredited, 5);
    EXPECT_EQ(st.term->Result.BonusSchemeRef, 12);
    EXPECT_EQ(st.Reload()->GetTotalBonuses(), 15);
    EXPECT_DOUBLE_EQ(st.PurseValue(), 100) << "a bonus sale debits no purse";
    st.sim.RemoveCard();
    // The same request with the card gone from the reader gives -18, so this sale needs a card
    // present.
    EXPECT_EQ(st.Run(Op::opSaleWithBonusCard, sale), -18);
}

TEST(MakerRules, LoadHookAndCredits)
{
    NrDelayedAddition a{};
    a.goodsCode = kFuel;
    {
        SCOPED_TRACE("nothing pending: the hook writes nothing");
        TMakerStation st("maker_hook_none");
        st.Ready();
        ASSERT_EQ(st.Run(Op::opQueryCardNumber), 0);
        EXPECT_EQ(st.WritesOfRun(), 0);
    }
    {
        SCOPED_TRACE("two top-ups: one card write, one printout");
        TMakerStation st("maker_hook_two", "pdac");
        st.Ready();
        // The copy takes the goods code over; id and value are set afterwards on both, so the two
        // top-ups differ there alone.
        NrDelayedAddition b = a;
        a.id = 21;
        a.value = 5;
        b.id = 22;
        b.value = 7;
        Host().delayed = {a, b};
        ASSERT_EQ(st.Run(Op::opQueryCardNumber), 0) << st.term->Result.ErrorMsg;
        EXPECT_DOUBLE_EQ(st.PurseValue(), 112);
        // An issued card stands at 1, so 2 means that both top-ups, 100 + 5 + 7, went into one
        // write.
        EXPECT_EQ(st.Reload()->GetLastTranNumber(), 2);
        ASSERT_EQ(Host().receipts.size(), 1u);
        EXPECT_NE(Host().receipts[0].find("Код: 21"), std::string::npos);
        EXPECT_NE(Host().receipts[0].find("Код: 22"), std::string::npos);
    }
    {
        SCOPED_TRACE("a removal of 50 points from a card holding 30 removes 30");
        TMakerStation st("maker_hook_bonus");
        TCardSetup setup;
        setup.bonusPurse = true;
        setup.bonuses = 30;
        st.Ready(setup);
        NrDelayedAddition bonus{};
        bonus.id = 4;
        bonus.value = -50;
        Host().delayedBonus = {bonus};
        ASSERT_EQ(st.Run(Op::opQueryCardNumber), 0) << st.term->Result.ErrorMsg;
        EXPECT_EQ(st.Reload()->GetTotalBonuses(), 0);
        ASSERT_EQ(Host().journal.size(), 1u);
        // The journal gets the points really removed, not the 50 asked for, so the host's account
        // agrees with the card.
        EXPECT_EQ(Host().journal[0].points, -30);
    }
    {
        SCOPED_TRACE("a host of version 3 is asked for overrides, not for top-ups");
        TMakerStation st("maker_hook_v3");
        st.Ready();
        st.host.table.header.level = 3;
        // A top-up is waiting, so the zero count below means that the hook did not ask, not that
        // there was nothing to fetch.
        Host().delayed = {a};
        ASSERT_EQ(st.Run(Op::opQueryCardNumber), 0) << st.term->Result.ErrorMsg;
        int overrides = 0, additions = 0;
        for (const auto& c : Host().calls) {
            // Adding a comparison adds 1 for a match and 0 otherwise, which counts the calls by
            // name.
            overrides += c == "GetNrCardPurseOverrides";
            additions += c == "QueryDelayedCardAdditions";
        }
        EXPECT_EQ(overrides, 1);
        EXPECT_EQ(additions, 0);
    }
    {
        SCOPED_TRACE("the credit dialog");
        TMakerStation st("maker_credit");
        TCardSetup setup;
        setup.moneyPurse = true;
        setup.money = 10;
        st.Ready(setup);
        struct Row {
            double amount;
            std::int32_t answer, code;
        };
        // The amount comes from the host's dialog, as the request carries 0. An amount of 0.001 is
        // below one kopeck and is refused like 0, a refusal by the host (-8) comes back as -6, and
        // a negative amount has its own code, -21.
        for (const Row& r : {Row{0, 0, -6}, Row{0.001, 0, -6}, Row{5, -8, -6}, Row{-5, 0, -21}, Row{25, 0, 0}}) {
            Host().creditAmount = r.amount;
            Host().creditAnswer = r.answer;
            EXPECT_EQ(st.Run(Op::opCredit, Money(9, 0)), r.code) << r.amount;
        }
        // 10 + 25: the four refused rows before the good one left the purse unchanged.
        EXPECT_DOUBLE_EQ(st.PurseValue(1), 35);
    }
}

}  // namespace
}  // namespace terminals
