// The demo fiscal register.
#include "devices/station/fiscal/demo_ecr_driver.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "core/base/system/base_paths.h"
#include "core/base/money/fiscal_defs.h"
#include "core/base/time/monotime.h"
#include "core/base/money/ucy.h"
#include "core/base/money/utils_money.h"
#include "core/base/convert/utils_text.h"
#include "core/drivers/parameters_string.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"

namespace devices {

namespace {

using core::ucy::QuantasCost;
using core::ucy::RoundCurrency;

std::int32_t IntParam(const core::TParametersString& params, std::string_view key, std::string_view def)
{
    // StrToInt raises EConvertError for a value that is not an integer.
    return rtl::StrToInt(rtl::text::Trim(params.GetParam(key, def)));
}

}  // namespace

// Cuts each line of the entry into pieces of at most width characters and joins them with line
// breaks: a line of 95 at width 40 becomes 40, 40 and 15. An empty line yields no piece. The width
// must be at least 1, which the constructor ensures for lineWidth_.
std::string SplitToWidth(std::string_view text, std::int32_t width)
{
    std::string out;
    for (const std::string& line : SplitTapeEntry(std::string(text))) {
        const std::size_t length = rtl::text::Length(line);
        for (std::size_t at = 0; at < length; at += static_cast<std::size_t>(width)) {
            if (!out.empty())
                out += "\r\n";
            out += rtl::text::Mid(line, at, static_cast<std::size_t>(width));
        }
    }
    return out;
}

TDemoEcrDriver::TDemoEcrDriver(std::string_view parameters, TDemoEcrHooks hooks) : hooks_(std::move(hooks))
{
    // Empty hooks get real defaults before anything else, because the store is opened through one
    // of them below and the printing methods call the others without a check.
    if (!hooks_.Now)
        hooks_.Now = [] { return rtl::Now(); };
    if (!hooks_.Sleep)
        hooks_.Sleep = [](std::int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    if (!hooks_.OpenStore)
        hooks_.OpenStore = [](const std::string& path) { return std::make_unique<TDemoEcrTotalsFile>(path); };

    const core::TParametersString params{std::string(parameters)};
    totalsPath_ = EcrTotalsPath(parameters, "demoecr", "демо-ККМ");
    delayMs_ = IntParam(params, "delay", "0");
    printDelayMs_ = params.GetIntParam("plt", 0);
    // The presence of the key is enough; its value is not read. Capabilities() reports the result.
    roundsTotals_ = params.HasParam("wpd");
    lineWidth_ = params.GetIntParam("mps", 40);
    // A width below one character would cut lines into nothing forever.
    if (lineWidth_ < 1)
        lineWidth_ = 40;
    ffdVersion_ = params.GetIntParam("ffd", 120);

    store_ = hooks_.OpenStore(totalsPath_);
    // Loaded before the tape is set up, since the drawer amount posted to it below is worked out
    // from these totals.
    totals_ = store_->Load();

    tape_ = TDemoEcrTape::Create();
    OpenDemoEcrWindow(tape_);
    tape_->PostCash(CashInDrawer());
}

// The window is closed by the tape's pointer while tape_ still holds the tape.
TDemoEcrDriver::~TDemoEcrDriver()
{
    CloseDemoEcrWindow(tape_.get());
}

// ---- Helpers ----

void TDemoEcrDriver::Sleep(std::int32_t ms)
{
    // With no delay configured the hook is not called at all.
    if (ms > 0)
        hooks_.Sleep(ms);
}

rtl::TDateTime TDemoEcrDriver::Now()
{
    return hooks_.Now();
}

// Most operations start here, and PrintLine calls it again for each line. A malfunction raises an
// error after the configured delay. A hang-up blocks the caller, polling every 100 ms until the
// flag on the tape is cleared.
void TDemoEcrDriver::CheckFault()
{
    if (tape_->Malfunction()) {
        Sleep(delayMs_);
        RaiseEcrError(-1, "Неисправность ККМ");
    }
    while (tape_->HangUp())
        Sleep(100);
}

// Since the fault check runs per line, an error can come between any two lines of a document.
// Methods that book money therefore change the totals after the lines that must have printed.
void TDemoEcrDriver::PrintLine(std::string_view text)
{
    Sleep(printDelayMs_);
    CheckFault();
    if (static_cast<std::int64_t>(rtl::text::Length(text)) > lineWidth_)
        tape_->AddEntry(SplitToWidth(text, lineWidth_));
    else
        tape_->AddEntry(std::string(text));
}

void TDemoEcrDriver::PrintPair(std::string_view left, std::string_view right)
{
    PrintLine(core::utils::JustifyPair(left, right, lineWidth_));
}

void TDemoEcrDriver::PrintAmountPair(std::string_view label, Currency amount)
{
    PrintPair(label, FormatMoney(amount));
}

std::string TDemoEcrDriver::TimeText(rtl::TDateTime time) const
{
    return rtl::FormatDateTime("dd/mm/yyyy hh:nn", time);
}

void TDemoEcrDriver::PrintWithTime(std::string_view label)
{
    PrintPair(label, TimeText(Now()));
}

void TDemoEcrDriver::PrintCutLine()
{
    // 13 is the 12 characters of the label plus one. At width 40 this gives 13 dashes on each
    // side; at width 10 it gives -1, which must not reach the unsigned count below.
    const std::int32_t d = (lineWidth_ - 13) / 2;
    const std::string dashes(d > 0 ? static_cast<std::size_t>(d) : 0, '-');
    PrintLine(core::utils::AlignInLine(dashes, "отрезка чека", dashes, lineWidth_));
    Sleep(delayMs_);
}

// Opens a document on first need and does nothing if one is open. The printed number is the
// counter plus one, because SaveTotals raises the counter only when the document is booked: with
// the counter at 7 the heading shows 8.
void TDemoEcrDriver::EnsureDocumentOpen()
{
    if (documentOpen_)
        return;
    openTime_ = Now();
    // Set before the heading is printed, so if that line fails the document counts as open and the
    // next OpenCheck cancels it.
    documentOpen_ = true;
    receipt_.Clear();
    rounding_ = 0;
    PrintPair(rtl::Format("ЧЕК №%d", {static_cast<long long>(DocCounter()) + 1}), TimeText(openTime_));
}

// The one place where totals_ changes after loading. Each call uses up a document number,
// including the calls that merely rebuild totals. The argument is a copy, so callers may pass
// totals_ itself.
void TDemoEcrDriver::SaveTotals(TDemoEcrTotals totals)
{
    std::int64_t& counter = totals.Cash[kDemoEcrCellCounter];
    // The counter stays within 32 bits: after 4294967295 comes 0.
    counter = (counter + 1) & 0xFFFFFFFFll;
    // Written to the store first. If that throws, the totals in memory keep their old values.
    store_->Save(totals);
    totals_ = totals;
    tape_->PostCash(CashInDrawer());
}

// Cash sales plus deposits less withdrawals, for example 500 + 100 - 150 = 450. Non-cash sales do
// not count.
Currency TDemoEcrDriver::CashInDrawer() const
{
    return Currency::FromRaw(totals_.Cash[kDemoEcrCellTotal] + totals_.Cash[kDemoEcrCellDeposits] -
                             totals_.Cash[kDemoEcrCellWithdrawals]);
}

// The section is used directly as an index into a totals block, whose other cells hold the grand
// total, deposits, withdrawals and counter. A number out of range must not get that far.
void TDemoEcrDriver::CheckSection(std::int32_t section) const
{
    if (section < 1 || section > kDemoEcrSections)
        throw rtl::Exception(rtl::Format("Неправильное значение секции ККМ : %d", {section}));
}

// CloseCheck calls this after SaveTotals, so the counter has already moved and the number here
// equals the one in the receipt's heading. The amount is formatted with its own settings, so its
// decimal separator does not follow the default ones.
void TDemoEcrDriver::PrintQrText(Currency amount)
{
    TFiscalDocInfo info;
    LastFiscalDoc(info);
    const rtl::FormatSettings point = PointFormatSettings();
    PrintLine("QR:");
    PrintLine("t=" + rtl::FormatDateTime("yyyymmdd", openTime_) + "Т" + rtl::FormatDateTime("hhnn", openTime_) +
              "&s=" + rtl::FormatCurr("0.00", amount, point) + "&fn=" + std::to_string(FnNumber()) +
              "&i=" + std::to_string(info.Number) + "&fp=" + std::to_string(info.FiscalSign) + "&n=1");
}

// Sections with a zero amount are left out, while the summary lines are printed even when they are
// zero.
void TDemoEcrDriver::PrintShiftTotals()
{
    PrintLine("----- нал -----");
    for (int s = 1; s <= kDemoEcrSections; ++s)
        if (totals_.Cash[s] != 0)
            PrintAmountPair("секция " + std::to_string(s), Currency::FromRaw(totals_.Cash[s]));
    PrintAmountPair("ИТОГ", Currency::FromRaw(totals_.Cash[kDemoEcrCellTotal]));
    PrintAmountPair("ВНЕСЕНИЯ", Currency::FromRaw(totals_.Cash[kDemoEcrCellDeposits]));
    PrintAmountPair("ВЫПЛАТЫ", Currency::FromRaw(totals_.Cash[kDemoEcrCellWithdrawals]));
    PrintAmountPair("НАЛИЧНЫЕ", CashInDrawer());
    PrintLine("----- б/н -----");
    for (int s = 1; s <= kDemoEcrSections; ++s)
        if (totals_.NonCash[s] != 0)
            PrintAmountPair("секция" + std::to_string(s), Currency::FromRaw(totals_.NonCash[s]));
    PrintAmountPair("Б/Н ИТОГ", Currency::FromRaw(totals_.NonCash[kDemoEcrCellTotal]));
    PrintCutLine();
}

// ---- Documents ----

bool TDemoEcrDriver::PrintLines(const TStringList& lines)
{
    // An empty list opens no document. After the lines the document stays open, so a following
    // item or CloseCheck continues it.
    for (const std::string& line : lines) {
        CheckFault();
        EnsureDocumentOpen();
        PrintLine(line);
    }
    return true;
}

std::int32_t TDemoEcrDriver::DocCounter()
{
    // Goes through the unsigned type to take the low 32 bits; a counter above 2147483647 comes
    // back negative.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(totals_.Cash[kDemoEcrCellCounter]));
}

std::int64_t TDemoEcrDriver::FnNumber()
{
    return 123412343124;
}

// Describes the document opened last. The sign mixes the microsecond clock with the number and the
// opening time, so two calls for the same document can give different signs.
bool TDemoEcrDriver::LastFiscalDoc(TFiscalDocInfo& info)
{
    info.Time = openTime_;
    info.Number = DocCounter();
    std::uint64_t timeBits = 0;
    const double days = openTime_.Value();
    // Copies the bits of the double, since reading it through a pointer to an integer type would
    // be undefined behaviour.
    std::memcpy(&timeBits, &days, sizeof timeBits);
    info.FiscalSign = static_cast<std::uint32_t>(core::monotime::Micros()) ^
                      static_cast<std::uint32_t>(info.Number) ^ static_cast<std::uint32_t>(timeBits);
    return true;
}

std::uint32_t TDemoEcrDriver::Capabilities() const
{
    std::uint32_t caps = kDemoEcrCapabilities;
    if (roundsTotals_)
        caps |= kEcrCapRoundsTotals;
    // ffd defaults to 120 in the constructor, so this capability is present unless a lower value
    // is given.
    if (ffdVersion_ >= 120)
        caps |= kEcrCapMarkingCheck;
    return caps;
}

void TDemoEcrDriver::Init(std::int32_t) {}

// Turns a fault into fields of the record instead of letting the error out. During a hang-up it
// still blocks, because CheckFault does.
void TDemoEcrDriver::GetState(TEcrStateRecord& state)
{
    ClearEcrState(state);
    state.Present = true;
    try {
        CheckFault();
        state.Online = true;
        state.PaperPresent = true;
    } catch (const core::EDriverError& e) {
        state.HasError = true;
        state.ErrorNumber = e.ErrorCode();
        state.ErrorText = e.what();
    } catch (const std::exception& e) {
        // Errors of other kinds carry no number, so only the text is filled in.
        state.HasError = true;
        state.ErrorText = e.what();
    }
}

void TDemoEcrDriver::OpenCheck(const TOpenCheckParams& params)
{
    CheckFault();
    // A document left open is cancelled first. The test is needed because CancelCheck raises an
    // error when nothing is open.
    if (documentOpen_)
        CancelCheck();
    taxSystem_ = params.TaxSystem;
    documentOpen_ = false;
    EnsureDocumentOpen();
    PrintLine(CashierName.empty() ? std::string("КАССИР 1") : CashierName);
    PrintLine(params.IsReturn ? "КАССОВЫЙ ЧЕК/ВОЗВРАТ ПРИХОДА" : "КАССОВЫЙ ЧЕК/ПРИХОД");
    const TCustomerInfo& c = params.Customer;
    // The sender's address is printed only when there is a buyer's e-mail or phone to send to.
    if (!c.Email.empty() || !c.Phone.empty()) {
        if (!c.Email.empty())
            PrintLine("Почта покупателя: " + c.Email);
        if (!c.Phone.empty())
            PrintLine("Телефон покупателя: " + c.Phone);
        if (!c.SenderEmail.empty())
            PrintLine("Почта отправителя: " + c.SenderEmail);
    }
    const std::size_t innLength = rtl::text::Length(CashierInn);
    // A cashier's number of any other length, empty included, is left out without an error.
    if (innLength == 10 || innLength == 12)
        PrintLine("ИНН кассира: " + CashierInn);
    if (!rtl::text::Trim(c.Name).empty())
        PrintLine("Покупатель: " + c.Name);
    if (!c.TaxNumber.empty())
        PrintLine("ИНН покупателя: " + c.TaxNumber);
}

bool TDemoEcrDriver::SplitsChecks() const { return true; }
bool TDemoEcrDriver::IsDemo() const { return true; }

// Checks the item, works out the printed price, prints the lines and only then adds the amounts to
// the receipt. Nothing reaches the stored totals until CloseCheck.
void TDemoEcrDriver::AddItem(bool isReturn, const TEcrItem& item)
{
    CheckFault();
    EnsureDocumentOpen();
    // A receipt holds either sales or returns. CloseCheck relies on this when it reads
    // hasReturnItems_ and the sign of the total.
    if ((!isReturn && hasReturnItems_) || (isReturn && hasSaleItems_))
        throw rtl::Exception("Неправильный тип операции в чеке");
    CheckSection(item.Section);
    // A negative quantity would raise the price forever below.
    if (item.Whole < 0 || item.Thousandths < 0 || item.Thousandths > 999)
        RaiseEcrError(kEcrErrBadValue);
    // Quantity in thousandths: 1 whole and 250 thousandths make 1250.
    const core::ucy::Quantas q = static_cast<core::ucy::Quantas>(item.Whole) * 1000 + item.Thousandths;

    // The printed price is raised coin by coin until quantity x price covers
    // the exact cost; the excess is the receipt's rounding.
    const Currency exact = QuantasCost(item.Price, q);
    const Currency unit = OneCurrencyUnit();
    Currency price = RoundCurrency(item.Price);
    Currency cost = QuantasCost(price, q);
    // Rounding may have lowered the price, so it goes up until the cost is no longer below the
    // exact one. If rounding raised it, the loop does not run and the excess counts as rounding
    // all the same.
    while (exact > cost) {
        price += unit;
        cost = QuantasCost(price, q);
    }
    // The cost before the discount, used only for the VAT choice below: an item discounted down to
    // zero still prints its rate.
    const Currency full = QuantasCost(item.Price + item.Discount, q);

    for (const std::string& line : SplitTapeEntry(item.Text))
        PrintLine(line);
    PrintPair("", rtl::Format("%s X %s", {rtl::FormatFloat("0.000#", static_cast<double>(q) / 1000.0),
                                          FormatMoney(price)}));
    PrintPair("#" + std::to_string(item.Section), "=" + FormatMoney(cost));
    // A negative rate means no VAT, even with the flag set.
    if (item.VatFlag && full.Raw() > 0 && item.VatRate >= 0)
        PrintLine(VatRateLine(item.VatRate));
    else
        PrintLine("БЕЗ НДС");
    PrintLine("Предмет расчета: " + std::string(core::EcrItemTypeText(item.ItemType)));
    PrintLine("Способ расчета: " + std::string(core::PaymentMethodText(item.PaymentMethod)));
    if (!item.MarkCode.empty())
        PrintLine("Маркировка: " + item.MarkCode + " (код " + std::to_string(item.MarkCodeType) + ")");
    if (item.AgentSign != 0) {
        PrintLine("Агент: " + core::GetSelectedAgentAttribute(item.AgentSign));
        PrintLine("Поставщик агента: ");
        PrintLine("  наименование: " + item.SupplierName);
        PrintLine("  ИНН: " + item.SupplierInn);
        PrintLine("  телефон: " + item.SupplierPhone);
    }

    // Only an item whose lines all printed enters the receipt.
    const std::int64_t signedCost = isReturn ? -cost.Raw() : cost.Raw();
    receipt_[item.Section] += signedCost;
    receipt_[kDemoEcrCellTotal] += signedCost;
    (isReturn ? hasReturnItems_ : hasSaleItems_) = true;
    if (exact < cost) {
        // The rounding of one receipt stays below 10000 raw units. With 9000 collected, an excess
        // of 2000 would make 11000, so it is not added and the 9000 stays.
        const std::int64_t r = rounding_ + (cost - exact).Raw();
        if (r < 10000)
            rounding_ = r;
    }
}

bool TDemoEcrDriver::RegSale(const TEcrItem& item)
{
    AddItem(false, item);
    return true;
}

// A return is registered and closed in one step, so the caller does not call CloseCheck for it.
bool TDemoEcrDriver::RegReturn(const TEcrReturnItem& item)
{
    AddItem(true, item);
    TCloseCheckParams close;
    close.PaymentKind = item.PaymentKind;
    // Zero is enough here: the paid amount matters only for a positive payable, and a return's is
    // negative.
    close.Paid = Currency();
    close.Text = item.TextBefore;
    return CloseCheck(close);
}

bool TDemoEcrDriver::CloseCheck(const TCloseCheckParams& params)
{
    CheckFault();
    if (!documentOpen_)
        RaiseEcrError(kEcrErrBadOperation);
    const std::int64_t total = receipt_[kDemoEcrCellTotal];
    // Rounding always moves the amount towards zero: a sale of 30300 with rounding 180 is payable
    // at 30120, a return of -30300 at -30120.
    const Currency payable = Currency::FromRaw(total >= 0 ? total - rounding_ : total + rounding_);
    Currency paid = params.Paid;
    // Checked before anything is printed, so a refused return leaves no closing lines on the tape.
    // Returns paid in other ways do not touch the drawer.
    if (hasReturnItems_ && params.PaymentKind == kPayKindCash) {
        // A cash return is paid from the drawer: it must hold the amount.
        if (-payable.Raw() > CashInDrawer().Raw())
            RaiseEcrError(-1, "возврат невозможен ввиду несоответствия денег в кассе");
    } else if (!hasReturnItems_ && payable.Raw() > 0) {
        // A sale paid with less than the payable, zero included, is taken as paid exactly, so no
        // negative change can be printed.
        if (core::ucy::CurrencyToUnits(paid) < core::ucy::CurrencyToUnits(payable))
            paid = RoundCurrency(payable);
    }

    if (!params.Text.empty())
        PrintLine(params.Text);
    if (taxSystem_ != 0)
        PrintPair("СНО", core::TaxSystemText(taxSystem_));
    // Shown with a minus sign, as the amount taken off the sum of the items.
    if (rounding_ != 0)
        PrintAmountPair("Округление:", Currency::FromRaw(-rounding_));
    const char* word = "НАЛИЧНЫМИ";
    switch (params.PaymentKind) {
    case kPayKindPrepaid:
        word = "АВАНСОМ";
        break;
    case kPayKindCard:
        word = "ЭЛЕКТРОННЫМИ";
        break;
    case kPayKindCredit:
        word = "КРЕДИТОМ";
        break;
    default:
        break;
    }
    // Returns have a negative payable but are printed without the sign; the heading already says
    // that it is a return.
    const Currency magnitude = Currency::FromRaw(std::llabs(payable.Raw()));
    PrintPair(std::string("ИТОГО (") + word + ")", "=" + FormatMoney(magnitude));
    // Payment and change are printed only for cash sales: 1000 paid for 870.50 gives 129.50 back.
    // With an exact payment the change line is left out.
    if (params.PaymentKind == kPayKindCash && paid.Raw() != 0 && payable.Raw() > 0) {
        PrintAmountPair("УПЛАЧЕНО", paid);
        if (core::ucy::CurrencyToUnits(paid) != core::ucy::CurrencyToUnits(payable))
            PrintAmountPair("СДАЧА", paid - payable);
    }

    // The receipt's one section takes the payable (rounding included);
    // several sections take their own amounts and only the total the payable.
    int single = 0;
    int nonZero = 0;
    // single ends up as the last section with an amount, so it means something only when nonZero
    // is 1.
    for (int s = 1; s <= kDemoEcrSections; ++s)
        if (receipt_[s] != 0) {
            single = s;
            ++nonZero;
        }
    // Works on a copy, so totals_ stays as it was if saving fails.
    TDemoEcrTotals next = totals_;
    // Prepaid, card and credit all go to the non-cash block.
    TDemoEcrBlock& block = params.PaymentKind == kPayKindCash ? next.Cash : next.NonCash;
    if (nonZero == 1) {
        // With 30300 in section 2 and rounding 180, section 2 and the total both grow by 30120.
        block[single] += payable.Raw();
    } else {
        // With 20000 and 10300 in two sections, the sections grow by 30300 together while the
        // total grows by 30120. They differ by the rounding.
        for (int s = 1; s <= kDemoEcrSections; ++s)
            block[s] += receipt_[s];
    }
    block[kDemoEcrCellTotal] += payable.Raw();
    // Must come before PrintQrText, which reads the counter raised here.
    SaveTotals(next);

    // The receipt is closed as soon as it is booked. If the QR lines or the cut line fail, a
    // second CloseCheck is refused instead of adding the amounts twice.
    documentOpen_ = false;
    hasSaleItems_ = false;
    hasReturnItems_ = false;
    receipt_.Clear();
    PrintQrText(payable);
    PrintCutLine();
    return true;
}

// Neither opens a numbered document nor saves totals, so a non-fiscal print does not use up a
// document number.
void TDemoEcrDriver::NonFiscalDoc(const TNonFiscalDoc& doc)
{
    CheckFault();
    PrintLine("НЕФИСКАЛЬНЫЙ ДОКУМЕНТ");
    PrintLine(doc.Title);
    if (!doc.BarcodeBefore.empty())
        PrintLine("[штрихкод: " + doc.BarcodeBefore + "]");
    for (const std::string& line : doc.Lines)
        PrintLine(line);
    if (!doc.BarcodeAfter.empty())
        PrintLine("[штрихкод: " + doc.BarcodeAfter + "]");
    if (!doc.QrData.empty())
        PrintLine("[qr: " + doc.QrData + "]");
    if (!doc.Footer.empty())
        PrintLine(doc.Footer);
    PrintCutLine();
}

std::int32_t TDemoEcrDriver::LineWidth() const
{
    return lineWidth_;
}

// ---- Shift, totals, time ----

Currency TDemoEcrDriver::Register(std::int32_t index)
{
    CheckFault();
    // -1 asks for all sales, cash and non-cash together; 0 asks for the cash in the drawer,
    // deposits and withdrawals included.
    if (index == -1)
        return Currency::FromRaw(totals_.Cash[kDemoEcrCellTotal] + totals_.NonCash[kDemoEcrCellTotal]);
    if (index == 0)
        return CashInDrawer();
    if (index >= 1 && index <= kDemoEcrSections)
        return Currency::FromRaw(totals_.Cash[index] + totals_.NonCash[index]);
    // Sections this register does not keep never had a sale.
    if (index > kDemoEcrSections && index <= 64)
        return Currency();
    // An unknown index yields an amount of -1 rather than an error, so callers have to tell it
    // from a real sum.
    return Currency::FromInt(-1);
}

rtl::TDateTime TDemoEcrDriver::GetTime()
{
    CheckFault();
    return Now();
}

// Prints the new time but sets no clock: Now() keeps returning what the hook gives.
void TDemoEcrDriver::SetTime(rtl::TDateTime time)
{
    CheckFault();
    PrintLine("Дата/время установлены в " + rtl::FormatDateTime("ddddd t", time));
    PrintCutLine();
}

void TDemoEcrDriver::OpenShift(const core::TCashierRec& cashier)
{
    CheckFault();
    // The totals are not reset here; that happens when the Z report is made.
    TEcrDriver::OpenShift(cashier);
    PrintWithTime("Смена начата");
    PrintCutLine();
}

void TDemoEcrDriver::XReport(std::string_view header)
{
    CheckFault();
    // Printed before EnsureDocumentOpen, so with no document open the header text stands above the
    // line with the number.
    if (!header.empty())
        PrintLine(header);
    EnsureDocumentOpen();
    PrintLine("X-отчет");
    PrintShiftTotals();
    // The report is a document of its own: the next one takes the next
    // number.
    SaveTotals(totals_);
    documentOpen_ = false;
}

// Shared by both kinds of Z report. The one to the buffer prints a note in place of the totals,
// but the totals are cleared in both cases.
void TDemoEcrDriver::DoZReport(std::string_view text, bool toBuffer)
{
    CheckFault();
    if (!text.empty())
        PrintLine(text);
    EnsureDocumentOpen();
    PrintLine("Z-отчет");
    if (toBuffer)
        PrintLine("(в буфер)");
    else
        PrintShiftTotals();
    // The shift's totals start again; the document numbers go on.
    TDemoEcrTotals cleared{};
    // Carried over before saving, and SaveTotals then adds one: with the counter at 7 the report
    // is document 8 and the next one 9.
    cleared.Cash[kDemoEcrCellCounter] = totals_.Cash[kDemoEcrCellCounter];
    SaveTotals(cleared);
    receipt_.Clear();
    documentOpen_ = false;
    lastZTime_ = Now();
}

void TDemoEcrDriver::ZReport(std::string_view header)
{
    DoZReport(header, false);
}

void TDemoEcrDriver::ZToBuffer()
{
    DoZReport({}, true);
}

void TDemoEcrDriver::ZFromBuffer()
{
    // Nothing is kept by ZToBuffer, so there are no reports to print here, just this line.
    PrintLine("печать z-отчетов из буфера");
}

void TDemoEcrDriver::CashIn(Currency amount)
{
    CheckFault();
    EnsureDocumentOpen();
    PrintAmountPair("ВНЕСЕНИЕ", amount);
    TDemoEcrTotals next = totals_;
    // The line above prints the amount as given, while the rounded amount is booked.
    next.Cash[kDemoEcrCellDeposits] += RoundCurrency(amount).Raw();
    SaveTotals(next);
    documentOpen_ = false;
    PrintCutLine();
}

void TDemoEcrDriver::CashOut(Currency amount)
{
    CheckFault();
    EnsureDocumentOpen();
    const Currency rounded = RoundCurrency(amount);
    // Compares the rounded amount, because that is what leaves the drawer below.
    if (rounded > CashInDrawer())
        RaiseEcrError(-1, "недостаточно денег для выплаты");
    PrintAmountPair("ВЫПЛАТА", amount);
    TDemoEcrTotals next = totals_;
    // Withdrawals are kept as a positive sum; CashInDrawer subtracts them.
    next.Cash[kDemoEcrCellWithdrawals] += rounded.Raw();
    SaveTotals(next);
    documentOpen_ = false;
    PrintCutLine();
}

// The receipt's amounts live only in receipt_ until CloseCheck, so the stored totals need no
// correction. The counter does not move either, and the next document prints the same number
// again.
void TDemoEcrDriver::CancelCheck()
{
    CheckFault();
    if (!documentOpen_)
        RaiseEcrError(-1, "Чек не открыт");
    PrintLine("*** ЧЕК АННУЛИРОВАН ***");
    receipt_.Clear();
    hasSaleItems_ = false;
    hasReturnItems_ = false;
    documentOpen_ = false;
    PrintCutLine();
}

// Prints the current sums without saving, so unlike the X report it takes no document number.
void TDemoEcrDriver::SectionsReport()
{
    CheckFault();
    PrintLine("=== ОТЧЕТ ПО СЕКЦИЯМ ===");
    bool first = true;
    for (int s = 1; s <= kDemoEcrSections; ++s)
        if (totals_.Cash[s] != 0) {
            // std::exchange returns true just once, so the heading comes before the first section
            // with an amount and is missing when there is none.
            if (std::exchange(first, false))
                PrintLine("--- НАЛИЧНЫЕ ---");
            PrintAmountPair("#" + std::to_string(s), Currency::FromRaw(totals_.Cash[s]));
        }
    // Set again so that the non-cash part gets a heading of its own.
    first = true;
    for (int s = 1; s <= kDemoEcrSections; ++s)
        if (totals_.NonCash[s] != 0) {
            if (std::exchange(first, false))
                PrintLine("--- БЕЗНАЛ ---");
            PrintAmountPair("#" + std::to_string(s), Currency::FromRaw(totals_.NonCash[s]));
        }
    PrintCutLine();
}

// ---- Marking codes, drawer, identity ----

bool TDemoEcrDriver::CheckMark(std::string_view, std::uint8_t, std::uint8_t, std::int32_t&)
{
    // The mark itself is not looked at: the answer is the switch on the tape, the same for any
    // code.
    return tape_->AcceptAnyMarks();
}

bool TDemoEcrDriver::AcceptMark(bool, std::int32_t&)
{
    return true;
}

std::int32_t TDemoEcrDriver::DrawerCount()
{
    return 2;
}

void TDemoEcrDriver::OpenDrawer(std::int32_t index)
{
    // Drawers are counted from 0 in the call and from 1 on the tape. The wider type keeps the
    // addition from overflowing.
    PrintLine("Открыт денежный ящик №" + std::to_string(static_cast<long long>(index) + 1));
}

std::string TDemoEcrDriver::SerialNumber()
{
    return "12341234123412431234";
}

std::int32_t TDemoEcrDriver::EcrKind()
{
    return 1;
}

// Set by Z reports made through this object and not read from the store, so it does not survive a
// restart.
rtl::TDateTime TDemoEcrDriver::LastZTime()
{
    return lastZTime_;
}

// Fixed sample figures: three unsent documents starting with number 5, with the current time as
// the time of the first.
bool TDemoEcrDriver::OfdQueueStatus(TOfdQueueStatus& status)
{
    status.Valid = true;
    status.OfdLinkUp = true;
    status.UnsentCount = 3;
    status.FirstUnsentNumber = 5;
    status.FirstUnsentTime = Now();
    return true;
}

// ---- Rebuilding the totals ----

void TDemoEcrDriver::ResetShiftTotals(Currency startingCash)
{
    TDemoEcrTotals next;
    // The starting cash is booked as a deposit, so CashInDrawer returns it although there are no
    // sales yet.
    next.Cash[kDemoEcrCellDeposits] = RoundCurrency(startingCash).Raw();
    SaveTotals(next);
    receipt_.Clear();
}

// Section and total move by the same amount, which is added as given, without rounding. A negative
// amount lowers both.
void TDemoEcrDriver::AddToSection(std::int32_t section, bool cash, Currency amount)
{
    CheckSection(section);
    TDemoEcrTotals next = totals_;
    TDemoEcrBlock& block = cash ? next.Cash : next.NonCash;
    block[section] += amount.Raw();
    block[kDemoEcrCellTotal] += amount.Raw();
    SaveTotals(next);
}

void TDemoEcrDriver::AddSaleToSection(std::int32_t section, bool cash, double quantity, Currency price)
{
    // The product is worked out in floating point and rounded before booking, since AddToSection
    // does not round: 2.5 x 40.00 adds 100.00.
    AddToSection(section, cash, RoundCurrency(Currency::FromDouble(quantity * price.ToDouble())));
}

// Withdrawn comes first in the arguments. Both sums are booked with one save, so the pair takes a
// single document number.
void TDemoEcrDriver::AddCashMovements(Currency withdrawn, Currency deposited)
{
    TDemoEcrTotals next = totals_;
    next.Cash[kDemoEcrCellDeposits] += RoundCurrency(deposited).Raw();
    next.Cash[kDemoEcrCellWithdrawals] += RoundCurrency(withdrawn).Raw();
    SaveTotals(next);
}

}  // namespace devices
