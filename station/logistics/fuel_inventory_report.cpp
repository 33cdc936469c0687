// The inventory report; see fuel_inventory_report.h.
#include "station/logistics/fuel_inventory_report.h"

#include <exception>

#include "core/base/system/install_folders.h"
#include "data/report/page_model.h"
#include "data/report/prepared_report.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_templates.h"
#include "data/reports/report_manager.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/rtl/variant.h"
#include "station/logistics/fuel_inventory.h"

namespace logistics {

namespace {

// Field names as the template reads them, in the order of the row values.
const std::vector<std::string> kFields = {
    "TankNo",       "FuelName",       "TotalLevel",  "WaterLevel",
    "Density",      "Temperature",    "TotalVolume", "WaterVolume",
    "FuelVolume",   "FuelWeight",     "OldBookRemainderVolume", "OldBookRemainderWeight",
    "CorrectedFuelVolume", "CorrectedFuelWeight", "NewBookRemainderVolume", "NewBookRemainderWeight"};

// Keeps "not entered" apart from a real 0: an empty optional becomes an empty variant, while a
// measured level of 0 stays the number 0.
template <class T>
rtl::Variant Optional(const std::optional<T>& v)
{
    return v ? rtl::Variant(*v) : rtl::Variant();
}

// The columns must fill the page between its margins: 2970 less 100 on each side leaves 2770, and
// the last column ends at 2450 + 320 = 2770. A header cell and the data cell below it share left
// and width, so widening a column means changing both and shifting those to the right. The names
// in brackets must match kFields and kFuelInventorySource. The total, water and corrected volumes
// and the corrected weight are supplied too but not printed here; a station's own template can use
// them.
constexpr const char* kLayout = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="SchedFuelInv" title="Инвентаризация НП">
  <page width="2970" height="2100" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="160">
    <text left="0" top="0" width="2770" height="70" size="12" bold="1" align="center" text="Инвентаризация НП на [StationName]"/>
    <text left="0" top="80" width="2770" height="60" align="center" format="dd.mm.yyyy hh:nn" text="[InventoryTime]"/>
  </band>
  <data name="Tanks" source="mtFuelInv" height="50">
    <header height="100">
      <text left="0" top="0" width="120" height="100" frame="ltrb" bold="1" align="center" wrap="1" text="№ Рез."/>
      <text left="120" top="0" width="250" height="100" frame="ltrb" bold="1" align="center" wrap="1" text="НП"/>
      <text left="370" top="0" width="180" height="100" frame="ltrb" bold="1" align="center" wrap="1" text="Общий уровень, мм"/>
      <text left="550" top="0" width="180" height="100" frame="ltrb" bold="1" align="center" wrap="1" text="Уровень воды, мм"/>
      <text left="730" top="0" width="180" height="100" frame="ltrb" bold="1" align="center" wrap="1" text="Плотность, кг/л"/>
      <text left="910" top="0" width="180" height="100" frame="ltrb" bold="1" align="center" wrap="1" text="Темпе- ратура"/>
      <text left="1090" top="0" width="220" height="100" frame="ltrb" bold="1" align="center" wrap="1" text="Объем НП, л"/>
      <text left="1310" top="0" width="220" height="100" frame="ltrb" bold="1" align="center" wrap="1" text="Масса НП, кг"/>
      <text left="1530" top="0" width="300" height="100" frame="ltrb" bold="1" align="center" wrap="1" text="Книжный остаток, л"/>
      <text left="1830" top="0" width="300" height="100" frame="ltrb" bold="1" align="center" wrap="1" text="Книжный остаток, кг"/>
      <text left="2130" top="0" width="320" height="100" frame="ltrb" bold="1" align="center" wrap="1" text="Новый книжный остаток, л"/>
      <text left="2450" top="0" width="320" height="100" frame="ltrb" bold="1" align="center" wrap="1" text="Новый книжный остаток, кг"/>
    </header>
    <text left="0" top="0" width="120" height="50" frame="ltrb" align="right" text="[mtFuelInv.TankNo]"/>
    <text left="120" top="0" width="250" height="50" frame="ltrb" text="[mtFuelInv.FuelName]"/>
    <text left="370" top="0" width="180" height="50" frame="ltrb" align="right" text="[mtFuelInv.TotalLevel]"/>
    <text left="550" top="0" width="180" height="50" frame="ltrb" align="right" text="[mtFuelInv.WaterLevel]"/>
    <text left="730" top="0" width="180" height="50" frame="ltrb" align="right" format="0.0000" text="[mtFuelInv.Density]"/>
    <text left="910" top="0" width="180" height="50" frame="ltrb" align="right" format="0.0" text="[mtFuelInv.Temperature]"/>
    <text left="1090" top="0" width="220" height="50" frame="ltrb" align="right" format="0" text="[mtFuelInv.FuelVolume]"/>
    <text left="1310" top="0" width="220" height="50" frame="ltrb" align="right" format="0.0" text="[mtFuelInv.FuelWeight]"/>
    <text left="1530" top="0" width="300" height="50" frame="ltrb" align="right" format="0" text="[mtFuelInv.OldBookRemainderVolume]"/>
    <text left="1830" top="0" width="300" height="50" frame="ltrb" align="right" format="0.0" text="[mtFuelInv.OldBookRemainderWeight]"/>
    <text left="2130" top="0" width="320" height="50" frame="ltrb" align="right" format="0" text="[mtFuelInv.NewBookRemainderVolume]"/>
    <text left="2450" top="0" width="320" height="50" frame="ltrb" align="right" format="0.0" text="[mtFuelInv.NewBookRemainderWeight]"/>
  </data>
  <band kind="page-footer" height="60">
    <text left="2400" top="10" width="370" height="50" size="8" align="right" text="стр. [PAGE]"/>
  </band>
</nr-report>
)xml";

// The static's initializer runs on the first call only, even with several threads, so repeated
// reports register the layout once. If registering throws, the next call tries again. The cast to
// void merely keeps the compiler from warning about an unused variable.
void RegisterLayout()
{
    static const bool once = [] {
        report::RegisterBuiltinTemplate(kFuelInventoryTemplate, kLayout);
        return true;
    }();
    (void)once;
}

}  // namespace

std::string GetLastFuelInvReportPath()
{
    return os::JoinPath(os::JoinPath(core::RudDataDir(), "reports"), "LastFuelInv.frp");
}

// Reads the rows without calculating: called before TFuelInventory::Calculate, it would show zero
// fuel volumes and weights, or those of an earlier calculation.
std::unique_ptr<report::TPreparedReport> PrepareFuelInventoryReport(const TFuelInventory& inventory,
                                                                    const std::string& stationName,
                                                                    rtl::TDateTime when)
{
    // Must come before LoadTemplate, which can fall back on the built-in layout only once that is
    // registered.
    RegisterLayout();
    std::vector<std::vector<rtl::Variant>> rows;
    // Values are matched to kFields by position alone, sixteen of each. A field added, removed or
    // moved in one list needs the same change in the other, or the columns after it show their
    // neighbours' figures.
    for (const TInventoryRow& r : inventory.Rows())
        rows.push_back({rtl::Variant(r.tankNo), rtl::Variant(r.fuelName), Optional(r.totalLevel),
                        Optional(r.waterLevel), Optional(r.density), Optional(r.temperature),
                        rtl::Variant(r.totalVolume), rtl::Variant(r.waterVolume), rtl::Variant(r.fuelVolume),
                        rtl::Variant(r.fuelWeight), rtl::Variant(r.oldBookRemainderVolume),
                        rtl::Variant(r.oldBookRemainderWeight), rtl::Variant(r.correctedFuelVolume),
                        rtl::Variant(r.correctedFuelWeight), Optional(r.newBookRemainderVolume),
                        Optional(r.newBookRemainderWeight)});
    const report::TResolvedTemplate layout =
        station::reports::GetReportManager().LoadTemplate(kFuelInventoryTemplate, kFuelInventoryTemplate);
    report::TReportDataSources sources;
    // The rows are moved into the source, so the local vector must not be used after this. The
    // source name is the prefix the layout writes before each field, as in [mtFuelInv.TankNo].
    sources.Register(kFuelInventorySource, std::make_shared<report::TRowsReportData>(kFields, std::move(rows)));
    report::TReportEngine engine(layout.tmpl, sources);
    // Both variables are set before Prepare because the title band refers to them. The time is
    // passed as a date value, not as text, since the layout applies its own format to it.
    engine.SetVariable("StationName", rtl::Variant(stationName));
    engine.SetVariable("InventoryTime", rtl::Variant(when));
    return engine.Prepare();
}

// Failures come back as false with a text for the operator: a folder that cannot be made is
// reported directly, and a standard exception from the writing is turned into its message.
bool SaveFuelInventoryReport(const report::TPreparedReport& prepared, const std::string& path, std::string& error)
{
    // Cleared first, so that a text left from an earlier attempt is not taken for this one's
    // result.
    error.clear();
    // The folder is what stands before the last slash: "data/reports/LastFuelInv.frp" gives
    // "data/reports". A bare file name has no slash and skips the folder step.
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && !os::ForceFolders(path.substr(0, slash))) {
        error = "Не удалось создать папку " + path.substr(0, slash);
        return false;
    }
    // Removed before writing, so that after a failed save the previous inventory's report cannot
    // be shown as if it were the new one. When the folder step fails, the function has already
    // returned and this is not reached.
    os::DeleteFile(path);
    try {
        report::SavePreparedFile(prepared, path);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
    }
    // Reached only after an exception, since success returns from inside the try. It removes
    // whatever the interrupted write left behind, and the reason is already kept in error.
    os::DeleteFile(path);
    return false;
}

}  // namespace logistics
