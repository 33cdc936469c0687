/*
 * Supplies the built-in report layouts for write-offs, postings and revaluations, and turns an
 * open editor into the data they print. Each Prepare function reads the editor's current lines and
 * header, builds one table and one set of variables, and passes them with the template to
 * PrepareJournalReport. Layouts and data meet only through names: a bracketed field must match a
 * column or variable spelled the same way, and the data band's source must be mtDetails. A rename
 * therefore has to be made in the layout and in the builder together.
 */
#include "warehouse/editors/ware_op_print.h"

#include "data/report/report_templates.h"
#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"

namespace warehouse::editors {

namespace {

// The lines' band of the write-off and posting lists.
constexpr char kWareOpLinesXml[] = R"(  <data name="Lines" source="mtDetails" height="50">
    <text left="0" top="0" width="200" height="50" frame="ltrb" text="[wareCode]"/>
    <text left="200" top="0" width="650" height="50" frame="ltrb" text="[name]"/>
    <text left="850" top="0" width="150" height="50" frame="ltrb" text="[unitName]"/>
    <text left="1000" top="0" width="200" height="50" frame="ltrb" align="right" format="0.###" text="[quantity]"/>
    <text left="1200" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[retailPrice]"/>
    <text left="1400" top="0" width="250" height="50" frame="ltrb" align="right" format="0.00" text="[sum]"/>
    <text left="1650" top="0" width="250" height="50" frame="ltrb" align="right" format="0.00" text="[selfPrice]"/>
  </data>
  <band kind="summary" height="60">
    <text left="0" top="0" width="1400" height="50" bold="1" text="Всего (розн):"/>
    <text left="1400" top="0" width="250" height="50" align="right" bold="1" format="0.00" text="[SUM(sum)]"/>
  </band>
</nr-report>)";

// Only the opening half of a report: the root element stays open here, and kWareOpLinesXml brings
// the data band, the totals and the closing tag. Neither half is well-formed XML alone.
constexpr char kWriteOffLayoutXml[] = R"(<nr-report version="1" name="WriteOffReport" title="Списание товара">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="170">
    <text left="0" top="0" width="1900" height="50" align="center" bold="1" text="Списание товара № [docNo]"/>
    <text left="0" top="55" width="1900" height="50" text="Дата/время: [createdAt]   Код документа: [docCode]"/>
    <text left="0" top="110" width="1900" height="50" text="Основание: [reason]"/>
  </band>
)";

// Relies on the same closing half as the write-off list, so a change to the shared line columns
// shows in both reports.
constexpr char kReceptionLayoutXml[] = R"(<nr-report version="1" name="ReceptionReport" title="Оприходование товара">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="170">
    <text left="0" top="0" width="1900" height="50" align="center" bold="1" text="Оприходование товара № [docNo]"/>
    <text left="0" top="55" width="1900" height="50" text="Дата/время: [createdAt]   Код документа: [docCode]"/>
    <text left="0" top="110" width="1900" height="50" text="Основание: [reason]"/>
  </band>
)";

// A complete layout, unlike the two lists. It prints printPrice and printSum, so its total follows
// the price PrintPrice selects, while the lists always total at retail. The column widths add up
// to 2770, the page width of 2970 less the two margins of 100; widening one column means narrowing
// another.
constexpr char kWriteOffActLayoutXml[] = R"(<nr-report version="1" name="SpecialWriteOffReport" title="Акт списания">
  <page width="2970" height="2100" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="280">
    <text left="2200" top="0" width="570" height="50" align="right" text="Унифицированная форма № ТОРГ-16"/>
    <text left="0" top="60" width="2770" height="50" align="center" bold="1" text="АКТ № [docNo] о списании товаров"/>
    <text left="0" top="115" width="2770" height="50" align="center" text="Дата составления: [createdAt]"/>
    <text left="0" top="170" width="2770" height="50" text="Основание для списания: [reason]"/>
  </band>
  <data name="Lines" source="mtDetails" height="50">
    <text left="0" top="0" width="200" height="50" frame="ltrb" text="[wareCode]"/>
    <text left="200" top="0" width="1000" height="50" frame="ltrb" text="[name]"/>
    <text left="1200" top="0" width="200" height="50" frame="ltrb" text="[unitName]"/>
    <text left="1400" top="0" width="300" height="50" frame="ltrb" align="right" format="0.###" text="[quantity]"/>
    <text left="1700" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[printPrice]"/>
    <text left="2000" top="0" width="350" height="50" frame="ltrb" align="right" format="0.00" text="[printSum]"/>
    <text left="2350" top="0" width="420" height="50" frame="ltrb" text="[reason]"/>
  </data>
  <band kind="summary" height="220">
    <text left="0" top="0" width="2000" height="50" bold="1" text="Итого:"/>
    <text left="2000" top="0" width="350" height="50" align="right" bold="1" format="0.00" text="[SUM(printSum)]"/>
    <text left="0" top="110" width="1300" height="50" text="Председатель комиссии ____________"/>
    <text left="1400" top="110" width="1300" height="50" text="Члены комиссии ____________"/>
  </band>
</nr-report>)";

// Its field names differ from the write-off and posting lists (wareName, amount, detailSum),
// although the source is also called mtDetails, so the templates cannot be swapped between the two
// kinds of editor.
constexpr char kRevaluationLayoutXml[] = R"(<nr-report version="1" name="RevRep" title="Переоценка">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="120">
    <text left="0" top="0" width="1900" height="50" align="center" bold="1" text="Переоценка № [docNo]"/>
    <text left="0" top="55" width="1900" height="50" text="Дата/время: [createdAt]   Код документа: [docCode]"/>
  </band>
  <data name="Lines" source="mtDetails" height="50">
    <text left="0" top="0" width="200" height="50" frame="ltrb" text="[wareCode]"/>
    <text left="200" top="0" width="650" height="50" frame="ltrb" text="[wareName]"/>
    <text left="850" top="0" width="150" height="50" frame="ltrb" text="[unitName]"/>
    <text left="1000" top="0" width="200" height="50" frame="ltrb" align="right" format="0.###" text="[amount]"/>
    <text left="1200" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[oldPrice]"/>
    <text left="1400" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[newPrice]"/>
    <text left="1600" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[detailSum]"/>
  </data>
  <band kind="summary" height="60">
    <text left="0" top="0" width="1600" height="50" bold="1" text="Всего на сумму:"/>
    <text left="1600" top="0" width="300" height="50" align="right" bold="1" format="0.00" text="[SUM(detailSum)]"/>
  </band>
</nr-report>)";

std::string PrintUnitName(std::int32_t ware)
{
    // The left join keeps the ware's row when no unit matches its code, so the name comes back as
    // null instead of the query finding nothing.
    return data::TextOf(data::ParaStorage().SelectValue(
        "select u.name from wares w left join UnitDict u on u.code = w.units where w.code = ?", {ware}));
}

}  // namespace

void RegisterWareOpReportLayouts()
{
    // The initializer of a function-local static runs on the first call only, so repeated calls
    // register nothing twice. If a registration throws, the static stays uninitialized and the
    // next call runs the whole block again.
    static const bool once = [] {
        // Static, so the joined text outlives this call, as the constexpr layouts do.
        static const std::string writeOff = std::string(kWriteOffLayoutXml) + kWareOpLinesXml;
        static const std::string reception = std::string(kReceptionLayoutXml) + kWareOpLinesXml;
        report::RegisterBuiltinTemplate(kWriteOffReportLayout, writeOff);
        report::RegisterBuiltinTemplate(kWriteOffActLayout, kWriteOffActLayoutXml);
        report::RegisterBuiltinTemplate(kReceptionReportLayout, reception);
        report::RegisterBuiltinTemplate(kRevaluationReportLayout, kRevaluationLayoutXml);
        return true;
    }();
    (void)once;
}

// The reference is non-const because Lines() has no const overload; the editor is only read.
TReportTable WareOpLinesTable(TWareOpEditor& editor)
{
    // Rows are filled by position, so this list and the push_back below must keep the same order
    // and length. The set covers both the lists (sum, selfPrice) and the act (printPrice,
    // printSum, reason), which lets one table serve either template.
    TReportTable t{"mtDetails",
                   {"wareCode", "name", "unitName", "quantity", "retailPrice", "sum", "selfPrice", "printPrice",
                    "printSum", "reason"},
                   {}};
    const std::string reason = rtl::text::Trim(editor.reason);
    for (const TWareOpLine& l : editor.Lines()) {
        // A quantity not typed yet still gives a row, printed with 0 and zero sums.
        const double q = l.quantity.value_or(0);
        const double printPrice = editor.PrintPrice(l);
        // With quantity 2.5, retail price 80 and print price 60, sum is 200 and printSum is 150.
        // The products go in unrounded; two decimals are left to the layout's format. The reason
        // repeats in every row because the act has a cell for it on each line.
        t.rows.push_back({rtl::Variant(l.wareCode), rtl::Variant(l.name), rtl::Variant(l.unitName), rtl::Variant(q),
                          rtl::Variant(l.retailPrice), rtl::Variant(q * l.retailPrice),
                          rtl::Variant(l.selfPrice.value_or(0)), rtl::Variant(printPrice),
                          rtl::Variant(q * printPrice), rtl::Variant(reason)});
    }
    return t;
}

TReportVariables WareOpVariables(TWareOpEditor& editor)
{
    TReportVariables v;
    v["docNo"] = rtl::Variant(editor.docNo);
    v["reason"] = rtl::Variant(rtl::text::Trim(editor.reason));
    // In this format nn stands for minutes, since mm is the month.
    v["createdAt"] = rtl::Variant(rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", editor.createdAt));
    // The code is printed only for a stored document opened read-only. Document 57 opened for
    // editing prints "не проведён", just as a new one with code -1 does.
    if (editor.ReadOnly() && editor.DocCode() >= 0)
        v["docCode"] = rtl::Variant(editor.DocCode());
    else
        v["docCode"] = rtl::Variant(std::string("не проведён"));
    return v;
}

std::unique_ptr<report::TPreparedReport> PrepareWareOpReport(const report::TReportTemplate& tmpl,
                                                            TWareOpEditor& editor)
{
    // The data comes from the editor's memory, so unsaved changes to lines and header are printed
    // too.
    return PrepareJournalReport(tmpl, {WareOpLinesTable(editor)}, WareOpVariables(editor));
}

TReportTable RevaluationLinesTable(TRevaluationEditor& editor)
{
    TReportTable t{"mtDetails", {"wareCode", "wareName", "unitName", "amount", "oldPrice", "newPrice", "detailSum"}, {}};
    for (const TRevalLine& l : editor.Lines()) {
        // Kept in a variable so that the check and the value come from one calculation.
        const auto sum = l.DetailSum();
        // The unit name is not taken from the line but queried per row, so 200 lines cost 200
        // queries and building this table needs a working storage. A missing new price or sum
        // becomes an empty Variant, which keeps it distinct from a real 0; the write-off and
        // posting table puts 0 for a missing cost price instead.
        t.rows.push_back({rtl::Variant(l.wareCode), rtl::Variant(l.wareName), rtl::Variant(PrintUnitName(l.wareCode)),
                          rtl::Variant(l.amount), rtl::Variant(l.oldPrice),
                          l.newPrice ? rtl::Variant(*l.newPrice) : rtl::Variant(),
                          sum ? rtl::Variant(*sum) : rtl::Variant()});
    }
    return t;
}

TReportVariables RevaluationVariables(TRevaluationEditor& editor)
{
    TReportVariables v;
    v["docNo"] = rtl::Variant(editor.docNo);
    // Here the stored code alone decides, whether or not the editor is read-only. An unsaved
    // revaluation leaves the code blank and carries the "not posted" text in createdAt, so that
    // variable is a string in both branches and the layout must not apply a date format to it.
    if (editor.DocCode() < 0) {
        v["docCode"] = rtl::Variant(std::string());
        v["createdAt"] = rtl::Variant(std::string("документ не проведён"));
    } else {
        v["docCode"] = rtl::Variant(editor.DocCode());
        v["createdAt"] = rtl::Variant(rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", editor.StoredTime()));
    }
    return v;
}

std::unique_ptr<report::TPreparedReport> PrepareRevaluationReport(const report::TReportTemplate& tmpl,
                                                                 TRevaluationEditor& editor)
{
    return PrepareJournalReport(tmpl, {RevaluationLinesTable(editor)}, RevaluationVariables(editor));
}

}  // namespace warehouse::editors
