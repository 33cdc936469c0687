/*
 * Builds the cells of the touch ware picker, looks up the wares of a barcode, and prepares price
 * labels with an optional price list, reading the shop storage throughout. A pick runs from Begin,
 * which sets the filter and the group, through Press, which walks groups by way of ShowGroup until
 * a ware is chosen, or ends in Cancel. The current group outlives a pick, so the next one opens
 * where the last one left it. Labels go from codes to LoadLabelWares and then to
 * PrepareWareLabels, which feeds rows to report engines and joins their output.
 */
#include "data/shop/shop_pickers.h"

#include <map>

#include "core/base/money/utils_money.h"
#include "data/report/page_model.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_templates.h"
#include "data/shop/shop_storage.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace station {

namespace {

using rtl::Variant;

// An option with no function set counts as off; calling an empty std::function would throw.
bool On(const std::function<bool()>& option) { return option && option(); }

// Null and empty database values become an empty string here and a zero in Num, so the row readers
// below need no null checks of their own. Where null means something else, such as a multiplier of
// 1, the caller tests for it first.
std::string Str(const Variant& v) { return v.IsNull() || v.IsEmpty() ? std::string() : rtl::text::Trim(rtl::VarToStr(v)); }
// Null or empty gives the none value, 0 unless the caller names another; ParentOf relies on that 0
// as the top level.
std::int32_t Int(const Variant& v, std::int32_t none = 0) { return v.IsNull() || v.IsEmpty() ? none : rtl::VarToInt(v); }
double Num(const Variant& v) { return v.IsNull() || v.IsEmpty() ? 0.0 : rtl::VarToDouble(v); }

// Each name is both the key the built-in layout is registered under and the name handed to
// ResolveTemplate, so the two uses must stay the same.
constexpr const char* kLabelsTemplate = "Labels";
constexpr const char* kPriceTemplate = "Price";

// Three labels across an A4 sheet: the ware's name, its price in large
// type, the code and the barcode when the ware has one.
constexpr char kLabelsLayout[] = R"(<nr-report version="1" name="Labels" title="Ценники">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100" columns="3" column-gap="50"/>
  <data name="Wares" source="Wares" height="380" keep-together="1">
    <rect left="0" top="0" width="600" height="360"/>
    <text left="10" top="5" width="580" height="30" size="7" align="center" text="[OrgName]"/>
    <text left="10" top="40" width="580" height="110" size="10" bold="1" align="center" wrap="1" text="[name]"/>
    <text left="10" top="150" width="580" height="80" size="20" bold="1" align="center" text="[price] р."/>
    <text left="10" top="240" width="150" height="30" size="7" text="Код: [code]"/>
    <barcode left="170" top="235" width="420" height="120" kind="ean13" expr="[barcode]"/>
  </data>
</nr-report>)";

// The column widths 200 + 1150 + 200 + 300 make 1850, which is the page width 2100 less the
// margins 150 and 100. A changed column has to be balanced in the header band and in the data band
// alike. The bracketed names must match the field names PrepareWareLabels registers for the
// "Price" source.
constexpr char kPriceLayout[] = R"(<nr-report version="1" name="Price" title="Прайс-лист">
  <page width="2100" height="2970" left="150" top="100" right="100" bottom="100"/>
  <band kind="title" height="120">
    <text left="0" top="0" width="1850" height="60" size="12" bold="1" align="center" text="Прайс-лист"/>
    <text left="0" top="60" width="1850" height="50" size="9" align="center" text="[OrgName]"/>
  </band>
  <band kind="column-header" height="50">
    <text left="0" top="0" width="200" height="50" size="9" bold="1" frame="ltrb" text="Код"/>
    <text left="200" top="0" width="1150" height="50" size="9" bold="1" frame="ltrb" text="Наименование"/>
    <text left="1350" top="0" width="200" height="50" size="9" bold="1" frame="ltrb" text="Ед. изм."/>
    <text left="1550" top="0" width="300" height="50" size="9" bold="1" frame="ltrb" text="Цена"/>
  </band>
  <data name="Price" source="Price" height="45" stretch="1">
    <text left="0" top="0" width="200" height="45" size="9" frame="ltrb" text="[code]"/>
    <text left="200" top="0" width="1150" height="45" size="9" frame="ltrb" wrap="1" stretch="1" text="[name]"/>
    <text left="1350" top="0" width="200" height="45" size="9" frame="ltrb" text="[UnitName]"/>
    <text left="1550" top="0" width="300" height="45" size="9" frame="ltrb" align="right" text="[price]"/>
  </data>
</nr-report>)";

void RegisterLayouts()
{
    // The static initialiser runs on the first call and is skipped afterwards, so preparing
    // several reports registers the layouts once. The language also makes concurrent first calls
    // wait for it.
    static const bool once = [] {
        report::RegisterBuiltinTemplate(kLabelsTemplate, kLabelsLayout);
        report::RegisterBuiltinTemplate(kPriceTemplate, kPriceLayout);
        return true;
    }();
    (void)once;
}

// Two decimals are printed even for a whole price. The report rows carry this text, not the
// number, so a template shows it as it stands.
std::string PriceText(rtl::Currency price) { return rtl::FormatFloat("0.00", price.ToDouble()); }

}  // namespace

// ---- Touch picker ----

std::string TTouchPickItem::CellText() const
{
    // The ".." cell is a group too and shows its two dots.
    if (!isWare)
        return name;
    return rtl::Format("%s \n\rЦена: %m \n\rКол-во: %n", {rtl::text::Trim(name), price, amount});
}

// The result is a bare condition without WHERE, and it may be empty: a kind other than 0 and 1 off
// Firebird adds nothing. ShowGroup puts the same text into the ware list and into the joined
// branch counts, so a column named here must be unambiguous in both.
std::string TouchPickFilter(std::int32_t kind, data::TShopStorage& storage, const TWarePickerOptions& options)
{
    std::string filter;
    if (kind == 0 || kind == 1)
        filter = "(Price is not null) and (Price <> 0)";
    // Either option being on drops the stock test. With the test in force a service passes
    // whatever its amount, while a ware whose amount is null is left out like one with zero.
    if (kind == 0 && !On(options.dontControlWareRemainders) && !On(options.enableNegativeWareRemainders))
        filter += " and ((IsService = " + storage.ConvertBooleanForSQL(true) + ") or (Amount is not null and Amount > 0))";
    // These conditions apply to every kind, so AND is added only when something stands before
    // them. A null bundle mark counts as "not bundle-only".
    if (storage.UsesFB()) {
        if (!filter.empty())
            filter += " AND ";
        filter += "(IS_DISABLED = " + storage.ConvertBooleanForSQL(false) +
                  ") AND ((Sale_Only_In_Bundling IS NULL) or (Sale_Only_In_Bundling = " +
                  storage.ConvertBooleanForSQL(false) + "))";
    }
    return filter;
}

void TTouchWarePicker::Begin(const std::string& arguments)
{
    // "0;12" gives kind 0 and start group 12; "1" and "1;" give kind 1 and leave start at -1,
    // which keeps the current group.
    std::int32_t kind = 0, start = -1;
    const std::size_t semi = arguments.find(';');
    try {
        kind = std::stoi(arguments.substr(0, semi));
        if (semi != std::string::npos && semi + 1 < arguments.size())
            start = std::stoi(arguments.substr(semi + 1));
    } catch (const std::exception&) {
        // Both values are reset because the kind may already have been read when the group fails:
        // "1;x" ends as kind 0 with the group unchanged. Empty arguments end here too.
        kind = 0, start = -1;
    }
    filter_ = TouchPickFilter(kind, storage_, options_);
    // Saved before the start group is applied, so Cancel undoes that change as well as the walking
    // done during the pick.
    groupBefore_ = group_;
    if (start != -1)
        group_ = start;
    // The choice of the previous pick is cleared before the cells are shown. ShowGroup comes last
    // since it reads filter_.
    chosen_ = -1;
    ShowGroup(group_);
}

std::int32_t TTouchWarePicker::ParentOf(std::int32_t group)
{
    // A group that is not found, or whose parent is null, answers 0, the top level.
    const db::TDeskRows r =
        storage_.OpenRecordSet("SELECT parentGroupCode FROM WareGroups WHERE GroupCode = ?", {Variant(group)});
    return r.Rows.empty() ? 0 : Int(r.Rows[0][0]);
}

// Makes the group current and rebuilds all cells in a fixed order: "..", the subgroups, the wares.
// Press addresses cells by their index in this list.
void TTouchWarePicker::ShowGroup(std::int32_t group)
{
    group_ = group;
    items_.clear();
    // The cell's code is the parent group, so Press handles it like any other group cell. The top
    // level 0 has no way up and gets no such cell.
    if (group != 0)
        items_.push_back({ParentOf(group), "..", -1, false, {}, 0});
    const db::TDeskRows groups =
        storage_.OpenRecordSet("SELECT GroupCode, GroupName FROM WareGroups WHERE ParentGroupCode = ?", {Variant(group)});
    const std::string where = filter_.empty() ? std::string() : " WHERE " + filter_;
    // The whole branch under each subgroup. The trade database has its own
    // procedure for one branch; on the desktop tables one recursive query
    // walks every subgroup's branch at once (a subgroup and a group under
    // it as a pair, so each branch is walked, and counted, as on its own).
    std::map<std::int32_t, std::int32_t> branchCounts;
    // With group 2 under group 1 and three matching wares in group 2, showing group 0 walks the
    // pairs (1,1) and (1,2) and counts 3 for group 1. UNION drops pairs already met, which ends
    // the recursion even if groups form a loop; UNION ALL would not. The group itself is bound
    // twice, the second time to keep a group that is its own parent from becoming a root.
    if (!storage_.UsesFB() && !groups.Rows.empty()) {
        const db::TDeskRows counts = storage_.OpenRecordSet(
            "WITH RECURSIVE gr(root, groupcode) AS (SELECT GroupCode, GroupCode FROM WareGroups WHERE "
            "ParentGroupCode = ? AND GroupCode <> ? UNION SELECT gr.root, g.GroupCode FROM WareGroups g JOIN gr ON "
            "g.ParentGroupCode = gr.groupcode) "
            "SELECT gr.root, count(wares.code) AS wcount FROM gr INNER JOIN wares ON "
            "gr.groupcode = wares.groupcode" + where + " GROUP BY gr.root",
            {Variant(group), Variant(group)});
        for (const auto& row : counts.Rows)
            branchCounts[Int(row[0])] = Int(row[1]);
    }
    for (const auto& row : groups.Rows) {
        const std::int32_t code = Int(row[0]);
        // A group recorded as its own parent would otherwise appear as a cell inside itself.
        if (code == group)
            continue;
        std::int32_t count = 0;
        if (storage_.UsesFB()) {
            // On Firebird this is one query for each subgroup.
            count = Int(storage_.SelectValue(" SELECT count(wares.code) as wcount FROM GET_WARES_BRANCH(?) gr "
                                             " INNER JOIN wares ON gr.groupcode = wares.groupcode" + where,
                                             {Variant(code)}));
        } else {
            // The inner join yields no row for a branch without matching wares, so a missing entry
            // means zero.
            const auto found = branchCounts.find(code);
            count = found == branchCounts.end() ? 0 : found->second;
        }
        // The count covers the whole branch, so a group with no wares of its own still appears
        // when a deeper one has something to offer.
        if (count > 0)
            items_.push_back({code, Str(row[1]), group, false, {}, 0});
    }
    // Only wares directly in this group are listed. The parentheses keep the filter one unit
    // beside the group condition.
    const db::TDeskRows wares = storage_.OpenRecordSet(
        "SELECT Code, Name, Price, Amount FROM Wares WHERE GroupCode = ?" +
            (filter_.empty() ? std::string() : " AND (" + filter_ + ")"),
        {Variant(group)});
    // A null price becomes zero; such wares can get here when the kind sets no price condition.
    for (const auto& row : wares.Rows)
        items_.push_back({Int(row[0]), Str(row[1]), group, true,
                          row[2].IsNull() ? rtl::Currency() : rtl::Currency::FromDouble(Num(row[2])), Num(row[3])});
}

bool TTouchWarePicker::Press(std::size_t index)
{
    if (index >= items_.size())
        return false;
    // A copy, because ShowGroup clears and refills items_.
    const TTouchPickItem item = items_[index];
    if (!item.isWare) {
        ShowGroup(item.code);
        return false;
    }
    chosen_ = item.code;
    // For a ware in group 12 under group 5 the next pick opens on 5. The cells are not rebuilt
    // here, so Items() still shows group 12 until the next Begin.
    group_ = ParentOf(item.parentCode);
    return true;
}

void TTouchWarePicker::Cancel()
{
    // Like a choice, this changes only the state; the cells stay as they were until the next
    // ShowGroup.
    chosen_ = -1;
    group_ = groupBefore_;
}

// ---- Several wares of one barcode ----

std::string MultiBarcodeCaption(const std::string& barcode) { return "Выбор товара по штрих-коду " + barcode; }

std::vector<TBarcodeWareRow> WaresOfBarcode(data::TShopStorage& storage, const std::string& barcode, bool anyStock,
                                            const TWarePickerOptions& options)
{
    // Off Firebird the condition stays empty, so anyStock and the option have no effect there and
    // unpriced wares are returned too.
    std::string condition;
    if (storage.UsesFB()) {
        // A null disabled mark counts as enabled, while a null price fails the comparison and
        // drops the ware.
        condition = " AND ((wares.is_disabled IS NULL) OR (wares.is_disabled = 0)) AND (wares.price > 0)";
        if (!On(options.enableNegativeWareRemainders) && !anyStock)
            condition += " AND (((wares.IsService = 0) AND (wares.amount > 0)) OR (wares.IsService = 1))";
    }
    // A column name cannot be a bound value, so it is joined into the text; it is one of two fixed
    // words, never input. The barcode itself is bound.
    const std::string quantityField = storage.UsesFB() ? "MainQty" : "Amount";
    // The inner joins drop a row whose barcode unit or base unit is missing from unitdict. The
    // loop below reads the columns by position, so the select list and the indexes must change
    // together.
    const db::TDeskRows r = storage.OpenRecordSet(
        "select barcodes.warecode wc, wares.name wn, barcodes.multiplier m, barcodes.unitcode uc, unitdict.name bc_un, "
        "wu.name base_un, wares.price, wares." + quantityField + ", wares.code from barcodes "
        "join wares on wares.code=barcodes.warecode join unitdict on unitdict.code=barcodes.unitcode "
        "join unitdict wu on wu.code = wares.units where barcodes.barcode = ?" + condition,
        {Variant(barcode)});
    std::vector<TBarcodeWareRow> rows;
    // A null multiplier means 1; Num alone would turn it into 0.
    for (const auto& v : r.Rows)
        rows.push_back({Int(v[0]), Str(v[1]), v[2].IsNull() ? 1.0 : Num(v[2]), Int(v[3]), Str(v[4]), Str(v[5]),
                        rtl::Currency::FromDouble(Num(v[6])), Num(v[7])});
    return rows;
}

std::vector<TBarcodeWareRow> WaresOfBarcodeForDocument(data::TShopStorage& storage, const std::string& barcode,
                                                       int documentKind, bool allWares, bool mainStore)
{
    const std::string quantityField = mainStore ? "MainQty" : "Amount";
    std::string condition;
    // A transfer from the main store gets " AND wares.IsService = 0 AND wares.MainQty > 0". With
    // allWares even a transfer has no condition. Unlike WaresOfBarcode, neither the price nor the
    // disabled mark is tested.
    if (!allWares && documentKind != 3) {
        condition = " AND wares.IsService = 0";
        if (documentKind == 7) condition += " AND wares." + quantityField + " > 0";
    }
    // The left joins keep a ware whose units are missing from unitdict; its unit names then come
    // out empty.
    const db::TDeskRows r = storage.OpenRecordSet(
        "select barcodes.warecode wc, wares.name wn, barcodes.multiplier m, barcodes.unitcode uc, unitdict.name bc_un, "
        "wu.name base_un, wares.price, wares." + quantityField + ", wares.code from barcodes "
        "join wares on wares.code=barcodes.warecode left join unitdict on unitdict.code=barcodes.unitcode "
        "left join unitdict wu on wu.code = wares.units where barcodes.barcode = ?" + condition +
            " order by wares.name asc",
        {Variant(barcode)});
    std::vector<TBarcodeWareRow> rows;
    for (const auto& v : r.Rows)
        rows.push_back({Int(v[0]), Str(v[1]), v[2].IsNull() ? 1.0 : Num(v[2]), Int(v[3]), Str(v[4]), Str(v[5]),
                        rtl::Currency::FromDouble(Num(v[6])), Num(v[7])});
    return rows;
}

// ---- Price labels ----

std::vector<TLabelWare> LoadLabelWares(data::TShopStorage& storage, const std::vector<std::int32_t>& codes)
{
    std::vector<TLabelWare> out;
    // The result keeps the order of the codes and their repeats, so a code given twice yields two
    // labels.
    for (std::int32_t code : codes) {
        if (code <= 0)
            continue;
        const db::TDeskRows r = storage.OpenRecordSet("SELECT name, price, units FROM wares WHERE code = ?", {Variant(code)});
        if (r.Rows.empty())
            continue;
        TLabelWare w;
        w.code = code;
        w.name = Str(r.Rows[0][0]);
        w.price = rtl::Currency::FromDouble(Num(r.Rows[0][1]));
        w.units = Int(r.Rows[0][2]);
        // Only barcodes of the ware's own unit are considered, not those of other packings. The
        // query sets no order, so with several the database decides which comes first.
        const db::TDeskRows bc = storage.OpenRecordSet("SELECT BarCode FROM barcodes WHERE WareCode = ? AND UnitCode = ?",
                                                       {Variant(code), Variant(w.units)});
        if (!bc.Rows.empty())
            w.barcode = Str(bc.Rows[0][0]);
        out.push_back(std::move(w));
    }
    return out;
}

std::string ShopOrganisationName(const std::string& shopName, const std::string& organisationName)
{
    // Trimming comes before the test, so a name of blanks alone also falls back to the
    // organisation name.
    const std::string shop = rtl::text::Trim(shopName);
    return shop.empty() || shop == "<не задано>" ? rtl::text::Trim(organisationName) : shop;
}

std::unique_ptr<report::TPreparedReport> PrepareWareLabels(data::TShopStorage& storage,
                                                           const std::vector<TLabelWare>& wares,
                                                           const TLabelsReportOptions& options)
{
    // Must precede the ResolveTemplate calls, which name the built-in layouts.
    RegisterLayouts();
    // A missing closing slash is added, but an empty folder stays empty, which leaves the template
    // paths relative instead of starting at the root.
    const std::string folder = options.programFolder.empty() || options.programFolder.back() == '/'
                                   ? options.programFolder
                                   : options.programFolder + "/";
    report::TReportDataSources sources;
    std::vector<std::vector<Variant>> rows;
    // The values follow the order of the field names registered just below; a new field goes into
    // both lists at the same place.
    for (const TLabelWare& w : wares)
        rows.push_back({Variant(w.code), Variant(w.name), Variant(PriceText(w.price)), Variant(w.units),
                        Variant(w.barcode), Variant(options.organisation)});
    sources.Register("Wares", std::make_shared<report::TRowsReportData>(
                                  std::vector<std::string>{"code", "name", "price", "units", "barcode", "OrgName"},
                                  std::move(rows)));

    report::TResolvedTemplate labels =
        report::ResolveTemplate({folder + "Skladar/Reports/Labels.frf"}, kLabelsTemplate);
    report::TReportEngine labelsEngine(labels.tmpl, sources);
    // Of the three variables the built-in label layout mentions only OrgName; a template file from
    // the folder may use the others.
    labelsEngine.SetVariable("PrintBarcode", Variant(false));
    labelsEngine.SetVariable("OrgName", Variant(options.organisation));
    labelsEngine.SetVariable("MaxWareCodeLength", Variant(options.maxWareCodeLength));
    std::vector<report::TReportEngine*> parts{&labelsEngine};

    // Declared outside the branch because parts holds bare pointers: the price engine must live
    // until PrepareComposite has run.
    std::optional<report::TResolvedTemplate> price;
    std::unique_ptr<report::TReportEngine> priceEngine;
    if (options.withPriceList) {
        // The list does not depend on the wares passed in. A null price fails the condition, and a
        // ware without a known unit stays with an empty unit name.
        const db::TDeskRows list = storage.OpenRecordSet(
            "SELECT w.code, w.name, w.price, u.name AS UnitName FROM wares w LEFT JOIN UnitDict u ON u.code = w.units "
            "WHERE w.price > 0 ORDER BY w.code");
        std::vector<std::vector<Variant>> priceRows;
        for (const auto& v : list.Rows)
            priceRows.push_back({Variant(Int(v[0])), Variant(Str(v[1])),
                                 Variant(PriceText(rtl::Currency::FromDouble(Num(v[2])))), Variant(Str(v[3])),
                                 Variant(options.organisation)});
        sources.Register("Price", std::make_shared<report::TRowsReportData>(
                                      std::vector<std::string>{"code", "name", "price", "UnitName", "OrgName"},
                                      std::move(priceRows)));
        price = report::ResolveTemplate({folder + "Skladar/Reports/Price.frf"}, kPriceTemplate);
        priceEngine = std::make_unique<report::TReportEngine>(price->tmpl, sources);
        priceEngine->SetVariable("OrgName", Variant(options.organisation));
        parts.push_back(priceEngine.get());
    }
    // The order of parts is the order of the output: labels first, then the price list.
    return report::TReportEngine::PrepareComposite(parts);
}

}  // namespace station
