// One register job as the worker (TEcr) carries it from the queueing call
// to its published outcome, and the data objects its events bring back: a
// printed receipt's lines and fiscal numbers, the fiscal data operator's
// queue, a marking-code check. Also the receipt copy of a stored shop
// receipt and the fuel receipt record the pump logic prepares.
//
// What a reader must know before changing this:
//  1. A transaction is owned by exactly one place at a time: the caller while
//     it builds it, the queue, then the dispatching thread; nothing else
//     keeps a pointer to it. Lines, copies and wares it holds are its own.
//  2. Transaction ids come from one program-wide atomic counter; 0 is never
//     handed out, also after the counter wraps.
//  3. Money is rtl::Currency (currency units, four decimals); quantities of
//     single items are a whole part and thousandths.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/money/fiscal_defs.h"
#include "devices/station/fiscal/ecr_driver.h"
#include "devices/station/fiscal/ecr_events.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace devices {

// One ware line of a multi-item receipt.
struct TEcrWare {
    std::int32_t Code = 0;
    std::string Text;
    std::string UnitName;
    Currency Price;
    Currency Discount;  // per unit
    bool VatFlag = false;
    double VatRate = 0;
    double Quantity = 0;
    std::int32_t Section = 0;
    std::string TextBefore;
    std::string TextAfter;
    std::uint8_t TaxSystem = 0;
    std::uint8_t ItemType = 0;
    std::uint8_t PaymentMethod = 0;
    std::int32_t MarkCodeType = 0;
    std::string MarkCode;
    std::uint8_t AgentSign = 0;
    std::string SupplierName, SupplierInn, SupplierPhone;
    std::int32_t CheckResult = -1;
};

struct TCheckCopyDetail {
    std::int32_t WareCode = 0;
    std::string WareName;
    double Quantity = 0;
    std::string UnitName;
    std::int64_t Price = 0;  // ten-thousandths
    std::int32_t Section = 0;
    std::int64_t Amount = 0;  // ten-thousandths
};

class TCheckCopy {
public:
    void AddDetail(TCheckCopyDetail detail) { details_.push_back(std::move(detail)); }
    const TCheckCopyDetail& GetDetail(std::size_t index) const { return details_.at(index); }
    TCheckCopyDetail& GetDetail(std::size_t index) { return details_.at(index); }
    std::size_t Count() const { return details_.size(); }

private:
    std::vector<TCheckCopyDetail> details_;
};

// A fuel receipt prepared by the pump logic.
struct TFuelReceiptData {
    std::int64_t EventGroupId = 0;
    std::int32_t Section = 0;
    std::int32_t PumpNumber = 0;
    std::int32_t ProductCode = 0;
    std::string ProductName;
    std::string UnitName;
    std::uint8_t TaxSystem = 0;
    Currency Price;
    double Quantity = 0;
    std::string ExtraText;  // lines separated by CR LF
    std::uint8_t PaymentKind = kPayKindCash;
    Currency Amount;
    std::optional<core::TAccountDataRec> AccountData;
    bool TechSpill = false;
    Currency Discount;
    std::string ExtraLine;
    bool VatFlag = false;
    double VatRate = 0;
    TCustomerInfo Customer;
    std::uint8_t ItemType = 0;
    std::uint8_t PaymentMethod = 0;
    std::uint8_t AgentSign = 0;
    std::string SupplierName, SupplierInn, SupplierPhone;
};

struct TEcrTransaction {
    std::int32_t Tid = 0;
    std::int64_t EventGroupId = 0;
    core::TEcrOperation Op = core::TEcrOperation::EcrOpNoOperation;
    core::TEcrOperationResult Result = core::TEcrOperationResult::EorNone;
    std::int32_t Section = 0, PumpNumber = 0, Code = 0;
    std::string ItemText, UnitName;
    Currency Price, Amount;
    std::int32_t QtyWhole = 0, QtyThousandths = 0;
    std::uint8_t PaymentKind = 0, PaymentMethod = 0, ItemType = 0;
    bool VatFlag = false;
    double VatRate = 0;
    Currency Discount;
    bool TechSpill = false;
    std::uint8_t TaxSystem = 0;
    std::optional<core::TAccountDataRec> AccountData;
    std::optional<TStringList> ExtraLines;
    std::vector<TEcrWare> Wares;
    std::optional<TStringList> MultiExtraText;
    std::string Caption, CaptionText;
    TCustomerInfo Customer;
    std::uint8_t AgentSign = 0;
    std::string SupplierName, SupplierInn, SupplierPhone;
    std::string NfTitle;
    std::int32_t NfNumber = 0;
    double NfQuantity = 0;
    Currency NfAmount;
    std::unique_ptr<TCheckCopy> CheckCopy;
    std::int32_t DocKind = 0;
    TStringList DocLines;
    bool OmitHeader = false;
    std::string TicketData;
    std::string QrTitle, QrFooter;
    std::uint8_t QrParams[3] = {0, 1, 1};
    Currency CashAmount;
    std::string CashComment;
    rtl::TDateTime DateTime;
    std::int32_t DrawerIndex = 0;
    std::string MarkingCode;
    std::uint8_t MarkMode1 = 0, MarkMode2 = 0;
    bool MarkAccept = false;

    // Quantity of a single item: whole + thousandths / 1000.
    double Quantity() const { return QtyWhole + QtyThousandths / 1000.0; }
};
using TEcrTransactionPtr = std::unique_ptr<TEcrTransaction>;

// The next transaction id (never 0); any thread.
std::int32_t NextEcrTid();
// Tests: the counter's next value is value + 1 (0 skipped).
void SetEcrTidCounterForTest(std::uint32_t value);

// ---- Event data ----

struct TEtnCheckLine {
    std::int32_t Section = 0;
    double Price = 0;
    double Quantity = 0;
    double Amount = 0;
    std::int32_t PumpNumber = 0;
    std::int32_t ProductCode = 0;
    std::int32_t WareCode = 0;
    double VatRate = -1;  // -1: without VAT
    std::uint8_t ItemType = 0;
    std::uint8_t PaymentMethod = 0;
};

class TEtnCheckPrinted : public TEcrEventData {
public:
    std::int32_t EcrId = 1;
    std::int32_t Tid = 0;
    core::TEcrOperation Op = core::TEcrOperation::EcrOpNoOperation;
    rtl::TDateTime DocTime;
    std::int32_t DocumentNumber = 0;
    bool TechSpill = false;
    std::uint8_t PaymentKind = 0;
    std::uint8_t TaxSystem = 0;
    std::vector<TEtnCheckLine> Lines;
    std::int64_t FnNumber = 0;
    std::uint32_t FiscalSign = 0;
    std::int32_t FiscalDocNumber = 0;
    std::uint8_t AgentSign = 0;
    std::string SupplierName, SupplierInn, SupplierPhone;
};

class TEtnOfdQueueStatus : public TEcrEventData {
public:
    TOfdQueueStatus Status;
};

class TEtnValidateOrAcceptOrRejectMark : public TEcrEventData {
public:
    std::int32_t CheckResult = -1;
};

// Sum of the line amounts of a printed receipt; 0 for none.
double TotalOfPrintedCheck(const TEtnCheckPrinted* notification);

// What a pump job takes of a register event: the tid, whether the document
// printed, and its numbers (document, shift, fiscal document, fiscal sign).
// False for events that are no receipt or ticket outcome.
bool ReceiptEventForPumps(const TEcrEvent& event, std::int32_t& tid, bool& printed, std::int32_t numbers[4]);

}  // namespace devices
