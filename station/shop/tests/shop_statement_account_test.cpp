// The sale window's statement account: the refusals of an account that may
// not pay wares now, and the payment label's account info.
#include "station/shop/shop_statement_account.h"

#include <gtest/gtest.h>

namespace station {
namespace {

TEST(StatementAccount, RefusalsByState)
{
    struct Case {
        const char* name;
        TStatementAccountState state;
        const char* text;  // nullptr: taken
        const char* caption;
        bool large;
    };
    auto st = [](bool found, bool arrested, bool wares, bool out, bool withdraw) {
        TStatementAccountState s;
        s.found = found;
        s.cardArrested = arrested;
        s.canPayWares = wares;
        s.outOfService = out;
        s.mustWithdrawCard = withdraw;
        return s;
    };
    const Case cases[] = {
        {"a good account", st(true, false, true, false, false), nullptr, "", false},
        {"missing", st(false, false, true, false, false), "Карта не найдена в базе", "Ошибка", true},
        {"missing and stop-listed", st(false, true, true, false, false), "Карта должна быть изъята", "Внимание", true},
        {"no wares", st(true, false, false, false, false), "По этому счету продавать товары нельзя", "Ошибка", false},
        {"no wares comes before the service", st(true, false, false, true, true),
         "По этому счету продавать товары нельзя", "Ошибка", false},
        {"out of service", st(true, false, true, true, false), "Счёт временно не обслуживается", "Ошибка", false},
        {"out of service, card withdrawn", st(true, false, true, true, true), "Карта должна быть изъята", "Внимание",
         true},
    };
    for (const Case& c : cases) {
        const auto refusal = StatementAccountRefusal(c.state);
        if (!c.text) {
            EXPECT_FALSE(refusal) << c.name;
            continue;
        }
        ASSERT_TRUE(refusal) << c.name;
        EXPECT_EQ(refusal->text, c.text) << c.name;
        EXPECT_EQ(refusal->caption, c.caption) << c.name;
        EXPECT_EQ(refusal->large, c.large) << c.name;
    }
}

TEST(StatementAccount, PaymentInfo)
{
    static const struct {
        std::int32_t number;
        const char* name;
        const char* car;
        const char* waybill;
        const char* info;
    } cases[] = {
        {12, "", "", "", "Счёт № 12"},
        {12, "Гараж", "", "", "Счёт № 12, Гараж"},
        {12, "Гараж", "А123ВС", "", "Счёт № 12, Гараж, А123ВС"},
        {12, "", "А123ВС", "77/4", "Счёт № 12, А123ВС, № Путевого листа: 77/4"},
        {12, "Гараж", "А123ВС", "77/4", "Счёт № 12, Гараж, А123ВС, № Путевого листа: 77/4"},
    };
    for (const auto& c : cases) EXPECT_EQ(StatementPaymentInfo(c.number, c.name, c.car, c.waybill), c.info);
}

}  // namespace
}  // namespace station
