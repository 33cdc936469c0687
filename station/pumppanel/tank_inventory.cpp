/*
 * Builds one inventory row per reservoir tank from tankstat, lets the new book figures be changed,
 * and books the difference as a correction. Load must come first: it fills the rows that the
 * setters, Run and the report share, and sorts them by tank number, which fixes the row indexes
 * used by the setter and by refusals. Run works in two passes, first computing all corrections and
 * then writing them, with the old values kept for undoing. The report reads a copy of the rows
 * grouped by product and shows actual figures against the old book ones.
 */
#include "station/pumppanel/tank_inventory.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/tank.h"
#include "data/report/prepared_report.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_templates.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "station/data/desk_row.h"
#include "station/data/station_data.h"
#include "station/pumppanel/table_edit.h"

namespace pumppanel {

namespace {

// Surplus is positive and shortage negative: 980 against 1000 gives -20. Equal values give an
// empty result, which the grid shows as blank text and the report receives as Null.
std::optional<double> DiffOf(double a, double b)
{
    // The comparison is exact, so a tiny rounding remainder still counts as a difference.
    if (a == b)
        return std::nullopt;
    return a - b;
}

// The built-in layout is registered and looked up under this one name; the two uses must stay the
// same.
constexpr char kInventoryListName[] = "InventoryList";

// One line per tank, then the per-product totals.
constexpr char kInventoryLayout[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="InventoryList" title="Инвентаризационная опись">
  <page width="2970" height="2100" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="260">
    <text left="0" top="0" width="2770" height="50" text="[OrganizationName]"/>
    <text left="0" top="55" width="2770" height="50" text="[StructuralUnit]"/>
    <text left="0" top="120" width="2770" height="70" size="14" bold="1" align="center"
      text="ИНВЕНТАРИЗАЦИОННАЯ ОПИСЬ НЕФТЕПРОДУКТОВ"/>
    <text left="0" top="195" width="2770" height="50" align="center" text="[InventoryDate]"/>
  </band>
  <data name="Tanks" source="InvByProd" height="50">
    <header height="110">
      <text left="0" top="0" width="120" height="110" frame="ltrb" wrap="1" text="№ п/п"/>
      <text left="120" top="0" width="300" height="110" frame="ltrb" text="НП"/>
      <text left="420" top="0" width="140" height="110" frame="ltrb" wrap="1" text="№ рез."/>
      <text left="560" top="0" width="170" height="110" frame="ltrb" wrap="1" text="Уровень, мм"/>
      <text left="730" top="0" width="170" height="110" frame="ltrb" wrap="1" text="Вода, мм"/>
      <text left="900" top="0" width="200" height="110" frame="ltrb" wrap="1" text="Факт. объем, л"/>
      <text left="1100" top="0" width="170" height="110" frame="ltrb" wrap="1" text="Объем воды, л"/>
      <text left="1270" top="0" width="200" height="110" frame="ltrb" wrap="1" text="Объем без воды, л"/>
      <text left="1470" top="0" width="150" height="110" frame="ltrb" wrap="1" text="Плотность"/>
      <text left="1620" top="0" width="130" height="110" frame="ltrb" wrap="1" text="Темп."/>
      <text left="1750" top="0" width="200" height="110" frame="ltrb" wrap="1" text="Масса, кг"/>
      <text left="1950" top="0" width="200" height="110" frame="ltrb" wrap="1" text="Книжный объем, л"/>
      <text left="2150" top="0" width="200" height="110" frame="ltrb" wrap="1" text="Книжная масса, кг"/>
      <text left="2350" top="0" width="210" height="110" frame="ltrb" wrap="1" text="Излишек/ недостача, л"/>
      <text left="2560" top="0" width="210" height="110" frame="ltrb" wrap="1" text="Излишек/ недостача, кг"/>
    </header>
    <group condition="ProductName">
      <footer height="50">
        <text left="0" top="0" width="1750" height="50" frame="ltrb" bold="1" text="Итого по НП [ProductName]"/>
        <text left="1750" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(RealRemainderWeight)]"/>
        <text left="1950" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(OldBookRemainder)]"/>
        <text left="2150" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(OldBookRemainderWeight)]"/>
        <text left="2350" top="0" width="210" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(FactDiff)]"/>
        <text left="2560" top="0" width="210" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(FactWeightDiff)]"/>
      </footer>
    </group>
    <text left="0" top="0" width="120" height="50" frame="ltrb" text="[LINE]"/>
    <text left="120" top="0" width="300" height="50" frame="ltrb" text="[ProductName]"/>
    <text left="420" top="0" width="140" height="50" frame="ltrb" text="[TankNo]"/>
    <text left="560" top="0" width="170" height="50" frame="ltrb" align="right" format="0" text="[TotalLevel]"/>
    <text left="730" top="0" width="170" height="50" frame="ltrb" align="right" format="0" text="[TotalWaterLevel]"/>
    <text left="900" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[RealRemainder]"/>
    <text left="1100" top="0" width="170" height="50" frame="ltrb" align="right" format="0.00" text="[WaterVolume]"/>
    <text left="1270" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[FuelVolume]"/>
    <text left="1470" top="0" width="150" height="50" frame="ltrb" align="right" format="0.0000" text="[Density]"/>
    <text left="1620" top="0" width="130" height="50" frame="ltrb" align="right" format="0.0" text="[Temperature]"/>
    <text left="1750" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[RealRemainderWeight]"/>
    <text left="1950" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[OldBookRemainder]"/>
    <text left="2150" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[OldBookRemainderWeight]"/>
    <text left="2350" top="0" width="210" height="50" frame="ltrb" align="right" format="0.00" text="[FactDiff]"/>
    <text left="2560" top="0" width="210" height="50" frame="ltrb" align="right" format="0.00" text="[FactWeightDiff]"/>
  </data>
  <band kind="summary" height="260">
    <text left="0" top="60" width="1300" height="50" text="Председатель комиссии: ____________________"/>
    <text left="0" top="130" width="1300" height="50" text="Члены комиссии: ____________________"/>
    <text left="1400" top="60" width="1300" height="50" text="Материально ответственное лицо: ____________________"/>
  </band>
</nr-report>
)xml";

// Keeps an absent figure as Null in the report data, so it is not mistaken for a measured 0.
rtl::Variant V(std::optional<double> v) { return v ? rtl::Variant(*v) : rtl::Variant::Null(); }

}  // namespace

// Compares with the new book remainder, the one being edited, so the result changes as the
// operator works. With that remainder empty the whole actual volume is returned, as if the book
// held 0.
std::optional<double> TInventoryRow::Diff() const
{
    return bookRemainder ? DiffOf(realRemainder, *bookRemainder) : std::optional<double>(realRemainder);
}
std::optional<double> TInventoryRow::WeightDiff() const
{
    return bookRemainderWeight ? DiffOf(realRemainderWeight, *bookRemainderWeight)
                               : std::optional<double>(realRemainderWeight);
}
// Compares with the old book remainder and is unaffected by editing. After SetBookFromActual, Diff
// is empty while this still shows the original discrepancy.
std::optional<double> TInventoryRow::FactDiff() const { return DiffOf(realRemainder, oldBookRemainder); }
std::optional<double> TInventoryRow::FactWeightDiff() const
{
    return DiffOf(realRemainderWeight, oldBookRemainderWeight);
}

// The list is built once and shared by all callers. The position of an entry is its grid column
// number, and InventoryColumnOf finds the editable ones by kind, so columns can be reordered
// without changing that lookup.
const std::vector<TInventoryColumn>& InventoryColumns()
{
    using K = TInventoryColumnKind;
    // Makes a cell function from a number pattern and a getter. Both are captured by value because
    // the result lives in the static list long after this call has returned; the pattern must
    // therefore be a string literal or something that lives as long.
    auto number = [](const char* pattern, auto value) {
        return [pattern, value](const TInventoryRow& r) {
            const std::optional<double> v = value(r);
            return v ? rtl::FormatFloat(pattern, *v) : std::string();
        };
    };
    // May capture by reference because it runs just while the list is being built; what it returns
    // holds its own copies.
    auto litres = [&](auto value) { return number("0.##", value); };
    static const std::vector<TInventoryColumn> columns = {
        {"№ рез.", K::Shown, [](const TInventoryRow& r) { return std::to_string(r.tankNo); }},
        {"НП", K::Shown, [](const TInventoryRow& r) { return r.productName; }},
        {"Фактический остаток с учетом трубопровода|объем", K::Shown,
         litres([](const TInventoryRow& r) { return std::optional<double>(r.realRemainder); })},
        {"Фактический остаток с учетом трубопровода|масса", K::Shown,
         litres([](const TInventoryRow& r) { return std::optional<double>(r.realRemainderWeight); })},
        {"Плотность, кг/ед.объема", K::Shown, number("0.000#", [](const TInventoryRow& r) { return r.density; })},
        {"Книжный остаток|объем", K::Shown,
         litres([](const TInventoryRow& r) { return std::optional<double>(r.oldBookRemainder); })},
        {"Книжный остаток|масса", K::Shown,
         litres([](const TInventoryRow& r) { return std::optional<double>(r.oldBookRemainderWeight); })},
        {"Новый книжный остаток|объем", K::BookVolume, litres([](const TInventoryRow& r) { return r.bookRemainder; })},
        {"Новый книжный остаток|масса", K::BookWeight,
         litres([](const TInventoryRow& r) { return r.bookRemainderWeight; })},
        {"Излишек/ Недостача|объем", K::Shown, litres([](const TInventoryRow& r) { return r.Diff(); })},
        {"Излишек/ Недостача|масса", K::Shown, litres([](const TInventoryRow& r) { return r.WeightDiff(); })},
    };
    return columns;
}

// Returns the first column of the kind. With the present list that is 7 for BookVolume and 8 for
// BookWeight, counted from 0, while Shown gives 0.
int InventoryColumnOf(TInventoryColumnKind kind)
{
    const std::vector<TInventoryColumn>& columns = InventoryColumns();
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].kind == kind)
            return static_cast<int>(i);
    // Reached if the list has no column of that kind; callers must not use the value as an index
    // unchecked.
    return -1;
}

// The callback runs while the table's own cursor is on the row, so it must not move that cursor,
// or the walk would skip or repeat rows.
void ForEachReservoirRow(station::TData& data, const std::function<void(db::TDataSet&, pumps::TTank&)>& row)
{
    db::TDataSet& ts = Opened(data.tblTankStat);
    PostPending(ts);
    for (ts.First(); !ts.Eof(); ts.Next()) {
        // A row whose tank number is not known to the forecourt is skipped, as is a tank that is
        // not a reservoir.
        pumps::TTank* tank = data.Forecourt().tanks.Find(ts.FieldByName("TankNo").AsInteger());
        if (tank && tank->IsReservoir())
            row(ts, *tank);
    }
    ts.First();
}

// Replaces all rows, so book figures entered earlier and not yet booked are lost.
void TTankInventory::Load()
{
    rows_.clear();
    // Read once before the walk so that all rows take their figures from the same set of columns.
    const bool inProgress = data_.IsRelayInProgress();
    ForEachReservoirRow(data_, [&](db::TDataSet& ts, pumps::TTank& tankRow) {
        pumps::TTank* tank = &tankRow;
        auto f = [&ts](const char* name) { return FloatField(ts, name); };
        TInventoryRow r;
        r.tankNo = tank->TankNo;
        if (pumps::TProductState* p = tank->ProductState())
            r.productName = p->ProductName;
        // Fuel standing in the pipeline belongs to the tank's stock: 5000 in the tank and 120 in
        // the pipe give 5120. An empty remainder counts as 0.
        r.realRemainder = f("InitialRemainder").value_or(0) + tank->PipelineVolume;
        if (inProgress) {
            // Mass is density times the volume with the pipeline included: 0.75 * 5120 = 3840. An
            // empty density makes the mass 0, not empty.
            r.realRemainderWeight = f("Density").value_or(0) * r.realRemainder;
            r.oldBookRemainder = f("FinalBookRemainder").value_or(0);
            r.oldBookRemainderWeight = f("FinalBookWeight").value_or(0);
        } else {
            r.realRemainderWeight = f("InitialDensity").value_or(0) * r.realRemainder;
            // The book figure includes a correction booked earlier: 5000 with a correction of -30
            // gives 4970. Run subtracts the bare initial remainder again, so repeating the
            // inventory with unchanged figures stores -30 once more instead of adding a second
            // -30.
            r.oldBookRemainder = f("InitialBookRemainder").value_or(0) + f("InventarizedVolume").value_or(0);
            r.oldBookRemainderWeight = f("InitialBookWeight").value_or(0) + f("InventarizedWeight").value_or(0);
        }
        r.totalLevel = f("FinalLevel");
        r.totalWaterLevel = f("FinalWaterLevel");
        // Water volume needs both a calibration table and a water level. Without either it stays
        // empty, and FuelVolume then subtracts nothing.
        if (tank->HasGradTable() && r.totalWaterLevel)
            r.waterVolume = tank->LevelToVolume(*r.totalWaterLevel);
        r.temperature = f("FinalTemperature");
        r.density = f("InitialDensity");
        // The new figures start as the old ones, so a row the operator leaves alone keeps its book
        // remainder.
        r.bookRemainder = r.oldBookRemainder;
        r.bookRemainderWeight = r.oldBookRemainderWeight;
        rows_.push_back(r);
    });
    // The table's order is not relied on. RowsByProduct also depends on this sort for the tank
    // order within a product.
    std::sort(rows_.begin(), rows_.end(), [](const auto& a, const auto& b) { return a.tankNo < b.tankNo; });
}

bool TTankInventory::BookVolumeEditable() const { return !core::BookVolumeFromBookMass(); }

// The mass is stored as given, even when empty. A row index out of range throws through at().
void TTankInventory::SetBookRemainderWeight(std::size_t row, std::optional<double> weight)
{
    TInventoryRow& r = rows_.at(row);
    r.bookRemainderWeight = weight;
    if (core::BookVolumeFromBookMass()) {
        // An absent density counts as 0 and is caught together with one too small to divide by.
        // The volume is then emptied, because keeping the former one would leave it disagreeing
        // with the new mass.
        if (!weight || r.density.value_or(0) < 0.0001)
            r.bookRemainder.reset();
        else
            r.bookRemainder = *weight / *r.density;
    }
}

// Copies volume and mass directly, without SetBookRemainderWeight, so the volume is the actual one
// and is not derived again from the mass. Diff and WeightDiff become empty for the rows.
void TTankInventory::SetBookFromActual()
{
    for (TInventoryRow& r : rows_) {
        r.bookRemainder = r.realRemainder;
        r.bookRemainderWeight = r.realRemainderWeight;
    }
}

bool TTankInventory::Run()
{
    // Cleared before the question, so after a false result an empty LastError means the operator
    // declined and a filled one means a row was refused.
    lastError_.reset();
    if (!core::WarnConfirm("Действительно произвести инвентаризацию?", "Подтвердите", true))
        return false;
    db::TDeskTable& ts = data_.tblTankStat;
    // An edit still pending in the table is posted first, because the scans below move the cursor.
    PostPending(Opened(ts));
    // Every row is checked and its new figures computed before the first
    // write, so a refusal leaves the whole table as it was.
    struct TWrite {
        int recNo;
        double volume, weight;
        std::optional<double> density;
        rtl::Variant oldVolume, oldWeight, oldDensity;
    };
    std::vector<TWrite> writes;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const TInventoryRow& r = rows_[i];
        // Record numbers are 1-based, as GoToRow expects, so -1 can mark a tank that was not
        // found.
        int recNo = -1;
        // The scan goes on to the end of the table; if a tank number occurred twice, the last
        // record would be taken.
        for (ts.First(); !ts.Eof(); ts.Next())
            if (ts.FieldByName("TankNo").AsInteger() == r.tankNo)
                recNo = ts.RecNo();
        if (recNo < 0) {
            lastError_ = Refuse("Резервуар №" + std::to_string(r.tankNo) + " не найден", "TankNo", static_cast<int>(i));
            core::ShowError(lastError_->message, "Ошибка");
            return false;
        }
        // The scan left the cursor past the last record, so it has to return to the found row
        // before the fields are read.
        pumppanel::GoToRow(ts, recNo);
        // The stored value is a correction, not the new remainder: 4970 wanted over an initial
        // 5000 gives -30. An empty new remainder counts as 0, which makes the correction -5000 and
        // takes the book to zero.
        const double volume = r.bookRemainder.value_or(0) - FloatField(ts, "InitialBookRemainder").value_or(0);
        const double weight = r.bookRemainderWeight.value_or(0) - FloatField(ts, "InitialBookWeight").value_or(0);
        // Infinity or not-a-number would pass through the subtraction and end up in the table, so
        // such a row stops the run while nothing has been written.
        if (!std::isfinite(volume) || !std::isfinite(weight)) {
            lastError_ = Refuse("Неправильное значение книжного остатка", "BookRemainder", static_cast<int>(i));
            core::ShowError(lastError_->message, "Ошибка");
            return false;
        }
        // The old values are kept as variants, not doubles, so a field that was Null can be put
        // back as Null.
        writes.push_back({recNo, volume, weight, r.density, ts.FieldByName("InventarizedVolume").Value(),
                          ts.FieldByName("InventarizedWeight").Value(), ts.FieldByName("InitialBookDensity").Value()});
    }
    // Outside the opening the rows go to the database in one transaction;
    // during it they stay in the opening's cached edits, which commit with
    // the opening. A failed row puts back the rows written before it.
    std::unique_ptr<db::TDeskTransaction> transaction;
    // With cached updates on, the pointer stays empty; the code below takes that as the sign to
    // undo by hand.
    if (!ts.CachedUpdates())
        transaction = std::make_unique<db::TDeskTransaction>(data_.Connection());
    // Declared outside the try block because the handler needs it. It counts rows already posted;
    // the row that failed is not included, since its edit is cancelled instead.
    std::size_t done = 0;
    try {
        for (; done < writes.size(); ++done) {
            const TWrite& w = writes[done];
            pumppanel::GoToRow(ts, w.recNo);
            ts.Edit();
            // Overwrites any earlier correction, in line with how the difference was computed from
            // the initial remainder.
            ts.FieldByName("InventarizedVolume").SetAsFloat(w.volume);
            ts.FieldByName("InventarizedWeight").SetAsFloat(w.weight);
            // An absent density clears the field; it does not leave the former value standing.
            SetFloatField(ts, "InitialBookDensity", w.density);
            ts.Post();
        }
        if (transaction)
            transaction->Commit();
    } catch (...) {
        // The failed row may still be open for editing. It is cancelled before the cursor moves,
        // so its half-set fields are not posted.
        if (ts.State() != db::TDataSetState::dsBrowse)
            ts.Cancel();
        if (transaction) {
            // The transaction must end without Commit before Refresh, so that the table rereads
            // the rows as they were before it.
            transaction.reset();
            ts.Refresh();
        } else {
            // Here the posted rows live in the opening's cached edits, so their old values are
            // written back one by one. With a failure at index 2, rows 0 and 1 are restored.
            for (std::size_t k = 0; k < done; ++k) {
                pumppanel::GoToRow(ts, writes[k].recNo);
                ts.Edit();
                ts.FieldByName("InventarizedVolume").SetValue(writes[k].oldVolume);
                ts.FieldByName("InventarizedWeight").SetValue(writes[k].oldWeight);
                ts.FieldByName("InitialBookDensity").SetValue(writes[k].oldDensity);
                ts.Post();
            }
        }
        // The caller gets the original exception; LastError stays empty in this case.
        throw;
    }
    ts.First();
    return true;
}

// A group total covers neighbouring rows with the same product name, so the rows must be sorted by
// it. The stable sort keeps tanks in number order inside a product, and working on a copy leaves
// the indexes of rows_ valid.
std::vector<TInventoryRow> TTankInventory::RowsByProduct() const
{
    std::vector<TInventoryRow> sorted = rows_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.productName < b.productName; });
    return sorted;
}

std::unique_ptr<report::TPreparedReport> TTankInventory::MakeReport(rtl::TDateTime today) const
{
    static std::once_flag once;
    // Registration is program-wide, so it is done once however many reports or inventories are
    // made.
    std::call_once(once, [] { report::RegisterBuiltinTemplate(kInventoryListName, kInventoryLayout); });
    std::vector<std::string> files;
    try {
        // This path is offered to ResolveTemplate along with the name of the built-in layout. If
        // the folder cannot be obtained, the list stays empty and the built-in name is all that is
        // passed.
        files.push_back(data_.ShiftServices().DataFolder() + "Reports/InventoryList.xml");
    } catch (const std::exception&) {
        // No station folders: the built-in layout.
    }
    const report::TResolvedTemplate layout = report::ResolveTemplate(files, kInventoryListName);
    // The names are matched to values by position: the order here must equal the order in AddRow
    // below, and the names must be those the layout's fields use.
    auto rows = std::make_shared<report::TRowsReportData>(
        std::vector<std::string>{"TankNo", "ProductName", "TotalLevel", "TotalWaterLevel", "RealRemainder",
                                 "WaterVolume", "FuelVolume", "Density", "Temperature", "RealRemainderWeight",
                                 "OldBookRemainder", "OldBookRemainderWeight", "FactDiff", "FactWeightDiff"},
        std::vector<std::vector<rtl::Variant>>{});
    for (const TInventoryRow& r : RowsByProduct())
        rows->AddRow({rtl::Variant(r.tankNo), rtl::Variant(r.productName), V(r.totalLevel), V(r.totalWaterLevel),
                      rtl::Variant(r.realRemainder), V(r.waterVolume), rtl::Variant(r.FuelVolume()), V(r.density),
                      V(r.temperature), rtl::Variant(r.realRemainderWeight), rtl::Variant(r.oldBookRemainder),
                      rtl::Variant(r.oldBookRemainderWeight), V(r.FactDiff()), V(r.FactWeightDiff())});
    report::TReportDataSources sources;
    // The name has to equal the source attribute of the layout's data band, or the band finds no
    // rows.
    sources.Register("InvByProd", rows);
    report::TReportEngine engine(layout.tmpl, sources);
    const db::TDeskRows cfg =
        data_.Connection().Query("SELECT \"OrganizationName\", \"Name\" FROM \"afscfg\"");
    // With no configuration row the two heading variables are not set; the report is still
    // prepared.
    if (!cfg.Rows.empty()) {
        const station::TRowView c(cfg, 0);
        engine.SetVariable("OrganizationName", rtl::Variant(c.Text("OrganizationName")));
        engine.SetVariable("StructuralUnit", rtl::Variant(c.Text("Name")));
    }
    // The printed date and the engine's current time both come from the caller's date, not from
    // the system clock.
    engine.SetVariable("InventoryDate", rtl::Variant(rtl::FormatDateTime("dd.mm.yyyy", today)));
    engine.SetNow(today);
    return engine.Prepare();
}

}  // namespace pumppanel
