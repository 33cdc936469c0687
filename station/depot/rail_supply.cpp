/*
 * Holds a fuel supply arriving by rail while it is being entered, and books it: a header, the tank
 * cars with document and measured figures, and the distribution of the fuel over the station's
 * tanks. NewSupply starts a blank one, the Post methods check and complete a part each, and Save
 * checks the whole again before writing it in one transaction. The accepted mass of each car comes
 * from ComputeTankCar, and their sum must equal the mass distributed. Live tanks are reached
 * through an interface that TForecourtSupplyTanks implements over the forecourt; they and the
 * event log are touched only after the commit.
 */
#include "station/depot/rail_supply.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "data/db/db_adapter.h"
#include "data/db/sql_builder.h"
#include "data/events/rud_event_log.h"
#include "data/events/tank_records.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/tank.h"
#include "platform/rtl/rounding.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/station_counters.h"
#include "station/depot/tank_car_calibration.h"
#include "station/logistics/fuel_delivery.h"

namespace depot {

namespace {

using rtl::Variant;

bool Empty(const Variant& v) { return v.IsNull() || v.IsEmpty(); }

// The two roundings differ only on exact halves: 2.5 gives 2 here and 3 in HalfAway. Loss and
// allowance use this one, the volume and mass conversions of the distribution use the other.
std::int32_t HalfEven(long double x) { return rtl::RoundToInt32(x, rtl::Rounding::HalfEven); }
std::int32_t HalfAway(long double x) { return rtl::RoundToInt32(x, rtl::Rounding::HalfAwayFromZero); }

// Serves both ends of the journey, with only the owning client differing. The ID comes first
// because callers read it as the row's code, and sorting by name decides which station NewSupply
// proposes.
std::string StationsSql(std::int32_t client)
{
    return data::FormatSQL(
        "select ID, NameAndAddress from LoadingPoints where IsRrStation = 1 and ClientCode = %d order by NameAndAddress",
        {client});
}

// A volume of 0 stands for "cannot be calculated": no calibration table, no car type or no filling
// level. Callers need no check of their own before asking.
std::int32_t CalibratedVolume(const TTankCarCalibration* calibration, std::optional<std::int32_t> type,
                              std::optional<std::int32_t> level)
{
    if (!calibration || !type || !level) return 0;
    return calibration->GetVolume(*type, *level);
}

}  // namespace

// The marker is compared exactly, which works because PostTankCar stores the very same constant
// for a density left out. Other values print with four decimals.
std::string DocDensityText(double density)
{
    if (density == kNoDocDensity) return kNotGivenText;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", density);
    return buf;
}

// Unlike the density, anything at or below the marker counts as not given, so the marker has to
// lie below every real temperature.
std::string DocTemperatureText(double temperature)
{
    if (temperature <= kNoDocTemperature) return kNotGivenText;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", temperature);
    return buf;
}

// The document mass is in kilograms and the rate in kilograms per tonne: 60000 at 0.5 gives 60 ×
// 0.5 = 30. An exact half goes to the even number, so 61000 at 0.5 gives 30.5 and then 30.
std::int32_t NaturalLoss(std::int32_t docQty, double ratePerTonne)
{
    return HalfEven(static_cast<long double>(docQty) / 1000 * ratePerTonne);
}

// Compares document and measured mass and picks the mass to accept. Take 60000 by document at rate
// 0.5, so the loss is 30. Measured 59800 allows 30 + 389 = 419; the shortage of 200 is within
// that, and 60000 - 30 = 59970 is accepted. Measured 59500 allows 30 + 387 = 417; the shortage of
// 500 exceeds it, and the measured 59500 is accepted. With either mass missing, the deficit
// figures keep their defaults.
TTankCarFigures ComputeTankCar(const TTankCarRow& car, double naturalLossRate, bool saved,
                               const TTankCarCalibration* calibration)
{
    TTankCarFigures f;
    if (car.DocQty && car.FactQty) {
        const std::int32_t doc = *car.DocQty, fact = *car.FactQty;
        const std::int32_t loss = NaturalLoss(doc, naturalLossRate);
        // The allowance is the natural loss plus 0.65 percent of the measured mass, each part
        // rounded on its own before adding.
        f.AllowedDeficit = loss + HalfEven(static_cast<long double>(fact) * 0.0065L);
        if (fact > doc) {
            f.Excess = fact - doc;
        } else if (fact < doc) {
            f.TotalDeficit = doc - fact;
            // Caps the allowance at the actual shortage. After this, AllowedDeficit below
            // TotalDeficit means that part of the shortage is not covered, which is the test used
            // for DisplayQty.
            if (f.TotalDeficit < f.AllowedDeficit) f.AllowedDeficit = f.TotalDeficit;
        }
        // With saved set, the car's own Qty is taken, so a later change of the loss rate does not
        // alter the accepted mass of a booked supply.
        if (saved)
            f.DisplayQty = car.Qty;
        else if (f.Excess > 0 || f.AllowedDeficit < f.TotalDeficit)
            f.DisplayQty = fact;
        else
            f.DisplayQty = doc - loss;
    } else if (saved) {
        f.DisplayQty = car.Qty;
    }
    // The volumes depend only on car type and filling level, so they are worked out even when the
    // masses are still missing.
    f.CalcDocVolume = CalibratedVolume(calibration, car.DocTcTypeID, car.DocFillingLevel);
    f.CalcVolume = CalibratedVolume(calibration, car.TcTypeID, car.FillingLevel);
    return f;
}

// A supply object exists from the start, so the other methods can use supply_ without a null test.
// The calibration may be null, in which case all calculated volumes are 0.
TRailSupply::TRailSupply(db::IDeskConnection& db, ISupplyTanks& tanks, const TTankCarCalibration* calibration,
                         std::int32_t stationNo)
    : db_(db), tanks_(tanks), calibration_(calibration), stationNo_(stationNo),
      supply_(data::TSimplePersistent::New<TFuelSupply>())
{
}

// Replaces the supply object and clears cars, distribution, product and loss rate, so nothing of
// the previous supply carries over. References to the old supply must not be used after this call.
void TRailSupply::NewSupply(rtl::TDateTime now)
{
    supply_ = data::TSimplePersistent::New<TFuelSupply>();
    TFuelSupply& s = *supply_;
    s.GID = data::NewTxGuid(0);
    s.SupplyType = 1;
    s.CreationDate = Variant(now);
    s.SupplyDate = Variant(rtl::DateOf(now));
    s.StartTime = Variant(now);
    // Falls back to 0 when there is no such shift row. PostHeader refuses operator 0, so the user
    // then has to choose one.
    s.AccountingOperatorID = data::dbx::SelectInt("select FirstOpID from Relay where WSID = 0", 0);
    s.ObjectID = stationNo_;
    s.OperatorID = s.AccountingOperatorID;
    s.FirmCode = data::dbx::SelectInt("select ClientCode from Clients where IsOurFirm = true order by ClientCode", 0);
    s.ClientCode = s.CargoReceiverCode = s.FirmCode;
    s.MeasurementMethod = 0;
    ProductCode.reset();
    NaturalLossRate.reset();
    // Has to come after FirmCode is set, because the arrival stations are those of the own firm.
    // The first by name is proposed, or 0 when there are none.
    const std::vector<TRailSupplyLookup> arrivals = ArrivalStations();
    s.UnloadingPointID = arrivals.empty() ? 0 : arrivals.front().code;
    cars_.clear();
    distribution_.clear();
    saved_ = false;
}

// The consignor defaults to the supplier: as long as no sender is chosen, the provider's code
// decides which dispatch stations are offered.
std::int32_t TRailSupply::CargoSenderOrProviderCode() const
{
    return supply_->CargoSenderCode != 0 ? supply_->CargoSenderCode : supply_->ProviderClientCode;
}

// Stops at the first missing value and names its field in the exception, so the caller can lead
// the user to it. Besides checking, it fills in empty times and an empty consignor, so the header
// may differ after the call.
void TRailSupply::PostHeader(rtl::TDateTime now)
{
    TFuelSupply& s = *supply_;
    if (Empty(s.ShipmentDate)) throw TSupplyCheckError("Не задана дата отгрузки", "ShipmentDate");
    if (Empty(s.SupplyDate)) throw TSupplyCheckError("Не задана дата поставки", "SupplyDate");
    if (s.ProviderClientCode == 0) throw TSupplyCheckError("Не выбран поставщик", "ProviderClientCode");
    if (!ProductCode || *ProductCode == 0) throw TSupplyCheckError("Не выбран нефтепродукт", "ProductCode");
    if (s.ClientCode == 0) throw TSupplyCheckError("Не выбран владелец", "ClientCode");
    if (s.OperatorID == 0) throw TSupplyCheckError("Не выбран товарный оператор", "OperatorID");
    if (s.LoadingPointID == 0) throw TSupplyCheckError("Не выбрана станция отправления", "LoadingPointID");
    if (s.UnloadingPointID == 0) throw TSupplyCheckError("Не выбрана станция прибытия", "UnloadingPointID");
    if (Empty(s.StartTime)) s.StartTime = Variant(now);
    if (Empty(s.EndTime)) s.EndTime = Variant(now);
    // A date value keeps the day in its whole part and the time of day in its fraction: 100.75 is
    // 18:00 on day 100. Empty times were filled just above, so both conversions have a value.
    const double start = rtl::VarToDateTime(s.StartTime).Value();
    double end = rtl::VarToDateTime(s.EndTime).Value();
    const double startDay = std::floor(start), startTime = start - startDay;
    double endDay = std::floor(end);
    // An end on an earlier day than the start is moved to the start's day with its time of day
    // kept: start 100.25 and end 98.5 give 100.5.
    if (endDay < startDay) {
        end = startDay + (end - endDay);
        endDay = startDay;
    }
    if (end - endDay < startTime) end += 1;
    s.EndTime = Variant(rtl::TDateTime(end));
    if (s.CargoSenderCode == 0) s.CargoSenderCode = s.ProviderClientCode;
}

std::vector<TRailSupplyLookup> TRailSupply::DispatchStations() const
{
    return LookupRows(StationsSql(CargoSenderOrProviderCode()));
}

std::vector<TRailSupplyLookup> TRailSupply::ArrivalStations() const { return LookupRows(StationsSql(supply_->FirmCode)); }

// To be called after the sender or provider changes, since the offered stations depend on them. A
// chosen station that the new sender does not have is dropped, and a sender with exactly one
// station gets it selected. With several, the choice is left at 0 and PostHeader will ask for it.
void TRailSupply::SenderChanged()
{
    const std::vector<TRailSupplyLookup> list = DispatchStations();
    std::int32_t& point = supply_->LoadingPointID;
    if (point != 0) {
        bool held = false;
        for (const TRailSupplyLookup& r : list) held = held || r.code == point;
        if (!held) point = 0;
    }
    if (point == 0 && list.size() == 1) point = list.front().code;
}

// The new station is stored under the sender, so a sender or provider must be known first. An id
// of -1 means no station came out of it; the previous choice then stays and false is returned.
bool TRailSupply::AddDispatchStation(const TAskName& ask)
{
    const std::int32_t client = CargoSenderOrProviderCode();
    if (client == 0) throw TSupplyCheckError("Сначала выберите поставщика", "ProviderClientCode");
    const TLoadingPointFound found = FindOrAddLoadingPoint({}, client, false, true, stationNo_, ask);
    if (found.id == -1) return false;
    supply_->LoadingPointID = found.id;
    return true;
}

// Works like AddDispatchStation, but the station belongs to the own firm, so no supplier has to be
// chosen beforehand.
bool TRailSupply::AddArrivalStation(const TAskName& ask)
{
    const TLoadingPointFound found = FindOrAddLoadingPoint({}, supply_->FirmCode, true, true, stationNo_, ask);
    if (found.id == -1) return false;
    supply_->UnloadingPointID = found.id;
    return true;
}

// Required figures throw, while document density and temperature may be missing and are replaced
// by their "not given" markers. The car is changed as the checks proceed, so a failure halfway
// leaves the earlier defaults in place. Running it again on a complete car is harmless, which Save
// relies on when it posts every car once more.
void TRailSupply::PostTankCar(TTankCarRow& car) const
{
    if (!car.SourceInfoCode) throw TSupplyCheckError("Не задан номер цистерны", "SourceInfoCode");
    if (!car.DocTcTypeID) throw TSupplyCheckError("Не задан тип цистерны по накладной", "DocTcTypeID");
    if (!car.DocDensity) car.DocDensity = kNoDocDensity;
    if (!car.DocTemperature) car.DocTemperature = kNoDocTemperature;
    if (!car.DocQty) throw TSupplyCheckError("Не задана масса по накладной", "DocQty");
    // Overwrites any volume already in the car: volumes always follow from type and filling level.
    // A missing level is accepted and gives 0.
    car.DocVolume = CalibratedVolume(calibration_, car.DocTcTypeID, car.DocFillingLevel);
    if (!car.TcTypeID) throw TSupplyCheckError("Не задан тип цистерны", "TcTypeID");
    if (!car.Density) throw TSupplyCheckError("Не задана плотность", "Density");
    if (!car.Temperature) throw TSupplyCheckError("Не задана температура", "Temperature");
    if (!car.FactQty) throw TSupplyCheckError("Не задана масса", "FactQty");
    car.Volume = CalibratedVolume(calibration_, car.TcTypeID, car.FillingLevel);
    if (!car.DocWaterQty) car.DocWaterQty = 0;
    if (!car.WaterQty) car.WaterQty = 0;
}

// Without a loss rate the natural loss is 0, and the allowance is just the percentage of the
// measured mass.
TTankCarFigures TRailSupply::Figures(const TTankCarRow& car) const
{
    return ComputeTankCar(car, NaturalLossRate.value_or(0), saved_, calibration_);
}

// Keeps mass and volume of a distribution row in step through the density of the current car. The
// edit argument tells which of the two the user changed, and the other one follows.
void TRailSupply::PostDistribution(TDistributionRow& row, TDistributionEdit edit, const TTankCarRow* current)
{
    double d = 0;
    // A document density other than 0 wins over the measured one. Without a car or a density d
    // stays 0, and neither value is derived, which also avoids dividing by zero.
    if (current) d = current->DocDensity.value_or(0) != 0 ? *current->DocDensity : current->Density.value_or(0);
    // At density 0.75 a volume of 1001 gives 750.75, rounded to 751; a mass of 750 gives a volume
    // of 1000. A missing partner is filled in whichever field was edited. Only one branch runs, so
    // a value just derived is not converted back.
    if ((!row.Qty || edit == TDistributionEdit::Volume) && row.Volume.value_or(0) != 0 && d != 0)
        row.Qty = HalfAway(static_cast<long double>(d) * *row.Volume);
    else if ((!row.Volume || edit == TDistributionEdit::Qty) && row.Qty.value_or(0) != 0 && d != 0)
        row.Volume = HalfAway(static_cast<long double>(*row.Qty) / d);
    if (!row.Volume)
        throw TSupplyCheckError("Не задан обьем (или нет возможности рассчитать объем по плотности и массе)", "Volume");
    // A volume equal to the free space is accepted. An unknown tank passes here, because asking
    // for its free volume would throw; Save reports it with its own message.
    if (tanks_.Exists(row.TankNo) && tanks_.FreeVolume(row.TankNo) < *row.Volume)
        throw TSupplyCheckError("Превышен свободный обьем резервуара №" + std::to_string(row.TankNo), "TankNo");
}

// Checks everything, writes supply, details, incomings and tank books together, then brings the
// live tanks up to date. Header and cars are posted again because they may have been edited since
// their last check. Distribution rows are not, so each must have passed PostDistribution, which
// guarantees the Volume used below.
TRailSupplySaved TRailSupply::Save(rtl::TDateTime now)
{
    if (cars_.empty()) throw TSupplyCheckError("Не введены данные по поступившим цистернам");
    if (distribution_.empty()) throw TSupplyCheckError("Топливо не распределено по резервуарам");
    PostHeader(now);
    for (TTankCarRow& car : cars_) PostTankCar(car);

    TFuelSupply& s = *supply_;
    const bool isNew = !saved_;
    // Remembered so that a failed save can give the supply its former ID back.
    const std::int32_t idBefore = s.ID();
    // The incomings carry a single document density, so the first car sets it and the loop below
    // requires every other car to match it exactly.
    const double docDensity = cars_.front().DocDensity.value_or(0);
    std::vector<std::int32_t> orders;
    std::string docInfo;
    data::dbx::StartTransaction();
    try {
        // The ID combines station number and counter: station 12 with counter 345 gives 12000345.
        // Supplies of different stations stay apart as long as the counter is below one million. A
        // supply that already has an ID keeps it.
        if (s.ID() == 0)
            s.SetID(static_cast<std::int32_t>(station::NextAutoincrement(db_, "NextFuelSupplyID")) +
                    stationNo_ * 1000000);
        std::int32_t carsQty = 0;
        std::vector<std::int32_t> accepted;
        for (const TTankCarRow& car : cars_) {
            if (car.DocDensity.value_or(0) != docDensity)
                throw TSupplyCheckError("Указана разная плотность по документу для цистерн. Распределение возможно "
                                        "только для цестерн с одинаковой плотностью");
            const std::int32_t qty = Figures(car).DisplayQty;
            // Filled in the order of cars_, so accepted[i] later gives the Qty of detail i.
            accepted.push_back(qty);
            carsQty += qty;
            if (!Empty(car.DocNumber)) docInfo += (docInfo.empty() ? "" : ", ") + rtl::VarToStr(car.DocNumber);
        }
        std::int32_t tanksQty = 0;
        for (const TDistributionRow& row : distribution_) {
            if (!tanks_.Exists(row.TankNo))
                throw TSupplyCheckError("Нет резервуара №" + std::to_string(row.TankNo));
            if (tanks_.ProductCode(row.TankNo) != ProductCode.value_or(0))
                throw TSupplyCheckError("В резервуаре №" + std::to_string(row.TankNo) + " находится другое топливо (" +
                                        tanks_.ProductName(row.TankNo) + ")");
            tanksQty += row.Qty.value_or(0);
        }
        // The masses must agree to the kilogram. Two cars accepted at 59970 each need rows adding
        // up to exactly 119940; a row without Qty counts as 0.
        if (tanksQty != carsQty) throw TSupplyCheckError("Топливо неправильно распределено по резервуарам");

        // The details are rebuilt from the cars each time, so saving again, or retrying after a
        // failure, does not double them.
        s.Details().Clear();
        for (std::size_t i = 0; i < cars_.size(); ++i) {
            const TTankCarRow& c = cars_[i];
            auto d = data::TSimplePersistent::New<TFuelSupplyDetail>();
            // The optionals dereferenced here and for the two car types were proved to be set by
            // PostTankCar; the others fall back to a default.
            d->SourceInfoCode = *c.SourceInfoCode;
            d->SendDate = c.SendDate;
            d->DocNumber = c.DocNumber;
            d->DocDate = c.DocDate;
            d->QualityPassportNumber = c.QualityPassportNumber;
            d->QualityPassportDate = c.QualityPassportDate;
            d->FirstLead = c.FirstLead;
            d->SecondLead = c.SecondLead;
            d->DocTcTypeID = Variant(*c.DocTcTypeID);
            d->DocFillingLevel = c.DocFillingLevel.value_or(0);
            d->DocDensity = c.DocDensity.value_or(kNoDocDensity);
            d->DocTemperature = c.DocTemperature.value_or(kNoDocTemperature);
            d->DocQty = c.DocQty.value_or(0);
            d->DocVolume = c.DocVolume;
            d->DocWaterQty = c.DocWaterQty.value_or(0);
            d->TcTypeID = Variant(*c.TcTypeID);
            d->FillingLevel = c.FillingLevel.value_or(0);
            d->Density = c.Density.value_or(0);
            d->Temperature = c.Temperature.value_or(0);
            d->Volume = c.Volume;
            d->FactQty = c.FactQty.value_or(0);
            d->WaterQty = c.WaterQty.value_or(0);
            d->ProductCode = ProductCode.value_or(0);
            // Null keeps "no rate given" distinguishable from a rate of 0.
            d->NaturalLossRate = NaturalLossRate ? Variant(*NaturalLossRate) : Variant::Null();
            d->Qty = accepted[i];
            s.Details().AddItem(std::move(d));
        }
        if (isNew)
            s.Insert();
        else
            s.Update();

        // Only the first save books fuel into the tanks. Saving again updates the supply and its
        // details, as a second booking would credit the same fuel twice.
        if (isNew) {
            // The tanks' books move by the incomings of this supply, a tank
            // taking more than one row adding them up.
            std::map<std::int32_t, std::pair<double, double>> books;
            for (std::size_t k = 0; k < distribution_.size(); ++k) {
                const TDistributionRow& row = distribution_[k];
                logistics::TDeliveryRecord rec;
                rec.Ordr = logistics::NextInputOrder(db_);
                // A day has 86400000 milliseconds, so row k is stamped k milliseconds after now.
                // The incomings of one supply thus get different times in the order of their rows.
                rec.TimeStamp = rtl::TDateTime(now.Value() + static_cast<double>(k) / 86400000.0);
                rec.TankNo = row.TankNo;
                rec.ProductCode = ProductCode.value_or(0);
                rec.IsInput = true;
                rec.Amount = rec.DocAmount = rec.BookVolume = static_cast<double>(*row.Volume);
                rec.BookWeight = rec.DocWeight = static_cast<double>(row.Qty.value_or(0));
                rec.DocDensity = rec.DensityInTankTruck = docDensity;
                rec.DocTemperature = cars_.front().DocTemperature.value_or(kNoDocTemperature);
                rec.DocDate = rtl::VarToDateTime(s.ShipmentDate);
                rec.DocInfo = docInfo;
                rec.FuelSupplyID = s.ID();
                logistics::WriteInputRecord(db_, rec);
                // The first row of a tank starts from its live totals; later rows find the entry
                // and add to it. The live totals do not move until after the commit, so reading
                // them again would lose the earlier row. A tank at 5000 taking 1000 and 2000 is
                // written as 6000 and then 8000.
                auto [it, fresh] = books.try_emplace(row.TankNo, tanks_.Incomings(row.TankNo),
                                                     tanks_.DocIncomings(row.TankNo));
                it->second.first += *rec.Amount;
                it->second.second += *rec.DocAmount;
                logistics::WriteTankBook(db_, row.TankNo, true, it->second.first, it->second.second);
                orders.push_back(rec.Ordr);
            }
        }
        data::dbx::Commit();
    } catch (...) {
        // Undoes all writes, restores the ID and passes the error on. saved_ is still unchanged,
        // so the next attempt counts as new if this one did.
        data::dbx::Rollback();
        s.SetID(idBefore);
        throw;
    }
    // Set only once the commit has succeeded, since it turns later saves into updates.
    saved_ = true;

    TRailSupplySaved out;
    out.id = s.ID();
    // orders holds one number per distribution row, in the same order, and is empty when an
    // existing supply was updated, so the loop then does nothing. Running it after the commit
    // keeps the live totals from getting ahead of the database.
    for (std::size_t k = 0; k < orders.size(); ++k) {
        const TDistributionRow& row = distribution_[k];
        const double volume = static_cast<double>(*row.Volume);
        tanks_.AddIncoming(row.TankNo, volume, volume);
        data::TEndProductInputOrOutputRec v;
        v.ord = orders[k];
        v.isinp = true;
        // The volume in thousandths, as a 32-bit number; this fits for volumes up to 2147483.
        v.dqt = static_cast<std::int32_t>(*row.Volume) * 1000;
        v.qty = v.dqt;
        v.ddn = v.dtm = v.dwt = -1000;
        v.bm = static_cast<double>(row.Qty.value_or(0));
        v.ttt = v.dtt = -1000;
        v.bv = volume;
        v.fsid = s.ID();
        // The supply is already committed, so a failed log entry must not look like a failed save.
        // Its message is collected for the caller and the remaining tanks are still handled.
        try {
            tanks_.LogIncoming(row.TankNo, v);
        } catch (const std::exception& e) {
            out.recordErrors.push_back("Резервуар №" + std::to_string(row.TankNo) + ": " + e.what());
        }
    }
    return out;
}

namespace {

// Turns an unknown tank number into a supply error, so the accessors below need no null test.
pumps::TTank& TankOf(pumps::TForecourt& forecourt, std::int32_t tankNo)
{
    pumps::TTank* tank = forecourt.tanks.Find(tankNo);
    if (!tank) throw TSupplyCheckError("Нет резервуара №" + std::to_string(tankNo));
    return *tank;
}

}  // namespace

// Asks the forecourt directly instead of through TankOf, because an unknown number is a normal
// answer here and not an error.
bool TForecourtSupplyTanks::Exists(std::int32_t tankNo) { return forecourt_.tanks.Find(tankNo) != nullptr; }
std::int32_t TForecourtSupplyTanks::ProductCode(std::int32_t tankNo)
{
    return TankOf(forecourt_, tankNo).GetProductCode();
}
std::string TForecourtSupplyTanks::ProductName(std::int32_t tankNo)
{
    // A tank may have no product state; its name is then empty.
    const pumps::TProductState* p = TankOf(forecourt_, tankNo).ProductState();
    return p ? p->ProductName : std::string();
}
double TForecourtSupplyTanks::FreeVolume(std::int32_t tankNo) { return TankOf(forecourt_, tankNo).FreeVolume(); }
double TForecourtSupplyTanks::Incomings(std::int32_t tankNo) { return TankOf(forecourt_, tankNo).Incomings; }
double TForecourtSupplyTanks::DocIncomings(std::int32_t tankNo) { return TankOf(forecourt_, tankNo).DocIncomings; }
void TForecourtSupplyTanks::AddIncoming(std::int32_t tankNo, double docVolume, double volume)
{
    TankOf(forecourt_, tankNo).AddIncoming(docVolume, volume);
}
void TForecourtSupplyTanks::LogIncoming(std::int32_t tankNo, data::TEndProductInputOrOutputRec& end)
{
    // Logging is optional: without a log the call quietly does nothing.
    if (!log_) return;
    pumps::TTank& tank = TankOf(forecourt_, tankNo);
    // The fuel is already in the tank when the supply is booked, so start and end are written back
    // to back, joined by the same order number.
    log_->LogStartProductInputOrOutput(tank, end.ord, true);
    log_->LogEndProductInputOrOutput(tank, end);
}

// Lists the operator first and then up to three staff members, as "title name, title name". Unset
// and zero IDs are skipped, and so is a person whose operator or job type row is missing, because
// the join then returns nothing.
std::string OwnCommissionNames(const TFuelSupply& supply)
{
    std::string out;
    const Variant ids[] = {Variant(supply.OperatorID), supply.OwnStaffID1, supply.OwnStaffID2, supply.OwnStaffID3};
    for (const Variant& id : ids) {
        if (Empty(id) || rtl::VarToInt(id) == 0) continue;
        auto rs = data::dbx::OpenRecordSet(data::FormatSQL(
            "select OperatorName, JobTitle from Operators o join JobTypes jt on o.JobID = jt.JobID where OperatorID = %d",
            {rtl::VarToInt(id)}));
        rs->Rewind();
        if (!rs->FetchNext()) continue;
        const std::string title = rtl::VarToStr(rs->GetFieldValue(Variant(1)));
        // The separator is added only after a person was found, so skipped members leave no stray
        // commas.
        if (!out.empty()) out += ", ";
        if (!title.empty()) out += title + " ";
        out += rtl::VarToStr(rs->GetFieldValue(Variant(0)));
    }
    return out;
}

// Own firms are included here, unlike in ConsignorList; only codes of 0 and below are left out.
std::vector<TRailSupplyLookup> SupplierList()
{
    return LookupRows("select ClientCode, ClientName from Clients where ClientCode > 0 order by ClientName");
}
// The null test is needed because in SQL a null flag does not satisfy "= false"; without it,
// clients whose flag was never set would drop out of the list.
std::vector<TRailSupplyLookup> ConsignorList()
{
    return LookupRows("select ClientCode, ClientName from Clients where (IsOurFirm is null or IsOurFirm = false) and "
                   "(ClientCode > 0) order by ClientName");
}
std::vector<TRailSupplyLookup> StaffList()
{
    return LookupRows("select OperatorID OperatorCode, OperatorName from Operators order by OperatorName");
}
std::vector<TRailSupplyLookup> ProductList()
{
    return LookupRows("select ProductCode, ProductName from Products order by ProductName");
}

// Goes by the highest ID, not by date, and falls back to 0.
std::int32_t LastSupplyID() { return data::dbx::SelectInt("select max(ID) from FuelSupplies", 0); }

}  // namespace depot
