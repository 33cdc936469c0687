/*
 * Keeps one fuel tank's books and physical state: sales and deliveries move the running totals,
 * the calibration table turns levels into litres, and a gauge reading takes precedence over the
 * booked remainder. Dose checks, level alarms and the reported figures rest on that choice of
 * remainder. CheckGaugeState follows the gauge's state and notes since when the level has been
 * stable; ProcessGaugeData relies on that time when it collects calibration points. The list of
 * connected pumps decides the inlet valve's position, so it must change before the valve is
 * switched. The main computer holds the tank lock and does the gauge bookkeeping; other stations
 * go through the link.
 */
#include "devices/pumps/tank.h"

#include <algorithm>
#include <cmath>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/time/monotime.h"
#include "core/base/runtime/program_options.h"
#include "data/events/pump_records.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/pump_wait.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"

namespace pumps {

namespace {

// Keeps a low-level alarm from flickering: with a dead remainder of 500 the alarm comes at 500 and
// goes only above 530.
constexpr double kHysteresisLitres = 30;
constexpr std::int64_t kStableBeforeMeasurementMs = 120000;
constexpr std::int32_t kValveWaitMs = 5000;
constexpr std::int32_t kValvePollMs = 50;

std::int64_t NowNs() { return core::monotime::Current(); }

// Halves move away from zero, 2.5 to 3 and -2.5 to -3, unlike the ties-to-even step in
// RoundGaugeLevel.
double HalfAwayFromZero(double v) { return std::round(v); }

// States 2, 4, 6..17 and 21 and above: the pump moves fuel or is about to.
bool IsActiveForCalibration(std::uint8_t s)
{
    // The range tests rely on the numeric order of the state constants, so a state inserted among
    // them changes the result here and in IsDispensing.
    return s == psResetting || s == psOutput || (s >= psStarting && s <= psInputProduct) || s > psDisabled;
}

// States 4 and 6..16.
bool IsDispensing(std::uint8_t s) { return s == psOutput || (s >= psStarting && s <= psOverflow); }

}  // namespace

// Rounds in two steps, first to tenths and then to a whole number, which isn't the same as
// rounding once: 12.46 gives 124.6, then 125 tenths, then 13, where a single rounding would give
// 12.
std::int32_t RoundGaugeLevel(double level, double correction)
{
    const double tenthsExact = 10 * level + 10 * correction;
    std::int64_t tenths = static_cast<std::int64_t>(std::nearbyint(tenthsExact));  // ties to even
    const std::int64_t digit = (tenths < 0 ? -tenths : tenths) % 10;
    // The digit is taken from the magnitude, so negative levels mirror positive ones: -125 becomes
    // -130 and then -13. The division that follows drops the remaining tenths.
    if (digit >= 5) tenths += tenths < 0 ? -5 : 5;
    return static_cast<std::int32_t>(tenths / 10);
}

TTank::TTank(TForecourt& forecourt, std::int32_t tankNo) : TankNo(tankNo), fc_(forecourt) { TTank::ResetRealization(); }

TTank::~TTank() = default;

// ---- Product ----

std::int32_t TTank::GetProductCode()
{
    return product_ ? product_->GetProductCode() : TProductSource::GetProductCode();
}

// Gives 0 when no product is assigned, while GetProductCode falls back to the base class in that
// case.
std::uint8_t TTank::ProductCode() const { return product_ ? static_cast<std::uint8_t>(product_->Code()) : 0; }

void TTank::SetProductCode(std::int32_t code)
{
    // The lookup comes before the assignment, so an unknown code throws and leaves the tank with
    // its former product. The state stays owned by the forecourt's product list.
    TProductState* state = fc_.products.Find(code);
    if (!state)
        throw rtl::Exception("Не найден НП с кодм " + std::to_string(code) + " для резервуара №" +
                             std::to_string(TankNo));
    product_ = state;
}

TProductSource* TTank::GetParentSource() { return product_; }

std::string TTank::GetProductNameForCheck()
{
    // The parts are added in a fixed order: a base name "X" with suffix "Y" and fuel class 5 gives
    // "X-Y-К5". An empty suffix or a class of 0 adds nothing.
    std::string name = TProductSource::GetProductNameForCheck();
    if (!ProductNameSuffix.empty()) name += "-" + ProductNameSuffix;
    if (FuelClass > 0) name += "-К" + std::to_string(FuelClass);
    return name;
}

// ---- Realization ----

void TTank::ResetRealization()
{
    // InitialRemainder and InitialBookRemainder aren't cleared here; LoadInitialRemainders fills
    // them from the station tables.
    TProductSource::ResetRealization();
    Remainder = 0;
    Incomings = Outcomings = DocIncomings = DocOutcomings = 0;
    densityCount_ = 0;
    densitySum_ = 0;
    RealizationWeight = 0;
    // A shift total like the others: left alone it would run on across
    // every shift since the program started.
    normalizedVolume_ = 0;
}

// One routine serves both directions so that removing a sale reverses exactly what adding it did,
// provided the record is unchanged. A sale of 40 litres at density 0.75 takes 40 from Remainder
// and adds 30 to RealizationWeight; with sign -1 both go back.
void TTank::BookTankSale(const TSaleRecord& sale, int sign)
{
    // A technological sale leaves the remainder alone but still counts in the density, weight and
    // normalized totals below.
    if (sale.volume != 0 && !IsTechnologicalKind(sale.paymentKind)) Remainder -= sign * sale.volume;
    // A density this close to zero counts as not given; booking it would pull AverageDensity down.
    if (sale.density > 0.001) {
        densityCount_ += sign;
        densitySum_ += sign * sale.density;
        RealizationWeight += sign * sale.volume * sale.density;
    }
    normalizedVolume_ += sign * sale.volume15;
}

void TTank::RegisterSale(const TSaleRecord& sale, std::int32_t wsid)
{
    BookTankSale(sale, 1);
    TProductSource::RegisterSale(sale, wsid);
}

void TTank::UnregisterSale(const TSaleRecord& sale, std::int32_t wsid)
{
    BookTankSale(sale, -1);
    TProductSource::UnregisterSale(sale, wsid);
}

void TTank::SaveItems(rtl::TStream& s)
{
    // The order written here is the stream's layout: base items, the count, then nine doubles.
    // LoadItems must read the same sequence, so a field added or moved in one has to follow in the
    // other.
    TProductSource::SaveItems(s);
    s.WriteI32(densityCount_);
    for (double v : {densitySum_, Remainder, Incomings, DocIncomings, Outcomings, DocOutcomings, RealizationWeight,
                     InitialRemainder, InitialBookRemainder})
        s.WriteDouble(v);
}

void TTank::LoadItems(rtl::TStream& s)
{
    TProductSource::LoadItems(s);
    densityCount_ = s.ReadI32();
    for (double* v : {&densitySum_, &Remainder, &Incomings, &DocIncomings, &Outcomings, &DocOutcomings,
                      &RealizationWeight, &InitialRemainder, &InitialBookRemainder})
        *v = s.ReadDouble();
}

// ---- Calibration table ----

void TTank::LoadGradTable() { SetGradTable(fc_.Data().GradPoints(TankNo)); }

void TTank::SetGradTable(std::vector<std::pair<std::int32_t, double>> points)
{
    // Without points there is no table at all: both conversions then return 0, ActualRemainder
    // ignores the gauge level and FreeVolume answers -1.
    if (points.empty())
        table_.reset();
    else
        table_ = std::make_unique<TGradTable>(std::move(points));
}

double TTank::LevelToVolume(double level)
{
    if (!table_) return 0;
    // The table is addressed by whole levels, so 1500.5 is looked up as 1501.
    return table_->LevelToVolume(static_cast<std::int32_t>(HalfAwayFromZero(level)));
}

double TTank::VolumeToLevel(double volume)
{
    if (!table_) return 0;
    return table_->VolumeToLevel(static_cast<std::int32_t>(HalfAwayFromZero(volume)));
}

double TTank::MaxVolume() const { return table_ ? table_->MaxVolume() : 0; }

// ---- Remainders ----

double TTank::InputSum(bool incoming, const char* field)
{
    double sum = 0;
    for (const TDataRow& row : fc_.Data().InputRows(TankNo)) {
        const rtl::Variant& isInput = row.Field("IsInput");
        // A missing or null IsInput counts as outgoing, so such a row enters the sum only when
        // incoming is false.
        const bool in = !isInput.IsEmpty() && !isInput.IsNull() && isInput.BoolValue();
        // The rows were already requested for this tank; the number is checked again only if the
        // row carries that column.
        if (in == incoming && (row.Has("TankNo") ? row.AsInt("TankNo") == TankNo : true)) sum += row.AsFloat(field);
    }
    return sum;
}

double TTank::TankStatValue(const char* field)
{
    auto row = fc_.Data().TankStatRow(TankNo);
    // A tank without a statistics row gives 0, so a caller can't tell it from a stored zero.
    return row ? row->AsFloat(field) : 0;
}

double TTank::BookRemainder()
{
    // Worked out from the books alone, without the gauge: 10000 at the start, 5000 in, none out,
    // 1200 and 300 sold leaves 13500.
    return InitialBookRemainder + BookIncomingVolume() - BookOutcomingVolume() - Realization - CashlessRealization;
}

double TTank::ActualRemainder()
{
    double level = 0, volume = 0;
    // Sources are tried in order of preference: the gauge level through the calibration table,
    // then the volume the gauge reports itself, and last the booked remainder with its correction.
    if (table_ && GetGaugeLevel(level)) return LevelToVolume(level);
    if (GetGaugeVolume(volume)) return volume;
    return Remainder + RemainderCorrection;
}

double TTank::FreeVolume()
{
    // Means unknown rather than full: without a table there is no capacity to subtract from.
    if (!table_) return -1;
    double level = 0;
    // The gauge's own volume isn't used here. Without a level, a capacity of 20000, a remainder of
    // 8000, a correction of 100 and a cashless overflow of 50 give 8050 held and 11950 free.
    const double held =
        GetGaugeLevel(level) ? LevelToVolume(level) : Remainder + RemainderCorrection - CashlessOverflowAmount;
    return MaxVolume() - held;
}

// A plain mean over sales, not weighted by litres: densities 0.74 and 0.76 give 0.75 however much
// each sale dispensed.
double TTank::AverageDensity() const { return densityCount_ ? densitySum_ / densityCount_ : 0; }

// Exactly at the dead remainder already counts as below.
bool TTank::IsBelowDeadRemainder() { return IsReservoir() && !(ActualRemainder() > DeadRemainder); }

// The measured volume moves the remainder; the document volume is only totalled beside it. With
// 5000 on paper and 4980 measured, the remainder grows by 4980. The product's totals move in step
// with the tank's, so both must be changed together.
void TTank::AddIncoming(double docVolume, double volume)
{
    DocIncomings += docVolume;
    Incomings += volume;
    Remainder += volume;
    if (product_) {
        product_->Incomings += volume;
        product_->Remainder += volume;
    }
}

void TTank::AddOutcoming(double docVolume, double volume)
{
    DocOutcomings += docVolume;
    Outcomings += volume;
    Remainder -= volume;
    if (product_) {
        product_->Outcomings += volume;
        product_->Remainder -= volume;
    }
}

void TTank::LoadInitialRemainders()
{
    InitialBookRemainder = TankStatValue("InitialBookRemainder");
    InitialRemainder = TankStatValue("InitialRemainder");
}

// ---- Checks and alarms ----

bool TTank::CheckDose(double& available, bool interactive, std::int32_t& errorCode, double dose)
{
    available = 0;
    errorCode = 0;
    // A source that isn't a reservoir passes with available left at 0, so that value is no limit
    // when the result is true.
    if (!IsReservoir()) return true;
    const double remainder = ActualRemainder();
    // With 1000 in the tank, a dead remainder of 200 and a reserve of 100, a dose of 600 passes
    // with 700 available. A dose of 750 stays above the dead remainder but leaves only 50 of the
    // reserve, so the operator is asked and available is 800.
    if (remainder - dose >= DeadRemainder) {
        available = remainder - DeadRemainder;
        if (available - dose >= ReserveRemainder) {
            available = remainder - DeadRemainder - ReserveRemainder;
            return true;
        }
        // With no one to ask, eating into the reserve is allowed; only the dead-remainder lock
        // below refuses a non-interactive call.
        if (!interactive) return true;
        return core::ConfirmF("В резервуаре №%d осталось меньше резервного остатка. Начать отпуск?", {TankNo},
                              "Подтвердите");
    }
    // From here on available stays 0, even when the start is allowed. The error code is set only
    // for a refusal by this lock, not when the operator declines.
    if (core::LockPumpOnDeadTankRest()) {
        errorCode = kDoseErrorDeadRemainder;
        if (interactive) core::ShowError("В резервуаре останется меньше мертвого остатка. Запуск невозможен", "Ошибка");
        return false;
    }
    if (!interactive) return true;
    return core::ConfirmF("В резервуаре №%d осталось меньше мертвого остатка! Начать отпуск?", {TankNo}, "Подвердите");
}

std::uint8_t TTank::CheckLevelAlarm()
{
    if (!IsReservoir()) return 0;
    const double actual = ActualRemainder();
    const double maxVolume = MaxVolume();
    // Without a known capacity the huge divisor avoids a division by zero and keeps the percentage
    // near 0, so the two overfill alarms stay quiet.
    const double percent = actual * 100 / (maxVolume == 0 ? 100000000.0 : maxVolume);
    // Each threshold is eased only while its own alarm is on. At 94.5 percent a tank coming from
    // below gets alarm 3, but one already at alarm 4 keeps it until it falls below 94.
    const double full95 = alarm_ == 4 ? 94 : 95;
    const double full90 = alarm_ == 3 ? 89 : 90;
    const double dead = alarm_ == 2 ? DeadRemainder + kHysteresisLitres : DeadRemainder;
    const double reserve = alarm_ == 1 ? ReserveRemainder + kHysteresisLitres : ReserveRemainder;
    // The first match wins, so overfill outranks the low-level alarms and the dead remainder
    // outranks the reserve.
    if (percent >= full95)
        alarm_ = 4;
    else if (percent >= full90)
        alarm_ = 3;
    else if (actual <= dead)
        alarm_ = 2;
    else if (actual - DeadRemainder <= reserve)
        alarm_ = 1;
    else
        alarm_ = 0;
    return alarm_;
}

// ---- Fuel-delivery lock ----

bool TTank::Capture(std::int32_t wsid)
{
    // Only the main computer keeps the owner. Another station asks it over the link, and without a
    // link the capture is refused.
    if (!fc_.site.mainComputer) {
        IForecourtLink* link = fc_.services.link;
        return link && link->CaptureTank(TankNo, wsid);
    }
    // The lock isn't re-entrant: a second capture by the same station also fails.
    if (lockOwner_ != -1) return false;
    lockOwner_ = wsid;
    return true;
}

void TTank::Release(std::int32_t wsid)
{
    if (!fc_.site.mainComputer) {
        // A station passes on releases only for its own number.
        if (wsid == fc_.site.wsid && fc_.services.link) fc_.services.link->ReleaseTank(TankNo, wsid);
        return;
    }
    // A release by a station that doesn't hold the lock changes nothing.
    if (lockOwner_ == wsid) lockOwner_ = -1;
}

// ---- Connected pumps and the inlet valve ----

void TTank::ConnectPump(TPump* pump, bool switchValve)
{
    // A second entry would count the pump's output twice in CurrentTotalOutputMl and leave the
    // list non-empty after one disconnect, which would keep the valve open.
    if (std::find(connected_.begin(), connected_.end(), pump) != connected_.end()) {
        core::Log("APP", "ASSERT: PUMP ALREADY CONNECTED");
        return;
    }
    connected_.push_back(pump);
    // Only the first pump needs the valve opened. The pump must be in the list by now, because
    // SetInletValve reads the wanted position from it.
    if (switchValve && connected_.size() == 1) {
        try {
            SetInletValve(true);
        } catch (...) {
            RollBackValve(pump, true);
            throw;
        }
    }
}

void TTank::DisconnectPump(TPump* pump, bool switchValve)
{
    auto it = std::find(connected_.begin(), connected_.end(), pump);
    if (it == connected_.end()) {
        core::Log("APP", "ASSERT: CONNECTED PUMP NOT FOUND");
        return;
    }
    connected_.erase(it);
    // The valve closes only when the last pump has gone; earlier disconnects leave it open for the
    // others.
    if (switchValve && connected_.empty()) {
        try {
            SetInletValve(true);
        } catch (...) {
            RollBackValve(pump, false);
            throw;
        }
    }
}

void TTank::RollBackValve(TPump* pump, bool wasConnect)
{
    // The list is restored before the valve is switched back, since the command is derived from
    // it.
    if (wasConnect)
        connected_.erase(std::remove(connected_.begin(), connected_.end(), pump), connected_.end());
    else
        connected_.push_back(pump);
    try {
        // Doesn't wait for the valve, so the operator isn't kept through a second timeout.
        SetInletValve(false);
    } catch (...) {
        // The first failure is the one the operator must see.
    }
}

void TTank::SetInletValve(bool wait)
{
    IValveChannels* valves = fc_.services.valves;
    // A tank without a valve channel needs no switching, and connecting to it succeeds at once.
    if (!valves || SwitchChannelNumber == 0) return;
    valves->Switch(SwitchChannelNumber, !connected_.empty());
    if (!wait) return;
    valves->RefreshState();
    try {
        WaitInletValve();
    } catch (const rtl::Exception& e) {
        core::ErrAbort(e.Message(), "Ошибка");
    }
}

void TTank::WaitInletValve()
{
    IValveChannels* valves = fc_.services.valves;
    // Without a feedback input the position can't be confirmed, so the switch command alone is
    // taken as enough.
    if (!valves || SwitchInletChannelNumber <= 0) return;
    // The input reads 1 for a closed valve and 2 for an open one.
    const std::int32_t wanted = connected_.empty() ? 1 : 2;
    // The state is checked before each pause and once more after the last, so the full wait is 100
    // pauses of 50 ms with 101 checks. Time is counted in pauses, not read from a clock, so it
    // also works under a replaced pacing.
    for (std::int32_t waited = 0;; waited += kValvePollMs) {
        if (valves->InputState(SwitchInletChannelNumber) == wanted) return;
        if (waited >= kValveWaitMs) break;
        PumpSleep(kValvePollMs);
    }
    throw rtl::Exception(std::string("Не удалось ") + (connected_.empty() ? "отключить" : "подключить") +
                         " резервуар №" + std::to_string(TankNo));
}

std::int64_t TTank::CurrentTotalOutputMl()
{
    std::int64_t sum = 0;
    for (TPump* p : connected_) sum += p->GetTotalMlWithCurrent();
    return sum;
}

double TTank::GetPumpsOutput()
{
    double sum = 0;
    // Goes by each pump's tank number, not by the connected list, so the output of a pump that has
    // since disconnected still counts.
    for (TPump* p : fc_.pumps.Items())
        if (p->TankNo() == TankNo) sum += p->GetRealizationWithCurrent();
    return sum;
}

bool TTank::AnyConnectedPumpActive(bool forCalibration)
{
    // For calibration any pump assigned to the tank matters, connected or not, and more states
    // count as active; otherwise only connected pumps that dispense do.
    const auto& pumps = forCalibration ? fc_.pumps.Items() : connected_;
    for (TPump* p : pumps) {
        if (forCalibration && p->TankNo() != TankNo) continue;
        const std::uint8_t s = p->GetCtlState();
        if (forCalibration ? IsActiveForCalibration(s) : IsDispensing(s)) return true;
    }
    return false;
}

// ---- Gauge ----

void TTank::AttachGauge()
{
    ILevelGauges* gauges = fc_.services.gauges;
    ILevelGauge* channel = gauges ? gauges->ChannelForTank(TankNo) : nullptr;
    if (!channel) return;
    gauge_ = channel;
    // Matches none of the states handled in CheckGaugeState, so the first check sees a change, yet
    // doesn't report a restored link.
    lastGaugeState_ = 0xFF;
    // Refreshes the reading first, so that the state check that follows works on current data.
    ProcessGaugeData(true);
    CheckGaugeState();
}

bool TTank::GetGaugeLevel(double& level)
{
    level = 0;
    double raw = 0;
    // On failure the level is 0, which is also a possible reading, so callers must go by the
    // result.
    if (!gauge_ || !gauge_->Level(raw)) return false;
    level = RoundGaugeLevel(raw, LmCorrection);
    return true;
}

bool TTank::GetGaugeVolume(double& litres)
{
    litres = 0;
    return gauge_ && gauge_->Volume(litres);
}

bool TTank::GetGaugeWaterLevel(double& level)
{
    level = 0;
    return gauge_ && gauge_->WaterLevel(level);
}

bool TTank::GetGaugeDensity(double& density)
{
    density = 0;
    if (!gauge_ || !gauge_->Density(density)) return false;
    // The correction applies to gauge readings only; GetDensity returns a manual density as
    // entered.
    density += DensityCorrection;
    return true;
}

bool TTank::GetGaugeTemperature(double& celsius)
{
    celsius = 0;
    return gauge_ && gauge_->Temperature(celsius);
}

double TTank::GetDensity()
{
    double d = 0;
    return GetGaugeDensity(d) ? d : ManualDensity;
}

double TTank::GetTemperature()
{
    double t = 0;
    return GetGaugeTemperature(t) ? t : ManualTemperature;
}

bool TTank::IsGaugeUsable()
{
    // A tank without a gauge counts as usable, since nothing about it can be out of order.
    if (!gauge_) return true;
    const std::uint8_t s = gauge_->State();
    return s == 0 || s == 1;
}

bool TTank::IsLevelUnstable() { return gauge_ && gauge_->State() == 3; }

double TTank::GetWaterVolume()
{
    double water = 0;
    if (table_ && GetGaugeWaterLevel(water)) return LevelToVolume(water);
    return 0;
}

double TTank::GetFillPercent()
{
    double raw = 0;
    const double maxVolume = MaxVolume();
    if (!gauge_ || maxVolume <= 0 || !gauge_->Level(raw) || raw <= 0) return 0;
    // Skips RoundGaugeLevel, so the level is rounded once: 12.46 is looked up as 12 here but as 13
    // in ActualRemainder, and the two can differ slightly.
    return LevelToVolume(raw + LmCorrection) * 100 / maxVolume;
}

void TTank::StoreMeasurement(const data::TLmDataRec& data)
{
    // Takes note of a measurement stored elsewhere, so that CheckGaugeState counts its period and
    // its level change from it and doesn't soon log the same again.
    lastStored_ = NowNs();
    if (data.flags & data::TLmDataRec::kHaveLevel) lastStoredLevel_ = static_cast<std::int32_t>(data.level);
}

void TTank::CheckGaugeState()
{
    if (!gauge_ || !fc_.site.mainComputer) return;
    data::TRudEventLog* log = fc_.services.eventLog;
    const std::uint8_t state = gauge_->State();
    if (state != lastGaugeState_) {
        if (state == 2) {
            stableSince_ = 0;
        } else {
            const std::uint8_t previous = lastGaugeState_;
            lastGaugeState_ = state;
            // Must use the state before this change; lastGaugeState_ already holds the new one.
            if (previous == 0 && log) log->LogLmLinkRestored(*this);
            if (state == 0) {
                if (log) log->LogLmLinkLost(*this);
            } else if (state == 3) {
                if (log) log->LogLmLevelUnstability(*this);
                stableSince_ = 0;
                // Forgetting the level makes the next settled one be logged even if it ends up
                // where it was.
                lastStoredLevel_.reset();
            } else if (state == 1) {
                if (log) log->LogLmLevelStability(*this);
                stableSince_ = NowNs();
            }
        }
    }
    double level = 0;
    // Beyond this point measurements are taken, which needs a stable gauge and no connected pump
    // dispensing.
    if (state != 1 || AnyConnectedPumpActive(false) || !GetGaugeLevel(level)) return;
    const std::int32_t whole = static_cast<std::int32_t>(level);
    // A change of up to 2 is treated as noise: after 1500, a level of 1502 isn't logged but 1503
    // is.
    const bool moved = !lastStoredLevel_ || std::abs(whole - *lastStoredLevel_) > 2;
    if (moved && stableSince_ != 0 && core::monotime::MillisSince(stableSince_) >= kStableBeforeMeasurementMs) {
        if (log) log->LogLmMeasurement(*this, false, whole);
        lastStoredLevel_ = whole;
        // Also restarts the period below, so the same level isn't logged twice in one pass.
        lastStored_ = NowNs();
    }
    const std::int32_t period = fc_.config.lmDataPeriodSeconds;
    if (period <= 0) return;
    const std::int64_t periodMs = std::int64_t(period) * 1000;
    // The two ways of recording keep separate times, lastSaved_ for the table and lastStored_ for
    // the event log; 0 in either means none yet, so the first record is made at once.
    if (core::LogMeasurementInsteadOfLevelData()) {
        if (lastSaved_ != 0 && core::monotime::MillisSince(lastSaved_) < periodMs) return;
        // A reading the gauge doesn't supply is saved as 0.
        double volume = 0, density = 0, temperature = 0, water = 0;
        GetGaugeVolume(volume);
        GetGaugeDensity(density);
        GetGaugeTemperature(temperature);
        GetGaugeWaterLevel(water);
        fc_.Data().SaveTankMeasurement(TankNo, level, volume, density, temperature, water, GetWaterVolume());
        lastSaved_ = NowNs();
    } else if (lastStored_ == 0 || core::monotime::MillisSince(lastStored_) >= periodMs) {
        if (log) log->LogLmMeasurement(*this, false, whole);
        lastStored_ = NowNs();
    }
}

void TTank::SetCalibrationPointDue(std::uint8_t flag)
{
    LogCgd("<X" + std::to_string(flag));
    // The main computer works the flag out itself in ProcessGaugeData; other stations only take
    // over the value they are told.
    if (!fc_.site.mainComputer) cgdDue_ = flag;
}

void TTank::LogCgd(const std::string& text)
{
    if (fc_.config.logCgd) core::Log("CGD", std::to_string(TankNo) + ": " + text);
}

void TTank::WriteCalibrationPoint(double level, double previousLevel, double dispensed, double density)
{
    TGradRecord r;
    r.tankNo = static_cast<std::uint8_t>(TankNo & 0xFF);
    r.level = static_cast<float>(level);
    r.previousLevel = static_cast<float>(previousLevel);
    // Litres become whole millilitres and the density whole thousandths: 12.3456 is stored as
    // 12346 and 0.7453 as 745.
    r.volumeMl = static_cast<std::int32_t>(std::llround(dispensed * 1000));
    r.density1000 = static_cast<std::int16_t>(std::lround(density * 1000));
    const double now = rtl::Now().Value();
    r.time = now;
    fc_.GradFile().Append(r, now);
}

void TTank::ProcessGaugeData(bool refresh)
{
    // Remembered so that the end of the method can report only what changed during this pass.
    const std::uint8_t dueBefore = cgdDue_;
    const double levelBefore = cgdLevel_;
    const double outputBefore = cgdOutput_;
    // The main computer decides anew on each pass, so the flag drops by itself once its condition
    // no longer holds.
    if (fc_.site.mainComputer) cgdDue_ = 0;
    if (refresh && gauge_) gauge_->Refresh();
    if (!fc_.site.mainComputer) return;

    if (core::CollectCalibrationData() && CollectGradData && gauge_) {
        double level = 0;
        if (gauge_->State() != 1) {
            // An unstable level breaks the span being measured. The value -1 marks that there is
            // no starting level, and the next calm one begins a new span.
            cgdLevel_ = -1;
            cgdOutput_ = GetPumpsOutput();
            cgdDue_ = 0;
        } else if (GetGaugeLevel(level) && (core::CalibrationDuringOutput() || !AnyConnectedPumpActive(true))) {
            // The level must have been calm for at least one minute, even if the setting is 0 or
            // negative.
            const std::int64_t calmMs = std::int64_t(std::max(1, fc_.config.calmLevelMinutes)) * 60000;
            if (stableSince_ != 0 && core::monotime::MillisSince(stableSince_) >= calmMs) {
                double density = 0;
                GetGaugeDensity(density);
                const double output = GetPumpsOutput();
                // The first calm level is only a starting point; a calibration point needs two
                // levels and the output between them.
                if (cgdLevel_ < 1) {
                    cgdLevel_ = level;
                    cgdOutput_ = output;
                } else if (output != cgdOutput_ && output - cgdOutput_ >= MaxRealizationForCGD) {
                    const double dispensed = output - cgdOutput_;
                    // A level that rose can't be explained by dispensing, so no point is written,
                    // but the span still restarts from the new level.
                    if (level <= cgdLevel_) {
                        WriteCalibrationPoint(level, cgdLevel_, dispensed, density);
                        LogCgd(rtl::Format("W%f\\%f->%f", {cgdLevel_, level, dispensed}));
                    }
                    cgdLevel_ = level;
                    cgdOutput_ = output;
                }
            }
        } else if (DelayPumpStartForCGD && MaxRealizationForCGD > 0 && cgdLevel_ >= 1 &&
                   GetPumpsOutput() - cgdOutput_ > MaxRealizationForCGD) {
            cgdDue_ = 1;
        }
    }
    if (cgdDue_ != dueBefore) {
        fc_.Data().NotifyTankCalibrationDue(TankNo, cgdDue_);
        LogCgd(">X" + std::to_string(cgdDue_));
    }
    if (cgdLevel_ != levelBefore) LogCgd(rtl::Format("L%f", {cgdLevel_}));
    if (cgdOutput_ != outputBefore) LogCgd(rtl::Format("R%f", {cgdOutput_}));
}

// ---- Changes written to the station tables ----

void TTank::ChangeFuelClass(std::int32_t fuelClass)
{
    if (fuelClass == FuelClass) return;
    const std::int32_t old = FuelClass;
    // Logged before the field changes, because the log receives the tank itself along with the old
    // and new class.
    if (data::TRudEventLog* log = fc_.services.eventLog) log->LogTankFuelClassChange(*this, old, fuelClass);
    FuelClass = fuelClass;
    // Class 0 means none and is stored as null.
    fc_.Data().SetTankStatField(TankNo, "FuelClass", fuelClass == 0 ? rtl::Variant::Null() : rtl::Variant(fuelClass));
}

void TTank::ChangeProductNameSuffix(const std::string& suffix)
{
    // Written before the assignment, since the message needs the old suffix.
    core::Log("APP",
              rtl::Format("Резервуар №%d: суффикс наименования нефтепродукта для чека изменен с \"%s\" на \"%s\"",
                          {TankNo, ProductNameSuffix, suffix}));
    ProductNameSuffix = suffix;
    fc_.Data().SetTankField(TankNo, "ProductNameSuffix", suffix);
}

// ---- Mass balance ----

void TTank::RecalcMassBalance()
{
    WeightedAverageDensity = AllowedMassDebalance = AverageMeasuredDensity = AverageMeasuredTemperature = 0;
    double densitySum = 0, temperatureSum = 0, volumeSum = 0, massSum = 0, error = 0;
    int densityCount = 0, temperatureCount = 0;
    auto present = [](const TDataRow& row, const char* f) {
        const rtl::Variant& v = row.Field(f);
        return !v.IsEmpty() && !v.IsNull();
    };
    for (const TDataRow& row : fc_.Data().Measurements()) {
        if (row.AsInt("TankNo") != TankNo) continue;
        const double water = LevelToVolume(row.AsFloat("WaterLevel"));
        if (present(row, "Density")) {
            const double density = row.AsFloat("Density");
            densitySum += density;
            ++densityCount;
            if (present(row, "Volume")) {
                // Water is taken off first, so only the product counts in volume and mass.
                const double net = row.AsFloat("Volume") - water;
                volumeSum += net;
                massSum += net * density;
                // The error is a percentage of the mass: 10000 litres at 0.75 with 0.65 percent
                // gives 48.75.
                const double term = net * density * RelativeMeasurementError / 100;
                error = term * term;  // only the last such row's term counts
            }
        }
        if (present(row, "Temperature")) {
            temperatureSum += row.AsFloat("Temperature");
            ++temperatureCount;
        }
    }
    AverageMeasuredDensity = densityCount ? densitySum / densityCount : 0;
    // Weighted by volume: 10000 litres at 0.74 and 5000 at 0.77 give 0.75. Without volumes the
    // plain mean stands in.
    WeightedAverageDensity = volumeSum != 0 ? massSum / volumeSum : AverageMeasuredDensity;
    // With no temperature measured, 15 is assumed.
    AverageMeasuredTemperature = temperatureCount ? temperatureSum / temperatureCount : 15;
    for (const TDataRow& row : fc_.Data().InputRows(TankNo)) {
        const rtl::Variant& isInput = row.Field("IsInput");
        if (isInput.IsEmpty() || isInput.IsNull() || !isInput.BoolValue()) continue;
        const double d = row.AsFloat("AllowedMassDebalance");
        error += d * d;
    }
    if (WeightedAverageDensity > 0) {
        for (TPump* p : fc_.pumps.Items()) {
            if (p->TankNo() != TankNo) continue;
            // Each pump adds its own share: 0.25 percent of 20000 litres at 0.75 is 37.5.
            const double term = p->RelativeError * p->GetFullRealization() * WeightedAverageDensity / 100;
            error += term * term;
        }
    }
    // Independent errors add as squares, so 48.75 and 37.5 give about 61.5 rather than 86.25; the
    // factor 1.1 and the rounding make that 68.
    AllowedMassDebalance = std::round(std::sqrt(error) * 1.1);
}

// ---- Properties ----

bool TTank::GetPublishedProperty(std::string_view name, rtl::Variant& value)
{
    if (SameName(name, "TankNo"))
        value = TankNo;
    else if (SameName(name, "Remainder"))
        value = Remainder;
    else if (SameName(name, "ActualRemainder"))
        value = ActualRemainder();
    else if (SameName(name, "BookRemainder"))
        value = BookRemainder();
    else if (SameName(name, "MaxVolume"))
        value = MaxVolume();
    else if (SameName(name, "FreeVolume"))
        value = FreeVolume();
    else if (SameName(name, "AverageDensity"))
        value = AverageDensity();
    else if (SameName(name, "DeadRemainder"))
        value = DeadRemainder;
    else if (SameName(name, "ReserveRemainder"))
        value = ReserveRemainder;
    else if (SameName(name, "Incomings"))
        value = Incomings;
    else if (SameName(name, "Outcomings"))
        value = Outcomings;
    else if (SameName(name, "InitialRemainder"))
        value = InitialRemainder;
    else if (SameName(name, "InitialBookRemainder"))
        value = InitialBookRemainder;
    else if (SameName(name, "NormalizedRealizationVolume"))
        value = normalizedVolume_;
    else if (SameName(name, "PipelineVolume"))
        value = PipelineVolume;
    else if (SameName(name, "FuelClass"))
        value = FuelClass;
    else
        return TProductSource::GetPublishedProperty(name, value);
    return true;
}

bool TTank::GetExtraProperty(std::string_view name, rtl::Variant& value)
{
    return RowFieldAsFloat(fc_.Data().TankStatRow(TankNo), name, value);
}

rtl::Variant TTank::GetPropertyValue(std::string_view name)
{
    auto levelField = [&](const char* field) -> rtl::Variant {
        // Null tells the reader that no volume can be worked out, which a 0 would hide.
        if (!table_) return rtl::Variant::Null();
        return LevelToVolume(TankStatValue(field));
    };
    if (SameName(name, "WeightedAverageDensity")) return WeightedAverageDensity;
    if (SameName(name, "DocIncomingWeight") || SameName(name, "BookIncomingWeight")) return BookIncomingWeight();
    if (SameName(name, "DocOutcomingWeight") || SameName(name, "BookOutcomingWeight")) return BookOutcomingWeight();
    if (SameName(name, "WaterVolume") || SameName(name, "FinalWaterVolume")) return levelField("FinalWaterLevel");
    if (SameName(name, "FullRemainder") || SameName(name, "FullFinalRemainder")) return levelField("FinalLevel");
    if (SameName(name, "AllowedMassDebalance")) return AllowedMassDebalance;
    if (SameName(name, "RealizationWeight") || SameName(name, "RealizationMass")) return RealizationWeight;
    return TProductSource::GetPropertyValue(name);
}

data::TTankFigures TTank::Figures()
{
    data::TTankFigures f;
    f.remainder = ActualRemainder();
    f.reserveRemainder = ReserveRemainder;
    f.bookRemainder = BookRemainder();
    f.initialRemainder = InitialRemainder;
    f.initialBookRemainder = InitialBookRemainder;
    f.maxVolume = MaxVolume();
    f.incomings = Incomings;
    f.outgoings = Outcomings;
    // The money is one sum for cash and cashless sales, unlike the volumes that follow.
    f.output.sum = RealizationCost + CashlessRealizationCost;
    // The shift records carry the cash and the cashless volume side by side:
    // their readers add the two for the whole output.
    f.output.volume = Realization;
    f.output.cashless = CashlessRealization;
    f.cashlessOverflow = CashlessOverflowAmount;
    f.averageDensity = AverageDensity();
    f.wad = WeightedAverageDensity;
    f.amd = AverageMeasuredDensity;
    f.inputMass = BookIncomingWeight();
    f.returnMass = BookOutcomingWeight();
    f.pplvol = PipelineVolume;
    f.fuelClass = FuelClass;
    return f;
}

// ---- TTankList ----

std::vector<TTank*> TTankList::Items(bool reservoirsOnly) const
{
    std::vector<TTank*> out = TKeyedList::Items();
    // Works on a copy, so the list itself keeps its other sources.
    if (reservoirsOnly) std::erase_if(out, [](TTank* t) { return !t->IsReservoir(); });
    return out;
}

}  // namespace pumps
