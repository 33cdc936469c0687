// The record printer's frame: its stream and line model (Reset, GetText,
// borrowed streams), the header line, the dispatch by type code with its
// refusal of unknown types, the name hooks and the shared value forms.
#include "station/evview/record_printer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/events/application_records.h"
#include "data/events/catalogue_records.h"
#include "data/events/payment_types.h"
#include "data/events/pump_records.h"
#include "data/events/record_buffer.h"
#include "data/events/record_types.h"
#include "data/events/shift_records.h"
#include "data/events/tank_records.h"
#include "data/events/ware_movement_records.h"
#include "data/events/ware_sale_records.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"

namespace station::ev {
namespace {

// The day is above 12, so swapped day and month would show at once. The seconds are not zero, so
// the header form, which prints 14:05:09, can be told from the time stamp form, which stops at
// 14:05.
const rtl::TDateTime kTime = rtl::EncodeDateTime(2026, 12, 18, 14, 5, 9, 0);

// Works for record classes with a default constructor. TRawDataRec takes its type code as an
// argument, so the tests build it by hand.
template <class Rec>
std::unique_ptr<Rec> Make(std::uint8_t rver = data::kCurrentRecordVersion)
{
    auto rec = std::make_unique<Rec>();
    rec->SetRVer(rver);
    rec->SetTime(kTime);
    return rec;
}

// Reset comes first because one printer is reused for several records, and the returned text must
// hold just this record's rendering.
std::string Print(TDsRecordPrinter& p, const data::TDataRec& rec)
{
    p.Reset();
    p.PrintRecord(rec);
    return p.GetText();
}

// Returns a marker when nothing is thrown, so a missing refusal fails the comparison with the
// expected message. Exceptions of other classes are not caught here and end the calling test as
// failed.
std::string FailureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const rtl::Exception& e) {
        return e.Message();
    }
    return "(no error)";
}

TEST(RecordPrinter, ResetAfterALongTextShowsOnlyTheNewText)
{
    // One printer serves both records: Reset moves back without shrinking the stream, so GetText
    // has to stop at the current position. Otherwise the short text would come back with the
    // remaining x characters behind it.
    TDsRecordPrinter p;
    auto longInfo = Make<data::TApplicationInfoRec>();
    longInfo->msg = std::string(500, 'x');
    auto shortInfo = Make<data::TApplicationInfoRec>();
    shortInfo->msg = "коротко";
    EXPECT_EQ(Print(p, *longInfo), std::string(500, 'x'));
    EXPECT_EQ(Print(p, *shortInfo), "коротко");
    // The bytes of the long text are still behind the position.
    EXPECT_GE(p.Stream().Size(), 500);
}

TEST(RecordPrinter, StreamsOwnedAndBorrowed)
{
    rtl::TMemoryStream borrowed;
    borrowed.WriteBuffer("abc", 3);
    // Rewinding shows that the constructor itself moves to the end. A printer that took the
    // stream's position as it stood would report a line start of 0 and overwrite "abc".
    borrowed.SetPosition(0);
    {
        TDsRecordPrinter p(&borrowed);
        EXPECT_EQ(p.LineStart(), 3) << "text is appended at the stream's end";
        p.WriteLine("x");
        EXPECT_EQ(p.GetText(), "abcx\r\n");
        // The three bytes already there, plus "x" and the two bytes of the line end, put the next
        // line at 6.
        EXPECT_EQ(p.LineStart(), 6);
    }
    EXPECT_EQ(borrowed.Data(), "abcx\r\n") << "a borrowed stream outlives its printer";

    // A borrowed stream standing past its end: only the bytes it holds.
    rtl::TMemoryStream past;
    past.WriteBuffer("ab", 2);
    TDsRecordPrinter r(&past);
    // The position is now 10 while the stream holds 2 bytes, so the text length must be capped by
    // the size, not taken from the position alone.
    past.Seek(10, rtl::SeekOrigin::Begin);
    EXPECT_EQ(r.GetText(), "ab");

    data::TRecordBuffer notMemory;
    TDsRecordPrinter q(&notMemory);
    // Writing works on a stream of another class and stays outside FailureOf. Reading the text
    // back is what needs a memory stream, and that call alone is expected to throw.
    q.Write("y");
    EXPECT_EQ(FailureOf([&] { q.GetText(); }), "bad stream type");
}

TEST(RecordPrinter, LineModelAndIndent)
{
    TDsRecordPrinter p;
    // The indent shows up after a line break, so "a", which goes on the line already begun, gets
    // none and "b" gets two spaces.
    p.SetIndent(2);
    p.WriteLine("a");
    p.Write("b");
    EXPECT_EQ(p.GetText(), "a\r\n  b");
    // The line start is counted before the indent: "a" and its line end take bytes 0 to 2, so the
    // second line starts at 3 although "b" stands at 5.
    EXPECT_EQ(p.LineStart(), 3);
    p.Reset();
    EXPECT_EQ(p.Indent(), 0);
    EXPECT_EQ(p.LineStart(), 0);
    p.Write("c");
    EXPECT_EQ(p.GetText(), "c");
}

// The header's description lengths come from the type table: find a type
// whose header text is n characters.
int TypeWithHeaderLength(int n)
{
    // The sample is 18 characters long, and the slash takes the same room as the dot that is
    // printed. With the closing space added in the search, a header of 40 characters needs a
    // description of 40 - 18 - 1 = 21.
    const int prefix = static_cast<int>(rtl::text::Length(" 18/12 14:05:09 - "));
    for (int code = 1; code <= data::kMaxRecType; ++code)
        if (static_cast<int>(rtl::text::Length(data::RecTypeDescr(code))) + prefix + 1 == n) return code;
    // Callers must check for -1 before they build a record from the result.
    return -1;
}

TEST(RecordPrinter, HeaderLine)
{
    struct Case {
        const char* name;
        int headerLength;
        int leftDashes;
        int rightDashes;
    };
    // The dashes fill the header up to 40 characters, and an odd count gives the extra one to the
    // left. At 35 characters 5 are missing, which makes 3 on the left and 2 on the right.
    const std::vector<Case> cases = {
        {"40 characters: no dashes", 40, 0, 0},
        {"39 characters: one dash on the left", 39, 1, 0},
        {"36 characters: two dashes each side", 36, 2, 2},
        {"35 characters: the larger half on the left", 35, 3, 2},
    };
    for (const auto& c : cases) {
        const int code = TypeWithHeaderLength(c.headerLength);
        if (code < 0) {
            // Records the failure and goes on, so a change in the type table that removes one
            // length does not hide the results for the others.
            ADD_FAILURE() << c.name << ": no type has such a description";
            continue;
        }
        // A raw record is enough here, since the header needs just the type code and the time.
        // PrintRecord, in contrast, refuses a raw record whose code belongs to a class of its own.
        auto rec = std::make_unique<data::TRawDataRec>(code);
        rec->SetTime(kTime);
        TDsRecordPrinter p;
        // Leaves an unfinished line, which the header must replace: the expected text below has no
        // trace of it.
        p.Write("stale");
        p.PrintHeader(*rec);
        const std::string text = " 18.12 14:05:09 - " + data::RecTypeDescr(code) + " ";
        EXPECT_EQ(p.GetText(), std::string(c.leftDashes, '-') + text + std::string(c.rightDashes, '-') + "\r\n")
            << c.name;
    }

    // Longer than 40: no dashes either.
    const int longest = TypeWithHeaderLength(41) > 0 ? TypeWithHeaderLength(41) : TypeWithHeaderLength(42);
    // Stops the test when neither 41 nor 42 characters can be had, because the code would then be
    // -1.
    ASSERT_GT(longest, 0);
    auto rec = std::make_unique<data::TRawDataRec>(longest);
    rec->SetTime(kTime);
    TDsRecordPrinter p;
    p.PrintHeader(*rec);
    // A padded header would begin with a dash, so the leading space of the text itself proves that
    // no padding was added on the left.
    EXPECT_EQ(p.GetText().substr(0, 1), " ");

    // A code beyond the table names its low seven bits.
    auto unknown = std::make_unique<data::TRawDataRec>(200);
    unknown->SetTime(kTime);
    TDsRecordPrinter u;
    u.PrintHeader(*unknown);
    // 200 is 128 + 72, so clearing the top bit leaves 72.
    EXPECT_NE(u.GetText().find(" 18.12 14:05:09 - Неизвестное событие 72 "), std::string::npos) << u.GetText();
}

TEST(RecordPrinter, HeaderStartsAtTheLineStartAndDropsTheIndent)
{
    TDsRecordPrinter p;
    p.SetIndent(3);
    p.WriteLine("first");
    // This line starts at byte 7, after "first" and its line end. The header goes back to that
    // point, so the finished line survives and the half line is lost.
    p.Write("half a line");
    auto rec = Make<data::TStopAllPumpsRec>();
    p.PrintHeader(*rec);
    const std::string text = p.GetText();
    EXPECT_EQ(text.substr(0, 7), "first\r\n") << text;
    EXPECT_EQ(text.find("half"), std::string::npos) << text;
    EXPECT_EQ(p.Indent(), 0);
}

TEST(RecordPrinter, TypesWithoutRendering)
{
    // Holds a factory instead of a record because each case is built at three versions. The code
    // is the number expected in the message, which differs from the constructed one when the top
    // bit is set.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<data::TDataRec>(std::uint8_t)> make;
        int code;
    };
    const std::vector<Case> cases = {
        {"type 0",
         [](std::uint8_t v) -> std::unique_ptr<data::TDataRec> {
             auto r = std::make_unique<data::TRawDataRec>(0);
             r->SetRVer(v);
             return r;
         },
         0},
        {"type 67",
         [](std::uint8_t v) -> std::unique_ptr<data::TDataRec> { return Make<data::TInternalAppDataRec>(v); }, 67},
        {"type 87",
         [](std::uint8_t v) -> std::unique_ptr<data::TDataRec> { return Make<data::TDeleteTankMeasuringEntryRec>(v); },
         87},
        {"type 121",
         [](std::uint8_t v) -> std::unique_ptr<data::TDataRec> { return Make<data::TTemperatureStateChangeRec>(v); },
         121},
        {"type 250 reads as its low seven bits, 122",
         [](std::uint8_t v) -> std::unique_ptr<data::TDataRec> {
             // 250 is 128 + 122, and the refusal names 122.
             auto r = std::make_unique<data::TRawDataRec>(250);
             r->SetRVer(v);
             return r;
         },
         122},
    };
    for (const auto& c : cases) {
        TDsRecordPrinter p;
        // 140 is the highest version that gets past the version check, so the refusal seen here is
        // the one for the type.
        auto at140 = c.make(140);
        EXPECT_EQ(FailureOf([&] { p.PrintRecord(*at140); }), "Неправильный тип записи: " + std::to_string(c.code))
            << c.name;
        // The first version too high and the largest that fits the byte. The version is judged
        // before the type: the same types that throw at 140 now give a plain text and no
        // exception.
        for (std::uint8_t version : {std::uint8_t{141}, std::uint8_t{255}}) {
            auto newer = c.make(version);
            EXPECT_EQ(Print(p, *newer),
                      "Версия записи " + std::to_string(version) + " больше поддерживаемой версии 140")
                << c.name << " at version " << int(version);
        }
    }
}

TEST(RecordPrinter, TypesThatPrintNothing)
{
    std::vector<std::unique_ptr<data::TDataRec>> records;
    records.push_back(Make<data::TStopAllPumpsRec>());
    records.push_back(Make<data::TEndWareInOutRec>());
    records.push_back(Make<data::TEndExternalWareInOutRec>());
    records.push_back(Make<data::TWareRemaindersRec>());
    records.push_back(Make<data::TEndAssembleWareSetInOutRec>());
    // An empty text is a different outcome from a refusal: these types are accepted, and an
    // exception from PrintRecord would fail the test.
    for (const auto& rec : records) {
        TDsRecordPrinter p;
        EXPECT_EQ(Print(p, *rec), "") << "type " << rec->RecType();
    }
}

TEST(RecordPrinter, ARecordObjectOfAnotherClassIsRefused)
{
    // A code whose bytes were kept unparsed reaches the printer as a raw
    // record: refused by name, never cast to the class its code names.
    auto raw = std::make_unique<data::TRawDataRec>(1);
    // A version the printer supports is needed to reach the class check, since a higher one would
    // end in the version text instead.
    raw->SetRVer(140);
    TDsRecordPrinter p;
    EXPECT_EQ(FailureOf([&] { p.PrintRecord(*raw); }), "Неправильный тип записи: 1");
}

TEST(RecordPrinter, NameHooks)
{
    // Without replacement most hooks return the code in decimal, negative ones included. Payment 0
    // already has a name, and a coupon series is wrapped in a phrase.
    TDsRecordPrinter p;
    EXPECT_EQ(p.OnProductName(92), "92");
    EXPECT_EQ(p.OnOperatorName(5), "5");
    EXPECT_EQ(p.OnProviderName(7), "7");
    EXPECT_EQ(p.OnPaymentName(0), "Наличные");
    EXPECT_EQ(p.OnWareName(1001), "1001");
    EXPECT_EQ(p.OnTradeObjectName(3), "3");
    EXPECT_EQ(p.OnUnitName(4), "4");
    EXPECT_EQ(p.OnCouponSeriesName(5), "<серия с кодом 5>");
    EXPECT_EQ(p.OnClientName(-1), "-1");

    // Renderings go through the hooks, so a replaced hook names the product.
    p.OnProductName = [](std::int32_t code) { return "АИ-" + std::to_string(code); };
    auto price = Make<data::TProductPriceChangeRec>();
    price->pc = 95;
    price->opr = rtl::Currency::FromDouble(50);
    price->npr = rtl::Currency::FromDouble(51.5);
    EXPECT_EQ(Print(p, *price), "НП: АИ-95 старая цена: 50,00 р. новая цена: 51,50 р.\r\n");

    // A failing hook aborts the rendering and leaves what it had written.
    p.OnProductName = [](std::int32_t) -> std::string { throw rtl::Exception("нет базы"); };
    // PrintRecord is called directly so that FailureOf can catch the hook's exception, whose
    // message must arrive unchanged.
    p.Reset();
    EXPECT_EQ(FailureOf([&] { p.PrintRecord(*price); }), "нет базы");
}

TEST(RecordPrinter, ValueForms)
{
    struct Case {
        const char* name;
        std::function<void(TDsRecordPrinter&)> write;
        std::string expected;
    };
    // The level meter records below are constructed with a reference to this record, and their
    // lambdas capture it by reference, so it has to outlive the loop that runs them.
    data::TStopAllPumpsRec owner;
    // Some values sit on a rounding edge: -3.25 is exact in binary and gives -3,3, so halves go
    // away from zero. Money groups its thousands with a no-break space, while the mass 1500,26
    // stays ungrouped. Volumes come in thousandths, so 12340 reads 12,34.
    const std::vector<Case> cases = {
        {"label and integer", [](auto& p) { p.WriteLabelInt("Секция", -3); }, "Секция: -3"},
        {"money in the currency form", [](auto& p) { p.WriteMoney("Сумма", rtl::Currency::FromDouble(1234.5)); },
         "Сумма: 1\u00A0234,50 р."},
        {"negative money", [](auto& p) { p.WriteMoney("Сумма", rtl::Currency::FromDouble(-7)); }, "Сумма: -7,00 р."},
        {"volume in litres with two decimals", [](auto& p) { p.WriteVolume("объем", 12340); }, "объем: 12,34"},
        {"number", [](auto& p) { p.WriteNumber("x", 2.5); }, "x: 2,50"},
        {"density", [](auto& p) { p.WriteDensity("плотн.", 0.75); }, "плотн.: 0,750"},
        {"temperature, one optional decimal", [](auto& p) { p.WriteTemperature("t", 15.0); }, "t: 15"},
        {"temperature rounded to one decimal", [](auto& p) { p.WriteTemperature("t", -3.25); }, "t: -3,3"},
        {"mass in kilograms", [](auto& p) { p.WriteMass("масса", 1500.256); }, "масса: 1500,26кг"},
        {"yes", [](auto& p) { p.WriteYesNo("Услуга", true); }, "Услуга: да"},
        {"no", [](auto& p) { p.WriteYesNo("Услуга", false); }, "Услуга: нет"},
        {"time stamp", [](auto& p) { p.WriteTimeStamp("время", kTime); }, "время: 18.12 14:05"},
        {"product", [](auto& p) { p.WriteProduct(92); }, "НП: 92"},
        {"ware", [](auto& p) { p.WriteWare(1001); }, "Товар: 1001 (код 1001)"},
        {"pump part", [](auto& p) { p.WritePumpTankProduct(1, 2, 95); }, "ТРК: 1 рез: 2 НП: 95"},
        {"tank part", [](auto& p) { p.WriteTankProduct(2, 95); }, "Рез: 2 НП: 95"},
        {"operators, zeros left out", [](auto& p) { p.WriteOperators(5, 0, 7); }, "операторы: 5, 7"},
        {"three operators", [](auto& p) { p.WriteOperators(5, 6, 7); }, "операторы: 5, 6, 7"},
        {"payment", [](auto& p) { p.WritePayment("оплата", 0, 0); }, "оплата: Наличные"},
        {"flagged smart-card payment names its bank card",
         [](auto& p) { p.WritePayment("оплата", 0x50000002, 0x1000003); },
         "оплата: " + data::PaymentName(0x50000002) + ", подтип оплаты: Бизнес-карта \"Сбербанк\"+\"Спасибо\""},
        {"unflagged smart-card payment", [](auto& p) { p.WritePayment("оплата", 0x50000002, 0); },
         "оплата: " + data::PaymentName(0x50000002)},
        {"fuel class not set", [](auto& p) { p.WriteFuelClass(0); }, "не задан"},
        {"fuel class", [](auto& p) { p.WriteFuelClass(5); }, "5"},
        {"card without factory id", [](auto& p) { p.WriteCard(12, 345, 0); }, "Карта: 0012-000345"},
        {"card with factory id", [](auto& p) { p.WriteCard(12, 345, 0xAB); },
         "Карта: 0012-000345 Заводской идентификатор карты: 000000AB (171)"},
        {"account", [](auto& p) { p.WriteAccount(77, 0); }, "Счет №77"},
        {"account with factory id", [](auto& p) { p.WriteAccount(77, 1); },
         "Счет №77 Заводской идентификатор карты: 00000001 (1)"},
        {"bonus counters, each line ended", [](auto& p) { p.WriteBonusCounters(1, -2, 300); },
         "Счетчики бонусов до операции:\r\n    за пред. мес.: 1\r\n    за этот мес.:  -2\r\n"
         "    всего:         300\r\n"},
        {"level meter absent", [](auto& p) { p.WriteLevelMeterData(nullptr); }, ""},
        {"level meter without data",
         [&](auto& p) {
             data::TLmDataRec lm(owner);
             // The level is set but its flag is not, so neither the value nor the heading is
             // printed.
             lm.level = 1500;
             p.WriteLevelMeterData(&lm);
         },
         ""},
        {"level meter, every value",
         [&](auto& p) {
             data::TLmDataRec lm(owner);
             // Sets five flag bits, one for each of the five values filled in below.
             lm.flags = 0x1F;
             lm.level = 1500;
             // Here the volume is cut to whole units, not rounded: 12345678 gives 12345, where
             // rounding would give 12346.
             lm.volume = 12345678;
             lm.waterLevel = 12;
             lm.temperature = 15.25f;
             lm.density = 0.75f;
             p.WriteLevelMeterData(&lm);
         },
         "Уровнемер: уровень: 1500 объем: 12345 вода: 12 темпер.: 15,3 плотн.: 0,750\r\n"},
        {"level meter, only the volume",
         [&](auto& p) {
             data::TLmDataRec lm(owner);
             lm.flags = data::TLmDataRec::kHaveVolume;
             // Cutting 999 down gives 0, which is still printed: the flag decides whether a value
             // appears, not its size.
             lm.volume = 999;
             p.WriteLevelMeterData(&lm);
         },
         "Уровнемер: объем: 0\r\n"},
    };
    for (const auto& c : cases) {
        TDsRecordPrinter p;
        c.write(p);
        EXPECT_EQ(p.GetText(), c.expected) << c.name;
    }
    EXPECT_EQ(TDsRecordPrinter::NumberOrNone(5), "5");
    EXPECT_EQ(TDsRecordPrinter::NumberOrNone(0), "<нет>");
    // Negative numbers count as absent too, not just zero.
    EXPECT_EQ(TDsRecordPrinter::NumberOrNone(-1), "<нет>");
}

TEST(RecordPrinter, FormsComeFromTheProcessSettings)
{
    // One journal reads the same on every computer: the forms follow the
    // process's settings (Russian unless a start-up switch changed them),
    // never the machine's locale.
    TDsRecordPrinter p;
    p.WriteNumber("x", 1.5);
    EXPECT_EQ(p.GetText(), "x: 1,50");
    // This must be a copy, not a reference, because the next line changes the shared settings in
    // place.
    const rtl::FormatSettings saved = rtl::DefaultFormatSettings();
    rtl::DefaultFormatSettings().decimalSeparator = ".";
    p.Reset();
    // The printer built before the change already uses the new separator, so the settings are read
    // at each write and not kept from construction.
    p.WriteNumber("x", 1.5);
    const std::string changed = p.GetText();
    // The settings belong to the whole process, so they are put back before the comparison, and
    // later tests again find the decimal comma they expect.
    rtl::DefaultFormatSettings() = saved;
    EXPECT_EQ(changed, "x: 1.50");
}

}  // namespace
}  // namespace station::ev
