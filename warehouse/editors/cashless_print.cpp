/*
 * Builds the printed forms from the editor's current state: a layout, data tables and named
 * variables. Each built-in layout is a head of its own joined to one shared set of line bands, and
 * RegisterCashlessReportLayouts hands the joined texts to the report module under the layout
 * names. PrepareCashlessReport gathers the tables and variables and passes them with the chosen
 * template to PrepareJournalReport. The names in square brackets in the layouts must match a table
 * column or a variable set here, so a rename has to be made on both sides. The editor is only
 * read.
 */
#include "warehouse/editors/cashless_print.h"

#include "data/report/report_templates.h"
#include "platform/rtl/format_datetime.h"

namespace warehouse::editors {

namespace {

// The lines' band with the three sums and their totals, shared by the forms.
constexpr char kCashlessLinesXml[] = R"(  <band kind="column-header" height="60">
    <text left="0" top="0" width="80" height="60" frame="ltrb" bold="1" text="№"/>
    <text left="80" top="0" width="600" height="60" frame="ltrb" bold="1" text="Наименование товара"/>
    <text left="680" top="0" width="120" height="60" frame="ltrb" bold="1" text="Ед. изм."/>
    <text left="800" top="0" width="160" height="60" frame="ltrb" bold="1" text="Количество"/>
    <text left="960" top="0" width="200" height="60" frame="ltrb" bold="1" text="Цена"/>
    <text left="1160" top="0" width="240" height="60" frame="ltrb" bold="1" text="Сумма без НДС"/>
    <text left="1400" top="0" width="120" height="60" frame="ltrb" bold="1" text="Ставка НДС"/>
    <text left="1520" top="0" width="180" height="60" frame="ltrb" bold="1" text="Сумма НДС"/>
    <text left="1700" top="0" width="200" height="60" frame="ltrb" bold="1" text="Сумма с НДС"/>
  </band>
  <data name="Lines" source="mtDetails" height="50">
    <text left="0" top="0" width="80" height="50" frame="ltrb" text="[RowNumber]"/>
    <text left="80" top="0" width="600" height="50" frame="ltrb" text="[WareName]"/>
    <text left="680" top="0" width="120" height="50" frame="ltrb" text="[WareUnitName]"/>
    <text left="800" top="0" width="160" height="50" frame="ltrb" align="right" format="0.###" text="[WareQuantity]"/>
    <text left="960" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[WareTradePrice]"/>
    <text left="1160" top="0" width="240" height="50" frame="ltrb" align="right" format="0.00" text="[WareSummPrice]"/>
    <text left="1400" top="0" width="120" height="50" frame="ltrb" align="right" format="0.##" text="[WareNDS]"/>
    <text left="1520" top="0" width="180" height="50" frame="ltrb" align="right" format="0.00" text="[WareNDSSumm]"/>
    <text left="1700" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[WareSummPriceWithNDS]"/>
  </data>
  <band kind="summary" height="60">
    <text left="0" top="0" width="1160" height="50" bold="1" text="Итого:"/>
    <text left="1160" top="0" width="240" height="50" align="right" bold="1" format="0.00" text="[SUM(WareSummPrice)]"/>
    <text left="1520" top="0" width="180" height="50" align="right" bold="1" format="0.00" text="[SUM(WareNDSSumm)]"/>
    <text left="1700" top="0" width="200" height="50" align="right" bold="1" format="0.00" text="[SUM(WareSummPriceWithNDS)]"/>
  </band>
)";

// Opens the nr-report element and leaves it open: the line bands and the closing tag are added at
// registration, so this text is not valid XML by itself. The own firm stands here as both
// consignor and supplier, the buyer as both consignee and payer.
constexpr char kTorg12Xml[] = R"(<nr-report version="1" name="CashlessTorg12" title="Товарная накладная ТОРГ-12">
  <page width="2970" height="2100" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="330">
    <text left="1300" top="0" width="600" height="40" align="right" text="Унифицированная форма № ТОРГ-12"/>
    <text left="0" top="50" width="1900" height="50" text="Грузоотправитель: [consignor]"/>
    <text left="0" top="105" width="1900" height="50" text="Грузополучатель: [consignee]"/>
    <text left="0" top="160" width="1900" height="50" text="Поставщик: [consignor]"/>
    <text left="0" top="215" width="1900" height="50" text="Плательщик: [consignee]"/>
    <text left="0" top="270" width="1900" height="55" align="center" bold="1" text="ТОВАРНАЯ НАКЛАДНАЯ № [ConsDocNo] от [ConsDocDate]"/>
  </band>
)";

// Two number and date pairs meet here: the heading takes the invoice's own, the payment document
// line takes the expenditure's docNo and createdAt. They are separate fields of the editor and may
// differ.
constexpr char kInvoiceXml[] = R"(<nr-report version="1" name="CashlessInvoice" title="Счет-фактура">
  <page width="2970" height="2100" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="330">
    <text left="0" top="0" width="1900" height="55" align="center" bold="1" text="СЧЕТ-ФАКТУРА № [InvoiceDocNo] от [InvoiceDocDate]"/>
    <text left="0" top="60" width="1900" height="50" text="Продавец: [OurFirmName]   ИНН/КПП продавца: [INN]/[KPP]"/>
    <text left="0" top="115" width="1900" height="50" text="Грузоотправитель: [consignor]"/>
    <text left="0" top="170" width="1900" height="50" text="Грузополучатель: [consignee]"/>
    <text left="0" top="225" width="1900" height="50" text="Покупатель: [ClientName]   ИНН/КПП покупателя: [ClientINN]/[ClientKPP]"/>
    <text left="0" top="280" width="1900" height="50" text="К платежно-расчетному документу № [docNo] от [DocDate]"/>
  </band>
)";

// Portrait, unlike the other two: a width of 2100 less margins of 100 on both sides leaves 1900,
// which the shared line bands fill exactly (the last column starts at 1700 and is 200 wide).
// Widening a shared column would overrun this page first. The heading's date is the moment of
// printing, not createdAt.
constexpr char kBillXml[] = R"(<nr-report version="1" name="CashlessBill" title="Счет">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="280">
    <text left="0" top="0" width="1900" height="50" text="Получатель: [consignor]"/>
    <text left="0" top="55" width="1900" height="50" text="ИНН [INN]   КПП [KPP]"/>
    <text left="0" top="115" width="1900" height="55" align="center" bold="1" text="СЧЕТ № [docNo] от [NowDateText]"/>
    <text left="0" top="175" width="1900" height="50" text="Плательщик: [consignee]"/>
    <text left="0" top="230" width="1900" height="50" text="НДС в документе: [strNDS]"/>
  </band>
)";

// Zero is the editor's initial value for a moment not yet set. It prints as nothing, where
// formatting it would put a meaningless date on the form.
std::string CashlessDate(rtl::TDateTime t) { return t.Value() > 0 ? rtl::FormatDateTime("dd.mm.yyyy", t) : std::string(); }

// The buyer and the own firm share this column set, so a template can use the same field names for
// both tables. With no clients the table keeps its columns and has no rows.
TReportTable CashlessClientTable(const char* name, const std::vector<TClientRow>& rows)
{
    TReportTable t{name,
                   {"ClientCode", "ClientName", "BankAccount", "Bank", "CorrAccount", "CorrBank", "INN", "KPP", "OKPO",
                    "OKONH", "Address", "Phones"},
                   {}};
    // Values meet their columns by position: keep this order equal to the list above, or an INN
    // would land under KPP with nothing here to catch it.
    for (const TClientRow& c : rows)
        t.rows.push_back({rtl::Variant(c.code), rtl::Variant(c.name), rtl::Variant(c.bankAccount), rtl::Variant(c.bank),
                          rtl::Variant(c.corrAccount), rtl::Variant(c.corrBank), rtl::Variant(c.inn), rtl::Variant(c.kpp),
                          rtl::Variant(c.okpo), rtl::Variant(c.okonh), rtl::Variant(c.address),
                          rtl::Variant(c.phones)});
    return t;
}

}  // namespace

// The bill is returned after the switch, so a value outside the enumeration also gets the bill and
// every path returns a string. With no default label, a compiler that checks enum switches can
// point at a form added later and not handled.
const char* CashlessPrintTemplate(TCashlessPrint print)
{
    switch (print) {
    case TCashlessPrint::Torg12: return kCashlessTorg12Template;
    case TCashlessPrint::Invoice: return kCashlessInvoiceTemplate;
    case TCashlessPrint::Bill: break;
    }
    return kCashlessBillTemplate;
}

// Returns the names the layouts are registered under below. A new form needs a case here, one in
// CashlessPrintTemplate and a registration; without its cases it would come out as the bill.
const char* CashlessPrintLayout(TCashlessPrint print)
{
    switch (print) {
    case TCashlessPrint::Torg12: return kCashlessTorg12Layout;
    case TCashlessPrint::Invoice: return kCashlessInvoiceLayout;
    case TCashlessPrint::Bill: break;
    }
    return kCashlessBillLayout;
}

void RegisterCashlessReportLayouts()
{
    // A static local is initialised once, even when threads arrive together, so later calls
    // register nothing. If a registration throws, the static stays uninitialised and the next call
    // starts again from the first form.
    static const bool once = [] {
        // The three forms share their lines' bands.
        const auto form = [](const char* head) { return std::string(head) + kCashlessLinesXml + "</nr-report>"; };
        report::RegisterBuiltinTemplate(kCashlessTorg12Layout, form(kTorg12Xml));
        report::RegisterBuiltinTemplate(kCashlessInvoiceLayout, form(kInvoiceXml));
        report::RegisterBuiltinTemplate(kCashlessBillLayout, form(kBillXml));
        return true;
    }();
    (void)once;
}

// Reads the lines as they stand in the editor, so edits not yet saved are printed too.
std::vector<TReportTable> CashlessPrintTables(const TCashlessEditor& editor)
{
    TReportTable lines{"mtDetails",
                       {"RowNumber", "WareCode", "WareName", "WareUnitName", "WareQuantity", "WareTradePrice",
                        "WarePrice", "WareNDS", "WareSummPrice", "WareNDSSumm", "WareSummPriceWithNDS"},
                       {}};
    for (const TCashlessLine& l : editor.Lines()) {
        // The amounts come from the editor's own calculation, the one the window shows, so that
        // paper and grid agree.
        const TCashlessLineSums s = editor.Sums(l);
        // An unset quantity or selling price becomes 0. WareCode and WarePrice (the ware's current
        // price, not the selling one) appear in none of the built-in layouts but are there for a
        // template file.
        lines.rows.push_back({rtl::Variant(l.rowNumber), rtl::Variant(l.wareCode), rtl::Variant(l.wareName),
                              rtl::Variant(l.unitName), rtl::Variant(l.quantity.value_or(0)),
                              rtl::Variant(l.tradePrice.value_or(0)), rtl::Variant(l.price), rtl::Variant(l.nds),
                              rtl::Variant(s.withoutVat.ToDouble()), rtl::Variant(s.vat.ToDouble()),
                              rtl::Variant(s.withVat.ToDouble())});
    }
    TReportTable hat{"mtHat",
                     {"createdAt", "docNo", "strNDS", "ClientId", "ClientName", "ConsDocDT", "InvoiceDocDT", "ConsDocNo",
                      "InvoiceDocNo", "NDS", "INN", "KPP"},
                     {}};
    // Null leaves ClientName empty and mtClients without rows, while ClientId still carries the
    // editor's code.
    const TClientRow* buyer = editor.Buyer();
    // Moments go in as bare numbers; their ready texts are among the variables. NDS turns an unset
    // rate into 0, so strNDS is what tells the cases apart: an unset rate gives 0 and "нет", a
    // rate of 0 gives 0 and "0%".
    hat.rows.push_back({rtl::Variant(editor.createdAt.Value()), rtl::Variant(editor.docNo), rtl::Variant(editor.VatText()),
                        rtl::Variant(editor.clientId), rtl::Variant(buyer ? buyer->name : std::string()),
                        rtl::Variant(editor.consDocDT.Value()), rtl::Variant(editor.invoiceDocDT.Value()),
                        rtl::Variant(editor.consDocNo), rtl::Variant(editor.invoiceDocNo),
                        rtl::Variant(editor.nds.value_or(0)), rtl::Variant(editor.inn), rtl::Variant(editor.kpp)});
    std::vector<TClientRow> buyers;
    if (buyer) buyers.push_back(*buyer);
    // mtOurFirm receives the whole own-firm list, while the variables below use its first entry.
    return {lines, hat, CashlessClientTable("mtClients", buyers), CashlessClientTable("mtOurFirm", editor.Env().ownFirm)};
}

TReportVariables CashlessPrintVariables(const TCashlessEditor& editor, rtl::TDateTime now)
{
    TReportVariables v;
    const TClientRow* buyer = editor.Buyer();
    const std::vector<TClientRow>& own = editor.Env().ownFirm;
    v["NowDate"] = rtl::Variant(now.Value());
    v["NowDateText"] = rtl::Variant(CashlessDate(now));
    // The own-firm list may be empty, and front() on an empty vector is undefined, hence the test
    // here and for OurFirmName.
    v["consignor"] = rtl::Variant(own.empty() ? std::string() : RequisitesText(own.front()));
    v["consignee"] = rtl::Variant(buyer ? RequisitesText(*buyer) : std::string());
    v["OurFirmName"] = rtl::Variant(own.empty() ? std::string() : own.front().name);
    v["ClientName"] = rtl::Variant(buyer ? buyer->name : std::string());
    v["ClientINN"] = rtl::Variant(buyer ? buyer->inn : std::string());
    v["ClientKPP"] = rtl::Variant(buyer ? buyer->kpp : std::string());
    // These two come from the editor's header fields, not from the own-firm row behind consignor,
    // so they do not depend on that list.
    v["INN"] = rtl::Variant(editor.inn);
    v["KPP"] = rtl::Variant(editor.kpp);
    v["docNo"] = rtl::Variant(editor.docNo);
    v["DocDate"] = rtl::Variant(CashlessDate(editor.createdAt));
    v["ConsDocNo"] = rtl::Variant(editor.consDocNo);
    v["ConsDocDate"] = rtl::Variant(CashlessDate(editor.consDocDT));
    v["InvoiceDocNo"] = rtl::Variant(editor.invoiceDocNo);
    v["InvoiceDocDate"] = rtl::Variant(CashlessDate(editor.invoiceDocDT));
    v["strNDS"] = rtl::Variant(editor.VatText());
    return v;
}

// Nothing here runs the editor's CheckPrintable; a caller that needs those checks makes them
// first.
std::unique_ptr<report::TPreparedReport> PrepareCashlessReport(const report::TReportTemplate& tmpl,
                                                              const TCashlessEditor& editor, rtl::TDateTime now)
{
    return PrepareJournalReport(tmpl, CashlessPrintTables(editor), CashlessPrintVariables(editor, now));
}

}  // namespace warehouse::editors
