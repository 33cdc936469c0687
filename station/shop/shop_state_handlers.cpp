/*
 * Finishes a shop sale or return by moving stock, debiting a statement account and registering
 * fiscal receipts, with a way to undo each. Proceed receives the ware lines and keeps what
 * Rollback later works from, so Rollback relies on an earlier Proceed. The stock and account steps
 * finish inside the call through RunStep. The receipt step spreads the discount over the lines,
 * hands them to the register and stays unfinished until HandleEcrEvent gets the event with the
 * stored transaction id. The steps share one Bill, where the receipt step leaves its outcome, and
 * one context of services, many of them optional. The free functions do the money arithmetic and
 * build the register's and terminals' records.
 */
#include "station/shop/shop_state_handlers.h"

#include <cmath>
#include <exception>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/convert/utils_text.h"
#include "platform/rtl/text.h"
#include "core/base/money/marking_codes.h"
#include "data/events/event_log.h"
#include "devices/station/fiscal/ecr_transaction.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "station/cards/card_payment_types.h"
#include "station/shop/shop_open_sales.h"

namespace station {

namespace {

constexpr const char* kTag = "SHOP";
constexpr std::int32_t kLnrPaymentId = -2;

// Formats an amount with two decimals for the refusal message of the account step, for example
// 12.5 as "12.50".
std::string MoneyText(rtl::Currency value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value.ToDouble());
    return buffer;
}

}  // namespace

// The line's discount value has two meanings: kind 1 takes it off the unit price, kind 2 uses it
// as the unit price itself. With amount 2, price 50 and value 5, kind 1 gives 90, kind 2 gives 10
// and any other kind gives 100. Rounding is done once, on the whole line.
rtl::Currency DiscountedLineCost(const data::TWareRecord& line)
{
    const double price = line.Price.ToDouble();
    switch (line.LineDiscountKind) {
    case 1: return RoundMoney(line.Amount * (price - line.LineDiscountValue));
    case 2: return RoundMoney(line.Amount * line.LineDiscountValue);
    default: return RoundMoney(line.Amount * price);
    }
}

devices::TEcrWare ReceiptEcrWare(const data::TWareRecord& line, rtl::Currency discountedCost, bool withPrices)
{
    devices::TEcrWare w;
    w.Code = line.Code;
    w.Text = line.Name;
    w.UnitName = line.UnitsName;
    w.TaxSystem = line.TaxSystem;
    w.Section = line.EcrSection;
    w.Quantity = line.Amount;
    w.VatFlag = line.HasVat;
    w.VatRate = line.VatRate;
    w.ItemType = static_cast<std::uint8_t>(line.EcrItemType);
    w.PaymentMethod = 4;
    w.MarkCodeType = line.MarkTypeCode;
    w.MarkCode = line.Mark;
    w.AgentSign = static_cast<std::uint8_t>(line.AgentAttribute);
    w.CheckResult = line.Tag2106Value;
    // The unit price comes from a division by the quantity, so a line with zero quantity keeps its
    // default price and discount.
    if (withPrices && line.Amount != 0) {
        // The register sums price x quantity into the receipt's total, so
        // the price is the one paid; the discount beside it is only shown.
        w.Price = rtl::Currency::FromDouble(discountedCost.ToDouble() / line.Amount);
        // A zero OrigPrice counts as not set and Price stands in for it. With amount 2, price 50,
        // no OrigPrice and a discounted cost of 90, the register gets price 45 and discount 5.
        w.Discount = (line.OrigPrice.Raw() != 0 ? line.OrigPrice : line.Price) - w.Price;
    }
    return w;
}

void TShopSaleContext::ShowError(const std::string& text, const std::string& caption) const
{
    if (showError)
        showError(text, caption);
    else
        core::ShowError(text, caption);
}

bool TShopSaleContext::Confirm(const std::string& text, const std::string& caption) const
{
    return confirm ? confirm(text, caption) : core::Confirm(text, caption);
}

bool IsCashDomainPayment(std::int32_t paymentType)
{
    return TPaymentDesc::IsCashKind(paymentType);
}

// Raw values count ten-thousandths, hence the second factor of 100: 0.125 becomes 12.5, rounds to
// 13 hundredths and is stored as raw 1300.
rtl::Currency RoundMoney(double x)
{
    return rtl::Currency::FromRaw(static_cast<std::int64_t>(std::llround(x * 100.0)) * 100);
}

std::int64_t Qty1000(double quantity)
{
    return static_cast<std::int64_t>(std::llround(quantity * 1000.0));
}

// Rounds the share of every line but the last and gives the last one the remainder. Sums 10, 10,
// 10 with discount 1 give 0.33, 0.33 and 0.34. A negative discount works the same way and gives
// negative shares.
std::vector<rtl::Currency> DistributeDiscount(const std::vector<rtl::Currency>& sums, rtl::Currency discount)
{
    std::vector<rtl::Currency> shares(sums.size());
    // Without this exit, shares.back() below would be called on an empty vector.
    if (sums.empty())
        return shares;
    std::int64_t total = 0;
    for (const rtl::Currency& s : sums)
        total += s.Raw();
    rtl::Currency given;
    for (std::size_t i = 0; i + 1 < sums.size(); ++i) {
        // The cast keeps the ratio from being an integer division, which would cut nearly every
        // share to zero. When all sums add up to zero there is no proportion to follow, and the
        // whole discount falls to the last line.
        const double part = total == 0 ? 0.0 : discount.ToDouble() * (static_cast<double>(sums[i].Raw()) / total);
        shares[i] = RoundMoney(part);
        given += shares[i];
    }
    shares.back() = discount - given;
    return shares;
}

// ---- The base ----

TShopStateHandler::TShopStateHandler(TBillInfo& bill, const TShopSaleContext& context, TShopStateHandler* prev)
    : Bill(bill), Prev(prev), context_(context)
{
    // Only the previous step is changed here. This step's own Next stays null until another step
    // is constructed with it as prev.
    if (prev)
        prev->Next = this;
}

// State reaches finished after a failure too, because GetErrorText picks its message by the
// finished state together with Ok. An exception from the work does not travel on to the caller: it
// is logged, shown and turned into Ok = false.
void TShopStateHandler::RunStep(std::uint8_t running, std::uint8_t finished, const std::function<bool()>& work)
{
    State = running;
    try {
        Ok = work();
    } catch (const std::exception& e) {
        ReportError(&e);
        Ok = false;
    }
    State = finished;
}

// A null error is allowed and gives the generic "unknown error" text.
void TShopStateHandler::ReportError(const std::exception* error) const
{
    const std::string text =
        error ? "Ошибка в магазине: " + std::string(error->what()) : std::string("Магазин: неизвестная ошибка");
    core::Log(core::kLogLevelLog, kTag, text);
    context_.ShowError(text, "Ошибка");
}

void TShopStateHandler::LogCalled(const std::string& name) const
{
    core::Log(core::kLogLevelFullLog, kTag, name + " called");
}

void TShopStateHandler::LogInfo(const std::string& text) const
{
    core::Log(core::kLogLevelLog, kTag, text);
}

// ---- The stock step ----

bool TQuantityChangerStateHandler::ChangeQuantities(bool rollback)
{
    // Out of stock when a sale goes forward or a return is undone.
    const double sign = (Bill.IsSale() != rollback) ? -1.0 : 1.0;
    // All lines travel in one operation, so the stock change is asked for once per call, whatever
    // the number of lines.
    data::TWareOp op(data::wokQuantityChange, data::WareOpFlag(data::wofQuantity));
    data::TShopStorage* storage = context_.storage;
    const bool bundles = storage && storage->UsesFB();
    for (const data::TWareRecord& line : lines_) {
        data::TWareForOp& w = op.Add();
        w.code = line.Code;
        w.quantity = sign * line.Amount;
        // A bundle moves its own quantity and also that of its components, which are marked as
        // such. Selling 3 bundles that hold 2 of an item adds -3 for the bundle and -6 for the
        // item.
        if (bundles && line.WareType == 2) {
            for (const auto& [code, item] : storage->SelectBundlingItem(line.Code)) {
                data::TWareForOp& c = op.Add();
                c.code = code;
                c.quantity = sign * line.Amount * item.amountInBundling;
                c.component = true;
            }
        }
    }
    data::TWareOpResult result;
    // Exceptions are turned into an error text here, before RunStep could see them, so that the
    // operator gets one message saying whether the stock update or its restoration failed.
    try {
        if (context_.mainComputer) {
            if (!storage)
                throw std::runtime_error("Модуль работы с товарами не проинициализирован");
            result = storage->Perform(op, context_.wsid);
            // The storage is asked for a message only when the result brought none, so a more
            // specific text is kept.
            if (!result.ok && result.errorText.empty())
                result.errorText = storage->GetErrorMsg(result);
        } else if (!context_.mainWareOps) {
            // An auxiliary workstation without a link fails the step and never changes stock on
            // its own.
            result.ok = false;
            result.errorText = "Нет связи с главным компьютером";
        } else if (!context_.mainWareOps->PerformOnMain(op, result)) {
            result.ok = false;
            if (result.errorText.empty())
                result.errorText = "Нет связи с главным компьютером";
        }
    } catch (const std::exception& e) {
        result.ok = false;
        result.errorText = e.what();
    }
    if (!result.ok)
        context_.ShowError(std::string(rollback ? "Не удалось восстановить остатки товара: "
                                                : "Не удалось обновить остатки товара: ") +
                               result.errorText,
                           "Ошибка");
    // The sale is open from its stock change to its recording; the stock
    // given back closes it.
    if (result.ok && context_.openSales) {
        if (rollback)
            context_.openSales->End();
        else
            context_.openSales->Begin(op.lines, rtl::Now());
    }
    return result.ok;
}

void TQuantityChangerStateHandler::Proceed(const data::TWareRecords& lines)
{
    LogCalled("TQuantityChangerStateHandler.Proceed");
    // Kept so that Rollback, which gets no lines, moves back the same quantities.
    lines_ = lines;
    RunStep(Proceeding, Proceeded, [this] { return ChangeQuantities(false); });
    // The order is marked as processed only after the stock has moved. A failed update is reported
    // but leaves Ok true, since failing the step here would invite a retry that moves the stock a
    // second time.
    if (Ok && context_.shopOrderId >= 0 && context_.storage) {
        try {
            context_.storage->ExecSQL("UPDATE ShopOrders SET Total = ?, ProcessedTime = ? WHERE Id = ?",
                                      {rtl::Variant(context_.orderTotal.ToDouble()),
                                       rtl::Variant(context_.storage->DateTimeToSQL(rtl::Now())),
                                       rtl::Variant(context_.shopOrderId)});
        } catch (const std::exception& e) {
            ReportError(&e);
        }
    }
}

void TQuantityChangerStateHandler::Rollback()
{
    LogCalled("TQuantityChangerStateHandler.Rollback");
    RunStep(RollingBack, RolledBack, [this] { return ChangeQuantities(true); });
}

// Does no outside work; Ok is set so that GetErrorText stays empty for a cancelled step.
void TQuantityChangerStateHandler::Cancel()
{
    LogCalled("TQuantityChangerStateHandler.Cancell");
    Ok = true;
    State = Cancelled;
}

// Has a text only for a finished step that failed; running, cancelled and untouched states give an
// empty string.
std::string TQuantityChangerStateHandler::GetErrorText() const
{
    if (Ok)
        return {};
    if (State == Proceeded)
        return "Ошибка обновления остатков";
    if (State == RolledBack)
        return "Ошибка восстановления остатков";
    return {};
}

// ---- The statement step ----

bool TListPaymentStateHandler::DebitAccount(bool rollback)
{
    // Positive debits, negative refunds. A sale going forward and a return being undone both give
    // +1; a return going forward and a sale being undone both give -1.
    const double sign = (Bill.IsReturn ? -1.0 : 1.0) * (rollback ? -1.0 : 1.0);
    // The amounts get their sign on a copy. Changing lines_ itself would flip them again on the
    // next retry or rollback.
    data::TWareRecords wares = lines_;
    rtl::Currency sum;
    for (data::TWareRecord& w : wares) {
        w.Amount *= sign;
        sum += rtl::Currency::FromDouble(w.Cost);
    }
    // The client's discount on the receipt sum comes off the receipt; the
    // account pays what the receipt asks, not the lines before it.
    if (Bill.DiscountSum.Raw() > 0 && Bill.DiscountSum < sum)
        sum -= Bill.DiscountSum;
    // The sign is applied last because the discount test above expects a positive sum. Lines
    // costing 100 and 50 with a discount of 10 give 140 for a sale and -140 for its refund.
    if (sign < 0)
        sum = -sum;
    // Refunds pass the same check as debits, with a negative sum, so a rollback can be refused as
    // well.
    if (account_.CanDebitWares(wares, sum)) {
        account_.DebitWares(wares, Bill.WaybillNumber, sum);
        return true;
    }
    // Must be asked straight after the refusal, because it explains the latest CanDebitWares call.
    if (account_.CreditExceeded())
        context_.ShowError("Продажа товаров по счёту невозможна ввиду превышения величины кредита", "Ошибка");
    else
        context_.ShowError("Продажа товаров по счёту невозможна: на счету лишь " + MoneyText(account_.AvailableSum()),
                           "Ошибка");
    return false;
}

void TListPaymentStateHandler::Proceed(const data::TWareRecords& lines)
{
    LogCalled("TListPaymentStateHandler.Proceed");
    // Rollback rebuilds the opposite debit from these lines.
    lines_ = lines;
    RunStep(Proceeding, Proceeded, [this] { return DebitAccount(false); });
}

void TListPaymentStateHandler::Rollback()
{
    LogCalled("TListPaymentStateHandler.Rollback");
    RunStep(RollingBack, RolledBack, [this] { return DebitAccount(true); });
}

void TListPaymentStateHandler::Cancel()
{
    LogCalled("TListPaymentStateHandler.Cancel");
    Ok = true;
    State = Cancelled;
}

std::string TListPaymentStateHandler::GetErrorText() const
{
    if (Ok)
        return {};
    if (State == Proceeded)
        return "Ошибка дебетования счёта";
    if (State == RolledBack)
        return "Ошибка восстановления счёта";
    return {};
}

// ---- The receipt step ----

TReceiptStateHandler::TReceiptStateHandler(TBillInfo& bill, const TShopSaleContext& context, std::int32_t principalId,
                                           std::uint8_t agentAttribute, std::int32_t index, TShopStateHandler* prev,
                                           rtl::Currency cashGiven, std::uint8_t taxSystem)
    : TShopStateHandler(bill, context, prev),
      taxSystem_(taxSystem),
      cashGiven_(cashGiven),
      index_(index),
      agentAttribute_(agentAttribute),
      principalId_(principalId)
{
    // The principal is looked up once, at construction, so retries use the same data. It is reset
    // when the lookup answers false, in case the callback had filled part of it.
    if (!context_.contractor || !context_.contractor(principalId_, principal_))
        principal_ = TContractor{};
}

namespace {

// The principal's INN and phone as the register may print them: a value
// that fails its check is left out, with a note naming the ware.
struct TPrintedPrincipal {
    std::string name, inn, phone;
};

// Failed checks do not stop the receipt: the value stays empty and printing goes on without it.
// The name is passed on unchecked.
TPrintedPrincipal PrintedPrincipal(const TContractor& principal, const std::string& wareName,
                                   data::TEventLog* eventLog)
{
    // Each note goes to the program log and, when the workstation has an event log, there as an
    // audit alarm too.
    const auto note = [eventLog](const std::string& text) {
        core::Log(core::kLogLevelLog, "SHOP", text);
        if (eventLog)
            eventLog->LogAuditAlarm(text);
    };
    TPrintedPrincipal p;
    p.name = principal.name;
    std::string error;
    if (core::CheckINN(principal.inn, error, true))
        p.inn = principal.inn;
    else
        note("Для товара " + wareName + " неверно задан ИНН поставщика агента. Печать ИНН  в чеке пропущена");
    std::string phone = principal.phones;
    if (core::utils::NormalizePhoneNumber(phone, true))
        p.phone = phone;
    else
        note("Для товара " + wareName +
             " неверно задан телефон поставщика агента. Печать телефона в чеке пропущена");
    return p;
}

}  // namespace

// Prices all lines, picks those of this receipt and registers them. It ends in one of three ways:
// waiting for the register (Proceeding), done without printing (Proceeded, Ok) or failed
// (Proceeded, not Ok).
void TReceiptStateHandler::Proceed(const data::TWareRecords& lines)
{
    LogCalled("TEcrCheckStateHandler.Proceed");
    // A retry calls Proceed again, and lines left from the previous attempt would otherwise be
    // doubled.
    receiptLines_.clear();
    try {
        devices::TEcr* ecr = context_.ecr;
        const bool nonFiscal = context_.isNonFiscalPaymentType && context_.isNonFiscalPaymentType(Bill.PaymentType);
        const rtl::Currency discount = nonFiscal ? rtl::Currency() : Bill.DiscountSum;
        const rtl::Currency cashGiven = nonFiscal ? rtl::Currency() : cashGiven_;

        // Each line's sum after its own and its share of the receipt's
        // discount.
        std::vector<rtl::Currency> full, discounted;
        rtl::Currency lineDiscounts;
        for (const data::TWareRecord& line : lines) {
            full.push_back(RoundMoney(line.Amount * line.Price.ToDouble()));
            discounted.push_back(DiscountedLineCost(line));
            lineDiscounts += full.back() - discounted.back();
        }
        // Bill.DiscountSum covers the lines' own discounts as well, so only the difference is
        // spread. For lines of 100 and 50, 5 off the first and DiscountSum 20, rest is 15: the
        // shares 9.83 and 5.17 turn 95 and 50 into 85.17 and 44.83, together 130. If the lines
        // carry more than DiscountSum, rest is negative and their sums go up.
        rtl::Currency rest = discount - lineDiscounts;
        if (rest.Raw() != 0) {
            // Spread whatever the register would otherwise get as one
            // receipt discount: the lines then carry it and their printed
            // sums match what the sale rows record.
            const std::vector<rtl::Currency> shares = DistributeDiscount(discounted, rest);
            for (std::size_t i = 0; i < discounted.size(); ++i)
                discounted[i] -= shares[i];
            rest = rtl::Currency();
        }

        // Positions are collected instead of records because discounted runs parallel to lines and
        // is read by the same index later.
        std::vector<std::size_t> chosen;
        const bool splits = ecr && ecr->IsPresent() && ecr->Driver() && ecr->Driver()->SplitsChecks();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const data::TWareRecord& line = lines[i];
            if (Bill.IsReturn) {
                // index_ counts from 1: a return step with index 1 prints lines[0].
                if (static_cast<std::int32_t>(i) + 1 == index_)
                    chosen.push_back(i);
            } else if (splits) {
                // All three must match, so a line goes to the receipt of its own tax system, agent
                // attribute and principal.
                if (line.TaxSystem == taxSystem_ && line.AgentAttribute == agentAttribute_ &&
                    line.AgentOwnerContractorID == principalId_)
                    chosen.push_back(i);
            } else {
                chosen.push_back(i);
            }
        }
        for (std::size_t i : chosen)
            receiptLines_.push_back(lines[i]);

        const bool fiscal = !nonFiscal;
        if (ecr && ecr->IsPresent() && fiscal && !skipPrinting_) {
            if (Bill.IsReturn) {
                // Starting from "not empty" keeps a receipt without lines from counting as fully
                // paid by bonuses. One line without the flag clears it for the whole receipt.
                bool allBonus = !receiptLines_.empty(), allSection = !receiptLines_.empty();
                for (const data::TWareRecord& l : receiptLines_) {
                    allBonus = allBonus && l.PaidFullyByBonuses;
                    allSection = allSection && l.FullBonusSection;
                }
                Bill.PaidFullyByBonuses = allBonus;
                Bill.FullBonusSection = allSection;
            }
            const std::uint8_t paymentKind = ecr->GetReceiptPaymentKind(Bill.PaymentType);
            std::vector<devices::TEcrWare> wares;
            const bool withPrices = IsCashDomainPayment(Bill.PaymentType) || fiscal;
            TPrintedPrincipal receiptPrincipal;
            // The principal is the same for all lines of the step; it is checked per line so that
            // a note can name the ware. The last result therefore also serves as the receipt's own
            // principal.
            for (std::size_t i : chosen) {
                wares.push_back(ReceiptEcrWare(lines[i], discounted[i], withPrices));
                const TPrintedPrincipal p = PrintedPrincipal(principal_, lines[i].Name, context_.eventLog);
                wares.back().SupplierName = p.name;
                wares.back().SupplierInn = p.inn;
                wares.back().SupplierPhone = p.phone;
                receiptPrincipal = p;
            }
            std::vector<std::string> extra;
            if (!Bill.CardNumber.empty())
                extra.push_back("Карта № " + Bill.CardNumber);
            if (context_.account && !Bill.WaybillNumber.empty())
                extra.push_back("Пут.лист: " + Bill.WaybillNumber);
            for (const std::string& text : context_.advertisingTexts) {
                std::size_t start = 0;
                // Breaks a text at CR, LF or CR LF and drops empty pieces: "A\r\n\r\nB" gives "A"
                // and "B". After the last piece start lands beyond the text's size, which ends the
                // loop.
                while (start <= text.size()) {
                    std::size_t end = text.find_first_of("\r\n", start);
                    if (end == std::string::npos)
                        end = text.size();
                    if (end > start)
                        extra.push_back(text.substr(start, end - start));
                    start = end + 1;
                    // Steps over the LF of a CR LF pair, so the pair counts as one break.
                    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
                        ++start;
                }
            }
            if (context_.receiptPlugins) {
                std::vector<TShopSaleContext::TPluginReceiptLine> seen;
                // The plug-ins see only the lines of this receipt, with the sums after the spread
                // discount.
                for (std::size_t i : chosen) {
                    const data::TWareRecord& l = lines[i];
                    TShopSaleContext::TPluginReceiptLine p;
                    p.wareCode = l.Code;
                    p.quantity = l.Amount;
                    p.unitPrice = (l.OrigPrice.Raw() != 0 ? l.OrigPrice : l.Price).ToDouble();
                    p.amount = discounted[i].ToDouble();
                    seen.push_back(p);
                }
                const std::string said =
                    context_.receiptPlugins(Bill.IsReturn, Bill.PaymentType, cashGiven.ToDouble(), seen);
                for (const std::string& line : rtl::text::Split(said, '\n')) {
                    // The plug-ins end lines with CR LF while the split is at LF, so a trailing CR
                    // is removed before the test for an empty line.
                    std::string text = line;
                    if (!text.empty() && text.back() == '\r')
                        text.pop_back();
                    if (!text.empty())
                        extra.push_back(text);
                }
            }
            std::optional<devices::TStringList> extraLines;
            if (!extra.empty())
                extraLines = devices::TStringList(extra.begin(), extra.end());
            core::TAccountDataRec accountInfo;
            // A copy, so that the account's client name and INN replace the bill's customer on
            // this receipt without changing Bill.
            devices::TCustomerInfo customer = Bill.Customer;
            if (context_.account) {
                customer.Name = context_.account->ClientName();
                customer.TaxNumber = context_.account->ClientInn();
                accountInfo.Id = context_.account->Number();
                accountInfo.Name = context_.account->Name();
            }
            const core::TAccountDataRec* account = context_.account ? &accountInfo : nullptr;
            // Must come before wares is moved into the register call below. Rollback builds the
            // opposite receipt from this copy and the payment kind.
            printedWares_ = wares;
            printedPaymentKind_ = paymentKind;
            std::int32_t tid = 0;
            if (Bill.IsReturn)
                tid = ecr->RegisterWareReturn(std::move(wares), paymentKind, account, std::move(extraLines), "", "",
                                              &customer, 4, agentAttribute_, receiptPrincipal.name,
                                              receiptPrincipal.inn, receiptPrincipal.phone);
            else
                tid = ecr->RegisterWareSale(std::move(wares), paymentKind, cashGiven, account, std::move(extraLines),
                                            "", "", &customer, 4, agentAttribute_, receiptPrincipal.name,
                                            receiptPrincipal.inn, receiptPrincipal.phone);
            ecr->Log("waresell: Reg/RetMultiple tid:" + std::to_string(tid));
            // A zero id means that the register took no receipt. The throw leads to the catch
            // below, which ends the step as failed and lets the operator retry.
            if (tid == 0)
                throw std::runtime_error("ККМ не приняла чек");
            ecrTranId_ = tid;
            // Noted before the register can print it: a start after a kill
            // asks the register's records whether it did.
            if (context_.openSales)
                context_.openSales->NoteReceipt(tid);
            if (context_.startWatchdog)
                context_.startWatchdog(tid);
            // Acceptance is not yet a printed receipt: the step stays active with Ok false until
            // HandleEcrEvent sees this transaction.
            State = Proceeding;
            Ok = false;
            return;
        }
        if (!ecr || !ecr->IsPresent())
            LogInfo("Check wasn't printed because ecr is not available");
        else if (skipPrinting_)
            LogInfo("Check wasn't printed because ECR error occured & skipping is available");
        else
            LogInfo("Check wasn't printed because PrintCashlessChecks option was disabled");
        // Not printing counts as success, so the chain goes on. Bill.ReceiptPrinted records that
        // there is no receipt, and printed_ is not set here.
        Bill.ReceiptPrinted = false;
        Ok = true;
        State = Proceeded;
    } catch (const std::exception& e) {
        Ok = false;
        State = Proceeded;
        ReportError(&e);
    }
}

rtl::IntfPtr<terminals::IReceiptData> TerminalReceiptOf(const devices::TEcrEvent& event,
                                                        const devices::TEtnCheckPrinted& printed,
                                                        std::uint8_t agentAttribute)
{
    auto positions = terminals::TReceiptFactory::NewReceiptPositionList();
    for (const devices::TEtnCheckLine& l : printed.Lines) {
        // A line without a positive ware code is passed on by its product code, with the flag
        // telling the terminal which of the two it got.
        const bool ware = l.WareCode > 0;
        positions->Add(terminals::TReceiptFactory::NewReceiptPosition(ware, ware ? l.WareCode : l.ProductCode,
                                                                      l.Quantity, l.Price, l.Amount, l.VatRate,
                                                                      l.Section, l.ItemType));
    }
    // The numbers the pumps hand their terminals: the document, the fiscal
    // document and the fiscal sign.
    std::int32_t tid = 0;
    bool done = false;
    std::int32_t numbers[4] = {0, 0, 0, 0};
    // Called for the four numbers; tid and done are filled because the function requires them and
    // are not used further.
    devices::ReceiptEventForPumps(event, tid, done, numbers);
    using core::TEcrOperation;
    // These two operations give kind 1; any other operation gives kind 2.
    const bool sale = printed.Op == TEcrOperation::EcrOpRegister || printed.Op == TEcrOperation::EcrOpMultiReg;
    return terminals::TReceiptFactory::NewReceiptData(sale ? 1 : 2, 0, printed.DocTime,
                                                      devices::TotalOfPrintedCheck(&printed), agentAttribute,
                                                      positions, numbers[0], numbers[1], numbers[2], numbers[3]);
}

bool TReceiptStateHandler::HandleEcrEvent(const devices::TEcrEvent& event)
{
    LogCalled("TEcrCheckStateHandler.HandleEcrEvent");
    const bool success = devices::IsEcrEventSuccess(event);
    if (context_.ecr)
        context_.ecr->Log("waresell: TReceiptStateHandler.HandleEcrEvent tid:" + std::to_string(event.Tid) +
                          " (wait:" + std::to_string(ecrTranId_) + "), succ:" + std::to_string(success ? 1 : 0));
    // Events of other transactions are refused, so the caller can offer them to another step. The
    // test for -1 keeps an idle step from accepting an event whose Tid is itself -1.
    if (event.Tid != ecrTranId_ || ecrTranId_ == -1) {
        if (context_.ecr)
            context_.ecr->Log("waresell: wrong tid " + std::to_string(event.Tid) + ", expected " +
                              std::to_string(ecrTranId_) + ". skip");
        return false;
    }
    if (context_.stopWatchdog)
        context_.stopWatchdog();
    // A failed annulment leaves printed_ true, so a repeated Rollback registers the opposite
    // receipt again. Only a successful one clears it.
    if (State == Proceeding) {
        Bill.ReceiptPrinted = success;
        printed_ = success;
    } else if (State == RollingBack && success) {
        printed_ = false;
    }
    // On a sale the bonus flags go from the bill to the lines; on a return Proceed has already
    // derived them the other way, from the lines to the bill.
    if (success && Bill.IsSale())
        for (data::TWareRecord& l : receiptLines_) {
            l.PaidFullyByBonuses = Bill.PaidFullyByBonuses;
            l.FullBonusSection = Bill.FullBonusSection;
        }
    // For terminals that register receipts, a success without printed-receipt data is noted as a
    // failure too. Opposite receipts from a rollback pass through here as well and join the same
    // list.
    if (Bill.TermRegistersReceipts) {
        const auto* printed = dynamic_cast<const devices::TEtnCheckPrinted*>(event.Data.get());
        if (!success || !printed) {
            Bill.TermReceiptFailed = true;
        } else {
            if (!Bill.ReceiptList)
                Bill.ReceiptList = terminals::TReceiptFactory::NewReceiptList();
            Bill.ReceiptList->Add(TerminalReceiptOf(event, *printed, agentAttribute_));
        }
    }
    // Clearing the id closes the wait: a repeated event for the same transaction is refused at the
    // top.
    ecrTranId_ = -1;
    Ok = success;
    // After a failed receipt of a return with one of these payment types, the next Proceed goes
    // past the register and succeeds without printing. The flag is worked out anew on every
    // accepted event.
    skipPrinting_ = !success && Bill.IsReturn && (Bill.PaymentType == kLnrPaymentId || IsCardTermPaymentId(Bill.PaymentType));
    // Changed last, because the handling of printed_ above still needs to know which direction was
    // running.
    State = State == RollingBack ? RolledBack : Proceeded;
    return true;
}

void TReceiptStateHandler::Rollback()
{
    // Rolling back past a printed receipt would leave the register counting
    // a sale whose stock and payment went back: its opposite receipt is
    // registered instead, and when that fails the chain stops here with
    // "Ошибка при аннулировании чека" until the operator retries or skips.
    LogCalled("TEcrCheckStateHandler.Rollback");
    devices::TEcr* ecr = context_.ecr;
    // A step whose receipt was not printed, or was already annulled, has nothing to reverse and
    // finishes at once.
    if (!printed_ || !ecr || !ecr->IsPresent()) {
        Ok = true;
        State = RolledBack;
        return;
    }
    try {
        std::int32_t tid = 0;
        const devices::TCustomerInfo customer = Bill.Customer;
        // The opposite receipt names the principal as the printed one did.
        const devices::TEcrWare supplier = printedWares_.empty() ? devices::TEcrWare() : printedWares_.back();
        // A return is reversed by a sale and a sale by a return. printedWares_ is passed without
        // being moved from, since a retry needs it again.
        if (Bill.IsReturn)
            tid = ecr->RegisterWareSale(printedWares_, printedPaymentKind_, rtl::Currency(), nullptr, std::nullopt,
                                        "", "", &customer, 4, agentAttribute_, supplier.SupplierName,
                                        supplier.SupplierInn, supplier.SupplierPhone);
        else
            tid = ecr->RegisterWareReturn(printedWares_, printedPaymentKind_, nullptr, std::nullopt, "", "",
                                          &customer, 4, agentAttribute_, supplier.SupplierName, supplier.SupplierInn,
                                          supplier.SupplierPhone);
        ecr->Log("waresell: Reg/RetMultiple tid:" + std::to_string(tid));
        if (tid == 0)
            throw std::runtime_error("ККМ не приняла чек");
        ecrTranId_ = tid;
        if (context_.startWatchdog)
            context_.startWatchdog(tid);
        // As in Proceed, the outcome comes with the register's event, which turns RollingBack into
        // RolledBack.
        Ok = false;
        State = RollingBack;
    } catch (const std::exception& e) {
        // printed_ stays true when registration fails, so calling Rollback again tries the
        // annulment once more.
        Ok = false;
        State = RolledBack;
        ReportError(&e);
    }
}

void TReceiptStateHandler::Cancel()
{
    LogCalled("TEcrCheckStateHandler.Cancel");
    Ok = true;
    State = Cancelled;
}

// Unlike the other steps, this one also has texts for its running states, since it can stay in
// them while the register works. Those two describe progress and not a failure.
std::string TReceiptStateHandler::GetErrorText() const
{
    switch (State) {
    case Proceeding: return "Печать чека";
    case RollingBack: return "Аннулирование чека";
    case Proceeded: return Ok ? std::string() : "Ошибка при печати чека";
    case RolledBack: return Ok ? std::string() : "Ошибка при аннулировании чека";
    default: return {};
    }
}

}  // namespace station
