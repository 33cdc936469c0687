// The return source of the sale window over a shop storage: a cash sale
// returned in part, a bank card sale that may go back only whole, the
// terminal's refusals, a receipt with returns already, and the return
// outside a receipt.
#include "station/shop/return_source.h"

#include <gtest/gtest.h>

#include "data/shop/tests/shop_storage_fixture.h"

namespace station {
namespace {

// The window's return lines: ware, quantity, price typed.
TSaleLine Line(std::int32_t code, double amount, double price)
{
    TSaleLine l;
    l.Code = code;
    l.Amount = amount;
    // Both prices start out equal, so a test can see each being replaced separately: a typed 99
    // becomes the sale's 45 and 50.
    l.Price = l.OrigPrice = rtl::Currency::FromDouble(price);
    return l;
}

// Scripted answers for what the return asks of the window and the terminal settings. A test sets
// the answers beforehand and afterwards reads the questions and errors that were collected.
class Ports : public IReturnSourcePorts {
public:
    // The wares are left as they came. Prices that turn up in the sale lines afterwards were
    // therefore read from the storage by ChooseSaleCheck, using the receipt id given here.
    bool SelectReceipt(TRetWareList& wares, TReturnReceiptChoice& choice) override
    {
        ++selections;
        if (cancel) return false;
        // A return outside the shift sets just this flag and leaves the other fields of the choice
        // at their defaults, which is why the test expects -1 for the card terminal.
        if (outside) {
            choice.outsideShift = true;
            return true;
        }
        choice.receiptId = receipt;
        choice.paymentId = payment;
        choice.cardTermId = term;
        choice.cardTransId = 55;
        choice.bonusTermId = bonusTerm;
        // The bonus transaction is given only together with a bonus terminal; without one it is
        // -1.
        choice.bonusCardTransId = bonusTerm > 0 ? 66 : -1;
        return true;
    }
    std::optional<TReturnTerminal> Terminal(std::int32_t id) override
    {
        // Terminal 4 is the one that exists. Another id, such as the 9 in the refusal cases, gets
        // no settings at all.
        if (id != 4) return std::nullopt;
        return terminal;
    }
    bool Confirm(const std::string& text, const std::string&) override
    {
        // The question is recorded before the answer is given, so an empty list proves that
        // nothing was asked.
        asked.push_back(text);
        return yes;
    }
    void Error(const std::string& text, const std::string&) override { errors.push_back(text); }

    bool cancel = false, outside = false, yes = false;
    std::int32_t receipt = -1, payment = 0, term = -1, bonusTerm = -1;
    // Holds the settings the refusal cases switch off one by one. The three payment codes are
    // those the terminal knows, so 0x50000009 is not found among them.
    TReturnTerminal terminal{"Банк", true, true, true, false, 0x50000003, 0x50000004, 0x50000005, "Visa"};
    int selections = 0;
    std::vector<std::string> asked, errors;
};

class ReturnSourceTest : public data::testing::ShopStorageTest {
protected:
    // A sale of two wares: 2 of ware 10 at 45 and 1 of ware 11 at 70. Returning a single unit of
    // ware 10 is thus a return in part.
    std::int32_t Sale(std::int32_t payment, std::int32_t term)
    {
        data::TCheckRecord c;
        c.wsid = 1;
        c.checkTime = rtl::TDateTime(46000.5);
        c.paymentId = payment;
        c.cardTermId = term;
        c.cardTransId = 55;
        const std::int32_t id = storage->RecordCheck(c);
        for (auto [ware, amount, price] : {std::tuple{10, 2.0, 45.0}, std::tuple{11, 1.0, 70.0}}) {
            data::TSellRecord s;
            s.wsid = 1;
            s.checkId = id;
            s.timeStamp = c.checkTime;
            s.wareCode = ware;
            s.amount = amount;
            s.price = price;
            // Five above the price, so the original price of ware 10 is 50.
            s.origPrice = rtl::Currency::FromDouble(price + 5);
            // The section and the flag have to travel from the sale to the return line: the test
            // expects EcrSection 3 and, from flags 2, FullBonusSection set.
            s.ecrSection = 3;
            s.flags = 2;
            storage->RecordSell(s);
        }
        return id;
    }
};

TEST_F(ReturnSourceTest, CashSaleReturnedInPartTakesTheSalesPricesAndSections)
{
    Ports ports;
    ports.receipt = Sale(0, 0);
    // One of the two units sold, typed at 99. A cash sale accepts this without a question, and the
    // window keeps its single line.
    TSaleLines lines = {Line(10, 1, 99)};
    TReturnSourceResult r;
    ASSERT_TRUE(ChooseSaleCheck(*storage, lines, ports, r));
    EXPECT_EQ(r.choice.receiptId, ports.receipt);
    EXPECT_EQ(r.paymentType, 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0].Price.ToDouble(), 45);
    EXPECT_DOUBLE_EQ(lines[0].OrigPrice.ToDouble(), 50);
    EXPECT_EQ(lines[0].EcrSection, 3);
    EXPECT_TRUE(lines[0].FullBonusSection);
    EXPECT_TRUE(ports.asked.empty());
}

TEST_F(ReturnSourceTest, BankCardSaleGoesBackWhole)
{
    // Each row types one line of a two-line card sale. A refusal to return everything ends the
    // return, a yes replaces the typed line by both lines of the receipt, and a terminal with
    // partial refunds leaves the typed line alone and asks nothing.
    static const struct {
        const char* name;
        bool yes;
        bool partialRefund;
        bool goesOn;
        std::size_t lines;
        bool asked;
    } cases[] = {
        {"asked, no: nothing changes", false, false, false, 1, true},
        {"asked, yes: every line", true, false, true, 2, true},
        {"money card with partial refunds: as typed", false, true, true, 1, false},
    };
    for (const auto& c : cases) {
        Ports ports;
        ports.yes = c.yes;
        ports.terminal.partialMoneyRefund = c.partialRefund;
        ports.payment = 0x50000003;
        ports.term = 4;
        ports.receipt = Sale(ports.payment, 4);
        TSaleLines lines = {Line(10, 1, 99)};
        TReturnSourceResult r;
        EXPECT_EQ(ChooseSaleCheck(*storage, lines, ports, r), c.goesOn) << c.name;
        EXPECT_EQ(lines.size(), c.lines) << c.name;
        EXPECT_EQ(!ports.asked.empty(), c.asked) << c.name;
        if (c.asked) {
            EXPECT_EQ(ports.asked[0], "Продажа была оплачена по банковской карте. Можно вернуть только все позиции "
                                      "чека сразу.\r\nВыполнить возврат всех позиций?")
                << c.name;
        }
        if (!c.goesOn) {
            // After a no, the typed price must still be there, so nothing may be written to the
            // lines before the question is answered.
            EXPECT_DOUBLE_EQ(lines[0].Price.ToDouble(), 99) << c.name;
            continue;
        }
        EXPECT_EQ(r.terminal, 4) << c.name;
        EXPECT_EQ(r.choice.cardTransId, 55) << c.name;
        EXPECT_EQ(r.paymentName, "Visa") << c.name;
        // Two lines mean the typed 1 of ware 10 has grown to the 2 that were sold, and ware 11 has
        // been added from the receipt.
        if (c.lines == 2) {
            EXPECT_EQ(lines[1].Code, 11) << c.name;
            EXPECT_DOUBLE_EQ(lines[0].Amount, 2) << c.name << ": the receipt's quantity";
            // Tells the caller that the lines are now the receipt's and no longer those it passed
            // in.
            EXPECT_TRUE(r.linesReplaced) << c.name;
        }
    }
}

TEST_F(ReturnSourceTest, TerminalRefusals)
{
    static const struct {
        const char* name;
        std::int32_t payment;
        std::int32_t term;
        void (*setup)(TReturnTerminal&);
        const char* error;
    } cases[] = {
        {"terminal gone", 0x50000003, 9, [](TReturnTerminal&) {},
         "Терминал с идентификатором 9 отсутствует.\r\nНевозможно выполнить возврат по выбранному чеку продажи."},
        {"LNR without money LNR cards", -2, 4, [](TReturnTerminal& t) { t.moneyLnrCards = false; },
         "В настройках терминала Банк отключён режим работы с денежными ЛНР-картами.\r\nНельзя выполнить возврат по "
         "ЛНР-чеку продажи."},
        {"money payment without money cards", 0x50000003, 4, [](TReturnTerminal& t) { t.moneyCards = false; },
         "В настройках терминала Банк отключён режим работы с денежными картами.\r\nНельзя выполнить возврат по "
         "выбранному чеку продажи."},
        {"cash card without cash cards", 0x50000005, 4, [](TReturnTerminal& t) { t.cashCards = false; },
         "В настройках терминала Банк отключён режим работы с платёжными картами.\r\nНельзя выполнить возврат по "
         "выбранному чеку продажи."},
        {"payment the terminal no longer has", 0x50000009, 4, [](TReturnTerminal&) {},
         "В настройках терминала Банк не найден тип оплаты 8 для работы с денежными или платёжными картами.\r\nНельзя "
         "выполнить возврат по чеку продажи с кодом оплаты 8"},
    };
    for (const auto& c : cases) {
        Ports ports;
        // Changes this case's own copy of the terminal, so a mode switched off in one row is on
        // again in the next.
        c.setup(ports.terminal);
        ports.payment = c.payment;
        ports.term = c.term;
        ports.receipt = Sale(c.payment, c.term);
        // These lines cover the receipt completely, so none of the refusals can come from the rule
        // against returning a card sale in part.
        TSaleLines lines = {Line(10, 2, 99), Line(11, 1, 99)};
        TReturnSourceResult r;
        EXPECT_FALSE(ChooseSaleCheck(*storage, lines, ports, r)) << c.name;
        // Comparing the whole list also proves that one refusal gives exactly one message. In the
        // last case the message names payment 8 for the code 0x50000009, the low part less one.
        EXPECT_EQ(ports.errors, std::vector<std::string>{c.error}) << c.name;
        EXPECT_DOUBLE_EQ(lines[0].Price.ToDouble(), 99) << c.name;
    }
}

TEST_F(ReturnSourceTest, CardReceiptWithReturnsAlreadyIsRefused)
{
    Ports ports;
    ports.payment = 0x50000003;
    ports.term = 4;
    ports.receipt = Sale(ports.payment, 4);
    // One unit has gone back earlier. The second is still available, but a card receipt with a
    // return on it is refused outright and no question is asked.
    storage->RecordReturnedAmount(ports.receipt, 10, 1, "");
    TSaleLines lines = {Line(10, 1, 99)};
    TReturnSourceResult r;
    EXPECT_FALSE(ChooseSaleCheck(*storage, lines, ports, r));
    ASSERT_EQ(ports.errors.size(), 1u);
    EXPECT_EQ(ports.errors[0], "По выбранному чеку уже были возвраты.\r\nЧастичный возврат товара по чеку, "
                               "оплаченному по банковской карте, не поддерживается.");
}

TEST_F(ReturnSourceTest, OutsideTheShiftKeepsTheTypedPricesAndCancelStopsTheReturn)
{
    Ports outside;
    outside.outside = true;
    // No sale is recorded in this test, so the outside return cannot depend on finding a receipt.
    TSaleLines lines = {Line(10, 1, 99)};
    TReturnSourceResult r;
    ASSERT_TRUE(ChooseSaleCheck(*storage, lines, outside, r));
    EXPECT_TRUE(r.choice.outsideShift);
    EXPECT_EQ(r.choice.cardTermId, -1);
    EXPECT_DOUBLE_EQ(lines[0].Price.ToDouble(), 99);
    Ports cancel;
    cancel.cancel = true;
    // A cancelled selection gives false like a refusal does, and the caller must not go on with
    // the return.
    EXPECT_FALSE(ChooseSaleCheck(*storage, lines, cancel, r));
}

}  // namespace
}  // namespace station
