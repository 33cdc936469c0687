// The one interface through which the program drives a fiscal register
// (ECR): fiscal receipts, non-fiscal documents, reports, cash movements,
// register shifts and the register's state. The register worker owns exactly
// one driver object and calls nothing else on the device side; a driver for
// a new register is written against this class alone.
//
// The base also holds what drivers share: the texts of the register error
// codes 40..48, money text with "." whatever the regional separator, the
// pump prefix of item texts, the prepayment slip and the item line with its
// quantity, price and discount suffix.
//
// What a reader must know before changing this:
//  1. Failure is an exception, never a false result: the worker does not look
//     at the boolean results of RegSale, RegReturn, CloseCheck and their kin.
//     Register conditions raise EDriverError with a code (Unsupported raises
//     code 40); the base's "not implemented" cases raise plain exceptions.
//  2. Money is rtl::Currency in currency units (four implied decimals);
//     quantities of items are a whole part and thousandths. A negative
//     Register result and the -1 totals of ZReportEx mean "unknown".
//  3. A driver object is used by one thread at a time (the worker thread, or
//     the main thread when RunsInWorker is false); the base keeps no locks.
//  4. Register errors raised here carry no operating-system error: a stale
//     errno of the calling thread would only mislead the operator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/money/fiscal_defs.h"
#include "core/drivers/nirt_driver.h"
#include "core/values/prop_list.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/variant.h"

namespace devices {

using TStringList = std::vector<std::string>;
using rtl::Currency;

// ---- Capability bits (Capabilities) ----
constexpr std::uint32_t kEcrCapReports = 0x1;               // X and Z reports
constexpr std::uint32_t kEcrCapOpenShift = 0x2;             // OpenShift when a register shift starts
constexpr std::uint32_t kEcrCapDateTime = 0x8;              // GetTime / SetTime
constexpr std::uint32_t kEcrCapCashlessReceipts = 0x10;     // fiscal receipts of non-cash payments
constexpr std::uint32_t kEcrCapContinueCheck = 0x80;        // continuing an interrupted receipt
constexpr std::uint32_t kEcrCapCancelCheck = 0x100;         // cancelling an open receipt
constexpr std::uint32_t kEcrCapSectionsReport = 0x400;      // report by sections
constexpr std::uint32_t kEcrCapDuplicateCheck = 0x800;      // duplicate of the last receipt
constexpr std::uint32_t kEcrCapRoundsTotals = 0x4000;       // the driver rounds receipt totals itself
constexpr std::uint32_t kEcrCapPrepaySlip = 0x10000;        // price 0 sale printed as a prepayment slip
constexpr std::uint32_t kEcrCapOfdQueueStatus = 0x20000;    // OfdQueueStatus
constexpr std::uint32_t kEcrCapPrintsCashier = 0x40000;     // the driver prints the cashier itself
constexpr std::uint32_t kEcrCapReceiptCopies = 0x80000;     // fuel receipt copies
constexpr std::uint32_t kEcrCapZBuffer = 0x100000;          // Z reports kept in the register's buffer
constexpr std::uint32_t kEcrCapMarkingCheck = 0x200000;     // CheckMark, then AcceptMark
constexpr std::uint32_t kEcrCapVolumeSale = 0x80000000;     // tested by the pump logic for sales by volume

// ---- Register error codes (StrError) ----
constexpr std::int32_t kEcrErrUnsupported = 40;
constexpr std::int32_t kEcrErrUnavailable = 41;
constexpr std::int32_t kEcrErrBadValue = 42;
constexpr std::int32_t kEcrErrPaperOut = 43;
constexpr std::int32_t kEcrErrReturnImpossible = 44;
constexpr std::int32_t kEcrErrUnknown = 45;
constexpr std::int32_t kEcrErrTimeDiffers = 46;
constexpr std::int32_t kEcrErrBadTime = 47;
constexpr std::int32_t kEcrErrBadOperation = 48;

// Buyer data for electronic receipts; empty texts when absent.
struct TCustomerInfo {
    std::string Phone;
    std::string Email;
    std::string Name;
    std::string TaxNumber;
    std::string SenderEmail;
};

struct TOpenCheckParams {
    bool IsReturn = false;
    std::uint8_t TaxSystem = 0;  // core::TTaxSystem index
    TCustomerInfo Customer;
    std::uint8_t AgentSign = 0;
    std::string SupplierName;
    std::string SupplierInn;
    std::string SupplierPhone;
    bool PrintingDisabled = false;
};

// Payment kinds of a receipt (core::PaymentKindText).
constexpr std::uint8_t kPayKindNone = 0;
constexpr std::uint8_t kPayKindCash = 1;
constexpr std::uint8_t kPayKindPrepaid = 2;
constexpr std::uint8_t kPayKindCounter = 3;
constexpr std::uint8_t kPayKindCard = 4;
constexpr std::uint8_t kPayKindCredit = 5;

struct TCloseCheckParams {
    std::uint8_t PaymentKind = kPayKindCash;
    Currency Paid;  // tendered; never less than the total from the worker
    std::string Text;
    bool HasExcisable = false;
};

// "State" bytes: 0 fine, 1 attention, 2 critical.
struct TEcrStateRecord {
    bool Present = false;
    bool Online = false;
    bool ShiftOver24h = false;
    bool PaperPresent = false;
    std::uint8_t OfdBufferState = 0;
    std::int32_t OfdBufferDays = 0;
    std::uint8_t FnExpiryState = 0;
    std::int32_t FnDaysLeft = 0;
    std::uint8_t FnArchiveState = 0;
    std::int32_t FnArchiveDocs = 0;
    bool HasError = false;
    std::int32_t ErrorNumber = 0;
    std::string ErrorText;
};
void ClearEcrState(TEcrStateRecord& state);

struct TNonFiscalDoc {
    std::string Title;
    std::int32_t Kind = 0;  // the caller's; drivers here ignore it
    TStringList Lines;      // already wrapped to the line width
    bool OmitHeader = false;
    std::string BarcodeBefore;
    std::string BarcodeAfter;
    std::string QrData;
    std::uint8_t QrParam1 = 0, QrParam2 = 0, QrParam3 = 0;
    std::string Footer;
};

struct TFiscalDocInfo {
    rtl::TDateTime Time;
    std::int32_t Number = 0;
    std::uint32_t FiscalSign = 0;
};

struct TOfdQueueStatus {
    bool Valid = false;
    bool OfdLinkUp = false;
    std::int32_t UnsentCount = 0;
    std::int32_t FirstUnsentNumber = 0;
    rtl::TDateTime FirstUnsentTime;
};

// One item of a receipt. Quantity = Whole + Thousandths / 1000.
struct TEcrItem {
    std::int32_t Section = 1;  // 1..64 (the drivers here take 1..32)
    std::string Text;          // may hold several CR LF separated lines
    std::string UnitName;
    Currency Price;            // per unit, after the discount
    std::int32_t Whole = 1;
    std::int32_t Thousandths = 0;  // 0..999
    Currency Discount;             // per unit; negative = surcharge
    bool VatFlag = true;           // false (or a negative rate): without VAT
    double VatRate = 0;            // percent; 120 = calculated rate of advances
    std::uint8_t ItemType = 1;     // core::TEcrItemType
    std::uint8_t PaymentMethod = 4;
    std::int32_t MarkCodeType = 0;
    std::string MarkCode;
    std::int32_t CheckResult = -1;  // tag 2106 value, -1 none
    std::uint8_t AgentSign = 0;
    std::string SupplierName;
    std::string SupplierInn;
    std::string SupplierPhone;
};

// A return item: the item, then the receipt closes with this payment kind
// and text (tendered 0).
struct TEcrReturnItem : TEcrItem {
    std::uint8_t PaymentKind = kPayKindCash;
    std::string TextBefore;
};

// What FormatItemLine gives.
struct TEcrItemLine {
    Currency Amount;
    Currency FullAmount;
    std::string Text;
};

// The receipt line of an item's VAT rate in percent: "НДС 20%". A rate
// above 100 is the calculated rate of an advance (120 for 20/120), printed
// as the fraction: "НДС 20/120".
std::string VatRateLine(double rate);

class TEcrDriver : public core::TNirtDriver {
public:
    TEcrDriver() = default;
    ~TEcrDriver() override = default;

    // "Драйвер ККМ".
    std::string DriverName() const override;
    // Codes 40..48; every other code as the device-driver base gives it.
    std::string StrError(std::int32_t code) const override;
    using core::TNirtDriver::RaiseException;

    // ---- Documents ----
    virtual bool PrintLines(const TStringList& lines) = 0;
    // The register's document counter: a printed receipt raises it by one.
    virtual std::int32_t DocCounter();
    virtual std::int64_t FnNumber();
    virtual bool LastFiscalDoc(TFiscalDocInfo& info);
    // False when every call must happen in the main thread.
    virtual bool RunsInWorker() const;
    virtual std::uint32_t Capabilities() const;
    // Called once after construction with the configured port number.
    virtual void Init(std::int32_t portNumber) = 0;
    virtual void GetState(TEcrStateRecord& state);
    virtual void OpenCheck(const TOpenCheckParams& params);
    virtual void OpenNonFiscalCheck(bool isReturn, std::string_view title, std::int32_t documentNumber);
    // Wares are printed one receipt per group of equal section, tax and
    // agent attributes.
    virtual bool SplitsChecks() const;
    virtual bool IsDemo() const;

    // ---- Items ----
    virtual bool RegSale(const TEcrItem& item) = 0;
    // A payment item: "Аванс", "Платеж", VAT 120, quantity 1.
    virtual bool RegSaleSimple(std::int32_t section, std::string_view text, Currency price);
    // Registers the return item, then closes the receipt.
    virtual bool RegReturn(const TEcrReturnItem& item) = 0;
    virtual bool RegNfSale(std::int32_t section, std::string_view name, Currency price, double quantity,
                           Currency amount);
    virtual bool RegNfReturn(std::int32_t section, std::string_view name, Currency price, double quantity,
                             Currency amount);
    // The item text gets the pump prefix; the marking fields are cleared.
    virtual bool RegPumpReturn(std::int32_t pumpNo, TEcrReturnItem item);
    virtual bool RegPumpSale(std::int32_t pumpNo, TEcrItem item);
    virtual bool RegPumpNfReturn(std::int32_t section, std::int32_t pumpNo, std::string_view name, Currency price,
                                 double quantity, Currency amount);
    // Unsupported here, like RegNfSale in every driver of this system.
    virtual bool RegPumpNfSale(std::int32_t section, std::int32_t pumpNo, std::string_view name, Currency price,
                               double quantity, Currency amount);
    virtual bool CloseCheck(const TCloseCheckParams& params) = 0;
    virtual bool CloseNonFiscalCheck(Currency amount);
    virtual void PrintPrepaySlip(std::int32_t pumpNo, std::string_view text, std::int32_t volumeMl, Currency price,
                                 Currency amount, bool paidInCash, std::string_view qrData);
    // The text wrapped to LineWidth, then PrintLines.
    virtual bool PrintText(std::string_view text);
    virtual void NonFiscalDoc(const TNonFiscalDoc& doc) = 0;
    virtual std::int32_t LineWidth() const;

    // ---- Shift, totals, time ----
    virtual void SetCashier(const core::TCashierRec& cashier);
    // -1: the shift's sales total; 0: cash in the drawer; 1..64: a section.
    virtual Currency Register(std::int32_t index);
    virtual rtl::TDateTime GetTime();
    virtual void SetTime(rtl::TDateTime time);
    virtual void OpenShift(const core::TCashierRec& cashier);
    virtual void XReport(std::string_view header);
    virtual void ZReport(std::string_view header);
    // Both totals -1 (unknown) first, then ZReport.
    virtual void ZReportEx(std::string_view header, Currency& shiftTotal, Currency& grandTotal);
    virtual void ZToBuffer();
    virtual void ZToBufferEx(Currency& shiftTotal, Currency& grandTotal);
    virtual void ZFromBuffer();
    virtual void CashIn(Currency amount);
    virtual void CashOut(Currency amount);
    // Advice appended to the worker's error message for a driver error code.
    virtual std::string ErrorHint(std::int32_t code);
    virtual void ContinueCheck();
    virtual void CancelCheck();
    virtual void SectionsReport();
    virtual void DuplicateLastCheck();
    virtual void Reserved1(const rtl::Variant& argument);
    virtual void Reserved2(const rtl::Variant& argument);
    // Called before the caption and text of a multi-item sale are printed.
    virtual void Reserved3(std::int32_t a, std::string_view text, std::int32_t b, std::int32_t c);
    virtual std::int32_t Reserved4(const rtl::Variant& argument, std::span<std::byte> record);

    // ---- Marking codes ----
    // Checks the code in the fiscal storage; checkResult gets the tag 2106
    // value.
    virtual bool CheckMark(std::string_view code, std::uint8_t mode1, std::uint8_t mode2, std::int32_t& checkResult);
    virtual bool AcceptMark(bool accept, std::int32_t& checkResult);
    virtual bool MarkCheckResult(std::string_view code, std::int32_t& checkResult);

    // ---- Drawer and identity ----
    virtual std::int32_t DrawerCount();
    virtual void OpenDrawer(std::int32_t index);  // 0-based
    virtual std::string SerialNumber();
    virtual std::string RegistrationNumber();
    virtual std::string ModelName();
    virtual std::int32_t EcrKind();
    virtual rtl::TDateTime LastZTime();
    // The receipt line of an item with its quantity, price and discount.
    virtual TEcrItemLine FormatItemLine(std::string_view text, std::string_view unitText, Currency price,
                                        Currency discount, double quantity, bool exact, bool noDiscountLine);
    virtual bool OfdQueueStatus(TOfdQueueStatus& status);

    // ---- Shared helpers ----
    // The text unchanged for pump 0 or less or with NoPumpPrefix; else
    // "ТРК <n>: <text>" ("РК <n>: " with ShortPumpPrefix).
    std::string PumpPrefixedText(std::int32_t pumpNo, std::string_view text) const;
    // Created on first use.
    core::IntfPtr<core::IPropList> Properties();
    // A non-fiscal document with QR parameters 0, 1, 1 and no footer.
    void PrintNonFiscalLines(std::string_view title, std::int32_t kind, const TStringList& lines, bool omitHeader,
                             std::string_view barcodeBefore, std::string_view barcodeAfter, std::string_view qrData);

    std::int32_t DocumentNumber = 0;
    std::string CashierInn;
    std::string CashierSurname;
    std::string CashierName;
    std::string OperatorName;
    bool NoPumpPrefix = false;
    // The worker's parameters hold "prk": pumps are "РК", not "ТРК".
    bool ShortPumpPrefix = false;

protected:
    [[noreturn]] void Unsupported() const;
    // A register error with the code and message (the code's text when
    // empty), without an operating-system error.
    [[noreturn]] void RaiseEcrError(std::int32_t code, std::string_view message = {}) const;

private:
    core::IntfPtr<core::IPropList> props_;
};

// The value rounded to the currency unit, with the currency's decimals and
// "." as the decimal separator: FormatMoney(-0.02) is "-0.02".
std::string FormatMoney(Currency value);
// The regional settings with "." as the decimal separator, for what a
// register prints whatever the station's separator is.
rtl::FormatSettings PointFormatSettings();
// The smallest coin of the currency (0.01 with two decimals).
Currency OneCurrencyUnit();
// The characters before the first one whose code is 32 or less.
std::string FirstWord(std::string_view text);
// Id -1 and no name. (A value, not a shared record every caller resets.)
core::TAccountDataRec DefaultAccountData();

}  // namespace devices
