// TRudEventLog's record writers, declared with the class in
// rud_event_log.h; its files and routing are in rud_event_log.cpp. One
// operation per forecourt event: each fills an object of the record class
// it writes and stores it with WriteFields, so the class's own field walk
// (Fields) gives the stream order. The one exception is the workstation's
// shift closing (see LogAuxRelayEnd). Values that are not plain arguments
// come from the forecourt model, the station data module and the fiscal
// register (event_log_services.h).
#include "data/events/rud_event_log.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>

#include "core/base/runtime/program_options.h"
#include "core/base/money/ucy.h"
#include "core/base/system/version_info.h"
#include "core/base/system/install_folders.h"
#include "data/events/account_records.h"
#include "data/events/application_records.h"
#include "data/events/event_values.h"
#include "data/events/pump_correction_records.h"
#include "data/events/pump_records.h"
#include "data/events/record_types.h"
#include "data/events/shift_records.h"
#include "data/events/station_state_records.h"
#include "data/events/tank_records.h"
#include "platform/os/command_line.h"
#include "platform/os/identity.h"
#include "platform/os/process.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"
#include "platform/rtl/variant_convert.h"

namespace data {

namespace {

// Written in place of a temperature whose table field is empty, so a reader can tell "not
// measured" from a real 0 degrees. TemperatureOf is what puts it into the measuring, opening and
// closing records.
constexpr double kNoTemperature = -200;

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3. Levels taken from the gauge and
// from the tables both pass through here, so equal inputs give equal numbers in different records.
std::int32_t RoundInt(double x) { return rtl::RoundToInt32(static_cast<long double>(x), rtl::Rounding::HalfAwayFromZero); }

// Tests the field for emptiness before converting it, because only an empty field means that no
// temperature was entered; a stored 0 is passed on as 0.
double TemperatureOf(const TDataRow& row, std::string_view name)
{
    return row.IsEmpty(name) ? kNoTemperature : row.AsFloat(name);
}

// A pump with no tank connected gets tank number 0, and its record is still written. FillLmData
// accepts the same null tank, so the two agree on such a pump.
std::uint8_t TankNoOf(IEventPump& pump) { return pump.Tank() != nullptr ? pump.Tank()->Number() : 0; }

TOutputTotals OutputTotalsOf(const TOutputFigures& output)
{
    // The sum is passed on unchanged, while both other figures go through l2ml: cashless is a
    // volume here, like volume itself, and not an amount of money.
    return {output.sum, static_cast<std::uint32_t>(l2ml(output.volume)), static_cast<std::uint32_t>(l2ml(output.cashless))};
}

// The two FillKey overloads serve the sub-records inside the shift and state records; FillTankKey
// and FillPumpKey do the same for stand-alone records, whose classes name the fields differently.
void FillKey(IEventTank& tank, TTankSubRec& key)
{
    key.tankNo = tank.Number();
    key.productCode = tank.ProductCode();
}

void FillKey(IEventPump& pump, TPumpSubRec& key)
{
    key.pumpNo = pump.Number();
    key.tankNo = TankNoOf(pump);
    key.productCode = pump.ProductCode();
}

// A product's shift counters, the same in the closing and the state records.
void FillCounters(IEventProduct& product, TProdCounterSubRec& rec)
{
    // The figures are fetched once, so every counter below comes from the same call and not from
    // several readings of a model that may be moving.
    const TProductFigures f = product.Figures();
    rec.productCode = product.Code();
    rec.prc = product.Price();
    rec.inp = l2ml(f.incomings);
    rec.ret = l2ml(f.outgoings);
    rec.output = OutputTotalsOf(f.output);
    rec.erm = l2ml(f.remainder);
    rec.clovf = l2ml(f.cashlessOverflow);
}

// The shift and its three operators, from the shift table's row.
template <class Rec>
void FillShiftPeople(const TDataRow& relay, Rec& rec)
{
    // The field names are those of the shift table. The opening, closing and state records all
    // fill their people here, so a renamed column has to be changed in this one place for all
    // three.
    rec.rid = relay.AsInt("RelayID");
    rec.op1 = relay.AsInt("FirstOpID");
    rec.op2 = relay.AsInt("SecondOpID");
    rec.op3 = relay.AsInt("ThirdOpID");
}

// The counter last read from the pump (-1 when none) and the third counter.
template <class PumpRec>
void FillHardwareCounters(IEventPump& pump, PumpRec& rec)
{
    // On a false return the field is overwritten with -1 whatever the call left in it, so a
    // missing reading cannot pass for a counter standing at 0. LogPumpCounters follows the same
    // convention for its entries.
    if (!pump.GetPendingCounter(rec.hwc))
        rec.hwc = -1;
    rec.hwcc = pump.GetThirdCounter();
}

}  // namespace

// ---- Shared pieces ----

std::vector<IEventPump*> TRudEventLog::Pumps()
{
    // Without a forecourt model the list is empty, and so are the lists of Tanks and Products
    // below. The loops in the shift and state records then do nothing, and the record is written
    // with no entries instead of failing.
    return services_.forecourt ? services_.forecourt->Pumps() : std::vector<IEventPump*>{};
}

std::vector<IEventTank*> TRudEventLog::Tanks()
{
    return services_.forecourt ? services_.forecourt->Tanks() : std::vector<IEventTank*>{};
}

std::vector<IEventProduct*> TRudEventLog::Products()
{
    return services_.forecourt ? services_.forecourt->Products() : std::vector<IEventProduct*>{};
}

// Reads whatever the tank's gauge can give and marks each value found with its own bit in flags.
// Everything is cleared first, so a value without its bit is 0 and must be read as absent, not as
// measured. A null tank ends with all fields clear.
void TRudEventLog::FillLmData(IEventTank* tank, bool refresh, TLmDataRec& data)
{
    data.flags = 0;
    data.level = data.volume = 0;
    data.waterLevel = 0;
    data.temperature = data.density = 0;
    if (tank == nullptr)
        return;
    // Lets the tank work through its gauge data before the values are asked for. Callers that pass
    // false take the values as the tank holds them.
    if (refresh)
        tank->ProcessGaugeData();
    double value = 0;
    if (tank->GetGaugeLevel(value)) {
        data.flags |= TLmDataRec::kHaveLevel;
        data.level = static_cast<std::uint32_t>(RoundInt(value));
        // The volume is looked for only when there is a level. The tank's own table comes first,
        // fed with the unrounded level; the volume reported by the gauge is used only when there
        // is no table. With neither, the level is recorded without the volume bit.
        if (tank->HasGradTable()) {
            data.flags |= TLmDataRec::kHaveVolume;
            data.volume = static_cast<std::uint32_t>(l2ml(tank->LevelToVolume(value)));
        } else if (double litres = 0; tank->GetGaugeVolume(litres)) {
            data.flags |= TLmDataRec::kHaveVolume;
            data.volume = static_cast<std::uint32_t>(l2ml(litres));
        }
    }
    if (tank->GetGaugeWaterLevel(value)) {
        data.flags |= TLmDataRec::kHaveWaterLevel;
        data.waterLevel = static_cast<std::uint8_t>(RoundInt(value));
    }
    if (tank->GetGaugeTemperature(value)) {
        data.flags |= TLmDataRec::kHaveTemperature;
        data.temperature = static_cast<float>(value);
    }
    if (tank->GetGaugeDensity(value)) {
        data.flags |= TLmDataRec::kHaveDensity;
        data.density = static_cast<float>(value);
    }
    // The tank is handed the finished reading too, even when the gauge gave nothing and flags is
    // 0. Filling a record therefore has an effect on the tank object, also when the record only
    // goes into a memory stream.
    tank->StoreMeasurement(data);
}

// The new sub-record is built with the record it belongs to as its owner, so owner must be the
// record that will hold it. The caller receives the object and normally moves it straight into
// lmData.
std::unique_ptr<TLmDataRec> TRudEventLog::LmDataOf(IEventTank* tank, bool refresh, const TDataRec& owner)
{
    auto data = std::make_unique<TLmDataRec>(owner);
    FillLmData(tank, refresh, *data);
    return data;
}

// Takes the product code from the tank as it is at this moment. A writer that reports a change
// therefore has to be called while the tank still, or already, shows the product the record should
// name.
void TRudEventLog::FillTankKey(IEventTank& tank, TTankDataRec& rec)
{
    rec.tn = tank.Number();
    rec.pc = tank.ProductCode();
}

// The tank number is the one TankNoOf gives, so it is 0 for a pump without a tank. The product
// code is asked from the pump itself and does not depend on a tank being there.
void TRudEventLog::FillPumpKey(IEventPump& pump, TPumpDataRec& rec)
{
    rec.pumpNo = pump.Number();
    rec.tankNo = TankNoOf(pump);
    rec.productCode = pump.ProductCode();
}

// The common path of the pump records: whatever key and level meter the caller left in rec are
// overwritten, and the record is stored last, so all its other fields must be set before the call.
// The gauge is not refreshed here. eventGroupId ties the record to a fuelling; writers with no job
// to refer to pass 0.
template <class Rec>
void TRudEventLog::WritePumpLmRecord(IEventPump& pump, std::int64_t eventGroupId, Rec& rec)
{
    FillPumpKey(pump, rec);
    rec.lmData = LmDataOf(pump.Tank(), false, rec);
    WriteFields(rec, eventGroupId);
}

// The tank counterpart of WritePumpLmRecord, with the choice of refreshing the gauge left to the
// caller. Product input or output asks for a refresh at its start and end, where the level is what
// matters, and not when it is cancelled or deleted.
template <class Rec>
void TRudEventLog::WriteTankLmRecord(IEventTank& tank, bool refresh, Rec& rec)
{
    FillTankKey(tank, rec);
    rec.lmData = LmDataOf(&tank, refresh, rec);
    WriteFields(rec);
}

// ---- Pumps ----

void TRudEventLog::LogOutput(IEventPump& pump, TOutputRec& v, IOutputDiscount* discount)
{
    // Without a discount source the record says type 1 and value 0. With one, these are also the
    // values it is handed to start from, so a source that leaves them alone gives the same result.
    std::uint8_t discountType = 1;
    double discountValue = 0;
    // Needs quantity and price already set by the caller. The quantity is converted with ml2l
    // because the discount interface takes the volume in litres.
    if (discount != nullptr)
        discount->Discount(ml2l(v.quantity), v.price, discountType, discountValue);
    FillPumpKey(pump, v);
    v.discountType = discountType;
    v.discountValue = discountValue;
    // The meter is refreshed here, which WritePumpLmRecord never does; that is why this writer
    // goes through the steps itself.
    v.lmData = LmDataOf(pump.Tank(), true, v);
    // Always stored as Output: Overflow is how a reader sees an overflow output.
    WriteFields(v, pump.GetJobId());
}

void TRudEventLog::LogPumpLinkLost(IEventPump& pump)
{
    // A link event belongs to no fuelling, so the group is 0 where the start, stop and restart
    // records carry the pump's job id.
    TPumpLinkLostRec rec;
    WritePumpLmRecord(pump, 0, rec);
}

void TRudEventLog::LogPumpLinkRestored(IEventPump& pump)
{
    TPumpLinkRestoredRec rec;
    WritePumpLmRecord(pump, 0, rec);
}

void TRudEventLog::LogPumpStart(IEventPump& pump, TPumpStartRec& v)
{
    // Cleared here so that the stored bytes do not depend on what the caller's object happened to
    // hold.
    v.reserved = 0;
    WritePumpLmRecord(pump, pump.GetJobId(), v);
}

void TRudEventLog::LogPumpStop(IEventPump& pump, TPumpStopRec& v)
{
    // The job id is read from the pump at the time of the call, so the pump must still know its
    // job when its stop is logged; otherwise the stop record would not share a group with its
    // start.
    WritePumpLmRecord(pump, pump.GetJobId(), v);
}

void TRudEventLog::LogPumpRestart(IEventPump& pump, std::uint32_t quantity, std::int32_t paymentType, bool cp)
{
    TPumpRestartRec rec;
    rec.quantity = quantity;
    rec.paymentType = paymentType;
    rec.cp = cp;
    WritePumpLmRecord(pump, pump.GetJobId(), rec);
}

void TRudEventLog::LogStopAllPumps() { WriteFields(TStopAllPumpsRec()); }

void TRudEventLog::LogPumpError(IEventPump& pump, std::string_view text)
{
    TPumpErrorRec rec;
    // An error record carries the key and the text but no level meter, so the gauge is not
    // touched. The cancel request below is built the same way, except that it is tied to the
    // pump's job.
    FillPumpKey(pump, rec);
    rec.errorText = text;
    WriteFields(rec);
}

void TRudEventLog::LogPumpCancelRequest(IEventPump& pump, std::int32_t code, std::uint8_t ps, std::uint8_t pvs)
{
    TPumpCancelRequestRec rec;
    FillPumpKey(pump, rec);
    rec.cd = code;
    rec.ps = ps;
    rec.pvs = pvs;
    WriteFields(rec, pump.GetJobId());
}

void TRudEventLog::LogStartPumpJob(IEventPump& pump, TStartPumpJobRec& v)
{
    WritePumpLmRecord(pump, pump.GetJobId(), v);
}

void TRudEventLog::LogPumpCounters(bool manual)
{
    TPumpCountersRec rec;
    for (IEventPump* pump : Pumps()) {
        // Only pumps with a requested start are listed. Of four pumps with two requested, the
        // record has two entries; a reader must not take a pump left out as one with a zero
        // counter.
        if (!pump->IsStartRequested())
            continue;
        // Each entry is made with rec as its owner and then moved into rec.entries, which keeps it
        // alive until the record has been written.
        auto entry = std::make_unique<TPumpCounterEntryRec>(rec);
        entry->pn = pump->Number();
        entry->ctr = pump->GetCounterMl();
        if (!pump->GetPendingCounter(entry->hwc))
            entry->hwc = -1;
        entry->ccr = pump->GetThirdCounter();
        rec.entries.push_back(std::move(entry));
    }
    // With no pump to report nothing is stored at all, neither for a manual nor for an automatic
    // request.
    if (rec.entries.empty())
        return;
    rec.reqType = manual ? TPumpCountersRec::kManual : TPumpCountersRec::kAuto;
    WriteFields(rec);
}

void TRudEventLog::LogPumpCounterChange(std::uint8_t pumpNo, std::int64_t counter)
{
    TPumpCounterChangeRec rec;
    rec.pn = pumpNo;
    rec.delta = counter;
    WriteFields(rec);
}

void TRudEventLog::LogPumpConnectionChange(IEventPump& pump, std::uint8_t tankNo)
{
    TPumpConnectionChangeRec rec;
    rec.pn = pump.Number();
    // The tank number is the argument, not the pump's present tank, while the product code on the
    // next line comes from the pump. The caller decides by the moment of its call which product
    // the record shows.
    rec.tn = tankNo;
    rec.pc = pump.ProductCode();
    WriteFields(rec);
}

void TRudEventLog::LogPaymentTypeChange(TPaymentTypeChangeRec& v, std::int64_t eventGroupId)
{
    // The caller must have set v.tn, the only key looked up here. If there is no such tank, the
    // record is still stored, with a level meter sub-record whose flags are 0.
    IEventTank* tank = services_.forecourt ? services_.forecourt->FindTank(v.tn) : nullptr;
    v.lmData = LmDataOf(tank, false, v);
    WriteFields(v, eventGroupId);
}

void TRudEventLog::LogOverflowDeletion(const TOverflowDeletionRec& v, std::int64_t eventGroupId)
{
    // Stored exactly as the caller filled it: no key, level meter or other value is added.
    // LogFuelInventory treats its record the same way.
    WriteFields(v, eventGroupId);
}

// ---- Tanks and products ----

void TRudEventLog::LogStartProductInputOrOutput(IEventTank& tank, std::int32_t ord, bool isInput)
{
    TStartProductInputOrOutputRec rec;
    rec.ord = ord;
    rec.isinp = isInput;
    WriteTankLmRecord(tank, true, rec);
}

void TRudEventLog::LogCancelProductInputOrOutput(IEventTank& tank, std::int32_t ord, bool isInput)
{
    TCancelProductInputOrOutputRec rec;
    rec.ord = ord;
    rec.isinp = isInput;
    WriteTankLmRecord(tank, false, rec);
}

void TRudEventLog::LogEndProductInputOrOutput(IEventTank& tank, TEndProductInputOrOutputRec& v)
{
    WriteTankLmRecord(tank, true, v);
}

void TRudEventLog::LogDeleteProductInputOrOutput(IEventTank& tank, TDeleteProductInputOrOutputRec& v)
{
    WriteTankLmRecord(tank, false, v);
}

void TRudEventLog::LogProductPriceChange(std::uint8_t productCode, rtl::Currency oldPrice, rtl::Currency newPrice)
{
    TProductPriceChangeRec rec;
    rec.pc = productCode;
    rec.opr = oldPrice;
    rec.npr = newPrice;
    WriteFields(rec);
}

void TRudEventLog::LogTankReserveRemainderChange(std::uint8_t tankNo, std::int32_t value)
{
    TTankReserveRemainderChangeRec rec;
    rec.tn = tankNo;
    rec.rrm = value;
    WriteFields(rec);
}

void TRudEventLog::LogLmLinkLost(IEventTank& tank)
{
    TLmLinkLostRec rec;
    // Only the key is written. When the link comes back, LogLmLinkRestored stores a level meter as
    // well.
    FillTankKey(tank, rec);
    WriteFields(rec);
}

void TRudEventLog::LogLmLinkRestored(IEventTank& tank)
{
    TLmLinkRestoredRec rec;
    WriteTankLmRecord(tank, false, rec);
}

void TRudEventLog::LogLmLevelUnstability(IEventTank& tank)
{
    TLmLevelUnstabilityRec rec;
    WriteTankLmRecord(tank, false, rec);
}

void TRudEventLog::LogLmLevelStability(IEventTank& tank)
{
    TLmLevelStabilityRec rec;
    WriteTankLmRecord(tank, false, rec);
}

void TRudEventLog::LogTankMeasuringEntry(IEventTank& tank, TTankMeasuringEntryRec& v)
{
    WriteTankLmRecord(tank, false, v);
}

// Turns a table row into the record and passes it to LogTankMeasuringEntry, which adds the key and
// the level meter from the live tank. The product code is thus the tank's present one, not one
// from the row.
void TRudEventLog::LogTankMeasuringEntryFrom(const TDataRow& row)
{
    const int tankNo = row.AsInt("TankNo");
    IEventTank* tank = services_.forecourt ? services_.forecourt->FindTank(tankNo) : nullptr;
    // An unknown tank raises before anything is written, because the key and level meter could not
    // be filled. The message carries the tank number so that the faulty row can be found.
    if (tank == nullptr)
        throw rtl::Exception(rtl::Format("Замер резервуара не записан в журнал: резервуар %d не найден", {tankNo}));
    TTankMeasuringEntryRec v;
    v.orm = row.AsFloat("OldRemainder");
    v.odn = row.AsFloat("OldDensity");
    v.otm = TemperatureOf(row, "OldTemperature");
    v.lvl = RoundInt(row.AsFloat("FillingLevel"));
    v.rm = row.AsFloat("Remainder");
    v.dn = row.AsFloat("Density");
    v.tmp = TemperatureOf(row, "Temperature");
    v.wl = RoundInt(row.AsFloat("WaterLevel"));
    v.waterVolume = row.AsFloat("WaterVolume");
    // An empty field counts as false, and the test comes first so that the conversion to a boolean
    // never sees an empty value.
    v.bylm = !row.IsEmpty("isLmData") && rtl::VarToBool(row.Field("isLmData"));
    v.mrid = row.AsInt("MsrRecID");
    LogTankMeasuringEntry(*tank, v);
}

void TRudEventLog::LogLmMeasurement(IEventTank& tank, bool refresh, std::int32_t level)
{
    TLmMeasurementRec rec;
    FillTankKey(tank, rec);
    rec.lmData = LmDataOf(&tank, refresh, rec);
    rec.plml = level;
    // Derived from the level passed in, not from the gauge level in lmData, so the record holds
    // two independent level and volume pairs that may differ.
    rec.plmv = l2ml(tank.LevelToVolume(level));
    WriteFields(rec);
}

void TRudEventLog::LogTankFuelClassChange(IEventTank& tank, std::int32_t oldClass, std::int32_t newClass)
{
    TTankFuelClassChangeRec rec;
    // Both classes come from the caller and only the key from the tank, so the record is right
    // whether the tank has already switched or not.
    FillTankKey(tank, rec);
    rec.ofc = oldClass;
    rec.nfc = newClass;
    WriteFields(rec);
}

void TRudEventLog::LogTankStateChanged(std::int32_t tankNo, std::int32_t state, std::int32_t waterState)
{
    TTankStateChangedRec rec;
    rec.tn = tankNo;
    rec.ts = state;
    rec.ws = waterState;
    WriteFields(rec);
}

void TRudEventLog::LogValveStateChanged(std::int32_t valveNo, std::int32_t state, std::int32_t waterState)
{
    TValveStateChangedRec rec;
    rec.vn = valveNo;
    rec.vs = state;
    rec.ws = waterState;
    WriteFields(rec);
}

void TRudEventLog::LogFuelInventory(const TFuelInventoryRec& inventory)
{
    WriteFields(inventory);
}

// ---- Programs, configuration, people ----

void TRudEventLog::LogProgStart(std::int32_t code, bool firstStart)
{
    TProgStartRec rec;
    rec.code = code;
    // The record holds 1 for a first start and 2 for any other, never 0.
    rec.startKind = firstStart ? 1 : 2;
    WriteFields(rec);
}

void TRudEventLog::LogProgQuit(std::int64_t value)
{
    TProgQuitRec rec;
    rec.quitValue = value;
    WriteFields(rec);
}

void TRudEventLog::LogConfigEntry(rtl::TDateTime time)
{
    TConfigEntryRec rec;
    rec.dt = time;
    WriteFields(rec);
}

void TRudEventLog::LogCouponUsed(std::uint16_t sid, std::int32_t number)
{
    TCouponUsedRec rec;
    rec.sid = sid;
    rec.cn = number;
    WriteFields(rec);
}

void TRudEventLog::LogIDEntry(std::int64_t id, std::int32_t number)
{
    TIDEntryRec rec;
    rec.id = id;
    rec.pid = number;
    WriteFields(rec);
}

void TRudEventLog::LogWorkTable()
{
    TWorkTableRec rec;
    // Without the station data module, or with an empty table, the record is still stored with no
    // entries. LogPumpCounters, by contrast, stores nothing in that case.
    if (services_.stationData != nullptr) {
        for (const TDataRow& row : services_.stationData->Query("select * from WorkTime"))
            rec.entries.push_back({row.AsInt("PersID"), row.AsInt("WorkTimeMinutes")});
    }
    WriteFields(rec);
}

void TRudEventLog::LogAuxRelayStart()
{
    TAuxRelayStartRec rec;
    // A missing station module gives 0 and a missing fiscal register an empty serial number; the
    // opening is recorded either way.
    rec.icr = services_.stationData ? services_.stationData->CashInDrawer().ToDouble() : 0.0;
    rec.esn = services_.ecr ? services_.ecr->GetSerialNumber() : std::string();
    WriteFields(rec);
}

void TRudEventLog::LogAuxRelayEnd()
{
    // Stays a default row when the module is missing or the table has no line for this
    // workstation. The fields below are then read from that empty row, and the closing record is
    // written all the same.
    TDataRow relay;
    if (services_.stationData != nullptr) {
        const auto rows = services_.stationData->Query("select * from Relay where WSID=" + std::to_string(WSID()));
        if (!rows.empty())
            relay = rows.front();
    }
    IEventEcr* ecr = services_.ecr;
    // The record keeps its sums as money, while the stream holds the shift
    // table's doubles as they are; a record object would round them to the
    // fourth decimal and change the stored bytes, so this writer puts the
    // fields itself, in TAuxRelayEndRec's order.
    WriteRecord<TAuxRelayEndRec>(0, [&](TEventLog&) {
        // This list is the stream layout: each name puts one double, in this order. Reordering,
        // adding or dropping a name shifts all that follows for every reader of the record, so a
        // change in TAuxRelayEndRec has to be repeated here by hand.
        for (const char* field : {"InitialCashRemainder", "CardCreditSum", "CashIncoming", "OtherIncoming", "CashToBank",
                                  "InternalCollection", "FinalCashRemainder", "ZReportSum"})
            PutDbl(relay.AsFloat(field));
        PutStrEncLen(ecr ? ecr->GetSerialNumber() : std::string());
        PutInt(ecr ? ecr->GetEcrKind() : 0);
        PutDateTime(ecr ? ecr->GetLastZReportTime() : rtl::TDateTime());
    });
}

// ---- Shifts and the station state ----

void TRudEventLog::LogRelayStart()
{
    IStationData* station = services_.stationData;
    // Held from the rotation to the stored record, so no other thread's record can get into the
    // new events file between the steps. The lock is re-entrant, so the calls below may take it
    // again. Each way out must release it, which is why the catch at the end unlocks before it
    // rethrows.
    Lock();
    try {
        // Has to come before the import, so that warehouse records picked up now go into the new
        // shift's events file. If the rotation raises, the opening record is not written and the
        // caller gets the error.
        RotateEventsFile();
        try {
            ImportEventsStr();
        } catch (const std::exception& e) {
            // A failed import is only logged: a bad warehouse file must not keep the shift from
            // being opened.
            LogException(e.what(), "LogRelayStart");
        }
        const TDataRow relay = station ? station->RelayRow() : TDataRow{};
        if (office_) {
            std::int32_t shiftId = relay.AsInt("RelayID");
            char head[kOldEventFileHeaderSize] = {};
            // Read, patch and write back: only the four bytes from offset 20 change, and the rest
            // of the head goes back as it was read. If the head cannot be read in full it is left
            // alone, since writing it would put the zeros of the buffer over real data.
            if (ReadOfficeHead(head, kOldEventFileHeaderSize)) {
                std::memcpy(head + 20, &shiftId, 4);
                // The length is given explicitly because the head is binary; built from the
                // pointer alone, the string would end at the first zero byte.
                WriteOfficeHead(std::string(head, sizeof head));
            }
        }
        TRelayStartRec rec;
        FillShiftPeople(relay, rec);
        rec.icr = station ? station->CashInDrawer() : rtl::Currency();
        for (IEventProduct* product : Products()) {
            // The reference is to the object, not to its slot in the vector, so it stays valid
            // when the vector grows. The other lists of this record and of the closing and state
            // records are filled in the same manner.
            auto& p = *rec.products.emplace_back(std::make_unique<TProdStartRec>(rec));
            p.productCode = product->Code();
            p.prc = product->Price();
        }
        for (IEventTank* tank : Tanks()) {
            const TDataRow row = station ? station->TankStatRow(tank->Number()) : TDataRow{};
            // Two sources meet in each tank entry: f is the forecourt model's figures, row the
            // station's table for this tank. Remainders come from the model; the initial levels,
            // weights, temperature and density come from the table.
            const TTankFigures f = tank->Figures();
            auto& t = *rec.tanks.emplace_back(std::make_unique<TTankStartRec>(rec));
            FillKey(*tank, t);
            t.ilv = RoundInt(row.AsFloat("InitialLevel"));
            t.irm = l2ml(f.remainder);
            t.rrm = l2ml(f.reserveRemainder);
            // Refreshes the gauge of each tank in turn, with the writer's lock held. The owner is
            // the whole record, not the tank entry.
            t.lmData = LmDataOf(tank, true, rec);
            t.ibr = l2ml(f.bookRemainder);
            t.ibw = row.AsFloat("InitialBookWeight");
            t.inv = l2ml(row.AsFloat("InventarizedVolume"));
            t.inw = row.AsFloat("InventarizedWeight");
            t.initialWaterLevel = RoundInt(row.AsFloat("InitialWaterLevel"));
            t.initialTemperature = TemperatureOf(row, "InitialTemperature");
            t.initialDensity = row.AsFloat("InitialDensity");
            t.fc = f.fuelClass;
        }
        for (IEventPump* pump : Pumps()) {
            auto& p = *rec.pumps.emplace_back(std::make_unique<TPumpStartRelRec>(rec));
            FillKey(*pump, p);
            p.ict = pump->GetInitialCounter();
            p.on = pump->GetIsEnabled();
            FillHardwareCounters(*pump, p);
            p.sn = pump->FpID();
        }
        rec.rn = relay.AsInt("RelayOrder");
        rec.esn = services_.ecr ? services_.ecr->GetSerialNumber() : std::string();
        // Written last, when the file is rotated, the office head names the new shift and the
        // warehouse records are in.
        WriteFields(rec);
    } catch (...) {
        Unlock();
        throw;
    }
    Unlock();
}

void TRudEventLog::LogRelayEnd()
{
    try {
        // Comes first so that warehouse records which arrived during the shift are stored before
        // its closing record, in the file of the shift they belong to. Left for later, they would
        // be taken over by LogRelayStart, after the rotation. As there, a failure is only logged.
        ImportEventsStr();
    } catch (const std::exception& e) {
        LogException(e.what(), "LogRelayEnd");
    }
    IStationData* station = services_.stationData;
    const TDataRow relay = station ? station->RelayRow() : TDataRow{};
    const TRelayCashInfo cash = station ? station->FillRelayCashInfo() : TRelayCashInfo{};
    TRelayEndRec rec;
    FillShiftPeople(relay, rec);
    // Cash figures are fetched once, before the lists are built; the money goes in here and
    // cash.zrs further down, so both belong to the same call.
    SetShiftMoney(rec, cash.money);
    for (IEventProduct* product : Products())
        FillCounters(*product, *rec.products.emplace_back(std::make_unique<TProdEndRec>(rec)));
    for (IEventTank* tank : Tanks()) {
        const TDataRow row = station ? station->TankStatRow(tank->Number()) : TDataRow{};
        const TTankFigures f = tank->Figures();
        auto& t = *rec.tanks.emplace_back(std::make_unique<TTankEndRec>(rec));
        FillKey(*tank, t);
        t.inp = l2ml(f.incomings);
        t.ret = l2ml(f.outgoings);
        t.output = OutputTotalsOf(f.output);
        t.erm = l2ml(f.remainder);
        t.flv = RoundInt(row.AsFloat("FinalLevel"));
        t.fwl = RoundInt(row.AsFloat("FinalWaterLevel"));
        t.frm = l2ml(row.AsFloat("FinalRemainder"));
        t.fdn = row.AsFloat("Density");
        t.lmData = LmDataOf(tank, true, rec);
        t.brm = l2ml(f.bookRemainder);
        t.clovf = l2ml(f.cashlessOverflow);
        t.adn = f.averageDensity;
        t.fbw = row.AsFloat("FinalBookWeight");
        t.wad = f.wad;
        t.amd = f.amd;
        t.inputMass = f.inputMass;
        t.returnMass = f.returnMass;
        t.amdn = f.amdn;
        t.rme = f.rme;
        t.rmass = f.rmass;
        t.finalTemperature = TemperatureOf(row, "FinalTemperature");
        t.nrvol = f.nrvol;
        t.pplvol = f.pplvol;
        // Uses the table's unrounded water level, whereas fwl above holds it rounded; recomputing
        // the volume from fwl can give a slightly different number.
        t.finalWaterVolume = tank->LevelToVolume(row.AsFloat("FinalWaterLevel"));
        t.initialBookDensity = f.initialBookDensity;
        t.dmi = f.dmi;
    }
    for (IEventPump* pump : Pumps()) {
        const TDataRow row = station ? station->PumpStatRow(pump->Number()) : TDataRow{};
        const TPumpFigures f = pump->Figures();
        auto& p = *rec.pumps.emplace_back(std::make_unique<TPumpEndRec>(rec));
        FillKey(*pump, p);
        p.output = OutputTotalsOf(f.output);
        p.ovf = l2ml(f.overflowVolume);
        p.ovcst = f.overflowCost;
        p.mout = l2ml(f.mout);
        // Both counters come from the station's table and are converted with l2bml. The opening
        // and state records take the initial counter from the pump itself, without a conversion.
        p.ict = l2bml(row.AsFloat("InitialCounter"));
        p.fct = l2bml(row.AsFloat("FinalCounter"));
        p.utout = l2ml(f.utout);
        p.clovf = l2ml(f.cashlessOverflow);
        FillHardwareCounters(*pump, p);
        p.sn = pump->FpID();
    }
    rec.zrs = cash.zrs;
    rec.rn = relay.AsInt("RelayOrder");
    IEventEcr* ecr = services_.ecr;
    // Without a fiscal register the closing is still recorded, with an empty serial number, kind 0
    // and a default date.
    rec.esn = ecr ? ecr->GetSerialNumber() : std::string();
    rec.zrn = ecr ? ecr->GetEcrKind() : 0;
    rec.zrd = ecr ? ecr->GetLastZReportTime() : rtl::TDateTime();
    WriteFields(rec);
}

// Fills the record for both LogRudState and RudStateToStream, so the logged and the streamed state
// have the same content. Every tank's gauge is refreshed on the way, with the effect on the tank
// described in FillLmData.
void TRudEventLog::FillRudState(TRudStateRec& rec)
{
    IStationData* station = services_.stationData;
    const TDataRow relay = station ? station->RelayRow() : TDataRow{};
    // The start time decides whether there is a shift to report. Without one the record is cut
    // down to product codes and prices and the tanks' keys and level meters; pumps, people and
    // cash stay unfilled, and readers must check hasRelayData first.
    rec.hasRelayData = !relay.IsEmpty("StartTime");
    if (!rec.hasRelayData) {
        for (IEventProduct* product : Products()) {
            auto& p = *rec.products.emplace_back(std::make_unique<TProdStatRec>(rec));
            p.productCode = product->Code();
            p.prc = product->Price();
        }
        for (IEventTank* tank : Tanks()) {
            auto& t = *rec.tanks.emplace_back(std::make_unique<TTankStatRec>(rec));
            FillKey(*tank, t);
            t.lmData = LmDataOf(tank, true, rec);
        }
        return;
    }
    // station is used unchecked from here on. This relies on the return above: a missing module
    // leaves a default row, which has to report StartTime as empty.
    const TCashStateFigures cash = station->CashState();
    rec.rip = station->IsLocalRelayInProgress();
    FillShiftPeople(relay, rec);
    rec.stm = rtl::VarToDateTime(relay.Field("StartTime"));
    // The end time is taken over only for a shift that is no longer running, and only if the row
    // has one. While rip is true, etm keeps its initial value even if the row holds an end time.
    if (!rec.rip && !relay.IsEmpty("EndTime"))
        rec.etm = rtl::VarToDateTime(relay.Field("EndTime"));
    rec.ccash = cash.ccash;
    rec.ccsum = cash.ccsum;
    for (IEventProduct* product : Products())
        FillCounters(*product, *rec.products.emplace_back(std::make_unique<TProdStatRec>(rec)));
    for (IEventTank* tank : Tanks()) {
        const TTankFigures f = tank->Figures();
        auto& t = *rec.tanks.emplace_back(std::make_unique<TTankStatRec>(rec));
        FillKey(*tank, t);
        t.inp = l2ml(f.incomings);
        t.ret = l2ml(f.outgoings);
        t.erm = l2ml(f.remainder);
        t.output = OutputTotalsOf(f.output);
        t.rrm = l2ml(f.reserveRemainder);
        t.lmData = LmDataOf(tank, true, rec);
        t.brm = l2ml(f.bookRemainder);
        t.clovf = l2ml(f.cashlessOverflow);
        t.mvl = l2ml(f.maxVolume);
        t.irm = l2ml(f.initialRemainder);
        t.ibrm = l2ml(f.initialBookRemainder);
        t.fc = f.fuelClass;
    }
    for (IEventPump* pump : Pumps()) {
        const TPumpFigures f = pump->Figures();
        auto& p = *rec.pumps.emplace_back(std::make_unique<TPumpStatRec>(rec));
        FillKey(*pump, p);
        // Unlike the closing record, this one carries no final or hardware counters, and its
        // initial counter is the pump's own.
        p.ict = pump->GetInitialCounter();
        p.output = OutputTotalsOf(f.output);
        p.ovf = l2ml(f.overflowVolume);
        p.ovcst = f.overflowCost;
        p.mout = l2ml(f.mout);
        p.utout = l2ml(f.utout);
        p.clovf = l2ml(f.cashlessOverflow);
        p.sn = pump->FpID();
    }
    rec.icr = cash.icr;
    rec.ctb = cash.ctb;
    rec.icl = cash.icl;
    rec.fcr = cash.fcr;
    rec.rn = relay.AsInt("RelayOrder");
}

void TRudEventLog::LogRudState()
{
    TRudStateRec rec;
    FillRudState(rec);
    WriteFields(rec);
}

std::unique_ptr<rtl::TMemoryStream> TRudEventLog::RudStateToStream()
{
    auto stream = std::make_unique<rtl::TMemoryStream>();
    TRudStateRec rec;
    FillRudState(rec);
    WriteFields(rec, 0, stream.get());
    // Writing leaves the position at the end of the data; it is set back so that the caller can
    // read the record from its first byte.
    stream->SetPosition(0);
    return stream;
}

// ---- Program information ----

std::vector<std::string> TRudEventLog::ProgramInfoLines(const TProgramInfo& info, bool administrator, bool shell,
                                                       const IShopStorage* shop)
{
    std::vector<std::string> lines;
    lines.push_back("Версия программы: " + info.versionText + ", crc: " + rtl::Format("%x", {info.programCrc}));
    lines.push_back("Командная строка: " + info.commandLine);
    lines.push_back("Знаков после запятой в денежной единице:" + std::to_string(info.currencyDecimals));
    // The folders are compared as plain text, so two spellings of one folder, such as with and
    // without a final slash, give two lines. The database folder below is compared with the
    // program folder, not with the data folder.
    if (info.programDir == info.dataDir) {
        lines.push_back("Каталог выполняемых файлов и данных: " + info.programDir);
    } else {
        lines.push_back("Каталог выполняемых файлов: " + info.programDir);
        lines.push_back("Каталог данных: " + info.dataDir);
    }
    lines.push_back("Временный каталог: " + info.tempDir);
    if (info.dbDir != info.programDir)
        lines.push_back("Каталог БД: " + info.dbDir);
    // The warehouse lines appear only when the shop part works on that database; otherwise neither
    // its path nor its server version is asked for. A null shop is allowed.
    if (shop != nullptr && shop->WorksOnWarehouseDb()) {
        lines.push_back("Складская БД: " + shop->WarehouseDbPath());
        lines.push_back("Версия сервера складской БД: " + shop->WarehouseServerVersion());
    }
    lines.push_back("Имя компьютера: " + info.computerName);
    lines.push_back("Версия ОС: " + (info.osVersion.empty() ? std::string("не удалось получить") : info.osVersion));
    lines.push_back("Пользователь: " + info.userName + " (" + (administrator ? "АДМИНИСТРАТОР" : "оператор") + ")");
    lines.push_back(std::string("Режим оболочки: ") + (shell ? "да" : "нет"));
    std::string flags;
    for (std::size_t i = 0; i < info.optionWords.size(); ++i) {
        if (i > 0)
            flags += ", ";
        char digits[16];
        // At least seven hex digits, padded with zeros: the words 0x1A and 0 give "000001A,
        // 0000000". A word above 0xFFFFFFF takes eight, which still fits the buffer with its final
        // zero.
        std::snprintf(digits, sizeof digits, "%07X", info.optionWords[i]);
        flags += digits;
    }
    lines.push_back("Флаги: " + flags);
    return lines;
}

namespace {

// Returns an empty string when the file cannot be opened or has no such line; ProgramInfoLines
// then prints its "could not be obtained" text.
std::string OsPrettyName()
{
    std::ifstream in("/etc/os-release");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            // 12 is the length of "PRETTY_NAME=". Quotes are removed only as a pair, and the size
            // test keeps a lone quote from counting as both ends and an empty value from being
            // looked into.
            std::string value = line.substr(12);
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

std::uint32_t CachedProgramCrc()
{
    static std::once_flag once;
    static std::uint32_t crc = 0;
    // The sum is computed once per process, and threads arriving meanwhile wait for it. The
    // failure is caught inside the lambda, so the call counts as done: the result stays 0 and
    // later calls do not try again.
    std::call_once(once, [] {
        try {
            crc = core::CalcModuleCRC32(os::ExecutablePath());
        } catch (const std::exception&) {
            crc = 0;
        }
    });
    return crc;
}

// Takes the folder function itself rather than its result, so that the call happens inside the
// try. A folder that cannot be determined becomes an empty string, and the remaining facts are
// still collected.
std::string FolderOrEmpty(std::string (*folder)())
{
    try {
        return folder();
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

TProgramInfo TRudEventLog::CollectProgramInfo()
{
    TProgramInfo info;
    info.versionText = core::MainAppVersionString("");
    info.programCrc = CachedProgramCrc();
    // Runs from 0 to ParamCount inclusive and puts one space between the parts. No quotes are
    // added, so an argument containing a space looks like two in the log.
    for (int i = 0; i <= os::ParamCount(); ++i) {
        if (i > 0)
            info.commandLine += ' ';
        info.commandLine += os::ParamStr(i);
    }
    info.currencyDecimals = core::ucy::CurrencyDecimals();
    info.programDir = FolderOrEmpty(&core::RudPath);
    info.dataDir = FolderOrEmpty(&core::RudDataDir);
    info.dbDir = FolderOrEmpty(&core::RudDbDir);
    info.tempDir = FolderOrEmpty(&core::RudTempDir);
    info.computerName = os::ComputerName();
    info.osVersion = OsPrettyName();
    info.userName = os::CurrentUserName();
    for (std::uint32_t word : core::Chunks())
        info.optionWords.push_back(word);
    return info;
}

void TRudEventLog::LogProgramInfo()
{
    std::vector<std::string> lines;
    try {
        const bool admin = services_.stationData && services_.stationData->AdministratorMode();
        const bool shell = services_.stationData && services_.stationData->RunsAsShell();
        // The list is assigned only when everything has succeeded. If any step raises, for
        // instance a query to the warehouse server, lines is still empty and the record consists
        // of the error line alone; the exception does not reach the caller.
        lines = ProgramInfoLines(CollectProgramInfo(), admin, shell, services_.shopStorage);
    } catch (const std::exception& e) {
        lines.push_back(std::string("ОШИБКА: ") + e.what());
    }
    LogInfoList(lines);
}

}  // namespace data
