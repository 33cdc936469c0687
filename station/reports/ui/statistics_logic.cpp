/*
 * Works out what the shift statistics window shows, from the forecourt objects in memory and the
 * tables of the desk database. The facts become a view of tabs, hidden columns and buttons once,
 * in the constructor, and thisWorkstation then also picks own or station-wide figures in Money,
 * Realization, AccountOutput and ShopSum. The methods that return rows read afresh on each call,
 * while ShopSum keeps its first result. DeleteIncoming changes both the Input table and the tank,
 * so rows and totals fetched before it are out of date afterwards.
 */
#include "station/reports/ui/statistics_logic.h"

#include <algorithm>
#include <cctype>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "core/base/runtime/runtime_services.h"
#include "data/events/event_values.h"
#include "data/events/rud_event_log.h"
#include "data/events/tank_records.h"
#include "data/report/page_model.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_xml.h"
#include "data/reports/report_manager.h"
#include "data/shop/shop_store.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/format_datetime.h"
#include "station/data/desk_row.h"
#include "station/data/shift_rows.h"
#include "station/data/station_data.h"
#include "station/reports/grid_title.h"
#include "station/reports/ware_stat.h"

namespace station::ui {

namespace {

using rtl::Currency;

// Column names pass through here both when hidden and when looked up, so the two spellings need
// not agree in case. The cast to unsigned char is needed because std::toupper is undefined for
// negative char values.
std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The names in square brackets are the variables MoneyReport sets, so a name changed here must
// change there too; PAGE and TOTALPAGES are not among them. The page is 2100 wide with margins of
// 100, which leaves 1900: the full-width texts take it whole, the summary rows as 1200 for the
// label and 700 for the sum. Summary rows step by 60, so the seventh ends at 360 + 50 = 410,
// inside the band's 420.
constexpr char kMoneyLayout[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="frCashReport" title="Статистика по деньгам">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="80">
    <text left="0" top="0" width="1900" height="70" size="14" bold="1" align="center" text="Статистика по деньгам"/>
  </band>
  <band kind="page-header" height="60">
    <text left="0" top="0" width="1900" height="50" text="[Heading]"/>
  </band>
  <band kind="summary" height="420">
    <text left="0" top="0" width="1200" height="50" text="Остаток в кассе на начало смены:"/>
    <text left="1200" top="0" width="700" height="50" align="right" text="[InitCashRemainder]"/>
    <text left="0" top="60" width="1200" height="50" text="Выручка:"/>
    <text left="1200" top="60" width="700" height="50" align="right" text="[TotalRealizationCost]"/>
    <text left="0" top="120" width="1200" height="50" text="Инкассация фирмы:"/>
    <text left="1200" top="120" width="700" height="50" align="right" text="[InternalCollection]"/>
    <text left="0" top="180" width="1200" height="50" text="Сдано в банк:"/>
    <text left="1200" top="180" width="700" height="50" align="right" text="[CashToBank]"/>
    <text left="0" top="240" width="1200" height="50" text="В ящике:"/>
    <text left="1200" top="240" width="700" height="50" align="right" text="[MoneyInBox]"/>
    <text left="0" top="300" width="1200" height="50" text="В сейфе:"/>
    <text left="1200" top="300" width="700" height="50" align="right" text="[MoneyInSafe]"/>
    <text left="0" top="360" width="1200" height="50" text="Наличных по кассе:"/>
    <text left="1200" top="360" width="700" height="50" align="right" text="[TotalCash]"/>
  </band>
  <band kind="page-footer" height="60">
    <text left="0" top="0" width="1900" height="50" align="right" text="[Made]           стр. [PAGE] из [TOTALPAGES]"/>
  </band>
</nr-report>
)xml";

// Rounds to the nearest whole millilitre, halves away from zero. The cast cuts toward zero, so the
// half must carry the sign of the value: 0.0126 gives 12.6 + 0.5 = 13.1, so 13, and -0.0126 gives
// -13.1, so -13, where adding +0.5 would have given -12. The result has to fit 32 bits, which
// holds for amounts up to about 2.1 million litres.
std::int32_t Millilitres(double litres) { return static_cast<std::int32_t>(litres * 1000 + (litres < 0 ? -0.5 : 0.5)); }

}  // namespace

// The field is matched without regard to case, the grid name exactly as the rules in
// StatisticsView spell it. find is used because this is const and a grid without any rule has no
// entry, which means nothing is hidden.
bool TStatisticsView::Hidden(const std::string& grid, const std::string& field) const
{
    const auto it = hiddenColumns.find(grid);
    return it != hiddenColumns.end() && it->second.count(Upper(field)) != 0;
}

bool TStatisticsView::HasTab(TStatTab tab) const { return std::find(tabs.begin(), tabs.end(), tab) != tabs.end(); }

// Depends on the facts alone, with no database or forecourt access, so the same facts give the
// same view. The rules only ever add hidden columns; none shows a column that another has hidden.
TStatisticsView StatisticsView(const TStatisticsFacts& f)
{
    TStatisticsView v;
    v.caption = f.thisWorkstation ? "Статистика" : "Статистика по всем рабочим местам";
    // The first call for a grid creates its entry. Rules may overlap: without returns and without
    // a gauged tank, Outcoming of prodStatGrid is added twice, and the second insert changes
    // nothing.
    auto hide = [&v](const std::string& grid, std::initializer_list<const char*> fields) {
        for (const char* field : fields)
            v.hiddenColumns[grid].insert(Upper(field));
    };
    // Forbidden cash takes away the money panel and the cash columns here, and the Cash tab
    // further down; the three belong together.
    if (f.cashForbidden) {
        hide("pumpGrid", {"Realization"});
        hide("prodStatGrid", {"Realization", "RealizationCost"});
        v.cashPanelVisible = false;
    }
    v.incomingsCaption = f.productReturns ? "&Приемы/возвраты НП" : "&Приемы НП";
    // Without returns there is only one kind of operation, so both the returned amounts and the
    // column telling the kinds apart go.
    if (!f.productReturns) {
        hide("tankStatGrid", {"Outcoming"});
        hide("prodStatGrid", {"Outcoming"});
        hide("prodInOutGrid", {"OperationType"});
    }
    v.listOutVisible = f.listPayments;
    // These columns rest on tank contents, so they go when no tank is gauged; the Incomings tab
    // below follows the same fact.
    if (!f.gaugedTank) {
        hide("tankStatGrid", {"InitialRemainder", "Incoming", "Outcoming", "ActualRemainder", "FreeVolume"});
        hide("prodStatGrid", {"Incoming", "Outcoming", "ActualRemainder"});
    }
    // Workplace type 8 loses the price and cost columns here and the Realization tab below, so a
    // change to one test concerns the other.
    if (f.workplaceType == 8)
        hide("prodStatGrid", {"Price", "RealizationCost", "CashlessRealizationCost"});

    // The order of the push_back calls is the order of the tabs in the list. Pumps and Products
    // are added without a condition, so the list is never empty.
    if (!f.cashForbidden)
        v.tabs.push_back(TStatTab::Cash);
    v.tabs.push_back(TStatTab::Pumps);
    v.tabs.push_back(TStatTab::Products);
    if (f.gaugedTank)
        v.tabs.push_back(TStatTab::Incomings);
    if (f.workplaceType != 8)
        v.tabs.push_back(TStatTab::Realization);
    // shopMenuHere counts only for the window of one workstation. With shopSupport set and
    // shopMenuHere not set, the window over all workstations still gets the Shop tab.
    if (f.shopSupport && !(f.thisWorkstation && !f.shopMenuHere))
        v.tabs.push_back(TStatTab::Shop);
    v.wareMovingVisible = !f.noWareStore && !f.hideShopRemainders;
    v.deleteVisible = f.shiftOpen;
    v.actVisible = f.supplyActExists;
    return v;
}

// view_ is built from facts_, not from the parameter, so facts_ has to be declared before view_ in
// the class: members are initialised in order of declaration. parts.data must be set, as the
// methods use it unchecked; shop, eventLog, confirm, infoChanged and extReports may be empty and
// are tested before use.
TStatisticsLogic::TStatisticsLogic(TStatisticsParts parts, TStatisticsFacts facts)
    : parts_(std::move(parts)), facts_(facts), view_(StatisticsView(facts_))
{
}

db::IDeskConnection& TStatisticsLogic::Connection() const { return parts_.data->Connection(); }

std::int32_t TStatisticsLogic::Wsid() const { return parts_.data->Wsid(); }

// The texts are returned by position, so their order must match the fields of TStatisticsMoney.
// The box is what remains of the drawer once the safe is taken off: with 1500 in the drawer and
// 1000 in the safe, the box shows 500.
TStatisticsMoney TStatisticsLogic::Money() const
{
    TData& data = *parts_.data;
    // StationCash may return null; the station-wide window then falls back to this workstation's
    // own cash.
    const TCashState* cash = facts_.thisWorkstation ? &data.OwnCash() : data.StationCash();
    if (!cash)
        cash = &data.OwnCash();
    Currency safe = data.Shift().moneyInSafe;
    // The shift held in memory knows only one safe sum, so the station-wide figure is added up
    // over the Relay rows. The SUM has no alias, which is why its column is addressed by whatever
    // name the result carries.
    if (!facts_.thisWorkstation) {
        const db::TDeskRows rows = data.Connection().Query("SELECT SUM(\"MoneyInSafe\") FROM \"Relay\"");
        safe = rows.Rows.empty() ? Currency() : MoneyOf(TRowView(rows, 0), rows.Columns.front());
    }
    const Currency drawer = cash->GetCashInDrawer();
    auto text = [](Currency c) { return data::CurrStr(false, c); };
    return {text(cash->startRemainder), text(cash->income), text(cash->collections), text(cash->toBank),
            text(drawer - safe), text(safe), text(drawer)};
}

// The figures come from Money, so the printed report follows the same choice of workstation as the
// window. The data sources stay empty since every value goes in as a variable, and all variables
// must be set before Prepare.
std::unique_ptr<report::TPreparedReport> TStatisticsLogic::MoneyReport() const
{
    const report::TTemplateReadResult layout = report::ReadTemplateXml(kMoneyLayout);
    report::TReportDataSources sources;
    report::TReportEngine engine(layout.tmpl, sources);
    const TStatisticsMoney m = Money();
    // Read once, so that the date in the heading and the stamp in the footer cannot fall on
    // different sides of midnight.
    const rtl::TDateTime now = rtl::Now();
    engine.SetVariable("Heading", rtl::Variant(reports::ShiftGridsTitle(parts_.data->Connection(), parts_.data->Wsid(),
                                                                        "Статистика по деньгам", rtl::DateOf(now))));
    // Holds pointers into m, which must therefore outlive the loop below.
    const std::pair<const char*, const std::string*> values[] = {
        {"InitCashRemainder", &m.startRemainder}, {"TotalRealizationCost", &m.income},
        {"InternalCollection", &m.collection},    {"CashToBank", &m.toBank},
        {"MoneyInBox", &m.inBox},                 {"MoneyInSafe", &m.inSafe},
        {"TotalCash", &m.inDrawer}};
    for (const auto& [name, value] : values)
        engine.SetVariable(name, rtl::Variant(*value));
    // In these format strings nn stands for minutes, because mm is the month.
    engine.SetVariable("Made", rtl::Variant("Отчет составлен " + rtl::FormatDateTime("dd.mm.yyyy", now) + " в " +
                                            rtl::FormatDateTime("hh:nn:ss", now) + "."));
    return engine.Prepare();
}

// Gives one row for each record of the pumps table. A pump the forecourt does not know keeps its
// number and side, with hasPump unset and the figures at their defaults, so it does not vanish
// from the grid.
std::vector<TPumpTotalsRow> TStatisticsLogic::PumpTotals() const
{
    TData& data = *parts_.data;
    const db::TDeskRows rows = data.Connection().Query("SELECT \"PumpNo\", \"SideNumber\" FROM \"pumps\"");
    std::vector<TPumpTotalsRow> out;
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        const TRowView r(rows, i);
        TPumpTotalsRow row;
        row.pumpNo = r.IntOr("PumpNo", 0);
        row.sideNumber = r.IntOr("SideNumber", 0);
        if (pumps::TPump* pump = data.Forecourt().pumps.Find(row.pumpNo)) {
            row.hasPump = true;
            row.productName = pump->GetProductName();
            row.unitName = pump->GetUnitName();
            row.initialCounter = pump->InitialCounter;
            row.fullRealization = pump->GetFullRealization();
            row.realization = pump->Realization;
            row.realizationCost = pump->RealizationCost;
            row.otherRealization = pump->CashlessRealization;
            row.counter = pump->GetCounter();
            row.measurerOutput = pump->MeasurerOutput;
            row.overflow = pump->OverflowAmount;
        }
        out.push_back(std::move(row));
    }
    // Orders by side, then by product name: side 2 "A", side 1 "B", side 1 "A" come out as 1 "A",
    // 1 "B", 2 "A". The product name comes from the forecourt and not from the query, hence the
    // sort here; pumps equal in both keep the order of the query.
    std::stable_sort(out.begin(), out.end(), [](const TPumpTotalsRow& a, const TPumpTotalsRow& b) {
        return a.sideNumber != b.sideNumber ? a.sideNumber < b.sideNumber : a.productName < b.productName;
    });
    return out;
}

// The initial remainder and fuel class come from TankStat, the rest from the tank object. A tank
// found only in the table still gets a row, with those other fields at their defaults.
std::vector<TTankTotalsRow> TStatisticsLogic::TankTotals() const
{
    TData& data = *parts_.data;
    const db::TDeskRows rows = data.Connection().Query(
        "SELECT \"TankNo\", \"InitialRemainder\", \"FuelClass\" FROM \"TankStat\" ORDER BY \"TankNo\"");
    std::vector<TTankTotalsRow> out;
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        const TRowView r(rows, i);
        TTankTotalsRow row;
        row.tankNo = r.IntOr("TankNo", 0);
        row.initialRemainder = r.FloatOr("InitialRemainder", 0);
        row.fuelClass = r.IntOr("FuelClass", 0);
        if (pumps::TTank* tank = data.Forecourt().tanks.Find(row.tankNo)) {
            row.productName = tank->GetProductName();
            row.unitName = tank->GetUnitName();
            row.incoming = tank->Incomings;
            row.outcoming = tank->Outcomings;
            row.fullRealization = tank->GetFullRealization();
            row.realizationWeight = tank->RealizationWeight;
            row.actualRemainder = tank->ActualRemainder();
            // A negative result is not taken over as a volume; the field then keeps its default.
            if (const double free = tank->FreeVolume(); free >= 0)
                row.freeVolume = free;
            // The normalized volume is asked for petrol and diesel only; for other fuels the field
            // keeps its default.
            const pumps::TFuelType type = tank->GetFuelType();
            if (type == pumps::TFuelType::FtPetrol || type == pumps::TFuelType::FtDiesel)
                row.normalizedRealization = tank->NormalizedRealizationVolume();
        }
        out.push_back(std::move(row));
    }
    return out;
}

// The table gives only the codes and their order; the figures come from the product objects.
// Unlike pumps and tanks, a product the forecourt does not know is left out altogether.
std::vector<TProductTotalsRow> TStatisticsLogic::ProductTotals() const
{
    TData& data = *parts_.data;
    const db::TDeskRows rows =
        data.Connection().Query("SELECT \"ProductCode\", \"SortOrder\" FROM \"products\" ORDER BY \"SortOrder\"");
    std::vector<TProductTotalsRow> out;
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        pumps::TProductState* p = data.Forecourt().products.Find(TRowView(rows, i).IntOr("ProductCode", 0));
        if (!p)
            continue;
        TProductTotalsRow row;
        row.productCode = p->Code32();
        row.productName = p->ProductName;
        row.unitName = p->UnitName;
        row.price = p->GetPrice();
        row.incoming = p->Incomings;
        row.outcoming = p->Outcomings;
        row.remainder = p->Remainder;
        row.fullRealization = p->GetFullRealization();
        row.realization = p->Realization;
        row.realizationCost = p->RealizationCost;
        row.otherRealization = p->CashlessRealization;
        row.cashlessRealizationCost = p->CashlessRealizationCost;
        row.pumpOutput = p->PumpOutput();
        row.actualRemainder = p->ActualRemainder();
        // Amounts up to 0.009 are treated as none: 0.005 leaves the field at its default, 0.01 is
        // taken over.
        if (const double m = p->MeasurerOutput(); m > 0.009)
            row.measurerOutput = m;
        out.push_back(std::move(row));
    }
    return out;
}

// The left join keeps an incoming whose product is no longer in Products. The joined name has its
// own alias so that it cannot collide with a column that i.* brings.
std::vector<TIncomingRow> TStatisticsLogic::Incomings() const
{
    // Stations keep the moment and the document under either of two names
    // (rows stored before the record's own names joined the table fill
    // only InputTime and DocNumber), and one that never took returns has
    // no flag for them.
    const db::TDeskRows rows = parts_.data->Connection().Query(
        "SELECT i.*, p.\"ProductName\" AS \"StatProductName\" FROM \"Input\" i LEFT JOIN \"Products\" p ON "
        "p.\"ProductCode\" = i.\"ProductCode\"");
    std::vector<TIncomingRow> out;
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        const TRowView r(rows, i);
        TIncomingRow row;
        row.order = r.IntOr("Ordr", 0);
        row.tankNo = r.IntOr("TankNo", 0);
        row.productCode = r.IntOr("ProductCode", 0);
        row.productName = r.Text("StatProductName");
        // A missing column or a NULL counts as an intake, not a return. Has is asked first, so the
        // value is read only where the column exists.
        row.isInput = !r.Has("IsInput") || r.IsNull("IsInput") || r.Bool("IsInput");
        // The choice falls row by row, not once for the table: one result can hold rows with
        // TimeStamp filled and rows with only InputTime. DocInfo and DocNumber below work alike.
        row.timeStamp = StampOf(r, r.Has("TimeStamp") && !r.IsNull("TimeStamp") ? "TimeStamp" : "InputTime");
        row.docAmount = r.FloatOr("DocAmount", 0);
        row.amount = r.FloatOr("Amount", 0);
        row.docWeight = r.FloatOr("DocWeight", 0);
        row.bookWeight = r.FloatOr("BookWeight", 0);
        row.bookVolume = r.FloatOr("BookVolume", 0);
        row.docInfo = r.Text(r.Has("DocInfo") && !r.IsNull("DocInfo") ? "DocInfo" : "DocNumber");
        out.push_back(std::move(row));
    }
    // Sorted here and not in the query, because the moment may come from either of two columns. A
    // row without a moment compares as a default TDateTime, and rows with equal moments keep the
    // order of the query.
    std::stable_sort(out.begin(), out.end(), [](const TIncomingRow& a, const TIncomingRow& b) {
        return a.timeStamp.value_or(rtl::TDateTime()).Value() < b.timeStamp.value_or(rtl::TDateTime()).Value();
    });
    return out;
}

// Returns false only when the user declines, and then nothing has changed. When the tank is not on
// the forecourt the record is still deleted and the result is true, but there is nothing to log
// against and no total to correct.
bool TStatisticsLogic::DeleteIncoming(const TIncomingRow& row)
{
    const std::string text =
        std::string("Вы действительно желаете удалить выбранный ") + (row.isInput ? "прием" : "возврат") + " НП?";
    // A confirm callback in the parts replaces the message box, so the method can run without a
    // dialog.
    const bool yes = parts_.confirm ? parts_.confirm(text, "Подтвердите") : core::Confirm(text, "Подтвердите");
    if (!yes)
        return false;
    TData& data = *parts_.data;
    pumps::TTank* tank = data.Forecourt().tanks.Find(row.tankNo);
    // The record first: it tells the office what the station takes back,
    // before anything changes here.
    if (parts_.eventLog && tank) {
        // Volumes go into the record as whole millilitres, so a book volume of 10.5 litres is
        // logged as 10500, while the weights go in unconverted.
        data::TDeleteProductInputOrOutputRec rec;
        rec.tn = static_cast<std::uint8_t>(row.tankNo);
        rec.pc = static_cast<std::uint8_t>(row.productCode);
        rec.ord = row.order;
        rec.isinp = row.isInput;
        rec.bmass = row.bookWeight;
        rec.bqty = Millilitres(row.bookVolume);
        rec.docwgt = row.docWeight;
        rec.docqty = Millilitres(row.docAmount);
        rec.qty = Millilitres(row.amount);
        parts_.eventLog->LogDeleteProductInputOrOutput(*tank, rec);
    }
    data.Connection().Exec("DELETE FROM \"Input\" WHERE \"Ordr\" = ?", {rtl::Variant(row.order)});
    // Takes the record back by adding its amounts with the sign turned: an intake of 5000 by
    // document and 4980 in fact calls AddIncoming(-5000, -4980). A return must go through
    // AddOutcoming, or the wrong total would be corrected.
    if (tank) {
        if (row.isInput)
            tank->AddIncoming(-row.docAmount, -row.amount);
        else
            tank->AddOutcoming(-row.docAmount, -row.amount);
    }
    // Comes last, so that whoever is told finds both the table and the tank already changed.
    if (parts_.infoChanged)
        parts_.infoChanged();
    return true;
}

// The result is false without a report manager; otherwise it is the manager's own. The act is
// looked up by tank number and order, so the row must be one that Incomings read.
bool TStatisticsLogic::PrintSupplyAct(const TIncomingRow& row)
{
    if (!parts_.extReports)
        return false;
    return parts_.extReports->PrintSupplyActByInput(parts_.data->Connection(), row.tankNo, row.order);
}

// products and entries run in parallel: the list at an index belongs to the product at that index.
// A product without sales must therefore still push its empty list.
reports::TRealizationTable TStatisticsLogic::Realization() const
{
    TData& data = *parts_.data;
    std::vector<reports::TStatProduct> products;
    std::vector<std::vector<reports::TRealizationEntry>> entries;
    for (pumps::TProductState* p : data.Forecourt().products.Items()) {
        products.push_back({p->Code32(), p->ProductName, p->UnitName});
        const pumps::TRealizationMap* map = &p->RealizationMap();
        // The main map serves the station-wide window and may be absent for a product, which then
        // shows its own map instead.
        if (!facts_.thisWorkstation && p->MainRealization())
            map = p->MainRealization();
        std::vector<reports::TRealizationEntry> list;
        for (const auto& [kind, info] : map->Items())
            list.push_back({kind, info.volume, Currency::FromDouble(info.amount)});
        entries.push_back(std::move(list));
    }
    return reports::BuildRealizationTable(
        products, entries, [&data](std::int32_t kind) { return data.PaymentName(kind); },
        core::FormatSettingsAdapter().GetCurrencyString());
}

// Sums the account transactions by client and product in one query and leaves the layout to
// BuildAccountOutput.
reports::TAccountOutputTable TStatisticsLogic::AccountOutput() const
{
    TData& data = *parts_.data;
    db::IDeskConnection& db = data.Connection();
    std::vector<reports::TStatProduct> products;
    for (pumps::TProductState* p : data.Forecourt().products.Items())
        products.push_back({p->Code32(), p->ProductName, p->UnitName});
    // Only the existence of a row with product code 0 matters, so one row is enough.
    const bool goods = !db.Query("SELECT 1 FROM \"AccTrans\" WHERE \"ProductCode\" = 0 LIMIT 1").Rows.empty();
    // The sums have no aliases and are read below by position, 0 to 3; a change to the column list
    // must be carried into the loop.
    std::string sql = "SELECT \"ClientCode\", \"ProductCode\", SUM(\"Amount\"), SUM(\"Cost\") FROM \"AccTrans\"";
    std::vector<rtl::Variant> params;
    // The condition has to be added before GROUP BY, and its parameter only together with it, or
    // the placeholders and values would not match.
    if (facts_.thisWorkstation) {
        sql += " WHERE \"WSID\" = ?";
        params.push_back(rtl::Variant(data.Wsid()));
    }
    sql += " GROUP BY \"ClientCode\", \"ProductCode\"";
    const db::TDeskRows rows = db.Query(sql, params);
    std::vector<reports::TAccountOutputSum> sums;
    for (const auto& r : rows.Rows) {
        reports::TAccountOutputSum s;
        // A NULL or empty client leaves clientCode at its default instead of being converted. In
        // the lines below, a NULL product code reads as 0 and NULL sums as zero.
        if (!r[0].IsNull() && !r[0].IsEmpty())
            s.clientCode = static_cast<std::int32_t>(rtl::VarToInt64(r[0]));
        s.productCode = r[1].IsNull() ? 0 : static_cast<std::int32_t>(rtl::VarToInt64(r[1]));
        s.amount = r[2].IsNull() ? 0 : rtl::VarToDouble(r[2]);
        s.cost = r[3].IsNull() ? Currency() : Currency::FromDouble(rtl::VarToDouble(r[3]));
        sums.push_back(s);
    }
    // Returning nullopt keeps a client missing from Clients apart from one whose name is empty.
    // Each call runs a query of its own.
    return reports::BuildAccountOutput(products, goods, sums, [&db](std::int32_t code) -> std::optional<std::string> {
        const db::TDeskRows c =
            db.Query("SELECT \"ClientName\" FROM \"Clients\" WHERE \"ClientCode\" = ?", {rtl::Variant(code)});
        if (c.Rows.empty())
            return std::nullopt;
        return TRowView(c, 0).Text("ClientName");
    });
}

// Computes the sums on the first call and returns the stored text from then on, so sales made
// while the window is open do not show. Without a shop the text stays as it is and nothing is
// marked as loaded.
const std::string& TStatisticsLogic::ShopSum()
{
    if (shopLoaded_ || !parts_.shop)
        return shopSum_;
    // Set before the work starts, so the computation is tried once, even if it ends in an
    // exception.
    shopLoaded_ = true;
    ++shopComputations_;
    TData& data = *parts_.data;
    reports::TDmWareStat::TServices s;
    s.shop = parts_.shop;
    s.stationDb = &data.Connection();
    s.wsid = data.Wsid();
    s.paymentName = [&data](std::int32_t kind) { return data.PaymentName(kind); };
    shopStat_ = std::make_unique<reports::TDmWareStat>(s);
    const reports::TWareSaleTotals t = shopStat_->GetWareSaleTotals(!facts_.thisWorkstation, false);
    // The totals arrive as raw currency numbers, hence FromRaw; the grand total is added as
    // Currency, so it agrees exactly with its two parts.
    const Currency cash = Currency::FromRaw(t.cash), cashless = Currency::FromRaw(t.cashless);
    shopSum_ = "нал = " + data::CurrStr(true, cash) + "  безнал = " + data::CurrStr(true, cashless) +
               "  всего = " + data::CurrStr(true, cash + cashless);
    return shopSum_;
}

// Merges the rows of all groups that share a payment type. Costs of 10 for type 2, 5 for type 1
// and 7 for type 2 become 5 for type 1 and 17 for type 2; the map yields them by ascending type.
// The name is taken from the first row of each type, and fields other than type, name and cost
// stay at their defaults.
std::vector<reports::TGroupPaymentRow> PaymentsWithoutGroups(const std::vector<reports::TGroupPaymentRow>& rows)
{
    std::map<std::int32_t, reports::TGroupPaymentRow> byType;
    for (const reports::TGroupPaymentRow& r : rows) {
        auto [it, added] = byType.try_emplace(r.paymentType);
        if (added) {
            it->second.paymentType = r.paymentType;
            it->second.paymentName = r.paymentName;
        }
        it->second.cost += r.cost;
    }
    std::vector<reports::TGroupPaymentRow> out;
    for (auto& [type, row] : byType)
        out.push_back(std::move(row));
    return out;
}

// Tags count from 1 to 9 and any other gives an empty string. The names stand in the dative case
// because StatisticsGridTitle puts them after "Статистика по": tag 2 gives "Статистика по
// резервуарам".
std::string StatisticsGridName(int tag)
{
    static const char* const names[] = {"ТРК",        "резервуарам",        "нефтепродуктам",
                                        "приемам/возвратам НП", "реализации", "сводной ведомости",
                                        "продаже товаров по группам", "продаже товаров", "движению товаров"};
    return tag >= 1 && tag <= 9 ? names[tag - 1] : std::string();
}

// An unknown tag stays an empty title instead of becoming the bare prefix.
std::string StatisticsGridTitle(int tag)
{
    const std::string name = StatisticsGridName(tag);
    return name.empty() ? name : "Статистика по " + name;
}

// Collects the facts from the program options, the forecourt and the shift. workplaceType and
// shopMenuHere are not set here, so a caller that has them must fill them in before building
// TStatisticsLogic, which derives its view only once.
TStatisticsFacts StationStatisticsFacts(TData& data, bool thisWorkstation, bool supplyActExists)
{
    TStatisticsFacts f;
    f.thisWorkstation = thisWorkstation;
    f.cashForbidden = core::DisableCashPayments();
    f.productReturns = core::EnableProductReturn();
    f.listPayments = core::EnableAccountOutput();
    f.gaugedTank = false;
    // One reservoir among the tanks is enough; a station without tanks counts as not gauged.
    for (pumps::TTank* tank : data.Forecourt().tanks.Items())
        f.gaugedTank = f.gaugedTank || tank->IsReservoir();
    f.shopSupport = core::ShopSupport();
    f.noWareStore = core::DontControlWareRemainders();
    f.hideShopRemainders = core::DontShowGoodsRest();
    f.firstLevelGroups = core::FirstLevelWareGroupsShown();
    f.shiftOpen = data.IsRelayInProgress();
    f.supplyActExists = supplyActExists;
    return f;
}

}  // namespace station::ui
