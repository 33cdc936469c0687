// The register interface's common behaviour: what an operation does when a
// driver leaves it alone, and the formatting helpers drivers share.
#include "devices/station/fiscal/ecr_driver.h"

#include <cstdlib>

#include "core/base/money/ucy.h"
#include "core/base/money/utils_money.h"
#include "core/base/convert/utils_text.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace devices {

// Supplies a register driver's fallback behaviour and the text helpers for receipt lines. An
// operation the driver leaves alone returns a neutral value, does nothing, or raises an error. The
// convenience calls build a full item or document and pass it on: RegSaleSimple and RegPumpSale to
// RegSale, RegPumpReturn to RegReturn, PrintText to PrintLines, and PrintPrepaySlip through
// PrintNonFiscalLines to NonFiscalDoc. A driver that implements those targets gets these calls as
// well.
rtl::FormatSettings PointFormatSettings()
{
    rtl::FormatSettings s = rtl::DefaultFormatSettings();
    s.decimalSeparator = ".";
    return s;
}

Currency OneCurrencyUnit()
{
    return core::ucy::UnitsToCurrency(1);
}

// Assigns a fresh record over the old one, so fields added to the record later are reset without a
// change here.
void ClearEcrState(TEcrStateRecord& state)
{
    state = TEcrStateRecord{};
}

// Works on the raw integer, which counts ten-thousandths, so no floating point error reaches the
// text. The point is fixed, whatever the system's separator.
std::string FormatMoney(Currency value)
{
    const std::int64_t raw = core::ucy::RoundCurrency(value).Raw();
    const int decimals = core::ucy::CurrencyDecimals();
    // Negating in unsigned arithmetic keeps the most negative raw value defined, where a plain
    // minus would overflow.
    const std::uint64_t magnitude = raw < 0 ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    std::string text = raw < 0 ? "-" : "";
    text += std::to_string(magnitude / 10000);
    if (decimals > 0) {
        std::string fraction = std::to_string(magnitude % 10000);
        // Leading zeros must be restored before the cut: 12.05 has raw 120500 and remainder 500,
        // which becomes "0500" and, with two decimals, "05". Without them it would print as 12.50.
        fraction.insert(0, 4 - fraction.size(), '0');
        text += '.';
        text += fraction.substr(0, static_cast<std::size_t>(decimals));
    }
    return text;
}

std::string FirstWord(std::string_view text)
{
    std::size_t i = 0;
    // The cast matters for non-ASCII text: with a signed char, Cyrillic bytes would be negative
    // and end the word at once. A leading space gives an empty result.
    while (i < text.size() && static_cast<unsigned char>(text[i]) > 32)
        ++i;
    return std::string(text.substr(0, i));
}

core::TAccountDataRec DefaultAccountData()
{
    return core::TAccountDataRec{-1, {}};
}

std::string TEcrDriver::DriverName() const
{
    return "Драйвер ККМ";
}

std::string TEcrDriver::StrError(std::int32_t code) const
{
    switch (code) {
    case kEcrErrUnsupported:
        return "Неподдерживаемая функция.";
    case kEcrErrUnavailable:
        return "ККМ недоступна.";
    case kEcrErrBadValue:
        return "Неправильное значение.";
    case kEcrErrPaperOut:
        return "Кончилась лента.";
    case kEcrErrReturnImpossible:
        return "Возврат невозможен.";
    case kEcrErrTimeDiffers:
        return "Время отличается слишком сильно";
    case kEcrErrBadTime:
        return "Неправильное время";
    case kEcrErrBadOperation:
        return "Неприемлимая операция";
    default:
        // 45 has no text of its own: the base's unknown-code text.
        return core::TNirtDriver::StrError(code);
    }
}

void TEcrDriver::Unsupported() const
{
    RaiseEcrError(kEcrErrUnsupported);
}

// Does not return, which is why the bool operations that only call Unsupported need no return
// statement. The final throw carries the StrError text and the code, not the message argument.
void TEcrDriver::RaiseEcrError(std::int32_t code, std::string_view message) const
{
    RaiseException(code, message, nullptr, 0);
    // An override that returns anyway still ends in a raise.
    throw core::EDriverError(DriverName() + ": " + StrError(code), code);
}

std::int32_t TEcrDriver::DocCounter() { return 0; }
std::int64_t TEcrDriver::FnNumber() { return 0; }
bool TEcrDriver::LastFiscalDoc(TFiscalDocInfo&) { return false; }
bool TEcrDriver::RunsInWorker() const { return true; }
std::uint32_t TEcrDriver::Capabilities() const { return 0; }
void TEcrDriver::GetState(TEcrStateRecord&) { Unsupported(); }
// Opening a fiscal check is a silent no-op by default, while its non-fiscal counterpart raises.
void TEcrDriver::OpenCheck(const TOpenCheckParams&) {}
void TEcrDriver::OpenNonFiscalCheck(bool, std::string_view, std::int32_t) { Unsupported(); }
bool TEcrDriver::SplitsChecks() const { return false; }
bool TEcrDriver::IsDemo() const { return false; }

std::string VatRateLine(double rate)
{
    const std::int64_t percent = core::utils::roundaInt(rate);
    // A rate above 100 is the calculated form, tax over price with tax: 120 gives "НДС 20/120",
    // while 20 gives "НДС 20%".
    if (percent > 100)
        return "НДС " + std::to_string(percent - 100) + "/" + std::to_string(percent);
    return "НДС " + std::to_string(percent) + "%";
}

bool TEcrDriver::RegSaleSimple(std::int32_t section, std::string_view text, Currency price)
{
    TEcrItem item;
    item.Section = section;
    item.Text = std::string(text);
    item.Price = price;
    // Quantity is split into whole units and thousandths, so 1 and 0 mean exactly one piece and
    // the amount equals the price.
    item.Whole = 1;
    item.Thousandths = 0;
    item.Discount = Currency();
    item.VatFlag = true;
    // In the calculated form, which VatRateLine shows as 20/120.
    item.VatRate = 120.0;
    item.ItemType = static_cast<std::uint8_t>(core::TEcrItemType::EitPayment);
    item.PaymentMethod = 3;  // "Аванс"
    item.CheckResult = -1;
    return RegSale(item);
}

bool TEcrDriver::RegNfSale(std::int32_t, std::string_view, Currency, double, Currency) { Unsupported(); }
bool TEcrDriver::RegNfReturn(std::int32_t, std::string_view, Currency, double, Currency) { Unsupported(); }

// The item is a copy, so the caller's text and marking data stay as they were. The mark code is
// cleared and CheckResult set to -1, so nothing left from an earlier mark check reaches RegReturn.
bool TEcrDriver::RegPumpReturn(std::int32_t pumpNo, TEcrReturnItem item)
{
    item.Text = PumpPrefixedText(pumpNo, item.Text);
    item.CheckResult = -1;
    item.MarkCode.clear();
    item.MarkCodeType = 0;
    return RegReturn(item);
}

bool TEcrDriver::RegPumpSale(std::int32_t pumpNo, TEcrItem item)
{
    item.Text = PumpPrefixedText(pumpNo, item.Text);
    item.CheckResult = -1;
    item.MarkCode.clear();
    item.MarkCodeType = 0;
    return RegSale(item);
}

bool TEcrDriver::RegPumpNfReturn(std::int32_t section, std::int32_t pumpNo, std::string_view name, Currency price,
                                 double quantity, Currency amount)
{
    return RegNfReturn(section, PumpPrefixedText(pumpNo, name), price, quantity, amount);
}

// Raises directly and does not forward to RegNfSale, unlike the return above. A driver that
// implements only RegNfSale still gets the error here.
bool TEcrDriver::RegPumpNfSale(std::int32_t, std::int32_t, std::string_view, Currency, double, Currency)
{
    Unsupported();
}

bool TEcrDriver::CloseNonFiscalCheck(Currency) { Unsupported(); }

void TEcrDriver::PrintPrepaySlip(std::int32_t pumpNo, std::string_view text, std::int32_t volumeMl, Currency price,
                                 Currency amount, bool paidInCash, std::string_view qrData)
{
    TStringList lines;
    lines.push_back(PumpPrefixedText(pumpNo, text));
    // The price only selects the line and is not printed. Zero means an order by volume: 12050 ml
    // gives 12 and 50, printed as "12.050л" because the remainder is padded to three digits.
    if (price.Raw() == 0)
        lines.push_back("ЗАКАЗ: " + rtl::Format("%d.%.03dл", {volumeMl / 1000, volumeMl % 1000}));
    else if (paidInCash)
        lines.push_back("ПОЛУЧЕНО: " + core::utils::CurrStr(amount, false));
    else
        lines.push_back("СПИСАНО С КАРТЫ: " + core::utils::CurrStr(amount, false));
    lines.push_back("");
    lines.push_back("===== ВНИМАНИЕ =====");
    lines.push_back("*  ЭТА  КВИТАНЦИЯ  *");
    lines.push_back("*   НЕ  ЯВЛЯЕТСЯ   *");
    lines.push_back("* ФИСКАЛЬНЫМ ЧЕКОМ *");
    lines.push_back("====================");
    PrintNonFiscalLines("ПРЕДОПЛАТА", 0, lines, false, {}, {}, qrData);
}

bool TEcrDriver::PrintText(std::string_view text)
{
    TStringList lines;
    // Wraps to the driver's own LineWidth, so a driver that prints text should override that too;
    // the base reports 0.
    core::utils::WrapTextToLines(text, lines, LineWidth());
    return PrintLines(lines);
}

std::int32_t TEcrDriver::LineWidth() const { return 0; }

void TEcrDriver::SetCashier(const core::TCashierRec& cashier)
{
    CashierName = cashier.Name;
    CashierInn = cashier.TaxNumber;
    // The surname is the name up to the first space, so the name must begin with it. OperatorName
    // gets the same short form, not the full name.
    CashierSurname = FirstWord(cashier.Name);
    OperatorName = CashierSurname;
}

// -1 is the "no value" answer, distinct from a register that really holds zero.
Currency TEcrDriver::Register(std::int32_t) { return Currency::FromInt(-1); }
rtl::TDateTime TEcrDriver::GetTime() { Unsupported(); }
void TEcrDriver::SetTime(rtl::TDateTime) { Unsupported(); }
// Only records the cashier; no command goes to a device, so a driver that opens shifts must
// override it and still set the cashier.
void TEcrDriver::OpenShift(const core::TCashierRec& cashier) { SetCashier(cashier); }
void TEcrDriver::XReport(std::string_view) { Unsupported(); }
void TEcrDriver::ZReport(std::string_view) { Unsupported(); }

void TEcrDriver::ZReportEx(std::string_view header, Currency& shiftTotal, Currency& grandTotal)
{
    // Set before the report, so the caller sees -1 unless a driver's override fills in real
    // totals; ZReport itself has no way to return them.
    shiftTotal = Currency::FromInt(-1);
    grandTotal = Currency::FromInt(-1);
    ZReport(header);
}

void TEcrDriver::ZToBuffer()
{
    // A plain exception without a register error code, so handlers for EDriverError do not catch
    // it.
    throw rtl::Exception("unmanaged z-reports is not supported");
}

void TEcrDriver::ZToBufferEx(Currency& shiftTotal, Currency& grandTotal)
{
    shiftTotal = Currency::FromInt(-1);
    grandTotal = Currency::FromInt(-1);
    ZToBuffer();
}

void TEcrDriver::ZFromBuffer()
{
    throw rtl::Exception("print z-reports from bufer is not supported");
}

void TEcrDriver::CashIn(Currency) {}
void TEcrDriver::CashOut(Currency) {}
std::string TEcrDriver::ErrorHint(std::int32_t) { return {}; }
void TEcrDriver::ContinueCheck() { Unsupported(); }
void TEcrDriver::CancelCheck() { Unsupported(); }
void TEcrDriver::SectionsReport() { Unsupported(); }
void TEcrDriver::DuplicateLastCheck() { Unsupported(); }
void TEcrDriver::Reserved1(const rtl::Variant&) { Unsupported(); }
void TEcrDriver::Reserved2(const rtl::Variant&) { throw rtl::Exception("TODO"); }
void TEcrDriver::Reserved3(std::int32_t, std::string_view, std::int32_t, std::int32_t)
{
    throw rtl::Exception("TODO");
}

std::int32_t TEcrDriver::Reserved4(const rtl::Variant&, std::span<std::byte> record)
{
    for (std::byte& b : record)
        b = std::byte{0};
    return 0;
}

bool TEcrDriver::CheckMark(std::string_view, std::uint8_t, std::uint8_t, std::int32_t&)
{
    throw rtl::Exception("TODO");
}

bool TEcrDriver::AcceptMark(bool, std::int32_t&)
{
    throw rtl::Exception("TODO");
}

bool TEcrDriver::MarkCheckResult(std::string_view, std::int32_t& checkResult)
{
    // -1 with false means there is no result, the same value the pump operations put in
    // CheckResult.
    checkResult = -1;
    return false;
}

std::int32_t TEcrDriver::DrawerCount() { return 0; }

void TEcrDriver::OpenDrawer(std::int32_t)
{
    // Calls RaiseException directly to give its own text, without the closing throw of
    // RaiseEcrError.
    RaiseException(kEcrErrUnsupported, "Открытие денежного ящика не поддерживается",
                   core::DriverErrorClassOf<core::EDriverError>, 0);
}

std::string TEcrDriver::SerialNumber() { return {}; }
std::string TEcrDriver::RegistrationNumber() { return {}; }
std::string TEcrDriver::ModelName() { return {}; }
std::int32_t TEcrDriver::EcrKind() { return 0; }
rtl::TDateTime TEcrDriver::LastZTime() { return rtl::TDateTime(); }

// The printed quantity may be adjusted so that quantity x price shows the
// round amount exactly (a sale "for 500 roubles" prints 500.00, not 499.99).
TEcrItemLine TEcrDriver::FormatItemLine(std::string_view text, std::string_view unitText, Currency price,
                                        Currency discount, double quantity, bool exact, bool noDiscountLine)
{
    using core::ucy::RoundCurrency;
    // Amounts start at zero and stay so when the price rounds to zero, even if a discount was
    // given.
    TEcrItemLine out;
    Currency fullPrice;
    const Currency roundedPrice = RoundCurrency(price);
    if (roundedPrice.Raw() != 0) {
        // The price is already net, so the discount is added back: 45.00 with discount 5.00 and
        // quantity 2 gives Amount 90.00 and FullAmount 100.00.
        fullPrice = RoundCurrency(price + discount);
        out.Amount = RoundCurrency(Currency::FromDouble(price.ToDouble() * quantity));
        out.FullAmount = RoundCurrency(Currency::FromDouble(fullPrice.ToDouble() * quantity));
    }
    const std::int64_t unit = OneCurrencyUnit().Raw();
    // Negative for a discount, positive for a surcharge. The quantity is adjusted only for a whole
    // amount with almost no discount: 10.9891 at 45.50 makes 500.00, so it becomes 500 / 45.50 and
    // prints as 10.989. Amount itself is not recalculated.
    const std::int64_t difference = out.Amount.Raw() - out.FullAmount.Raw();
    // A zero price would divide by zero here; such an item keeps its quantity.
    if (!exact && std::llabs(difference) <= 2 * unit && out.Amount.Raw() % 10000 == 0 && roundedPrice.Raw() != 0)
        quantity = out.Amount.ToDouble() / roundedPrice.ToDouble();

    out.Text = std::string(text);
    // A single exact piece without a discount needs no calculation after its name.
    if (quantity == 1.0 && exact && out.Amount == out.FullAmount)
        return out;
    std::string suffix = rtl::FormatFloat("0.####", quantity, PointFormatSettings());
    suffix += unitText;
    suffix += " X ";
    suffix += FormatMoney(fullPrice);
    // Smaller differences are treated as rounding and not shown. With the 90.00 and 100.00 above,
    // the suffix reads "2 X 50.00 - 10.00".
    if (std::llabs(difference) >= 2 * unit && !noDiscountLine) {
        if (out.Amount >= out.FullAmount)
            suffix += " + " + FormatMoney(out.Amount - out.FullAmount);
        else
            suffix += " - " + FormatMoney(out.FullAmount - out.Amount);
    }
    // The 3 is the length of " | ". The comparison is strict: at width 37 a joined line of 36
    // stays whole and one of 37 is split. With the base width of 0 the suffix goes on its own
    // line.
    if (static_cast<std::int64_t>(rtl::text::Length(out.Text) + 3 + rtl::text::Length(suffix)) < LineWidth())
        out.Text += " | " + suffix;
    else
        out.Text += "\r\n" + suffix;
    return out;
}

bool TEcrDriver::OfdQueueStatus(TOfdQueueStatus& status)
{
    // Cleared even though the answer is false, so a reused status record shows no old figures.
    status = TOfdQueueStatus{};
    return false;
}

std::string TEcrDriver::PumpPrefixedText(std::int32_t pumpNo, std::string_view text) const
{
    // Zero or a negative number means no pump, and the text passes unchanged. Pump 3 gives "ТРК 3:
    // " before the text, or "РК 3: " in the short form.
    if (pumpNo <= 0 || NoPumpPrefix)
        return std::string(text);
    return rtl::Format("%s%d: %s", {ShortPumpPrefix ? "РК " : "ТРК ", pumpNo, text});
}

core::IntfPtr<core::IPropList> TEcrDriver::Properties()
{
    // Created on first use; later calls return the same list, so properties set through one call
    // are seen by the next.
    if (!props_)
        props_ = core::NewPropList();
    return props_;
}

void TEcrDriver::PrintNonFiscalLines(std::string_view title, std::int32_t kind, const TStringList& lines,
                                     bool omitHeader, std::string_view barcodeBefore, std::string_view barcodeAfter,
                                     std::string_view qrData)
{
    TNonFiscalDoc doc;
    // The views are copied into strings, so the document does not depend on the caller's buffers
    // once it is handed to NonFiscalDoc.
    doc.Title = std::string(title);
    doc.Kind = kind;
    doc.Lines = lines;
    doc.OmitHeader = omitHeader;
    doc.BarcodeBefore = std::string(barcodeBefore);
    doc.BarcodeAfter = std::string(barcodeAfter);
    doc.QrData = std::string(qrData);
    doc.QrParam1 = 0;
    doc.QrParam2 = 1;
    doc.QrParam3 = 1;
    NonFiscalDoc(doc);
}

}  // namespace devices
