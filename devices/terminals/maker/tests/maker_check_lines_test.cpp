// Check lines of card operations, built from cards in memory.
#include <gtest/gtest.h>

#include "core/base/runtime/runtime_services.h"
#include "devices/terminals/maker/tests/maker_station.h"

namespace terminals {
namespace {

using namespace makertest;
using Op = TTermOperation;

// Builds a card with one fuel purse in memory, passes it with the sale's figures to
// CardOperationCheckLines and compares the text with lines that must and must not be in it. No
// debit operation runs, so due, sold and requested are given by hand and need not agree with the
// purse. Has puts a line break around both the text and the line, so a match is a whole line, the
// first and last included: "Сумма: 50" is not found in "Сумма: 500.00р.".
bool Has(const std::string& text, const std::string& line)
{
    return ("\r\n" + text + "\r\n").find("\r\n" + line + "\r\n") != std::string::npos;
}

TEST(MakerCheckLines, Table)
{
    core::FormatSettingsAdapter().SetCurrencyString("р.");
    struct Case {
        const char* name;
        const char* params;
        Op op;
        // Millilitres, while sold is in litres: the money sale asks 20000 and sells 21.5, and the
        // 1.50 l between them is printed as the discount.
        std::int32_t requestedMl;
        double requested, due, sold;
        bool bonusPurse;
        double dailyDebit;  // litres taken today from a purse with a 10 l daily limit
        std::vector<std::string> present, absent;
        // Checked in both directions, so a case that lists just absent lines cannot pass on an
        // empty text.
        bool empty;
    };
    const Case cases[] = {
        {"dpc: no lines", "ec;dpc", Op::opDebitFuelByQty, 10000, 500, 500, 10, false, 0, {}, {}, true},
        {"without ec: the card line alone", "", Op::opDebitFuelByQty, 10000, 500, 500, 10, false, 0,
         {"Карта: 0007-000042"}, {"<ДЕБЕТ КАРТЫ>"}, false},
        {"21.5 l bought where 20 l were asked", "ec", Op::opDebitFuelByMoney, 20000, 1000, 1000, 21.5, false, 0,
         {"<ДЕБЕТ КАРТЫ>", "Топливо: АИ-95", "Объем: 20.00л", "Скидка: 1.50л", "Итого: 21.50л"}, {}, false},
        {"bits 3 and 4 clear: the amount due alone", "ec;pcf:3FFFFE7", Op::opDebitFuelByQty, 10000, 500, 450, 10,
         false, 0, {"Сумма: 450.00р."}, {"Итого: 450.00р.", "Скидка: 50.00р.", "Сумма: 500.00р."}, false},
        {"all bits: sum, discount, total", "ec", Op::opDebitFuelByQty, 10000, 500, 450, 10, false, 0,
         {"Сумма: 500.00р.", "Скидка: 50.00р.", "Итого: 450.00р."}, {}, false},
        {"a purse 12.50 over its daily limit", "ec", Op::opDebitFuelByQty, 10000, 500, 500, 10, false, 22.5,
         {"<ИНФОРМАЦИЯ ПО КОШЕЛЬКУ>", "Лимит на сутки", "  превышение: 12.50л."}, {"  остаток: -12.50л."}, false},
        {"a card without bonus purse shows no bonuses", "ec", Op::opDebitFuelByQty, 10000, 500, 500, 10, false, 0, {},
         {"Бонусы"}, false},
        {"a card with a bonus purse shows them", "ec", Op::opDebitFuelByQty, 10000, 500, 500, 10, true, 0,
         {"<ИНФОРМАЦИЯ ПО КАРТЕ>", "Бонусы", "  остаток: 0"}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMakerStation st("maker_lines", c.params);
        auto card = st.Intf().NewClientCard(kCardPurse);
        card->ClientHeader().SetAccountNumber(42);
        if (c.bonusPurse) card->ClientHeader().SetCardFlags(1);
        auto purse = std::make_unique<TCardPurse>(&st.Intf(), 1);
        purse->HeaderRec().SetGoodsCode(kFuel);
        purse->HeaderRec().SetMonthlyLimitInPurseUnits(kCardNoLimit);
        // The limit is in thousandths of a litre: 10000 is 10 l. With 22.5 l taken today the
        // excess is 12.50 l; the 10 l of the sale itself are not added.
        purse->HeaderRec().SetDailyLimitInPurseUnits(c.dailyDebit > 0 ? 10000 : kCardNoLimit);
        purse->CreditPurse(100);
        if (c.dailyDebit > 0) purse->DebitPurse(c.dailyDebit);
        // The move leaves purse null, so the purse is reached from here on through the reference
        // into the card.
        TCardPurse& p = card->AddPurse(std::move(purse));
        card->SetEmitentCode(kIssuer);
        st.term->Request.Reset();
        st.term->Request.Operation = c.op;
        st.term->Request.TranId = 12;
        st.term->Request.Quantity = c.requestedMl;
        TCheckLinesInput in;
        in.Card = card.get();
        in.AmountDue = c.due;
        in.QuantitySold = c.sold;
        in.RequestedAmount = c.requested;
        in.ProductCode = kFuel;
        in.Purse = &p;
        const std::string text = st.term->CardOperationCheckLines(in);
        EXPECT_EQ(text.empty(), c.empty) << text;
        for (const auto& line : c.present) EXPECT_TRUE(Has(text, line)) << line << "\n" << text;
        for (const auto& line : c.absent) EXPECT_FALSE(Has(text, line)) << line << "\n" << text;
    }
}

}  // namespace
}  // namespace terminals
