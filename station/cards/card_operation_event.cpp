// The logger has two flag bits (operation flag, not final): with card goes
// to the operation flag and every purse event is final. By money has no bit
// there, so it rides in the record's dt beside the purse flag (bit 8); the
// purse data's 8 bytes keep their bytes in dv.
#include "station/cards/card_operation_event.h"

#include <cstring>

#include "data/events/account_records.h"
#include "data/events/shop_event_log.h"
#include "devices/terminals/card_driver_manager.h"

namespace station {

void RecordCardOperation(data::TShopEventLog* log, std::uint16_t operation, bool withCard, bool byMoney,
                         const TCardOperationValues& v)
{
    if (!log) return;
    data::TCardOperationRec rec;
    rec.op = operation;
    terminals::TCardReaderDriverManager* manager = terminals::CardDriverManager();
    rec.ptyp = manager ? manager->GetTermPaymentId(v.TermID, v.PurseKind) : terminals::kInvalidPaymentId;
    rec.ctyp = static_cast<std::uint8_t>(v.PurseKind);
    rec.cno = v.CardNumber;
    rec.term = v.TermID;
    rec.tran = v.TranID;
    rec.ptran = v.TranID2;
    rec.sn = v.FuelingPointID;
    rec.productCode = v.ProductCode;
    rec.qty = v.Quantity;
    rec.price = v.Price;
    rec.sum = v.Sum;
    if (rec.qty == 0 && rec.price.Raw() == 0 && rec.sum.Raw() != 0) {
        rec.qty = 1000;
        rec.price = rec.sum;
    }
    rec.dt = v.PurseFlag | (byMoney ? 0x100 : 0);
    static_assert(sizeof rec.dv == sizeof v.PurseData);
    std::memcpy(&rec.dv, v.PurseData, sizeof rec.dv);
    rec.dataBlock.Write(v.CardBlock, sizeof v.CardBlock);
    rec.orderedQty = v.RequestedQuantity;
    rec.discountedPrice = v.RequestedPrice;
    rec.orderedSum = v.RequestedSum;
    rec.lnrcti = v.LnrCardTypeID;
    log->LogCardOperation(rec, withCard, true, v.OperationID);
}

}  // namespace station
