#include "warehouse/editors/receipt_print.h"

#include "data/report/report_templates.h"
#include "platform/rtl/format_datetime.h"

namespace warehouse::editors {

namespace {

constexpr char kReceiptLayoutXml[] = R"(<nr-report version="1" name="ExtIncomeDoc" title="Приход от поставщика">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="220">
    <text left="0" top="0" width="1900" height="50" align="center" bold="1" text="Приход товара от поставщика № [docNo]"/>
    <text left="0" top="55" width="1900" height="50" text="[OrgName]"/>
    <text left="0" top="110" width="1900" height="50" text="Дата/время: [createdAt]   Код документа: [docCode]"/>
    <text left="0" top="165" width="1900" height="50" text="Поставщик: [providerCode]   Накладная № [providerDocNo]   НДС:[ndsTax]"/>
  </band>
  <data name="Lines" source="mtDetails" height="50">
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
    if (d.State() != db::TDataSetState::dsBrowse) d.Post();
    if (d.RecordCount() == 0) return {"Документ не содержит позиций", "Нельзя распечатать документ"};
    for (d.First(); !d.Eof(); d.Next()) {
        if (!(d.FieldByName("incomeQuantity").AsFloat() > 0)) return {"Укажите оприходуемое количество", "Ошибка"};
        if (!(d.FieldByName("incomePrice").AsFloat() > 0)) return {"Укажите цену", "Ошибка"};
    }
    d.First();
    return {};
}

TReportTable ReceiptLinesTable(TExtIncomeEditor& editor)
{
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
    v["providerDocNo"] = h.FieldByName("providerDocNo").AsVariant();
    v["ndsTax"] = rtl::Variant(editor.VatText());
    if (editor.DocCode() < 0) {
        v["docCode"] = rtl::Variant(std::string());
        v["createdAt"] = rtl::Variant(std::string("документ не проведён"));
    } else {
        v["docCode"] = rtl::Variant(editor.DocCode());
        std::string at = rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", editor.StoredDate());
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

}  // namespace warehouse::editors
