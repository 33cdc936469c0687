// The register interface's common behaviour: error texts, what an
// operation a driver leaves alone does, the money text, the pump prefix, the
// prepayment slip and the item line.
#include "devices/station/fiscal/ecr_driver.h"

#include <gtest/gtest.h>

#include <functional>

#include "devices/station/fiscal/tests/fiscal_test_support.h"
#include "platform/os/last_error.h"
#include "platform/rtl/format_settings.h"

namespace devices {
namespace {

using rtl::Currency;
using testing::RecordingEcrDriver;

Currency Money(double value)
{
    return Currency::FromDouble(value);
}

// Codes 40 to 48 belong to the register interface, except 45, which has no text of its own. Code 4
// falls through to the text of the device base. An unknown code is printed in hexadecimal, so 45
// becomes $2D and 264 becomes $108.
TEST(EcrDriverTest, ErrorTextsByCode)
{
    struct Case {
        const char* name;
        std::int32_t code;
        const char* text;
    };
    const Case cases[] = {
        {"unsupported function", 40, "Неподдерживаемая функция."},
        {"register unavailable", 41, "ККМ недоступна."},
        {"bad value", 42, "Неправильное значение."},
        {"paper out", 43, "Кончилась лента."},
        {"return impossible", 44, "Возврат невозможен."},
        {"45 has the unknown-code text", 45,
         "Неизвестный код ошибки $2D. Сообщите, пожалуйста, разработчикам программы."},
        {"time differs", 46, "Время отличается слишком сильно"},
        {"bad time", 47, "Неправильное время"},
        {"operation not acceptable", 48, "Неприемлимая операция"},
        {"base code 4 stays the device base's", 4, "Нет ответа от устройства"},
        {"a channel's code is unknown here", 264,
         "Неизвестный код ошибки $108. Сообщите, пожалуйста, разработчикам программы."},
    };
    RecordingEcrDriver driver;
    for (const Case& c : cases)
        EXPECT_EQ(driver.StrError(c.code), c.text) << c.name;
    EXPECT_EQ(driver.DriverName(), "Драйвер ККМ");
}

// The numbers are written out next to the constants, so renumbering a bit fails the test even when
// the code still agrees with itself. The values have gaps, for instance 0x4 and 0x20 are not in
// the list. The highest bit, 0x80000000, needs the unsigned 32-bit type.
TEST(EcrDriverTest, CapabilityBitsKeepTheirStoredValues)
{
    struct Case {
        const char* name;
        std::uint32_t bit;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"reports", kEcrCapReports, 0x1},
        {"open shift", kEcrCapOpenShift, 0x2},
        {"date and time", kEcrCapDateTime, 0x8},
        {"cashless receipts", kEcrCapCashlessReceipts, 0x10},
        {"continue receipt", kEcrCapContinueCheck, 0x80},
        {"cancel receipt", kEcrCapCancelCheck, 0x100},
        {"sections report", kEcrCapSectionsReport, 0x400},
        {"duplicate receipt", kEcrCapDuplicateCheck, 0x800},
        {"driver rounds totals", kEcrCapRoundsTotals, 0x4000},
        {"prepayment slip", kEcrCapPrepaySlip, 0x10000},
        {"operator queue status", kEcrCapOfdQueueStatus, 0x20000},
        {"prints the cashier", kEcrCapPrintsCashier, 0x40000},
        {"receipt copies", kEcrCapReceiptCopies, 0x80000},
        {"Z report buffer", kEcrCapZBuffer, 0x100000},
        {"marking check", kEcrCapMarkingCheck, 0x200000},
        {"sale by volume", kEcrCapVolumeSale, 0x80000000},
    };
    RecordingEcrDriver driver;
    for (const Case& c : cases)
        EXPECT_EQ(c.bit, c.value) << c.name;
    // A driver that declares nothing reports no capabilities, which agrees with the optional
    // operations raising errors in the tests below.
    EXPECT_EQ(driver.Capabilities(), 0u);
}

// Each unsupported operation raises code 40 with the driver's name, and a
// stale system error of the thread does not leak into the message.
TEST(EcrDriverTest, UnsupportedOperationsRaiseCode40)
{
    RecordingEcrDriver d;
    TEcrStateRecord state;
    Currency a, b;
    struct Case {
        const char* name;
        // The lambdas capture the driver, the state and the two totals by reference, so these must
        // be declared before the table and outlive the loop that runs the calls.
        std::function<void()> call;
        const char* message;
    };
    const char* unsupported = "Драйвер ККМ: Неподдерживаемая функция.";
    const Case cases[] = {
        {"GetState", [&] { d.GetState(state); }, unsupported},
        {"OpenNonFiscalCheck", [&] { d.OpenNonFiscalCheck(false, "x", 1); }, unsupported},
        {"RegNfSale", [&] { d.RegNfSale(1, "x", Money(1), 1, Money(1)); }, unsupported},
        {"RegNfReturn", [&] { d.RegNfReturn(1, "x", Money(1), 1, Money(1)); }, unsupported},
        {"RegPumpNfSale", [&] { d.RegPumpNfSale(1, 2, "x", Money(1), 1, Money(1)); }, unsupported},
        {"RegPumpNfReturn forwards to RegNfReturn", [&] { d.RegPumpNfReturn(1, 2, "x", Money(1), 1, Money(1)); },
         unsupported},
        {"CloseNonFiscalCheck", [&] { d.CloseNonFiscalCheck(Money(1)); }, unsupported},
        {"GetTime", [&] { d.GetTime(); }, unsupported},
        {"SetTime", [&] { d.SetTime(rtl::TDateTime(45000)); }, unsupported},
        {"XReport", [&] { d.XReport("x"); }, unsupported},
        {"ZReport", [&] { d.ZReport("x"); }, unsupported},
        {"ZReportEx", [&] { d.ZReportEx("x", a, b); }, unsupported},
        {"ContinueCheck", [&] { d.ContinueCheck(); }, unsupported},
        {"CancelCheck", [&] { d.CancelCheck(); }, unsupported},
        {"SectionsReport", [&] { d.SectionsReport(); }, unsupported},
        {"DuplicateLastCheck", [&] { d.DuplicateLastCheck(); }, unsupported},
        {"Reserved1", [&] { d.Reserved1(rtl::Variant()); }, unsupported},
        {"OpenDrawer has its own text", [&] { d.OpenDrawer(0); },
         "Драйвер ККМ: Открытие денежного ящика не поддерживается"},
    };
    for (const Case& c : cases) {
        // The system error is planted again before each call, since a call may change it. An
        // exception that picked up the thread's value would report 2 in LastError instead of the
        // expected 0.
        os::SetLastError(2);
        try {
            c.call();
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const core::EDriverError& e) {
            EXPECT_EQ(e.ErrorCode(), 40) << c.name;
            EXPECT_STREQ(e.what(), c.message) << c.name;
            EXPECT_EQ(e.LastError(), 0) << c.name;
        }
    }
}

// These operations raise rtl::Exception itself and not EDriverError, so a caller that catches
// driver errors alone will not stop them. The messages also come without the driver name in front.
TEST(EcrDriverTest, NotImplementedOperationsRaisePlainExceptions)
{
    RecordingEcrDriver d;
    std::int32_t result = 7;
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {"ZToBuffer", [&] { d.ZToBuffer(); }, "unmanaged z-reports is not supported"},
        {"ZFromBuffer", [&] { d.ZFromBuffer(); }, "print z-reports from bufer is not supported"},
        {"Reserved2", [&] { d.Reserved2(rtl::Variant()); }, "TODO"},
        {"Reserved3", [&] { d.Reserved3(1, "x", 2, 3); }, "TODO"},
        {"CheckMark", [&] { d.CheckMark("code", 1, 2, result); }, "TODO"},
        {"AcceptMark", [&] { d.AcceptMark(true, result); }, "TODO"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const core::EDriverError&) {
            // The handler for EDriverError stands first so that a driver error is reported as the
            // wrong kind, and cannot pass as a plain exception in the handler that follows.
            ADD_FAILURE() << c.name << ": a driver error, not a plain one";
        } catch (const rtl::Exception& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
}

// Minus one means that a total is not known, which keeps it apart from a true total of zero. The
// output variables start with other values, so the test sees the call overwrite them.
TEST(EcrDriverTest, UnknownTotalsStayMinusOne)
{
    RecordingEcrDriver d;
    Currency shift = Money(5), grand = Money(6);
    // The totals have to be set to -1 before the exception leaves the call, because the caller
    // still reads them after catching it.
    EXPECT_THROW(d.ZReportEx("header", shift, grand), core::EDriverError);
    EXPECT_EQ(shift, Currency::FromInt(-1));
    EXPECT_EQ(grand, Currency::FromInt(-1));
    shift = Money(5);
    grand = Money(6);
    EXPECT_THROW(d.ZToBufferEx(shift, grand), rtl::Exception);
    EXPECT_EQ(shift, Currency::FromInt(-1));
    EXPECT_EQ(grand, Currency::FromInt(-1));
    // The indexes include a negative one and several sizes: a driver without registers answers -1
    // for them and raises nothing.
    for (std::int32_t index : {-1, 0, 1, 32, 64})
        EXPECT_EQ(d.Register(index), Currency::FromInt(-1)) << index;
    std::int32_t check = 9;
    EXPECT_FALSE(d.MarkCheckResult("code", check));
    EXPECT_EQ(check, -1);
    // The status starts out filled, so a call that returned false and left the record alone would
    // be noticed. The caller must find it cleared and not holding the state of an earlier query.
    TOfdQueueStatus status{true, true, 3, 4, rtl::TDateTime(1)};
    EXPECT_FALSE(d.OfdQueueStatus(status));
    EXPECT_FALSE(status.Valid);
    EXPECT_FALSE(status.OfdLinkUp);
    EXPECT_EQ(status.UnsentCount, 0);
    EXPECT_EQ(status.FirstUnsentNumber, 0);
    TFiscalDocInfo info;
    EXPECT_FALSE(d.LastFiscalDoc(info));
    std::array<std::byte, 6> record;
    // The filler byte is non-zero to show that Reserved4 clears the six bytes itself as well as
    // returning 0.
    record.fill(std::byte{0x5A});
    EXPECT_EQ(d.Reserved4(rtl::Variant(), record), 0);
    for (std::byte b : record)
        EXPECT_EQ(b, std::byte{0});
    const core::TAccountDataRec account = DefaultAccountData();
    EXPECT_EQ(account.Id, -1);
    EXPECT_TRUE(account.Name.empty());
}

// OpenShift stores the full name and the tax number as given, then takes the surname as the text
// up to the first blank or tab. The name is not trimmed first, so a leading blank leaves the
// surname empty. The operator name is the surname, not the full name.
TEST(EcrDriverTest, CashierAndShift)
{
    struct Case {
        const char* name;
        const char* fullName;
        const char* surname;
    };
    const Case cases[] = {
        {"three words", "Иванов Иван Иванович", "Иванов"},
        {"one word", "Петров", "Петров"},
        {"leading blank gives an empty surname", " Сидоров", ""},
        {"tab ends the word", "Кузнецов\tА.", "Кузнецов"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        RecordingEcrDriver d;
        d.OpenShift(core::TCashierRec{7, "7707083893", c.fullName});
        EXPECT_EQ(d.CashierName, c.fullName) << c.name;
        EXPECT_EQ(d.CashierInn, "7707083893") << c.name;
        EXPECT_EQ(d.CashierSurname, c.surname) << c.name;
        EXPECT_EQ(d.OperatorName, c.surname) << c.name;
    }
}

// Currency counts in ten-thousandths, so raw 100000 is 10.00 and half a kopeck is raw 50. Halves
// go away from zero: 50 gives 0.01, -50 gives -0.01 and 49 gives 0.00. With no decimals, raw
// 105000 is 10.5 and prints as 11.
TEST(EcrDriverTest, MoneyTextUsesPointAndCurrencyDecimals)
{
    struct Case {
        const char* name;
        std::int64_t raw;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {"whole", 100000, 2, "10.00"},
        {"negative rounding", -200, 2, "-0.02"},
        {"half a kopeck rounds away from zero", 50, 2, "0.01"},
        {"negative half a kopeck", -50, 2, "-0.01"},
        {"below half a kopeck", 49, 2, "0.00"},
        {"large", 12345678912, 2, "1234567.89"},
        {"no decimals", 105000, 0, "11"},
        {"three decimals", 12345, 3, "1.235"},
    };
    // The format settings are shared by the whole process. The copy taken here is put back after
    // the loop, or the last case's three decimals would stay in force for later tests.
    const rtl::FormatSettings saved = rtl::DefaultFormatSettings();
    for (const Case& c : cases) {
        rtl::DefaultFormatSettings().currencyDecimals = c.decimals;
        EXPECT_EQ(FormatMoney(Currency::FromRaw(c.raw)), c.text) << c.name;
    }
    rtl::DefaultFormatSettings() = saved;
}

// The prefix is added for a pump number above zero and only while NoPumpPrefix is off.
// ShortPumpPrefix changes ТРК to РК and nothing else.
TEST(EcrDriverTest, PumpPrefix)
{
    struct Case {
        const char* name;
        std::int32_t pump;
        bool noPrefix;
        bool shortPrefix;
        const char* text;
    };
    const Case cases[] = {
        {"pump 3", 3, false, false, "ТРК 3: АИ-95"},
        {"pump 3 with prk", 3, false, true, "РК 3: АИ-95"},
        {"pump 0 leaves the text", 0, false, false, "АИ-95"},
        {"negative pump leaves the text", -1, false, false, "АИ-95"},
        {"option off", 3, true, false, "АИ-95"},
        {"two digits", 12, false, false, "ТРК 12: АИ-95"},
    };
    for (const Case& c : cases) {
        RecordingEcrDriver d;
        d.NoPumpPrefix = c.noPrefix;
        d.ShortPumpPrefix = c.shortPrefix;
        EXPECT_EQ(d.PumpPrefixedText(c.pump, "АИ-95"), c.text) << c.name;
    }
}

// RegPumpSale and RegPumpReturn put the pump into the text, reset the marking fields and hand the
// item on to the plain sale or return, where the recording driver keeps it. The section and price
// must pass through unchanged.
TEST(EcrDriverTest, PumpItemsGetThePrefixAndLoseTheMarking)
{
    RecordingEcrDriver d;
    TEcrItem item;
    item.Section = 2;
    item.Text = "АИ-92";
    item.MarkCode = "010460";
    item.MarkCodeType = 5;
    item.CheckResult = 15;
    item.Price = Money(50);
    d.RegPumpSale(4, item);
    TEcrReturnItem ret;
    // Assigns just the TEcrItem part of the return, so both records carry the same item. The
    // payment kind belongs to the derived type and is set separately.
    static_cast<TEcrItem&>(ret) = item;
    ret.PaymentKind = kPayKindCard;
    d.RegPumpReturn(4, ret);
    ASSERT_EQ(d.sales.size(), 1u);
    ASSERT_EQ(d.returns.size(), 1u);
    // The two lists hold different types, so the pointers are cast to the common base and one loop
    // checks the sale and the return alike.
    for (const TEcrItem* got : {static_cast<const TEcrItem*>(&d.sales[0]),
                                static_cast<const TEcrItem*>(&d.returns[0])}) {
        EXPECT_EQ(got->Text, "ТРК 4: АИ-92");
        EXPECT_TRUE(got->MarkCode.empty());
        EXPECT_EQ(got->MarkCodeType, 0);
        EXPECT_EQ(got->CheckResult, -1);
        EXPECT_EQ(got->Section, 2);
        EXPECT_EQ(got->Price, Money(50));
    }
    EXPECT_EQ(d.returns[0].PaymentKind, kPayKindCard);

    // The simple sale becomes an ordinary item with a quantity of exactly one, so the price equals
    // the amount. The expected values below pin the defaults it fills in for the caller.
    d.RegSaleSimple(3, "Аванс за топливо", Money(1000));
    ASSERT_EQ(d.sales.size(), 2u);
    const TEcrItem& simple = d.sales[1];
    EXPECT_EQ(simple.Section, 3);
    EXPECT_EQ(simple.Price, Money(1000));
    EXPECT_EQ(simple.Whole, 1);
    EXPECT_EQ(simple.Thousandths, 0);
    EXPECT_EQ(simple.PaymentMethod, 3);
    EXPECT_EQ(simple.ItemType, 10);
    EXPECT_DOUBLE_EQ(simple.VatRate, 120.0);
    EXPECT_TRUE(simple.VatFlag);
    EXPECT_EQ(simple.Discount, Currency());
    EXPECT_EQ(simple.CheckResult, -1);
    EXPECT_EQ(simple.AgentSign, 0);
}

TEST(EcrDriverTest, PrepaymentSlip)
{
    struct Case {
        const char* name;
        std::int32_t volumeMl;
        double price;
        double amount;
        bool cash;
        const char* second;
    };
    // With zero price and amount the second line shows the ordered volume, whichever way the cash
    // flag is set: 20500 ml prints as 20.500 and 5 ml as 0.005, padded to three places. With an
    // amount, the cash flag picks the wording. The amount has a decimal comma here, unlike the
    // point in FormatMoney.
    const Case cases[] = {
        {"order by volume", 20500, 0, 0, true, "ЗАКАЗ: 20.500л"},
        {"five millilitres", 5, 0, 0, false, "ЗАКАЗ: 0.005л"},
        {"paid in cash", 20000, 50, 1000, true, "ПОЛУЧЕНО: 1000,00"},
        {"paid by card", 20000, 50, 1000, false, "СПИСАНО С КАРТЫ: 1000,00"},
    };
    for (const Case& c : cases) {
        RecordingEcrDriver d;
        d.PrintPrepaySlip(2, "АИ-95", c.volumeMl, Money(c.price), Money(c.amount), c.cash, "qr-data");
        ASSERT_EQ(d.docs.size(), 1u) << c.name;
        const TNonFiscalDoc& doc = d.docs[0];
        EXPECT_EQ(doc.Title, "ПРЕДОПЛАТА") << c.name;
        // Eight lines are expected and just the second varies. The notice that this is not a
        // fiscal receipt is part of the slip in each case.
        const TStringList expected{"ТРК 2: АИ-95",           c.second,
                                   "",                       "===== ВНИМАНИЕ =====",
                                   "*  ЭТА  КВИТАНЦИЯ  *",   "*   НЕ  ЯВЛЯЕТСЯ   *",
                                   "* ФИСКАЛЬНЫМ ЧЕКОМ *",   "===================="};
        EXPECT_EQ(doc.Lines, expected) << c.name;
        EXPECT_EQ(doc.Kind, 0);
        EXPECT_FALSE(doc.OmitHeader);
        EXPECT_EQ(doc.QrData, "qr-data");
        EXPECT_EQ(doc.QrParam1, 0);
        EXPECT_EQ(doc.QrParam2, 1);
        EXPECT_EQ(doc.QrParam3, 1);
        EXPECT_TRUE(doc.Footer.empty());
        EXPECT_TRUE(doc.BarcodeBefore.empty());
    }
}

TEST(EcrDriverTest, PrintTextWrapsToTheLineWidth)
{
    RecordingEcrDriver d;
    // At width 9 the first two words take 8 places and fit. Adding the third would need 12, and
    // the third with the fourth needs 3 + 1 + 6 = 10, so each of those gets a line of its own.
    d.width = 9;
    d.PrintText("один два три четыре");
    ASSERT_EQ(d.printed.size(), 1u);
    EXPECT_EQ(d.printed[0], (TStringList{"один два", "три", "четыре"}));
}

// The price passed in already has the discount taken off, and the full price is price plus
// discount. For 45 and 5 with quantity 2 the amount is 90.00, the full amount is 100.00 and the
// line shows 50.00 less 10.00. A negative discount is printed as a surcharge with a plus.
TEST(EcrDriverTest, ItemLine)
{
    struct Case {
        const char* name;
        std::int32_t width;
        const char* text;
        const char* unit;
        double price;
        double discount;
        double quantity;
        bool exact;
        bool noDiscountLine;
        std::int64_t amountRaw;
        std::int64_t fullRaw;
        const char* line;
    };
    // The joined line must be shorter than the width. "Кофе | 2шт X 10.00" takes 18 places, so at
    // width 18 the quantity goes below. The bare text is used for one exact item at its full
    // price. A price of 9.99 with a 0.01 discount prints the quantity and 10.00, but a one-kopeck
    // difference is not shown as a discount.
    const Case cases[] = {
        {"one exact item adds nothing", 40, "АИ-95", "л", 50, 0, 1, true, false, 500000, 500000, "АИ-95"},
        {"one item not exact shows the quantity", 40, "Кофе", "шт", 10, 0, 1, false, false, 100000, 100000,
         "Кофе | 1шт X 10.00"},
        {"two on one line", 40, "Кофе", "шт", 10, 0, 2, true, false, 200000, 200000, "Кофе | 2шт X 10.00"},
        {"too long for the width goes below", 20, "Бензин АИ-95 премиум", "шт", 10, 0, 2, true, false, 200000,
         200000, "Бензин АИ-95 премиум\r\n2шт X 10.00"},
        {"exactly the width goes below", 18, "Кофе", "шт", 10, 0, 2, true, false, 200000, 200000,
         "Кофе\r\n2шт X 10.00"},
        {"discount", 40, "Чай", "", 45, 5, 2, true, false, 900000, 1000000, "Чай | 2 X 50.00 - 10.00"},
        {"surcharge", 40, "Чай", "", 55, -5, 2, true, false, 1100000, 1000000, "Чай | 2 X 50.00 + 10.00"},
        {"discount without its line", 40, "Чай", "", 45, 5, 2, true, true, 900000, 1000000, "Чай | 2 X 50.00"},
        {"one kopeck difference shows no discount", 40, "Чай", "", 9.99, 0.01, 1, true, false, 99900, 100000,
         "Чай | 1 X 10.00"},
        {"sale by money shows the quantity of the round amount", 40, "АИ-92", "л", 3, 0, 33.333, false, false,
         1000000, 1000000, "АИ-92 | 33.3333л X 3.00"},
        {"exact keeps the quantity", 40, "АИ-92", "л", 3, 0, 33.333, true, false, 1000000, 1000000,
         "АИ-92 | 33.333л X 3.00"},
        {"amount not whole keeps the quantity", 40, "АИ-92", "л", 3, 0, 33.33, false, false, 999900, 999900,
         "АИ-92 | 33.33л X 3.00"},
        // Regression: a zero price divided the round amount by zero.
        {"price rounding to zero", 40, "Пакет", "шт", 0.004, 0, 2, false, false, 0, 0, "Пакет | 2шт X 0.00"},
    };
    for (const Case& c : cases) {
        RecordingEcrDriver d;
        d.width = c.width;
        // When the sale is not exact and the amount is whole, the quantity is worked out back from
        // it: 33.333 at 3.00 rounds to 100.00, and 100 / 3 prints as 33.3333. An amount of 99.99
        // keeps 33.33. The price is rounded before multiplying, so 0.004 twice gives 0 and not
        // 0.01.
        const TEcrItemLine got =
            d.FormatItemLine(c.text, c.unit, Money(c.price), Money(c.discount), c.quantity, c.exact, c.noDiscountLine);
        EXPECT_EQ(got.Amount.Raw(), c.amountRaw) << c.name;
        EXPECT_EQ(got.FullAmount.Raw(), c.fullRaw) << c.name;
        EXPECT_EQ(got.Text, c.line) << c.name;
    }
}

TEST(EcrDriverTest, StateClears)
{
    TEcrStateRecord state;
    // The fields get non-default values first, since a freshly made record could pass the checks
    // below without being cleared.
    state.Present = state.Online = state.HasError = true;
    state.ErrorNumber = 5;
    state.ErrorText = "x";
    state.FnDaysLeft = 3;
    ClearEcrState(state);
    EXPECT_FALSE(state.Present);
    EXPECT_FALSE(state.Online);
    EXPECT_FALSE(state.HasError);
    EXPECT_EQ(state.ErrorNumber, 0);
    EXPECT_TRUE(state.ErrorText.empty());
    EXPECT_EQ(state.FnDaysLeft, 0);
}

// Properties makes its object on the first call and returns the same one later, or the second
// value would land in a new set and the count would not be 2. Names are matched without regard to
// case, so posname finds PosName.
TEST(EcrDriverTest, PropertiesAreMadeOnceAndKept)
{
    RecordingEcrDriver d;
    d.Properties()->PutStr("OrgName", "ООО Ромашка");
    d.Properties()->PutStr("PosName", "АЗС 5");
    EXPECT_EQ(d.Properties()->GetStr("OrgName", ""), "ООО Ромашка");
    EXPECT_EQ(d.Properties()->GetStr("posname", ""), "АЗС 5");
    EXPECT_EQ(d.Properties()->Count(), 2);
}

}  // namespace
}  // namespace devices
