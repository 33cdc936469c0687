// Records of other workstations applied to the local model.
#include "station/data/remote_events.h"

#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace station {

// Turns the bytes of another workstation's event into one record and, further down, applies such a
// record to the local pumps, tanks, cash and shift flags. The reader accepts a block only if a
// single record fills it exactly; ApplyRemoteEvent then picks a branch by record type. Fuel
// outputs and their reversals both go through TStoredSale and ApplyOutputToModels, a reversal
// being the same sale with negative amounts.
std::unique_ptr<data::TDataRec> ReadRemoteRecord(const std::uint8_t* raw, std::size_t size)
{
    if (!raw || size == 0)
        throw rtl::Exception("пустая запись");
    rtl::TMemoryStream stream;
    stream.WriteBuffer(raw, static_cast<std::int64_t>(size));
    // Writing leaves the position at the end of the data, so without this rewind the record would
    // be read from where nothing follows.
    stream.SetPosition(0);
    std::unique_ptr<data::TDataRec> rec = data::TDataRec::EmitCompleteRecordFrom(stream, 0x40001);
    if (!rec)
        throw rtl::Exception("запись не прочитана");
    // The position now tells how many bytes the record took. If 40 bytes came in and the record
    // ended at 36, the block is refused, not cut short.
    if (stream.Position() != static_cast<std::int64_t>(size))
        throw rtl::Exception("лишние байты после записи");
    return rec;
}

}  // namespace station

// ---- the dispatch of the data module ----

#include "core/base/runtime/log.h"
#include "data/events/account_records.h"
#include "data/events/pump_correction_records.h"
#include "data/events/event_values.h"
#include "data/events/pump_records.h"
#include "data/events/rud_event_log.h"
#include "data/events/shift_records.h"
#include "data/events/tank_records.h"
#include "data/events/ware_sale_records.h"
#include "data/events/payment_types.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "station/data/evts.h"
#include "station/data/station_data.h"

namespace station {

namespace {

// The caller names the model by member pointer, so one helper serves every notification. Without a
// TEvts object it does nothing.
void Signal(core::TModel TEvts::*model)
{
    if (TEvts* evts = Evts())
        (evts->*model).Signal(nullptr);
}

// Only writes the log line; the caller has to leave its own branch afterwards.
void SkipUnknown(const char* what, int number, int type)
{
    core::Log("APP", std::string("Событие другого рабочего места (тип ") + std::to_string(type) + ") для " + what +
                         " №" + std::to_string(number) + ", которого нет на этом рабочем месте: пропущено");
}

}  // namespace

// The amounts keep their sign: a deletion comes through here with negative volumes and takes back
// what the input or output had added. A tank not found here is passed over without a log line.
void TData::TankInOut(std::int32_t tankNo, bool income, double docVolume, double volume)
{
    pumps::TTank* tank = forecourt_->tanks.Find(tankNo);
    if (!tank)
        return;
    if (income)
        tank->AddIncoming(docVolume, volume);
    else
        tank->AddOutcoming(docVolume, volume);
}

// Shared by the local correction and the remote type 43 record, which differ in the wsid the
// reversal is booked under. Both pump and tank must be known before anything changes.
void TData::RecordOverflowDeletion(std::int32_t wsid, const data::TOverflowDeletionRec& overflow)
{
    if (!forecourt_->pumps.Find(overflow.pumpNo) || !forecourt_->tanks.Find(overflow.tankNo)) {
        // When both are absent, the pump is the one named in the log.
        const bool pumpKnown = forecourt_->pumps.Find(overflow.pumpNo) != nullptr;
        SkipUnknown(pumpKnown ? "резервуара" : "ТРК", pumpKnown ? overflow.tankNo : overflow.pumpNo,
                    static_cast<int>(data::RecordType::OverflowDeletion));
        return;
    }
    TStoredSale sale;
    sale.wsid = wsid;
    sale.pumpNo = overflow.pumpNo;
    sale.tankNo = overflow.tankNo;
    sale.productCode = overflow.productCode;
    sale.price = overflow.prc;
    sale.paymentType = overflow.pt;
    // The deleted quantity comes back as a negative sale: qty 12500 gives -12.5. Price, density
    // and temperature describe the fuel and keep their sign.
    sale.volume = -overflow.qty / 1000.0;
    // The cost is worked out anew from quantity and price, then negated on the raw value, so it
    // does not pass through floating point here.
    sale.cost = Currency::FromRaw(-data::mlDozeCost(overflow.qty, 1, 0, overflow.prc).Raw());
    sale.density = overflow.dens;
    sale.temperature = overflow.tmpr;
    sale.density15 = overflow.ndens;
    sale.volume15 = -overflow.nvol;
    ApplyOutputToModels(sale);
}

void TData::CorrectFuelSale(const data::TOverflowDeletionRec& overflow)
{
    // The event log is optional: without it the models are still corrected.
    if (data::TRudEventLog* log = forecourt_->services.eventLog)
        log->LogOverflowDeletion(overflow, 0);
    RecordOverflowDeletion(Wsid(), overflow);
}

// The type selects the branch and the dynamic_cast confirms the class, so a record whose class
// does not match its number changes nothing in that branch.
void TData::ApplyRemoteEvent(std::int32_t senderWsid, const data::TDataRec& rec)
{
    // The top bit is masked off, so 0x91 and 0x11 both arrive at case 17.
    const int type = RemoteRecordType(rec);
    // May be null, hence the station test in the branches that touch the cash.
    TCashState* station = StationCash();
    switch (type) {
    case 1:
    case 25:
        if (const auto* out = dynamic_cast<const data::TOutputRec*>(&rec)) {
            pumps::TPump* pump = forecourt_->pumps.Find(out->pumpNo);
            if (!pump || !forecourt_->tanks.Find(out->tankNo)) {
                SkipUnknown(pump ? "резервуара" : "ТРК", pump ? out->tankNo : out->pumpNo, type);
                break;
            }
            // Clears the job id that a type 77 record stores on the pump.
            pump->Job.JobId = 0;
            TStoredSale sale;
            sale.wsid = senderWsid;
            sale.pumpNo = out->pumpNo;
            sale.tankNo = out->tankNo;
            sale.productCode = out->productCode;
            sale.price = out->price;
            sale.volume = out->quantity / 1000.0;
            sale.cost = out->cost;
            sale.paymentType = out->paymentType;
            sale.temperature = out->temperature;
            sale.density = out->density;
            ApplyOutputToModels(sale);
            Signal(&TEvts::MustRefreshMainInfoPane);
        }
        break;
    case 8:
        if (const auto* change = dynamic_cast<const data::TPaymentTypeChangeRec*>(&rec)) {
            if (!forecourt_->pumps.Find(change->pn) || !forecourt_->tanks.Find(change->tn)) {
                SkipUnknown(forecourt_->pumps.Find(change->pn) ? "резервуара" : "ТРК",
                            forecourt_->pumps.Find(change->pn) ? change->tn : change->pn, type);
                break;
            }
            // The sale leaves its old payment type and comes back under the new one.
            TStoredSale sale;
            sale.wsid = senderWsid;
            sale.pumpNo = change->pn;
            sale.tankNo = change->tn;
            sale.productCode = change->pc;
            sale.price = change->prc;
            sale.paymentType = change->opt;
            // With oqty 30000 and nqty 25000 the old payment type loses 30.0 and the new one gains
            // 25.0, a net change of -5.0 for the tank and pump.
            sale.volume = -change->oqty / 1000.0;
            sale.cost = Currency::FromRaw(-change->ocst.Raw());
            ApplyOutputToModels(sale);
            sale.paymentType = change->npt;
            sale.volume = change->nqty / 1000.0;
            sale.cost = change->ncst;
            ApplyOutputToModels(sale);
            Signal(&TEvts::MustRefreshMainInfoPane);
        }
        break;
    case 11:
        if (const auto* end = dynamic_cast<const data::TEndProductInputOrOutputRec*>(&rec)) {
            TankInOut(end->tn, end->isinp, end->dqt / 1000.0, end->qty / 1000.0);
            Signal(&TEvts::MustRefreshMainInfoPane);
        }
        break;
    case 40:
        if (const auto* del = dynamic_cast<const data::TDeleteProductInputOrOutputRec*>(&rec)) {
            // Mirrors case 11 with both volumes negated: a docqty of 5000 passes -5.0.
            TankInOut(del->tn, del->isinp, -del->docqty / 1000.0, -del->qty / 1000.0);
            Signal(&TEvts::MustRefreshMainInfoPane);
        }
        break;
    case 12:
    case 13:
        if (const auto* ware = dynamic_cast<const data::TWareRec*>(&rec); ware && station &&
                                                                         data::IsCashPaymentType(ware->pid)) {
            const Currency cost = Currency::FromDouble(ware->sum);
            // Type 12 adds the sum to the shop's cash and type 13 takes it off: 150 becomes +150
            // or -150. Payment types other than cash never get here.
            station->AddShopCashSale(type == 12 ? cost : Currency::FromRaw(-cost.Raw()));
        }
        break;
    case 17:
        if (const auto* start = dynamic_cast<const data::TRelayStartRec*>(&rec)) {
            // Only tables already open are reread, and before the signal, so whoever reacts to it
            // finds the new shift's rows.
            for (db::TDeskTable* t : {&tblRelay, &tblRelComp, &tblPumpStat, &tblTankStat, &tblProdStat, &tblFuelSell,
                                      &tblRealization, &tblCashIncomings})
                if (t->Active())
                    t->Refresh();
            LoadRelayState(start);
            Signal(&TEvts::MainRelayStateChanged);
        }
        break;
    case 43:
        if (const auto* del = dynamic_cast<const data::TOverflowDeletionRec*>(&rec)) {
            // Goes past CorrectFuelSale on purpose of the log: that method would record the
            // deletion as this workstation's own event and book it under its own id.
            RecordOverflowDeletion(senderWsid, *del);
            Signal(&TEvts::MustRefreshMainInfoPane);
        }
        break;
    case 18:
        // This workstation's own shift flag is left alone. On a secondary workstation OpenRelay
        // tests stationInProgress after the operator's confirmation and aborts the opening if it
        // is false.
        shift_.stationInProgress = false;
        Signal(&TEvts::MainRelayStateChanged);
        break;
    case 33:
    case 35:
        if (const auto* debit = dynamic_cast<const data::TAccountDebitRec*>(&rec)) {
            RefreshAccountViews(debit->an);
            ApplyClientDebit(*debit);
            Signal(&TEvts::AccountTransactionsChanged);
        }
        break;
    case 34:
        if (const auto* credit = dynamic_cast<const data::TAccountCreditRec*>(&rec)) {
            // A negative nr keeps the sum out of the cash, while the account views are refreshed
            // either way.
            if (station && credit->nr >= 0)
                station->AddCardCredit(credit->sum);
            RefreshAccountViews(credit->an);
            Signal(&TEvts::AccountTransactionsChanged);
        }
        break;
    case 37:
        if (const auto* addition = dynamic_cast<const data::TAccountAdditionRec*>(&rec)) {
            RefreshAccountViews(addition->an);
            Signal(&TEvts::AccountTransactionsChanged);
        }
        break;
    case 38:
        // A returned card lowers the same total that types 34 and 65 raise.
        if (const auto* ret = dynamic_cast<const data::TReturnCardRec*>(&rec); ret && station)
            station->AddCardCredit(Currency::FromRaw(-ret->sum.Raw()));
        break;
    case 39:
        if (const auto* c = dynamic_cast<const data::TCollectionRec*>(&rec); c && station) {
            if (c->isint)
                station->AddInternalCollection(c->sum);
            else
                station->AddToBank(c->sum);
        }
        break;
    case 64:
        if (const auto* p = dynamic_cast<const data::TPaymentRec*>(&rec); p && station)
            station->AddOtherIncome(p->sum);
        break;
    case 65:
        if (const auto* c = dynamic_cast<const data::TCardCreditRec*>(&rec); c && station)
            station->AddCardCredit(c->sum);
        break;
    case 77:
        if (const auto* job = dynamic_cast<const data::TStartPumpJobRec*>(&rec)) {
            // The id stays on the pump until an output record for it resets it to 0.
            if (pumps::TPump* pump = forecourt_->pumps.Find(job->pumpNo))
                pump->Job.JobId = job->EventGroupID();
            else
                SkipUnknown("ТРК", job->pumpNo, type);
        }
        break;
    case 107:
        if (const auto* fc = dynamic_cast<const data::TTankFuelClassChangeRec*>(&rec)) {
            pumps::TTank* tank = forecourt_->tanks.Find(fc->tn);
            if (!tank)
                SkipUnknown("резервуара", fc->tn, type);
            else if (tank->FuelClass != fc->nfc)
                tank->ChangeFuelClass(fc->nfc);
        }
        break;
    default:
        break;
    }
    // Reached after every branch, including skipped and unlisted types, since break leaves only
    // the switch. The local object stands in when no taker is registered, so the call needs no
    // null test.
    TStationCardResults none(*this);
    (cardResultTakers ? *cardResultTakers : none).RemoteEvent(rec);
}

}  // namespace station
