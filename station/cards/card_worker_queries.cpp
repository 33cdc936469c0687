// The worker's queries (card and terminal information, the most a card may
// be debited, check lines), product prices and link-session events.
#include "platform/rtl/codec.h"
#include "station/cards/card_reader_wrapper.h"

namespace station {

using terminals::ICardReaderTransaction;
using terminals::TFormattedInfo;
using terminals::TOpData;

namespace {

std::string FromDriver(const char* text) { return text ? rtl::codec::ToUtf8(text) : std::string(); }

}  // namespace

void TCardReaderWrapper::TermQueryInfo(std::int32_t id, std::uint8_t kind, TFormattedInfo* info)
{
    if (info) *info = TFormattedInfo{};
    Tran tran = NewTransaction(id, kind, nullptr);
    tran->SetOpDataEx(info);
    Enqueue(tran);
}

void TCardReaderWrapper::DoQuery(ICardReaderTransaction& tran)
{
    using namespace terminals;
    TOpData* op = tran.GetOpData();
    const char* text = nullptr;
    std::int32_t code = 0;
    switch (tran.GetKind() & 0x7F) {
        case kTranQueryCardInfo: {
            if (!ri_.QueryCardInfo) RaiseNotSupported("QueryCardInfo");
            std::int32_t formatted = 0;
            code = ri_.QueryCardInfo(&ri_, &text, &formatted);
            if (auto* info = static_cast<TFormattedInfo*>(tran.GetOpDataEx()); info && code == 0) {
                info->Text = FromDriver(text);
                info->Formatted = formatted != 0;
            }
            break;
        }
        case kTranQueryTermInfo: {
            if (!ri_.QueryTermInfo) RaiseNotSupported("QueryTermInfo");
            std::uint8_t formatted = 0;
            code = ri_.QueryTermInfo(&ri_, &text, &formatted);
            if (auto* info = static_cast<TFormattedInfo*>(tran.GetOpDataEx()); info && code == 0 && text) {
                info->Text = FromDriver(text);
                info->Formatted = formatted != 0;
            }
            break;
        }
        case kTranQueryMaxDebit: {
            if (!ri_.QueryMaxDebit) RaiseNotSupported("QueryMaxDebit");
            if (!op) break;
            code = ri_.QueryMaxDebit(&ri_, op->MaxDebitArg, op->ProductCode, op->Price, &text, &op->MaxDebitQty,
                                     &op->MaxDebitSum, &op->MaxDebitFlag);
            if (text) op->CardNumber = FromDriver(text);
            break;
        }
        case kTranQueryMaxDebitFuelLnr: {
            if (!ri_.QueryMaxDebitFuelLnr) RaiseNotSupported("QueryMaxDebitFuelLnr");
            if (!op) break;
            code = ri_.QueryMaxDebitFuelLnr(&ri_, op->ProductCode, op->Price, &text, &op->MaxDebitQty,
                                            &op->MaxBonusDebit);
            if (text) op->CardNumber = FromDriver(text);
            op->MaxDebitFlag = 0;
            break;
        }
        case kTranQueryCardInfoCheckLines: {
            if (!ri_.QueryCardInfoCheckLines) RaiseNotSupported("QueryCardInfoCheckLines");
            code = ri_.QueryCardInfoCheckLines(&ri_, 0, &text);
            if (op) op->CheckLines = code == 0 ? FromDriver(text) : std::string();
            break;
        }
        case kTranSetProductPrices: {
            if (!ri_.SetProductPrices) RaiseNotSupported("SetProductPrices");
            code = ri_.SetProductPrices(&ri_, tran.GetTranID(), op ? op->PriceCount : 0, op ? op->PriceTable : nullptr);
            break;
        }
        default: {
            if (!ri_.HandleLinkSessionEvent) RaiseNotSupported("HandleLinkSessionEvent");
            const TLinkSessionEvent session = op ? op->LinkSessionEvent : TLinkSessionEvent{};
            // The block and its texts live for the call only.
            const std::string inbound = rtl::codec::FromUtf8(session.InboundDir);
            const std::string outbound = rtl::codec::FromUtf8(session.OutboundDir);
            NrLinkSessionEvent event{};
            event.header.size = sizeof event;
            event.header.level = NR_CARD_INTERFACE_VERSION;
            event.state = session.State;
            event.session = session.Session;
            event.peer = session.Peer;
            event.inboundDir = inbound.c_str();
            event.outboundDir = outbound.c_str();
            code = ri_.HandleLinkSessionEvent(&ri_, &event);
            break;
        }
    }
    tran.SetResultCode(code);
}

}  // namespace station
