// The free receipt window's logic: opening with a sum and limits, the
// coupled fields, the checks of OK in order, and what reaches the register.
#include <gtest/gtest.h>

#include "devices/station/fiscal/print_check_logic.h"
#include "devices/station/fiscal/tests/ecr_worker_test_support.h"

using namespace devices;
using namespace devices::testing;
using rtl::Currency;

namespace {

constexpr std::int64_t kUnit = 10000;  // one currency unit in ten-thousandths

TPrintCheckLogic NewLogic()
{
    // The order matters to the tests: WareChosen(1) picks the first product, with VAT 20, and
    // WareChosen(2) the second, whose VAT of 0 is shown as an empty field.
    return TPrintCheckLogic({{95, "АИ-95", Currency::FromDouble(52.3), 20}, {50, "ДТ", Currency::FromInt(60), 0}});
}

}  // namespace

TEST(PrintCheckLogic, OpeningWithASumAndTheLimits)
{
    struct Row {
        const char* name;
        std::int64_t sum, max, maxNeg, current;
        const char *sumText, *priceText, *qtyText;
        std::int64_t maxNegAfter;
        const char *maxText, *maxNegText;
    } rows[] = {
        {"a return of 150.00", -150 * kUnit, -1, -1, 0, "-150,00", "150,00", "-1", -1, "не ограничено",
         "не ограничено"},
        {"a sale of 20.00", 20 * kUnit, -1, -1, 0, "20,00", "20,00", "1", -1, "не ограничено", "не ограничено"},
        {"no sum: empty fields", 0, -1, -1, 0, "", "", "", -1, "не ограничено", "не ограничено"},
        {"negative limit unlimited takes the positive one", 0, 1000 * kUnit, -1, 900 * kUnit, "", "", "",
         1000 * kUnit, "100,0000", "1900,0000"},
        {"negative limit above the positive one takes it", 0, 500 * kUnit, 800 * kUnit, 0, "", "", "", 500 * kUnit,
         "500,0000", "500,0000"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TPrintCheckLogic logic = NewLogic();
        // The limit texts show the room left after the shift's current corrections. With a limit
        // of 1000 both ways and 900 already corrected, 1000 - 900 leaves 100,0000 for sales and
        // 1000 + 900 leaves 1900,0000 for returns.
        logic.Open(3, r.sum, r.max, r.maxNeg, r.current);
        EXPECT_EQ(logic.Caption(), "Коррекция ККМ");
        EXPECT_EQ(logic.SumText(), r.sumText);
        EXPECT_EQ(logic.PriceText(), r.priceText);
        EXPECT_EQ(logic.QtyText(), r.qtyText);
        EXPECT_EQ(logic.MaxNegCorrection(), r.maxNegAfter);
        // Visibility follows the positive limit as it was passed in.
        EXPECT_EQ(logic.LimitsVisible(), r.max != -1);
        EXPECT_EQ(logic.MaxCorrectionText(), r.maxText);
        EXPECT_EQ(logic.MaxNegCorrectionText(), r.maxNegText);
        EXPECT_EQ(logic.Section(), 3);
    }
}

// The steps build on one another in a single logic object, so their order is part of the test:
// each edit recalculates from what the earlier ones left behind.
TEST(PrintCheckLogic, CoupledFields)
{
    TPrintCheckLogic logic = NewLogic();
    logic.Open(1, 0, -1, -1, 0);
    logic.SumChanged("0,01");
    // With the sum already there, a new price changes the quantity: 0.01 / 0.03 = 0.3333, shown to
    // three places.
    logic.PriceChanged("0,03");
    EXPECT_EQ(logic.QtyText(), "0,333");
    // A new quantity keeps the price and changes the sum: 2 x 0.03 = 0.06.
    logic.QtyChanged("2");
    EXPECT_EQ(logic.SumText(), "0,06");
    logic.SumChanged("abc");
    EXPECT_EQ(logic.PriceText(), "") << "an invalid sum empties price and quantity";
    EXPECT_EQ(logic.QtyText(), "");
    // Choosing a product fills the price again although the invalid sum has just emptied it.
    logic.WareChosen(1);
    EXPECT_EQ(logic.PriceText(), "52,30");
    EXPECT_EQ(logic.VatText(), "20");
    EXPECT_EQ(logic.WareText(), "АИ-95");
    logic.WareChosen(2);
    EXPECT_EQ(logic.VatText(), "") << "a product without VAT";
}

// The qty column is an expected result, not an input: it is what the logic derives from sum and
// price, and it is empty when the sum is invalid or the price is zero. The negative limit is
// opened as -1 in each row, so the row with a limit of 1000 uses that limit in both directions.
TEST(PrintCheckLogic, ChecksOfOkInOrder)
{
    struct Row {
        const char* name;
        const char *sum, *price, *qty, *vat;
        std::int64_t max, current;
        const char* error;  // nullptr: the question comes
        TPrintCheckLogic::TField focus;
        const char* question;
    } rows[] = {
        {"sum not money", "x", "1", "", "", -1, 0, "Введена неправильная сумма", TPrintCheckLogic::TField::Sum,
         nullptr},
        {"price zero", "1", "0", "", "", -1, 0, "Введена неправильная цена", TPrintCheckLogic::TField::Price, nullptr},
        {"VAT negative", "1", "1", "1", "-1", -1, 0, "Неправильная величина НДС", TPrintCheckLogic::TField::Vat,
         nullptr},
        {"VAT not a number", "1", "1", "1", "двадцать", -1, 0, "Неправильная величина НДС",
         TPrintCheckLogic::TField::Vat, nullptr},
        {"over the shift's limit",
         "200", "200", "1", "", 1000 * kUnit, 900 * kUnit,
         "Превышение величины максимальной коррекции ККМ за смену.\r\nНа текущий момент возможна коррекция в "
         "диапазоне  от -1900,0000 до 100,0000",
         TPrintCheckLogic::TField::None, nullptr},
        {"zero sum", "0,001", "1", "0,001", "", -1, 0, "Нулевая сумма", TPrintCheckLogic::TField::None, nullptr},
        {"a cash sale", "150", "150", "1", "", -1, 0, nullptr, TPrintCheckLogic::TField::None,
         "Произвести регистрацию на сумму 150,00 р.?"},
        {"a cash return", "-150", "150", "-1", "", -1, 0, nullptr, TPrintCheckLogic::TField::None,
         "Произвести возврат на сумму 150,00 р.?"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new object for each row, so that no field text or limit carries over from the row
        // before.
        TPrintCheckLogic logic = NewLogic();
        logic.Open(1, 0, r.max, -1, r.current);
        // As the operator types: the quantity follows sum and price.
        logic.SumChanged(r.sum);
        // Sum before price, because the price handler divides the sum already entered: 200 / 200
        // gives quantity 1, and -150 / 150 gives -1. A sum of 0,001 gets past the money check and
        // is refused later as a zero sum.
        logic.PriceChanged(r.price);
        if (*r.vat)
            logic.VatChanged(r.vat);
        EXPECT_EQ(logic.QtyText(), r.qty);
        const TPrintCheckLogic::TCheck c = logic.Check();
        // A null error marks a row that must pass; its question is then compared. Rows that fail
        // on the limit or on a zero sum expect the focus None, as no single field is to blame.
        if (r.error) {
            EXPECT_FALSE(c.ok);
            EXPECT_EQ(c.error, r.error);
            EXPECT_EQ(c.focus, r.focus);
        } else {
            EXPECT_TRUE(c.ok) << c.error;
            EXPECT_EQ(c.question, r.question);
        }
    }
    TPrintCheckLogic card = NewLogic();
    card.Open(1, 100 * kUnit, -1, -1, 0);
    // Index 2 of the payment kinds is a cashless one, which changes the wording of the question.
    card.SetPaymentKindIndex(2);
    EXPECT_EQ(card.Check().question, "Произвести безналичную регистрацию на сумму 100,00 р.?");
}

TEST(PrintCheckLogic, WhatReachesTheRegister)
{
    struct Row {
        const char* name;
        std::int64_t initialSum;
        const char* price;  // with qty: the fields the operator types
        const char* qty;
        const char* vat;
        bool isReturn;
        std::int32_t whole, thousandths;
        bool vatFlag;
        std::int64_t amount;
    } rows[] = {
        {"a return of 150.00", -150 * kUnit, nullptr, nullptr, "", true, 1, 0, false, -150 * kUnit},
        {"quantity 2.5", 25 * kUnit, "10", "2,5", "", false, 2, 500, false, 25 * kUnit},
        {"quantity 0.29 stays 290 thousandths", 29 * kUnit, "100", "0,29", "", false, 0, 290, false, 29 * kUnit},
        {"quantity 0.0005 is 0 and 0", 1 * kUnit, "2000", "0,0005", "", false, 0, 0, false, 1 * kUnit},
        {"with VAT 20", 10 * kUnit, nullptr, nullptr, "20", false, 1, 0, true, 10 * kUnit},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        WorkerSide side("print_check");
        TPrintCheckLogic logic = NewLogic();
        logic.Open(4, r.initialSum, -1, -1, 0);
        // Without a typed quantity the row keeps the price and quantity that Open derived from the
        // initial sum.
        if (r.qty) {
            logic.PriceChanged(r.price);
            // Typed last, so the sum is recalculated from it: 10 x 2.5 = 25.00, the amount the row
            // expects.
            logic.QtyChanged(r.qty);
        }
        logic.VatChanged(r.vat);
        // Same order as in the window: Register comes after a successful Check. A failed ASSERT
        // leaves the whole test, so the remaining rows do not run.
        ASSERT_TRUE(logic.Check().ok) << logic.Check().error;
        const std::int32_t tid = logic.Register(*side.ecr);
        ASSERT_NE(tid, 0);
        // Register returns a task number, and the work is done elsewhere; the recorded calls can
        // be examined once that task has finished.
        ASSERT_TRUE(side.Await(tid));
        EXPECT_EQ(logic.Amount, r.amount);
        EXPECT_EQ(logic.PaymentKind, 1);
        // Held while the recorded lists are read. Being declared after side, the guard is released
        // before side is destroyed.
        std::lock_guard g(side.reg->mutex);
        // A return is recognised by the name of the recorded call and the absence of sales; the
        // quantity and VAT columns are compared for sales.
        if (r.isReturn) {
            EXPECT_TRUE(side.reg->sales.empty());
            EXPECT_NE(std::find(side.reg->calls.begin(), side.reg->calls.end(), "RegReturn"), side.reg->calls.end());
        } else {
            // ASSERT rather than EXPECT, because indexing an empty list below would be undefined
            // behaviour.
            ASSERT_EQ(side.reg->sales.size(), 1u);
            const TEcrItem& item = side.reg->sales[0];
            EXPECT_EQ(item.Whole, r.whole);
            EXPECT_EQ(item.Thousandths, r.thousandths);
            EXPECT_EQ(item.VatFlag, r.vatFlag);
            EXPECT_EQ(item.Section, 4);
            EXPECT_EQ(item.Text, "Округление");
        }
    }
}
