// The driver base: request and result records, the error rules, the
// request run and the receipt-line cache. The entries themselves and InitPci
// are in term_entries.cpp.
#include "devices/terminals/base/term.h"

#include <cmath>
#include <cstdio>

#include "data/events/event_values.h"
#include "devices/terminals/base/term_callback_client.h"
#include "devices/terminals/shared/card_terminal.h"
#include "platform/rtl/codec.h"

namespace terminals {

namespace {

// Indexed by the numeric value of TTermOperation, so the order must follow the enumeration. The
// assertion below catches a wrong count but not two swapped names.
constexpr const char* kOperationNames[] = {
    "None", "Setup", "Remove", "Init", "Start", "Shutdown", "AbortOperation", "QueryDozeQuantum",
    "QueryCheckLines", "QueryTermPollInterval", "PollTerm", "GetLastErrorDescription", "FinalizeTermTran",
    "SetProductPrices", "GetOrder", "OpenShift", "CloseShift", "MakeCollection", "QueryCardInfo",
    "QueryCardInfoCheckLines", "QueryCardNumber", "PreCreditFuelCardByQty", "PreDebitFuelByQty",
    "PreDebitFuelByMoney", "PreDebitFuelLnrByQty", "PreDebitFuelLnrByMoney", "PreDebitMoneyCard",
    "PreDebitMoneyLnrCard", "QueryMaxDebit", "Credit", "CreditFuelCardByQty", "CreditFuelPurseByMoney",
    "CreditFuelCardByMoney", "DebitFuelByQty", "DebitFuelByMoney", "RefundFuel", "RefundFuelWithoutCard",
    "DebitFuelLnrByQty", "DebitFuelLnrByMoney", "RefundFuelLnr", "RefundFuelLnrWithoutCard", "CreditMoneyCard",
    "DebitMoneyCard", "RefundMoneyCard", "RefundMoneyCardWithoutCard", "DebitMoneyLnrCard", "RefundMoneyLnrCard",
    "RefundMoneyLnrCardWithoutCard", "DoCashCardTransaction", "QueryTermInfo", "OrderFinished",
    "SaleWithBonusCard", "RefundWithBonusCard", "PresentNrAC", "QueryMaxDebitFuelLnr",
};
static_assert(std::size(kOperationNames) == static_cast<std::size_t>(TTermOperation::opQueryMaxDebitFuelLnr) + 1);

// Indexed by CashOperation; the bound 6 in TTermRequestData::AsText must change together with this
// list.
constexpr const char* kCashKindNames[] = {"AUTHORIZE", "COMMIT", "CANCEL_AUTHORIZE",
                                          "PAYMENT",   "REFUND", "CANCEL_PAYMENT"};

std::string Fmt(const char* format, auto... args)
{
    // Output is cut at 159 characters, so texts of unknown length are appended by the callers
    // outside this function.
    char buf[160];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

std::string TimeText(const NrSystemTime* t)
{
    // The fields come from outside and are range-checked one by one; the day is not matched to the
    // month, so 31.02 passes. The pointer must not be null, which AsText tests beforehand.
    if (t->month < 1 || t->month > 12 || t->day < 1 || t->day > 31 || t->hour > 23 || t->minute > 59 ||
        t->second > 59)
        return "!erroneus!";
    return Fmt("%02u.%02u.%02u %02u:%02u:%02u", t->day, t->month, t->year % 100u, t->hour, t->minute, t->second);
}

// Card numbers stay out of logs: only the last four characters are shown.
std::string MaskedCard(const std::string& card) { return MaskedCardNumber(card); }

}  // namespace

std::string TermOperationName(TTermOperation op)
{
    auto i = static_cast<std::size_t>(op);
    // A value beyond the table still gets a usable log name: 60 gives "Operation60".
    return i < std::size(kOperationNames) ? kOperationNames[i] : Fmt("Operation%zu", i);
}

ETermError ETermError::CreateTermResult(std::int32_t code, const std::string& message)
{
    // A caller's own message is taken as it is; an empty one is replaced by the standard text for
    // the code, with the number appended.
    if (!message.empty()) return ETermError(code, message);
    return ETermError(code, "Ошибка: " + CrTermStrError(code) + " (Код ошибки: " + std::to_string(code) + ")");
}

void SignalTermError(std::int32_t code, const std::string& message)
{
    throw ETermError::CreateTermResult(code, message);
}

void CheckTermResult(std::int32_t code)
{
    // Zero and positive codes count as success and pass through.
    if (code < 0) SignalTermError(code, {});
}

void TTermRequestData::Reset()
{
    // The fields the host sets once and the driver keeps across requests.
    auto prices = ProductPrices;
    // Whatever is not saved here falls back to its default in the assignment below. A new field
    // that must survive between requests needs both a copy here and a restore after it.
    auto hostParam = HostParam;
    auto ref1 = OrderRef1, ref2 = OrderRef2;
    auto credit = CreditData;
    *this = TTermRequestData{};
    ProductPrices = prices;
    HostParam = hostParam;
    OrderRef1 = ref1;
    OrderRef2 = ref2;
    CreditData = credit;
}

std::string TTermRequestData::AsText() const
{
    std::string s;
    if (Operation == TTermOperation::opDoCashCardTransaction) {
        std::string kind = CashOperation >= 0 && CashOperation < 6 ? kCashKindNames[CashOperation]
                                                                   : "CASH_CARD_OPERATION_" + std::to_string(CashOperation);
        // A check-only request ends here, so its log line carries neither transaction nor card
        // details.
        if (CashFlags & NR_CASH_CARD_CHECK_ONLY) return "query " + kind + Fmt(" f=%x", CashFlags);
        s = kind + Fmt(" f=%x", CashFlags);
    } else {
        s = TermOperationName(Operation);
    }
    // For these numbers -1 means not set; 0 is a real value and is printed.
    if (TranId != -1) s += Fmt(" tid=%d", TranId);
    if (DebitTranId != -1) s += Fmt(" dit=%d", DebitTranId);
    if (ShiftNo != -1) s += Fmt(" sht=%d", ShiftNo);
    if (OpenTime) s += " odt=" + TimeText(OpenTime);
    if (CloseTime) s += " cdt=" + TimeText(CloseTime);
    // One filled field is enough to print the whole group. Quantity is held in thousandths, so
    // 12500 is shown as 12.500000.
    if (Product != 0 || Quantity > 0 || Price > 0 || Amount > 0)
        s += Fmt(" fp=%d prd=%d qty=%f pri=%f sum=%f", FuelingPoint, Product, Quantity / 1000.0, Price, Amount);
    if (!data::IsZeroDiscount(DiscountType, DiscountValue)) s += Fmt(" dt=%d dv=%f", DiscountType, DiscountValue);
    if (!CardNo.empty()) s += " card=" + MaskedCard(CardNo);
    return s;
}

void TTermResultData::Reset()
{
    // The last error text, the terminal information and the card information lines outlive the
    // reset. The kept error text does not show up in a later successful result, because AsText
    // prints it for negative codes alone.
    auto error = std::move(ErrorMsg);
    auto termInfo = std::move(TermInfo);
    auto infoLines = std::move(CardInfoCheckLines);
    *this = TTermResultData{};
    ErrorMsg = std::move(error);
    TermInfo = std::move(termInfo);
    CardInfoCheckLines = std::move(infoLines);
}

std::string TTermResultData::AsText() const
{
    std::string s = std::to_string(Code);
    if (Code < 0) {
        s += " err=" + ErrorMsg;
    } else {
        if (Quantity != 0 || Price != 0 || Amount != 0)
            s += Fmt(" qty=%.3f pri=%.5f sum=%.5f", Quantity / 1000.0, Price, Amount);
        // Type -1 marks a result without a discount, so type 0 is still printed.
        if (DiscountType != -1) s += Fmt(" dt=%d dv=%.5f", DiscountType, DiscountValue);
        if (!CardNo.empty()) s += " card=" + MaskedCard(CardNo);
        if (MaxQuantity != 0 || MaxAmount != 0) s += Fmt(" mxqty=%.3f mxsum=%.5f", MaxQuantity / 1000.0, MaxAmount);
    }
    // Logged for failures too, and as a size, not as the receipt text itself.
    if (!CheckLines.empty()) s += Fmt(" check=%zu", CheckLines.size());
    return s;
}

TTerm::TTerm(NrCardInterface* pci, std::int32_t termId) : TermId(termId), Pci(pci) {}

// A host that calls an entry after the driver object is gone gets -21
// instead of reaching freed memory.
TTerm::~TTerm()
{
    // The record is cleared only while it still points to this object, so destroying an old driver
    // does not detach another one registered since.
    if (Pci && Pci->driverTerm == this) Pci->driverTerm = nullptr;
}

void TTerm::Open()
{
    CallbackClient = CreateRudTermCallbackClient(Pci);
    // Read once per Open; a later change of the host's mode is not noticed until the next Open.
    PaymentTerminalMode = CallbackClient && CallbackClient->GetApplicationMode() == 3;
}

std::unique_ptr<TRudTermCallbackClient> TTerm::CreateRudTermCallbackClient(NrCardInterface* pci)
{
    return std::make_unique<TRudTermCallbackClient>(pci);
}

bool TTerm::IsV(std::int32_t major, std::int32_t minor) const
{
    // Major and minor are packed into one number, so a single comparison means "this version or
    // newer".
    return PciVersion(Pci) >= MakeCrInterfaceVersion(major, minor);
}

std::int32_t TTerm::PerformRequest()
{
    try {
        // Outside the inner try: if the preparation throws, AfterRequest is not run and the error
        // goes straight to HandleException.
        BeforeRequest();
        try {
            // A false return means the driver did not handle the operation, and the default
            // handler takes over. A failure is reported by throwing, not by false.
            if (!DoPerformRequest()) DefaultRequestHandler();
            RequestProcessed();
        } catch (...) {
            // Cleanup runs on the failure path too, before the error is turned into a code. The
            // call after this block serves the success path, so a throw from there does not run it
            // twice.
            AfterRequest();
            throw;
        }
        AfterRequest();
        return Result.Code;
    } catch (const std::exception& e) {
        return HandleException(e);
    }
}

void TTerm::DefaultRequestHandler()
{
    switch (Request.Operation) {
    case TTermOperation::opQueryCheckLines: DoQueryCheckLines(); break;
    case TTermOperation::opFinalizeTermTran: DoFinalizeTermTran(); break;
    // An operation without a default ends as an error result, since the throw is caught in
    // PerformRequest.
    default: SignalTermError(NR_CT_NOT_SUPPORTED, {});
    }
}

void TTerm::DoQueryCheckLines()
{
    std::string lines;
    // The return value is ignored on purpose of the result: an unknown transaction yields empty
    // lines with code 0, not an error.
    GetCheckLines(Request.TranId, lines);
    Result.CheckLines = std::move(lines);
    Result.Code = 0;
}

void TTerm::DoFinalizeTermTran() { Result.Code = 0; }

void TTerm::DoHandleException(const std::exception& e)
{
    Result.ErrorMsg = e.what();
    // Only ETermError carries a code for the host; any other exception is reported as -21 with its
    // text kept in ErrorMsg.
    auto* term = dynamic_cast<const ETermError*>(&e);
    Result.Code = term ? term->ErrorCode : -21;
}

std::int32_t TTerm::HandleException(const std::exception& e)
{
    try {
        DoHandleException(e);
        return Result.Code;
    } catch (...) {
        // Building the error result can itself throw, for instance when copying the text runs out
        // of memory; the caller still gets a code.
        return -21;
    }
}

std::int32_t TTerm::AbortOperation() { return DoAbortOperation(); }

void TTerm::StoreCheckLines(std::int32_t tranId, const std::string& text)
{
    // A transaction already in the cache has its text replaced in place, so an id does not occupy
    // two entries.
    TCheckLinesEntry* target = nullptr;
    for (auto& e : CheckLines_)
        if (e.TranId == tranId) {
            target = &e;
            break;
        }
    if (!target) {
        // Otherwise the entry with the lowest id gives way, whatever the order of storing. With 5,
        // 9 and 7 held, storing 10 replaces 5.
        target = &CheckLines_[0];
        for (auto& e : CheckLines_)
            if (e.TranId < target->TranId) target = &e;
        target->TranId = tranId;
    }
    target->Text = text;
}

bool TTerm::GetCheckLines(std::int32_t tranId, std::string& text) const
{
    for (const auto& e : CheckLines_)
        if (e.TranId == tranId) {
            text = e.Text;
            return true;
        }
    // Cleared on a miss so that the caller does not go on with text from an earlier lookup.
    text.clear();
    return false;
}

// Gives null for a missing record and also after the driver's destructor has cleared the field, so
// callers have to test the result.
TTerm* PciTerm(const NrCardInterface* pci) { return pci ? static_cast<TTerm*>(pci->driverTerm) : nullptr; }

// Host texts are converted to UTF-8 on the way in; a null pointer becomes an empty string.
std::string PtrStr(const char* text) { return text ? rtl::codec::ToUtf8(text) : std::string(); }

}  // namespace terminals
