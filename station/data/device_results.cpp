// Card transaction results and register events routed to whoever waits.
#include "station/data/device_results.h"

#include <algorithm>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/db/desk_table_utils.h"
#include "data/events/account_records.h"
#include "data/events/rud_event_log.h"
#include "devices/station/fiscal/ecr_events.h"
#include "devices/station/fiscal/ecr_transaction.h"
#include "station/data/app_mode.h"
#include "station/data/desk_row.h"
#include "station/data/evts.h"
#include "station/data/station_data.h"

namespace station {

namespace {

using core::TEcrOperation;
using core::TEcrOperationResult;

bool IsReceiptOutcome(TEcrOperationResult r)
{
    return r == TEcrOperationResult::EorCheckPrinted || r == TEcrOperationResult::EorCheckAborted ||
           r == TEcrOperationResult::EorTicketPrinted || r == TEcrOperationResult::EorTicketAborted;
}

rtl::Variant PositiveOrNull(std::int32_t value) { return value > 0 ? rtl::Variant(value) : rtl::Variant::Null(); }

}  // namespace

void TData::AddPendingCardOp(std::int32_t terminal, std::int32_t cardTran, std::int32_t ecrTran)
{
    pendingCardOps_.push_back({terminal, cardTran, ecrTran});
}

void TData::AddPendingCardReceipt(std::int32_t ecrTranId, std::int32_t terminal, std::int32_t cardTranId)
{
    AddPendingCardOp(terminal, cardTranId, ecrTranId);
}

void TData::HandleTranResult(const TTranResult& r)
{
    ICardResultTakers none;
    ICardResultTakers& takers = cardResultTakers ? *cardResultTakers : none;
    bool messageShown = false;
    takers.SelfService(r, messageShown);
    if (takers.CardOperation(r, messageShown))
        return;
    if (GetAppMode() == kAppModeCardTerminal) {
        takers.TerminalApp(r);
        return;
    }
    bool taken = false;
    for (pumps::TPump* pump : forecourt_->pumps.Items()) {
        bool notPresented = false;
        if (pump->OnTransactionResult(r.id, r.result, notPresented)) {
            taken = true;
            break;
        }
    }
    taken = taken || takers.PumpPanel(r.id, r.success) || takers.ShopWindow(r);
    if (!taken)
        forecourt_->NotifyCardTransaction(r.id, r.success ? 1 : 0);
    if (!r.success && !r.errorText.empty() && !messageShown)
        takers.ShowCardReaderError(r);
}

void TData::HandleEcrEvent(const devices::TEcrEvent& event)
{
    core::Log("ECR", "HandleEcrEvent " + devices::EcrEventToString(event));
    const auto* printed = dynamic_cast<const devices::TEtnCheckPrinted*>(event.Data.get());
    if (event.Result == TEcrOperationResult::EorCheckPrinted && printed &&
        (printed->Op == TEcrOperation::EcrOpReturn || printed->Op == TEcrOperation::EcrOpMultiRet))
        StoreReturnReceipt(*printed);
    if (event.Result == TEcrOperationResult::EorCheckPrinted && printed)
        pumps::FiscalOf(forecourt_->services).RequestOfdQueueStatus();
    if (event.Result == TEcrOperationResult::EorOfdQueueStatusReceived)
        if (TEvts* evts = Evts())
            evts->OfdQueueStatusUpdated.Signal(const_cast<devices::TEcrEventData*>(event.Data.get()));
    if (!IsReceiptOutcome(event.Result))
        return;
    std::int32_t tid = 0;
    bool success = false;
    std::int32_t numbers[4] = {0, 0, 0, 0};
    if (devices::ReceiptEventForPumps(event, tid, success, numbers))
        for (pumps::TPump* pump : forecourt_->pumps.Items())
            pump->OnReceiptEvent(tid, success, numbers);
    RegisterPendingFiscalReceipt(event);
}

void TData::HandleCrmEvent(const TCrmEvent& event)
{
    switch (event.kind) {
    case TCrmEvent::Kind::TranResult:
        HandleTranResult(event.result);
        break;
    case TCrmEvent::Kind::TermAdded:
        if (TEvts* evts = Evts())
            evts->CardReaderListChanged.Signal(nullptr);
        if (IsRelayInProgress())
            notices_.Prices().SendPricesToCardTerminal(event.terminal);
        break;
    case TCrmEvent::Kind::TermRemoved:
        if (TEvts* evts = Evts())
            evts->CardReaderListChanged.Signal(nullptr);
        break;
    }
}

bool TData::GetContractorInfo(std::int32_t id, TContractor& contractor)
{
    contractor = TContractor{};
    contractor.id = id;
    if (!data::DeskTableExists(connection_, "Contractors"))
        return false;
    const db::TDeskRows rows = connection_.Query("SELECT Name, Phones, INN FROM Contractors WHERE id = ?", {id});
    if (rows.Rows.empty())
        return false;
    const TRowView r(rows, 0);
    contractor.name = r.Text("Name");
    contractor.phones = r.Text("Phones");
    contractor.inn = r.Text("INN");
    return true;
}

void TData::StoreReturnReceipt(const devices::TEtnCheckPrinted& receipt)
{
    db::TDeskTransaction write(connection_);
    for (const devices::TEtnCheckLine& line : receipt.Lines) {
        const db::TDeskRows rows = connection_.Query("SELECT MAX(SeqNo) AS s FROM RetChecks WHERE WSID = ?", {Wsid()});
        const std::int32_t seq = TRowView(rows, 0).IntOr("s", 0) + 1;
        connection_.Exec("INSERT INTO RetChecks (WSID, SeqNo, PrintedAt, DocNumber, Section, PumpNumber, ProductCode, "
                         "WareCode, Amount, Price, PaidSumm) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                         {Wsid(), seq, db::StoredDateTime(receipt.DocTime), PositiveOrNull(receipt.DocumentNumber),
                          line.Section, line.PumpNumber, PositiveOrNull(line.ProductCode),
                          PositiveOrNull(line.WareCode), line.Quantity, line.Price, line.Amount});
    }
    write.Commit();
}

void TData::RegisterPendingFiscalReceipt(const devices::TEcrEvent& event)
{
    auto it = std::find_if(pendingCardOps_.begin(), pendingCardOps_.end(),
                           [&](const TPendingCardOp& op) { return op.ecrTran == event.Tid; });
    if (it == pendingCardOps_.end())
        return;
    const TPendingCardOp op = *it;
    *it = pendingCardOps_.back();
    pendingCardOps_.pop_back();
    if (event.Op != TEcrOperation::EcrOpRegister && event.Op != TEcrOperation::EcrOpReturn)
        return;
    if (!cardResultTakers)
        return;
    const auto* printed = dynamic_cast<const devices::TEtnCheckPrinted*>(event.Data.get());
    if (!devices::IsEcrEventSuccess(event) || !printed) {
        cardResultTakers->RegisterFiscalReceipt(op.terminal, op.cardTran, nullptr);
        return;
    }
    TTerminalReceipt receipt;
    receipt.isReturn = event.Op == TEcrOperation::EcrOpReturn;
    receipt.documentNumber = printed->DocumentNumber;
    receipt.total = devices::TotalOfPrintedCheck(printed);
    if (!printed->Lines.empty()) {
        const devices::TEtnCheckLine& first = printed->Lines.front();
        receipt.section = first.Section;
        receipt.price = first.Price;
        receipt.quantity = first.Quantity;
        receipt.amount = first.Amount;
        receipt.productCode = first.ProductCode;
        receipt.wareCode = first.WareCode;
    }
    cardResultTakers->RegisterFiscalReceipt(op.terminal, op.cardTran, &receipt);
}

bool TData::RegisterCardMoneyCredit(std::int32_t section, Currency credit, const std::string& cardNumber,
                                    bool logRecord)
{
    pumps::TCreditSale sale;
    sale.section = section;
    sale.vatRate = settings_.cardCreditVat;
    sale.isReturn = credit.Raw() < 0;
    sale.sum = sale.isReturn ? Currency::FromRaw(-credit.Raw()) : credit;
    sale.price = sale.sum;
    sale.units = 1;
    sale.itemName = "Кредитование карты" + (cardNumber.empty() ? std::string() : " № " + cardNumber);
    if (!pumps::FiscalOf(forecourt_->services).RegisterCreditSale(sale))
        return false;
    if (logRecord)
        if (data::TRudEventLog* log = forecourt_->services.eventLog) {
            data::TCardCreditRec rec;
            rec.card = cardNumber;
            rec.nr = section;
            rec.sum = credit;
            log->LogCardCredit(rec);
        }
    AddCardCreditSum(credit);
    return true;
}

}  // namespace station
