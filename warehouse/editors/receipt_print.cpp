/*
 * Turns a receipt open in the editor into report data and layouts for two prints: a fixed portrait
 * one and a landscape one whose columns depend on the user's choices and on VAT accounting.
 * Builder functions copy the editor's tables into named report tables and variables, and the two
 * Prepare functions hand these to PrepareJournalReport with a template. Names tie it together: the
 * sources and bracketed fields of a layout must match those the builders use. The line builders
 * walk the editor's own table and leave its cursor on the first line.
 */
#include "warehouse/editors/receipt_print.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "data/report/report_templates.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/rtl/format_datetime.h"

namespace warehouse::editors {

namespace {

// Distances are tenths of a millimetre on portrait A4: 2100 less two margins of 100 leaves 1900,
// which the eight column widths fill exactly. The source mtDetails and its field names are those
// of ReceiptLinesTable, and the title texts come from ReceiptVariables.
constexpr char kReceiptLayoutXml[] = R"(<nr-report version="1" name="ExtIncomeDoc" title="Приход от поставщика">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="220">
    <text left="0" top="0" width="1900" height="50" align="center" bold="1" text="Приход товара от поставщика № [docNo]"/>
    <text left="0" top="55" width="1900" height="50" text="[OrgName]"/>
    <text left="0" top="110" width="1900" height="50" text="Дата/время: [createdAt]   Код документа: [docCode]"/>
    <text left="0" top="165" width="1900" height="50" text="Поставщик: [providerName]   Накладная № [providerDocNo]   НДС:[ndsTax]"/>
  </band>
  <data name="Lines" source="mtDetails" height="50">
    <header height="100">
      <text left="0" top="0" width="100" height="100" frame="ltrb" align="center" bold="1" size="9" text="№"/>
      <text left="100" top="0" width="200" height="100" frame="ltrb" align="center" bold="1" size="9" text="Код товара"/>
      <text left="300" top="0" width="600" height="100" frame="ltrb" align="center" bold="1" size="9" text="Наименование товара"/>
      <text left="900" top="0" width="150" height="100" frame="ltrb" align="center" bold="1" size="9" text="Ед. изм."/>
      <text left="1050" top="0" width="200" height="100" frame="ltrb" align="center" bold="1" size="9" text="Кол-во"/>
      <text left="1250" top="0" width="200" height="100" frame="ltrb" align="center" bold="1" size="9" text="Цена"/>
      <text left="1450" top="0" width="250" height="100" frame="ltrb" align="center" bold="1" size="9" text="Сумма"/>
      <text left="1700" top="0" width="200" height="100" frame="ltrb" align="center" bold="1" size="9" text="Розн. цена"/>
    </header>
    <text left="0" top="0" width="100" height="50" frame="ltrb" text="[rowNumber]"/>
    <text left="100" top="0" width="200" height="50" frame="ltrb" text="[wareCode]"/>
    <text left="300" top="0" width="600" height="50" frame="ltrb" text="[wareName]"/>
    <text left="900" top="0" width="150" height="50" frame="ltrb" text="[unitName]"/>
    <text left="1050" top="0" width="200" height="50" frame="ltrb" align="right" format="0.###" text="[incomeQuantity]"/>
    <text left="1250" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[incomePrice]"/>
    <text left="1450" top="0" width="250" height="50" frame="ltrb" align="right" format="0.00" text="[incomeSum]"/>
    <text left="1700" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[retailPrice]"/>
  </data>
  <band kind="summary" height="60">
    <text left="0" top="0" width="1450" height="50" bold="1" text="Итого:"/>
    <text left="1450" top="0" width="250" height="50" align="right" bold="1" format="0.00" text="[SUM(incomeSum)]"/>
  </band>
</nr-report>)";

// One column of the extended layout; width 0: the name column, which takes
// what the others leave.
struct TExtColumn {
    const char* caption;
    // One field in brackets and nothing else; ExtendedReceiptLayoutXml cuts off the first and last
    // character to get the field's name.
    const char* expr;
    int width;
    const char* format;
    bool right;
};

constexpr int kExtPageWidth = 2970, kExtPageHeight = 2100, kExtMargin = 100;
constexpr int kExtUsable = kExtPageWidth - 2 * kExtMargin;
constexpr int kExtRowHeight = 50, kExtHeaderHeight = 100;

// Columns print from left to right in the order they are pushed. With everything on, the fixed
// widths add up to 2460 of 2770 and the name gets 310. Another 11 of fixed width would push it to
// the floor of 300, and the row would then run past the margin.
std::vector<TExtColumn> ExtColumns(const TExtendedPrintOptions& o, bool vat)
{
    // With every option on and VAT the columns still leave the name 30 mm.
    std::vector<TExtColumn> c{{"№", "[rowNumber]", 80, "", true}};
    if (!o.hideWareCode) c.push_back({"Код товара", "[wareCode]", 160, "", true});
    if (o.showExtIdentifier) c.push_back({"Доп. код", "[ExtIdentifier]", 200, "", false});
    c.push_back({"Наименование товара", "[wareName]", 0, "", false});
    c.push_back({"Ед. изм.", "[unitName]", 110, "", false});
    if (o.showAlcoProps) {
        c.push_back({"Объём, л", "[AlcoVolume]", 120, "0.###", true});
        c.push_back({"Дал", "[AcloDecalitres]", 140, "0.#####", true});
        c.push_back({"Импортёр / производитель", "[AlcoImporterName]", 280, "", false});
    }
    c.push_back({"Кол-во", "[incomeQuantity]", 150, "0.###", true});
    c.push_back({"Цена", "[incomePrice]", 170, "0.00", true});
    if (vat) {
        c.push_back({"Ставка НДС", "[wareNDS]", 150, "0.##", true});
        c.push_back({"Сумма без НДС", "[incomeSumWithoutTaxes]", 190, "0.00", true});
        c.push_back({"Сумма НДС", "[incomeNDSSum]", 170, "0.00", true});
    }
    c.push_back({"Сумма", "[incomeSum]", 190, "0.00", true});
    c.push_back({"Розн. цена", "[retailPrice]", 160, "0.00", true});
    c.push_back({"Сумма розн.", "[retailSum]", 190, "0.00", true});
    return c;
}

// Both strings go into the XML as they are, without escaping, so text must hold no quote,
// ampersand or angle bracket. The callers here pass fixed texts.
std::string ExtText(int left, int top, int width, int height, const std::string& text, const std::string& attrs)
{
    return "<text left=\"" + std::to_string(left) + "\" top=\"" + std::to_string(top) + "\" width=\"" +
           std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" " + attrs + " text=\"" + text +
           "\"/>\n";
}

// One letter for each thing that changes the columns, in fixed order, so that no two layouts share
// a key: extra code and VAT give EV, nothing gives an empty key. An option added to ExtColumns
// needs a letter here, or its layout would be served from another's registration.
std::string ExtLayoutKey(const TExtendedPrintOptions& o, bool vat)
{
    return std::string(o.showExtIdentifier ? "E" : "") + (o.hideWareCode ? "H" : "") + (o.showAlcoProps ? "A" : "") +
           (vat ? "V" : "");
}

// Rates closer than this are one rate of the summary.
constexpr double kVatRateEpsilon = 0.00001;

}  // namespace

void RegisterReceiptReportLayouts()
{
    static const bool once = [] {
        report::RegisterBuiltinTemplate(kExtIncomeDocLayout, kReceiptLayoutXml);
        return true;
    }();
    (void)once;
}

TPrintRefusal CheckPrintable(TExtIncomeEditor& editor)
{
    data::TMemTable& d = editor.Details();
    // A line still being typed is posted first, so that it counts in the checks and appears in the
    // print.
    if (d.State() != db::TDataSetState::dsBrowse) d.Post();
    if (d.RecordCount() == 0) return {"Документ не содержит позиций", "Нельзя распечатать документ"};
    // A refusal returns from inside the loop, which leaves the cursor on the line at fault; the
    // empty answer after a full pass means the print may go ahead.
    for (d.First(); !d.Eof(); d.Next()) {
        if (!(d.FieldByName("incomeQuantity").AsFloat() > 0)) return {"Укажите оприходуемое количество", "Ошибка"};
        if (!(d.FieldByName("incomePrice").AsFloat() > 0)) return {"Укажите цену", "Ошибка"};
    }
    d.First();
    return {};
}

TReportTable ReceiptLinesTable(TExtIncomeEditor& editor)
{
    // Names and values are matched by position, so this list and the row below must keep one
    // order. incomeSum is filled from calcIncomeSum, the calculated sum, not from the sum as
    // typed.
    TReportTable t{"mtDetails",
                   {"rowNumber", "wareCode", "wareName", "unitName", "incomeQuantity", "incomePrice", "incomeSum",
                    "retailPrice"},
                   {}};
    data::TMemTable& d = editor.Details();
    int row = 0;
    for (d.First(); !d.Eof(); d.Next())
        t.rows.push_back({rtl::Variant(++row), d.FieldByName("wareCode").AsVariant(),
                          d.FieldByName("wareName").AsVariant(), d.FieldByName("unitName").AsVariant(),
                          d.FieldByName("incomeQuantity").AsVariant(), d.FieldByName("incomePrice").AsVariant(),
                          d.FieldByName("calcIncomeSum").AsVariant(), d.FieldByName("retailPrice").AsVariant()});
    d.First();
    return t;
}

TReportVariables ReceiptVariables(TExtIncomeEditor& editor, bool afterSaving)
{
    data::TMemTable& h = editor.Hat();
    TReportVariables v;
    v["docNo"] = h.FieldByName("docNo").AsVariant();
    v["OrgName"] = h.FieldByName("OrgName").AsVariant();
    v["providerCode"] = h.FieldByName("providerCode").AsVariant();
    // The supplier by name: its code tells the reader of a print nothing.
    std::string provider;
    if (!h.FieldByName("providerCode").IsNull())
        provider = data::TextOf(data::ParaStorage().SelectValue(
            "select ProviderName from Providers where ProviderCode = ?", {h.FieldByName("providerCode").AsVariant()}));
    v["providerName"] = rtl::Variant(provider);
    v["providerDocNo"] = h.FieldByName("providerDocNo").AsVariant();
    v["ndsTax"] = rtl::Variant(editor.VatText());
    // A negative code marks a receipt not posted yet: the print then shows no code, and a remark
    // in place of the date.
    if (editor.DocCode() < 0) {
        v["docCode"] = rtl::Variant(std::string());
        v["createdAt"] = rtl::Variant(std::string("документ не проведён"));
    } else {
        v["docCode"] = rtl::Variant(editor.DocCode());
        std::string at = rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", editor.StoredDate());
        // While the receipt is open for editing, the print may differ from what is stored, and the
        // date says so. Right after saving the mark is left out.
        if (!editor.ReadOnly() && !afterSaving) at += ", редактируется";
        v["createdAt"] = rtl::Variant(at);
    }
    return v;
}

std::unique_ptr<report::TPreparedReport> PrepareReceiptReport(const report::TReportTemplate& tmpl,
                                                              TExtIncomeEditor& editor, bool afterSaving)
{
    return PrepareJournalReport(tmpl, {ReceiptLinesTable(editor)}, ReceiptVariables(editor, afterSaving));
}

// ---- the print with extended parameters ----

TExtendedPrintChoice ExtendedPrintChoice(const TExtIncomeEnv& env)
{
    // The two lists run in parallel: one index is one tick box in both, so entries are added in
    // pairs. With neither feature enabled both stay empty.
    TExtendedPrintChoice c;
    if (env.enableExtIdentifierUsage) {
        c.names = {"Отображать дополнительный код", "Не отображать код товара"};
        c.valueNames = {kShowExtIdentifierValue, kHideWareCodeValue};
    }
    if (env.allowAlcoWares) {
        c.names.emplace_back("Отображать параметры алкогольной продукции");
        c.valueNames.emplace_back(kShowAlcoPropsValue);
    }
    return c;
}

bool ChooseExtendedPrintOptions(const TCheckBoxParamWindow& window, os::TRegistry* key, const TExtIncomeEnv& env,
                                bool fromMenu, TExtendedPrintOptions& options)
{
    // Cleared before anything can return, so a cancelled window leaves every option off, not the
    // caller's old values.
    options = {};
    const TExtendedPrintChoice choice = ExtendedPrintChoice(env);
    std::vector<bool> on(choice.valueNames.size(), false);
    if (fromMenu) {
        // With no box to offer the window is skipped and the print goes on with all options off;
        // false is kept for a cancelled window.
        if (!choice.names.empty()) {
            TCheckParams answer;
            if (!ShowCheckBoxParam(window, kExtPrintTitle, kExtPrintPrompt, choice.names, key, choice.valueNames,
                                   answer, false))
                return false;
            on = answer;
        }
    } else {
        for (std::size_t i = 0; i < choice.valueNames.size(); ++i)
            on[i] = RememberedCheckParam(key, choice.valueNames[i]);
    }
    // Options are recognised by value name, since positions shift: the alcohol box has index 2
    // when the extra code is enabled and 0 when it is not. The second bound guards against an
    // answer shorter than the list.
    for (std::size_t i = 0; i < choice.valueNames.size() && i < on.size(); ++i) {
        const std::string& v = choice.valueNames[i];
        if (v == kShowExtIdentifierValue) options.showExtIdentifier = on[i];
        if (v == kHideWareCodeValue) options.hideWareCode = on[i];
        if (v == kShowAlcoPropsValue) options.showAlcoProps = on[i];
    }
    return true;
}

TReportTable VatSummaryTable(TExtIncomeEditor& editor)
{
    TReportTable t{"frxDBDSNDS", {"wareNDS", "NDSSum"}, {}};
    // Pairs of rate and VAT summed so far. Lines at 20 with VAT 10 and 5 and one at 10 with VAT 3
    // end up as (10, 3) and (20, 15).
    std::vector<std::pair<double, double>> rates;
    data::TMemTable& d = editor.Details();
    for (d.First(); !d.Eof(); d.Next()) {
        const double rate = d.FieldByName("wareNDS").AsFloat();
        const double vat = d.FieldByName("incomeNDSSum").AsFloat();
        // Rates are floating-point, so equality is tested within kVatRateEpsilon; an exact
        // comparison could split one rate into two rows. The group keeps the rate of its first
        // line.
        auto it = std::find_if(rates.begin(), rates.end(),
                               [rate](const auto& r) { return std::fabs(r.first - rate) <= kVatRateEpsilon; });
        if (it == rates.end())
            rates.emplace_back(rate, vat);
        else
            it->second += vat;
    }
    d.First();
    std::sort(rates.begin(), rates.end());
    for (const auto& r : rates) t.rows.push_back({rtl::Variant(r.first), rtl::Variant(r.second)});
    return t;
}

TReportTable ExtendedLinesTable(TExtIncomeEditor& editor)
{
    TReportTable t{"frxDBDSDetails",
                   {"rowNumber", "wareCode", "ExtIdentifier", "wareName", "unitName", "wareNDS", "incomeQuantity",
                    "incomePrice", "clearPrice", "priceWithNDS", "incomeSumWithoutTaxes", "incomeNDSSum", "incomeSum",
                    "retailPrice", "retailSum", "ExpiryDate", "IsAlco", "AlcoVolume", "AcloDecalitres",
                    "AlcoImporterName"},
                   {}};
    data::TMemTable& d = editor.Details();
    int row = 0;
    for (d.First(); !d.Eof(); d.Next()) {
        std::vector<rtl::Variant> r{rtl::Variant(++row)};
        // The row number is counted here, not read, so copying begins at index 1. The rest is
        // fetched by the names listed above, which keeps values and names in step; a new field
        // needs only its entry there, provided the editor has it.
        for (std::size_t i = 1; i < t.fields.size(); ++i)
            r.push_back(d.FieldByName(t.fields[i] == "incomeSum" ? std::string("calcIncomeSum") : t.fields[i])
                            .AsVariant());
        t.rows.push_back(std::move(r));
    }
    d.First();
    return t;
}

TReportTable ExtendedHatTable(TExtIncomeEditor& editor)
{
    // A single row of raw header fields for templates that use them. The built-in extended layout
    // does not: its title prints variables, where createdAt is already formatted text.
    TReportTable t{"frxDBDsHat",
                   {"docNo", "createdAt", "providerCode", "providerDocNo", "providerDocDT", "providerInvoiceDocNo",
                    "providerInvoiceDocDT", "nds", "includeNDS", "Notes", "OrgName", "SourceDocNo"},
                   {}};
    data::TMemTable& h = editor.Hat();
    std::vector<rtl::Variant> r;
    for (const std::string& f : t.fields) r.push_back(h.FieldByName(f).AsVariant());
    t.rows.push_back(std::move(r));
    return t;
}

TReportVariables ExtendedReceiptVariables(TExtIncomeEditor& editor, const TExtendedPrintOptions& options,
                                          bool afterSaving)
{
    TReportVariables v = ReceiptVariables(editor, afterSaving);
    v["ShowExtIdentifier"] = rtl::Variant(options.showExtIdentifier);
    v["HideWareCode"] = rtl::Variant(options.hideWareCode);
    v["ShowAlcoProps"] = rtl::Variant(options.showAlcoProps);
    // The same setting goes out under one of two names, so a template sees VatUsage only after
    // saving and ByNDS only otherwise. The built-in layout needs neither, having got VAT as an
    // argument when it was built.
    v[afterSaving ? "VatUsage" : "ByNDS"] = rtl::Variant(editor.Env().vatUsage);
    return v;
}

std::string ExtendedReceiptLayoutXml(const TExtendedPrintOptions& options, bool vatUsage)
{
    const std::vector<TExtColumn> cols = ExtColumns(options, vatUsage);
    int fixed = 0;
    for (const TExtColumn& c : cols) fixed += c.width;
    // The name column counts as 0 in the sum and takes the rest. With no option and no VAT the
    // others use 1210 of 2770 and it gets 1560.
    const int nameWidth = std::max(300, kExtUsable - fixed);
    const std::string cell = "frame=\"ltrb\" size=\"9\"";
    std::string x = "<nr-report version=\"1\" name=\"ExtIncomeDocEx\" title=\"Приход от поставщика\">\n";
    x += "<page width=\"" + std::to_string(kExtPageWidth) + "\" height=\"" + std::to_string(kExtPageHeight) +
         "\" left=\"100\" top=\"100\" right=\"100\" bottom=\"100\" orientation=\"landscape\"/>\n";
    x += "<band kind=\"title\" height=\"280\">\n" +
         ExtText(0, 0, kExtUsable, 55, "Приход товара от поставщика № [docNo]", "align=\"center\" bold=\"1\"") +
         ExtText(0, 60, kExtUsable, 50, "[OrgName]", "") +
         ExtText(0, 115, kExtUsable, 50, "Дата/время: [createdAt]   Код документа: [docCode]", "") +
         ExtText(0, 170, kExtUsable, 50, "Поставщик: [providerName]   Накладная № [providerDocNo]", "") +
         ExtText(0, 225, kExtUsable, 50, "НДС: [ndsTax]", "") + "</band>\n";
    x += "<band kind=\"page-footer\" height=\"50\">" +
         ExtText(0, 0, kExtUsable, 50, "стр. [PAGE] из [TOTALPAGES]", "align=\"right\"") + "</band>\n";
    std::string header, line, total;
    // sumLeft is the left edge of the first totalled column, -1 until one is met; everything to
    // its left in the footer is free for the caption.
    int left = 0, sumLeft = -1;
    for (const TExtColumn& c : cols) {
        const int w = c.width > 0 ? c.width : nameWidth;
        header += ExtText(left, 0, w, kExtHeaderHeight, c.caption, cell + " align=\"center\" bold=\"1\"");
        std::string attrs = cell;
        if (c.right) attrs += " align=\"right\"";
        if (*c.format) attrs += std::string(" format=\"") + c.format + "\"";
        line += ExtText(left, 0, w, kExtRowHeight, c.expr, attrs + " stretch=\"1\"");
        // Brackets are cut off, [incomeSum] to incomeSum, to compare the plain field name and to
        // wrap it in SUM for the footer.
        const std::string field = std::string(c.expr).substr(1, std::string(c.expr).size() - 2);
        const bool summed = field == "incomeSum" || field == "retailSum" || field == "incomeSumWithoutTaxes" ||
                            field == "incomeNDSSum";
        if (summed) {
            if (sumLeft < 0) sumLeft = left;
            total += ExtText(left, 0, w, kExtRowHeight, "[SUM(" + field + ")]",
                             cell + " align=\"right\" bold=\"1\" format=\"0.00\"");
        }
        left += w;
    }
    // With no option and no VAT the sum column starts at 2230, so the caption spans 0 to 2230 and
    // ends where the first total begins.
    if (sumLeft > 0) total = ExtText(0, 0, sumLeft, kExtRowHeight, "Итого:", "bold=\"1\"") + total;
    x += "<data name=\"Lines\" source=\"frxDBDSDetails\" height=\"" + std::to_string(kExtRowHeight) +
         "\" stretch=\"1\">\n<header height=\"" + std::to_string(kExtHeaderHeight) + "\">\n" + header +
         "</header>\n" + line + "<footer height=\"" + std::to_string(kExtRowHeight + 10) + "\">\n" + total +
         "</footer>\n</data>\n";
    if (vatUsage)
        x += "<data name=\"Vat\" source=\"frxDBDSNDS\" height=\"50\">\n<header height=\"110\">\n" +
             ExtText(0, 50, 900, 55, "В том числе НДС по ставкам:", "bold=\"1\"") + "</header>\n" +
             ExtText(0, 0, 400, 50, "НДС [wareNDS]%", "format=\"0.##\"") +
             ExtText(400, 0, 300, 50, "[NDSSum]", "align=\"right\" format=\"0.00\"") + "</data>\n";
    x += "</nr-report>\n";
    return x;
}

std::string ExtendedReceiptLayout(const TExtendedPrintOptions& options, bool vatUsage)
{
    // Remembers names for the life of the process: insert reports true only for a new one, so each
    // combination is generated and registered once.
    static std::set<std::string> registered;
    const std::string name = "Editors.ExtIncomeDocEx" + ExtLayoutKey(options, vatUsage);
    if (registered.insert(name).second) report::RegisterBuiltinTemplate(name, ExtendedReceiptLayoutXml(options, vatUsage));
    return name;
}

std::unique_ptr<report::TPreparedReport> PrepareExtendedReceiptReport(const report::TReportTemplate& tmpl,
                                                                      TExtIncomeEditor& editor,
                                                                      const TExtendedPrintOptions& options,
                                                                      bool afterSaving)
{
    // Here options only fill variables; they must be the same ones tmpl was laid out with, or its
    // columns and the variables tell different things.
    return PrepareJournalReport(tmpl, {ExtendedLinesTable(editor), ExtendedHatTable(editor), VatSummaryTable(editor)},
                                ExtendedReceiptVariables(editor, options, afterSaving));
}

}  // namespace warehouse::editors
