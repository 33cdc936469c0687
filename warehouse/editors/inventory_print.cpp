/*
 * Builds the stock count's printed forms: report layouts put together from XML fragments, and the
 * tables and variables that fill them. PrepareInventoryPrint copies the editor's lines with
 * PrepareDataForReport, then, depending on the kind, filters, sorts or adds barcodes, turns the
 * rows into named tables and hands them to PrepareJournalReport. Layouts find their data by name,
 * so a source attribute or a field in brackets has to match a table, column or variable name built
 * here. RegisterInventoryReportLayouts publishes the layouts under the names InventoryPrintLayout
 * returns. The unknown-barcode report and InventoryListRows stand outside that path.
 */
#include "warehouse/editors/inventory_print.h"

#include <algorithm>

#include "data/report/report_templates.h"
#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/editors/ware_op_print.h"

namespace warehouse::editors {

namespace {

using rtl::Variant;

// %TITLE% is replaced once, when InvHeader builds a layout; the names in brackets are filled at
// print time from the variables PrepareInventoryPrint collects. InvLayoutXml searches for this
// opening band tag literally, so a change of its height has to be repeated there.
constexpr char kInvTitleBand[] = R"(  <band kind="title" height="170">
    <text left="0" top="0" width="1900" height="50" align="center" bold="1" text="[OrgName] [TradeObjName]"/>
    <text left="0" top="55" width="1900" height="50" align="center" bold="1" text="%TITLE% № [docNo]"/>
    <text left="0" top="110" width="1900" height="50" text="Дата/время: [createdAt]   Примечание: [notes]"/>
  </band>
)";

// This fragment leaves the root element open: InvSummary must follow it with the total and the
// closing tag. The cell widths 100+700+150+200+200+250+300 give 1900, the 2100 page less its two
// margins of 100.
constexpr char kInvDocumentLines[] = R"(  <data name="Lines" source="mtReportDetails" height="50">
    <text left="0" top="0" width="100" height="50" frame="ltrb" text="[recNo]"/>
    <text left="100" top="0" width="700" height="50" frame="ltrb" text="[wareName]"/>
    <text left="800" top="0" width="150" height="50" frame="ltrb" text="[measureName]"/>
    <text left="950" top="0" width="200" height="50" frame="ltrb" align="right" format="0.###" text="[newQuantity]"/>
    <text left="1150" top="0" width="200" height="50" frame="ltrb" align="right" format="0.###" text="[oldQuantity]"/>
    <text left="1350" top="0" width="250" height="50" frame="ltrb" align="right" format="0.00" text="[printPrice]"/>
    <text left="1600" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[printSum]"/>
  </data>
)";

// Closes the root element itself, so nothing may be appended after it. The new quantity cell has
// an empty text because it is filled in by hand. Heading and data cells are separate elements with
// the same left and width values, so a column has to be moved in both places.
constexpr char kInvBlankLines[] = R"(  <band kind="column-header" height="110">
    <text left="0" top="0" width="1900" height="50" text="Примечание: новое количество заполняется вручную"/>
    <text left="0" top="60" width="150" height="50" frame="ltrb" text="Код"/>
    <text left="150" top="60" width="550" height="50" frame="ltrb" text="Наименование"/>
    <text left="700" top="60" width="120" height="50" frame="ltrb" text="Ед. изм."/>
    <text left="820" top="60" width="380" height="50" frame="ltrb" text="ШК базовой ед. изм."/>
    <text left="1200" top="60" width="180" height="50" frame="ltrb" text="Старое кол-во"/>
    <text left="1380" top="60" width="180" height="50" frame="ltrb" text="Новое кол-во"/>
    <text left="1560" top="60" width="170" height="50" frame="ltrb" text="Цена"/>
    <text left="1730" top="60" width="170" height="50" frame="ltrb" text="Себестоимость"/>
  </band>
  <data name="Lines" source="mtReportDetails" height="50">
    <text left="0" top="0" width="150" height="50" frame="ltrb" text="[wareCode]"/>
    <text left="150" top="0" width="550" height="50" frame="ltrb" text="[wareName]"/>
    <text left="700" top="0" width="120" height="50" frame="ltrb" text="[measureName]"/>
    <text left="820" top="0" width="380" height="50" frame="ltrb" text="[barcodes]"/>
    <text left="1200" top="0" width="180" height="50" frame="ltrb" align="right" format="0.###" text="[oldQuantity]"/>
    <text left="1380" top="0" width="180" height="50" frame="ltrb" text=""/>
    <text left="1560" top="0" width="170" height="50" frame="ltrb" align="right" format="0.00" text="[retailPrice]"/>
    <text left="1730" top="0" width="170" height="50" frame="ltrb" align="right" format="0.00" text="[oldSelfPrice]"/>
  </data>
</nr-report>)";

// The shortest blank: it shows neither the old quantity nor prices, and its last cell is left
// empty. Like the full blank it closes the root element.
constexpr char kInvSimpleLines[] = R"(  <data name="Lines" source="mtReportDetails" height="50">
    <text left="0" top="0" width="200" height="50" frame="ltrb" text="[wareCode]"/>
    <text left="200" top="0" width="1000" height="50" frame="ltrb" text="[wareName]"/>
    <text left="1200" top="0" width="200" height="50" frame="ltrb" text="[measureName]"/>
    <text left="1400" top="0" width="500" height="50" frame="ltrb" text=""/>
  </data>
</nr-report>)";

// Two nested data bands: the outer one walks mtGroup, the inner one takes the mtReportDetails rows
// whose GroupCode equals that of the current group. Both tables therefore need a GroupCode column,
// and a row can appear under a heading only if its group is present in mtGroup.
constexpr char kInvGroupedLines[] = R"(  <data name="Groups" source="mtGroup" height="50">
    <text left="0" top="0" width="1900" height="50" bold="1" text="[Path]"/>
    <data name="Lines" source="mtReportDetails" master-fields="GroupCode=GroupCode" height="50">
      <text left="0" top="0" width="150" height="50" frame="ltrb" text="[wareCode]"/>
      <text left="150" top="0" width="550" height="50" frame="ltrb" text="[wareName]"/>
      <text left="700" top="0" width="120" height="50" frame="ltrb" text="[measureName]"/>
      <text left="820" top="0" width="380" height="50" frame="ltrb" text="[barcodes]"/>
      <text left="1200" top="0" width="180" height="50" frame="ltrb" align="right" format="0.###" text="[oldQuantity]"/>
      <text left="1380" top="0" width="180" height="50" frame="ltrb" text=""/>
      <text left="1560" top="0" width="170" height="50" frame="ltrb" align="right" format="0.00" text="[retailPrice]"/>
      <text left="1730" top="0" width="170" height="50" frame="ltrb" align="right" format="0.00" text="[oldSelfPrice]"/>
    </data>
  </data>
</nr-report>)";

// Surplus and shortage stand side by side, and InvRowsTable leaves at least one of the two at 0 in
// each row. That lets the summary add up each column separately instead of netting one against the
// other. The item heading is 900 wide to cover the four cells below it: 100+500+100+200.
constexpr char kInvForm19Lines[] = R"(  <band kind="column-header" height="50">
    <text left="0" top="0" width="900" height="50" frame="ltrb" text="Товар"/>
    <text left="900" top="0" width="500" height="50" frame="ltrb" align="center" text="Излишек"/>
    <text left="1400" top="0" width="500" height="50" frame="ltrb" align="center" text="Недостача"/>
  </band>
  <data name="Lines" source="mtReportDetails" height="50">
    <text left="0" top="0" width="100" height="50" frame="ltrb" text="[recNo]"/>
    <text left="100" top="0" width="500" height="50" frame="ltrb" text="[wareName]"/>
    <text left="600" top="0" width="100" height="50" frame="ltrb" text="[measureName]"/>
    <text left="700" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[printPrice]"/>
    <text left="900" top="0" width="200" height="50" frame="ltrb" align="right" format="0.###" text="[surplusQty]"/>
    <text left="1100" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[surplusSum]"/>
    <text left="1400" top="0" width="200" height="50" frame="ltrb" align="right" format="0.###" text="[shortageQty]"/>
    <text left="1600" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[shortageSum]"/>
  </data>
  <band kind="summary" height="60">
    <text left="0" top="0" width="900" height="50" bold="1" text="Итого:"/>
    <text left="1100" top="0" width="300" height="50" align="right" bold="1" format="0.00" text="[SUM(surplusSum)]"/>
    <text left="1600" top="0" width="300" height="50" align="right" bold="1" format="0.00" text="[SUM(shortageSum)]"/>
  </band>
</nr-report>)";

// A complete layout with its own title band, used without InvHeader because it needs none of the
// document's variables. The line number comes from the layout's LINE, not from a column of the
// table.
constexpr char kInvUnknownBarcodesXml[] = R"(<nr-report version="1" name="frUnknownBarCodes" title="Неизвестные штрих-коды">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="70">
    <text left="0" top="0" width="1900" height="60" align="center" bold="1" text="Неизвестные штрих-коды, принятые с ТСД"/>
  </band>
  <data name="Codes" source="mtUnknownBarCodes" height="50">
    <text left="0" top="0" width="150" height="50" frame="ltrb" text="[LINE]"/>
    <text left="150" top="0" width="1750" height="50" frame="ltrb" text="[BarCode]"/>
  </data>
</nr-report>)";

// Produces the open root element, the page and the title band; the caller adds the body and the
// closing tag. The title lands in the XML twice, as an attribute and inside a text, and is not
// escaped, so it must not contain quotes, ampersands or angle brackets.
std::string InvHeader(const char* name, const char* title, bool landscape = false)
{
    std::string band = kInvTitleBand;
    // The 7 is the length of the placeholder. If the band lost it, find would return npos and
    // replace would throw std::out_of_range.
    band.replace(band.find("%TITLE%"), 7, title);
    return std::string("<nr-report version=\"1\" name=\"") + name + "\" title=\"" + title + "\">\n" +
           (landscape ? "  <page width=\"2970\" height=\"2100\" left=\"100\" top=\"100\" right=\"100\" bottom=\"100\"/>\n"
                      : "  <page width=\"2100\" height=\"2970\" left=\"100\" top=\"100\" right=\"100\" bottom=\"100\"/>\n") +
           band;
}

// Closes the layout as well as adding the total, so it has to be the last piece. The optional
// condition goes unescaped into a visible attribute; with null the attribute is left out and the
// band has no condition.
std::string InvSummary(const char* caption, const char* visible = nullptr)
{
    return std::string("  <band kind=\"summary\" height=\"60\"") + (visible ? std::string(" visible=\"") + visible + "\"" : "") +
           ">\n    <text left=\"0\" top=\"0\" width=\"1600\" height=\"50\" bold=\"1\" text=\"" + caption +
           "\"/>\n    <text left=\"1600\" top=\"0\" width=\"300\" height=\"50\" align=\"right\" bold=\"1\" "
           "format=\"0.00\" text=\"[SUM(printSum)]\"/>\n  </band>\n</nr-report>";
}

// The strings are function-local statics, built together on the first call, so the returned
// reference stays valid until the program ends its static objects. Kinds that differ just in their
// data or variables share one layout.
const std::string& InvLayoutXml(TInventoryPrint kind)
{
    static const std::string document = InvHeader("InventoryReport", "Коррекция остатков") + kInvDocumentLines +
                                        InvSummary("Итого по розн. ценам:");
    static const std::string blank = InvHeader("InventoryTemplateReport", "Бланк инвентаризации") + kInvBlankLines;
    static const std::string grouped = InvHeader("frInventotyBlank", "Бланк инвентаризации") + kInvGroupedLines;
    static const std::string simple = InvHeader("SimpleTemplateReport", "Бланк инвентаризации") + kInvSimpleLines;
    // Serves both current-price kinds. The title and the total get the condition TableOnly = 0, so
    // when PrepareInventoryPrint sets the variable to 1 both are hidden and the table of lines
    // remains.
    static const std::string curPrices = [] {
        std::string xml = InvHeader("CurRetailPricesReport", "Коррекция остатков");
        // 32 is the exact length of the searched tag. Tag and length must follow the title band: a
        // text that is not found makes replace throw, and a wrong length would cut into the
        // neighbouring XML.
        xml.replace(xml.find("<band kind=\"title\" height=\"170\">"), 32,
                    "<band kind=\"title\" height=\"170\" visible=\"TableOnly = 0\">");
        return xml + kInvDocumentLines + InvSummary("Итого по розн. ценам:", "TableOnly = 0");
    }();
    static const std::string reception = InvHeader("ReceptionReport", "Оприходование товара") + kInvDocumentLines +
                                         InvSummary("Всего (розн):");
    static const std::string form19 =
        InvHeader("InventoryForm19", "Сличительная ведомость", true) + kInvForm19Lines;
    switch (kind) {
    case TInventoryPrint::Template: return blank;
    case TInventoryPrint::BlankByGroups: return grouped;
    case TInventoryPrint::SimpleBlank: return simple;
    case TInventoryPrint::DocInCurPrice:
    case TInventoryPrint::DocInCurPriceTableOnly: return curPrices;
    case TInventoryPrint::ReceptionAct: return reception;
    case TInventoryPrint::Form19:
    case TInventoryPrint::Form19BySelfPrice: return form19;
    // WriteOffAct has no layout of its own here and would get the plain document's.
    // RegisterInventoryReportLayouts leaves that kind out of its list, so the fallback never
    // reaches the registry under the write-off act's name.
    case TInventoryPrint::Document:
    case TInventoryPrint::WriteOffAct: break;
    }
    return document;
}

// Reads one text value for a heading. A standard exception from the query gives an empty text, so
// a failing lookup costs the print its organisation name and does not stop it.
std::string InvConfigText(const char* sql)
{
    try {
        return data::TextOf(data::ParaStorage().SelectValue(sql));
    } catch (const std::exception&) {
        return {};
    }
}

// True for an entered count exactly equal to the old quantity. An empty count gives false, the
// same answer as a differing one, so a caller that wants real differences must test newQuantity
// too.
bool InvSameQty(const TInventoryReportRow& r) { return r.newQuantity && *r.newQuantity == r.oldQuantity; }

// Flattens the rows into the table shared by all kinds except the write-off act; a layout picks
// the columns it needs. byRetail matters for the two Form19 kinds alone. With old 5, new 3 and
// price 10 the difference is -2: printSum is -20, shortageQty 2, shortageSum 20 and both surplus
// columns are 0.
TReportTable InvRowsTable(const std::vector<TInventoryReportRow>& rows, TInventoryPrint kind, bool byRetail)
{
    // The names are matched to the values by position. A new column has to be inserted at the same
    // place in this list and in the push_back below, or the columns after it would carry their
    // neighbours' values.
    TReportTable t{"mtReportDetails",
                   {"wareCode", "wareName", "measureCode", "measureName", "curQuantity", "oldQuantity", "newQuantity",
                    "curSelfPrice", "oldSelfPrice", "newSelfPrice", "recNo", "retailPrice", "barcodes",
                    "curRetailPrice", "GroupCode", "printPrice", "printSum", "surplusQty", "surplusSum",
                    "shortageQty", "shortageSum"},
                   {}};
    const bool curPrices = kind == TInventoryPrint::DocInCurPrice || kind == TInventoryPrint::DocInCurPriceTableOnly;
    for (const TInventoryReportRow& r : rows) {
        const double diff = r.newQuantity.value_or(0) - r.oldQuantity;
        double price = r.retailPrice;
        // A row without a current retail price is valued at 0; it does not fall back to the price
        // of the count.
        if (curPrices) price = r.curRetailPrice.value_or(0);
        if ((kind == TInventoryPrint::Form19 || kind == TInventoryPrint::Form19BySelfPrice) && !byRetail)
            price = r.newSelfPrice;
        // Splits the signed difference into two non-negative numbers. Equal quantities give 0 in
        // both.
        const double surplus = diff > 0 ? diff : 0, shortage = diff < 0 ? -diff : 0;
        t.rows.push_back({Variant(r.wareCode), Variant(r.wareName), Variant(r.measureCode), Variant(r.measureName),
                          Variant(r.curQuantity), Variant(r.oldQuantity),
                          r.newQuantity ? Variant(*r.newQuantity) : Variant(), Variant(r.curSelfPrice),
                          Variant(r.oldSelfPrice), Variant(r.newSelfPrice), Variant(r.recNo), Variant(r.retailPrice),
                          Variant(r.barcodes), r.curRetailPrice ? Variant(*r.curRetailPrice) : Variant(),
                          Variant(r.groupCode), Variant(price), Variant(diff * price), Variant(surplus),
                          Variant(surplus * price), Variant(shortage), Variant(shortage * price)});
    }
    return t;
}

// The write-off act on the write-off's TORG-16 layout: its lines are the decreases.
TReportTable InvWriteOffActTable(const std::vector<TInventoryReportRow>& rows, bool costPrices)
{
    TReportTable t{"mtDetails",
                   {"wareCode", "name", "unitName", "quantity", "retailPrice", "sum", "selfPrice", "printPrice",
                    "printSum", "reason"},
                   {}};
    for (const TInventoryReportRow& r : rows) {
        // The subtraction is the reverse of the one in InvRowsTable, so decreases come out
        // positive: old 10 and new 8 give 2. The rows come from FilterForAct, which has already
        // dropped empty counts and increases, so q is above 0.
        const double q = r.oldQuantity - r.newQuantity.value_or(0);
        // The switch affects printPrice and printSum. The sum column stays at retail prices, so
        // with cost prices off the two sums are equal.
        const double price = costPrices ? r.newSelfPrice : r.retailPrice;
        t.rows.push_back({Variant(r.wareCode), Variant(r.wareName), Variant(r.measureName), Variant(q),
                          Variant(r.retailPrice), Variant(q * r.retailPrice), Variant(r.newSelfPrice), Variant(price),
                          Variant(q * price), Variant(std::string("Инвентаризация"))});
    }
    return t;
}

}  // namespace

// Safe to call before each print: the work sits in the initializer of a static, which runs once
// even with several threads. If a registration throws, the static stays uninitialized and the next
// call starts again.
void RegisterInventoryReportLayouts()
{
    static const bool once = [] {
        // DocInCurPriceTableOnly and Form19BySelfPrice are missing because they return the same
        // name and XML as their partners, which are listed. WriteOffAct is missing because
        // InvLayoutXml holds no layout for it.
        for (const TInventoryPrint k :
             {TInventoryPrint::Document, TInventoryPrint::Template, TInventoryPrint::BlankByGroups,
              TInventoryPrint::SimpleBlank, TInventoryPrint::DocInCurPrice, TInventoryPrint::ReceptionAct,
              TInventoryPrint::Form19})
            report::RegisterBuiltinTemplate(InventoryPrintLayout(k), InvLayoutXml(k));
        report::RegisterBuiltinTemplate(kUnknownBarcodesLayout, kInvUnknownBarcodesXml);
        RegisterWareOpReportLayouts();
        return true;
    }();
    (void)once;
}

// Kinds are paired here as in InventoryPrintLayout and InvLayoutXml; a new kind needs a case in
// each of the three. Without one it falls through to the plain document's template.
const char* InventoryPrintTemplate(TInventoryPrint kind)
{
    switch (kind) {
    case TInventoryPrint::Template: return "skladar\\reports\\InventoryTemplate";
    case TInventoryPrint::BlankByGroups: return "skladar\\reports\\InventoryBlank";
    case TInventoryPrint::SimpleBlank: return "skladar\\reports\\InventorySimpleTemplate";
    case TInventoryPrint::WriteOffAct: return "skladar\\reports\\InventoryWriteOffAct";
    case TInventoryPrint::DocInCurPrice:
    case TInventoryPrint::DocInCurPriceTableOnly: return "skladar\\reports\\InventoryCurRetailPrices";
    case TInventoryPrint::ReceptionAct: return "skladar\\reports\\InventoryReception";
    case TInventoryPrint::Form19:
    case TInventoryPrint::Form19BySelfPrice: return "skladar\\reports\\InventoryForm19";
    case TInventoryPrint::Document: break;
    }
    return "skladar\\reports\\Inventory";
}

// These names are the keys under which the layouts are registered, so changing one here changes it
// for registration and for callers alike. The write-off act borrows the name of the write-off's
// own layout.
const char* InventoryPrintLayout(TInventoryPrint kind)
{
    switch (kind) {
    case TInventoryPrint::Template: return "Editors.InventoryTemplateReport";
    case TInventoryPrint::BlankByGroups: return "Editors.InventoryBlank";
    case TInventoryPrint::SimpleBlank: return "Editors.SimpleTemplateReport";
    case TInventoryPrint::WriteOffAct: return kWriteOffActLayout;
    case TInventoryPrint::DocInCurPrice:
    case TInventoryPrint::DocInCurPriceTableOnly: return "Editors.CurRetailPricesReport";
    case TInventoryPrint::ReceptionAct: return "Editors.InventoryReceptionReport";
    case TInventoryPrint::Form19:
    case TInventoryPrint::Form19BySelfPrice: return "Editors.InventoryForm19";
    case TInventoryPrint::Document: break;
    }
    return "Editors.InventoryReport";
}

// Fills the snapshot the other functions work on. The previous contents of data are dropped first,
// so after a refusal it is empty. Barcodes are not read here, since that costs a query per row and
// just the blanks use them.
bool PrepareDataForReport(TInventoryEditor& editor, IExtIncomePrompts& prompts, TInventoryReportData& data)
{
    data = {};
    if (editor.Lines().empty()) {
        prompts.Error(kInventoryNoLines, kCaptionError);
        return false;
    }
    // The three fields are set even for a document without a code, so a title that names them
    // finds an empty text and PrepareInventoryPrint can read docCodeAsStr without checking that it
    // exists.
    data.hat["docNo"] = Variant(std::string());
    data.hat["docCodeAsStr"] = Variant(std::string());
    data.hat["createdAt"] = Variant(std::string());
    // A negative code means the document has not been posted. It then has no number or date to
    // print, and the note says so.
    if (editor.DocCode() < 0) {
        data.hat["notes"] = Variant(std::string("Не проведён"));
    } else {
        data.hat["docCodeAsStr"] = Variant(std::to_string(editor.DocCode()));
        data.hat["docNo"] = Variant(editor.docNo);
        data.hat["createdAt"] = Variant(rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", editor.GetDocDateTime()));
        data.hat["notes"] = Variant(std::string(editor.ReadOnly() ? "" : "редактирование"));
    }
    std::int32_t recNo = 0;
    for (const TInventoryLine& l : editor.Lines()) {
        TInventoryReportRow r;
        r.wareCode = l.wareCode;
        r.wareName = l.wareName;
        r.measureCode = l.measureCode;
        r.measureName = l.measureName;
        r.curQuantity = l.curQuantity;
        r.oldQuantity = l.oldQuantity;
        r.newQuantity = l.newQuantity;
        r.curSelfPrice = l.curSelfPrice;
        r.oldSelfPrice = l.oldSelfPrice;
        // A missing, zero or negative new cost price gives way to the old one. With an old price
        // of 12 and a new one of 0 the row gets 12, so the cost-price prints do not value it at
        // nothing.
        r.newSelfPrice = l.newSelfPrice && *l.newSelfPrice > 0 ? *l.newSelfPrice : l.oldSelfPrice;
        r.recNo = ++recNo;
        r.retailPrice = l.retailPrice;
        r.curRetailPrice = l.curRetailPrice;
        r.groupCode = l.wareGroupCode;
        data.rows.push_back(std::move(r));
    }
    return true;
}

// Runs one query per row, so the time grows with the length of the document. Codes are matched by
// ware and unit together, and a row with none gets an empty text.
void FillReportBarcodes(std::vector<TInventoryReportRow>& rows)
{
    for (TInventoryReportRow& r : rows) {
        const db::TDeskRows codes = data::ParaStorage().OpenRecordSet(
            "select barcode from Barcodes where wareCode = ? and unitCode = ? and multiplier = 1",
            {Variant(r.wareCode), Variant(r.measureCode)});
        std::string joined;
        for (const auto& c : codes.Rows) {
            if (!joined.empty()) joined += ' ';
            joined += data::TextOf(c[0]);
        }
        // Seventeen codes of 13 digits take 17*13 plus 16 spaces, 237 characters, and fit. Beyond
        // 250 the text is cut by length.
        r.barcodes = rtl::text::Left(joined, 250);
    }
}

// The flag goes into the SQL as a literal 1 or 0. The order by path is kept, and it is the order
// in which the grouped blank prints its headings.
std::vector<TInventoryGroupRow> ReadReportGroups(bool mainStore)
{
    const db::TDeskRows rows = data::ParaStorage().OpenRecordSet(
        std::string("SELECT wbr.GroupCode AS GroupCode, \n       wbr.GroupPath AS Path \nFROM Get_Wares_Branch_Rems (0, ") +
        (mainStore ? "1" : "0") + ", 1) wbr \nORDER BY wbr.GroupPath");
    std::vector<TInventoryGroupRow> out;
    for (const auto& r : rows.Rows) out.push_back({data::IntOf(r[0]), data::TextOf(r[1])});
    return out;
}

// Returns rows in their original order. A present result is never empty, because finding nothing
// ends in an error and nullopt. For a write-off with 10 counted as 8, 5 counted as 5 and 3 not
// counted, the first row passes, the second triggers the question and the third is skipped
// silently.
std::optional<std::vector<TInventoryReportRow>> FilterForAct(const std::vector<TInventoryReportRow>& rows,
                                                             bool writeOff, IExtIncomePrompts& prompts)
{
    // An empty count passes neither filter, as a missing value compares false.
    std::vector<TInventoryReportRow> passing;
    bool others = false;
    for (const TInventoryReportRow& r : rows) {
        if (!r.newQuantity) continue;
        // Both comparisons are strict, so an unchanged quantity belongs to neither act.
        const bool pass = writeOff ? r.oldQuantity > *r.newQuantity : r.oldQuantity < *r.newQuantity;
        if (pass)
            passing.push_back(r);
        else
            others = true;
    }
    if (passing.empty()) {
        prompts.Error(writeOff ? "Нет позиций, по которым произошло уменьшение количества."
                               : "Нет позиций, по которым произошло увеличение количества.",
                      kCaptionError);
        return std::nullopt;
    }
    // The question is put just when some counted row was left out. If each counted row passes, the
    // act is printed without asking.
    if (others &&
        !prompts.Confirm(writeOff ? "В акт списания попадут лишь позиции, по которым произошло уменьшение "
                                    "количества. Продолжить?"
                                  : "В акт оприходывания попадут лишь позиции, по которым произошло увеличение "
                                    "количества. Продолжить?",
                         kCaptionConfirm))
        return std::nullopt;
    return passing;
}

// Gathers variables and tables for one kind and passes them on with the template. An empty
// document, or an act refused in FilterForAct, ends in nullptr after the prompt has been shown.
// tmpl is not checked against kind, so the caller has to pair them.
std::unique_ptr<report::TPreparedReport> PrepareInventoryPrint(TInventoryPrint kind,
                                                               const report::TReportTemplate& tmpl,
                                                               TInventoryEditor& editor, IExtIncomePrompts& prompts,
                                                               const std::string& tradeObjectName)
{
    TInventoryReportData data;
    if (!PrepareDataForReport(editor, prompts, data)) return nullptr;
    TReportVariables vars = data.hat;
    vars["OrgName"] = Variant(InvConfigText("select OrgName from TradeConfig"));
    vars["TradeObjName"] = Variant(tradeObjectName);
    std::vector<TReportTable> tables;
    switch (kind) {
    case TInventoryPrint::Template:
    case TInventoryPrint::SimpleBlank:
        // Must come before InvRowsTable, which copies the barcodes into the table.
        FillReportBarcodes(data.rows);
        tables.push_back(InvRowsTable(data.rows, kind, true));
        break;
    case TInventoryPrint::BlankByGroups: {
        FillReportBarcodes(data.rows);
        // Brings the lines of a group together, ordered by name within it. The sort is stable, so
        // lines with equal names keep the editor's order. It works on the snapshot.
        std::stable_sort(data.rows.begin(), data.rows.end(), [](const auto& a, const auto& b) {
            if (a.groupCode != b.groupCode) return a.groupCode < b.groupCode;
            return a.wareName < b.wareName;
        });
        TReportTable groups{"mtGroup", {"GroupCode", "Path"}, {}};
        for (const TInventoryGroupRow& g : ReadReportGroups(editor.Env().mainStore))
            groups.rows.push_back({Variant(g.groupCode), Variant(g.path)});
        // Lines without a group carry -1, and the tree has no heading for them. An added group
        // with code -1 and an empty path gives them a master row, placed after the others.
        if (std::any_of(data.rows.begin(), data.rows.end(), [](const auto& r) { return r.groupCode < 0; }))
            groups.rows.push_back({Variant(-1), Variant(std::string())});
        tables.push_back(std::move(groups));
        tables.push_back(InvRowsTable(data.rows, kind, true));
        break;
    }
    case TInventoryPrint::WriteOffAct: {
        const auto rows = FilterForAct(data.rows, true, prompts);
        if (!rows) return nullptr;
        // The layout and the table are driven by the same setting, so the flag the layout sees
        // agrees with the prices in printPrice.
        vars["fPrintSelfPrice"] = Variant(editor.Env().printCostPrices);
        vars["reason"] = Variant(std::string("Инвентаризация"));
        tables.push_back(InvWriteOffActTable(*rows, editor.Env().printCostPrices));
        break;
    }
    case TInventoryPrint::ReceptionAct: {
        const auto rows = FilterForAct(data.rows, false, prompts);
        if (!rows) return nullptr;
        const std::string code = rtl::VarToStr(data.hat["docCodeAsStr"]);
        vars["docCode"] = Variant(code.empty() ? std::string("не проведен") : code);
        tables.push_back(InvRowsTable(*rows, kind, true));
        break;
    }
    case TInventoryPrint::Form19:
    case TInventoryPrint::Form19BySelfPrice: {
        // The two comparison sheets differ here alone: byRetail chooses the price column in
        // InvRowsTable and is also passed to the template as 1 or 0.
        const bool byRetail = kind == TInventoryPrint::Form19;
        std::vector<TInventoryReportRow> rows;
        // Keeps rows that were counted and differ from the old quantity. Both tests are needed,
        // because InvSameQty answers false for an empty count as well.
        for (const auto& r : data.rows)
            if (r.newQuantity && !InvSameQty(r)) rows.push_back(r);
        vars["ByRetPrice"] = Variant(std::string(byRetail ? "1" : "0"));
        tables.push_back(InvRowsTable(rows, kind, byRetail));
        break;
    }
    case TInventoryPrint::DocInCurPrice:
    case TInventoryPrint::DocInCurPriceTableOnly:
        // Read by the visible conditions of the current-price layout: 1 hides the title and the
        // total.
        vars["TableOnly"] = Variant(kind == TInventoryPrint::DocInCurPriceTableOnly ? 1 : 0);
        tables.push_back(InvRowsTable(data.rows, kind, true));
        break;
    case TInventoryPrint::Document:
        tables.push_back(InvRowsTable(data.rows, kind, true));
        break;
    }
    return PrepareJournalReport(tmpl, tables, vars);
}

// Keeps the barcodes in the given order, repeats included. An empty list is not refused; it gives
// a table without rows.
std::unique_ptr<report::TPreparedReport> PrepareUnknownBarcodesReport(const report::TReportTemplate& tmpl,
                                                                      const std::vector<std::string>& barcodes)
{
    TReportTable t{"mtUnknownBarCodes", {"BarCode"}, {}};
    for (const std::string& b : barcodes) t.rows.push_back({Variant(b)});
    return PrepareJournalReport(tmpl, {t}, {});
}

// Reads the editor directly, without the snapshot or its prompt, so an empty editor gives an empty
// list. The cost price here is the old one, not the new one with its fallback. An empty count
// becomes 0, which can't be told from a counted 0 afterwards.
std::vector<TInventoryListRow> InventoryListRows(const TInventoryEditor& editor, bool byRetailPrice)
{
    std::vector<TInventoryListRow> out;
    for (const TInventoryLine& l : editor.Lines())
        out.push_back({l.wareCode, l.wareName, l.measureName, byRetailPrice ? l.retailPrice : l.oldSelfPrice,
                       l.newQuantity.value_or(0), l.oldQuantity});
    return out;
}

}  // namespace warehouse::editors
