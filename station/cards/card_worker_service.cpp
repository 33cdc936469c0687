// The worker's service operations: the terminal's shift and collection,
// the card-number query, finalising a terminal transaction, and the four
// commands (notice, fiscal receipts, service command, broadcast).
//
// The commands take the driver's code as their result: a driver that says
// it failed is a failed transaction, never a success.
#include <cstring>

#include "platform/rtl/codec.h"
#include "station/cards/card_reader_wrapper.h"

namespace station {

using terminals::ICardReaderTransaction;
using terminals::TOpData;
using terminals::TShiftOpRecord;

namespace {

std::string FromDriver(const char* text) { return text ? rtl::codec::ToUtf8(text) : std::string(); }


}  // namespace

void TCardReaderWrapper::TermOpenShift(std::int32_t id, std::int32_t shiftId, rtl::TDateTime start)
{
    Tran tran = NewTransaction(id, terminals::kTranOpenShift, nullptr);
    tran->SetOpDataEx(new TShiftOpRecord{shiftId, start, rtl::TDateTime(-1.0)});
    Enqueue(tran);
}

void TCardReaderWrapper::TermCloseShift(std::int32_t id, std::int32_t shiftId, rtl::TDateTime start,
                                        rtl::TDateTime end)
{
    Tran tran = NewTransaction(id, terminals::kTranCloseShift, nullptr);
    tran->SetOpDataEx(new TShiftOpRecord{shiftId, start, end});
    Enqueue(tran);
}

void TCardReaderWrapper::TermMakeCollection(std::int32_t id, std::int32_t shiftId, rtl::TDateTime start,
                                            rtl::TDateTime end)
{
    Tran tran = NewTransaction(id, terminals::kTranMakeCollection, nullptr);
    tran->SetOpDataEx(new TShiftOpRecord{shiftId, start, end});
    Enqueue(tran);
}

void TCardReaderWrapper::TermQueryCardNumber(std::int32_t id, TOpData* op)
{
    Enqueue(NewTransaction(id, terminals::kTranQueryCardNumber, op));
}

void TCardReaderWrapper::TermFinalizeTermTran(std::int32_t id, std::int32_t termTranId)
{
    Tran tran = NewTransaction(id, terminals::kTranFinalizeTermTran, nullptr);
    tran->SetParam1(termTranId);
    Enqueue(tran);
}

void TCardReaderWrapper::TermNotifyTerm(std::int32_t id, std::int32_t first, std::int32_t second)
{
    Tran tran = NewTransaction(id, terminals::kTranNotifyTerm, nullptr);
    tran->SetParam1(first);
    tran->SetParam2(second);
    Enqueue(tran);
}

void TCardReaderWrapper::TermRegisterFiscalReceipts(std::int32_t id, std::int32_t cardTranId,
                                                    rtl::IntfPtr<rtl::IInterface> receipts, bool success)
{
    Tran tran = NewTransaction(id, terminals::kTranRegisterFiscalReceipts, nullptr);
    terminals::TRegisterReceiptData& data = tran->GetReceiptData();
    data.Count = cardTranId;
    data.Flag = success ? 1 : 0;
    data.Receipts = std::move(receipts);
    Enqueue(tran);
}

void TCardReaderWrapper::TermDoCashCardTransaction(std::int32_t id, std::int32_t operation, TOpData* op,
                                                   std::int32_t flags)
{
    Tran tran = NewTransaction(id, terminals::kTranCashCard, op);
    if (op) {
        // A chain begins with a pre-authorisation or a payment; the others
        // refer to it through OrigTranID.
        if (operation == 0 || operation == 3) {
            BindOpData(*op, *tran);
            op->OrigTranID = id;
        } else {
            op->TranID = id;
        }
    }
    tran->SetSubKind(operation);
    tran->SetFlags(flags);
    // Published before the worker can take it, so "queued" never arrives
    // after "running".
    PublishState(id, 1);
    Enqueue(tran);
}

void TCardReaderWrapper::TermBonusCardTransaction(std::int32_t id, TOpData* op)
{
    // A refund keeps OrigTranID: it names the sale to refund.
    op->TermID = termId_;
    op->TranID = id;
    Enqueue(NewTransaction(id, terminals::kTranBonusCard, op));
}

void TCardReaderWrapper::TermManualRefund(std::int32_t id, TOpData* op)
{
    Enqueue(NewTransaction(id, terminals::kTranManualRefund, op));
}

void TCardReaderWrapper::TermServiceCommand(std::int32_t id)
{
    Enqueue(NewTransaction(id, terminals::kTranServiceCommand, nullptr));
}

bool TCardReaderWrapper::TermBroadcastCommand(std::int32_t id)
{
    if (!ri_.BroadcastCommand) return false;
    Enqueue(NewTransaction(id, terminals::kTranBroadcastCommand, nullptr));
    return true;
}

bool TCardReaderWrapper::CheckCashCardOperation(std::int32_t operation, std::int32_t flags)
{
    if (!ri_.DoCashCardTransaction) return false;
    NrCashCardRequest request;
    std::memset(&request, 0, sizeof request);
    request.header.size = sizeof request;
    request.header.level = NR_CARD_INTERFACE_VERSION;
    request.operation = operation;
    request.flags = flags | NR_CASH_CARD_CHECK_ONLY;
    try {
        return ri_.DoCashCardTransaction(&ri_, &request) == 0;
    } catch (...) {
        return false;
    }
}

void TCardReaderWrapper::DoShiftOperation(ICardReaderTransaction& tran)
{
    using namespace terminals;
    const std::uint8_t kind = tran.GetKind() & 0x7F;
    std::unique_ptr<TShiftOpRecord> rec(static_cast<TShiftOpRecord*>(tran.GetOpDataEx()));
    tran.SetOpDataEx(nullptr);
    const TShiftOpRecord shift = rec ? *rec : TShiftOpRecord{};
    NrSystemTime start = ToSystemTime(shift.Start), end = ToSystemTime(shift.End);
    const char* lines = nullptr;
    std::int32_t code = 0;
    if (kind == kTranOpenShift) {
        if (!ri_.OpenShift) RaiseNotSupported("OpenShift");
        code = ri_.OpenShift(&ri_, shift.ShiftID, &start, 0, &lines);
    } else if (kind == kTranCloseShift) {
        if (!ri_.CloseShift) RaiseNotSupported("CloseShift");
        code = ri_.CloseShift(&ri_, shift.ShiftID, shift.Start.Value() < 0 ? nullptr : &start,
                              shift.End.Value() < 0 ? nullptr : &end, 0, &lines);
    } else {
        if (!ri_.MakeCollection) RaiseNotSupported("MakeCollection");
        code = ri_.MakeCollection(&ri_, shift.ShiftID, shift.Start.Value() > 0 ? &start : nullptr,
                                  shift.End.Value() > 0 ? &end : nullptr, 0, &lines);
    }
    tran.SetResultCode(code);
    if (code == 0)
        if (TOpData* op = tran.GetOpData()) op->CheckLines = FromDriver(lines);
}

void TCardReaderWrapper::DoQueryCardNumber(ICardReaderTransaction& tran)
{
    if (!ri_.QueryCardNumber) RaiseNotSupported("QueryCardNumber");
    const char* text = nullptr;
    const std::int32_t code = ri_.QueryCardNumber(&ri_, &text);
    tran.SetResultCode(code);
    if (TOpData* op = tran.GetOpData()) op->CardNumber = code == 0 ? FromDriver(text) : std::string();
}

void TCardReaderWrapper::DoFinalizeTermTran(ICardReaderTransaction& tran)
{
    if (!ri_.FinalizeTermTran) RaiseNotSupported("FinalizeTermTran");
    tran.SetResultCode(ri_.FinalizeTermTran(&ri_, tran.GetParam1()));
}

void TCardReaderWrapper::DoCommand(ICardReaderTransaction& tran)
{
    using namespace terminals;
    switch (tran.GetKind() & 0x7F) {
        case kTranNotifyTerm:
            if (!ri_.NotifyTerm) RaiseNotSupported("NotifyTerm");
            tran.SetResultCode(ri_.NotifyTerm(&ri_, tran.GetParam1(), tran.GetParam2()));
            return;
        case kTranRegisterFiscalReceipts: {
            if (!ri_.RegisterFiscalReceipts) RaiseNotSupported("RegisterFiscalReceipts");
            TRegisterReceiptData& data = tran.GetReceiptData();
            // The entry takes the card transaction the receipts belong to and
            // whether its order succeeded (1) or failed (0).
            tran.SetResultCode(
                ri_.RegisterFiscalReceipts(&ri_, data.Count, data.Flag ? 1 : 0, data.Receipts.Get()));
            return;
        }
        case kTranServiceCommand:
            if (!ri_.ServiceCommand) RaiseNotSupported("ServiceCommand");
            tran.SetResultCode(ri_.ServiceCommand(&ri_));
            return;
        default:
            if (ri_.BroadcastCommand) tran.SetResultCode(ri_.BroadcastCommand(&ri_));
            return;
    }
}

}  // namespace station
