// Deferred operations of the cash-card readers: the refunds a reader does
// later (on the card, or as an accounting refund without it) and the
// transactions still waiting on a reader, registered with the card manager
// so that they are completed.
//
// A transaction counts as in use while it is registered here (until the
// result of its operation comes back) or a running job works on it: it is
// never registered twice, and never taken away from the job that owns it.
// The application hears of each registration and each result apart.
#include <algorithm>

#include "core/base/runtime/message_dialogs.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/pump.h"
#include "platform/rtl/format.h"

namespace pumps {

namespace {

std::string Money2(double v)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

}  // namespace

void TForecourt::ShowRefundNotSupported(std::int32_t reader, bool lnr, bool noData)
{
    const std::string name = CardsOf(services).TerminalName(reader);
    if (noData)
        core::ShowError("Для картридера " + name + " нет данных для выполнения учётного возврата", "Ошибка");
    else if (lnr)
        core::ShowError("Картридер " + name + " не предоставил функцию учетного возврата ЛНР (без карты)", "Ошибка");
    else
        core::ShowError("Картридер " + name + " не предоставил функцию учетного возврата (без карты)", "Ошибка");
}

bool TForecourt::CompleteDeferredRefund(const TDeferredRefund& refund, bool performed, bool inform)
{
    const bool attended = !site.unattendedMode;
    const bool onCard = refund.operationKind == 20;
    const std::string text = " № " + refund.cardNumber + "\r\n" + "Кол-во: " +
                             rtl::FormatFloat("0.####", refund.ml / 1000.0) + "  цена: " + Money2(refund.price) +
                             "  стоимоcть: " + Money2(refund.cost);
    data::TRudEventLog* log = services.eventLog;
    if (!performed) {
        if (site.adminMode && inform && attended &&
            core::Confirm("На картридере " + refund.readerName + " не удалось произвести учетный возврат по карте " +
                              text + "\r\nУдалить информацию об этом возврате?",
                          "Подтвердите")) {
            CardsOf(services).DeletePendingRefund(refund);
            if (log) log->LogInfo("УДАЛЕН отложенный возврат на картридер " + refund.readerName + " по карте " + text);
        }
        return false;
    }
    const char* what = onCard ? (refund.lnr ? " произведён отложенный возврат на ЛНР-карту"
                                            : " произведён отложенный возврат на карту")
                              : (refund.lnr ? " произведён отложенный учётный возврат (без карты) для ЛНР-карты"
                                            : " произведён отложенный учётный возврат (без карты) для карты");
    if (log) log->LogInfo("Картридером " + refund.readerName + what + text);
    if (attended) {
        PrintTerminalSlips(*this, refund.slip, false);
        if (refund.slipCopy) PrintTerminalSlips(*this, refund.slip, true);
    }
    // The refund receipt, at the pump that sold the fuel.
    TPump* pump = nullptr;
    for (TPump* p : pumps.Items())
        if (p->FpID() == refund.fpNo && p->ProductCode() == refund.productCode) {
            pump = p;
            break;
        }
    const std::int32_t kind = refund.lnr ? -2 : refund.reader + 0x50000001;
    bool receipt = config.retCheckKind != 1;
    if (config.retCheckKind == 2)
        receipt = core::Confirm(rtl::Format("Картридер %s: %s.\rИтоговая сумма к возврату: %s",
                                            {refund.readerName, refund.cardNumber, Money2(refund.cost)}),
                                "Подтвердите");
    if (pump && receipt && refund.ml > 0) {
        TFuelReceipt r;
        r.fpNo = refund.fpNo;
        r.productCode = refund.productCode;
        r.productName = pump->GetProductName();
        r.ecrSection = pump->GetEcrSection(kind, refund.reader);
        r.ml = refund.ml;
        r.price = refund.price;
        r.sum = refund.cost;
        r.paidSum = refund.cost;
        r.paymentKind = kind;
        FiscalOf(services).RegisterFuelReturn(r);
    }
    if (inform && attended)
        core::ShowInfo(std::string(onCard ? "Возврат на картридер " : "Учётный возврат (без карты) на картридер ") +
                           refund.readerName + " по карте №" + refund.cardNumber + " успешно проведён!",
                       "Информация");
    return true;
}

bool TForecourt::IsCardTransactionInUse(std::int32_t tranNo)
{
    if (pendingCardTransactions_.count(tranNo)) return true;
    for (TPump* p : pumps.Items())
        if (p->Job.JobId != 0 && p->Job.CardTranNumber == tranNo) return true;
    return false;
}

std::int32_t TForecourt::CollectPendingRefunds(std::int32_t reader, bool takeAll,
                                               std::vector<TCashCardTranRecord>& list)
{
    ICardTransactions& cards = CardsOf(services);
    std::int32_t kept = 0;
    for (const TCashCardTranRecord& r : cards.CashCardRecords(reader)) {
        // Without takeAll only what nobody works on: a transaction in use
        // is never registered a second time anyway.
        if (!(takeAll || !IsCardTransactionInUse(r.tranNo)) || (r.flags & 0x4)) continue;
        if (cards.TransactionState(reader, r.tranNo) != 2) continue;
        list.push_back(r);
        ++kept;
    }
    return kept;
}

std::int32_t TForecourt::CountCardTransactions(bool takeAll)
{
    std::int32_t n = 0;
    for (std::int32_t reader : CardsOf(services).Readers()) {
        std::vector<TCashCardTranRecord> list;
        n += CollectPendingRefunds(reader, takeAll, list);
    }
    return n;
}

bool TForecourt::RegisterCardTransaction(std::int32_t reader, const TCashCardTranRecord& record)
{
    if (IsCardTransactionInUse(record.tranNo)) return false;
    terminals::TOpData op;
    op.TermID = reader;
    op.OrigTranID = record.tranNo;
    op.CardNumber = record.cardNumber;
    op.ResultValue3 = static_cast<std::int32_t>(record.flags);
    op.Sum = record.amount / 10000.0;
    op.Quantity = record.quantity;
    op.Price = record.price;
    const std::int32_t id = CardsOf(services).QueueCardOperation(41, reader, op);
    // Nothing queued: no result will ever free it, so it is not kept in use
    // (nor shown as running).
    if (id < 0) return false;
    pendingCardTransactions_[record.tranNo] = {reader, record, id};
    NoticesOf(services).CardTransactionNotice(reader, record, TCardTranNotice::Registered);
    return true;
}

std::int32_t TForecourt::RegisterPendingCardTransactions()
{
    ICardTransactions& cards = CardsOf(services);
    std::int32_t registered = 0;
    for (std::int32_t reader : cards.Readers()) {
        std::vector<TCashCardTranRecord> list;
        CollectPendingRefunds(reader, true, list);
        for (TCashCardTranRecord& r : list) {
            r.flags |= 0x4;
            cards.MarkCashCardRecord(reader, r.tranNo, r.flags);
            if (RegisterCardTransaction(reader, r)) ++registered;
        }
    }
    return registered;
}

bool TForecourt::NotifyCardTransaction(std::int32_t resultId, bool success)
{
    auto it = std::find_if(pendingCardTransactions_.begin(), pendingCardTransactions_.end(),
                           [resultId](const auto& entry) { return entry.second.resultId == resultId; });
    if (resultId < 0 || it == pendingCardTransactions_.end()) return false;
    // Done with: a failed one may be registered again (the operations
    // window offers that for a failed row).
    const TRegisteredCardTran done = std::move(it->second);
    pendingCardTransactions_.erase(it);
    NoticesOf(services).CardTransactionNotice(done.reader, done.record,
                                              success ? TCardTranNotice::Done : TCardTranNotice::Failed);
    return true;
}

}  // namespace pumps
