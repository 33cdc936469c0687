/*
 * Builds the printed return to supplier and the printed ware set document. Built-in XML layouts
 * are registered under names, and for each print the editor's state is turned into tables and
 * variables whose names the layouts quote in square brackets. A Prepare function takes a template
 * and an editor, collects both and passes them to PrepareJournalReport. Layout and data are linked
 * by text only, so a column, table or variable renamed on one side has to be renamed on the other
 * as well.
 */
#include "warehouse/editors/return_set_print.h"

#include "data/report/report_templates.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"

namespace warehouse::editors {

namespace {

// The return's lines, shared by both return layouts.
constexpr char kReturnLinesXml[] = R"(  <data name="Lines" source="mtDetails" height="50">
    <header height="100">
      <text left="0" top="0" width="100" height="100" frame="ltrb" align="center" text="№"/>
      <text left="100" top="0" width="200" height="100" frame="ltrb" align="center" text="Код"/>
      <text left="300" top="0" width="900" height="100" frame="ltrb" align="center" text="Наименование"/>
      <text left="1200" top="0" width="200" height="100" frame="ltrb" align="center" text="Ед. изм."/>
      <text left="1400" top="0" width="250" height="100" frame="ltrb" align="center" text="Количество"/>
      <text left="1650" top="0" width="300" height="100" frame="ltrb" align="center" text="Цена без НДС"/>
      <text left="1950" top="0" width="300" height="100" frame="ltrb" align="center" text="Сумма без НДС"/>
      <text left="2250" top="0" width="200" height="100" frame="ltrb" align="center" text="Ставка НДС"/>
      <text left="2450" top="0" width="300" height="100" frame="ltrb" align="center" text="Сумма НДС"/>
      <text left="2750" top="0" width="300" height="100" frame="ltrb" align="center" text="Сумма с НДС"/>
    </header>
    <text left="0" top="0" width="100" height="50" frame="ltrb" text="[RN]"/>
    <text left="100" top="0" width="200" height="50" frame="ltrb" text="[wareCode]"/>
    <text left="300" top="0" width="900" height="50" frame="ltrb" text="[wareName]"/>
    <text left="1200" top="0" width="200" height="50" frame="ltrb" text="[unitName]"/>
    <text left="1400" top="0" width="250" height="50" frame="ltrb" align="right" format="0.###" text="[quantity]"/>
    <text left="1650" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[selfPriceByIncoming]"/>
    <text left="1950" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[netSum]"/>
    <text left="2250" top="0" width="200" height="50" frame="ltrb" align="right" format="0.##" text="[VatValue]"/>
    <text left="2450" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[vatSum]"/>
    <text left="2750" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[sum]"/>
  </data>
  <band kind="summary" height="160">
    <text left="0" top="0" width="1400" height="50" bold="1" text="Итого:"/>
    <text left="1400" top="0" width="250" height="50" align="right" bold="1" format="0.###" text="[SUM(quantity)]"/>
    <text left="1950" top="0" width="300" height="50" align="right" bold="1" format="0.00" text="[SUM(netSum)]"/>
    <text left="2450" top="0" width="300" height="50" align="right" bold="1" format="0.00" text="[SUM(vatSum)]"/>
    <text left="2750" top="0" width="300" height="50" align="right" bold="1" format="0.00" text="[SUM(sum)]"/>
    <text left="0" top="100" width="1500" height="50" text="Отпустил ______________________"/>
    <text left="1550" top="100" width="1500" height="50" text="Получил ______________________"/>
  </band>
</nr-report>)";

// Opening part of the waybill layout, left without its closing tag. It becomes a whole document
// only when kReturnLinesXml is appended, which brings the line table, the totals and the end of
// the report element.
constexpr char kReturnWaybillXml[] = R"(<nr-report version="1" name="ProvBackReport" title="Накладная на возврат">
  <page width="2970" height="2100" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="340">
    <text left="2200" top="0" width="570" height="50" align="right" text="Унифицированная форма № ТОРГ-12"/>
    <text left="0" top="60" width="2770" height="50" text="Грузоотправитель: [orgName]"/>
    <text left="0" top="115" width="2770" height="50" text="Грузополучатель, плательщик: [supplierName]"/>
    <text left="0" top="170" width="2770" height="50" text="Основание: приходная накладная [sourceDocNo] от [sourceCreatedAt]; накладная поставщика [PrimaryDocInfo]"/>
    <text left="0" top="230" width="2770" height="60" align="center" bold="1" text="ТОВАРНАЯ НАКЛАДНАЯ (возврат) № [number] от [createdAt]"/>
    <text left="0" top="290" width="2770" height="50" align="center" text="Код документа: [docCode]"/>
  </band>
)";

// Left unclosed for kReturnLinesXml to finish, like the waybill's opening part, so a change to the
// shared lines shows in both returns. The title does not use orgName and PrimaryDocInfo, although
// ProviderReturnVariables supplies them for either form.
constexpr char kReturnInternalXml[] = R"(<nr-report version="1" name="IntProvBack" title="Возврат поставщику">
  <page width="2970" height="2100" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="230">
    <text left="0" top="0" width="2770" height="60" align="center" bold="1" text="Возврат поставщику № [number]"/>
    <text left="0" top="65" width="2770" height="50" text="Дата/время: [createdAt]   Код документа: [docCode]"/>
    <text left="0" top="120" width="2770" height="50" text="Поставщик: [supplierName]"/>
    <text left="0" top="175" width="2770" height="50" text="Исходный документ: [sourceDocNo] от [sourceCreatedAt]"/>
  </band>
)";

// A complete layout with a nested band: under each row of mtDetails the Parts band prints the rows
// of mtIngredientsForReportOnly with the same CODE. A set with code 12 is followed by the
// components stored with CODE 12, while a component's own code is in WARE_CODE.
constexpr char kCookingXml[] = R"(<nr-report version="1" name="CookingDocRep" title="Приготовление блюд">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="170">
    <text left="0" top="0" width="1900" height="60" align="center" bold="1" text="Документ[RepDocCaption]№ [docNo]"/>
    <text left="0" top="65" width="1900" height="50" text="Дата/время: [createdAt] [isComplete]"/>
  </band>
  <data name="Sets" source="mtDetails" height="50">
    <header height="60">
      <text left="0" top="0" width="200" height="60" frame="ltrb" align="center" text="Код"/>
      <text left="200" top="0" width="1100" height="60" frame="ltrb" align="center" text="Наименование"/>
      <text left="1300" top="0" width="200" height="60" frame="ltrb" align="center" text="Ед. изм."/>
      <text left="1500" top="0" width="400" height="60" frame="ltrb" align="center" text="Количество"/>
    </header>
    <text left="0" top="0" width="200" height="50" frame="ltrb" bold="1" text="[CODE]"/>
    <text left="200" top="0" width="1100" height="50" frame="ltrb" bold="1" text="[NAME]"/>
    <text left="1300" top="0" width="200" height="50" frame="ltrb" text="[UNITNAME]"/>
    <text left="1500" top="0" width="400" height="50" frame="ltrb" align="right" format="0.###" text="[REQUIREQUANTITY]"/>
    <data name="Parts" source="mtIngredientsForReportOnly" master-fields="CODE=CODE" height="50">
      <text left="200" top="0" width="200" height="50" frame="ltrb" text="[WARE_CODE]"/>
      <text left="400" top="0" width="900" height="50" frame="ltrb" text="[NAME]"/>
      <text left="1300" top="0" width="200" height="50" frame="ltrb" align="right" format="0.###" text="[AMOUNT]"/>
      <text left="1500" top="0" width="400" height="50" frame="ltrb" align="right" format="0.###" text="[RequireQuantity]"/>
    </data>
  </data>
</nr-report>)";

// In this format mm is the month and nn the minutes, so 14:07 on a day in March gives 03 in the
// date part and 07 in the time part.
std::string ReturnPrintMoment(rtl::TDateTime t) { return rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", t); }

// Every kind other than 1 and 2 falls through to the dish caption. Each text starts with a space
// and carries its own quotes because the layout writes Документ[RepDocCaption]№ without
// separators: kind 0 gives Документ ' приготовления блюда '№ before the number.
const char* SetCaption(int kind)
{
    if (kind == 1) return " ' производство промо набора '";
    if (kind == 2) return " ' рсформирования промо набора '";
    return " ' приготовления блюда '";
}

}  // namespace

void RegisterReturnSetReportLayouts()
{
    // The initialiser of a function-local static runs once, even when threads call together, so
    // repeated calls register nothing again. If a registration throws, the static stays
    // uninitialised and the next call runs the whole block anew.
    static const bool once = [] {
        static const std::string waybill = std::string(kReturnWaybillXml) + kReturnLinesXml;
        static const std::string internal = std::string(kReturnInternalXml) + kReturnLinesXml;
        report::RegisterBuiltinTemplate(kProviderReturnWaybillLayout, waybill);
        report::RegisterBuiltinTemplate(kProviderReturnInternalLayout, internal);
        report::RegisterBuiltinTemplate(kCookingDocLayout, kCookingXml);
        return true;
    }();
    (void)once;
}

TReportTable ProviderReturnLinesTable(TProviderReturnEditor& editor)
{
    // The recalculation comes first because the rows copy prices and tax from the lines, which
    // could otherwise still hold values from before the last edit. It is also why the editor is
    // taken by non-const reference.
    editor.Recalc();
    // Names and the values pushed below are matched by position, so a new column has to be put at
    // the same place in both lists. The built-in layouts do not read incPrice, NDSvalue and
    // retailPrice; a template replacing them can.
    TReportTable t{"mtDetails",
                   {"RN", "wareCode", "wareName", "unitName", "quantity", "incPrice", "NDSvalue", "selfPriceByIncoming",
                    "netSum", "VatValue", "vatSum", "sum", "retailPrice"},
                   {}};
    int rn = 0;
    for (const TProviderReturnLine& l : editor.Lines()) {
        // A line with an emptied quantity still prints, with 0 as its quantity and in its three
        // sums.
        const double q = l.quantity.value_or(0);
        // The price and ndsValue are per unit, and the sums are made here without rounding. For
        // quantity 3, selfPriceByIncoming 100 and ndsValue 20 the row gets netSum 300, vatSum 60
        // and sum 360. Do not confuse vatValue with ndsValue: it enters no sum and prints in the
        // rate column.
        t.rows.push_back({rtl::Variant(++rn), rtl::Variant(l.wareCode), rtl::Variant(l.wareName),
                          rtl::Variant(l.unitName), rtl::Variant(q), rtl::Variant(l.incPrice), rtl::Variant(l.ndsValue),
                          rtl::Variant(l.selfPriceByIncoming), rtl::Variant(q * l.selfPriceByIncoming),
                          rtl::Variant(l.vatValue), rtl::Variant(q * l.ndsValue),
                          rtl::Variant(q * (l.selfPriceByIncoming + l.ndsValue)), rtl::Variant(l.retailPrice)});
    }
    return t;
}

TReportVariables ProviderReturnVariables(TProviderReturnEditor& editor, const std::string& supplierName,
                                         const std::string& orgName)
{
    const TProviderReturnHat& h = editor.Hat();
    TReportVariables v;
    // A code below 0 marks a return that is not posted yet. Both variables then hold text in place
    // of a number and a moment, so a template can print them but not count on docCode being a
    // number.
    if (h.docCode < 0) {
        v["docCode"] = rtl::Variant(std::string("<не проведён>"));
        v["createdAt"] = rtl::Variant(std::string("<не проведён>"));
    } else {
        v["docCode"] = rtl::Variant(h.docCode);
        v["createdAt"] = rtl::Variant(ReturnPrintMoment(h.createdAt));
    }
    v["number"] = rtl::Variant(rtl::text::Trim(h.number));
    v["supplierName"] = rtl::Variant(supplierName);
    v["sourceDocNo"] = rtl::Variant(h.sourceDocNo);
    v["sourceCreatedAt"] = rtl::Variant(ReturnPrintMoment(h.sourceCreatedAt));
    v["PrimaryDocInfo"] = rtl::Variant(h.PrimaryDocInfo());
    v["orgName"] = rtl::Variant(orgName);
    return v;
}

std::unique_ptr<report::TPreparedReport> PrepareProviderReturnReport(const report::TReportTemplate& tmpl,
                                                                     TProviderReturnEditor& editor,
                                                                     const std::string& supplierName,
                                                                     const std::string& orgName)
{
    // C++ does not fix which argument is evaluated first, so the variables may be collected before
    // ProviderReturnLinesTable has recalculated the lines. They must therefore not come to depend
    // on line totals.
    return PrepareJournalReport(tmpl, {ProviderReturnLinesTable(editor)},
                                ProviderReturnVariables(editor, supplierName, orgName));
}

TReportTable WareSetLinesTable(TWareSetEditor& editor)
{
    // The built-in layout prints REQUIREQUANTITY as the quantity of a set; it does not show
    // QUANTITY and EXTIDENTIFIER.
    TReportTable t{"mtDetails", {"CODE", "EXTIDENTIFIER", "NAME", "UNITNAME", "QUANTITY", "REQUIREQUANTITY"}, {}};
    for (const TWareSetLine& l : editor.Lines())
        t.rows.push_back({rtl::Variant(l.code), rtl::Variant(l.extIdentifier), rtl::Variant(l.name),
                          rtl::Variant(l.unitName), rtl::Variant(l.quantity), rtl::Variant(l.requireQuantity)});
    return t;
}

TReportTable WareSetComponentsTable(TWareSetEditor& editor)
{
    TReportTable t{"mtIngredientsForReportOnly",
                   {"CODE", "ExtIdentifier", "WARE_CODE", "NAME", "CurQuantity", "AMOUNT", "RequireQuantity"},
                   {}};
    // One flat table holds the components of all the set lines. CODE is the ware code of the
    // owning set, which the layout's master-fields compares with the set row's CODE; the
    // component's code in its place would tear the components from their set.
    for (const TWareSetComponent& c : editor.PrintComponents())
        t.rows.push_back({rtl::Variant(c.setWare), rtl::Variant(c.extIdentifier), rtl::Variant(c.wareCode),
                          rtl::Variant(c.name), rtl::Variant(c.curQuantity), rtl::Variant(c.amount),
                          rtl::Variant(c.requireQuantity)});
    return t;
}

TReportVariables WareSetVariables(TWareSetEditor& editor, bool extIdentifierUsage)
{
    TReportVariables v;
    // The text is empty for a posted document and carries the notice only while the code is below
    // 0; the title band prints it right after the moment.
    v["isComplete"] = rtl::Variant(std::string(editor.DocCode() < 0 ? "документ не проведён" : ""));
    v["RepDocCaption"] = rtl::Variant(std::string(SetCaption(editor.SetKind())));
    // Kind 0 speaks of a dish and each other kind of a promo set. The built-in layout reads
    // neither this variable nor ShowExtIdentifier.
    v["QtyFldName"] = rtl::Variant(std::string(editor.SetKind() == 0 ? " ' блюда '" : " ' промо наборе '"));
    v["ShowExtIdentifier"] = rtl::Variant(extIdentifierUsage);
    v["docNo"] = rtl::Variant(editor.docNo);
    v["createdAt"] = rtl::Variant(ReturnPrintMoment(editor.createdAt));
    return v;
}

std::unique_ptr<report::TPreparedReport> PrepareCookingReport(const report::TReportTemplate& tmpl,
                                                              TWareSetEditor& editor, bool extIdentifierUsage)
{
    return PrepareJournalReport(tmpl, {WareSetLinesTable(editor), WareSetComponentsTable(editor)},
                                WareSetVariables(editor, extIdentifierUsage));
}

}  // namespace warehouse::editors
