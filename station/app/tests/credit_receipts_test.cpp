// Money put on a client account at the desk goes through the workstation's
// fiscal register (the demo register, read back from its tape): the account
// is credited only once its receipt printed, in the station's credit
// section, with the client named as the buyer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devices/station/fiscal/demo_ecr_driver.h"
#include "station/app/tests/services_test_support.h"
#include "station/data/accounts.h"

namespace {

constexpr std::int32_t kAccount = 5;

class CreditReceipts : public station::testing::ServicesFixture {
protected:
    void PrepareStation(db::TSqliteDeskConnection& c) override
    {
        c.Exec("INSERT INTO clients (ClientCode, ClientName, InStopList, INN) VALUES (3, 'ООО Ромашка', 0, "
               "'7701234567')");
        c.Exec("INSERT INTO accounts (AccountNumber, ClientCode, AccountType, ProductCode, AccountName, Credit, "
               "Debit, IsBlocked) VALUES (5, 3, 0, 0, 'Основной', 100, 0, 0)");
    }
    devices::TDemoEcrDriver& Register() { return *dynamic_cast<devices::TDemoEcrDriver*>(services->Ecr()->Driver()); }
    std::vector<std::string> TapeSince(std::size_t before)
    {
        const std::vector<std::string> tape = Register().Tape()->TapeLines();
        return {tape.begin() + static_cast<std::ptrdiff_t>(std::min(before, tape.size())), tape.end()};
    }
    static bool Has(const std::vector<std::string>& lines, const std::string& part)
    {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
};

TEST_F(CreditReceipts, AnAccountCreditIsRegisteredBeforeTheAccountIsCredited)
{
    auto account = std::dynamic_pointer_cast<station::TListAccount>(data->FindListAccount(kAccount | 0x20000000));
    ASSERT_TRUE(account);
    const std::size_t before = Register().Tape()->TapeLines().size();
    // 500.00 at the desk: one unit of 500.
    EXPECT_DOUBLE_EQ(account->Credit(true, rtl::Currency::FromInt(500), 1), 500)
        << "regression: the register never took the sale and the credit was refused" << boxes.Texts();
    SettleRegister();
    const std::vector<std::string> receipt = TapeSince(before);
    EXPECT_TRUE(Has(receipt, "КАССОВЫЙ ЧЕК/ПРИХОД")) << boxes.Texts();
    EXPECT_TRUE(Has(receipt, "Кредит счета 5"));
    EXPECT_TRUE(Has(receipt, "=500.00"));
    EXPECT_TRUE(Has(receipt, "ООО Ромашка")) << "the client is the buyer";
    EXPECT_DOUBLE_EQ(account->GetCredit(), 600);
}

}  // namespace
