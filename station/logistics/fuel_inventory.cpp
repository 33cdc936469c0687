/*
 * Takes a fuel inventory from the tanks' last known figures to new book remainders. Init fills one
 * row per tank, the window edits the rows through BeginEdit and LevelsChanged, and CheckRow tests
 * a single row before it is posted. Commit runs Calculate over the rows first, and only when
 * nothing is refused does it write the database, then the event log, then the export file. The
 * rows are the shared state: Calculate leaves its results in them, and Commit reads them from
 * there.
 */
#include "station/logistics/fuel_inventory.h"

#include <cmath>

#include "core/base/runtime/program_options.h"
#include "core/base/runtime/touch_dialogs.h"
#include "data/events/event_enumeration.h"
#include "data/events/pump_records.h"
#include "data/events/rud_event_log.h"
#include "data/events/station_state_records.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/tank.h"
#include "platform/db/desk_connection.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/rounding.h"
#include "station/data/desk_row.h"
#include "station/data/shift_rows.h"
#include "station/data/station_data.h"

namespace logistics {

namespace {

// Litres to whole millilitres, an exact half going to the even neighbour: 0.0625 l is 62.5 ml and
// gives 62, 0.1875 l is 187.5 ml and gives 188.
std::int32_t Ml(double litres) { return rtl::RoundToInt32(static_cast<long double>(litres) * 1000, rtl::Rounding::HalfEven); }

TInventoryError Refused(std::string message, std::string field, std::size_t row)
{
    return {std::move(message), std::move(field), static_cast<int>(row)};
}

// The measured value moved toward the book one by the allowed difference
// when it lies farther away; else the book value.
double TowardBook(double measured, double book, double allowed)
{
    // With 1000 measured and 5 allowed, a book value of 990 gives 995, 1010 gives 1005, and 997
    // lies within the allowance and is kept as it is.
    if (std::fabs(measured - book) > allowed)
        return measured >= book ? measured - allowed : measured + allowed;
    return book;
}

}  // namespace

// The rows stay empty until Init is called.
TFuelInventory::TFuelInventory(station::TData& data, std::int32_t timeKey, std::int32_t inventoryType,
                               rtl::TDateTime previous)
    : data_(data), timeKey_(timeKey), type_(inventoryType), previous_(previous)
{
}

// A tank without a tankstat row still gets its row here, with the volumes at 0 and the
// measurements empty, so Calculate refuses it until they are typed.
void TFuelInventory::Init()
{
    rows_.clear();
    for (pumps::TTank* tank : data_.Forecourt().tanks.Items()) {
        TInventoryRow r;
        r.tankNo = tank->TankNo;
        r.productCode = tank->GetProductCode();
        if (const pumps::TProductState* p = tank->ProductState())
            r.fuelName = p->ProductName;
        const db::TDeskRows rows =
            data_.Connection().Query("SELECT * FROM \"tankstat\" WHERE \"TankNo\" = ?", {rtl::Variant(tank->TankNo)});
        if (!rows.Rows.empty()) {
            const station::TRowView s(rows, 0);
            r.oldBookRemainderWeight = s.FloatOr("FinalBookWeight", 0);
            // Narrowed to single precision, the width in which Commit records the density. A zero
            // or missing density leaves the field empty instead of 0, so the division below is
            // skipped and Calculate asks for a value.
            const double d = static_cast<float>(s.FloatOr("Density", 0));
            if (d > 0)
                r.density = d;
            // When volumes follow mass, the old volume is derived rather than read: 7500 kg at
            // 0.75 gives 10000 l.
            r.oldBookRemainderVolume = core::BookVolumeFromBookMass() && d > 0 ? r.oldBookRemainderWeight / d
                                                                                : s.FloatOr("FinalBookRemainder", 0);
            // Levels are whole numbers, the fraction cut off: 1234.7 becomes 1234. A stored 0
            // counts as not measured and stays empty.
            if (const double level = s.FloatOr("FinalLevel", 0); level > 0)
                r.totalLevel = static_cast<std::int32_t>(std::trunc(level));
            if (const double water = s.FloatOr("FinalWaterLevel", 0); water > 0)
                r.waterLevel = static_cast<std::int32_t>(std::trunc(water));
            if (tank->HasGradTable())
                r.waterVolume = tank->LevelToVolume(r.waterLevel.value_or(0));
            // FinalRemainder is taken as fuel without water, so the water is added to get the
            // total: 8000 l over 50 l of water gives 8050. Calculate subtracts the same water
            // again.
            r.totalVolume = r.waterVolume + s.FloatOr("FinalRemainder", 0);
            // Tested for null rather than for a positive value as the levels are, because 0
            // degrees is a valid reading.
            if (!s.IsNull("FinalTemperature"))
                r.temperature = s.FloatOr("FinalTemperature", 0);
        }
        rows_.push_back(r);
    }
}

bool TFuelInventory::BeginEdit(std::size_t row)
{
    // An empty editedRow_ equals no index, so the first edit asks. A refusal leaves editedRow_
    // unchanged, and the next attempt asks again.
    if (editedRow_ == row)
        return true;
    if (!core::WConfirm("Изменение данных фактического замера. Продолжить?", "Подтвердите", false))
        return false;
    editedRow_ = row;
    return true;
}

// Only the total and water volumes follow the levels here; the fuel volume and weight keep their
// earlier values until Calculate. A tank without a calibration table keeps the volumes it had. An
// index out of range throws.
void TFuelInventory::LevelsChanged(std::size_t row)
{
    TInventoryRow& r = rows_.at(row);
    pumps::TTank* tank = data_.Forecourt().tanks.Find(r.tankNo);
    if (!tank || !tank->HasGradTable())
        return;
    r.totalVolume = tank->LevelToVolume(r.totalLevel.value_or(0));
    r.waterVolume = tank->LevelToVolume(r.waterLevel.value_or(0));
}

// Reports the first failure only. A missing density passes here, since a row may be posted before
// it is known, but Calculate refuses it. The density range is checked only when the tank and its
// product are found.
std::optional<TInventoryError> TFuelInventory::CheckRow(std::size_t row) const
{
    const TInventoryRow& r = rows_.at(row);
    if (!r.totalLevel)
        return Refused("Не введен общий уровень", "TotalLevel", row);
    if (*r.totalLevel < 0)
        return Refused("Неправильное значение общего уровня", "TotalLevel", row);
    if (r.waterLevel.value_or(0) < 0)
        return Refused("Неправильное значение уровня воды", "WaterLevel", row);
    pumps::TTank* tank = data_.Forecourt().tanks.Find(r.tankNo);
    const pumps::TProductState* p = tank ? tank->ProductState() : nullptr;
    if (r.density && p && !p->CheckMeasurement(0, *r.density))
        return Refused("Неправильная плотность НП", "Density", row);
    if (!r.temperature)
        return Refused("Не введена температура НП", "Temperature", row);
    if (*r.temperature < -100 || *r.temperature > 100)
        return Refused("Неправильное значение температуры", "Temperature", row);
    return std::nullopt;
}

// Stops at the first refused row: the rows before it already hold new results, the later ones keep
// their old figures. The results are therefore usable only when nothing is returned.
std::optional<TInventoryError> TFuelInventory::Calculate()
{
    const bool byMass = core::BookVolumeFromBookMass();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        TInventoryRow& r = rows_[i];
        pumps::TTank* tank = data_.Forecourt().tanks.Find(r.tankNo);
        // The default of -1 makes a missing level fail the same test as a negative one, whereas a
        // missing water level counts as 0.
        if (r.totalLevel.value_or(-1) < 0)
            return Refused("Неправильное значение общего уровня", "TotalLevel", i);
        if (r.waterLevel.value_or(0) < 0)
            return Refused("Неправильное значение уровня воды", "WaterLevel", i);
        if (!r.density)
            return Refused("Не введена плотность", "Density", i);
        // The corrected volume is divided by this density below, so zero must be stopped here. The
        // negated comparison also refuses a NaN.
        if (byMass && !(*r.density > 0))
            return Refused("Плотность должна быть положительной", "Density", i);
        const pumps::TProductState* p = tank ? tank->ProductState() : nullptr;
        if (p && !p->CheckMeasurement(0, *r.density))
            return Refused("Неправильная плотность НП", "Density", i);
        if (!r.temperature)
            return Refused("Не введена температура НП", "Temperature", i);
        if (*r.temperature < -100 || *r.temperature > 100)
            return Refused("Неправильное значение температуры", "Temperature", i);
        // For this type the new remainders are typed, so both must be present and above zero; the
        // computed values do not replace them.
        if (type_ == 1) {
            if (!(r.newBookRemainderVolume.value_or(-1) > 0))
                return Refused("Неправильное значение объема нового книжного остатка", "NewBookRemainderVolume", i);
            if (!(r.newBookRemainderWeight.value_or(-1) > 0))
                return Refused("Неправильное значение массы нового книжного остатка", "NewBookRemainderWeight", i);
        }
        const double error = tank ? tank->RelativeMeasurementError : 0;
        // The pipeline's content counts as fuel on top of what the tank's levels give.
        r.fuelVolume = r.totalVolume - r.waterVolume + (tank ? tank->PipelineVolume : 0);
        r.fuelWeight = *r.density * r.fuelVolume;
        // The error is a percentage of the measured value. 8000 l at 0.75 weigh 6000 kg; with an
        // error of 0.5 the allowance is 30 kg, so a book mass of 6100 gives 6030.
        r.correctedFuelWeight = TowardBook(r.fuelWeight, r.oldBookRemainderWeight, r.fuelWeight * error / 100);
        // By mass, the volume follows from the corrected mass, 6030 / 0.75 = 8040 l, and the two
        // agree through the density. Otherwise the volume is held to its own book value
        // independently of the mass.
        r.correctedFuelVolume = byMass ? r.correctedFuelWeight / *r.density
                                       : TowardBook(r.fuelVolume, r.oldBookRemainderVolume, r.fuelVolume * error / 100);
        if (type_ == 0) {
            r.newBookRemainderVolume = r.correctedFuelVolume;
            r.newBookRemainderWeight = r.correctedFuelWeight;
        }
    }
    return std::nullopt;
}

std::optional<TInventoryError> TFuelInventory::Commit(rtl::TDateTime now, const std::string& outboundDir,
                                                      std::string& exportedFile)
{
    // Calculated anew so that what is stored matches the rows as they now stand. A refusal returns
    // before anything is written.
    if (auto e = Calculate())
        return e;
    data::TRudEventLog* log = data_.Forecourt().services.eventLog;
    data::TFuelInventoryRec rec;
    rec.TimeKey = timeKey_;
    rec.InventoryType = type_;
    rec.PrevInventoryDateTime = previous_;
    for (const TInventoryRow& r : rows_) {
        pumps::TTank* tank = data_.Forecourt().tanks.Find(r.tankNo);
        auto t = std::make_unique<data::TTankInventoryRec>(rec);
        t->tankNo = static_cast<std::uint8_t>(r.tankNo);
        t->productCode = static_cast<std::uint8_t>(r.productCode);
        t->TotalLevel = r.totalLevel.value_or(0);
        t->WaterLevel = r.waterLevel.value_or(0);
        t->TotalVolume = Ml(r.totalVolume);
        t->WaterVolume = Ml(r.waterVolume);
        t->CorrectedFuelVolume = Ml(r.correctedFuelVolume);
        t->CorrectedFuelWeight = static_cast<float>(r.correctedFuelWeight);
        t->RelativeMeasurementError = static_cast<float>(tank ? tank->RelativeMeasurementError : 0);
        t->Density = static_cast<float>(r.density.value_or(0));
        t->OldBookRemainderVolume = Ml(r.oldBookRemainderVolume);
        t->OldBookRemainderWeight = static_cast<float>(r.oldBookRemainderWeight);
        t->NewBookRemainderVolume = Ml(r.newBookRemainderVolume.value_or(0));
        t->NewBookRemainderWeight = static_cast<float>(r.newBookRemainderWeight.value_or(0));
        t->PipelineVolume = tank ? tank->PipelineVolume : 0;
        t->DisableManualInput = tank && tank->DisableManualInput;
        if (log && tank)
            log->FillLmData(tank, true, *t->lmData);
        rec.tanks.push_back(std::move(t));
    }

    db::IDeskConnection& db = data_.Connection();
    {
        // The block ends the transaction object's life before the log is touched. An exception
        // inside it skips the Commit call.
        db::TDeskTransaction transaction(db);
        for (const TInventoryRow& r : rows_)
            station::UpdateFields(db, "tankstat",
                                  {{"FinalBookRemainder", station::OptionalValue(r.newBookRemainderVolume)},
                                   {"FinalBookWeight", station::OptionalValue(r.newBookRemainderWeight)}},
                                  "\"TankNo\" = ?", {rtl::Variant(r.tankNo)});
        // The type picks which schedule time moves, so a manual inventory leaves the automatic
        // one's time alone, and the reverse.
        station::UpdateFields(db, "afscfg",
                              {{type_ != 0 ? "LastSchedManFuelInvTime" : "LastSchedAutoFuelInvTime",
                                station::StampValue(now)}},
                              "1 = 1", {});
        transaction.Commit();
    }

    // The record as the log stored it, for the export.
    std::string xml;
    if (log) {
        log->LogFuelInventory(rec);
        auto records = log->Enumeration();
        std::unique_ptr<data::TDataRec> stored, last;
        // Walks the whole enumeration and keeps the last record of this type, which is taken to be
        // the one just logged. Earlier inventories are overwritten in turn.
        while (records->Next(stored))
            if (stored && stored->RecType() == rec.RecType())
                last = std::move(stored);
        if (last)
            last->PrintToXml(xml);
    }
    // Without a log, or when the stored record gave no text, the record built above is exported
    // instead.
    if (xml.empty())
        rec.PrintToXml(xml);

    os::ForceFolders(outboundDir);
    // In this format "nn" stands for the minutes, as "mm" is the month.
    const std::string stem = os::JoinPath(outboundDir, "FuelInventory-" + rtl::FormatDateTime("yyyy-mm-dd-hh-nn", now));
    exportedFile = stem + ".xml";
    for (int n = 2; os::FileExists(exportedFile); ++n) exportedFile = stem + "-" + std::to_string(n) + ".xml";
    const std::string text = "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n" + xml;
    os::TFileStream file(exportedFile, os::fmCreate);
    file.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    return std::nullopt;
}

}  // namespace logistics
