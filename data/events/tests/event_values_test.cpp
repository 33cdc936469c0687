// Event value rules: the record time code, money and volume conversions,
// discount arithmetic, display names and payment codes.
#include "data/events/event_values.h"

#include <gtest/gtest.h>

#include <set>

#include "data/events/event_xml.h"
#include "data/events/payment_types.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace {

rtl::Currency Money(double v) { return rtl::Currency::FromDouble(v); }

TEST(EventValues, RecordTimeCode)
{
    EXPECT_EQ(DateTimeToRTime(rtl::EncodeDateTime(2009, 1, 1, 0, 0, 1, 250)), 12);
    EXPECT_EQ(RTimeToDateTime(12), rtl::EncodeDateTime(2009, 1, 1, 0, 0, 1, 0));
    EXPECT_EQ(DateTimeToRTime(rtl::EncodeDate(2045, 1, 1)), 9999999999);
    EXPECT_EQ(DateTimeToRTime(rtl::EncodeDate(1990, 1, 1)), kMinRTime);
    EXPECT_EQ(DateTimeToRTime(RTimeBaseDate()), 0);
    const rtl::TDateTime t = rtl::EncodeDateTime(2024, 2, 29, 23, 59, 58, 900);
    EXPECT_EQ(RTimeToDateTime(DateTimeToRTime(t)), rtl::EncodeDateTime(2024, 2, 29, 23, 59, 58, 0));
    EXPECT_EQ(LongDuration(rtl::EncodeDate(2020, 1, 1), rtl::EncodeDateTime(2020, 1, 1, 0, 1, 5, 0)), 65);
}

TEST(EventValues, MoneyAndVolume)
{
    EXPECT_EQ(CalcCurrMult(), 100);
    EXPECT_EQ(CurrToUnits(Money(12.345)), 1235);
    EXPECT_EQ(CurrToUnits(Money(-12.345)), -1235);
    EXPECT_EQ(RoundCurr(Money(12.345)), Money(12.35));
    EXPECT_EQ(UnitsToCurr(1235), Money(12.35));
    EXPECT_EQ(CurrStr(false, Money(1234.5)), "1234,50");
    EXPECT_EQ(l2ml(1.0006), 1001);
    EXPECT_EQ(l2ml(0.125), 125);
    EXPECT_EQ(l2ml(-2.5), -2500);
    EXPECT_EQ(l2bml(5000000.25), 5000000250);
    EXPECT_EQ(ml2l(1500), 1.5);
    EXPECT_EQ(bml2l(-250), -0.25);
    EXPECT_EQ(MakeInt64(1, 2), 0x200000001);

    struct Row {
        const char* name;
        std::int64_t value;
        int mode;
        std::int64_t expected;
    } rows[] = {
        {"half even, even thousands", 2500, 1, 2000},
        {"half even, odd thousands", 3500, 1, 4000},
        {"half up, negative", -1500, 0, -2000},
        {"up on any remainder", 1001, 3, 2000},
        {"other modes down", 1999, 2, 1000},
        {"exact", 3000, 3, 3000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RoundToThousands(row.value, row.mode), row.expected);
    }
}

TEST(EventValues, Discounts)
{
    EXPECT_TRUE(IsZeroDiscount(0, 0.000001));
    EXPECT_FALSE(IsZeroDiscount(0, 0.001));
    EXPECT_TRUE(IsZeroDiscount(1, 0.004));
    EXPECT_FALSE(IsZeroDiscount(4, 0.006));
    EXPECT_FALSE(IsZeroDiscount(2, 0));
    EXPECT_TRUE(IsZeroDiscount(9, 5));

    struct Row {
        const char* name;
        std::uint8_t type;
        double value;
        double expected;
    } rows[] = {
        {"percent", 0, 10, 45.0},
        {"amount", 1, 2.5, 47.5},
        {"fixed price", 2, 44, 44},
        {"max price above", 5, 60, 50},
        {"max price below", 5, 48, 48},
        {"tiny value keeps the price", 1, 0.0005, 50},
        {"surcharge", 0, -10, 55},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_DOUBLE_EQ(CalcRoundedPrice(row.type, row.value, Money(50)), row.expected);
    }
    EXPECT_THROW(CalcUnroundedPrice(4, 5, Money(50)), rtl::Exception);
    EXPECT_THROW(CalcQtyUnroundedPrice(6, 5, 1, Money(50)), rtl::Exception);
    EXPECT_DOUBLE_EQ(CalcRoundedDiscountPrice(3, 10, 2, Money(50)), 45);
    EXPECT_DOUBLE_EQ(CalcRoundedDiscountPrice(4, 10, 2, Money(50)), 45);
    EXPECT_DOUBLE_EQ(CalcRoundedDiscountPrice(4, 200, 2, Money(50)), 0);
    EXPECT_DOUBLE_EQ(CalcRoundedDiscountPrice(4, 10, 0, Money(50)), 50);

    EXPECT_EQ(mlDozeCost(2000, 1, 0, Money(50)), Money(100));
    EXPECT_EQ(mlDozeCost(-2000, 0, 10, Money(50)), Money(-90));
    EXPECT_EQ(mlDozeCost(2000, 3, 10, Money(50)), Money(90));
    EXPECT_EQ(mlDozeCost(2000, 4, 150, Money(50)), Money(0));
    EXPECT_EQ(RoundedMlDozeCost(333, 1, 0, Money(50)), Money(16.65));
    EXPECT_DOUBLE_EQ(CalcDozeCostF(1, 0, 50, -2), -100);
    EXPECT_DOUBLE_EQ(DiscountedPrice(5, 2, 40, 100), 80);
    EXPECT_DOUBLE_EQ(DiscountedPrice(2, 2, 40, 100), 80);
    EXPECT_EQ(AdjustCashPaymentForDiscount(-3, 1, 0), 0);
    EXPECT_EQ(AdjustCashPaymentForDiscount(0, 0, 5), -3);
    EXPECT_EQ(AdjustCashPaymentForDiscount(7, 0, 5), 7);
}

TEST(EventValues, DozeFromCost)
{
    struct Row {
        const char* name;
        std::uint8_t type;
        int mode;
        double value, price, cost;
        std::int32_t ml;
    } rows[] = {
        {"exact", 1, 0, 0, 50, 100, 2000},
        {"half step up", 1, 0, 0, 52.30, 1000, 19120},
        {"down", 1, 2, 0, 52.30, 1000, 19120},
        {"up", 1, 3, 0, 52.30, 1000, 19130},
        {"even", 1, 1, 0, 40, 1.0, 20},
        {"sum percent: the undiscounted volume", 3, 0, 10, 50, 90, 2000},
        {"sum amount", 4, 0, 10, 50, 90, 2000},
        {"zero price", 2, 0, 0, 50, 100, 0},
        {"negative cost", 1, 0, 0, 50, -100, -2000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DozeFromCost(row.type, row.mode, row.value, Money(row.price), Money(row.cost)), row.ml);
    }
    EXPECT_EQ(DozeFromCostByStep(10, Money(52.30), Money(1000)), 19120);
    EXPECT_EQ(DozeFromCostByStep(10, Money(0), Money(1000)), 0);
}

TEST(EventValues, WorkplaceTypesAMainWorkplaceAdmits)
{
    const struct {
        int main, additional;
        std::string refusal;  // empty: admitted
    } cases[] = {
        {0, 0, ""},
        {1, 2, ""},
        {3, 7, ""},
        {4, 4, ""},
        {4, 2, ""},
        {4, 0, "Для основного рабочего места \"ТСА\" поддерживаются только дополнительные рабочие места \"ТСА\""},
        {8, 8, ""},
        {8, 1, "Для основного рабочего места \"Пункт налива нефтебазы\" поддерживаются только дополнительные рабочие "
               "места \"Пункт налива нефтебазы\""},
        {7, 0, "Для основного рабочего места \"Терминал карт\" дополнительные рабочие места не поддерживаются"},
        {2, 0, "Неправильный тип основного рабочего места: Склад"},
        {5, 0, "Неправильный тип основного рабочего места: <не задано>"},
        {20, 0, "Неправильный тип основного рабочего места: Монитор резервуаров"},
        {6, 0, "invalid workplace type: 6"},
        {9, 0, "invalid workplace type: 9"},
    };
    for (const auto& c : cases) {
        std::string refusal;
        try {
            CheckWorkplaceTypes(c.main, c.additional);
        } catch (const rtl::Exception& e) {
            refusal = e.what();
        }
        EXPECT_EQ(refusal, c.refusal) << c.main << "/" << c.additional;
    }
}

TEST(EventValues, Names)
{
    EXPECT_EQ(WorkplaceTypeName(1), "АЗС+Магазин");
    EXPECT_EQ(WorkplaceTypeName(21), "Менеджер АЗС");
    EXPECT_THROW(WorkplaceTypeName(6), rtl::Exception);
    EXPECT_EQ(DiscountTypeName(255), "ТИП СКИДКИ НЕ ЗАДАН");
    EXPECT_EQ(DiscountTypeName(9), "НЕИЗВЕСТНЫЙ ТИП СКИДКИ 9");
    EXPECT_EQ(AccountTypeName(3), "неправильный/устаревший тип (3)");
    EXPECT_TRUE(IsMoneyAccountType(2));
    EXPECT_FALSE(IsMoneyAccountType(1));
    EXPECT_EQ(ObjTypeName(5), "ТРК 5");
    EXPECT_EQ(ObjTypeName(0x10003), "Рез 3");
    EXPECT_EQ(ObjTypeName(0x20000 + 95), "НП 95");
    EXPECT_EQ(ObjTypeName(0x70000), "Счет");
    EXPECT_EQ(ObjTypeName(0x60000), "");
    EXPECT_EQ(DiscountDisplayString(0, 5), "-5%");
    EXPECT_EQ(DiscountDisplayString(0, -5), "+5%");
    EXPECT_EQ(DiscountDisplayString(3, 2.5), "C-2,5%");
    EXPECT_EQ(DiscountDescription(0, 5), "скидка: 5%");
    EXPECT_EQ(DiscountDescription(3, -5), "надбавка: 5% на сумму");
    EXPECT_EQ(DiscountDescription(4, 5), "скидка: 5,00 р. c суммы");
    EXPECT_EQ(CardNoStr(12, 345), "0012-000345");
    EXPECT_EQ(IdToHexStr(255, false), "000000FF (255)");
    EXPECT_EQ(IdToHexStr(255, true), "000000FF");
    EXPECT_EQ(NumToStr(1.5), "1,5");
    EXPECT_EQ(NumToStr(2), "2,0");
    EXPECT_TRUE(IsInvalidTemperatureValue(-80));
    EXPECT_TRUE(IsInvalidTemperatureValue(80));
    EXPECT_FALSE(IsInvalidTemperatureValue(-79.9));
    EXPECT_TRUE(IsValidTemperatureValue(20));
}

TEST(EventValues, AccountPin)
{
    // By hand: ((97 * 16) + 98) * 16 + 99, no high nibble yet.
    EXPECT_EQ(ElfHash("abc"), 26499u);
    // The high nibble folds back: eight 0xFF bytes.
    EXPECT_EQ(ElfHash(std::string(8, '\xFF')), 0x0FFFFFFFu & ElfHash(std::string(8, '\xFF')));
    const int pin = AccountPinCode(123456, 7);
    EXPECT_GE(pin, 1000);
    EXPECT_LE(pin, 9999);
    EXPECT_EQ(pin, AccountPinCode(123456, 7));
    std::set<int> pins;
    for (int account = 0; account < 50; ++account)
        pins.insert(AccountPinCode(account, 1));
    EXPECT_GT(pins.size(), 40u) << "PINs spread over accounts";
}

TEST(EventValues, EventGroupIds)
{
    std::set<std::int64_t> ids;
    for (int i = 0; i < 100; ++i) {
        const std::int64_t id = NewEventGroupID();
        EXPECT_GT(id, 0);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 100u);
}

TEST(EventXml, Helpers)
{
    EXPECT_EQ(ToXmlStr("a<b"), "a&lt;b");
    EXPECT_EQ(ToXmlStr("ab<"), "ab&lt;");
    EXPECT_EQ(ToXmlStr("\"'&>"), "&quot;&apos;&amp;&gt;");
    EXPECT_EQ(ToXmlStr(std::string("a\r\n\x01", 4)), "a&#13;&#10;&#1;");
    EXPECT_EQ(ToXmlStr("Ёлка"), "Ёлка");
    EXPECT_EQ(XFmtDateTime(false, rtl::EncodeDateTime(2021, 3, 5, 14, 7, 9, 250)), "05-03-2021 14:07:09.250");
    EXPECT_EQ(XFmtDateTime(true, rtl::TDateTime(0.5)), "");
    EXPECT_EQ(DateToXmlStr(rtl::TDateTime(0)), "");
    EXPECT_EQ(MakeDsFname("/var/out", 12, 345, ".dsz"), "/var/out/12-345.dsz");
    EXPECT_EQ(MakeDsFname("/var/out/", 1, 2, ".x"), "/var/out/1-2.x");
    std::string out;
    xpr(out, "a=\"%d\"", {1});
    xpr(out, " b = \"%.4f\"", {2.5});
    xpr(out, "", {});
    xprns(out, "|");
    EXPECT_EQ(out, " a=\"1\" b = \"2.5000\"|");
}

TEST(PaymentTypes, Names)
{
    struct Row {
        std::int32_t code;
        const char* name;
    } rows[] = {
        {0, "Наличные"},
        {-1, "ПЕРЕЛИВ"},
        {0x10001, "ПЕРЕЛИВ"},
        {-2, "ЛНР"},
        {-3, "Нал со скидкой"},
        {-4, "<ОШИБОЧНЫЙ КОД ОПЛАТЫ -4>"},
        {0x1FFFF, "<ОШИБОЧНЫЙ КОД ОПЛАТЫ 131071>"},
        {0x40000000, "<ОШИБОЧНЫЙ КОД ОПЛАТЫ 1073741824>"},
        {0x7FFFFFFF, "<ОШИБОЧНЫЙ КОД ОПЛАТЫ 2147483647>"},
        {0x10000, "Мерник"},
        {0x20000005, "Ведомость (номер счета: 5)"},
        {0x50000001, "Petrol+"},
        {0x50000003, "Смарт-карта (код оплаты: 2)"},
        {0xFFFF, "Опт"},
        {17, "Талон (код: 17)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(PaymentName(row.code), row.name);
    }
}

TEST(PaymentTypes, Predicates)
{
    EXPECT_TRUE(IsCashPaymentType(-2));
    EXPECT_FALSE(IsCashPaymentType(-1));
    EXPECT_TRUE(IsNonCashPaymentType(-1));
    EXPECT_TRUE(InCashPaymentDomain(-1));
    EXPECT_TRUE(IsSpecialCashPaymentType(-3));
    EXPECT_TRUE(IsCouponPaymentType(0xFFFF));
    EXPECT_TRUE(IsTechPaymentType(0x10001));
    EXPECT_FALSE(IsNotTechPaymentType(0x10001));
    EXPECT_TRUE(IsNonCashSalePaymentType(0x20000));
    EXPECT_FALSE(IsNonCashSalePaymentType(0x10000));
    EXPECT_TRUE(IsListPaymentType(0x3FFFFFFF));
    EXPECT_TRUE(IsCardPaymentType(0x40000000));
    EXPECT_FALSE(IsCardPaymentType(0x7FFFFFFF));
    EXPECT_FALSE(IsSmartCardPaymentType(0x7FFFFFFF));
    EXPECT_TRUE(IsLnrOrSmartCardPaymentType(-2));
    EXPECT_TRUE(IsFlaggedSmartCardPayment(0x50000002, 1));
    EXPECT_FALSE(IsFlaggedSmartCardPayment(0x50000002, 0));
    EXPECT_EQ(BankCardPaymentDescr(0x50000002, 0x1000007),
              "Бизнес-карта \"Сбербанк\"+\"Спасибо\"+скидка на НП");
    EXPECT_EQ(BankCardPaymentDescr(0x50000002, 0x1000000), "Карта \"Сбербанк\"");
    EXPECT_EQ(BankCardPaymentDescr(0x50000002, 7), "");
    EXPECT_EQ(BankCardPaymentDescr(5, 0x1000007), "");
}

}  // namespace
}  // namespace data

namespace data {
namespace {

TEST(NullableBooleans, NullFalseAndTrueAreThreeValues)
{
    struct Case {
        rtl::Variant value;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {rtl::Variant::Null(), 0}, {rtl::Variant(), 0},      {rtl::Variant(0), 1},
        {rtl::Variant(1), 2},      {rtl::Variant(false), 1}, {rtl::Variant(true), 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VarToNullableBoolean(c.value), c.expected) << rtl::VarToStr(c.value);
}

}  // namespace
}  // namespace data
