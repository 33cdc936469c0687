/*
 * Runs fuel deliveries into tanks and returns out of them, from locking the tank to booking the
 * result. TFuelDeliveries keeps one TFuelDeliveryData per tank number; starting one locks the tank
 * and calls Init, which takes an order number and fills the shared record rec_ from the waybill
 * and the gauge. While it runs, the setters and gauge readings change rec_, and Tick watches the
 * fill level and the valve. Validate has to come before Finish, because it also computes the
 * amounts that Finish stores. Finish commits to the database first, then updates the tank in
 * memory, writes the event record and unlocks the tank.
 */
#include "station/logistics/fuel_delivery.h"

#include <cmath>
#include <cstdlib>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/events/rud_event_log.h"
#include "data/events/tank_records.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/tank.h"
#include "platform/db/desk_connection.h"
#include "platform/os/folders.h"
#include "platform/rtl/rounding.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/desk_row.h"
#include "station/data/station_data.h"

namespace logistics {

namespace {

using rtl::Variant;
using station::TRowView;

const char* const kWarning = "Предупреждение";

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
std::int32_t RoundInt(double x) { return rtl::RoundToInt32(x, rtl::Rounding::HalfEven); }

// A value not given is stored as NULL, which keeps it apart from a real 0.
template <class T>
Variant Opt(const std::optional<T>& v)
{
    return v ? Variant(*v) : Variant::Null();
}

// Turns litres into whole millilitres for the event record, 1234.5 into 1234500; a missing volume
// becomes 0.
std::int32_t Ml(std::optional<double> litres)
{
    return litres ? rtl::RoundToInt32(static_cast<long double>(*litres) * 1000, rtl::Rounding::HalfEven) : 0;
}

// Narrows the value to single precision and back. A missing value becomes -1000 and not 0, since 0
// can be a real temperature.
double SingleOrMissing(std::optional<double> v) { return v ? static_cast<double>(static_cast<float>(*v)) : -1000.0; }

// Reads a truck or a trailer, as both live in "TankTrucks". A NULL "IsTrailer" means a truck, the
// same reading that the query in Trucks uses.
TTankTruck TruckOf(const db::TDeskRows& rows, std::size_t i)
{
    const TRowView r(rows, i);
    TTankTruck t;
    t.Code = r.IntOr("Code", 0);
    t.CarNumber = rtl::text::TrimRight(r.Text("CarNumber"));
    t.CalibratedVol = r.IntOr("CalibratedVol", 0);
    if (!r.IsNull("RelativeMeasurementError"))
        t.RelativeMeasurementError = r.FloatOr("RelativeMeasurementError", 0);
    t.OrificeDiameter = r.IntOr("OrificeDiameter", 0);
    t.IsTrailer = !r.IsNull("IsTrailer") && r.Bool("IsTrailer");
    t.SectionCount = r.IntOr("SectionCount", 0);
    return t;
}

// The product's range check; a density not given reads as 0, which only a
// product without a minimum density takes.
bool DensityPasses(pumps::TTank& tank, std::optional<double> density)
{
    // A tank without a product state has no range to check against, so any density passes.
    const pumps::TProductState* p = tank.ProductState();
    return !p || p->CheckMeasurement(0, density.value_or(0));
}

}  // namespace

// Takes a figure above 100 as kilograms per cubic metre and brings it to kilograms per litre: 745
// becomes 0.745, while 0.745 stays. The mass calculations multiply litres by this value and expect
// kilograms.
double NormalizeDensity(double value) { return value > 100 ? value / 1000 : value; }

// Only binds the delivery to its tank; the work that can fail is in Init, which has to run before
// anything else is called.
TFuelDeliveryData::TFuelDeliveryData(TDeliveryServices& services, pumps::TTank& tank, bool isInput, bool automatic)
    : services_(services), tank_(tank), isInput_(isInput), automatic_(automatic)
{
}

TFuelDeliveryData::~TFuelDeliveryData() = default;

bool TFuelDeliveryData::HasValve() const { return services_.valves && tank_.CCDChannelNo > 0; }

// Prepares the record and decides what Tick has to watch. A waybill named by the caller is used as
// it is; otherwise SelectWaybill looks for one, and an empty name means a delivery without a
// waybill.
void TFuelDeliveryData::Init(const std::string& waybillFile, const TListChooser& chooser)
{
    db::IDeskConnection& db = services_.data->Connection();
    waybillFile_ = waybillFile;
    if (waybillFile_.empty())
        waybillFile_ = SelectWaybill(services_.waybillFolder, tank_.TankNo, tank_.GetProductCode(), isInput_, chooser);
    std::optional<TTtnFile> waybill;
    if (!waybillFile_.empty()) {
        // A waybill that cannot be loaded costs a warning, not the delivery: the document fields
        // stay empty to be filled in by hand.
        try {
            waybill.emplace(waybillFile_);
        } catch (const std::exception& e) {
            core::ShowWarning("Ошибка загрузки накладной " + waybillFile_ + "\n" + e.what(), kWarning);
        }
    }

    // The number is spent here; a start that fails further on does not give it back, so order
    // numbers can have gaps.
    order_ = NextInputOrder(db);

    rec_ = TDeliveryRecord{};
    rec_.Ordr = order_;
    rec_.TimeStamp = rtl::Now();
    rec_.TankNo = tank_.TankNo;
    rec_.ProductCode = tank_.GetProductCode();
    rec_.IsInput = isInput_;
    rec_.ProductNameSuffix = tank_.ProductNameSuffix;
    // Class 0 means no class and is left empty; Finish reads the empty field as 0 again when it
    // compares it with the tank.
    if (tank_.FuelClass != 0)
        rec_.FuelClass = tank_.FuelClass;
    if (waybill) {
        rec_.ProviderCode = waybill->ProviderCode.value_or(0);
        rec_.DriverCode = waybill->DriverCode.value_or(0);
        rec_.TankTruckCode = waybill->TruckCode.value_or(0);
        rec_.DocInfo = waybill->DocNumber;
        rec_.DocDate = waybill->DocDate;
        // The actual amount starts out equal to the document's. It stays so if no levels are
        // entered, because CheckLevels then passes without computing one.
        rec_.DocAmount = rec_.Amount = waybill->Volume;
        rec_.DocWeight = waybill->Weight;
        if (waybill->Density)
            rec_.DocDensity = NormalizeDensity(*waybill->Density);
        rec_.DocTemperature = waybill->Temperature;
    }
    rec_.MissAgreed = false;

    if (tank_.HasGauge()) {
        TakeInitialGaugeReadings();
        // Starting from the present fill makes Tick report only later crossings: a tank that
        // starts at 97 % raises no 95 % alarm on the first tick.
        lastFill_ = static_cast<std::int32_t>(tank_.GetFillPercent());
    }
    if (core::DontLockPumpsOnProductInput()) {
        // The pumps may go on selling during the delivery, so their output now is the base from
        // which the fuel sold meanwhile is counted.
        outputAtStart_ = tank_.GetPumpsOutput();
        ticker_ = true;
    }
    if (HasValve()) {
        // This relies on the fill read above. A tank at 95 % or more is not opened at the start;
        // Tick opens its valve once the level has dropped below 92 %.
        if (lastFill_ < 95)
            services_.valves->Switch(tank_.CCDChannelNo, true);
        ticker_ = true;
    }
    if (tank_.HasGauge())
        ticker_ = true;
}

std::vector<TTankTruck> TFuelDeliveryData::Trucks() const
{
    const db::TDeskRows rows = services_.data->Connection().Query(
        "SELECT * FROM \"TankTrucks\" WHERE \"IsTrailer\" IS NULL OR \"IsTrailer\" = 0 ORDER BY \"CarNumber\" ASC");
    std::vector<TTankTruck> out;
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) out.push_back(TruckOf(rows, i));
    return out;
}

std::vector<TTankTruck> TFuelDeliveryData::Trailers() const
{
    const db::TDeskRows rows =
        services_.data->Connection().Query("SELECT * FROM \"TankTrucks\" WHERE \"IsTrailer\" = 1");
    std::vector<TTankTruck> out;
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) out.push_back(TruckOf(rows, i));
    return out;
}

namespace {

// The query must return both named columns. Rows with a NULL key are skipped, since a row without
// a code could not be chosen.
std::vector<TLookupRow> LookupRows(station::TData& data, const char* sql, const char* key, const char* name)
{
    const db::TDeskRows rows = data.Connection().Query(sql);
    std::vector<TLookupRow> out;
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        const station::TRowView r(rows, i);
        if (!r.IsNull(key))
            out.push_back({r.IntOr(key, 0), rtl::text::TrimRight(r.Text(name))});
    }
    return out;
}

}  // namespace

std::vector<TLookupRow> TFuelDeliveryData::FuelProviders() const
{
    return LookupRows(*services_.data,
                      "SELECT \"ProviderCode\", \"ProviderName\" FROM \"providers\" WHERE \"IsFuelProvider\" = 1 "
                      "ORDER BY \"ProviderName\"",
                      "ProviderCode", "ProviderName");
}

std::vector<TLookupRow> TFuelDeliveryData::Drivers() const
{
    return LookupRows(*services_.data, "SELECT \"Code\", \"Name\" FROM \"FuelDrivers\" ORDER BY \"Name\"", "Code",
                      "Name");
}

// Comparing the leading characters, rather than using LIKE, lets a typed % or _ stand for itself.
// The prefix is bound twice, once for its length and once for the comparison; an empty one lists
// all trucks.
std::vector<TTankTruck> TFuelDeliveryData::TrucksStartingWith(const std::string& prefix) const
{
    if (prefix.empty())
        return Trucks();
    const db::TDeskRows rows = services_.data->Connection().Query(
        "SELECT * FROM \"TankTrucks\" WHERE (\"IsTrailer\" IS NULL OR \"IsTrailer\" = 0)"
        " AND substr(\"CarNumber\", 1, length(?)) = ? ORDER BY \"CarNumber\" ASC",
        {Variant(prefix), Variant(prefix)});
    std::vector<TTankTruck> out;
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) out.push_back(TruckOf(rows, i));
    return out;
}

// The same prefix search over the drivers, leaving out rows without a code as LookupRows does.
std::vector<TLookupRow> TFuelDeliveryData::DriversStartingWith(const std::string& prefix) const
{
    if (prefix.empty())
        return Drivers();
    const db::TDeskRows rows = services_.data->Connection().Query(
        "SELECT \"Code\", \"Name\" FROM \"FuelDrivers\" WHERE substr(\"Name\", 1, length(?)) = ? ORDER BY \"Name\"",
        {Variant(prefix), Variant(prefix)});
    std::vector<TLookupRow> out;
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        const station::TRowView r(rows, i);
        if (!r.IsNull("Code"))
            out.push_back({r.IntOr("Code", 0), rtl::text::TrimRight(r.Text("Name"))});
    }
    return out;
}

std::vector<TLookupRow> TFuelDeliveryData::FuelBases() const
{
    return LookupRows(*services_.data, "SELECT \"ID\", \"Name\" FROM \"FuelBases\" ORDER BY \"ID\"", "ID", "Name");
}

// Finds trailers as well, as the query does not look at "IsTrailer". No code and an unknown code
// both give an empty result, so callers need a single test.
std::optional<TTankTruck> TFuelDeliveryData::TruckByCode(std::optional<std::int32_t> code) const
{
    if (!code)
        return std::nullopt;
    const db::TDeskRows rows =
        services_.data->Connection().Query("SELECT * FROM \"TankTrucks\" WHERE \"Code\" = ?", {Variant(*code)});
    if (rows.Rows.empty())
        return std::nullopt;
    return TruckOf(rows, 0);
}

// ---- Gauge readings ----

void TFuelDeliveryData::TakeInitialGaugeReadings()
{
    // With an unusable gauge the initial fields stay as they are, which during Init means empty.
    if (!tank_.IsGaugeUsable())
        return;
    tank_.ProcessGaugeData(true);
    double v = 0;
    // The getter's result decides whether v holds a reading. What the gauge cannot give becomes
    // empty, so v never carries one reading over into the next field.
    rec_.InitialLevel = tank_.GetGaugeLevel(v) ? std::optional<std::int32_t>(RoundInt(v)) : std::nullopt;
    rec_.InitialWaterLevel = tank_.GetGaugeWaterLevel(v) ? std::optional<std::int32_t>(RoundInt(v)) : std::nullopt;
    rec_.InitialDensity = tank_.GetGaugeDensity(v) ? std::optional<double>(v) : std::nullopt;
}

// Replaces the final readings with fresh ones. On false the earlier final values are still in the
// record, including any typed by hand.
bool TFuelDeliveryData::TakeGaugeReadings()
{
    tank_.ProcessGaugeData(true);
    if (!tank_.IsGaugeUsable())
        return false;
    double v = 0;
    rec_.FinalLevel = tank_.GetGaugeLevel(v) ? std::optional<std::int32_t>(RoundInt(v)) : std::nullopt;
    rec_.FinalWaterLevel = tank_.GetGaugeWaterLevel(v) ? std::optional<std::int32_t>(RoundInt(v)) : std::nullopt;
    rec_.Density = tank_.GetGaugeDensity(v) ? std::optional<double>(v) : std::nullopt;
    return true;
}

// ---- Checks ----

bool TFuelDeliveryData::CheckLevels(std::string& message)
{
    // With neither fuel level given there is nothing to measure by, so the check passes and leaves
    // Amount and Miss untouched. One level without the other is refused below.
    if (!rec_.InitialLevel && !rec_.FinalLevel)
        return true;
    // Holds references into rec_, so the table below always shows the record's present values.
    struct Level {
        const std::optional<std::int32_t>& value;
        const char* name;
        bool water;
    };
    const Level levels[] = {{rec_.InitialLevel, "начальный уровень топлива", false},
                            {rec_.InitialWaterLevel, "начальный уровень воды", true},
                            {rec_.FinalLevel, "конечный уровень топлива", false},
                            {rec_.FinalWaterLevel, "конечный уровень воды", true}};
    // A water level not given stays 0, meaning no water, while a missing fuel level is an error.
    // The order here has to match the table above and the four names below.
    std::int32_t read[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (!levels[i].value) {
            if (levels[i].water)
                continue;
            message = std::string("Не введен ") + levels[i].name;
            return false;
        }
        if (*levels[i].value < 0) {
            message = std::string("Неправильный ") + levels[i].name;
            return false;
        }
        read[i] = *levels[i].value;
    }
    const std::int32_t initial = read[0], initialWater = read[1], final = read[2], finalWater = read[3];
    // Equal levels pass here; whether any fuel moved at all is decided by the amount check in
    // Validate.
    if (isInput_ && final < initial) {
        message = "Конечный уровень должен быть больше начального уровня.";
        return false;
    }
    if (!isInput_ && final > initial) {
        message = "Конечный уровень должен быть меньше начального уровня.";
        return false;
    }
    if (initialWater > initial) {
        message = "Начальный уровень воды должен быть меньше начального уровня";
        return false;
    }
    if (finalWater > final) {
        message = "Конечный уровень воды должен быть меньше конечного уровня";
        return false;
    }
    // Fuel is what lies above the water, so the volume up to the water level is taken off.
    const auto fuel = [this](std::int32_t level, std::int32_t water) {
        return tank_.LevelToVolume(level) - tank_.LevelToVolume(water);
    };
    // The operands change places for a return, so the fuel moved comes out positive both ways:
    // 2000 to 5000 litres is a delivery of 3000, and 5000 to 2000 is a return of 3000.
    double volume = isInput_ ? fuel(final, finalWater) - fuel(initial, initialWater)
                             : fuel(initial, initialWater) - fuel(final, finalWater);
    if (core::DontLockPumpsOnProductInput()) {
        soldSinceStart_ = tank_.GetPumpsOutput() - outputAtStart_;
        // Sales lower the level too. A rise of 3000 litres with 200 sold means 3200 delivered; a
        // fall of 3000 with 200 sold means 2800 returned.
        volume += isInput_ ? soldSinceStart_ : -soldSinceStart_;
    }
    rec_.Amount = volume;
    // Positive when less was measured than the document says. Validate computes the difference
    // again from the final amount.
    if (rec_.DocAmount)
        rec_.Miss = *rec_.DocAmount - volume;
    return true;
}

// Corrects the entered truck amount by the cylinder of fuel that the plank deviation makes in the
// filling opening. A deviation of 10 with a diameter of 500 adds 10 * 500 * 500 * 3.14 / 4 *
// 0.00001 = 19.625; a negative deviation takes volume off. An unknown truck or a zero diameter
// leaves the amount uncorrected.
double TFuelDeliveryData::GetTruckVolume()
{
    double v = rec_.AmountInTankTruck.value_or(0);
    const double plank = rec_.PlankDeviation.value_or(0);
    if (plank != 0)
        if (const auto truck = TruckByCode(rec_.TankTruckCode); truck && truck->OrificeDiameter > 0) {
            const double d = truck->OrificeDiameter;
            v += plank * d * d * 3.14 / 4 * 0.00001;
        }
    return v;
}

bool TFuelDeliveryData::CheckTruck(std::string& message)
{
    // Written as a negated comparison so that a missing, zero or negative amount fails alike.
    if (!(rec_.AmountInTankTruck.value_or(0) > 0)) {
        message = "Неправильное значение объема в цистерне бензовоза";
        return false;
    }
    // The temperature must be present, not just in range, because the expansion formula below
    // reads it without another test.
    if (!rec_.TemperatureInTankTruck || *rec_.TemperatureInTankTruck < -100 || *rec_.TemperatureInTankTruck > 100) {
        message = "Неправильное значение температуры в цистерне бензовоза";
        return false;
    }
    if (!DensityPasses(tank_, rec_.DensityInTankTruck)) {
        message = "Неправильное значение плотности в цистерне бензовоза";
        return false;
    }
    const double truck = GetTruckVolume();
    // The truck's shell is calibrated for 20 degrees and holds more when warm; three times the
    // linear coefficient gives the growth in volume. At 40 degrees 10000 litres become (20 *
    // 0.000125 * 3 + 1) * 10000 = 10075.
    if (core::IgnoreTruckTankExpansion())
        rec_.Amount = RoundInt(truck);
    else
        rec_.Amount = RoundInt(((*rec_.TemperatureInTankTruck - 20) * 0.000125 * 3 + 1) * truck);
    return true;
}

// More than a check: on the way it sets Amount, Miss, a missing document weight and, outside truck
// mode, the booked values. The first failure ends it with a message, and fields set before that
// keep their new values.
bool TFuelDeliveryData::Validate(std::string& message)
{
    // The option decides whether the truck's amount or the tank's levels give the actual volume.
    // Either way Amount is settled before the tests below use it.
    if (!(core::TruckVolumeIsActual() ? CheckTruck(message) : CheckLevels(message)))
        return false;
    if (!(rec_.Amount.value_or(0) > 0)) {
        message = "Неправильное значение фактического объема";
        return false;
    }
    if (!(rec_.DocAmount.value_or(0) > 0)) {
        message = "Не задан объем по документу";
        return false;
    }
    if (!DensityPasses(tank_, rec_.DocDensity)) {
        message = "Неправильное значение плотности по документу";
        return false;
    }
    // A weight not given is worked out from the document: 0.75 * 10000 gives 7500. A missing
    // density makes it 0, and a weight already present is kept.
    if (!rec_.DocWeight)
        rec_.DocWeight =
            rtl::RoundFloat(rec_.DocDensity.value_or(0) * *rec_.DocAmount, rtl::Rounding::HalfAwayFromZero);
    // A weight of 0 fails when density and mass are required and passes otherwise; a negative one
    // fails in both cases.
    if (core::DensityAndMassRequired() ? !(*rec_.DocWeight > 0) : *rec_.DocWeight < 0) {
        message = "Неправильное значение массы.";
        return false;
    }
    // With a trailer named, the section belongs to the trailer and not to the truck pulling it.
    const auto chosen = TruckByCode(rec_.TrailerCode ? rec_.TrailerCode : rec_.TankTruckCode);
    const std::int32_t sections = chosen ? chosen->SectionCount : 0;
    const std::int32_t section = rec_.SectionNumber.value_or(0);
    if (section < 0) {
        message = "Неправильный номер секции";
        return false;
    }
    // A section count of 0 means the number is not known, so there is no upper bound to test. A
    // section not given counts as 0 and passes.
    if (sections != 0 && section > sections) {
        message = "Номер секции превышает количество секций АЦ";
        return false;
    }
    const double miss = *rec_.DocAmount - *rec_.Amount;
    // No difference is stored as empty, not as 0: 10000 by document and 9950 measured leave 50,
    // while equal volumes leave nothing.
    rec_.Miss = miss == 0 ? std::nullopt : std::optional<double>(miss);
    // In truck mode the booked values are not set here; CheckTruckMassAgainstDocument chooses
    // them.
    if (!core::TruckVolumeIsActual()) {
        rec_.BookWeight = rec_.DocWeight;
        rec_.BookVolume = rec_.DocAmount;
    }
    return true;
}

// Decides which mass and volume are booked in truck mode: the document's when the measured mass
// lies within the allowed error (true), the measured ones otherwise (false). It uses Amount and
// DocWeight, so Validate has to run first.
bool TFuelDeliveryData::CheckTruckMassAgainstDocument()
{
    db::IDeskConnection& db = services_.data->Connection();
    double r = 0;
    if (const auto truck = TruckByCode(rec_.TankTruckCode);
        truck && truck->RelativeMeasurementError && *truck->RelativeMeasurementError > -100)
        r = *truck->RelativeMeasurementError;
    // Reached when the truck is unknown or its error is missing, zero, or -100 and below; the
    // station's default error then applies.
    if (r == 0) {
        const db::TDeskRows cfg = db.Query("SELECT \"DefTruckRelMsmErr\" FROM \"afscfg\"");
        if (!cfg.Rows.empty())
            r = TRowView(cfg, 0).FloatOr("DefTruckRelMsmErr", 0);
    }
    const double m = RoundInt(rec_.Amount.value_or(0) * rec_.DensityInTankTruck.value_or(0));
    // The error is a percentage of the measured mass. 10000 litres at 0.75 make 7500 kg, and 0.65
    // % of that is 48.75, rounded to 49. A document weight of 7460 is 40 off and is booked; 7440
    // is 60 off, so 7500 is booked.
    const double a = RoundInt(m * r / 100);
    rec_.AllowedMassDebalance = a;
    // Without any error to allow, only the measured mass can be booked.
    if (r == 0 || std::fabs(m - rec_.DocWeight.value_or(0)) > std::fabs(a)) {
        rec_.BookWeight = m;
        rec_.BookVolume = rec_.Amount;
        return false;
    }
    rec_.BookWeight = rec_.DocWeight;
    rec_.BookVolume = rec_.DocAmount;
    return true;
}

bool TFuelDeliveryData::CalibratedVolumeDiffers(std::int32_t& calibrated)
{
    const auto truck = TruckByCode(rec_.TrailerCode ? rec_.TrailerCode : rec_.TankTruckCode);
    calibrated = truck ? truck->CalibratedVol : 0;
    // Compares whole litres, so a document volume of 10000.7 matches a calibrated 10000. A
    // calibrated volume of 0 means none is known and never counts as a difference.
    return calibrated != 0 && static_cast<std::int32_t>(rec_.DocAmount.value_or(0)) != calibrated;
}

// A record that already has an act number keeps it, so no second one is spent. Finish calls this
// inside its transaction, which ties the counter to the stored row.
void TFuelDeliveryData::AssignActNumber()
{
    if (rec_.ActNumber)
        return;
    db::IDeskConnection& db = services_.data->Connection();
    // Raising the counter before reading it makes the number read this delivery's own; a NULL
    // counter starts at 1.
    db.Exec("UPDATE \"afscfg\" SET \"NextSupplyActNumber\" = COALESCE(\"NextSupplyActNumber\", 0) + 1");
    const db::TDeskRows rows = db.Query("SELECT \"NextSupplyActNumber\" FROM \"afscfg\"");
    if (!rows.Rows.empty())
        rec_.ActNumber = TRowView(rows, 0).Int("NextSupplyActNumber");
}

// Takes the quantity measured in the tank as the truck's amount. False means the levels give a
// negative quantity; true without levels to measure by leaves the amount as it was.
bool TFuelDeliveryData::UseTankQtyAsTruckAmount()
{
    CalcFields();
    if (!rec_.QtyByLm)
        return true;
    if (*rec_.QtyByLm < 0)
        return false;
    rec_.AmountInTankTruck = rec_.QtyByLm;
    // The tank quantity is already the full amount, and a plank deviation left in place would be
    // added to it again by GetTruckVolume.
    rec_.PlankDeviation.reset();
    return true;
}

// Choosing a truck presets the document and truck amounts with its calibrated volume, overwriting
// what was entered. A chosen trailer takes precedence, so then only the code is stored.
void TFuelDeliveryData::SetTankTruck(std::optional<std::int32_t> code)
{
    rec_.TankTruckCode = code;
    if (rec_.TrailerCode || !code)
        return;
    if (const auto truck = TruckByCode(code); truck && truck->CalibratedVol >= 1)
        rec_.DocAmount = rec_.AmountInTankTruck = truck->CalibratedVol;
}

// Presets the amounts from the trailer in the same way. Clearing the trailer leaves the amounts
// alone and does not bring back the truck's volume.
void TFuelDeliveryData::SetTrailer(std::optional<std::int32_t> code)
{
    rec_.TrailerCode = code;
    if (!code)
        return;
    if (const auto trailer = TruckByCode(code); trailer && trailer->CalibratedVol > 0)
        rec_.DocAmount = rec_.AmountInTankTruck = trailer->CalibratedVol;
}

void TFuelDeliveryData::SetDocDensity(std::optional<double> value)
{
    rec_.DocDensity = value ? std::optional<double>(NormalizeDensity(*value)) : std::nullopt;
}

void TFuelDeliveryData::SetDensityInTankTruck(std::optional<double> value)
{
    rec_.DensityInTankTruck = value ? std::optional<double>(NormalizeDensity(*value)) : std::nullopt;
}

void TFuelDeliveryData::CalcFields()
{
    // Cleared first, so that no volume from earlier levels survives when a level has since been
    // removed.
    rec_.QtyByLm = rec_.InitialVolume = rec_.FinalVolume = rec_.InitialWaterVolume = rec_.FinalWaterVolume =
        std::nullopt;
    // Volumes need both fuel levels and the tank's calibration table; a missing water level counts
    // as 0.
    if (rec_.InitialLevel && rec_.FinalLevel && tank_.HasGradTable()) {
        rec_.InitialWaterVolume = tank_.LevelToVolume(rec_.InitialWaterLevel.value_or(0));
        rec_.FinalWaterVolume = tank_.LevelToVolume(rec_.FinalWaterLevel.value_or(0));
        rec_.InitialVolume = tank_.LevelToVolume(*rec_.InitialLevel) - *rec_.InitialWaterVolume;
        rec_.FinalVolume = tank_.LevelToVolume(*rec_.FinalLevel) - *rec_.FinalWaterVolume;
        // This is the bare change in the tank. Unlike CheckLevels it does not add the fuel sold
        // meanwhile, so QtyByLm and Amount can differ.
        const double q = *rec_.FinalVolume - *rec_.InitialVolume;
        rec_.QtyByLm = isInput_ ? q : -q;
    }
    rec_.PlankDeviationVolume = rec_.Shrinkage = std::nullopt;
    if (!core::TruckVolumeIsActual())
        return;
    const auto truck = TruckByCode(rec_.TankTruckCode);
    const double d = truck ? truck->OrificeDiameter : 0;
    // The same cylinder as in GetTruckVolume, kept as a separate figure; it is 0 without a known
    // truck or a deviation.
    rec_.PlankDeviationVolume = d * d * 3.14 / 4 * rec_.PlankDeviation.value_or(0) * 0.00001;
    const pumps::TProductState* p = tank_.ProductState();
    const pumps::TFuelType type = p ? p->FuelType : pumps::TFuelType::FtUnspecifiedOrNotApplicable;
    // The share of volume gained or lost per degree. 10000 litres of petrol 5 degrees warmer than
    // the document says give 10000 * 0.0011 * 5 = 55, diesel 42.5, and cooler fuel a negative
    // figure. For other fuels the field stays empty.
    const double k = type == pumps::TFuelType::FtPetrol ? 0.0011 : type == pumps::TFuelType::FtDiesel ? 0.00085 : 0;
    if (k != 0)
        rec_.Shrinkage = rec_.DocAmount.value_or(0) * k *
                         (rec_.TemperatureInTankTruck.value_or(0) - rec_.DocTemperature.value_or(0));
}

// ---- Finish and cancel ----

bool TFuelDeliveryData::CheckLevelStable()
{
    if (tank_.IsGaugeUsable())
        return true;
    core::ShowWarning("Прием нефтепродукта не окончен (уровень не стабилен).", kWarning);
    return false;
}

void TFuelDeliveryData::WriteInputRow()
{
    // Brings the computed fields up to date with the levels being stored, as these may have
    // changed since the last calculation.
    CalcFields();
    WriteInputRecord(services_.data->Connection(), rec_);
}

// Raises the counter of workstation 0 and returns the new value, so a stored 7 gives 8 and a NULL
// gives 1. Without that workstation's row the update changes nothing, and the missing row is
// reported by the exception.
std::int32_t NextInputOrder(db::IDeskConnection& db)
{
    db.Exec("UPDATE \"Relay\" SET \"NextInputOrder\" = COALESCE(\"NextInputOrder\", 0) + 1 WHERE \"WSID\" = 0");
    const db::TDeskRows order = db.Query("SELECT \"NextInputOrder\" FROM \"Relay\" WHERE \"WSID\" = 0");
    if (order.Rows.empty())
        throw rtl::Exception("Не найдена смена главного рабочего места: номер приема не получен");
    return TRowView(order, 0).IntOr("NextInputOrder", 0);
}

// Writes finished totals and adds nothing itself, so the caller passes the earlier total plus the
// new delivery. The direction selects the pair of columns.
void WriteTankBook(db::IDeskConnection& db, std::int32_t tankNo, bool isInput, double total, double docTotal)
{
    const char* done = isInput ? "Incoming" : "Outcoming";
    const char* docDone = isInput ? "DocIncoming" : "DocOutcoming";
    db.Exec(std::string("UPDATE \"tankstat\" SET \"") + done + "\" = ?, \"" + docDone + "\" = ? WHERE \"TankNo\" = ?",
            {Variant(total), Variant(docTotal), Variant(tankNo)});
}

namespace {

// Every field of a delivery record under its column name in "input"; the
// older names of the moment and the document stay filled for their readers.
std::vector<std::pair<const char*, Variant>> InputRecordFields(const TDeliveryRecord& rec)
{
    // Name and value stand side by side, so a new field needs one entry here to reach both
    // DeliveryRecordRows and WriteInputRecord.
    return {
        {"TimeStamp", Variant(db::StoredDateTime(rec.TimeStamp))},
        {"InputTime", Variant(db::StoredDateTime(rec.TimeStamp))},
        {"TankNo", Variant(rec.TankNo)},
        {"ProductCode", Variant(rec.ProductCode)},
        {"IsInput", Variant(rec.IsInput)},
        {"ProviderCode", Opt(rec.ProviderCode)},
        {"DocInfo", Variant(rec.DocInfo)},
        {"DocNumber", Variant(rec.DocInfo)},
        {"DocDate", rec.DocDate ? Variant(db::StoredDate(*rec.DocDate)) : Variant::Null()},
        {"DocAmount", Opt(rec.DocAmount)},
        {"DocTemperature", Opt(rec.DocTemperature)},
        {"DocDensity", Opt(rec.DocDensity)},
        {"DocWeight", Opt(rec.DocWeight)},
        {"Amount", Opt(rec.Amount)},
        {"Miss", Opt(rec.Miss)},
        {"MissAgreed", Variant(rec.MissAgreed)},
        {"Ordr", Variant(rec.Ordr)},
        {"DriverCode", Opt(rec.DriverCode)},
        {"TankTruckCode", Opt(rec.TankTruckCode)},
        {"DocPrice", rec.DocPrice ? Variant(rec.DocPrice->ToDouble()) : Variant::Null()},
        {"PlankDeviation", Opt(rec.PlankDeviation)},
        {"BookWeight", Opt(rec.BookWeight)},
        {"AllowedMassDebalance", Opt(rec.AllowedMassDebalance)},
        {"ActNumber", Opt(rec.ActNumber)},
        {"TemperatureInTankTruck", Opt(rec.TemperatureInTankTruck)},
        {"DensityInTankTruck", Opt(rec.DensityInTankTruck)},
        {"AmountInTankTruck", Opt(rec.AmountInTankTruck)},
        {"BookVolume", Opt(rec.BookVolume)},
        {"InitialLevel", Opt(rec.InitialLevel)},
        {"FinalLevel", Opt(rec.FinalLevel)},
        {"InitialWaterLevel", Opt(rec.InitialWaterLevel)},
        {"FinalWaterLevel", Opt(rec.FinalWaterLevel)},
        {"QtyByLm", Opt(rec.QtyByLm)},
        {"TrailerCode", Opt(rec.TrailerCode)},
        {"SectionNumber", Opt(rec.SectionNumber)},
        {"Waybill", Variant(rec.Waybill)},
        {"FuelClass", Opt(rec.FuelClass)},
        {"InitialDensity", Opt(rec.InitialDensity)},
        {"Density", Opt(rec.Density)},
        {"ProductNameSuffix", Variant(rec.ProductNameSuffix)},
        {"FuelBaseID", Opt(rec.FuelBaseID)},
        {"FuelSupplyID", Opt(rec.FuelSupplyID)},
    };
}

}  // namespace

// Gives the record the shape of a one-row query result, so code that reads query rows can read it
// without the database. It has every field, even those that WriteInputRecord leaves out.
db::TDeskRows DeliveryRecordRows(const TDeliveryRecord& rec)
{
    db::TDeskRows rows;
    rows.Rows.emplace_back();
    for (const auto& [name, value] : InputRecordFields(rec)) {
        rows.Columns.emplace_back(name);
        rows.Rows.back().push_back(value);
    }
    return rows;
}

void WriteInputRecord(db::IDeskConnection& db, const TDeliveryRecord& rec)
{
    const std::vector<std::pair<const char*, Variant>> fields = InputRecordFields(rec);
    // LIMIT 0 returns the column names without any rows.
    const db::TDeskRows shape = db.Query("SELECT * FROM \"input\" LIMIT 0");
    std::string columns, marks;
    std::vector<Variant> values;
    for (const auto& [name, value] : fields) {
        bool has = false;
        for (const std::string& c : shape.Columns) has = has || rtl::text::SameText(c, name);
        // A field whose column the table does not have is left out silently, so the insert also
        // works on a table with fewer columns.
        if (!has)
            continue;
        columns += std::string(columns.empty() ? "" : ", ") + "\"" + name + "\"";
        marks += marks.empty() ? "?" : ", ?";
        values.push_back(value);
    }
    db.Exec("INSERT INTO \"input\" (" + columns + ") VALUES (" + marks + ")", values);
}

// Returns false, with nothing changed, while the level is not stable. An exception has two
// meanings: before the commit nothing is stored and the tank stays locked, while the one thrown at
// the end comes after everything is stored and the tank is unlocked.
bool TFuelDeliveryData::Finish()
{
    if (!CheckLevelStable())
        return false;
    db::IDeskConnection& db = services_.data->Connection();
    // If the transaction fails, the counter in the database goes back, so the record has to give
    // up the number too; otherwise a second attempt would keep a number that another delivery can
    // receive.
    const std::optional<std::int32_t> actBefore = rec_.ActNumber;
    const double doc = rec_.DocAmount.value_or(0), amount = rec_.Amount.value_or(0);
    try {
        // The act number, the input row and the tank's totals are committed together, so the book
        // cannot disagree with the rows.
        db::TDeskTransaction transaction(db);
        AssignActNumber();
        WriteInputRow();
        // The tank's book as the shift keeps it, with the row.
        const double already = isInput_ ? tank_.Incomings : tank_.Outcomings;
        const double docAlready = isInput_ ? tank_.DocIncomings : tank_.DocOutcomings;
        // The totals come from memory plus this delivery: 20000 booked before and 9950 now write
        // 29950. The tank in memory is changed only after the commit, so a failed write leaves its
        // totals as they were.
        WriteTankBook(db, tank_.TankNo, isInput_, already + amount, docAlready + doc);
        transaction.Commit();
    } catch (...) {
        rec_.ActNumber = actBefore;
        throw;
    }
    if (isInput_)
        tank_.AddIncoming(doc, amount);
    else
        tank_.AddOutcoming(doc, amount);

    // From here on the delivery is stored. A failing event record is remembered and not thrown at
    // once, because the unlocking and the waybill below must still be dealt with.
    std::string recordError;
    if (data::TRudEventLog* log = services_.data->Forecourt().services.eventLog) {
        data::TEndProductInputOrOutputRec v;
        v.ord = order_;
        v.isinp = isInput_;
        v.prv = rec_.ProviderCode.value_or(0);
        v.dn = rec_.DocInfo;
        v.dqt = Ml(rec_.DocAmount);
        v.ddn = SingleOrMissing(rec_.DocDensity);
        v.dtm = SingleOrMissing(rec_.DocTemperature);
        v.dwt = SingleOrMissing(rec_.DocWeight);
        v.qty = Ml(rec_.Amount);
        // The shortage goes into the record only if it was agreed to; otherwise 0 is written.
        v.ams = rec_.MissAgreed ? Ml(rec_.Miss) : 0;
        v.drv = rec_.DriverCode.value_or(0);
        v.car = rec_.TankTruckCode.value_or(0);
        // Keeps the whole days of the date value and drops the time of day.
        v.dd = rec_.DocDate ? static_cast<std::int32_t>(std::floor(rec_.DocDate->Value())) : 0;
        v.dpr = rec_.DocPrice.value_or(rtl::Currency());
        v.act = rec_.ActNumber.value_or(0);
        v.amd = rec_.AllowedMassDebalance.value_or(0);
        v.bm = rec_.BookWeight.value_or(0);
        v.pdev = rec_.PlankDeviation.value_or(0);
        v.ttt = rec_.TemperatureInTankTruck.value_or(0);
        v.dtt = rec_.DensityInTankTruck.value_or(0);
        v.bv = rec_.BookVolume.value_or(0);
        v.tc = rec_.TrailerCode.value_or(0);
        v.sn = rec_.SectionNumber.value_or(0);
        v.wb = rec_.Waybill;
        v.fc = rec_.FuelClass.value_or(0);
        v.fb = rec_.FuelBaseID.value_or(0);
        v.fsid = 0;
        try {
            log->LogEndProductInputOrOutput(tank_, v);
        } catch (const std::exception& e) {
            recordError = e.what();
        }
    }
    // The tank takes over a class or suffix changed during the delivery, and does so only after
    // the event record was written with the tank as it was.
    if (rec_.FuelClass.value_or(0) != tank_.FuelClass)
        tank_.ChangeFuelClass(rec_.FuelClass.value_or(0));
    if (rec_.ProductNameSuffix != tank_.ProductNameSuffix)
        tank_.ChangeProductNameSuffix(rec_.ProductNameSuffix);
    // FinishFuelDelivery tells a stored delivery from a failed one by this lock, so it must be
    // released before the exception below.
    services_.data->UnlockTankAfterDelivery(tank_.TankNo);
    // The waybill is removed only now, after storing, so a finish that failed earlier still has
    // its file. It is made writable first because a read-only file may refuse deletion.
    if (!waybillFile_.empty()) {
        os::MakeWritable(waybillFile_);
        os::DeleteFile(waybillFile_);
    }
    // The delivery is stored and over: a record that could not be written
    // is said, not hidden.
    if (!recordError.empty())
        throw rtl::Exception("Прием нефтепродукта сохранен, но запись о его окончании не записана: " + recordError);
    return true;
}

// Ends the delivery without an input row or any change to the totals; the event log alone keeps
// its order number.
void TFuelDeliveryData::Cancel()
{
    if (data::TRudEventLog* log = services_.data->Forecourt().services.eventLog)
        log->LogCancelProductInputOrOutput(tank_, order_, isInput_);
    services_.data->UnlockTankAfterDelivery(tank_.TankNo);
}

// A delivery started by hand can be cancelled at any time. An automatic one needs a stable level
// and is refused once fuel has come in.
bool TFuelDeliveryData::CanCancel()
{
    if (!automatic_)
        return true;
    if (!CheckLevelStable())
        return false;
    double level = 0;
    // A rise of up to 3 still counts as none: from 1000, a level of 1003 may be cancelled and 1004
    // may not. Without an initial level or a present reading there is nothing to compare, and
    // cancelling is allowed.
    if (rec_.InitialLevel.value_or(0) > 0 && tank_.GetGaugeLevel(level))
        return !(level - *rec_.InitialLevel > 3);
    return true;
}

// Meant to be called repeatedly while the delivery runs. It acts on changes of the whole fill
// percentage, so calls between two changes neither repeat a message nor switch the valve.
void TFuelDeliveryData::Tick()
{
    if (!ticker_)
        return;
    if (core::DontLockPumpsOnProductInput())
        soldSinceStart_ = tank_.GetPumpsOutput() - outputAtStart_;
    if (!tank_.HasGauge())
        return;
    // The fraction is cut off, so 94.9 % is still 94 and the valve closes when 95 is really
    // reached.
    const std::int32_t p = static_cast<std::int32_t>(tank_.GetFillPercent());
    const std::int32_t q = lastFill_;
    if (p == q)
        return;
    lastFill_ = p;
    // Both sides are tested to catch the crossing alone: 94 to 95 closes the valve and raises the
    // alarm, 95 to 96 does nothing.
    if (p >= 95 && q < 95) {
        std::string suffix;
        if (HasValve()) {
            // Switched before the message is shown, so that closing does not wait for anyone to
            // answer it.
            services_.valves->Switch(tank_.CCDChannelNo, false);
            suffix = ". КЛАПАН БУДЕТ ЗАКРЫТ";
        }
        core::ShowError("ЗАПОЛНЕНИЕ 95% РЕЗЕРВУАРА №" + std::to_string(tank_.TankNo) + suffix, " ВНИМАНИЕ!");
    } else if (p >= 90 && q < 90) {
        core::ShowWarning("ЗАПОЛНЕНИЕ РЕЗЕРВУАРА НА 90%!", kWarning);
    } else if (p < 92) {
        // The gap between 95 and 92 keeps the valve from switching back and forth around one
        // level. It is opened only from state 1, closed, so an open or moving valve gets no
        // further command.
        if (HasValve() && services_.valves->State(tank_.CCDChannelNo) == 1)
            services_.valves->Switch(tank_.CCDChannelNo, true);
        // Only the step from 92 or more to below it gives the notice; falling on from 91 to 90 is
        // silent.
        if (q >= 92)
            core::ShowInfo("Заполение резервуара в норме. Клапан будет открыт", "Информация");
    }
}

// ---- The running deliveries ----

bool TFuelDeliveries::StartFuelDelivery(std::int32_t tankNo, bool isInput, bool automatic,
                                        const std::string& waybillFile, TFuelDeliveryData*& module,
                                        const TListChooser& chooser)
{
    // Cleared first, so the caller holds no stale pointer when the start is refused or throws.
    module = nullptr;
    station::TData& data = *services_.data;
    pumps::TTank* tank = data.Forecourt().tanks.Find(tankNo);
    // The lock is tried last, so a refusal for an unknown tank or a running delivery leaves no
    // lock behind.
    if (!tank || deliveries_.count(tankNo) || !data.LockTankForDelivery(tankNo, !automatic))
        return false;
    auto made = std::make_unique<TFuelDeliveryData>(services_, *tank, isInput, automatic);
    try {
        made->Init(waybillFile, chooser);
        if (data::TRudEventLog* log = data.Forecourt().services.eventLog)
            log->LogStartProductInputOrOutput(*tank, made->Order(), isInput);
    } catch (...) {
        // The tank must not stay locked without a delivery; a valve the
        // start opened closes again.
        if (services_.valves && tank->CCDChannelNo > 0)
            services_.valves->Switch(tank->CCDChannelNo, false);
        data.UnlockTankAfterDelivery(tankNo);
        throw;
    }
    // The map takes over ownership, and the caller's pointer is valid until the delivery is
    // finished or cancelled.
    module = made.get();
    deliveries_[tankNo] = std::move(made);
    return true;
}

// Has to be called before FinishFuelDelivery, which does not validate: it stores the amounts that
// Validate leaves in the record.
bool TFuelDeliveries::CanFinishFuelDelivery(std::int32_t tankNo)
{
    TFuelDeliveryData* d = Find(tankNo);
    if (!d)
        return false;
    std::string message;
    if (d->Validate(message))
        return true;
    core::ShowWarning(message, "Предупреждение");
    return false;
}

// Removes the delivery once it is stored, which ends the life of pointers handed out for it. A
// false result keeps it, so finishing can be tried again when the level has settled.
bool TFuelDeliveries::FinishFuelDelivery(std::int32_t tankNo)
{
    TFuelDeliveryData* d = Find(tankNo);
    if (!d)
        return false;
    bool finished = false;
    try {
        finished = d->Finish();
    } catch (...) {
        // Stored (only its end record failed) when the tank is no longer
        // locked: the delivery is over either way.
        if (!d->Tank().FuelDeliveryInProgress)
            deliveries_.erase(tankNo);
        throw;
    }
    if (finished)
        deliveries_.erase(tankNo);
    return finished;
}

bool TFuelDeliveries::CanCancelFuelDelivery(std::int32_t tankNo)
{
    TFuelDeliveryData* d = Find(tankNo);
    return d && d->CanCancel();
}

// Does not ask CanCancel itself; the caller does that beforehand. A tank without a delivery is
// ignored.
void TFuelDeliveries::CancelFuelDelivery(std::int32_t tankNo)
{
    TFuelDeliveryData* d = Find(tankNo);
    if (!d)
        return;
    d->Cancel();
    deliveries_.erase(tankNo);
}

// Asks the tanks' own lock flags and not the map, and names the first tank found locked.
bool TFuelDeliveries::CheckNoTankInDelivery(std::string& message)
{
    for (pumps::TTank* tank : services_.data->Forecourt().tanks.Items())
        if (tank->FuelDeliveryInProgress) {
            message = "Не завершена процедура приема/возврата нефтепродукта в резервуаре " +
                      std::to_string(tank->TankNo);
            return false;
        }
    return true;
}

// The pointer stays owned by the map; null means no delivery is running for that tank.
TFuelDeliveryData* TFuelDeliveries::Find(std::int32_t tankNo)
{
    const auto it = deliveries_.find(tankNo);
    return it == deliveries_.end() ? nullptr : it->second.get();
}

// Returns a copy of the numbers, so the caller can finish or cancel deliveries while going through
// them.
std::vector<std::int32_t> TFuelDeliveries::Tanks() const
{
    std::vector<std::int32_t> out;
    for (const auto& [tank, module] : deliveries_) out.push_back(tank);
    return out;
}

}  // namespace logistics
