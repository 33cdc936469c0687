// The register worker's queueing calls and what the dispatching thread does
// for each operation (see ecr_worker.h): receipts, reports, cash, documents,
// the texts added to receipts, and the rebuild of the demo register's totals
// from the station database.
#include <cmath>

#include "core/base/convert/utils_text.h"
#include "core/base/money/marking_codes.h"
#include "core/base/money/utils_money.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/program_options.h"
#include "data/events/payment_types.h"
#include "data/events/shop_event_log.h"
#include "devices/station/fiscal/demo_ecr_driver.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace devices {

namespace {

using core::TEcrOperation;
using core::TEcrOperationResult;
using O = core::TEcrOperation;
using R = core::TEcrOperationResult;

constexpr std::uint32_t kOptCashlessReceipts = 0x10000001;
constexpr std::uint32_t kOptNoOperatorNames = 0x50080000;
constexpr std::uint32_t kOptSectionsBeforeReports = 0x70000001;
constexpr char kPrintingOffText[] = "Чек не напечатан по причине отключения печати чека оператором через меню ККМ";
// Stands for a figure that has not been read. Raw currency values count ten-thousandths of a unit,
// so this is minus one unit, below zero, and the negative-cash tests in the totals code treat it
// as no answer.
constexpr std::int64_t kUnknown = -10000;

Currency RoundMoney(Currency x) { return core::utils::RoundCurr(x); }

// price x quantity rounded to the currency unit.
Currency Cost(Currency price, double quantity) { return RoundMoney(Currency::FromDouble(price.ToDouble() * quantity)); }

// The break goes between lines, not after the last one, so callers put their own break before
// adding more text. An empty list, or a list holding one empty line, gives an empty string.
std::string JoinLines(const TStringList& lines)
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i)
            out += "\r\n";
        out += lines[i];
    }
    return out;
}

// Takes CR, LF or the pair CR LF as one line end. Blank lines inside the text are kept, but a
// break at the very end adds no empty line: "a", CR LF, CR LF, "b", LF gives "a", "" and "b".
TStringList SplitLines(std::string_view text)
{
    TStringList lines;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(current);
            current.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            current += c;
        }
    }
    if (!current.empty())
        lines.push_back(current);
    return lines;
}

// A field holding nothing but spaces counts as blank. SenderEmail is not looked at, so a customer
// record with that field alone does not bring the consent line onto the receipt.
bool CustomerGiven(const TCustomerInfo& c)
{
    return !rtl::text::Trim(c.Phone).empty() || !rtl::text::Trim(c.Email).empty() ||
           !rtl::text::Trim(c.Name).empty() || !rtl::text::Trim(c.TaxNumber).empty();
}

// Feeds HasExcisable when a sale is closed. ExecuteMultiSale relies on 31 being in this set,
// because it gives that type to wares whose mark code type is 5.
bool Excisable(std::uint8_t itemType) { return itemType == 2 || itemType == 30 || itemType == 31; }

// Whole part and thousandths of a quantity: the quantity x 10000 rounded
// half away from zero, divided by 10 (remainder dropped), its remainder by
// 1000 as a non-negative number.
std::int32_t QuantityThousandths(double quantity)
{
    // Rounding one digit further than needed absorbs the binary error of the double before the
    // division drops that digit: 12.345 becomes 123450, then 12345, and the remainder by 1000 is
    // 345. For -1.5 the steps are -15000, -1500, -500, and the result is 500.
    const std::int64_t tenThousandths = static_cast<std::int64_t>(std::llround(quantity * 10000));
    return static_cast<std::int32_t>(std::llabs((tenThousandths / 10) % 1000));
}

// An account whose name is just its number is printed once, not twice: Id 17 with Name "17" gives
// "Счёт 17", while Id 17 with Name "Fleet" gives "Счёт Fleet №17".
std::string AccountLine(const core::TAccountDataRec& a, const char* word)
{
    if (a.Name == std::to_string(a.Id))
        return std::string(word) + " " + a.Name;
    return std::string(word) + " " + a.Name + " №" + std::to_string(a.Id);
}

void CopyAgent(TEcrItem& item, const TEcrTransaction& t);

// The item of a single-item receipt.
void FillItem(TEcrItem& item, const TEcrTransaction& t)
{
    item.Section = t.Section;
    item.Text = t.ItemText;
    item.UnitName = t.UnitName;
    item.Price = t.Price;
    item.Whole = t.QtyWhole;
    item.Thousandths = t.QtyThousandths;
    // The flag is copied without looking at the rate. ExecuteSingleReturn replaces it afterwards
    // with one that also requires a rate that is not negative.
    item.VatFlag = t.VatFlag;
    item.VatRate = t.VatRate;
    item.ItemType = t.ItemType;
    item.PaymentMethod = t.PaymentMethod;
    CopyAgent(item, t);
}

// The item of a ware of a multi-item receipt.
void FillWareItem(TEcrItem& item, const TEcrWare& w, const TEcrTransaction& t)
{
    item.Section = w.Section;
    item.Text = w.Text;
    item.UnitName = w.UnitName;
    item.Price = w.Price;
    // Cuts toward zero, since the fraction travels separately in Thousandths: 2.5 is sent as 2 and
    // 500.
    item.Whole = static_cast<std::int32_t>(std::trunc(w.Quantity));
    item.Thousandths = QuantityThousandths(w.Quantity);
    // A negative rate means no VAT even when the flag is set: a rate of 20 gives 2000 and keeps
    // the flag, a rate of -1 gives -100 and clears it.
    item.VatFlag = w.VatFlag && static_cast<std::int64_t>(w.VatRate * 100) >= 0;
    item.VatRate = w.VatRate;
    // Type 0 means the ware carries none, and 1 is sent in its place. The single-item paths apply
    // the same default when no pump is involved.
    item.ItemType = w.ItemType == 0 ? 1 : w.ItemType;
    // One payment method, the transaction's, goes with every item of the receipt.
    item.PaymentMethod = t.PaymentMethod;
    item.MarkCodeType = w.MarkCodeType;
    item.MarkCode = w.MarkCode;
    item.CheckResult = w.CheckResult;
    CopyAgent(item, t);
}

void CopyAgent(TEcrItem& item, const TEcrTransaction& t)
{
    item.AgentSign = t.AgentSign;
    item.SupplierName = t.SupplierName;
    item.SupplierInn = t.SupplierInn;
    item.SupplierPhone = t.SupplierPhone;
}

// The tax system is a parameter and not read from the transaction because the callers differ:
// single-item receipts pass the transaction's own, a multi-item sale passes the first ware's, and
// a multi-item return passes that of the ware being returned.
TOpenCheckParams OpenParamsOf(const TEcrTransaction& t, bool isReturn, std::uint8_t taxSystem, bool printingDisabled)
{
    TOpenCheckParams open;
    open.IsReturn = isReturn;
    open.TaxSystem = taxSystem;
    open.Customer = t.Customer;
    open.AgentSign = t.AgentSign;
    open.SupplierName = t.SupplierName;
    open.SupplierInn = t.SupplierInn;
    open.SupplierPhone = t.SupplierPhone;
    open.PrintingDisabled = printingDisabled;
    return open;
}

// The fields a fuel receipt record gives a single-item transaction.
void FillFromFuelReceipt(TEcrTransaction& t, const TFuelReceiptData& r, std::int32_t whole, std::int32_t thousandths)
{
    // Amount, ExtraLine and ExtraText of the record are deliberately not touched here. The sale
    // works out the amount and merges the extra lines itself, and the return splits ExtraText and
    // leaves the amount to NewSaleTransaction.
    t.Section = r.Section;
    t.PumpNumber = r.PumpNumber;
    t.EventGroupId = r.EventGroupId;
    t.Code = r.ProductCode;
    t.ItemText = r.ProductName;
    t.UnitName = r.UnitName;
    t.TaxSystem = r.TaxSystem;
    t.Price = r.Price;
    t.QtyWhole = whole;
    t.QtyThousandths = thousandths;
    t.PaymentKind = r.PaymentKind;
    t.AccountData = r.AccountData;
    t.TechSpill = r.TechSpill;
    t.Discount = r.Discount;
    t.VatFlag = r.VatFlag;
    t.VatRate = r.VatRate;
    t.Customer = r.Customer;
    t.ItemType = r.ItemType;
    t.PaymentMethod = r.PaymentMethod;
    t.AgentSign = r.AgentSign;
    t.SupplierName = r.SupplierName;
    t.SupplierInn = r.SupplierInn;
    t.SupplierPhone = r.SupplierPhone;
}

}  // namespace

// ---- Queueing ----

void TEcr::CheckSupplier(TEcrTransaction& t) const
{
    // Bad supplier data does not stop a receipt. A tax number or phone that fails its check is
    // blanked and noted in the audit log, and the transaction is queued without it.
    std::string error;
    if (!core::CheckINN(t.SupplierInn, error, true)) {
        t.SupplierInn.clear();
        LogAuditRecord("Для контрагента " + t.SupplierName +
                       " неверно задан ИНН. Печать ИНН контрагента в чеке пропущена");
    }
    // Normalizing works on a copy, so the transaction receives either the normalized phone or an
    // empty one, not a half-changed value.
    std::string phone = t.SupplierPhone;
    if (core::utils::NormalizePhoneNumber(phone, true)) {
        t.SupplierPhone = phone;
    } else {
        t.SupplierPhone.clear();
        LogAuditRecord("Для контрагента " + t.SupplierName +
                       " неверно задан телефон. Печать телефона контрагента в чеке пропущена");
    }
}

// Last step for single-item receipts and fuel tickets: settles the amount, checks the supplier
// fields and queues the transaction. The price, quantity and supplier fields must be filled in
// before the call, since the cost and the checks are taken from them.
std::int32_t TEcr::NewSaleTransaction(core::TEcrOperation op, TEcrTransactionPtr t)
{
    t->Op = op;
    // The amount is raised to the rounded cost but not lowered. At 50.00 for 10.5 units the cost
    // is 525.00: a smaller or zero amount becomes 525.00, while 1000.00 handed over in cash stays.
    // Returns set no amount of their own and get it here. A fuel ticket keeps exactly the amount
    // it was given.
    if (op != O::EcrOpPrintFuelTicket) {
        const Currency cost = Cost(t->Price, t->Quantity());
        if (cost > RoundMoney(t->Amount))
            t->Amount = cost;
    }
    CheckSupplier(*t);
    return Submit(std::move(t));
}

// Fills what single-item sales and returns have in common. Amount, Discount, ExtraLines and the
// pump number are left for the caller to set. The customer may be null, and is copied, so the
// pointer need not outlive the call.
TEcrTransactionPtr TEcr::SingleItem(core::TEcrOperation op, std::int32_t section, std::int32_t code,
                                    std::string itemName, std::string unitName, std::uint8_t taxSystem, Currency price,
                                    std::int32_t whole, std::int32_t thousandths, std::uint8_t paymentKind,
                                    bool vatFlag, double vatRate, const TCustomerInfo* customer,
                                    std::uint8_t itemType, std::uint8_t paymentMethod, std::uint8_t agentSign,
                                    std::string supplierName, std::string supplierInn, std::string supplierPhone)
{
    auto t = NewTransaction(op);
    t->Section = section;
    t->Code = code;
    t->ItemText = std::move(itemName);
    t->UnitName = std::move(unitName);
    t->TaxSystem = taxSystem;
    t->Price = price;
    t->QtyWhole = whole;
    t->QtyThousandths = thousandths;
    t->PaymentKind = paymentKind;
    t->VatFlag = vatFlag;
    t->VatRate = vatRate;
    if (customer)
        t->Customer = *customer;
    t->ItemType = itemType;
    t->PaymentMethod = paymentMethod;
    t->AgentSign = agentSign;
    t->SupplierName = std::move(supplierName);
    t->SupplierInn = std::move(supplierInn);
    t->SupplierPhone = std::move(supplierPhone);
    return t;
}

std::int32_t TEcr::RegisterSale(std::int32_t section, std::int32_t code, std::string itemName, std::string unitName,
                                std::uint8_t taxSystem, Currency price, std::int32_t whole, std::int32_t thousandths,
                                std::optional<TStringList> extraLines, std::uint8_t paymentKind, Currency amount,
                                bool vatFlag, double vatRate, const TCustomerInfo* customer, std::uint8_t itemType,
                                std::uint8_t paymentMethod, std::uint8_t agentSign, std::string supplierName,
                                std::string supplierInn, std::string supplierPhone)
{
    // Zero means that nothing was queued. The other queueing calls return it too when there is no
    // driver, so ExecuteOp can use the driver without testing for it.
    if (!driver_)
        return 0;
    // Only cash may exceed the cost, so for other payment kinds the caller's amount is replaced by
    // price times quantity: 100.00 with 2 whole and 500 thousandths gives 200.00 + 50.00 = 250.00.
    if (paymentKind != kPayKindCash)
        amount = Currency::FromDouble(price.ToDouble() * whole + price.ToDouble() * thousandths / 1000.0);
    auto t = SingleItem(O::EcrOpRegister, section, code, std::move(itemName), std::move(unitName), taxSystem, price,
                        whole, thousandths, paymentKind, vatFlag, vatRate, customer, itemType, paymentMethod,
                        agentSign, std::move(supplierName), std::move(supplierInn), std::move(supplierPhone));
    t->ExtraLines = std::move(extraLines);
    t->Amount = amount;
    return NewSaleTransaction(O::EcrOpRegister, std::move(t));
}

std::int32_t TEcr::RegisterReturn(std::int32_t section, std::int32_t code, std::string itemName, std::string unitName,
                                  std::uint8_t taxSystem, Currency price, std::int32_t whole, std::int32_t thousandths,
                                  std::uint8_t paymentKind, Currency discount, std::string extraText, bool vatFlag,
                                  double vatRate, const TCustomerInfo* customer, std::uint8_t itemType,
                                  std::uint8_t paymentMethod, std::uint8_t agentSign, std::string supplierName,
                                  std::string supplierInn, std::string supplierPhone)
{
    if (!driver_)
        return 0;
    auto t = SingleItem(O::EcrOpReturn, section, code, std::move(itemName), std::move(unitName), taxSystem, price,
                        whole, thousandths, paymentKind, vatFlag, vatRate, customer, itemType, paymentMethod,
                        agentSign, std::move(supplierName), std::move(supplierInn), std::move(supplierPhone));
    t->Discount = discount;
    // With no text the optional list stays unset, which ExecuteSingleReturn reads as no text to
    // print.
    if (!extraText.empty())
        t->ExtraLines = SplitLines(extraText);
    return NewSaleTransaction(O::EcrOpReturn, std::move(t));
}

std::int32_t TEcr::RegisterFuelSale(const TFuelReceiptData& r, std::int32_t whole, std::int32_t thousandths,
                                    std::optional<TStringList> extraLines)
{
    if (!driver_)
        return 0;
    // A zero-price sale goes out as a prepay slip where the register can print one. The quantity
    // is turned into millilitres, so 12 whole and 500 thousandths become 12500. Price and amount
    // are zero and the slip is not marked as cash. The extra lines do not go with it, and the
    // result is 0 if printing is switched off.
    if (r.Price.Raw() == 0 && (GetCapabilities() & kEcrCapPrepaySlip))
        return PrintFuelTicket(r.PumpNumber, r.ProductCode, r.EventGroupId, r.ProductName, whole * 1000 + thousandths,
                               Currency(), Currency(), false, 2, 4, {});
    Currency amount = r.Amount;
    // The record's amount counts for cash alone. Other kinds are charged the exact cost, whatever
    // was stored in the record.
    if (r.PaymentKind != kPayKindCash)
        amount = Cost(r.Price, whole + thousandths / 1000.0);
    // The record's own line goes after the lines the caller passed. The list is created first if
    // the caller gave none.
    if (!r.ExtraLine.empty()) {
        if (!extraLines)
            extraLines.emplace();
        extraLines->push_back(r.ExtraLine);
    }
    auto t = NewTransaction(O::EcrOpRegister);
    FillFromFuelReceipt(*t, r, whole, thousandths);
    t->ExtraLines = std::move(extraLines);
    t->Amount = amount;
    // Payment on credit forces method 6 over whatever the record says. Other payment kinds keep
    // the record's method.
    t->PaymentMethod = r.PaymentKind == kPayKindCredit ? 6 : r.PaymentMethod;
    return NewSaleTransaction(O::EcrOpRegister, std::move(t));
}

std::int32_t TEcr::RegisterFuelReturn(const TFuelReceiptData& r, std::int32_t whole, std::int32_t thousandths)
{
    if (!driver_)
        return 0;
    // No amount is set on purpose: NewSaleTransaction fills in the rounded price times quantity.
    auto t = NewTransaction(O::EcrOpReturn);
    FillFromFuelReceipt(*t, r, whole, thousandths);
    if (!r.ExtraText.empty())
        t->ExtraLines = SplitLines(r.ExtraText);
    return NewSaleTransaction(O::EcrOpReturn, std::move(t));
}

std::int32_t TEcr::RegisterFuelSaleRec(const TFuelReceiptData& receipt)
{
    std::optional<TStringList> extra;
    if (!receipt.ExtraText.empty())
        extra = SplitLines(receipt.ExtraText);
    // The record holds the quantity as one double, while the queueing call wants two integers:
    // 33.57 is passed on as 33 and 570.
    const double q = receipt.Quantity;
    const auto whole = static_cast<std::int32_t>(std::trunc(q));
    // The record's agent sign and supplier name, tax number and phone go on
    // with it (they used to be dropped, so agent sales printed without them).
    return RegisterFuelSale(receipt, whole, QuantityThousandths(q), std::move(extra));
}

std::int32_t TEcr::RegisterAdvance(std::int32_t section, std::string itemName, std::uint8_t taxSystem,
                                   std::optional<TStringList> extraLines, Currency amount,
                                   const TCustomerInfo* customer)
{
    if (!driver_)
        return 0;
    // An advance is queued as one unit priced at the full sum, so price times quantity gives the
    // advance back and the amount check in NewSaleTransaction has nothing to add beyond rounding.
    // The payment kind is fixed to cash, and the method, item type and VAT values are fixed too,
    // not taken from the caller.
    auto t = NewTransaction(O::EcrOpRegAdvance);
    t->Section = section;
    t->ItemText = std::move(itemName);
    t->TaxSystem = taxSystem;
    t->ExtraLines = std::move(extraLines);
    t->Price = amount;
    t->Amount = amount;
    t->QtyWhole = 1;
    t->PaymentKind = kPayKindCash;
    t->PaymentMethod = 3;
    t->ItemType = 10;
    t->VatRate = 120;
    t->VatFlag = true;
    if (customer)
        t->Customer = *customer;
    return NewSaleTransaction(O::EcrOpRegAdvance, std::move(t));
}

namespace {

// A missing account or a negative id adds nothing and does not create the list either, so an unset
// list stays unset.
void AddAccountLine(std::optional<TStringList>& extra, const core::TAccountDataRec* account, bool atTop)
{
    if (!account || account->Id < 0)
        return;
    if (!extra)
        extra.emplace();
    const std::string line = AccountLine(*account, "Счёт");
    if (atTop)
        extra->insert(extra->begin(), line);
    else
        extra->push_back(line);
}

}  // namespace

// Common path of ware sales and returns. It takes over the wares and texts and keeps the extra
// lines in MultiExtraText, the field that the two multi-item executors read, not in ExtraLines.
std::int32_t TEcr::QueueWares(core::TEcrOperation op, std::vector<TEcrWare> wares, std::uint8_t paymentKind,
                              Currency amount, const core::TAccountDataRec* account,
                              std::optional<TStringList> extraLines, std::string caption, std::string captionText,
                              const TCustomerInfo* customer, std::uint8_t paymentMethod, std::uint8_t agentSign,
                              std::string supplierName, std::string supplierInn, std::string supplierPhone)
{
    if (!driver_)
        return 0;
    // The account line heads a sale and ends a return.
    AddAccountLine(extraLines, account, op == O::EcrOpMultiReg);
    auto t = NewTransaction(op);
    t->Wares = std::move(wares);
    t->PaymentKind = paymentKind;
    t->Amount = amount;
    t->MultiExtraText = std::move(extraLines);
    t->Caption = std::move(caption);
    t->CaptionText = std::move(captionText);
    if (customer)
        t->Customer = *customer;
    t->PaymentMethod = paymentMethod;
    t->AgentSign = agentSign;
    // The receipt as a whole takes the tax system of its first ware, or 0 when there are no wares.
    // A multi-item return does not depend on this value when it opens its receipts, as it uses
    // each ware's own.
    t->TaxSystem = t->Wares.empty() ? 0 : t->Wares.front().TaxSystem;
    t->SupplierName = std::move(supplierName);
    t->SupplierInn = std::move(supplierInn);
    t->SupplierPhone = std::move(supplierPhone);
    // This path bypasses NewSaleTransaction, so the supplier check has to be made here. The amount
    // is queued as given, and ExecuteMultiSale raises it to the items' total when it falls short.
    CheckSupplier(*t);
    return Submit(std::move(t));
}

std::int32_t TEcr::RegisterWareSale(std::vector<TEcrWare> wares, std::uint8_t paymentKind, Currency amount,
                                    const core::TAccountDataRec* account, std::optional<TStringList> extraLines,
                                    std::string caption, std::string captionText, const TCustomerInfo* customer,
                                    std::uint8_t paymentMethod, std::uint8_t agentSign, std::string supplierName,
                                    std::string supplierInn, std::string supplierPhone)
{
    return QueueWares(O::EcrOpMultiReg, std::move(wares), paymentKind, amount, account, std::move(extraLines),
                      std::move(caption), std::move(captionText), customer, paymentMethod, agentSign,
                      std::move(supplierName), std::move(supplierInn), std::move(supplierPhone));
}

std::int32_t TEcr::RegisterWareReturn(std::vector<TEcrWare> wares, std::uint8_t paymentKind,
                                      const core::TAccountDataRec* account, std::optional<TStringList> extraLines,
                                      std::string caption, std::string captionText, const TCustomerInfo* customer,
                                      std::uint8_t paymentMethod, std::uint8_t agentSign, std::string supplierName,
                                      std::string supplierInn, std::string supplierPhone)
{
    // The zero amount is harmless because ExecuteMultiReturn works out line amounts from the wares
    // and does not read the transaction's amount.
    return QueueWares(O::EcrOpMultiRet, std::move(wares), paymentKind, Currency(), account, std::move(extraLines),
                      std::move(caption), std::move(captionText), customer, paymentMethod, agentSign,
                      std::move(supplierName), std::move(supplierInn), std::move(supplierPhone));
}

std::int32_t TEcr::RegisterNonFiscalSale(std::int32_t documentNumber, std::uint8_t paymentKind,
                                         std::int64_t eventGroupId, std::int32_t section, std::int32_t pumpNumber,
                                         std::string itemName, Currency price, double quantity, Currency amount,
                                         std::string title)
{
    if (!driver_)
        return 0;
    // With printing switched off a non-fiscal receipt is dropped here with a log entry. Fiscal
    // receipts behave differently: they are still queued and registered, and the driver is merely
    // told not to print.
    if (PrintingDisabled()) {
        LogInfoRecord(kPrintingOffText, eventGroupId);
        return 0;
    }
    auto t = NewTransaction(O::EcrOpRegisterNonFiscal);
    t->NfNumber = documentNumber;
    t->PaymentKind = paymentKind;
    t->EventGroupId = eventGroupId;
    t->Section = section;
    t->PumpNumber = pumpNumber;
    t->ItemText = std::move(itemName);
    t->Price = price;
    t->NfQuantity = quantity;
    t->NfAmount = amount;
    t->NfTitle = std::move(title);
    return Submit(std::move(t));
}

std::int32_t TEcr::PrintFuelTicket(std::int32_t pumpNumber, std::int32_t code, std::int64_t eventGroupId,
                                   std::string itemName, std::int32_t volumeMl, Currency price, Currency amount,
                                   bool paidInCash, std::uint8_t itemType, std::uint8_t paymentMethod,
                                   std::string ticketData)
{
    if (!driver_)
        return 0;
    if (PrintingDisabled()) {
        LogInfoRecord(kPrintingOffText, eventGroupId);
        return 0;
    }
    auto t = NewTransaction(O::EcrOpPrintFuelTicket);
    t->PumpNumber = pumpNumber;
    t->Code = code;
    t->EventGroupId = eventGroupId;
    t->ItemText = std::move(itemName);
    // The volume is split for the shared quantity fields and put together again by ExecuteOp:
    // 12500 ml is stored as 12 and 500 and reaches the driver as 12500.
    t->QtyWhole = volumeMl / 1000;
    t->QtyThousandths = volumeMl % 1000;
    t->Price = price;
    t->Amount = amount;
    // The payment kind is reduced to cash or card, because the slip only needs to know whether it
    // was paid in cash.
    t->PaymentKind = paidInCash ? kPayKindCash : kPayKindCard;
    t->ItemType = itemType;
    t->PaymentMethod = paymentMethod;
    t->TicketData = std::move(ticketData);
    return NewSaleTransaction(O::EcrOpPrintFuelTicket, std::move(t));
}

std::int32_t TEcr::PrintNonFiscalDoc(std::string title, std::int32_t docKind, TStringList lines, bool omitHeader)
{
    if (PrintingDisabled()) {
        LogInfoRecord(kPrintingOffText);
        return 0;
    }
    if (!driver_)
        return 0;
    TStringList wrapped;
    const int width = driver_->LineWidth();
    // The text is joined and wrapped anew to the register's line width before queueing, so the
    // transaction carries lines that are ready to print. The width comes from the driver, which is
    // why the driver test must come first.
    core::utils::WrapTextToLines(JoinLines(lines), wrapped, width);
    auto t = NewTransaction(O::EcrOpPrintNonFiscalDoc);
    t->NfTitle = std::move(title);
    t->DocKind = docKind;
    t->DocLines = std::move(wrapped);
    t->OmitHeader = omitHeader;
    return Submit(std::move(t));
}

std::int32_t TEcr::PrintCheckCopy(std::unique_ptr<TCheckCopy> copy, std::int32_t documentNumber, std::int64_t amount,
                                  std::string title)
{
    if (!driver_)
        return 0;
    auto t = NewTransaction(O::EcrOpMultiRegNonFiscal);
    // The transaction takes ownership of the copy. A null copy is accepted: ExecuteNonFiscal then
    // opens and closes the document with no lines in it.
    t->CheckCopy = std::move(copy);
    t->NfNumber = documentNumber;
    // The amount arrives in ten-thousandths of the currency unit, so 1234500 is 123.45.
    t->NfAmount = Currency::FromRaw(amount);
    t->NfTitle = std::move(title);
    return Submit(std::move(t));
}

std::int32_t TEcr::PrintQrCode(std::string contents, std::string title, std::string footer,
                               const std::uint8_t params[3])
{
    if (!driver_)
        return 0;
    auto t = NewTransaction(O::EcrOpPrintQrCode);
    // The code's contents travel in TicketData, the field that fuel tickets also use for their
    // data.
    t->TicketData = std::move(contents);
    t->QrTitle = std::move(title);
    t->QrFooter = std::move(footer);
    // The caller must pass an array of at least three bytes. They are copied here, so the array
    // may go away once the call returns.
    for (int i = 0; i < 3; ++i)
        t->QrParams[i] = params[i];
    return Submit(std::move(t));
}

// Queues an operation that needs no data besides its code. The two calls that read figures ask for
// the front of the queue, so they need not wait behind receipts and reports.
std::int32_t TEcr::SimpleOp(core::TEcrOperation op, bool toFront)
{
    if (!driver_)
        return 0;
    return Submit(NewTransaction(op), toFront);
}

std::int32_t TEcr::GetTotals() { return SimpleOp(O::EcrOpGetTotals, true); }
std::int32_t TEcr::GetCurrentCash() { return SimpleOp(O::EcrOpGetCurrentCash, true); }
std::int32_t TEcr::XReport() { return SimpleOp(O::EcrOpXReport); }

std::int32_t TEcr::ZReport()
{
    if (!driver_)
        return 0;
    {
        // The previous report's figures are wiped before the new one is queued. Otherwise a reader
        // could take the old totals for the new ones until the worker stores its results. The lock
        // is released again before submitting.
        std::lock_guard guard(figuresMutex_);
        ecrShiftTotal_ = kUnknown;
        ecrNonResettableTotal_ = kUnknown;
    }
    return SimpleOp(O::EcrOpZReport);
}

std::int32_t TEcr::PrintZReportsFromBuffer() { return SimpleOp(O::EcrOpZReportsFromBuffer); }

std::int32_t TEcr::QueueOpenShift()
{
    if (!driver_)
        return 0;
    // The shift data is reloaded first so that the cashier passed on belongs to the shift being
    // opened. With no worker thread the driver is told directly, and a failure there is swallowed
    // so that the opening is still queued. With a running thread only the flag is cleared, and the
    // driver is left to that thread.
    LoadShiftData();
    if (!thread_.Joinable()) {
        try {
            PassCashierToDriver();
        } catch (...) {
        }
    } else {
        cashierSent_.store(false);
    }
    return SimpleOp(O::EcrOpOpenRelay);
}

std::int32_t TEcr::DepositCash(Currency amount)
{
    if (!driver_)
        return 0;
    auto t = NewTransaction(O::EcrOpDepositCash);
    t->CashAmount = amount;
    return Submit(std::move(t));
}

std::int32_t TEcr::WithdrawCash(std::string comment, Currency amount)
{
    if (!driver_)
        return 0;
    auto t = NewTransaction(O::EcrOpWithdrawCash);
    t->CashAmount = amount;
    t->CashComment = std::move(comment);
    return Submit(std::move(t));
}

std::int32_t TEcr::SetDateTime(rtl::TDateTime value)
{
    if (!driver_)
        return 0;
    auto t = NewTransaction(O::EcrOpSetDateTime);
    t->DateTime = value;
    return Submit(std::move(t));
}

std::int32_t TEcr::GetDateTime()
{
    if (!driver_)
        return 0;
    {
        // The stored time is reset before the request, so an older answer cannot be mistaken for
        // the one now being asked for.
        std::lock_guard guard(figuresMutex_);
        ecrDateTime_ = rtl::TDateTime();
    }
    return SimpleOp(O::EcrOpGetDateTime);
}

std::int32_t TEcr::ContinueCheck() { return SimpleOp(O::EcrOpContinueCheck); }
std::int32_t TEcr::CancelCheck() { return SimpleOp(O::EcrOpCancelCheck); }
std::int32_t TEcr::SectionReport() { return SimpleOp(O::EcrOpSectionReport); }
std::int32_t TEcr::DuplicateLastCheck() { return SimpleOp(O::EcrOpDuplicateLastCheck); }

std::int32_t TEcr::OpenCashDrawer(std::int32_t drawerIndex)
{
    if (!driver_)
        return 0;
    auto t = NewTransaction(O::EcrOpOpenCashDrawer);
    t->DrawerIndex = drawerIndex;
    return Submit(std::move(t));
}

std::int32_t TEcr::RequestOfdQueueStatus()
{
    // Zero is also the answer when the register cannot report its queue, so a caller cannot tell
    // that case from a missing driver.
    if (!driver_ || !CanGetOfdQueueStatus())
        return 0;
    return SimpleOp(O::EcrOpGetOfdQueueStatus);
}

std::int32_t TEcr::ValidateMarkingCode(std::string code, std::uint8_t mode1, std::uint8_t mode2)
{
    if (!driver_)
        return 0;
    auto t = NewTransaction(O::EcrOpValidateMarkingCode);
    t->MarkingCode = std::move(code);
    t->MarkMode1 = mode1;
    t->MarkMode2 = mode2;
    return Submit(std::move(t));
}

std::int32_t TEcr::AcceptOrRejectMark(std::string code, bool accept)
{
    if (!driver_)
        return 0;
    auto t = NewTransaction(O::EcrOpAcceptOrRejectMark);
    t->MarkingCode = std::move(code);
    t->MarkAccept = accept;
    return Submit(std::move(t));
}

std::unique_ptr<TCheckCopy> TEcr::CheckCopyFromReceipt(const std::vector<TStoredReceiptItem>& items) const
{
    auto copy = std::make_unique<TCheckCopy>();
    for (const TStoredReceiptItem& item : items) {
        TCheckCopyDetail d;
        d.WareCode = item.WareCode;
        d.Quantity = item.Quantity;
        // The copy keeps prices in ten-thousandths, rounded to the nearest: 45.5 becomes 455000.
        // ExecuteNonFiscal turns them back with FromRaw, so both places must keep the same scale.
        d.Price = std::llround(item.Price * 10000);
        // Without the shop service the names stay empty, but the line is still added with its
        // code, quantity and price.
        if (services_.shop) {
            d.WareName = services_.shop->GetWareName(item.WareCode);
            d.UnitName = services_.shop->UnitName(item.UnitCode);
        }
        copy->AddDetail(std::move(d));
    }
    return copy;
}

// ---- The pump jobs' receipts ----

namespace {

// The job's receipt as the register takes it. The lines under the item
// come first, then the station's advertising text (sales only: a return's
// is empty), one line a line of it, trimmed, as the shop prints it.
TFuelReceiptData FromJob(const pumps::TFuelReceipt& r, std::uint8_t paymentKind)
{
    TFuelReceiptData d;
    TStringList extra = r.extraLines;
    const std::string advertising = rtl::text::Trim(r.advertisingText);
    if (!advertising.empty())
        for (const std::string& line : SplitLines(advertising))
            extra.push_back(line);
    // The lines are joined into one text because that is how the record carries them. Both the
    // sale and the return split them again when queueing. ExtraLine stays empty, so nothing is
    // added twice.
    d.ExtraText = JoinLines(extra);
    d.EventGroupId = r.jobId;
    d.Section = r.ecrSection;
    d.PumpNumber = r.fpNo;
    d.ProductCode = r.productCode;
    d.ProductName = r.productName;
    d.UnitName = "л";
    d.Price = Currency::FromDouble(r.price);
    // Millilitres to litres: 33570 becomes 33.57. The sale path splits this value again, while the
    // return and the prepayment ticket use the millilitres directly.
    d.Quantity = r.ml / 1000.0;
    d.PaymentKind = paymentKind;
    // The larger of the two sums is taken, so a buyer who handed over 1000 for 500 of fuel is
    // recorded with 1000, and an unpaid or underpaid job with the full 500.
    d.Amount = Currency::FromDouble(std::max(r.sum, r.paidSum));
    d.Discount = Currency::FromDouble(r.discount);
    d.ItemType = 1;
    d.PaymentMethod = 4;
    // The buyer named on the receipt, and where its electronic copy goes.
    d.Customer.Name = r.buyer.name;
    // The job has one contact field for two uses, told apart just below: a contact holding '@' is
    // stored as the e-mail, and anything else, an empty one included, as the phone.
    d.Customer.TaxNumber = r.buyer.taxNumber;
    (r.buyer.contact.find('@') != std::string::npos ? d.Customer.Email : d.Customer.Phone) = r.buyer.contact;
    d.Customer.SenderEmail = r.buyer.senderEmail;
    return d;
}

}  // namespace

std::uint8_t TEcr::ReceiptPaymentKind(const pumps::TFuelReceipt& receipt)
{
    // The job names its category where it fixes one (a cash part of a card
    // job, technological receipts); otherwise the payment type's own. The
    // payment type id itself is no payment kind of the register.
    if (receipt.paymentCategory > 0)
        return static_cast<std::uint8_t>(receipt.paymentCategory);
    // Reached when the category is zero or negative, meaning that the job did not fix one.
    return GetReceiptPaymentKind(receipt.paymentKind);
}

std::int32_t TEcr::RegisterFuelSale(const pumps::TFuelReceipt& receipt)
{
    if (!IsPresent())
        return -1;
    // The queueing calls say 0 for nothing queued, but the pump jobs expect -1, so the value is
    // translated here. That covers a zero-price sale turned into a slip while printing is off.
    const std::int32_t tid = RegisterFuelSaleRec(FromJob(receipt, ReceiptPaymentKind(receipt)));
    return tid == 0 ? -1 : tid;
}

std::int32_t TEcr::RegisterFuelReturn(const pumps::TFuelReceipt& receipt)
{
    if (!IsPresent())
        return -1;
    const TFuelReceiptData d = FromJob(receipt, ReceiptPaymentKind(receipt));
    // The volume is split in integers, with no detour through a double: 33570 ml gives 33 and 570.
    const std::int32_t tid = RegisterFuelReturn(d, receipt.ml / 1000, receipt.ml % 1000);
    return tid == 0 ? -1 : tid;
}

std::int32_t TEcr::QueuePrepaymentTicket(const pumps::TFuelReceipt& receipt)
{
    if (!IsPresent())
        return -1;
    const TFuelReceiptData d = FromJob(receipt, ReceiptPaymentKind(receipt));
    // The ticket shows the sum actually paid, not the record's Amount, which may be the larger
    // fuel sum. The volume is handed over in millilitres as it stands.
    const std::int32_t tid =
        PrintFuelTicket(d.PumpNumber, d.ProductCode, d.EventGroupId, d.ProductName, receipt.ml, d.Price,
                        Currency::FromDouble(receipt.paidSum), d.PaymentKind == kPayKindCash, 1, 4, {});
    return tid == 0 ? -1 : tid;
}

// ---- Texts added to receipts ----

TStringList& TEcr::PumpExtraLines(TEcrTransaction& t)
{
    // Changes the transaction's own list and returns a reference to it, so a second call on the
    // same transaction would add the lines again, and the reference lives no longer than the
    // transaction. Without a pump the list is returned as it was.
    if (!t.ExtraLines)
        t.ExtraLines.emplace();
    if (t.PumpNumber <= 0)
        return *t.ExtraLines;
    // Both inserts go to the top, so the order of the two matters: the account line is inserted
    // last and ends up first, followed by the spill line and then the lines that were already
    // there.
    if (t.TechSpill)
        t.ExtraLines->insert(t.ExtraLines->begin(), "Технологич. пролив");
    if (t.AccountData && t.AccountData->Id != -1)
        t.ExtraLines->insert(t.ExtraLines->begin(), AccountLine(*t.AccountData, "Счет"));
    // The cashless mark is put at the bottom, and only for a zero price with payment kind 2 or 5.
    // A receipt with a price does not get it.
    if (t.Price.Raw() == 0 && (t.PaymentKind == 2 || t.PaymentKind == 5))
        t.ExtraLines->push_back("== БЕЗНАЛИЧНЫЙ ЧЕК ==");
    return *t.ExtraLines;
}

void TEcr::AppendConsent(std::string& text, const TCustomerInfo& customer) const
{
    // The consent line appears only when the receipt carries some customer data. It starts on a
    // new line unless the text is still empty.
    if (!CustomerGiven(customer))
        return;
    if (!text.empty())
        text += "\r\n";
    text += "Согласие покупателя на обработку персональных данных получено";
}

void TEcr::AppendCashier(std::string& text) const
{
    // The name is left out when the option forbids operator names or when the register prints the
    // cashier by itself, since it would then appear twice.
    if (core::IsOpt(kOptNoOperatorNames) || (GetCapabilities() & kEcrCapPrintsCashier))
        return;
    core::TCashierRec cashier;
    {
        // The lock covers just the test for an empty cashier list and is released before
        // GetCurrentCashier is called, so that call is made without holding shiftMutex_.
        std::lock_guard guard(shiftMutex_);
        if (cashiers_.empty())
            return;
    }
    GetCurrentCashier(cashier);
    // Trimming removes blank lines at the end of the text, so the name follows directly on the
    // next line. Spaces and breaks at the start of the text go as well.
    if (!text.empty())
        text = rtl::text::Trim(text) + "\r\n";
    text += cashier.Name;
}

std::string TEcr::ShiftInfoText() const
{
    // The lock is held while the whole text is built, so names, number and opening time come from
    // the same state. With no cashiers the first line is dropped. With two it reads "Смена: A,B",
    // and the other two lines follow in either case.
    std::lock_guard guard(shiftMutex_);
    std::string text;
    if (!cashiers_.empty()) {
        text = "Смена: ";
        for (std::size_t i = 0; i < cashiers_.size(); ++i)
            text += (i ? "," : "") + cashiers_[i].Name;
        text += "\r\n";
    }
    text += "Номер смены: " + shiftNumber_ + "\r\n";
    text += "Смена открыта: " + shiftStart_ + "\r\n";
    return text;
}

// ---- Executing ----

void TEcr::ExecuteOp(TEcrTransaction& t)
{
    // The queueing calls have ensured that there is a driver. A driver exception is not caught
    // here, apart from the cash reading when a shift opens: it leaves the method before Complete
    // is reached, so an operation is not reported as done when its driver call threw.
    TEcrDriver& d = *driver_;
    switch (t.Op) {
    case O::EcrOpRegister:
    case O::EcrOpRegAdvance:
        ExecuteSingleSale(t);
        break;
    case O::EcrOpReturn:
        ExecuteSingleReturn(t);
        break;
    case O::EcrOpMultiReg:
        ExecuteMultiSale(t);
        break;
    case O::EcrOpMultiRet:
        ExecuteMultiReturn(t);
        break;
    case O::EcrOpGetTotals:
        ExecuteTotals(t);
        break;
    case O::EcrOpGetCurrentCash: {
        // Old figures are dropped first. Register 0 is the cash in the drawer, and a negative
        // answer means the register cannot tell. ExecuteTotals then works the cash out from the
        // section totals and completes the transaction itself, which is why that branch has no
        // Complete of its own.
        ClearTotals();
        const Currency cash = d.Register(0);
        SetCashInDrawer(cash);
        if (cash.Raw() >= 0) {
            if (services_.eventLog)
                services_.eventLog->LogEcrRegisters();
            Complete(t, R::EorTotalsReceived, nullptr);
        } else {
            ExecuteTotals(t);
        }
        break;
    }
    case O::EcrOpXReport:
        // The sections report goes first, and only if the register supports it and the option asks
        // for it. The Z report follows the same rule on its attended path.
        if ((d.Capabilities() & kEcrCapSectionsReport) && core::IsOpt(kOptSectionsBeforeReports))
            d.SectionsReport();
        d.XReport(ShiftInfoText());
        Complete(t, R::EorOperationComplete, nullptr);
        break;
    case O::EcrOpZReport: {
        // The shift's sales are read before the report, because a Z report closes the shift and
        // the figure would no longer be there afterwards.
        const Currency sales = d.Register(-1);
        {
            std::lock_guard guard(figuresMutex_);
            shiftSalesTotal_ = sales.Raw();
        }
        // Both figures start as unknown, so a driver that does not fill them in leaves that mark
        // and not a zero that looks like a real total.
        Currency shift = Currency::FromRaw(kUnknown), grand = Currency::FromRaw(kUnknown);
        // An unattended station sends the report to the register's buffer, without the sections
        // report or shift text. PrintZReportsFromBuffer is the call that prints buffered reports
        // later. The service is optional, so it is tested before it is called.
        if (services_.isUnattended && services_.isUnattended()) {
            d.ZToBufferEx(shift, grand);
        } else {
            if ((d.Capabilities() & kEcrCapSectionsReport) && core::IsOpt(kOptSectionsBeforeReports))
                d.SectionsReport();
            d.ZReportEx(ShiftInfoText(), shift, grand);
        }
        {
            std::lock_guard guard(figuresMutex_);
            ecrShiftTotal_ = shift.Raw();
            ecrNonResettableTotal_ = grand.Raw();
        }
        Complete(t, R::EorOperationComplete, nullptr);
        break;
    }
    case O::EcrOpDepositCash:
        d.CashIn(t.CashAmount);
        Complete(t, R::EorOperationComplete, nullptr);
        break;
    case O::EcrOpWithdrawCash:
        d.CashOut(t.CashAmount);
        Complete(t, R::EorOperationComplete, nullptr);
        break;
    case O::EcrOpOpenRelay:
        // Registers without this capability get no open-shift command, but the cash reading below
        // is still made and the operation still completes.
        if (d.Capabilities() & kEcrCapOpenShift) {
            d.OpenShift(CurrentCashierRecord());
            cashierSent_.store(true);
        }
        // The drawer figure is set to unknown before it is read. If the reading fails, no sum from
        // the previous shift remains. The failure is logged and does not undo the opening, which
        // has already happened.
        SetCashInDrawer(Currency::FromRaw(kUnknown));
        try {
            SetCashInDrawer(d.Register(0));
        } catch (const std::exception& e) {
            core::Log(core::kLogLevelDefault, "ECR",
                      std::string("Не удалось получить сумму в денежном ящике при открытии смены: ") + e.what());
        }
        Complete(t, R::EorOperationComplete, nullptr);
        break;
    case O::EcrOpSetDateTime:
        d.SetTime(t.DateTime);
        Complete(t, R::EorOperationComplete, nullptr);
        break;
    case O::EcrOpGetDateTime: {
        // The driver is asked before the lock is taken, so readers of the figures do not wait for
        // the device. The time goes both to the shared field and to the transaction.
        const rtl::TDateTime now = d.GetTime();
        {
            std::lock_guard guard(figuresMutex_);
            ecrDateTime_ = now;
        }
        t.DateTime = now;
        Complete(t, R::EorOperationComplete, nullptr);
        break;
    }
    case O::EcrOpContinueCheck:
    case O::EcrOpCancelCheck:
    case O::EcrOpSectionReport:
    case O::EcrOpDuplicateLastCheck:
    case O::EcrOpZReportsFromBuffer: {
        // One driver call each, nothing to read back.
        using TCall = void (TEcrDriver::*)();
        // The last branch catches whatever the tests above do not name, which is now just the
        // buffered Z reports. A new case label added to this group needs its own branch here, or
        // it would print those.
        const TCall call = t.Op == O::EcrOpContinueCheck        ? &TEcrDriver::ContinueCheck
                           : t.Op == O::EcrOpCancelCheck        ? &TEcrDriver::CancelCheck
                           : t.Op == O::EcrOpSectionReport      ? &TEcrDriver::SectionsReport
                           : t.Op == O::EcrOpDuplicateLastCheck ? &TEcrDriver::DuplicateLastCheck
                                                                : &TEcrDriver::ZFromBuffer;
        (d.*call)();
        Complete(t, R::EorOperationComplete, nullptr);
        break;
    }
    case O::EcrOpPrintFuelTicket:
        d.PrintPrepaySlip(t.PumpNumber, t.ItemText, t.QtyWhole * 1000 + t.QtyThousandths, t.Price, t.Amount,
                          t.PaymentKind == kPayKindCash, t.TicketData);
        Complete(t, R::EorTicketPrinted, nullptr);
        break;
    case O::EcrOpPrintNonFiscalDoc:
        d.PrintNonFiscalLines(t.NfTitle, t.DocKind, t.DocLines, t.OmitHeader, {}, {}, {});
        Complete(t, R::EorNonFiscalDocComplete, nullptr);
        break;
    case O::EcrOpPrintQrCode: {
        TNonFiscalDoc doc;
        doc.Title = t.QrTitle;
        doc.QrData = t.TicketData;
        doc.QrParam1 = t.QrParams[0];
        doc.QrParam2 = t.QrParams[1];
        doc.QrParam3 = t.QrParams[2];
        doc.Footer = t.QrFooter;
        d.NonFiscalDoc(doc);
        Complete(t, R::EorOperationComplete, nullptr);
        break;
    }
    case O::EcrOpOpenCashDrawer:
        d.OpenDrawer(t.DrawerIndex);
        break;
    case O::EcrOpGetOfdQueueStatus: {
        auto data = std::make_unique<TEtnOfdQueueStatus>();
        if (d.OfdQueueStatus(data->Status))
            Complete(t, R::EorOfdQueueStatusReceived, std::move(data));
        break;
    }
    case O::EcrOpRegisterNonFiscal:
    case O::EcrOpReturnNonFiscal:
    case O::EcrOpMultiRegNonFiscal:
    case O::EcrOpMultiRetNonFiscal:
        ExecuteNonFiscal(t);
        break;
    case O::EcrOpValidateMarkingCode:
    case O::EcrOpAcceptOrRejectMark: {
        // The driver's check result is attached whether the call succeeded or not, so the receiver
        // can see the details of a refusal. Accepting or rejecting passes just the decision to the
        // driver, not the code.
        auto data = std::make_unique<TEtnValidateOrAcceptOrRejectMark>();
        const bool ok = t.Op == O::EcrOpValidateMarkingCode
                            ? d.CheckMark(t.MarkingCode, t.MarkMode1, t.MarkMode2, data->CheckResult)
                            : d.AcceptMark(t.MarkAccept, data->CheckResult);
        Complete(t, ok ? R::EorOperationComplete : R::EorOperationFailed, std::move(data));
        break;
    }
    case O::EcrOpNoOperation:
        break;
    }
}

void TEcr::ExecuteSingleSale(TEcrTransaction& t)
{
    TEcrDriver& d = *driver_;
    // Printing off does not stop the sale. The flag goes to the driver with the opening
    // parameters, the log notes it, and the receipt is registered and closed as usual.
    const TOpenCheckParams open = OpenParamsOf(t, false, t.TaxSystem, PrintingDisabled());
    if (open.PrintingDisabled)
        LogInfoRecord(kPrintingOffText, t.EventGroupId);
    d.OpenCheck(open);
    TEcrItem item;
    FillItem(item, t);
    // A pump number above zero chooses the pump call. Other sales have item type 0 replaced by 1
    // first.
    if (t.PumpNumber <= 0) {
        if (item.ItemType == 0)
            item.ItemType = 1;
        d.RegSale(item);
    } else {
        item.Discount = t.Discount;
        d.RegPumpSale(t.PumpNumber, item);
    }
    std::string text = t.PumpNumber > 0 ? JoinLines(PumpExtraLines(t)) : std::string();
    Currency tendered = t.Amount;
    const Currency cost = Cost(t.Price, t.Quantity());
    // Makes sure that the sum paid is not below the rounded cost of the item. A larger cash sum is
    // passed on as it is.
    if (cost > RoundMoney(tendered))
        tendered = cost;
    AppendConsent(text, t.Customer);
    AppendCashier(text);
    TCloseCheckParams close;
    close.PaymentKind = t.PaymentKind;
    close.Paid = tendered;
    close.Text = text;
    close.HasExcisable = Excisable(t.ItemType);
    d.CloseCheck(close);
    // The notification is built after the receipt is closed, because it asks the driver for its
    // last fiscal document, which must be this receipt.
    Complete(t, R::EorCheckPrinted, BuildCheckPrinted(t));
}

void TEcr::ExecuteSingleReturn(TEcrTransaction& t)
{
    TEcrDriver& d = *driver_;
    // A return passes its text together with the item, as TextBefore, so the whole text has to be
    // ready before the item is registered. A sale instead hands its text over when closing.
    std::string text = t.ExtraLines ? rtl::text::TrimRight(JoinLines(*t.ExtraLines)) : std::string();
    const bool vat = t.VatFlag && static_cast<std::int64_t>(t.VatRate * 100) >= 0;
    if (t.PumpNumber > 0) {
        // The pump lines are built on a scratch transaction with only the fields that
        // PumpExtraLines reads. Its list starts empty, so the extra lines already in the text are
        // not repeated and the transaction itself is not changed. The result refers into the
        // scratch object and must be used within this block.
        TEcrTransaction copy;
        copy.PumpNumber = t.PumpNumber;
        copy.TechSpill = t.TechSpill;
        copy.AccountData = t.AccountData;
        copy.Price = t.Price;
        copy.PaymentKind = t.PaymentKind;
        const TStringList& pumpLines = PumpExtraLines(copy);
        if (!pumpLines.empty()) {
            if (!text.empty())
                text += "\r\n";
            text += JoinLines(pumpLines);
        }
    }
    AppendConsent(text, t.Customer);
    AppendCashier(text);
    const TOpenCheckParams open = OpenParamsOf(t, true, t.TaxSystem, PrintingDisabled());
    if (open.PrintingDisabled)
        LogInfoRecord(kPrintingOffText, t.EventGroupId);
    d.OpenCheck(open);
    TEcrReturnItem item;
    FillItem(item, t);
    item.PaymentKind = t.PaymentKind;
    item.Discount = t.Discount;
    // Must follow FillItem, which has copied the plain flag. This one is also off for a negative
    // VAT rate.
    item.VatFlag = vat;
    item.TextBefore = text;
    if (t.PumpNumber <= 0) {
        if (item.ItemType == 0)
            item.ItemType = 1;
        d.RegReturn(item);
    } else {
        d.RegPumpReturn(t.PumpNumber, item);
    }
    Complete(t, R::EorCheckPrinted, BuildCheckPrinted(t));
}

void TEcr::ExecuteMultiSale(TEcrTransaction& t)
{
    TEcrDriver& d = *driver_;
    // All wares of a sale share one receipt, opened with the first ware's tax system. Wares of
    // different tax systems are not separated here.
    const TOpenCheckParams open =
        OpenParamsOf(t, false, t.Wares.empty() ? 0 : t.Wares.front().TaxSystem, PrintingDisabled());
    if (open.PrintingDisabled)
        LogInfoRecord(kPrintingOffText, t.EventGroupId);
    d.OpenCheck(open);
    Currency itemsTotal, discountTotal;
    bool excisable = false;
    for (const TEcrWare& w : t.Wares) {
        if (!w.TextBefore.empty())
            d.PrintText(w.TextBefore);
        // Each line is rounded on its own before it is added, so the total matches the sum of the
        // lines: 2 at 100.00 and 1.5 at 40.00 give 200.00 + 60.00 = 260.00.
        itemsTotal += Cost(w.Price, w.Quantity);
        TEcrItem item;
        FillWareItem(item, w, t);
        item.Discount = w.Discount;
        // Must come before the excise test below, because 31 is one of the types that mark the
        // whole receipt as excisable. A single such ware is enough.
        if (w.MarkCodeType == 5)
            item.ItemType = 31;
        if (Excisable(item.ItemType))
            excisable = true;
        d.RegSale(item);
        if (!w.TextAfter.empty())
            d.PrintText(w.TextAfter);
        // The ware's discount is per unit, so 5.00 on 3 units adds 15.00.
        discountTotal += Cost(w.Discount, w.Quantity);
    }
    std::string text = t.MultiExtraText ? JoinLines(*t.MultiExtraText) : std::string();
    // The total is printed only when there are several wares and some discount. With one ware the
    // item's own discount already says the same.
    if (t.Wares.size() > 1 && discountTotal.Raw() > 0) {
        if (!text.empty())
            text += "\r\n";
        text += "Общая скидка =" + FormatMoney(discountTotal);
    }
    // The queued amount was not compared with the cost earlier, so it is raised here if it is
    // below the items' total. Discounts are not taken off for this comparison.
    Currency tendered = t.Amount;
    if (tendered < itemsTotal)
        tendered = itemsTotal;
    AppendConsent(text, t.Customer);
    AppendCashier(text);
    if (!t.Caption.empty() && !t.CaptionText.empty()) {
        d.Reserved3(0, t.Caption, 0, 1);
        d.PrintText(t.Caption + "\r\n" + t.CaptionText);
    }
    TCloseCheckParams close;
    close.PaymentKind = t.PaymentKind;
    close.Paid = tendered;
    close.Text = text;
    close.HasExcisable = excisable;
    d.CloseCheck(close);
    Complete(t, R::EorCheckPrinted, BuildCheckPrinted(t));
}

void TEcr::ExecuteMultiReturn(TEcrTransaction& t)
{
    TEcrDriver& d = *driver_;
    // The text is built once and goes with every item, so each receipt of the return carries the
    // same lines, consent and cashier.
    std::string text = t.MultiExtraText ? JoinLines(*t.MultiExtraText) : std::string();
    AppendConsent(text, t.Customer);
    AppendCashier(text);
    auto note = std::make_unique<TEtnCheckPrinted>();
    note->EcrId = ecrId_;
    note->Tid = t.Tid;
    note->Op = t.Op;
    note->DocTime = rtl::Now();
    note->DocumentNumber = d.DocumentNumber;
    note->TechSpill = t.TechSpill;
    note->PaymentKind = t.PaymentKind;
    if (PrintingDisabled())
        LogInfoRecord(kPrintingOffText, t.EventGroupId);
    // Unlike a sale, a return opens a separate receipt for every ware, each with that ware's tax
    // system. The lines are gathered into one notification, so listeners hear of the whole return
    // once, after the last ware.
    for (TEcrWare& w : t.Wares) {
        // The stored result of the mark check is handed to the driver before the ware's receipt is
        // opened.
        d.MarkCheckResult(w.MarkCode, w.CheckResult);
        d.OpenCheck(OpenParamsOf(t, true, w.TaxSystem, PrintingDisabled()));
        TEcrReturnItem item;
        FillWareItem(item, w, t);
        item.PaymentKind = t.PaymentKind;
        item.TextBefore = text;
        d.RegReturn(item);
        TEtnCheckLine line;
        line.Section = w.Section;
        line.Price = w.Price.ToDouble();
        line.Quantity = w.Quantity;
        line.Amount = Cost(w.Price, w.Quantity).ToDouble();
        line.WareCode = w.Code;
        // A rate of -1 tells the receiver that the line has no VAT, as opposed to a VAT rate of 0.
        line.VatRate = w.VatFlag ? w.VatRate : -1;
        line.ItemType = w.ItemType;
        line.PaymentMethod = w.PaymentMethod;
        note->Lines.push_back(line);
    }
    note->FnNumber = d.FnNumber();
    TFiscalDocInfo info;
    // The driver knows only its last document, which describes the whole return just when there
    // was one ware. With several receipts no single sign or number would fit, so these fields are
    // left alone and the time stays the one taken at the start.
    if (note->Lines.size() == 1 && d.LastFiscalDoc(info)) {
        note->DocTime = info.Time;
        note->FiscalSign = info.FiscalSign;
        note->FiscalDocNumber = info.Number;
    }
    Complete(t, R::EorCheckPrinted, std::move(note));
}

void TEcr::ExecuteTotals(TEcrTransaction& t)
{
    TEcrDriver& d = *driver_;
    ClearTotals();
    std::int64_t totals[64];
    // Bit n-1 of the mask stands for section n: a mask of 5 reads sections 1 and 3 and leaves the
    // other 62 marked unknown without asking the register.
    for (int n = 1; n <= 64; ++n)
        totals[n - 1] = (sections_ >> (n - 1)) & 1u ? d.Register(n).Raw() : kUnknown;
    const std::int64_t sales = d.Register(-1).Raw();
    std::int64_t cash = d.Register(0).Raw();
    // When the register does not report its cash, the positive section totals are added up
    // instead: 150, unknown and 50 give 200. The first positive value resets the negative start to
    // zero. If there is none, the cash stays negative and so remains unknown.
    if (cash < 0) {
        bool first = true;
        for (std::int64_t v : totals)
            if (v > 0) {
                if (first)
                    cash = 0;
                first = false;
                cash += v;
            }
    }
    {
        // All readings are done by now, so the lock is short and readers see sections, sales and
        // cash of the same query together.
        std::lock_guard guard(figuresMutex_);
        for (int i = 0; i < 64; ++i)
            sectionTotals_[i] = totals[i];
        shiftSalesTotal_ = sales;
        cashInDrawer_ = cash;
    }
    if (services_.eventLog)
        services_.eventLog->LogEcrRegisters();
    Complete(t, R::EorTotalsReceived, nullptr);
}

void TEcr::ExecuteNonFiscal(TEcrTransaction& t)
{
    TEcrDriver& d = *driver_;
    const bool isReturn = t.Op == O::EcrOpReturnNonFiscal;
    // Documents with several lines take them from the check copy, and those with a single line use
    // the transaction's own fields. Both close with the queued amount, which is not compared with
    // the lines.
    if (t.Op == O::EcrOpMultiRegNonFiscal || t.Op == O::EcrOpMultiRetNonFiscal) {
        d.OpenNonFiscalCheck(false, t.NfTitle, t.NfNumber);
        if (t.CheckCopy)
            for (std::size_t i = 0; i < t.CheckCopy->Count(); ++i) {
                const TCheckCopyDetail& line = t.CheckCopy->GetDetail(i);
                if (t.Op == O::EcrOpMultiRegNonFiscal)
                    d.RegNfSale(line.Section, line.WareName, Currency::FromRaw(line.Price), line.Quantity,
                                Currency::FromRaw(line.Amount));
                else
                    d.RegNfReturn(line.Section, line.WareName, Currency::FromRaw(line.Price), line.Quantity,
                                  Currency::FromRaw(line.Amount));
            }
        d.CloseNonFiscalCheck(t.NfAmount);
        Complete(t, R::EorNonFiscalReceiptPrinted, nullptr);
        return;
    }
    d.OpenNonFiscalCheck(isReturn, t.NfTitle, t.NfNumber);
    // A pump number above zero chooses the pump variants, which take the pump number in addition
    // to the same item data.
    if (t.PumpNumber <= 0) {
        if (isReturn)
            d.RegNfReturn(t.Section, t.ItemText, t.Price, t.NfQuantity, t.NfAmount);
        else
            d.RegNfSale(t.Section, t.ItemText, t.Price, t.NfQuantity, t.NfAmount);
    } else {
        if (isReturn)
            d.RegPumpNfReturn(t.Section, t.PumpNumber, t.ItemText, t.Price, t.NfQuantity, t.NfAmount);
        else
            d.RegPumpNfSale(t.Section, t.PumpNumber, t.ItemText, t.Price, t.NfQuantity, t.NfAmount);
    }
    d.CloseNonFiscalCheck(t.NfAmount);
    Complete(t, R::EorNonFiscalReceiptPrinted, nullptr);
}

std::unique_ptr<TEtnCheckPrinted> TEcr::BuildCheckPrinted(const TEcrTransaction& t)
{
    TEcrDriver& d = *driver_;
    auto n = std::make_unique<TEtnCheckPrinted>();
    n->EcrId = ecrId_;
    n->Tid = t.Tid;
    n->Op = t.Op;
    n->DocTime = rtl::Now();
    n->DocumentNumber = d.DocumentNumber;
    n->TechSpill = t.TechSpill;
    n->PaymentKind = t.PaymentKind;
    n->TaxSystem = t.TaxSystem;
    n->AgentSign = t.AgentSign;
    n->SupplierName = t.SupplierName;
    n->SupplierInn = t.SupplierInn;
    n->SupplierPhone = t.SupplierPhone;
    if (t.Op == O::EcrOpRegister || t.Op == O::EcrOpReturn || t.Op == O::EcrOpRegAdvance) {
        TEtnCheckLine line;
        line.Section = t.Section;
        line.Price = t.Price.ToDouble();
        // Puts the two integer parts together again: 12 and 500 give 12500 / 1000 = 12.5.
        line.Quantity = (t.QtyWhole * 1000 + t.QtyThousandths) / 1000.0;
        line.Amount = t.Amount.ToDouble();
        line.PumpNumber = t.PumpNumber;
        // The transaction has one code field for two kinds of goods. With a pump it is reported as
        // a product code, and with pump number 0 as a ware code, so the receiver finds the other
        // one zero.
        line.ProductCode = t.PumpNumber > 0 ? t.Code : 0;
        line.WareCode = t.PumpNumber == 0 ? t.Code : 0;
        line.VatRate = t.VatFlag ? t.VatRate : -1;
        line.ItemType = t.ItemType;
        line.PaymentMethod = t.PaymentMethod;
        n->Lines.push_back(line);
    } else if (t.Op == O::EcrOpMultiReg || t.Op == O::EcrOpMultiRet) {
        for (const TEcrWare& w : t.Wares) {
            TEtnCheckLine line;
            line.Section = w.Section;
            line.Price = w.Price.ToDouble();
            line.Quantity = w.Quantity;
            line.Amount = Cost(w.Price, w.Quantity).ToDouble();
            line.WareCode = w.Code;
            line.VatRate = w.VatFlag ? w.VatRate : -1;
            line.ItemType = w.ItemType;
            line.PaymentMethod = w.PaymentMethod;
            n->Lines.push_back(line);
        }
    }
    n->FnNumber = d.FnNumber();
    n->DocTime = rtl::Now();
    TFiscalDocInfo info;
    // The register's own time replaces the station clock when the driver can name its last
    // document. If it cannot, or there are no lines, the clock time stays and the fiscal sign and
    // number are not set.
    if (!n->Lines.empty() && d.LastFiscalDoc(info)) {
        n->DocTime = info.Time;
        n->FiscalSign = info.FiscalSign;
        n->FiscalDocNumber = info.Number;
    }
    return n;
}

// ---- Demo register rebuild ----

void TEcr::FillDemoEcr()
{
    // Does nothing for a real register: the cast gives null for any other driver type and also
    // when there is no driver. The totals rebuilt here are written to the demo driver alone.
    auto* demo = dynamic_cast<TDemoEcrDriver*>(driver_.get());
    db::IDeskConnection* database = services_.database;
    if (!demo || !database)
        return;
    const std::string ws = std::to_string(services_.wsid);
    // Empty and NULL database values count as zero, so unfilled sums do not break the rebuild.
    auto money = [](const rtl::Variant& v) {
        return v.IsEmpty() || v.IsNull() ? Currency() : rtl::VarToCurrency(v);
    };
    Currency startingCash;
    {
        const db::TDeskRows rows = database->Query("SELECT InitialCashRemainder FROM Relay WHERE WSID=" + ws);
        if (!rows.Rows.empty())
            startingCash = money(rows.Rows.front().front());
    }
    // The reset must come before the additions below, which build on it. The drawer starts with
    // the shift's initial cash, or with zero if the station has no shift row.
    demo->ResetShiftTotals(startingCash);
    // Payment types from 65536 to 131072, both ends included, are left out by the query. The
    // remaining rows carry the pump's two sections, so no further lookup is needed for each sale.
    const db::TDeskRows sales = database->Query(
        "select output.PumpNo, pumps.EcrSection, pumps.CashlessEcrSection, Amount, Cost, PaymentType from Output "
        "join pumps on "
        "output.pumpno=pumps.pumpno where WSID=" +
        ws + " and (PaymentType < 65536 or PaymentType > 131072)");
    const bool cashless = core::IsOpt(kOptCashlessReceipts);
    for (const auto& row : sales.Rows) {
        Currency cost = RoundMoney(money(row[4]));
        const std::int32_t paymentType = rtl::VarToInt(row[5]);
        const bool cash = data::IsCashPaymentType(paymentType);
        std::int32_t section = row[1].IsNull() ? 0 : rtl::VarToInt(row[1]);
        // Cashless sales count only when the option for cashless receipts is on. Payment types
        // reported as non-fiscal are still passed to their section, but with a sum of zero.
        if (!cash) {
            if (!cashless)
                continue;
            if (services_.isNonFiscalPaymentType && services_.isNonFiscalPaymentType(paymentType))
                cost = Currency();
            const std::int32_t cashlessSection = row[2].IsNull() ? 0 : rtl::VarToInt(row[2]);
            // A cashless section of zero or NULL means that none is set up, and the pump's
            // ordinary section is used. With sections 1 and 4 a cash sale goes to 1 and a cashless
            // one to 4.
            if (cashlessSection != 0)
                section = cashlessSection;
        }
        demo->AddToSection(section, cash, cost);
    }
    const db::TDeskRows moves = database->Query(
        "SELECT CashToBank, InternalCollection, OtherOutcoming, OtherIncoming FROM Relay WHERE WSID=" + ws);
    if (!moves.Rows.empty()) {
        const auto& row = moves.Rows.front();
        // The column order of the query matters here: the first three are money taken out and go
        // in as the first argument, and the fourth is money put in and goes in as the second.
        for (int i = 0; i < 3; ++i)
            demo->AddCashMovements(money(row[i]), Currency());
        demo->AddCashMovements(Currency(), money(row[3]));
    }
}

}  // namespace devices
