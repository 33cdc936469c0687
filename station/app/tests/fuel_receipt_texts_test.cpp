// What a fuel receipt carries on the demo station's register, read back
// from its tape: the station's advertising text, a coupon kind's own text
// and the lines under the item, and the zero price of a payment kind that
// the station registers at zero price. The jobs run on the demo pumps
// through the workstation's data module and register worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/runtime/program_options.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/station/fiscal/demo_ecr_driver.h"
#include "station/app/tests/services_test_support.h"

namespace {

constexpr std::int32_t kCoupon = 7;

class FuelReceiptTexts : public station::testing::ServicesFixture {
protected:
    void PrepareStation(db::TSqliteDeskConnection& c) override
    {
        // The station's text in two of its five fields, over two lines.
        c.Exec("UPDATE afscfg SET CheckAdvertisingText = 'Спасибо за покупку!', "
               "CheckAdvertisingText1 = char(13, 10) || 'Ждем вас снова'");
        c.Exec("DELETE FROM coupons");
        c.Exec("INSERT INTO coupons (ID, Name, InLiters, IsCard, IsHidden, DontPrintChecks, UseCreditRPT, "
               "Nominals, AdvText) VALUES (7, 'Талон 10 л', 1, 0, 0, 0, 0, '10', 'Талоны принимаются до 31.12')");
    }
    void SetUp() override
    {
        ServicesFixture::SetUp();
        data->LoadCouponKinds();
    }
    void TearDown() override
    {
        core::ResetProgramOptions();
        ServicesFixture::TearDown();
    }

    pumps::TPump& Pump() { return *data->Forecourt().fuelingPoints.Items().front()->EnabledPumps().front(); }
    devices::TDemoEcrDriver& Register() { return *dynamic_cast<devices::TDemoEcrDriver*>(services->Ecr()->Driver()); }
    void RunUntilFree()
    {
        for (int i = 0; i < 3000 && (Pump().HasJob() || Pump().GetCtlState() != pumps::psIdle); ++i) {
            Turn();
            if (i % 20 == 0)
                SettleRegister();
        }
        SettleRegister();
    }
    // The tape lines a prepaid job with its receipt before fuelling adds.
    std::vector<std::string> ReceiptOf(std::int32_t paymentKind, std::int32_t dose)
    {
        for (int i = 0; i < 50 && Pump().GetCtlState() != pumps::psIdle; ++i)
            Turn();
        EXPECT_EQ(Pump().GetCtlState(), pumps::psIdle);
        const std::size_t before = Register().Tape()->TapeLines().size();
        pumps::TJobOrder order;
        order.dose = dose;
        order.receiptMode = 1;
        order.paymentKind = paymentKind;
        EXPECT_TRUE(Pump().StartByTerminal(order, nullptr)) << boxes.Texts();
        RunUntilFree();
        const std::vector<std::string> tape = Register().Tape()->TapeLines();
        return {tape.begin() + static_cast<std::ptrdiff_t>(std::min(before, tape.size())), tape.end()};
    }
    static bool Has(const std::vector<std::string>& lines, const std::string& part)
    {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
};

TEST_F(FuelReceiptTexts, ACashReceiptCarriesTheStationsAdvertisingText)
{
    const std::vector<std::string> receipt = ReceiptOf(0, 2000);
    ASSERT_TRUE(Has(receipt, "ЧЕК/ПРИХОД")) << boxes.Texts();
    EXPECT_TRUE(Has(receipt, "Спасибо за покупку!"));
    EXPECT_TRUE(Has(receipt, "Ждем вас снова")) << "one line of the receipt a line of the text";
    EXPECT_FALSE(Has(receipt, "Талоны принимаются")) << "a coupon kind's text only on its own receipts";
}

TEST_F(FuelReceiptTexts, ACouponReceiptCarriesItsKindsTextAndPaymentLine)
{
    core::EnableProgOpt(0x10000001);  // receipts of non-cash payments
    const std::vector<std::string> receipt = ReceiptOf(kCoupon, 10000);
    ASSERT_TRUE(Has(receipt, "ЧЕК/ПРИХОД")) << boxes.Texts();
    EXPECT_TRUE(Has(receipt, "Оплата: Талон 10 л")) << "the lines under the item reach the register";
    EXPECT_TRUE(Has(receipt, "Спасибо за покупку!"));
    EXPECT_TRUE(Has(receipt, "Талоны принимаются до 31.12"));
    EXPECT_FALSE(Has(receipt, "== БЕЗНАЛИЧНЫЙ ЧЕК ==")) << "at full price without the zero-price option";
}

TEST_F(FuelReceiptTexts, AKindRegisteredAtZeroPriceIsRegisteredAtZero)
{
    core::EnableProgOpt(0x10000001);  // receipts of non-cash payments
    core::EnableProgOpt(0x18000000);  // non-cash receipts at zero price
    const std::vector<std::string> receipt = ReceiptOf(kCoupon, 10000);
    ASSERT_TRUE(Has(receipt, "ЧЕК/ПРИХОД")) << boxes.Texts();
    EXPECT_TRUE(Has(receipt, "== БЕЗНАЛИЧНЫЙ ЧЕК =="))
        << "regression: a zero-price kind was registered at full price";
    EXPECT_TRUE(Has(receipt, "10,000 X 0.00")) << "10 l at price 0";
}

}  // namespace
