// Payment ids: their kinds, names, order codes and the configured order of
// the payment-type list.
#include "station/cards/card_payment_types.h"

#include <gtest/gtest.h>

#include "platform/db/desk_connection.h"
#include "platform/rtl/variant_convert.h"

namespace station {
namespace {

// The kind predicates overlap: -2 counts as cash and as LnrOrCard at once, so a true answer from
// one does not exclude the other.
TEST(PaymentTypes, KindsAndNames)
{
    EXPECT_TRUE(TPaymentDesc::IsCashKind(-2));
    EXPECT_TRUE(TPaymentDesc::IsLnrOrCardKind(-2));
    EXPECT_FALSE(TPaymentDesc::IsCashKind(0x50000001));
    EXPECT_TRUE(TPaymentDesc::IsNonCashKind(0x50000001));
    EXPECT_FALSE(TPaymentDesc::IsLnrOrCardKind(0x7FFFFFFF));

    TCardPayment card;
    card.PaymentId = 0x50000006;
    card.PaymentName = "Топливная";
    const TCardPayments cards = {card};
    // An empty string means the coupon has no name of its own, and the display name then falls
    // back to its number: id 7 becomes "Талон 7", while id 3 takes the looked-up name.
    auto coupon = [](std::int32_t id) { return id == 3 ? std::string("Талон АИ-95") : std::string(); };
    struct Case {
        std::int32_t id;
        const char* name;
    } cases[] = {
        {0, "Наличные"},       {-3, "Нал со скидкой"}, {0x20000005, "Ведомость"},   {7, "Талон 7"},
        {3, "Талон АИ-95"},    {-2, "ЛНР"},            {0x50000006, "Топливная"}, {0x50000007, "<1342177287>"},
        {-7, "<-7>"},
    };
    for (const auto& c : cases) EXPECT_EQ(GetPaymentTypeDisplayName(c.id, coupon, cards), c.name) << c.id;

    EXPECT_EQ(GetDefaultPaymentTypes().size(), 1u);
    EXPECT_EQ(GetDefaultPaymentTypes().size(), 1u) << "also when asked again";
    const TPaymentType list = GetPaymentType(0x20000001, cards);
    EXPECT_EQ(list.Name, "По ведомости");
    EXPECT_FALSE(list.IsCash);
    const TPaymentType lnr = GetPaymentType(-2, cards);
    EXPECT_TRUE(lnr.IsCash);
    EXPECT_TRUE(lnr.IsCard);
    // A card id missing from the list still gives a usable entry: the id is kept and its decimal
    // form in angle brackets stands in for the name, 0x50000010 being 1342177296.
    const TPaymentType unknownCard = GetPaymentType(0x50000010, cards);
    EXPECT_EQ(unknownCard.CardPayment.PaymentName, "<1342177296>");
    EXPECT_EQ(unknownCard.CardPayment.PaymentId, 0x50000010);
}

TEST(PaymentTypes, OrderCodes)
{
    // Kinds 1 and 32 share the code -16 for terminal 2, so a code alone does not tell them apart.
    struct Case {
        std::int32_t kind, term, code;
    } cases[] = {{1, 2, -16}, {64, 2, -21}, {32, 2, -16}, {4, 3, -26}, {2, 0, -1}};
    for (const auto& c : cases) EXPECT_EQ(MakePaymentOrderCode(c.kind, c.term), c.code) << c.kind << "/" << c.term;
    std::vector<TPaymentTypeRec> list;
    AddCardTermPaymentType(list, "нет", 0x50000001, "", "", 1, 0);
    EXPECT_TRUE(list.empty()) << "kind 0 adds nothing";
}

class OrderRows final : public db::IDeskConnection {
public:
    db::TDeskRows Query(const std::string& sql, const std::vector<rtl::Variant>& params) override
    {
        db::TDeskRows r;
        if (sql.rfind("SELECT paymentCode", 0) == 0) {
            for (const auto& [code, number] : order) r.Rows.push_back({rtl::Variant(code), rtl::Variant(number)});
        } else if (sql.find("MoneyPaymentID") != std::string::npos && !params.empty() &&
                   rtl::VarToInt(params[0]) == 4) {
            r.Rows.push_back({rtl::Variant(4)});
        }
        return r;
    }
    // Keeps the statement with its first two parameters as one searchable string. Calling at()
    // makes a statement with fewer than two parameters throw instead of passing unnoticed.
    db::TDeskExecResult Exec(const std::string& sql, const std::vector<rtl::Variant>& params) override
    {
        updates.push_back(sql + " " + std::to_string(rtl::VarToInt(params.at(0))) + " " +
                          std::to_string(rtl::VarToInt(params.at(1))));
        return {};
    }
    void BeginTransaction() override {}
    void Commit() override {}
    void Rollback() override {}
    int TransactionDepth() const override { return 0; }
    std::vector<std::pair<std::int32_t, std::int32_t>> order;
    std::vector<std::string> updates;
};

TEST(PaymentTypes, ListFollowsTheConfiguredOrder)
{
    OrderRows db;
    // The first saved row holds a card payment id, 0x50000005 (1342177285), instead of an order
    // code. Loading must match it to the entry added with terminal 4 and kind 4, whose code is
    // -34.
    db.order = {{0x50000005, 1}, {3, 2}};
    std::vector<TPaymentTypeRec> list;
    AddPaymentTypeRec(list, "Не названный", 9, "", "", -1, 9);
    AddPaymentTypeRec(list, "Талон 3", 3, "", "", -1, 3);
    AddCardTermPaymentType(list, "Денежная 4", 0x50000005, "", "", 4, 4);
    AddPaymentTypeRec(list, "Ещё не названный", 10, "", "", -1, 10);
    LoadPaymentTypes(list, db);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].Name, "Денежная 4") << "the old card code was found as terminal 4's money payment";
    EXPECT_EQ(list[1].Name, "Талон 3");
    EXPECT_EQ(list[2].Name, "Не названный") << "unnamed entries behind, in the order added";
    EXPECT_EQ(list[3].Name, "Ещё не названный");
    // Numbering goes on behind the saved rows: they hold 1 and 2, so the first unnamed entry gets
    // 3.
    EXPECT_EQ(list[2].OrderNumber, 3);
    ASSERT_EQ(db.updates.size(), 1u);
    // The write-back passes the new code first and the old one second, so the saved row is
    // converted in place.
    EXPECT_NE(db.updates[0].find(" -34 1342177285"), std::string::npos) << db.updates[0];
}

}  // namespace
}  // namespace station
