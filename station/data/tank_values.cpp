// Tank values that other windows or workstations change (reserve
// remainders, corrections, measurements), the starting remainder from the
// levels, the fuel acceptance of a tank, the scheduled fuel inventory and
// the coupon kinds a typed number belongs to.
#include <cmath>

#include "core/base/runtime/program_options.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/tank.h"
#include "platform/rtl/exceptions.h"
#include "station/data/shift_rows.h"
#include "station/data/station_data.h"
#include "data/db/time_key.h"

namespace station {

namespace {

TStationNotices& NoticesOf(TData& d) { return d.Notices(); }

// Sends one change in the direction this workstation stands in the link. A running server passes
// it to the clients whatever wsid it came from. Otherwise it goes to the main computer, and only
// when wsid is this workstation's own, so a change received from elsewhere is not sent back. With
// no server and no client nothing is sent.
void TellLink(TData& d, std::int32_t wsid, void (IStationLinkNotices::*toClients)(std::int32_t),
              void (IStationLinkNotices::*toMain)(std::int32_t))
{
    IStationLinkNotices& link = NoticesOf(d).Link();
    if (link.ServerRunning())
        (link.*toClients)(wsid);
    else if (wsid == d.Wsid() && link.ClientExists())
        (link.*toMain)(wsid);
}

}  // namespace

IStationLinkNotices& TStationNotices::Link() const
{
    // One shared receiver stands in while no link is set, so callers such as TellLink can call
    // through the reference without a null check. The three accessors below follow the same
    // pattern.
    static IStationLinkNotices none;
    return link ? *link : none;
}

IPricePushes& TStationNotices::Prices() const
{
    static IPricePushes none;
    return prices ? *prices : none;
}

IFuelLogistics& TStationNotices::Logistics() const
{
    static IFuelLogistics none;
    return logistics ? *logistics : none;
}

IWareSaleLocks& TStationNotices::WareLocks() const
{
    static IWareSaleLocks none;
    return wareLocks ? *wareLocks : none;
}

void TData::LoadTankReserveRemainders(std::int32_t wsid)
{
    // An open tankstat dataset holds its own copy of the rows, so it is refreshed as well. The
    // tanks themselves are filled from the separate query below.
    if (tblTankStat.Active())
        tblTankStat.Refresh();
    const db::TDeskRows rows = connection_.Query("SELECT TankNo, ReserveRemainder FROM tankstat");
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        const TRowView r(rows, i);
        // A row without a number is looked up as -1. A tank that the forecourt does not have is
        // skipped and the loop goes on.
        pumps::TTank* tank = forecourt_->tanks.Find(r.IntOr("TankNo", -1));
        if (!tank)
            continue;
        const double value = r.FloatOr("ReserveRemainder", 0);
        // The comparison is exact on purpose: an unchanged remainder must leave no record in the
        // event log. A NULL column counts as 0.
        if (value == tank->ReserveRemainder)
            continue;
        // The log takes thousandths as a whole number, rounded to the nearest: 12.3456 is written
        // as 12346.
        if (data::TRudEventLog* log = forecourt_->services.eventLog)
            log->LogTankReserveRemainderChange(tank->Number(),
                                               static_cast<std::int32_t>(std::lround(value * 1000)));
        tank->ReserveRemainder = value;
    }
    // The notice goes out once per load, after all tanks are updated, even when no value differed.
    TellLink(*this, wsid, &IStationLinkNotices::TankLimitsChangedToClients,
             &IStationLinkNotices::TankLimitsChangedToMain);
}

// Unlike the reserve remainders, these three values are assigned without comparing or logging, and
// NULL becomes 0. The stored time of the last measurement is then renewed, and a dispense lock
// waiting for a measurement may end here.
void TData::LoadTankStatCorrections(std::int32_t wsid)
{
    if (tblTankStat.Active())
        tblTankStat.Refresh();
    const db::TDeskRows rows =
        connection_.Query("SELECT TankNo, RemainderCorrection, Density, FinalTemperature FROM TankStat");
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        const TRowView r(rows, i);
        pumps::TTank* tank = forecourt_->tanks.Find(r.IntOr("TankNo", -1));
        if (!tank)
            continue;
        tank->RemainderCorrection = r.FloatOr("RemainderCorrection", 0);
        tank->ManualDensity = r.FloatOr("Density", 0);
        tank->ManualTemperature = r.FloatOr("FinalTemperature", 0);
    }
    TellLink(*this, wsid, &IStationLinkNotices::TankMeasuringToClients, &IStationLinkNotices::TankMeasuringToMain);
    // This must come before the lock test, which passes the new time to MeasurementDue. With the
    // old time the measurement just made would not count.
    lastMeasurementTime_ = GetLastMeasurementTime();
    // Just the main computer lifts the lock, and just the measurement lock. A lock set for another
    // reason stays.
    if (IsMainComputer() && GetDispenseLock() == kDispenseLockMeasurement &&
        !notices_.Logistics().MeasurementDue(lastMeasurementTime_, shiftServices_.Clock().Now()))
        SetDispenseLock(kDispenseLockNone);
}

rtl::TDateTime TData::GetLastMeasurementTime()
{
    // MAX over an empty table still returns one row, holding NULL, so the test for no rows does
    // not cover a table without measurements. The fallback to a zero time after StampOf does.
    const db::TDeskRows rows = connection_.Query("SELECT MAX(MsrTime) AS t FROM \"TankMeasurements\"");
    return rows.Rows.empty() ? rtl::TDateTime() : StampOf(TRowView(rows, 0), "t").value_or(rtl::TDateTime());
}

// Inserts or updates one measurement and then logs the row as stored. The parameter is a reference
// because a new row gets its MsrID and MsrRecID here, and the caller reads them back from m.
void TData::SaveTankMeasurement(TTankMeasurement& m)
{
    TFieldValues values;
    // The identity, tank, time and forced flag are written with a new row only. An update leaves
    // them as they were first stored.
    if (m.newRow) {
        NewMeasurementIds(m.msrId, m.recId);
        values = {{"MsrID", rtl::Variant(m.msrId)},
                  {"MsrRecID", rtl::Variant(m.recId)},
                  {"TankNo", rtl::Variant(m.tankNo)},
                  {"MsrTime", StampValue(m.time)},
                  {"IsForced", rtl::Variant(m.forced ? 1 : 0)}};
    }
    // These columns are written on both paths, so an update replaces all of them and not just
    // those the caller changed.
    const TFieldValues measured = {{"FillingLevel", OptionalValue(m.level)},
                                   {"Remainder", OptionalValue(m.remainder)},
                                   {"Density", OptionalValue(m.density)},
                                   {"Temperature", OptionalValue(m.temperature)},
                                   {"WaterLevel", OptionalValue(m.waterLevel)},
                                   {"WaterVolume", OptionalValue(m.waterVolume)},
                                   {"OldRemainder", OptionalValue(m.oldRemainder)},
                                   {"OldDensity", OptionalValue(m.oldDensity)},
                                   {"OldTemperature", OptionalValue(m.oldTemperature)},
                                   {"IsLmData", rtl::Variant(m.fromLevelMeter ? 1 : 0)}};
    values.insert(values.end(), measured.begin(), measured.end());
    // An update that matches no row is an error, not a silent insert: the measurement was expected
    // to exist under these ids.
    if (m.newRow)
        InsertFields(connection_, "TankMeasurements", values);
    else if (UpdateFields(connection_, "TankMeasurements", values, "\"MsrID\" = ? AND \"MsrRecID\" = ?",
                          {rtl::Variant(m.msrId), rtl::Variant(m.recId)}) == 0)
        throw rtl::Exception("Замер №" + std::to_string(m.msrId) + "/" + std::to_string(m.recId) + " не найден");
    if (data::TRudEventLog* log = forecourt_->services.eventLog) {
        // The row is read back rather than built from m, so the log record also carries columns
        // this call did not write.
        const db::TDeskRows rows =
            connection_.Query("SELECT * FROM \"TankMeasurements\" WHERE \"MsrID\" = ? AND \"MsrRecID\" = ?",
                              {rtl::Variant(m.msrId), rtl::Variant(m.recId)});
        data::TDataRow row;
        // The test for no rows sits in the loop condition and keeps Rows[0] from being read when
        // the query returned nothing.
        for (std::size_t c = 0; c < rows.Columns.size() && !rows.Rows.empty(); ++c)
            row.Set(rows.Columns[c], rows.Rows[0][c]);
        // The row stands; a record that cannot be written is logged.
        try {
            log->LogTankMeasuringEntryFrom(row);
        } catch (const std::exception& e) {
            log->LogException(e.what(), "SaveTankMeasurement");
        }
    }
}

// Builds a measurement stamped with the station clock and stores it through the overload above.
// The ids it receives stay in the local object, so the caller does not learn them.
void TData::SaveTankMeasurement(std::int32_t tankNo, double level, double volume, double density, double temperature,
                                double waterLevel, double waterVolume)
{
    TTankMeasurement m;
    m.tankNo = tankNo;
    m.time = shiftServices_.Clock().Now();
    m.level = level;
    m.remainder = volume;
    m.density = density;
    m.temperature = temperature;
    m.waterLevel = waterLevel;
    m.waterVolume = waterVolume;
    // A tank whose manual input is disabled marks the row as level meter data. For an unknown tank
    // number the default flag stays.
    if (const pumps::TTank* tank = forecourt_->tanks.Find(tankNo)) m.fromLevelMeter = tank->DisableManualInput;
    SaveTankMeasurement(m);
}

void TData::CheckTankLevelRise(std::int32_t tankNo) { notices_.Logistics().ShowFuelAcceptance(tankNo); }

// Returns true when nothing is due, else whatever the inventory window answers. One call shows at
// most one entry, the first due in TimeKey order. Entries after it wait for a later call.
bool TData::CheckFuelInventorySchedule()
{
    const db::TDeskRows cfg =
        connection_.Query("SELECT LastSchedAutoFuelInvTime, LastSchedManFuelInvTime FROM afscfg LIMIT 1");
    // Both times stay zero when afscfg has no row or the column gives no stamp, and the due test
    // then works from that zero time.
    rtl::TDateTime lastAuto, lastManual;
    if (!cfg.Rows.empty()) {
        lastAuto = StampOf(TRowView(cfg, 0), "LastSchedAutoFuelInvTime").value_or(rtl::TDateTime());
        lastManual = StampOf(TRowView(cfg, 0), "LastSchedManFuelInvTime").value_or(rtl::TDateTime());
    }
    const rtl::TDateTime now = shiftServices_.Clock().Now();
    const db::TDeskRows rows = connection_.Query(
        "SELECT TimeKey, InventoryType FROM FuelInventorySchedule WHERE IsEnabled <> 0 ORDER BY TimeKey");
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        const TRowView r(rows, i);
        const std::int32_t key = r.IntOr("TimeKey", 0);
        const std::int32_t type = r.IntOr("InventoryType", 0);
        // Automatic (type 0) and manual inventories keep separate last times, so having done one
        // does not make the other count as done.
        const rtl::TDateTime last = type != 0 ? lastManual : lastAuto;
        if (data::IsTimeKeyDue(key, last, now))
            return notices_.Logistics().ShowScheduledFuelInventory(key, type, last);
    }
    return true;
}

// Works on the record tblTankStat currently stands on and does nothing without an open table, a
// known tank or a graduation table. The result is left in the edit buffer: posting or cancelling
// it is up to the caller.
void TData::RecalcInitialRemainder()
{
    if (!tblTankStat.Active() || tblTankStat.RecordCount() == 0)
        return;
    pumps::TTank* tank = forecourt_->tanks.Find(tblTankStat.FieldByName("TankNo").AsInteger());
    if (!tank || !tank->HasGradTable())
        return;
    auto level = [this](const char* name) {
        const db::TField& f = tblTankStat.FieldByName(name);
        return f.IsNull() ? 0.0 : f.AsFloat();
    };
    // The levels are converted separately and the volumes subtracted, because volume need not grow
    // evenly with level. If the table gives 5000 for the full level and 100 for the water, the
    // remainder is 4900. A NULL level counts as 0.
    const double remainder = tank->LevelToVolume(level("InitialLevel")) - tank->LevelToVolume(level("InitialWaterLevel"));
    // A record already being edited or inserted is left in that state, so that the user's pending
    // changes are kept.
    if (tblTankStat.State() == db::TDataSetState::dsBrowse)
        tblTankStat.Edit();
    tblTankStat.FieldByName("InitialRemainder").SetAsFloat(remainder);
}

// Collects each kind that accepts the number, since several may. The pointers are borrowed from
// couponKinds_ and hold only as long as the kinds stay loaded.
bool TData::FindCouponKindsForNumber(const std::string& number, std::vector<const terminals::TCouponRec*>& kinds)
{
    // Clearing comes before the option test, so a false result also means an empty list and never
    // one from an earlier call.
    kinds.clear();
    if (!core::EnableCouponOutput())
        return false;
    for (const auto& [id, kind] : couponKinds_) {
        std::int32_t code = 0;
        terminals::TCouponSeries series;
        // The code and series that MatchNumber fills in are dropped; here just the yes or no
        // matters.
        if (kind && kind->MatchNumber(number, true, code, series))
            kinds.push_back(kind.get());
    }
    return !kinds.empty();
}

}  // namespace station
