/*
 * Turns a request, a transfer or a receipt into a prepared report from two halves: layout XML
 * registered under fixed names, and one table plus a set of variables built from the caller's
 * print struct. The halves meet only by name, so a table, column or variable renamed in the code
 * must be renamed in the XML too. Ware, unit, object and receipt data are read from the trade
 * database while the table and variables are built, and nothing is written there. The layouts are
 * registered once per process; every print builds its data anew.
 */
#include "warehouse/editors/inter_object_print.h"

#include <algorithm>

#include "data/report/report_templates.h"
#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"

namespace warehouse::editors {

namespace {

// This piece ends inside the open data element, so it is no valid XML until kRequestLinesTail
// follows, with or without the provider group between them. The page is 2100 wide with margins of
// 100, leaving 1900, which the columns fill exactly: 200 + 900 + 200 + 300 + 300. In a raw string
// a closing parenthesis directly followed by a quote ends the literal; [COUNT()] in the tail is
// fine because a bracket stands between them.
constexpr char kRequestLayoutHead[] = R"(<nr-report version="1" name="RequestReport" title="Заявка">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="230">
    <text left="0" top="0" width="1900" height="50" align="center" bold="1" text="Заявка № [docNo] от [DT]"/>
    <text left="0" top="60" width="1900" height="50" text="Получатель заявки: [receiverName]"/>
    <text left="0" top="115" width="1900" height="50" text="Поставщик: [SupplierFullName] [SupplierAddress]"/>
    <text left="0" top="170" width="1900" height="50" text="Примечания: [Notes]"/>
    <child height="60" visible="BySalesAnalysis">
      <text left="0" top="0" width="1900" height="50" text="По анализу продаж с [BeginAnalizePeriod] по [EndAnalizePeriod], период планирования [PlanningPeriod] дн.[GrowthText]"/>
    </child>
  </band>
  <band kind="column-header" height="50">
    <text left="0" top="0" width="200" height="50" frame="ltrb" bold="1" text="Код"/>
    <text left="200" top="0" width="900" height="50" frame="ltrb" bold="1" text="Наименование"/>
    <text left="1100" top="0" width="200" height="50" frame="ltrb" bold="1" text="Ед. изм."/>
    <text left="1300" top="0" width="300" height="50" frame="ltrb" bold="1" text="Кол-во"/>
    <text left="1600" top="0" width="300" height="50" frame="ltrb" bold="1" text="Цена"/>
  </band>
  <data name="Lines" source="mtReportWares" height="50">
)";

// Holds the row cells and closes what the head opened. Its left and width values repeat those of
// the column header in the head, so a column moved in one must be moved in the other or the frames
// no longer line up.
constexpr char kRequestLinesTail[] = R"(    <text left="0" top="0" width="200" height="50" frame="ltrb" text="[code]"/>
    <text left="200" top="0" width="900" height="50" frame="ltrb" text="[name]"/>
    <text left="1100" top="0" width="200" height="50" frame="ltrb" text="[unitsName]"/>
    <text left="1300" top="0" width="300" height="50" frame="ltrb" align="right" format="0.###" text="[requestedQuantity]"/>
    <text left="1600" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[price]"/>
  </data>
  <band kind="summary" height="60">
    <text left="0" top="0" width="1300" height="50" bold="1" text="Всего позиций: [COUNT()]"/>
  </band>
</nr-report>)";

// Goes in directly after the head, as the first child of the data element. The group condition is
// the providerName column, so the rows must arrive sorted by provider; RequestReportWares does
// that when byProviders is set.
constexpr char kRequestByProvidersGroup[] = R"(    <group condition="providerName">
      <header height="60"><text left="0" top="5" width="1900" height="50" bold="1" text="Поставщик: [providerName]"/></header>
    </group>
)";

// The lines of the internal forms of the transfer and the receipt.
constexpr char kMovedLinesXml[] = R"(  <band kind="column-header" height="50">
    <text left="0" top="0" width="100" height="50" frame="ltrb" bold="1" text="№"/>
    <text left="100" top="0" width="180" height="50" frame="ltrb" bold="1" text="Код"/>
    <text left="280" top="0" width="720" height="50" frame="ltrb" bold="1" text="Наименование"/>
    <text left="1000" top="0" width="150" height="50" frame="ltrb" bold="1" text="Ед. изм."/>
    <text left="1150" top="0" width="200" height="50" frame="ltrb" bold="1" text="Кол-во"/>
    <text left="1350" top="0" width="200" height="50" frame="ltrb" bold="1" text="Учетная цена"/>
    <text left="1550" top="0" width="150" height="50" frame="ltrb" bold="1" text="Розн. цена"/>
    <text left="1700" top="0" width="200" height="50" frame="ltrb" bold="1" text="Сумма"/>
  </band>
  <data name="Lines" source="mtDetails" height="50">
    <text left="0" top="0" width="100" height="50" frame="ltrb" text="[RN]"/>
    <text left="100" top="0" width="180" height="50" frame="ltrb" text="[wareCode]"/>
    <text left="280" top="0" width="720" height="50" frame="ltrb" text="[wareName]"/>
    <text left="1000" top="0" width="150" height="50" frame="ltrb" text="[unitName]"/>
    <text left="1150" top="0" width="200" height="50" frame="ltrb" align="right" format="0.###" text="[quantity]"/>
    <text left="1350" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[selfPrice]"/>
    <text left="1550" top="0" width="150" height="50" frame="ltrb" align="right" format="0.00" text="[retailPrice]"/>
    <text left="1700" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[selfSumm]"/>
    <child height="50" visible="printNDS">
      <text left="280" top="0" width="1420" height="50" align="right" text="в т.ч. НДС [ndsPcnt]%:"/>
      <text left="1700" top="0" width="200" height="50" align="right" format="0.00" text="[ndsSumm]"/>
    </child>
    <footer height="110">
      <text left="0" top="0" width="1700" height="50" bold="1" text="Итого по учетным ценам:"/>
      <text left="1700" top="0" width="200" height="50" align="right" bold="1" format="0.00" text="[SUM(selfSumm)]"/>
      <text left="0" top="55" width="1700" height="50" bold="1" text="Итого по розничным ценам:"/>
      <text left="1700" top="55" width="200" height="50" align="right" bold="1" format="0.00" text="[SUM(retailSumm)]"/>
      <child height="55" visible="printNDS">
        <text left="0" top="0" width="1700" height="50" bold="1" text="В том числе НДС:"/>
        <text left="1700" top="0" width="200" height="50" align="right" bold="1" format="0.00" text="[SUM(ndsSumm)]"/>
      </child>
    </footer>
  </data>
  <band kind="summary" height="120">
    <text left="0" top="60" width="900" height="50" text="Сдал ____________"/>
    <text left="1000" top="60" width="900" height="50" text="Принял ____________"/>
  </band>
</nr-report>)";

// Only the title differs between the internal transfer and receipt forms; the root element stays
// open here and is closed by kMovedLinesXml. The last title line is sourceText alone, so a
// transfer without a source leaves it blank.
constexpr char kMovementLayoutHead[] = R"(<nr-report version="1" name="intmovin" title="Перемещение">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="230">
    <text left="0" top="0" width="1900" height="50" align="center" bold="1" text="Перемещение товара № [docNo] от [createdAt]"/>
    <text left="0" top="60" width="1900" height="50" text="Отправитель: [senderName]"/>
    <text left="0" top="115" width="1900" height="50" text="Получатель: [receiverName]"/>
    <text left="0" top="170" width="1900" height="50" text="[sourceText]"/>
  </band>
)";

// Counterpart of kMovementLayoutHead, also completed by kMovedLinesXml. It prints sentAt where the
// transfer prints its source text. Both titles keep the same 1900 width as the shared lines.
constexpr char kIntComingLayoutHead[] = R"(<nr-report version="1" name="intComing" title="Внутренний приём товара">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="230">
    <text left="0" top="0" width="1900" height="50" align="center" bold="1" text="Внутренний приём товара № [docNo] от [createdAt]"/>
    <text left="0" top="60" width="1900" height="50" text="Отправитель: [senderName]"/>
    <text left="0" top="115" width="1900" height="50" text="Отправлено: [sentAt]"/>
    <text left="0" top="170" width="1900" height="50" text="Получатель: [receiverName]"/>
  </band>
)";

// A complete document by itself, on a landscape page with 2770 usable units, so it shares no piece
// with the internal forms. It reads the same mtDetails table but prints torgPrice and torgSumm,
// which makes the choice between cost and retail in MovedLinesTable decide its figures.
constexpr char kTorg13LayoutXml[] = R"(<nr-report version="1" name="intmovin13" title="Накладная на перемещение">
  <page width="2970" height="2100" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="290">
    <text left="2100" top="0" width="670" height="50" align="right" text="Унифицированная форма № ТОРГ-13"/>
    <text left="0" top="60" width="2770" height="50" align="center" bold="1" text="НАКЛАДНАЯ № [docNo] на внутреннее перемещение, передачу товаров, тары"/>
    <text left="0" top="115" width="2770" height="50" align="center" text="Дата составления: [createdAt]"/>
    <text left="0" top="170" width="1380" height="50" text="Отправитель: [senderName]"/>
    <text left="1390" top="170" width="1380" height="50" text="Получатель: [receiverName]"/>
  </band>
  <band kind="column-header" height="100">
    <text left="0" top="0" width="100" height="100" frame="ltrb" bold="1" text="№"/>
    <text left="100" top="0" width="1100" height="50" frame="ltrb" bold="1" align="center" text="Товар"/>
    <text left="100" top="50" width="900" height="50" frame="ltrb" text="наименование"/>
    <text left="1000" top="50" width="200" height="50" frame="ltrb" text="код"/>
    <text left="1200" top="0" width="500" height="50" frame="ltrb" bold="1" align="center" text="Единица измерения"/>
    <text left="1200" top="50" width="300" height="50" frame="ltrb" text="наименование"/>
    <text left="1500" top="50" width="200" height="50" frame="ltrb" text="код по ОКЕИ"/>
    <text left="1700" top="0" width="350" height="100" frame="ltrb" bold="1" text="Количество"/>
    <text left="2050" top="0" width="350" height="100" frame="ltrb" bold="1" text="Цена, руб. коп."/>
    <text left="2400" top="0" width="370" height="100" frame="ltrb" bold="1" text="Сумма, руб. коп."/>
  </band>
  <data name="Lines" source="mtDetails" height="50">
    <text left="0" top="0" width="100" height="50" frame="ltrb" text="[RN]"/>
    <text left="100" top="0" width="900" height="50" frame="ltrb" text="[wareName]"/>
    <text left="1000" top="0" width="200" height="50" frame="ltrb" text="[wareCode]"/>
    <text left="1200" top="0" width="300" height="50" frame="ltrb" text="[unitName]"/>
    <text left="1500" top="0" width="200" height="50" frame="ltrb" text="[okei]"/>
    <text left="1700" top="0" width="350" height="50" frame="ltrb" align="right" format="0.###" text="[quantity]"/>
    <text left="2050" top="0" width="350" height="50" frame="ltrb" align="right" format="0.00" text="[torgPrice]"/>
    <text left="2400" top="0" width="370" height="50" frame="ltrb" align="right" format="0.00" text="[torgSumm]"/>
  </data>
  <band kind="summary" height="230">
    <text left="0" top="0" width="1700" height="50" bold="1" text="Итого:"/>
    <text left="1700" top="0" width="350" height="50" align="right" bold="1" format="0.###" text="[SUM(quantity)]"/>
    <text left="2400" top="0" width="370" height="50" align="right" bold="1" format="0.00" text="[SUM(torgSumm)]"/>
    <text left="0" top="110" width="1380" height="50" text="Отпуск разрешил ____________  Груз сдал ____________"/>
    <text left="1390" top="110" width="1380" height="50" text="Груз получил ____________"/>
  </band>
</nr-report>)";

// A negative code means no object is chosen, the default of the print structs, and gives an empty
// name without a query.
std::string PrObjectName(std::int32_t code)
{
    if (code < 0) return {};
    return data::TextOf(data::ParaStorage().SelectValue("select Name from TradeObjs where Code = ?", {code}));
}

// A missing moment prints as an empty text; a caller that wants other wording, as MovedVariables
// does for createdAt, tests for it first.
std::string PrMoment(const std::optional<rtl::TDateTime>& t)
{
    return t ? rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", *t) : std::string();
}

// The member order matters: PrWareOf fills the struct by position, in the order of its select
// list.
struct TPrWare {
    std::string name, unit, okei;
    double price = 0, nds = 0;
};
// Runs one query per call, and the table builders call it for each document line, so a ware listed
// twice is read twice.
TPrWare PrWareOf(std::int32_t code)
{
    // The left join keeps a ware whose unit is not in the dictionary; an inner join would lose its
    // name, price and VAT rate as well.
    const db::TDeskRows r = data::ParaStorage().OpenRecordSet(
        "select w.Name, u.Name, u.Description, w.Price, w.NDS from Wares w left join UnitDict u on u.Code = w.Units "
        "where w.Code = ?",
        {code});
    // An unknown ware yields blank texts and zeros, so its line still prints with the code and
    // quantity from the document.
    if (r.Rows.empty()) return {};
    const auto& row = r.Rows[0];
    // A NULL price or VAT rate counts as 0, tested before the conversion. A zero rate then gives a
    // zero VAT sum in MovedLinesTable.
    return {data::TextOf(row[0]), data::TextOf(row[1]), data::TextOf(row[2]),
            row[3].IsNull() ? 0.0 : data::MoneyOf(row[3]).ToDouble(), row[4].IsNull() ? 0.0 : data::DoubleOf(row[4])};
}

}  // namespace

void RegisterInterObjectReportLayouts()
{
    // The initializer of a local static runs on the first call only, and concurrent first callers
    // wait for it. If it throws, the static stays uninitialized and the next call registers again
    // from the start.
    static const bool once = [] {
        // The joined texts are static, so they live on after the lambda returns. The order of the
        // pieces is the order of the XML: head, optional group, then the part that closes the
        // document.
        static const std::string request = std::string(kRequestLayoutHead) + kRequestLinesTail;
        static const std::string byProviders = std::string(kRequestLayoutHead) + kRequestByProvidersGroup + kRequestLinesTail;
        static const std::string movement = std::string(kMovementLayoutHead) + kMovedLinesXml;
        static const std::string coming = std::string(kIntComingLayoutHead) + kMovedLinesXml;
        report::RegisterBuiltinTemplate(kRequestReportLayout, request);
        report::RegisterBuiltinTemplate(kRequestByProvidersLayout, byProviders);
        report::RegisterBuiltinTemplate(kMovementReportLayout, movement);
        report::RegisterBuiltinTemplate(kMovementTorg13Layout, kTorg13LayoutXml);
        report::RegisterBuiltinTemplate(kIntComingReportLayout, coming);
        return true;
    }();
    (void)once;
}

std::string LastProviderOf(std::int32_t wareCode, const TProviderLookup& provider)
{
    // Internal and incomplete receipts are passed over, as are those with nonzero Flags. Of two
    // receipts with the same DateTime the one with the higher Code wins, so the answer does not
    // vary between runs.
    const db::TDeskRows rows = data::ParaStorage().OpenRecordSet(
        "select first 1 c.ProviderCode from WareComings c inner join WaresInComings i on i.WareComingCode = c.Code "
        "where i.WareCode = ? and c.IsComplete = 1 and c.IsInternal = 0 and c.Flags = 0 "
        "order by c.DateTime desc, c.Code desc",
        {wareCode});
    if (rows.Rows.empty()) return "<неизвестен>";
    const std::int32_t providerCode = data::IntOf(rows.Rows[0][0]);
    // An unset lookup is treated like a contractor that was not found; calling an empty
    // std::function would throw.
    const auto found = provider ? provider(providerCode) : std::nullopt;
    const std::string name = found ? rtl::text::Trim(found->name) : std::string();
    // A contractor whose name is only spaces also falls back to the code: provider 17 prints as
    // "<17>". The group heading is thus never blank.
    return name.empty() ? "<" + std::to_string(providerCode) + ">" : name;
}

TReportTable RequestReportWares(const TRequestPrint& r, bool byProviders)
{
    // Ware data and provider are fetched once per row before sorting, so the comparison below runs
    // no queries.
    struct TRow {
        std::int32_t code;
        TPrWare ware;
        double quantity;
        std::string provider;
    };
    std::vector<TRow> rows;
    // The provider query is skipped for the plain request, which leaves the providerName column
    // empty. The price printed is the one in the Wares table at the time of printing.
    for (const TRequestLine& l : r.lines)
        rows.push_back({l.wareCode, PrWareOf(l.wareCode), l.quantity, byProviders ? LastProviderOf(l.wareCode, r.provider) : ""});
    // Provider comes first so that the rows of one provider stand together for the group.
    // Comparison is by raw string value, so two contractors of the same name fall into one group.
    // The stable sort keeps lines of equal name in the order of the request.
    std::stable_sort(rows.begin(), rows.end(), [byProviders](const TRow& a, const TRow& b) {
        if (byProviders && a.provider != b.provider) return a.provider < b.provider;
        return a.ware.name < b.ware.name;
    });
    // The cells pushed below are matched to these names by position; a new column needs its name
    // and its value at the same place.
    TReportTable t{"mtReportWares", {"code", "name", "unitsName", "requestedQuantity", "price", "providerName"}, {}};
    for (const TRow& x : rows)
        t.rows.push_back({rtl::Variant(x.code), rtl::Variant(x.ware.name), rtl::Variant(x.ware.unit),
                          rtl::Variant(x.quantity), rtl::Variant(x.ware.price), rtl::Variant(x.provider)});
    return t;
}

TReportVariables RequestReportVariables(const TRequestPrint& r)
{
    TReportVariables v;
    v["docNo"] = rtl::Variant(r.docNo);
    v["Notes"] = rtl::Variant(r.notes);
    // A date of zero counts as not set, just like a missing one.
    v["DT"] = rtl::Variant(r.createdAt && r.createdAt->Value() != 0 ? rtl::DateTimeToStr(*r.createdAt)
                                                                    : std::string("<не поведен>"));
    v["receiverName"] = rtl::Variant(PrObjectName(r.receiverCode));
    std::string fullName, address;
    // Full name and address stay empty when no supplier is chosen, no lookup is given or the
    // contractor is not found; the title line then shows only its label.
    if (r.supplierCode >= 0 && r.provider)
        if (const auto c = r.provider(r.supplierCode)) {
            fullName = c->fullName;
            address = c->address;
        }
    v["SupplierFullName"] = rtl::Variant(fullName);
    v["SupplierAddress"] = rtl::Variant(address);
    // All three values are needed for the sentence about the analysis, which names both dates and
    // the planning period. With planningDays 14 but no end date, ran is false and the line stays
    // hidden.
    const bool ran = r.planningDays > 0 && r.analysisBegin && r.analysisEnd;
    v["BySalesAnalysis"] = rtl::Variant(r.analysisPage && ran);
    v["IsGrowsDeclineSalesPercentActive"] = rtl::Variant(r.growthOn);
    // The text carries its own leading comma because the layout appends it directly after the
    // planning period.
    v["GrowthText"] = rtl::Variant(std::string(r.growthOn ? ", с учётом роста/спада продаж" : ""));
    v["PlanningPeriod"] = rtl::Variant(r.planningDays);
    v["BeginAnalizePeriod"] = rtl::Variant(r.analysisBegin ? rtl::FormatDateTime("dd.mm.yyyy", *r.analysisBegin) : "");
    v["EndAnalizePeriod"] = rtl::Variant(r.analysisEnd ? rtl::FormatDateTime("dd.mm.yyyy", *r.analysisEnd) : "");
    return v;
}

std::unique_ptr<report::TPreparedReport> PrepareRequestReport(const report::TReportTemplate& tmpl,
                                                             const TRequestPrint& r, bool byProviders)
{
    // byProviders must agree with the template: the grouped layout with false would get rows not
    // sorted by provider and an empty providerName in its heading.
    return PrepareJournalReport(tmpl, {RequestReportWares(r, byProviders)}, RequestReportVariables(r));
}

// One table serves the internal transfer, the TORG-13 form and the receipt; each layout picks its
// own columns. Rows keep the order of m.lines, and RN counts from 1.
TReportTable MovedLinesTable(const TMovedPrint& m)
{
    TReportTable t{"mtDetails",
                   {"RN", "wareCode", "wareName", "unitName", "okei", "quantity", "selfPrice", "retailPrice",
                    "oldPrice", "selfSumm", "retailSumm", "ndsPcnt", "ndsSumm", "torgPrice", "torgSumm"},
                   {}};
    int rn = 0;
    for (const TMovedPrintLine& l : m.lines) {
        const TPrWare w = PrWareOf(l.wareCode);
        const double selfSumm = l.quantity * l.selfPrice;
        // The cost sum already contains the VAT, so the tax is taken out of it, not added on top:
        // 2 pieces at 60 make 120, and at 20% the VAT is 120 * 20 / 120 = 20. The result is not
        // rounded here; the two decimals come from the layout's format.
        const double nds = selfSumm * w.nds / (100 + w.nds);
        // Chosen once for price and sum together, so the two agree: with quantity 3, cost 50 and
        // retail 80, torgSumm is 150 at cost prices and 240 otherwise.
        const double torgPrice = m.torgSelfPrice ? l.selfPrice : l.retailPrice;
        // The name given with the document line wins over the one in Wares, which only fills in
        // for an empty name. Values follow the column list above by position.
        t.rows.push_back({rtl::Variant(++rn), rtl::Variant(l.wareCode),
                          rtl::Variant(l.name.empty() ? w.name : l.name), rtl::Variant(w.unit), rtl::Variant(w.okei),
                          rtl::Variant(l.quantity), rtl::Variant(l.selfPrice), rtl::Variant(l.retailPrice),
                          rtl::Variant(l.oldPrice), rtl::Variant(selfSumm), rtl::Variant(l.quantity * l.retailPrice),
                          rtl::Variant(w.nds), rtl::Variant(nds), rtl::Variant(torgPrice),
                          rtl::Variant(l.quantity * torgPrice)});
    }
    return t;
}

// Sets the variables of both documents at once; the transfer's title reads sourceText and the
// receipt's reads sentAt, and the one not filled is an empty text.
TReportVariables MovedVariables(const TMovedPrint& m)
{
    TReportVariables v;
    v["docNo"] = rtl::Variant(m.docNo);
    // Only a missing value counts as not stored here; unlike in RequestReportVariables, a zero
    // date would be printed as a date.
    v["createdAt"] = rtl::Variant(m.createdAt ? PrMoment(m.createdAt) : std::string("документ не проведён"));
    v["senderName"] = rtl::Variant(PrObjectName(m.senderCode));
    v["receiverName"] = rtl::Variant(PrObjectName(m.receiverCode));
    v["sentAt"] = rtl::Variant(PrMoment(m.sentAt));
    v["sourceText"] = rtl::Variant(m.sourceText);
    v["printNDS"] = rtl::Variant(m.printNDS);
    v["fMovSelfPrice"] = rtl::Variant(m.torgSelfPrice);
    return v;
}

// The template alone decides which form comes out. The VAT rows depend on m.printNDS, and the
// TORG-13 prices on m.torgSelfPrice, so both must be set before this call.
std::unique_ptr<report::TPreparedReport> PrepareMovedReport(const report::TReportTemplate& tmpl,
                                                           const TMovedPrint& m)
{
    return PrepareJournalReport(tmpl, {MovedLinesTable(m)}, MovedVariables(m));
}

}  // namespace warehouse::editors
