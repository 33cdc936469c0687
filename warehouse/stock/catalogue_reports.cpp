/*
 * Gathers the rows of the catalogue reports, hands them to the report engine and supplies the
 * built-in page layouts that print them. Data takes one path: a Gather function runs SQL through
 * ITradeStatements and copies the cells by column position into row structs, then a Register
 * function turns those into named data sets. RegisterCatalogueLayouts adds XML templates that find
 * the data by the same source and field names, so a renamed column or source has to change in both
 * places. Cells are read by index, so the order of a SELECT list and the r[n] beneath it must
 * change together.
 */
#include "warehouse/stock/catalogue_reports.h"

#include <algorithm>
#include <memory>
#include <set>
#include <tuple>

#include "data/report/report_templates.h"
#include "data/tradedb/trade_statements.h"
#include "devices/serial/app_utils.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse {

namespace {

using rtl::Variant;

// A cell counts as present only when it is neither Null nor Empty. The three readers below test
// this before converting, so an absent value becomes 0, 0.0 or an empty string. Rows therefore
// can't tell a missing number from a stored zero.
bool CrPresent(const Variant& v) { return !v.IsNull() && !v.IsEmpty(); }
std::int32_t CrInt(const Variant& v) { return CrPresent(v) ? rtl::VarToInt(v) : 0; }
double CrNum(const Variant& v) { return CrPresent(v) ? rtl::VarToDouble(v) : 0.0; }
std::string CrText(const Variant& v) { return CrPresent(v) ? rtl::VarToStr(v) : std::string(); }

// Turns typed rows into the untyped table of a report. The fill function must return its cells in
// the same order and number as the names, since they are paired by position and nothing here
// checks it. An empty row list still gives a data set with its column names.
template <typename Row, typename Fill>
std::shared_ptr<report::TRowsReportData> CrRows(std::vector<std::string> names, const std::vector<Row>& rows, Fill fill)
{
    std::vector<std::vector<Variant>> out;
    out.reserve(rows.size());
    for (const Row& r : rows) out.push_back(fill(r));
    return std::make_shared<report::TRowsReportData>(std::move(names), std::move(out));
}

}  // namespace

// Explains a refusal and doesn't test validity itself: the caller must already know the barcode is
// bad. The checksum message is reached by elimination, when the text is all digits and 8 or 13
// long, so a correct code passed here would get it too. For example "12A" gives the digits message
// whatever its length, and "12345" gives the length message with 5. An empty barcode passes the
// digit test and is reported with length 0.
std::string BarcodeError(const std::string& barcode)
{
    const bool digits = std::all_of(barcode.begin(), barcode.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) return "Не все цифры";
    if (barcode.size() == 8 || barcode.size() == 13) return "Неправильная контрольная сумма";
    return "Неправильная длина (" + std::to_string(barcode.size()) + ")";
}

// Reads groups and wares as two separate lists, each sorted by name. They are not joined here: the
// layout matches them on GroupCode when it prints. Wares with a NULL is_disabled count as enabled,
// and a ware without a known unit stays in the list with an empty unit.
TWareCatalogue GatherWareCatalogue(data::tradedb::ITradeStatements& db, bool mainStore,
                                   const std::function<std::string(std::int32_t)>& parentsGroupNames)
{
    TWareCatalogue c;
    for (const std::vector<Variant>& r :
         db.OpenRecordSet("SELECT GroupCode, GroupName, EcrSection, ParentGroupCode FROM WareGroups ORDER BY GroupName")
             .Rows) {
        // The initialiser follows the order of the struct's fields, which puts the three numbers
        // before the name, so the cells are taken as 0, 2, 3, 1. Reordering the fields of
        // TCatalogueGroup would silently swap the section and parent codes.
        TCatalogueGroup g{CrInt(r[0]), CrInt(r[2]), CrInt(r[3]), CrText(r[1]), {}};
        // A group that is its own parent is a top one, so its parents' name stays empty. The
        // callback may be unset, which leaves the name empty for the other groups too.
        if (g.groupCode != g.parentGroupCode && parentsGroupNames) g.parentsGname = parentsGroupNames(g.parentGroupCode);
        c.groups.push_back(std::move(g));
    }
    for (const std::vector<Variant>& r :
         db.OpenRecordSet("SELECT w.Code, w.HotKey, w.Name, w.Price, w.Amount AS ShopAmount, w.MainQty, u.Name AS Unit, "
                          "w.GroupCode FROM Wares w LEFT JOIN UnitDict u ON u.Code = w.Units "
                          "WHERE COALESCE(w.is_disabled, 0) = 0 ORDER BY w.Name")
             .Rows) {
        TCatalogueWare w;
        w.code = CrInt(r[0]);
        w.hotKey = CrInt(r[1]);
        w.name = CrText(r[2]);
        w.price = CrNum(r[3]);
        w.shopAmount = CrNum(r[4]);
        w.mainQty = CrNum(r[5]);
        w.unit = CrText(r[6]);
        w.groupCode = CrInt(r[7]);
        // Both stocks are kept, but the layout prints only this one, so mainStore decides which
        // quantity the reader sees as the remainder.
        w.amount = mainStore ? w.mainQty : w.shopAmount;
        c.wares.push_back(std::move(w));
    }
    return c;
}

// The groups are the master set and the wares the detail set of wareCatReport, linked by
// GroupCode. Both must therefore keep that column.
void TWareCatalogue::Register(report::TReportDataSources& s) const
{
    s.Register("frdsWareGroups",
               CrRows({"GroupCode", "GroupName", "EcrSection", "ParentGroupCode", "ParentsGname"}, groups,
                      [](const TCatalogueGroup& g) -> std::vector<Variant> {
                          return {Variant(g.groupCode), Variant(g.groupName), Variant(g.ecrSection),
                                  Variant(g.parentGroupCode), Variant(g.parentsGname)};
                      }));
    s.Register("frdsWaresByGroup",
               CrRows({"Code", "HotKey", "Name", "Price", "ShopAmount", "mainQty", "Unit", "Amount", "GroupCode"}, wares,
                      [](const TCatalogueWare& w) -> std::vector<Variant> {
                          return {Variant(w.code),      Variant(w.hotKey), Variant(w.name),
                                  Variant(w.price),     Variant(w.shopAmount), Variant(w.mainQty),
                                  Variant(w.unit),      Variant(w.amount), Variant(w.groupCode)};
                      }));
}

// Builds the query from optional parts, so the conditions have to be appended before ORDER BY.
// Wares with no price, or a price of zero or less, are left out whatever the arguments.
std::vector<TPriceListRow> GatherPriceList(data::tradedb::ITradeStatements& db, std::int32_t groupCode, bool mainStore,
                                           bool negativeRemaindersAllowed)
{
    std::string sql = "SELECT Code, Name, Price FROM Wares WHERE COALESCE(is_disabled, 0) = 0 AND Price IS NOT NULL "
                      "AND Price > 0";
    // With negative remainders allowed there is no stock condition at all, so wares at zero or
    // below are listed as well. Otherwise the stock of the chosen store must be above zero:
    // MainQty for the main store, Amount for the shop.
    if (!negativeRemaindersAllowed) sql += mainStore ? " AND MainQty > 0" : " AND Amount > 0";
    std::vector<Variant> params;
    // Any negative code means no group filter, while 0 is filtered as a real group code. The
    // marker and its parameter are added together so that their counts stay equal.
    if (groupCode >= 0) {
        sql += " AND GroupCode = ?";
        params.emplace_back(groupCode);
    }
    sql += " ORDER BY Name";
    std::vector<TPriceListRow> rows;
    for (const std::vector<Variant>& r : db.OpenRecordSet(sql, params).Rows)
        rows.push_back({CrInt(r[0]), CrText(r[1]), CrNum(r[2])});
    return rows;
}

// Checks the barcodes in code, not in SQL, and keeps the failures. The LEFT JOIN keeps a barcode
// whose ware doesn't exist, with an empty name, and wares marked disabled are included too.
std::vector<TBarcodeRow> GatherBadBarcodes(data::tradedb::ITradeStatements& db)
{
    std::vector<TBarcodeRow> rows;
    for (const std::vector<Variant>& r :
         db.OpenRecordSet("SELECT b.BarCode, b.WareCode, w.Name FROM Barcodes b LEFT JOIN Wares w ON w.Code = b.WareCode "
                          "ORDER BY b.WareCode, b.BarCode")
             .Rows) {
        const std::string code = CrText(r[0]);
        // Passing either check is enough, so BarcodeError gets only codes that both have refused,
        // as it requires.
        if (serial::IsValidEANCode(code) || serial::IsValidGTIN(code)) continue;
        rows.push_back({code, CrInt(r[1]), CrText(r[2]), BarcodeError(code)});
    }
    return rows;
}

// The LEFT JOIN gives a ware without barcodes one row with a NULL bc.WareCode, and the WHERE keeps
// just those rows. A ware with several barcodes is dropped entirely, so no ware is repeated
// because of the join. The barcode and error fields stay empty.
std::vector<TBarcodeRow> GatherWaresWithoutBarcodes(data::tradedb::ITradeStatements& db)
{
    std::vector<TBarcodeRow> rows;
    for (const std::vector<Variant>& r :
         db.OpenRecordSet("SELECT w.Code, w.Name FROM Wares w LEFT JOIN Barcodes bc ON bc.WareCode = w.Code "
                          "WHERE COALESCE(w.is_disabled, 0) = 0 AND bc.WareCode IS NULL ORDER BY w.Name")
             .Rows)
        rows.push_back({{}, CrInt(r[0]), CrText(r[1]), {}});
    return rows;
}

// Finds repeats by comparing neighbours, which works only because the query sorts by barcode
// first. Disabled wares are removed before the comparison, so a code shared by one enabled and one
// disabled ware is not reported.
std::vector<TBarcodeRow> GatherSameBarcodes(data::tradedb::ITradeStatements& db)
{
    std::vector<TBarcodeRow> all;
    for (const std::vector<Variant>& r :
         db.OpenRecordSet("SELECT bc.BarCode, w.Name, w.Code FROM Barcodes bc JOIN Wares w ON w.Code = bc.WareCode "
                          "WHERE COALESCE(w.is_disabled, 0) = 0 ORDER BY bc.BarCode, w.Name")
             .Rows)
        all.push_back({CrText(r[0]), CrInt(r[2]), CrText(r[1]), {}});
    std::vector<TBarcodeRow> rows;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Looking both ways keeps the first and last row of a run. For the codes A, B, B, C, row 1
        // matches its next, row 2 its previous, and rows 0 and 3 are left out. The index tests
        // come first so that neither end reads outside the list.
        const bool likePrevious = i > 0 && all[i - 1].barcode == all[i].barcode;
        const bool likeNext = i + 1 < all.size() && all[i + 1].barcode == all[i].barcode;
        if (likePrevious || likeNext) rows.push_back(all[i]);
    }
    return rows;
}

// Leaves out the wares for which the callback reports a discount; with no callback set, none are
// left out for that reason. The inner join also drops wares whose group doesn't exist.
std::vector<TNoDiscountRow> GatherWaresWithoutDiscounts(data::tradedb::ITradeStatements& db,
                                                        const std::function<bool(std::int32_t)>& hasDiscount)
{
    std::vector<TNoDiscountRow> rows;
    for (const std::vector<Variant>& r :
         db.OpenRecordSet("SELECT w.Code, w.Name, w.GroupCode, w.Price, g.ParentGroupCode AS PGcode, g.GroupName "
                          "FROM Wares w JOIN WareGroups g ON g.GroupCode = w.GroupCode "
                          "WHERE COALESCE(w.is_disabled, 0) = 0")
             .Rows) {
        TNoDiscountRow n;
        n.code = CrInt(r[0]);
        if (hasDiscount && hasDiscount(n.code)) continue;
        n.name = CrText(r[1]);
        n.groupCode = CrInt(r[2]);
        n.price = CrNum(r[3]);
        n.pgCode = CrInt(r[4]);
        n.groupName = CrText(r[5]);
        // The full name is filled only for a group below another one. For a top group, whose
        // parent code equals its own, it stays empty and groupName alone carries the name.
        if (n.groupCode != n.pgCode) n.fullGroupName = n.groupName;
        rows.push_back(std::move(n));
    }
    // The query has no ORDER BY, so the order comes from here. The layout starts a group header on
    // GroupName, and rows of one group must be adjacent or its header would be printed more than
    // once. The comparison is by bytes, not by the language's alphabet.
    std::stable_sort(rows.begin(), rows.end(), [](const TNoDiscountRow& a, const TNoDiscountRow& b) {
        return std::tie(a.groupName, a.name) < std::tie(b.groupName, b.name);
    });
    return rows;
}

// Lists all properties, whether or not any ware has them. The order by code matches that of
// GatherWareProps.
std::vector<TPropRow> GatherProps(data::tradedb::ITradeStatements& db)
{
    std::vector<TPropRow> rows;
    for (const std::vector<Variant>& r : db.OpenRecordSet("SELECT Code, Name FROM PropsForWares ORDER BY Code").Rows)
        rows.push_back({CrInt(r[0]), CrText(r[1])});
    return rows;
}

// Returns one row per ware and property value, for the chosen properties only. The inner joins
// drop a link whose ware, property or value record is missing.
std::vector<TWarePropRow> GatherWareProps(data::tradedb::ITradeStatements& db, const std::vector<std::int32_t>& props)
{
    std::vector<TWarePropRow> rows;
    // An empty choice must stop here, because the query would otherwise end in "IN ()", which
    // standard SQL doesn't accept.
    if (props.empty()) return rows;
    // One bound value per ticked property.
    std::string marks;
    std::vector<Variant> params;
    // For the properties 3 and 7 the text becomes "?, ?" and the parameters 3, 7. Only the markers
    // are joined into the SQL, never the values.
    for (std::int32_t p : props) {
        marks += marks.empty() ? "?" : ", ?";
        params.emplace_back(p);
    }
    for (const std::vector<Variant>& r :
         db.OpenRecordSet("SELECT w.Code AS WareCode, w.Name AS WareName, p.Code AS PropCode, p.Name AS PropName, "
                          "wpv.Prop_Value AS PropValue FROM WareProps wp JOIN Wares w ON w.Code = wp.WareCode "
                          "JOIN PropsForWares p ON p.Code = wp.PropCode "
                          "JOIN Ware_Prop_Values wpv ON wpv.Code = wp.Prop_Value_Code "
                          "WHERE COALESCE(w.is_disabled, 0) = 0 AND p.Code IN (" +
                              marks + ") ORDER BY p.Code, w.Name",
                          params)
             .Rows)
        rows.push_back({CrInt(r[0]), CrInt(r[2]), CrText(r[1]), CrText(r[3]), CrText(r[4])});
    return rows;
}

// Lists wares by scales table and position. A ware placed in two tables gives two rows, and one in
// no table gives none. As in GatherPriceList, a negative group code means no filter.
std::vector<TScalesPosRow> GatherWareScalesPos(data::tradedb::ITradeStatements& db, std::int32_t groupCode)
{
    std::string sql =
        "SELECT wsp.TableName, w.Code, w.Name, wspd.WareScalesPos FROM Wares w "
        "JOIN WaresScalesPosDetails wspd ON wspd.WareCode = w.Code JOIN WaresScalesPos wsp ON wsp.Id = wspd.TableId";
    std::vector<Variant> params;
    if (groupCode >= 0) {
        // The condition opens with WHERE because the base query has none. If a fixed condition is
        // ever added above, this must become AND.
        sql += " WHERE w.GroupCode = ?";
        params.emplace_back(groupCode);
    }
    sql += " ORDER BY wsp.TableName, wspd.WareScalesPos";
    std::vector<TScalesPosRow> rows;
    for (const std::vector<Variant>& r : db.OpenRecordSet(sql, params).Rows)
        rows.push_back({CrText(r[0]), CrInt(r[1]), CrInt(r[3]), CrText(r[2])});
    return rows;
}

void RegisterPriceList(report::TReportDataSources& s, const std::vector<TPriceListRow>& rows)
{
    s.Register("frxdsPriceList", CrRows({"wareCode", "wareName", "RetailPrice"}, rows, [](const TPriceListRow& r) {
                   return std::vector<Variant>{Variant(r.wareCode), Variant(r.wareName), Variant(r.retailPrice)};
               }));
}

// The three barcode reports share one row shape, but each layout reads its own source:
// frdsBadBarCodes, frdsNoBarcodes or frdsSameBarcodes. The caller must pass the name that belongs
// to its layout, or the layout won't find its rows.
void RegisterBarcodes(report::TReportDataSources& s, const std::string& name, const std::vector<TBarcodeRow>& rows)
{
    s.Register(name, CrRows({"BarCode", "WareCode", "WareName", "Err"}, rows, [](const TBarcodeRow& r) {
                   return std::vector<Variant>{Variant(r.barcode), Variant(r.wareCode), Variant(r.wareName),
                                               Variant(r.err)};
               }));
}

void RegisterNoDiscounts(report::TReportDataSources& s, const std::vector<TNoDiscountRow>& rows)
{
    s.Register("frdsNODisc",
               CrRows({"code", "name", "price", "discoPrice", "groupCode", "PGcode", "FullGroupName", "PGname",
                       "GroupName"},
                      rows, [](const TNoDiscountRow& r) {
                          // The null cell holds the place of discoPrice. Without it the later
                          // cells would shift one column to the left against the names above.
                          return std::vector<Variant>{Variant(r.code),          Variant(r.name),  Variant(r.price),
                                                      Variant::Null(),          Variant(r.groupCode),
                                                      Variant(r.pgCode),        Variant(r.fullGroupName),
                                                      Variant(r.pgName),        Variant(r.groupName)};
                      }));
}

// Registers a master and a detail set, linked by PropCode. A row whose property is missing from
// props has no master row to be printed under.
void RegisterWareProps(report::TReportDataSources& s, const std::vector<TPropRow>& props,
                       const std::vector<TWarePropRow>& rows)
{
    s.Register("frxdsProps", CrRows({"PropCode", "PropName"}, props, [](const TPropRow& p) {
                   return std::vector<Variant>{Variant(p.propCode), Variant(p.propName)};
               }));
    s.Register("frxdsWareProps",
               CrRows({"WareCode", "WareName", "PropCode", "PropName", "PropValue"}, rows, [](const TWarePropRow& r) {
                   return std::vector<Variant>{Variant(r.wareCode), Variant(r.wareName), Variant(r.propCode),
                                               Variant(r.propName), Variant(r.propValue)};
               }));
}

void RegisterWareScalesPos(report::TReportDataSources& s, const std::vector<TScalesPosRow>& rows)
{
    // The master list is drawn from the rows themselves, so a scales table without wares gets no
    // heading. Each name is taken once, in order of first appearance, which keeps the query's
    // sorting; a repeated name would give the master band the same table twice.
    std::vector<std::string> tables;
    for (const TScalesPosRow& r : rows)
        if (std::find(tables.begin(), tables.end(), r.tableName) == tables.end()) tables.push_back(r.tableName);
    s.Register("frxDBWareScalesPosTables", CrRows({"tblName"}, tables, [](const std::string& t) {
                   return std::vector<Variant>{Variant(t)};
               }));
    s.Register("mtWareScalesPos",
               CrRows({"tableName", "warecode", "WareName", "WarePos"}, rows, [](const TScalesPosRow& r) {
                   return std::vector<Variant>{Variant(r.tableName), Variant(r.wareCode), Variant(r.wareName),
                                               Variant(r.warePos)};
               }));
}

namespace {

// A list layout: a title, a master band (optional) and the rows of one
// source under a header of columns.
struct TCrColumn {
    const char* caption;
    const char* field;
    // In page units, where the sheet is 2100 wide with margins of 100 on both sides. The widths of
    // one layout should therefore add up to no more than 1900, as the built-in ones do exactly.
    int width;
    // Must not be a null pointer, since CrLayout reads its first character. An empty string means
    // the value is printed without a format, and a set one also aligns the column to the right.
    const char* format;
};

// Writes a report template as XML text. With a master source the detail block is nested inside the
// master's, and without one it stands alone. The texts go into the attributes unchanged, so any
// quote, ampersand or angle bracket in them must already be escaped by the caller.
std::string CrLayout(const char* name, const std::string& title, const std::string& masterSource,
                     const std::string& masterText, const std::string& source, const std::string& masterFields,
                     std::initializer_list<TCrColumn> columns, const std::string& groupField = {},
                     const std::string& groupText = {})
{
    auto text = [](int left, int width, int height, const std::string& t, const std::string& attrs) {
        return "<text left=\"" + std::to_string(left) + "\" top=\"0\" width=\"" + std::to_string(width) +
               "\" height=\"" + std::to_string(height) + "\" " + attrs + " text=\"" + t + "\"/>";
    };
    std::string header, row;
    int left = 0;
    // Header and row cells are built in one pass from the same left offset, so they line up. In
    // the catalogue layout the widths 150, 800, 150, 250, 250, 300 give the offsets 0, 150, 950,
    // 1100, 1350 and 1600, and end at 1900.
    for (const TCrColumn& c : columns) {
        header += text(left, c.width, 60, c.caption, "frame=\"ltrb\" align=\"center\" size=\"9\"");
        row += text(left, c.width, 50, std::string("[") + c.field + "]",
                    std::string("frame=\"ltrb\"") + (*c.format ? std::string(" align=\"right\" format=\"") + c.format + "\"" : ""));
        left += c.width;
    }
    std::string x = std::string("<nr-report version=\"1\" name=\"") + name + "\" title=\"" + title + "\">\n"
                    "<page width=\"2100\" height=\"2970\" left=\"100\" top=\"100\" right=\"100\" bottom=\"100\"/>\n"
                    "<band kind=\"title\" height=\"80\">" +
                    text(0, 1900, 60, title, "align=\"center\" bold=\"1\" size=\"12\"") + "</band>\n"
                    "<band kind=\"page-footer\" height=\"50\">" +
                    text(0, 1900, 50, "стр. [PAGE] из [TOTALPAGES]", "align=\"right\"") + "</band>\n";
    // In a master-fields pair the detail's field comes first and the master's second, as
    // "tableName=tblName" shows for the scales report.
    std::string detail = "<data name=\"Rows\" source=\"" + source + "\"" +
                         (masterFields.empty() ? "" : " master-fields=\"" + masterFields + "\"") +
                         " height=\"50\">\n<header height=\"60\">" + header + "</header>\n";
    // The header depends on the value of one field, so the source must arrive sorted by it.
    // GatherSameBarcodes and GatherWaresWithoutDiscounts both ensure that for their layouts.
    if (!groupField.empty())
        detail += "<group condition=\"" + groupField + "\"><header height=\"55\">" +
                  text(0, 1900, 55, groupText, "bold=\"1\"") + "</header></group>\n";
    detail += row + "\n</data>\n";
    if (masterSource.empty()) return x + detail + "</nr-report>";
    return x + "<data name=\"Master\" source=\"" + masterSource + "\" height=\"60\">" +
           text(0, 1900, 60, masterText, "bold=\"1\"") + "\n" + detail + "</data>\n</nr-report>";
}

}  // namespace

void RegisterCatalogueLayouts()
{
    // The initialiser of a local static runs once, even when several threads call at the same
    // time, so repeated calls don't register the templates again. If it throws, the next call
    // starts over from the first template.
    static const bool once = [] {
        report::RegisterBuiltinTemplate(
            "wareCatReport",
            CrLayout("wareCatReport", "Каталог товаров", "frdsWareGroups", "[ParentsGname][GroupName]",
                     "frdsWaresByGroup", "GroupCode=GroupCode",
                     {{"Код", "Code", 150, ""}, {"Наименование", "Name", 800, ""}, {"Ед.", "Unit", 150, ""},
                      {"Цена", "Price", 250, "0.00"}, {"Остаток", "Amount", 250, "0.000"},
                      {"Гор. клавиша", "HotKey", 300, ""}}));
        report::RegisterBuiltinTemplate(
            "frxPriceListReport", CrLayout("frxPriceListReport", "Прайс-лист", "", "", "frxdsPriceList", "",
                                           {{"Код", "wareCode", 200, ""},
                                            {"Наименование", "wareName", 1300, ""},
                                            {"Цена", "RetailPrice", 400, "0.00"}}));
        report::RegisterBuiltinTemplate(
            "rptBadBarCodes",
            CrLayout("rptBadBarCodes", "Товары с некорректными штрих-кодами", "", "", "frdsBadBarCodes", "",
                     {{"Код", "WareCode", 150, ""}, {"Наименование", "WareName", 800, ""},
                      {"Штрих-код", "BarCode", 450, ""}, {"Ошибка", "Err", 500, ""}}));
        report::RegisterBuiltinTemplate(
            "reportNoBarcodes", CrLayout("reportNoBarcodes", "Товары без штрих-кодов", "", "", "frdsNoBarcodes", "",
                                         {{"Код", "WareCode", 200, ""}, {"Наименование", "WareName", 1700, ""}}));
        // Grouping by BarCode prints the shared code as a heading above the wares that hold it.
        report::RegisterBuiltinTemplate(
            "reportSameBarcodes",
            CrLayout("reportSameBarcodes", "Товары с одинаковыми штрих-кодами", "", "", "frdsSameBarcodes", "",
                     {{"Штрих-код", "BarCode", 500, ""}, {"Код", "WareCode", 200, ""},
                      {"Наименование", "WareName", 1200, ""}},
                     "BarCode", "[BarCode]"));
        report::RegisterBuiltinTemplate(
            "noDiscReport", CrLayout("noDiscReport", "Товары без скидок", "", "", "frdsNODisc", "",
                                     {{"Код", "code", 200, ""}, {"Наименование", "name", 1300, ""},
                                      {"Цена", "price", 400, "0.00"}},
                                     "GroupName", "[GroupName]"));
        report::RegisterBuiltinTemplate(
            "frxWarePropsReport",
            CrLayout("frxWarePropsReport", "Свойства товаров", "frxdsProps", "[PropName]", "frxdsWareProps",
                     "PropCode=PropCode",
                     {{"Код", "WareCode", 200, ""}, {"Наименование", "WareName", 1000, ""},
                      {"Значение", "PropValue", 700, ""}}));
        // The field names are spelt as RegisterWareScalesPos registers them, including the
        // lower-case "warecode", which differs from the spelling in the other layouts.
        report::RegisterBuiltinTemplate(
            "frxWareScalesPos",
            CrLayout("frxWareScalesPos", "Позиции товаров в весах", "frxDBWareScalesPosTables", "[tblName]",
                     "mtWareScalesPos", "tableName=tblName",
                     {{"Позиция", "WarePos", 300, ""}, {"Код", "warecode", 300, ""},
                      {"Наименование", "WareName", 1300, ""}}));
        return true;
    }();
    (void)once;
}

}  // namespace warehouse
