/*
 * Turns wares into prepared reports: sheets of price labels, one label with a barcode, and a list
 * of a group's wares. Label rows come from a caller's data set, from the wares of chosen groups or
 * from the quantities dialog, whose final numbers are unrolled into one row per label. The
 * functions that prepare a report first register the built-in layouts, then pick a template, then
 * hand the engine rows or variables whose names must match the fields in the layout. Between calls
 * nothing is kept here but that registration, while the user's style choice and template folder
 * live in the registry.
 */
#include "warehouse/catalog/ware_labels.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "core/base/money/utils_money.h"
#include "data/report/common_functions.h"
#include "data/report/page_model.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_templates.h"
#include "data/report/report_xml.h"
#include "data/shop/shop_storage.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/registry.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/catalog/catalog_values_p.h"
#include "warehouse/catalog/ware_cat_logic.h"

namespace warehouse {
namespace {

using rtl::Variant;
namespace cv = catalog_values;

// Built-in layouts under names of their own: the station registers its
// "Labels" beside them in the same process.
constexpr const char* kBuiltinLabels = "SkladarLabels";
constexpr const char* kBuiltinLabels2 = "SkladarLabels2";
constexpr const char* kBuiltinLabelBZB2 = "SkladarLabelBZB2";
constexpr const char* kBuiltinWaresInGroup = "SkladarWaresInGroup";

// "первый": three labels across an A4 sheet.
constexpr char kLabelsXml[] = R"(<nr-report version="1" name="Labels" title="Ценники">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100" columns="3" column-gap="40"/>
  <data name="frds" source="frds" height="420" keep-together="1">
    <rect left="0" top="0" width="610" height="400"/>
    <text left="10" top="5" width="590" height="30" size="7" align="center" text="[OrgName]"/>
    <text left="10" top="40" width="590" height="90" size="9" bold="1" align="center" wrap="1" text="[PriceTag]"/>
    <text left="10" top="130" width="590" height="70" size="18" bold="1" align="center" text="[CenaStr] [PriceText]"/>
    <text left="10" top="200" width="300" height="30" size="6" text="[CountryCaption]"/>
    <text left="310" top="200" width="290" height="30" size="6" text="[Country]"/>
    <text left="10" top="235" width="300" height="30" size="6" text="Дата: [PrintDate]"/>
    <text left="310" top="235" width="290" height="30" size="6" text="код [code]"/>
    <text left="10" top="265" width="590" height="30" size="6" text="[GroupName]"/>
    <barcode name="Bar13" left="150" top="295" width="310" height="100" kind="ean13" expr="[Bar13]"/>
    <barcode name="Bar8" left="200" top="295" width="210" height="100" kind="ean8" expr="[Bar8]"/>
  </data>
</nr-report>)";

// "второй": four narrow labels across the sheet.
constexpr char kLabels2Xml[] = R"(<nr-report version="1" name="Labels2" title="Ценники">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100" columns="4" column-gap="30"/>
  <data name="frds" source="frds" height="330" keep-together="1">
    <rect left="0" top="0" width="450" height="310"/>
    <text left="5" top="5" width="440" height="30" size="6" align="center" text="[OrgName]"/>
    <text left="5" top="35" width="440" height="80" size="8" bold="1" align="center" wrap="1" text="[name]"/>
    <text left="5" top="115" width="440" height="60" size="14" bold="1" align="center" text="[CenaStr] [PriceText]"/>
    <text left="5" top="175" width="440" height="25" size="6" text="Код товара: [code]"/>
    <barcode name="Bar13" left="70" top="200" width="310" height="80" kind="ean13" expr="[Bar13]"/>
    <barcode name="Bar8" left="120" top="200" width="210" height="80" kind="ean8" expr="[Bar8]"/>
    <text left="5" top="280" width="440" height="25" size="6" text="Дата: [PrintDate]"/>
  </data>
</nr-report>)";

// Has a title band and no data band, so it prints one label and takes its fields from engine
// variables. PrepareSingleLabel has to set each name used here.
constexpr char kLabelBZB2Xml[] = R"(<nr-report version="1" name="LabelBZB2" title="Этикетка">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="420">
    <rect left="0" top="0" width="700" height="400"/>
    <text left="10" top="5" width="680" height="35" size="7" align="center" text="[OrgName]"/>
    <text left="10" top="45" width="680" height="90" size="9" bold="1" align="center" wrap="1" text="[Name]"/>
    <barcode name="Bar13" left="190" top="140" width="320" height="110" kind="ean13" expr="[Bar13]"/>
    <barcode name="Bar8" left="240" top="140" width="220" height="110" kind="ean8" expr="[Bar8]"/>
    <text left="10" top="260" width="680" height="70" size="16" bold="1" align="center" text="Цена: [PriceText]"/>
    <text left="10" top="340" width="680" height="40" size="7" text="Код товара: [Code]"/>
  </band>
</nr-report>)";

// The five columns add up to 200 + 900 + 250 + 200 + 300 = 1850, which is the page width of 2100
// less the margins of 150 and 100. Widening one column means narrowing another. The highlights
// shade the even lines.
constexpr char kWaresInGroupXml[] = R"(<nr-report version="1" name="WaresInGroup" title="Группа товаров">
  <page width="2100" height="2970" left="150" top="100" right="100" bottom="100"/>
  <band kind="title" height="80">
    <text left="0" top="0" width="1850" height="70" size="11" bold="1" align="center" wrap="1" text="Товары в группе [ParentsGName][GroupName]"/>
  </band>
  <band kind="column-header" height="50">
    <text left="0" top="0" width="200" height="50" size="9" bold="1" frame="ltrb" text="Код"/>
    <text left="200" top="0" width="900" height="50" size="9" bold="1" frame="ltrb" text="Наименование"/>
    <text left="1100" top="0" width="250" height="50" size="9" bold="1" frame="ltrb" text="Цена"/>
    <text left="1350" top="0" width="200" height="50" size="9" bold="1" frame="ltrb" text="Остаток"/>
    <text left="1550" top="0" width="300" height="50" size="9" bold="1" frame="ltrb" text="Штрих-код"/>
  </band>
  <data name="frDSWares" source="frDSWares" height="45" stretch="1">
    <text left="0" top="0" width="200" height="45" size="9" frame="ltrb" text="[code]"><highlight condition="LINE % 2 == 0" fill="#F0F0F0"/></text>
    <text left="200" top="0" width="900" height="45" size="9" frame="ltrb" wrap="1" stretch="1" text="[name]"><highlight condition="LINE % 2 == 0" fill="#F0F0F0"/></text>
    <text left="1100" top="0" width="250" height="45" size="9" frame="ltrb" align="right" text="[PriceText]"><highlight condition="LINE % 2 == 0" fill="#F0F0F0"/></text>
    <text left="1350" top="0" width="200" height="45" size="9" frame="ltrb" align="right" text="[Qty]"><highlight condition="LINE % 2 == 0" fill="#F0F0F0"/></text>
    <text left="1550" top="0" width="300" height="45" size="9" frame="ltrb" text="[BarcodeText]"><highlight condition="LINE % 2 == 0" fill="#F0F0F0"/></text>
  </data>
  <band kind="page-footer" height="50">
    <text left="0" top="0" width="900" height="45" size="8" text="Торговый объект: [StationName]"/>
    <text left="1450" top="0" width="400" height="45" size="8" align="right" text="стр. [PAGE]"/>
  </band>
</nr-report>)";

// Has to run before a built-in layout is resolved by name, so each function that prepares a report
// calls it first.
void RegisterLabelLayouts()
{
    // A static local is initialised once per process, also when threads arrive together, so later
    // calls register nothing again. If a registration throws, the initialisation does not count as
    // done and the next call tries again.
    static const bool once = [] {
        report::RegisterBuiltinTemplate(kBuiltinLabels, kLabelsXml);
        report::RegisterBuiltinTemplate(kBuiltinLabels2, kLabels2Xml);
        report::RegisterBuiltinTemplate(kBuiltinLabelBZB2, kLabelBZB2Xml);
        report::RegisterBuiltinTemplate(kBuiltinWaresInGroup, kWaresInGroupXml);
        return true;
    }();
    (void)once;
}

std::string LabelsTemplateFile(const std::string& programFolder, const char* name)
{
    // The slash is added only where it is missing: "/opt/app" and "/opt/app/" both give
    // "/opt/app/Skladar/Reports/Labels.frf". An empty program folder stays empty and gives a path
    // relative to the current directory.
    std::string folder = programFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + "Skladar/Reports/" + name + ".frf";
}

std::string LabelsPriceText(rtl::Currency price) { return core::utils::CurrStr(price, false); }

std::int32_t LabelsMaxWareCodeLength(data::TShopStorage& storage)
{
    const Variant v = storage.SelectValue("SELECT max_ware_code_length FROM TradeConfig");
    return cv::Absent(v) ? 5 : rtl::VarToInt(v);
}

// The first barcode of the ware for its own unit; empty when none.
std::string LabelsUnitBarcode(data::TShopStorage& storage, std::int32_t code)
{
    // The join on w.Units leaves out barcodes of the ware's other units, such as that of a box
    // when the ware is sold by the piece. No order is asked for, so the database decides which of
    // several comes first.
    const db::TDeskRows rows = storage.OpenRecordSet(
        "SELECT b.BarCode FROM BarCodes b JOIN Wares w ON w.Code = b.WareCode AND b.UnitCode = w.Units "
        "WHERE b.WareCode = ?",
        {Variant(code)});
    return rows.Rows.empty() ? std::string() : cv::Text(rows.Rows.front()[0]);
}

// The two views: the barcode's (EAN-8 when it has 8 characters) or, for a
// ware without one, the shop barcode of its code.
void LabelsBarcodeViews(const std::string& barcode, std::int32_t code, std::int32_t width, bool print, std::string& bar8,
                        std::string& bar13)
{
    // Both views are cleared first so that at most one ends up filled. The layouts place the two
    // barcodes over each other, and an empty one leaves the room to the other.
    bar8.clear();
    bar13.clear();
    if (!print)
        return;
    // An 8-character barcode goes to bar8, and one of any other length to bar13. With no barcode
    // and code 17, MakeShopBarcode(17, width) supplies the text. With no barcode and a negative
    // code the text stays empty, and so do both views.
    const std::string shown = barcode.empty() && code >= 0 ? report::MakeShopBarcode(code, width) : barcode;
    (shown.size() == 8 ? bar8 : bar13) = shown;
}

std::string LabelsWareProp(data::TShopStorage& storage, std::int32_t code, const std::string& prop)
{
    // The LEFT JOIN keeps the row of a property whose value code has no match in WARE_PROP_VALUES;
    // its value is then null.
    const db::TDeskRows rows = storage.OpenRecordSet(
        "SELECT v.prop_value FROM WareProps p JOIN PropsForWares f ON f.Code = p.PropCode LEFT JOIN "
        "WARE_PROP_VALUES v ON v.code = p.prop_value_code WHERE p.WareCode = ? AND f.Name = ?",
        {Variant(code), Variant(prop)});
    return rows.Rows.empty() ? std::string() : rtl::text::Trim(cv::Text(rows.Rows.front()[0]));
}

std::string LabelsGroupName(data::TShopStorage& storage, std::int32_t code)
{
    const db::TDeskRows rows = storage.OpenRecordSet(
        "SELECT g.GroupName FROM WareGroups g JOIN Wares w ON w.GroupCode = g.GroupCode WHERE w.Code = ?",
        {Variant(code)});
    return rows.Rows.empty() ? std::string() : cv::Text(rows.Rows.front()[0]);
}

// These names are matched against PropsForWares.Name and also serve as keys of props_, so they
// must be spelled as the database stores them.
constexpr const char* kPriceTagProp = "Ценник";
// The caption printed beside the country is a separate literal in PrepareLabels; changing this
// name does not change the printed words.
constexpr const char* kCountryProp = "Страна-производитель";

// What every label reads of its ware: a few labels ask ware by ware; a
// sheet of many reads each kind once for all wares (one statement each in
// place of four per label).
class TLabelsLookups {
public:
    // Chooses the way of reading once, for the life of the object. In bulk mode all three maps are
    // filled here and the getters no longer touch the database.
    TLabelsLookups(data::TShopStorage& storage, const std::vector<TLabelSourceRow>& rows) : storage_(storage)
    {
        // A set, because the rows hold one entry per label: 200 labels of the same ware count as
        // one code and do not start the bulk reading.
        std::set<std::int32_t> codes;
        for (const TLabelSourceRow& r : rows)
            codes.insert(r.code);
        // With 50 different wares the getters still query ware by ware; the 51st switches to bulk.
        bulk_ = codes.size() > kBulkFrom;
        if (!bulk_)
            return;
        // The conditions are those of LabelsUnitBarcode without the ware filter, so both modes
        // look at the same barcodes. Keep the two statements in step.
        for (const auto& r : storage.OpenRecordSet("SELECT b.WareCode, b.BarCode FROM BarCodes b JOIN Wares w ON "
                                                   "w.Code = b.WareCode AND b.UnitCode = w.Units").Rows)
            barcodes_.emplace(cv::Int(r[0]), cv::Text(r[1]));  // the first one read stays
        // One statement fetches both properties, so the key needs the property name beside the
        // ware code. The values are trimmed as in LabelsWareProp, and a repeated pair keeps its
        // first value.
        for (const auto& r : storage.OpenRecordSet(
                                        "SELECT p.WareCode, f.Name, v.prop_value FROM WareProps p JOIN PropsForWares f "
                                        "ON f.Code = p.PropCode LEFT JOIN WARE_PROP_VALUES v ON v.code = "
                                        "p.prop_value_code WHERE f.Name = ? OR f.Name = ?",
                                        {Variant(kPriceTagProp), Variant(kCountryProp)})
                                 .Rows)
            props_.emplace(std::make_pair(cv::Int(r[0]), cv::Text(r[1])), rtl::text::Trim(cv::Text(r[2])));
        // An inner join: a ware whose group does not exist gets no entry, and GroupName then
        // answers with an empty text, as LabelsGroupName does.
        for (const auto& r : storage.OpenRecordSet("SELECT w.Code, g.GroupName FROM Wares w JOIN WareGroups g ON "
                                                   "g.GroupCode = w.GroupCode").Rows)
            groups_.emplace(cv::Int(r[0]), cv::Text(r[1]));
    }
    std::string Barcode(std::int32_t code)
    {
        // Outside bulk mode nothing is remembered, so a ware with several labels is queried again
        // for each of them.
        if (!bulk_)
            return LabelsUnitBarcode(storage_, code);
        // Uses find and not operator[], which would add an empty entry for every ware without a
        // barcode.
        const auto it = barcodes_.find(code);
        return it == barcodes_.end() ? std::string() : it->second;
    }
    std::string Prop(std::int32_t code, const std::string& name)
    {
        if (!bulk_)
            return LabelsWareProp(storage_, code, name);
        const auto it = props_.find({code, name});
        return it == props_.end() ? std::string() : it->second;
    }
    std::string GroupName(std::int32_t code)
    {
        if (!bulk_)
            return LabelsGroupName(storage_, code);
        const auto it = groups_.find(code);
        return it == groups_.end() ? std::string() : it->second;
    }

private:
    static constexpr std::size_t kBulkFrom = 50;
    // Only a reference is held, so the storage has to outlive this object.
    data::TShopStorage& storage_;
    bool bulk_ = false;
    std::map<std::int32_t, std::string> barcodes_;
    std::map<std::pair<std::int32_t, std::string>, std::string> props_;
    std::map<std::int32_t, std::string> groups_;
};

// The common last step of the label sheets. The variables are set before PrepareComposite, which
// does the actual run; the engine is a local, so the pointer to it is good only within this call.
std::unique_ptr<report::TPreparedReport> LabelsRun(const report::TReportTemplate& tmpl,
                                                   report::TReportDataSources& sources, const TLabelsPrintContext& c,
                                                   bool printBarcode)
{
    report::TReportEngine engine(tmpl, sources);
    engine.SetVariable("PrintBarcode", Variant(printBarcode));
    engine.SetVariable("OrgName", Variant(c.orgName));
    // The same organisation name under a second, field-like name, so a template file may refer to
    // it either way.
    engine.SetVariable("DATA.TBLTRADECONFIG.\"ORGNAME\"", Variant(c.orgName));
    engine.SetNow(c.today);
    std::vector<report::TReportEngine*> parts{&engine};
    return report::TReportEngine::PrepareComposite(parts);
}

}  // namespace

std::vector<TLabelSourceRow> CopyLabelRows(db::TDataSet& dataSet, const std::string& codeField,
                                           const std::string& nameField, const std::string& priceField,
                                           const std::string& quantityField)
{
    std::vector<TLabelSourceRow> out;
    // The loop below moves the cursor, so the position is saved before the first move.
    const db::TBookmark position = dataSet.GetBookmark();
    // Visible controls bound to the data set should not follow the scan row by row. Every way out
    // after this line has to enable them again.
    dataSet.DisableControls();
    try {
        for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
            TLabelSourceRow r;
            r.code = dataSet.FieldByName(codeField).AsInteger();
            r.name = dataSet.FieldByName(nameField).AsString();
            r.price = rtl::Currency::FromDouble(dataSet.FieldByName(priceField).AsFloat());
            r.quantity = dataSet.FieldByName(quantityField).AsInteger();
            out.push_back(r);
        }
    } catch (...) {
        // The cursor goes back before the controls are enabled, so they come alive on the row the
        // user had selected. The normal path below keeps the same order; a change to one belongs
        // in the other too.
        if (dataSet.BookmarkValid(position))
            dataSet.GotoBookmark(position);
        dataSet.EnableControls();
        // A bare throw passes on the original exception with its own type.
        throw;
    }
    // The bookmark is checked first, since it may not point to a row, for instance when the data
    // set is empty.
    if (dataSet.BookmarkValid(position))
        dataSet.GotoBookmark(position);
    dataSet.EnableControls();
    return out;
}

// ---- the quantities dialog ----

std::vector<TLabelConfigRow> LabelConfigRows(data::TShopStorage& storage, const std::vector<TLabelSourceRow>& rows)
{
    std::vector<TLabelConfigRow> out;
    for (const TLabelSourceRow& r : rows) {
        TLabelConfigRow c;
        c.code = r.code;
        c.name = r.name;
        c.price = r.price;
        c.quantity = r.quantity;
        // Stock can be fractional while labels are whole: 2.7 becomes 2 and 0.4 becomes 0. The
        // latter then counts as no stock in RecalcFinalQuantity.
        c.curQuantity = static_cast<std::int32_t>(std::trunc(storage.GetCurrentQuantity(r.code)));
        // The starting number is the one RecalcFinalQuantity gives with both of its options off.
        c.finalQuantity = r.quantity;
        out.push_back(c);
    }
    return out;
}

// Works from quantity and curQuantity, not from the previous result, so it can be called after
// each change in the dialog. The exception is an item outside the list, which leaves finalQuantity
// alone.
void RecalcFinalQuantity(std::vector<TLabelConfigRow>& rows, bool setQty, int item, bool setZeroQty)
{
    for (TLabelConfigRow& r : rows) {
        // With quantity 4 and stock 7, item 0 gives 4, item 1 gives 7 and item 2 gives 11. From
        // item 3 on the number is fixed: item 3 gives 1 and item 12 gives 10.
        if (setQty && r.curQuantity > 0) {
            if (item == 0)
                r.finalQuantity = r.quantity;
            else if (item == 1)
                r.finalQuantity = r.curQuantity;
            else if (item == 2)
                r.finalQuantity = r.quantity + r.curQuantity;
            else if (item >= 3 && item < kSetQtyItemCount)
                r.finalQuantity = item - 2;
            // No item chosen yet: the number stays as it was.
        } else {
            // Also reached with setQty on when the ware has no positive stock; the chosen item is
            // then ignored.
            r.finalQuantity = r.quantity;
        }
        // Comes last because it overrides whatever was chosen above. A zero price is enough by
        // itself, even with stock at hand.
        if (setZeroQty && (r.curQuantity == 0 || r.price == rtl::Currency()))
            r.finalQuantity = 0;
    }
}

// A row with finalQuantity 3 becomes three equal rows, and one with 0 or less disappears. The
// copied quantity is the one from the operation, not the number of labels.
std::vector<TLabelSourceRow> LabelsFromConfig(const std::vector<TLabelConfigRow>& rows)
{
    std::vector<TLabelSourceRow> out;
    for (const TLabelConfigRow& r : rows)
        for (std::int32_t i = 0; i < r.finalQuantity; ++i)
            out.push_back({r.code, r.name, r.price, r.quantity});
    return out;
}

// ---- the style window's settings ----

TLabelStyleChoice ReadLabelStyle(os::TRegistry& registry)
{
    TLabelStyleChoice c;
    // The values go into c one after another, so those read before an exception are kept and the
    // rest stay at their defaults.
    try {
        if (!registry.OpenKey(kSkladarUserKey, true))
            return c;
        if (registry.ValueExists("CatLabelsStyle.GroupAndSubgroups"))
            c.groupAndSubgroups = registry.ReadInteger("CatLabelsStyle.GroupAndSubgroups") != 0;
        if (registry.ValueExists("CatLabelsStyle.LabelStyle")) {
            const int style = registry.ReadInteger("CatLabelsStyle.LabelStyle");
            // A stored number outside 0 to 2, such as 3 or -1, falls back to the first style, so
            // callers get an index that the style window has.
            c.labelStyle = style >= 0 && style <= 2 ? style : 0;
        }
        // WriteLabelStyle uses this very spelling, with the second capital A. Change both together
        // or not at all, or choices already stored may no longer be found.
        if (registry.ValueExists("CatLAbelsStyle.Barcodes"))
            c.barcodes = registry.ReadInteger("CatLAbelsStyle.Barcodes") != 0;
    } catch (const std::exception&) {
        // A value of another type is no stored choice.
    }
    return c;
}

// When the key does not open, the choice is dropped without an error. The style is written
// unchecked, as ReadLabelStyle does the range check.
void WriteLabelStyle(os::TRegistry& registry, const TLabelStyleChoice& choice)
{
    if (!registry.OpenKey(kSkladarUserKey, true))
        return;
    registry.WriteInteger("CatLabelsStyle.GroupAndSubgroups", choice.groupAndSubgroups ? 1 : 0);
    registry.WriteInteger("CatLabelsStyle.LabelStyle", choice.labelStyle);
    registry.WriteInteger("CatLAbelsStyle.Barcodes", choice.barcodes ? 1 : 0);
}

std::string ReadUserPriceTagDir(os::TRegistry& registry)
{
    // The value can only be asked for once its key is open, so the order of the two tests matters.
    // Unlike ReadLabelStyle, this function lets an exception from the registry reach the caller.
    if (!registry.OpenKey(kSkladarUserKey, true) || !registry.ValueExists("Reports.UserPriceTag.InitialDir"))
        return {};
    return registry.ReadString("Reports.UserPriceTag.InitialDir");
}

void WriteUserPriceTagDir(os::TRegistry& registry, const std::string& folder)
{
    if (registry.OpenKey(kSkladarUserKey, true))
        registry.WriteString("Reports.UserPriceTag.InitialDir", folder);
}

// ---- the catalogue's rows ----

std::vector<TLabelSourceRow> GroupLabelRows(data::TShopStorage& storage, const std::vector<std::int32_t>& groups,
                                            TWareActivity activity)
{
    std::string sql = "SELECT Code, Name, Price FROM Wares WHERE GroupCode = ?";
    // A null Is_Disabled counts as active, so such a ware appears here and not among the inactive
    // ones. Any other activity adds no condition and takes both kinds.
    if (activity == TWareActivity::OnlyActive)
        sql += " AND (Is_Disabled = 0 OR Is_Disabled IS NULL)";
    else if (activity == TWareActivity::OnlyInactive)
        sql += " AND Is_Disabled = 1";
    // Added last, since the activity condition has to stand inside the WHERE clause. Wares are
    // sorted within a group, while the groups keep the caller's order; a group given twice yields
    // its wares twice.
    sql += " ORDER BY Code";
    std::vector<TLabelSourceRow> out;
    for (std::int32_t g : groups)
        for (const auto& r : storage.OpenRecordSet(sql, {Variant(g)}).Rows) {
            // Only a missing price drops the ware; a price of zero still gets its label.
            if (cv::Absent(r[2]))
                continue;
            // The quantity of 0 does not suppress the label: PrepareLabels prints one label per
            // row and passes quantity on as a mere field.
            out.push_back({cv::Int(r[0]), cv::Text(r[1]), rtl::Currency::FromDouble(rtl::VarToDouble(r[2])), 0});
        }
    return out;
}

std::vector<TLabelSourceRow> WareLabelRows(std::int32_t code, const std::string& name, rtl::Currency price, int count)
{
    std::vector<TLabelSourceRow> out;
    for (int i = 0; i < count; ++i)
        out.push_back({code, name, price, 0});
    return out;
}

// Zero and negative numbers pass through here; WareLabelRows then makes no rows of them.
int LabelsCount(const std::string& text) { return rtl::StrToInt(text); }

// ---- printing ----

std::unique_ptr<report::TPreparedReport> PrepareLabels(const TLabelsPrintContext& context,
                                                       const std::vector<TLabelSourceRow>& rows, int style,
                                                       bool printBarcodes, const std::string& userTemplate)
{
    RegisterLabelLayouts();
    // Dereferenced without a check, so the caller must have set storage.
    data::TShopStorage& storage = *context.storage;
    std::optional<report::TReportTemplate> tmpl;
    if (style == 2) {
        // The user's own file: no built-in layout stands in for it.
        report::TTemplateReadResult read = report::ReadTemplateFile(userTemplate);
        // The caller has to expect a null result. The file is read before any query, so a failed
        // read costs no database work.
        if (read.status != report::TTemplateReadStatus::Ok)
            return nullptr;
        tmpl = std::move(read.tmpl);
        // Overrides the caller's choice for a file of the user's own: the barcode fields are
        // filled, and CenaStr is therefore empty in every row.
        printBarcodes = true;
    } else {
        // Any style other than 1 and 2 ends up with the first layout.
        const bool second = style == 1;
        tmpl = report::ResolveTemplate({LabelsTemplateFile(context.programFolder, second ? "Labels2" : "Labels")},
                                       second ? kBuiltinLabels2 : kBuiltinLabels)
                   .tmpl;
    }
    const std::int32_t width = LabelsMaxWareCodeLength(storage);
    const std::string date = rtl::FormatDateTime("dd.mm.yyyy", context.today);
    // Built from the full list of rows, because the number of different wares decides how it
    // reads.
    TLabelsLookups lookups(storage, rows);
    std::vector<std::vector<Variant>> data;
    for (const TLabelSourceRow& r : rows) {
        const std::string barcode = lookups.Barcode(r.code);
        std::string bar8, bar13;
        // The plain "barcode" field stays empty for a ware without one, even when a view receives
        // the shop barcode made from its code.
        LabelsBarcodeViews(barcode, r.code, width, printBarcodes, bar8, bar13);
        const std::string priceTag = lookups.Prop(r.code, kPriceTagProp);
        const std::string country = lookups.Prop(r.code, kCountryProp);
        // The values are matched to the column names below by position alone, so a new field must
        // go into both lists at the same place. "Цена:" appears only without barcodes, the price
        // tag text falls back to the ware's name, and the country caption is left out when there
        // is no country.
        data.push_back({Variant(r.code), Variant(r.name), Variant(LabelsPriceText(r.price)), Variant(barcode),
                        Variant(bar8), Variant(bar13), Variant(printBarcodes ? "" : "Цена:"),
                        Variant(priceTag.empty() ? r.name : priceTag),
                        Variant(country.empty() ? "" : "Страна-производитель"), Variant(country),
                        Variant(lookups.GroupName(r.code)), Variant(context.orgName), Variant(date),
                        Variant(width), Variant(r.quantity)});
    }
    report::TReportDataSources sources;
    // "frds" is the source named by the data bands of both built-in label layouts; under another
    // name their rows would not be found.
    sources.Register("frds", std::make_shared<report::TRowsReportData>(
                                 std::vector<std::string>{"code", "name", "PriceText", "barcode", "Bar8", "Bar13",
                                                          "CenaStr", "PriceTag", "CountryCaption", "Country",
                                                          "GroupName", "OrgName", "PrintDate", "MaxWareCodeLength",
                                                          "quantity"},
                                 std::move(data)));
    // A one-row source that neither built-in label layout reads; it offers the code length to
    // template files.
    sources.Register("frmtBCCfg", std::make_shared<report::TRowsReportData>(
                                      std::vector<std::string>{"MaxWareCodeLength"},
                                      std::vector<std::vector<Variant>>{{Variant(width)}}));
    return LabelsRun(*tmpl, sources, context, printBarcodes);
}

std::string SingleLabelBarcode(data::TShopStorage& storage, const TSingleLabelWare& ware)
{
    // When the list shows barcodes, its empty text is taken as the answer and no query is made.
    // PrepareSingleLabel then does a look-up of its own.
    if (!ware.listBarcode.empty() || ware.showBarcodesChecked)
        return ware.listBarcode;
    return LabelsUnitBarcode(storage, ware.code);
}

std::unique_ptr<report::TPreparedReport> PrepareSingleLabel(const TLabelsPrintContext& context,
                                                            const TSingleLabelWare& ware)
{
    RegisterLabelLayouts();
    data::TShopStorage& storage = *context.storage;
    std::string barcode = SingleLabelBarcode(storage, ware);
    // The label's own look-up: the first barcode of the ware's unit that
    // is not empty and has at most 13 characters.
    if (barcode.empty() || barcode.size() > 13) {
        // Sorted by the barcode text, so the pick among several is the same at each printing.
        const db::TDeskRows rows = storage.OpenRecordSet(
            "SELECT b.BarCode FROM BarCodes b JOIN Wares w ON w.Code = b.WareCode AND b.UnitCode = w.Units "
            "WHERE b.WareCode = ? ORDER BY b.BarCode",
            {Variant(ware.code)});
        // Drops a barcode that was too long; if no row below fits, the label gets the shop barcode
        // made from the ware's code.
        barcode.clear();
        for (const auto& r : rows.Rows) {
            // Trimmed before it is measured, so a 13-character barcode padded with spaces still
            // fits.
            const std::string b = rtl::text::Trim(cv::Text(r[0]));
            if (!b.empty() && b.size() <= 13) {
                barcode = b;
                break;
            }
        }
    }
    std::string bar8, bar13;
    // The single label has no option to leave out the barcode, hence the fixed true.
    LabelsBarcodeViews(barcode, ware.code, LabelsMaxWareCodeLength(storage), true, bar8, bar13);
    const report::TResolvedTemplate tmpl =
        report::ResolveTemplate({LabelsTemplateFile(context.programFolder, "LabelBZB2")}, kBuiltinLabelBZB2);
    // Stays empty, as the built-in layout reads nothing but variables.
    report::TReportDataSources sources;
    report::TReportEngine engine(tmpl.tmpl, sources);
    engine.SetVariable("OrgName", Variant(context.orgName));
    engine.SetVariable("BarCode", Variant(barcode));
    engine.SetVariable("Bar8", Variant(bar8));
    engine.SetVariable("Bar13", Variant(bar13));
    engine.SetVariable("Name", Variant(ware.name));
    engine.SetVariable("Code", Variant(ware.code));
    // A ware without a price is formatted as zero; a caller that wants to refuse it has to do so
    // beforehand.
    engine.SetVariable("PriceText", Variant(LabelsPriceText(ware.price.value_or(rtl::Currency()))));
    engine.SetNow(context.today);
    std::vector<report::TReportEngine*> parts{&engine};
    return report::TReportEngine::PrepareComposite(parts);
}

std::string GroupListBarcodeText(int bcType, const std::string& barcode)
{
    // Tested before the asterisk is added, so type 2 with an empty barcode gives "нет" and not a
    // lone "*". With type 2 and "4600001" the result is "*4600001", with type 1 just "4600001".
    if (bcType == 0 || barcode.empty())
        return "нет";
    return bcType == 2 ? "*" + barcode : barcode;
}

// Works from the caller's rows alone and makes no query, so context.storage is not used here.
std::unique_ptr<report::TPreparedReport> PrepareGroupList(const TLabelsPrintContext& context,
                                                          const std::string& parentsPath, const std::string& groupName,
                                                          const std::vector<TGroupListRow>& rows)
{
    RegisterLabelLayouts();
    std::vector<std::vector<Variant>> data;
    // The format shows at most three decimals and no trailing zeros, so a quantity of 3.000 prints
    // as 3. The order of the values has to match the column names given to the source below.
    for (const TGroupListRow& r : rows)
        data.push_back({Variant(r.code), Variant(r.name), Variant(LabelsPriceText(r.price)),
                        Variant(rtl::FormatFloat("0.###", r.qty)), Variant(GroupListBarcodeText(r.bcType, r.barcode))});
    report::TReportDataSources sources;
    sources.Register("frDSWares", std::make_shared<report::TRowsReportData>(
                                      std::vector<std::string>{"code", "name", "PriceText", "Qty", "BarcodeText"},
                                      std::move(data)));
    const report::TResolvedTemplate tmpl =
        report::ResolveTemplate({LabelsTemplateFile(context.programFolder, "WaresInGroup")}, kBuiltinWaresInGroup);
    report::TReportEngine engine(tmpl.tmpl, sources);
    // The built-in heading prints this text and GroupName with nothing between them, so the path
    // must bring its own separator at the end: "Напитки/" and "Соки" give "Напитки/Соки".
    engine.SetVariable("ParentsGName", Variant(parentsPath));
    engine.SetVariable("GroupName", Variant(groupName));
    engine.SetVariable("StationName", Variant(context.stationName));
    // Not printed by the built-in list; set so that a template file can use it.
    engine.SetVariable("OrgName", Variant(context.orgName));
    engine.SetNow(context.today);
    std::vector<report::TReportEngine*> parts{&engine};
    return report::TReportEngine::PrepareComposite(parts);
}

}  // namespace warehouse
