/*
 * Adds rows to the "output" table, one insert per call, through the desk connection. A correction
 * is first built as the same row type and then goes through the same insert, so both kinds of row
 * share one column order and one set of conversions.
 */
#include "station/app/output_row_standin.h"

#include "devices/pumps/pump.h"
#include "platform/db/desk_table.h"

namespace station {

void TOutputRowStandIn::WriteOutputRow(const pumps::TOutputRow& r)
{
    using rtl::Variant;
    const Variant stamp = db::TDeskTable::ToStored(db::TFieldType::ftDateTime, Variant(rtl::Now()));
    // Values bind by position, so their order has to match the column list. Millilitres are stored
    // as litres: 12500 becomes 12.5. The 64-bit job id is split in two, the low half passing
    // through an unsigned type so that it is never stored as negative.
    connection_.Exec(
        "INSERT INTO \"output\" (\"TimeStamp\", \"PumpNo\", \"TankNo\", \"ProductCode\", \"Amount\", \"Price\", "
        "\"Cost\", \"PaymentType\", \"PaymentInfo\", \"CheckPrinted\", \"WSID\", \"EcrSection\", \"Temperature\", "
        "\"WayBillNumber\", \"EvtGrpIdLo\", \"EvtGrpIdHi\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {stamp, Variant(r.pumpNo), Variant(r.tankNo), Variant(r.productCode), Variant(r.ml / 1000.0),
         Variant(r.price.ToDouble()), Variant(r.amount.ToDouble()), Variant(r.paymentKind), Variant(r.extra),
         Variant(r.receipt ? 1 : 0), Variant(wsid_), Variant(r.ecrSection), Variant(r.temperature),
         Variant(r.waybill), Variant(static_cast<std::int64_t>(static_cast<std::uint32_t>(r.jobId))),
         Variant(static_cast<std::int64_t>(r.jobId >> 32))});
}

void TOutputRowStandIn::BookCorrectionRow(pumps::TPump& pump, std::int32_t paymentKind, std::int32_t ml,
                                          pumps::Currency price)
{
    pumps::TOutputRow row;
    row.pumpNo = pump.ID();
    row.tankNo = pump.TankNo();
    row.ml = ml;
    row.price = price;
    row.amount = pump.DoseToAmount(ml);
    row.paymentKind = paymentKind;
    row.correction = true;
    WriteOutputRow(row);
}

}  // namespace station
