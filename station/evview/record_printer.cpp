/*
 * Writes journal records as readable text to a stream, either one lent by the caller or a memory
 * stream the printer owns. PrintHeader writes a dashed title line with the time and event name;
 * PrintRecord then picks the first record family that recognises the type. The bodies are built
 * from the small Write helpers, which format values and ask the On... hooks for names. The helpers
 * share three pieces of state: the stream's position, the start of the current line and the
 * indent. NewLine, Reset and PrintTable keep the line start current, and PrintHeader relies on it
 * to know where to begin.
 */
#include "station/evview/record_printer.h"

#include <algorithm>

#include "data/events/event_values.h"
#include "data/events/payment_types.h"
#include "data/events/pump_records.h"
#include "data/events/record_types.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"
#include "station/evview/table_printer.h"

namespace station::ev {

namespace {

std::string Code(std::int32_t code) { return std::to_string(code); }

}  // namespace

TDsRecordPrinter::TDsRecordPrinter(rtl::TStream* stream)
{
    // A lent stream isn't owned and must outlive the printer. Either way stream_ is non-null from
    // here on, and the other methods use it without a check.
    if (stream) {
        stream_ = stream;
    } else {
        owned_ = std::make_unique<rtl::TMemoryStream>();
        stream_ = owned_.get();
    }
    // Printing continues after whatever a lent stream already holds, so its text isn't
    // overwritten.
    stream_->Seek(0, rtl::SeekOrigin::End);
    lineStart_ = stream_->Position();
    // The Write helpers ask these hooks for names, so replacing a hook changes the printed name
    // without touching the helpers. The defaults capture this, so they are tied to this very
    // object and must not be called after it is gone.
    OnProductName = [this](std::int32_t c) { return LookupProductName(c); };
    OnOperatorName = [this](std::int32_t c) { return LookupOperatorName(c); };
    OnProviderName = [this](std::int32_t c) { return LookupProviderName(c); };
    OnPaymentName = [this](std::int32_t c) { return LookupPaymentName(c); };
    OnWareName = [this](std::int32_t c) { return LookupWareName(c); };
    OnTradeObjectName = [this](std::int32_t c) { return LookupTradeObjectName(c); };
    OnUnitName = [this](std::int32_t c) { return LookupUnitName(c); };
    OnCouponSeriesName = [this](std::int32_t c) { return LookupCouponSeriesName(c); };
    OnClientName = [this](std::int32_t c) { return LookupClientName(c); };
}

TDsRecordPrinter::~TDsRecordPrinter() = default;

// The default lookups have no directory to consult, so they mostly print the code itself. Payments
// are named by the data library, and a coupon series is worded so that its number isn't taken for
// a name.
std::string TDsRecordPrinter::LookupProductName(std::int32_t code) { return Code(code); }
std::string TDsRecordPrinter::LookupOperatorName(std::int32_t code) { return Code(code); }
std::string TDsRecordPrinter::LookupProviderName(std::int32_t code) { return Code(code); }
std::string TDsRecordPrinter::LookupPaymentName(std::int32_t code) { return data::PaymentName(code); }
std::string TDsRecordPrinter::LookupWareName(std::int32_t code) { return Code(code); }
std::string TDsRecordPrinter::LookupTradeObjectName(std::int32_t code) { return Code(code); }
std::string TDsRecordPrinter::LookupUnitName(std::int32_t code) { return Code(code); }
std::string TDsRecordPrinter::LookupCouponSeriesName(std::int32_t code) { return "<серия с кодом " + Code(code) + ">"; }
std::string TDsRecordPrinter::LookupClientName(std::int32_t code) { return Code(code); }

void TDsRecordPrinter::Reset()
{
    // Rewinds without truncating, so old bytes stay in the stream past the new position. GetText
    // ignores them because it stops at the position. A lent stream is rewound to its very
    // beginning, not to where the printer started.
    stream_->SetPosition(0);
    lineStart_ = 0;
    indent_ = 0;
}

std::string TDsRecordPrinter::GetText()
{
    // Needs a memory stream, owned or lent, because the text is copied straight from its buffer;
    // with another kind of stream the call throws.
    auto* memory = dynamic_cast<rtl::TMemoryStream*>(stream_);
    if (!memory) throw rtl::Exception("bad stream type");
    // A borrowed stream may stand past its end; only bytes it holds count.
    const std::int64_t end = std::min(memory->Position(), memory->Size());
    // Takes the bytes up to the current position, not the whole buffer. If 500 bytes were written,
    // then Reset and 80 new ones, the result is those 80.
    return std::string(memory->Memory(), static_cast<std::size_t>(end));
}

void TDsRecordPrinter::Write(std::string_view text)
{
    if (!text.empty()) stream_->WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

void TDsRecordPrinter::WriteFmt(std::string_view format, std::initializer_list<rtl::FormatArg> args)
{
    Write(rtl::Format(format, args));
}

void TDsRecordPrinter::NewLine()
{
    Write("\r\n");
    // Taken before the indent is written, so lineStart_ marks the true start of the line and
    // PrintHeader can write over the indent.
    lineStart_ = stream_->Position();
    WriteIndent();
}

void TDsRecordPrinter::WriteIndent()
{
    if (indent_ > 0) Write(std::string(static_cast<std::size_t>(indent_), ' '));
}

void TDsRecordPrinter::WriteLine(std::string_view text)
{
    Write(text);
    NewLine();
}

void TDsRecordPrinter::WriteFmtLine(std::string_view format, std::initializer_list<rtl::FormatArg> args)
{
    WriteFmt(format, args);
    NewLine();
}

void TDsRecordPrinter::Fail(const std::string& text) { throw rtl::Exception(text); }

// ---- Value forms ----

std::string TDsRecordPrinter::MoneyText(rtl::Currency amount)
{
    return rtl::CurrToStrF(amount, rtl::FloatFormat::Currency, rtl::DefaultFormatSettings().currencyDecimals);
}

std::string TDsRecordPrinter::CurrText(rtl::Currency amount)
{
    try {
        return data::CurrStr(true, amount);
    } catch (const rtl::EMathError&) {
        // Rounding the very ends of the range overflows.
        return rtl::FloatToStr(amount.ToDouble());
    }
}

bool TDsRecordPrinter::TryMoney(double amount, rtl::Currency& out)
{
    // When the conversion throws, out keeps its old value, so callers may read it only after true.
    try {
        out = rtl::Currency::FromDouble(amount);
        return true;
    } catch (const rtl::EMathError&) {
        return false;
    }
}

std::string TDsRecordPrinter::MoneyText(double amount)
{
    rtl::Currency money;
    // An amount outside the currency range is still printed, as a plain number without currency
    // format, instead of stopping the printout.
    return TryMoney(amount, money) ? MoneyText(money) : rtl::FloatToStr(amount);
}

std::string TDsRecordPrinter::CurrText(double amount)
{
    rtl::Currency money;
    return TryMoney(amount, money) ? CurrText(money) : rtl::FloatToStr(amount);
}

std::string TDsRecordPrinter::MoneyDifference(rtl::Currency a, rtl::Currency b)
{
    // Two valid amounts can differ by more than the currency type holds. The difference is then
    // taken in doubles, and the double overload of MoneyText falls back to a plain number if that
    // doesn't fit either.
    try {
        return MoneyText(a - b);
    } catch (const rtl::EMathError&) {
        return MoneyText(a.ToDouble() - b.ToDouble());
    }
}

void TDsRecordPrinter::WriteMoney(std::string_view label, double amount)
{
    Write(label);
    Write(": ");
    Write(MoneyText(amount));
}

// The lowest 64-bit value has no positive counterpart and negating it is undefined, so it gives
// the highest value, one short of the exact result.
std::int64_t TDsRecordPrinter::Negated(std::int64_t n) { return n == INT64_MIN ? INT64_MAX : -n; }

std::string TDsRecordPrinter::DateForm(std::string_view pattern, rtl::TDateTime t)
{
    // A date that can't be formatted is printed as its raw numeric value, so one bad timestamp
    // doesn't end the printout. DateTimeText and DateText do the same.
    try {
        return rtl::FormatDateTime(pattern, t);
    } catch (const rtl::EConvertError&) {
        return rtl::FloatToStr(t.Value());
    }
}

std::string TDsRecordPrinter::DateTimeText(rtl::TDateTime t)
{
    try {
        return rtl::DateTimeToStr(t);
    } catch (const rtl::EConvertError&) {
        return rtl::FloatToStr(t.Value());
    }
}

std::string TDsRecordPrinter::DateText(rtl::TDateTime t)
{
    try {
        return rtl::DateToStr(t);
    } catch (const rtl::EConvertError&) {
        return rtl::FloatToStr(t.Value());
    }
}

// Prints at least three decimals and at most four: 0.75 becomes 0.750, and 0.7525 keeps its fourth
// digit.
std::string TDsRecordPrinter::DensityText(double x) { return rtl::FormatFloat("0.000#", x); }

// Negative numbers count as none too, not just 0.
std::string TDsRecordPrinter::NumberOrNone(std::int64_t n) { return n > 0 ? std::to_string(n) : "<нет>"; }

void TDsRecordPrinter::WriteLabelInt(std::string_view label, std::int64_t n) { WriteFmt("%s: %d", {label, n}); }

void TDsRecordPrinter::WriteMoney(std::string_view label, rtl::Currency amount)
{
    Write(label);
    Write(": ");
    Write(MoneyText(amount));
}

void TDsRecordPrinter::WriteVolume(std::string_view label, std::int32_t ml)
{
    WriteFmt("%s: %.2f", {label, data::ml2l(ml)});
}

void TDsRecordPrinter::WriteNumber(std::string_view label, double x) { WriteFmt("%s: %.2f", {label, x}); }

void TDsRecordPrinter::WriteDensity(std::string_view label, double x) { WriteFmt("%s: %s", {label, DensityText(x)}); }

void TDsRecordPrinter::WriteTemperature(std::string_view label, double x)
{
    WriteFmt("%s: %s", {label, rtl::FormatFloat("0.#", x)});
}

void TDsRecordPrinter::WriteMass(std::string_view label, double x)
{
    Write(label);
    Write(": ");
    Write(rtl::FormatFloat("0.##", x));
    Write("кг");
}

void TDsRecordPrinter::WriteYesNo(std::string_view label, bool flag)
{
    Write(label);
    Write(flag ? ": да" : ": нет");
}

void TDsRecordPrinter::WriteTimeStamp(std::string_view label, rtl::TDateTime time)
{
    // In this pattern nn is the minutes, as mm is already the month. The year isn't printed.
    WriteFmt("%s: %s", {label, DateForm("dd/mm hh:nn", time)});
}

void TDsRecordPrinter::WriteProduct(std::int32_t code) { WriteFmt("НП: %s", {OnProductName(code)}); }

void TDsRecordPrinter::WriteWare(std::int32_t code) { WriteFmt("Товар: %s (код %d)", {OnWareName(code), code}); }

void TDsRecordPrinter::WritePumpTankProduct(int pumpNo, int tankNo, int productCode)
{
    WriteFmt("ТРК: %d рез: %d НП: %s", {pumpNo, tankNo, OnProductName(productCode)});
}

void TDsRecordPrinter::WriteTankProduct(int tankNo, int productCode)
{
    WriteFmt("Рез: %d НП: %s", {tankNo, OnProductName(productCode)});
}

void TDsRecordPrinter::WriteOperators(std::int32_t a, std::int32_t b, std::int32_t c)
{
    // The first operator is printed even when its code is 0; for the other two, 0 means no
    // operator and leaves no stray comma.
    WriteFmt("операторы: %s", {OnOperatorName(a)});
    if (b != 0) WriteFmt(", %s", {OnOperatorName(b)});
    if (c != 0) WriteFmt(", %s", {OnOperatorName(c)});
}

void TDsRecordPrinter::WritePayment(std::string_view label, std::int32_t code, std::uint32_t flags)
{
    WriteFmt("%s: ", {label});
    Write(OnPaymentName(code));
    if (data::IsFlaggedSmartCardPayment(code, flags)) {
        Write(", подтип оплаты: ");
        Write(data::BankCardPaymentDescr(code, flags));
    }
}

void TDsRecordPrinter::WriteFuelClass(std::int64_t n) { Write(n == 0 ? std::string("не задан") : std::to_string(n)); }

void TDsRecordPrinter::WriteCard(std::int32_t issuer, std::int64_t serial, std::uint32_t factoryId)
{
    Write("Карта: ");
    Write(data::CardNoStr(issuer, serial));
    // A factory id of 0 means there is none to show, so its label is dropped as well.
    if (factoryId != 0) {
        Write(" Заводской идентификатор карты: ");
        Write(data::IdToHexStr(factoryId, false));
    }
}

void TDsRecordPrinter::WriteAccount(std::int64_t account, std::uint32_t factoryId)
{
    Write("Счет №");
    Write(std::to_string(account));
    if (factoryId != 0) {
        Write(" Заводской идентификатор карты: ");
        Write(data::IdToHexStr(factoryId, false));
    }
}

void TDsRecordPrinter::WriteBonusCounters(std::int64_t previousMonth, std::int64_t thisMonth, std::int64_t total)
{
    // Ends each of its lines itself, unlike the single-value helpers, which leave the line open
    // for more text.
    WriteLine("Счетчики бонусов до операции:");
    WriteFmtLine("    за пред. мес.: %d", {previousMonth});
    WriteFmtLine("    за этот мес.:  %d", {thisMonth});
    WriteFmtLine("    всего:         %d", {total});
}

void TDsRecordPrinter::WriteLevelMeterData(const data::TLmDataRec* lm)
{
    if (!lm) return;
    // With no reading present nothing is written, not even a line break, so the "Уровнемер:" label
    // never stands alone.
    if (!(lm->HaveLevel() || lm->HaveVolume() || lm->HaveDensity() || lm->HaveTemperature() || lm->HaveWaterLevel()))
        return;
    Write("Уровнемер:");
    if (lm->HaveLevel()) WriteFmt(" уровень: %d", {lm->level});
    // The division drops the remainder: a volume of 12999 prints as 12.
    if (lm->HaveVolume()) WriteFmt(" объем: %d", {lm->volume / 1000});
    if (lm->HaveWaterLevel()) WriteFmt(" вода: %d", {static_cast<int>(lm->waterLevel)});
    if (lm->HaveTemperature()) WriteFmt(" темпер.: %.1f", {static_cast<double>(lm->temperature)});
    if (lm->HaveDensity()) WriteDensity(" плотн.", lm->density);
    NewLine();
}

void TDsRecordPrinter::PrintTable(const TTablePrinter& table)
{
    table.Print(*stream_);
    // The table writes to the stream directly and bypasses NewLine, so the line start has to be
    // worked out again. The last indent_ bytes before the position are taken as the current line's
    // indent.
    lineStart_ = stream_->Position() - indent_;
}

// ---- Header and dispatch ----

void TDsRecordPrinter::PrintHeader(const data::TDataRec& rec)
{
    indent_ = 0;
    // A type byte of 128 and above names its low seven bits; the reader
    // never produces one, but a record object may carry any code.
    const int type = rec.RecType();
    // Descriptions are asked for only for types 0 to 121. Others are printed as a number cut to
    // seven bits: 125 stays 125, and 200 becomes 72.
    const std::string description =
        (type >= 0 && type < 122) ? data::RecTypeDescr(type) : "Неизвестное событие " + std::to_string(type & 0x7F);
    const std::string text = DateForm(" dd/mm hh:nn:ss - ", rec.Time()) + description + " ";
    const int n = static_cast<int>(rtl::text::Length(text));
    // Dashes pad the title to 40 characters, with the odd one on the left: a text of 33 gets 3 on
    // the right and 4 on the left. A text longer than 40 makes the counts zero or negative, and
    // the checks below then write no dashes.
    const int right = (40 - n) / 2;
    const int left = 40 - n - right;
    // Goes back to the start of the line to overwrite the indent NewLine left there. Text already
    // on that line would be overwritten too, so the previous record must end its line first.
    stream_->SetPosition(lineStart_);
    if (left > 0) Write(std::string(static_cast<std::size_t>(left), '-'));
    Write(text);
    if (right > 0) Write(std::string(static_cast<std::size_t>(right), '-'));
    NewLine();
}

void TDsRecordPrinter::PrintRecord(const data::TDataRec& rec)
{
    // Uses the low seven bits, as PrintHeader does for types it has no description for, so type
    // 135 is handled as 7. The types listed first print no body, and returning here keeps them
    // from being reported as unknown.
    const int code = rec.RecType() & 0x7F;
    switch (code) {
        case 7:   // all pumps stopped
        case 46:  // the end records of ware documents
        case 53:
        case 95:  // ware remainders
        case 116:
            return;
        default:
            break;
    }
    // The families are tried in this order and the first to return true ends the search, so a code
    // claimed by two would be printed by the earlier one.
    if (PrintPumpFamily(code, rec) || PrintShiftFamily(code, rec) || PrintServiceFamily(code, rec) ||
        PrintCardFamily(code, rec) || PrintShopFamily(code, rec))
        return;
    // A type no family prints is an error only if the record's version is a known one. A newer
    // version gets a note in the text instead, so printing can go on with the next record.
    if (rec.RVer() <= kMaxKnownRecordVersion) Fail(rtl::Format("Неправильный тип записи: %d", {code}));
    WriteFmt("Версия записи %d больше поддерживаемой версии %d",
             {static_cast<int>(rec.RVer()), kMaxKnownRecordVersion});
}

}  // namespace station::ev
