/*
 * Holds the built-in layouts of the journal's printed reports and turns journal documents and ware
 * report data into the named tables those layouts read. RegisterJournalReportLayouts hands the
 * layouts to the template registry, the table builders fill rows, and PrepareJournalReport joins a
 * template with tables and variables into a prepared report. Data meets layout only by text: a
 * table's name must equal a band's source, and a bracketed word must equal a field or variable
 * name. Renaming either side alone breaks the link without any compile error.
 */
#include "warehouse/documents/journal_reports.h"

#include <algorithm>

#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_templates.h"

namespace warehouse {

namespace {

// The seven column widths add up to 2770, the page width of 2970 less the margins of 100 on each
// side; the header and data bands repeat the same left and width values, so a column must be
// changed in both. The title prints docFilter and providerFilter with nothing between them, so any
// separator has to be part of the values.
constexpr char kJournalLayoutXml[] = R"(<nr-report version="1" name="JournalReport" title="Журнал документов">
  <page width="2970" height="2100" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="160">
    <text left="0" top="0" width="2770" height="50" align="center" bold="1" text="[orgName] [TradeObjName]"/>
    <text left="0" top="55" width="2770" height="50" align="center" bold="1" text="Журнал документов за период [period]"/>
    <text left="0" top="110" width="2770" height="45" align="center" text="[docFilter][providerFilter]"/>
  </band>
  <band kind="column-header" height="50">
    <text left="0" top="0" width="350" height="50" frame="ltrb" bold="1" text="Дата/время"/>
    <text left="350" top="0" width="500" height="50" frame="ltrb" bold="1" text="Тип документа"/>
    <text left="850" top="0" width="300" height="50" frame="ltrb" bold="1" text="№ Документа"/>
    <text left="1150" top="0" width="700" height="50" frame="ltrb" bold="1" text="Отправитель / Получатель"/>
    <text left="1850" top="0" width="320" height="50" frame="ltrb" bold="1" text="Сумма по рознице"/>
    <text left="2170" top="0" width="320" height="50" frame="ltrb" bold="1" text="Сумма по себестоимости"/>
    <text left="2490" top="0" width="280" height="50" frame="ltrb" bold="1" text="Сумма НДС"/>
  </band>
  <data name="Docs" source="mtDocs" height="50">
    <text left="0" top="0" width="350" height="50" frame="ltrb" format="dd.mm.yy hh:nn" text="[wasAt]"/>
    <text left="350" top="0" width="500" height="50" frame="ltrb" text="[kind]"/>
    <text left="850" top="0" width="300" height="50" frame="ltrb" text="[textualNumber]"/>
    <text left="1150" top="0" width="700" height="50" frame="ltrb" text="[partner]"/>
    <text left="1850" top="0" width="320" height="50" frame="ltrb" align="right" format="0.00" text="[retailSum]"/>
    <text left="2170" top="0" width="320" height="50" frame="ltrb" align="right" format="0.00" text="[selfSum]"/>
    <text left="2490" top="0" width="280" height="50" frame="ltrb" align="right" format="0.00" text="[NDSSum]"/>
  </data>
</nr-report>)";

// The documents are nested in the group band and joined to it by master-fields on group, so both
// tables must carry the same key value for a group. The layout adds nothing up: startSum, endSum
// and the four summary amounts arrive as ready variables. The TORG-29 heading depends on
// isTorg29ReportStyle being 1.
constexpr char kWareLayoutXml[] = R"(<nr-report version="1" name="WareReport" title="Товарный отчет">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="220">
    <text left="0" top="0" width="1900" height="50" align="center" bold="1" text="[orgName] [TradeObjName]"/>
    <text left="0" top="55" width="1900" height="50" align="center" bold="1" text="Товарный отчет [RP_PRICE_TYPE]"/>
    <text left="0" top="110" width="1900" height="50" align="center" text="за период с [PerBegin] по [PerEnd]"/>
    <text left="0" top="165" width="1400" height="50" bold="1" text="Остаток на начало периода"/>
    <text left="1400" top="165" width="500" height="50" bold="1" align="right" format="0.00" text="[startSum]"/>
  </band>
  <band kind="column-header" height="50" visible="isTorg29ReportStyle = 1">
    <text left="0" top="0" width="1900" height="45" align="center" text="Унифицированная форма № ТОРГ-29"/>
  </band>
  <data name="GroupMasterData" source="mtWareReportGroups" height="50">
    <text left="0" top="0" width="1400" height="50" frame="ltrb" bold="1" text="[name]"/>
    <text left="1400" top="0" width="500" height="50" frame="ltrb" bold="1" align="right" format="0.00" text="[groupSum]"/>
    <data name="DocsDetailData" source="mtWareReportDocs" master-fields="group=group" height="50">
      <text left="0" top="0" width="300" height="50" frame="ltrb" format="dd.mm.yy" text="[wasAt]"/>
      <text left="300" top="0" width="300" height="50" frame="ltrb" text="[number]"/>
      <text left="600" top="0" width="450" height="50" frame="ltrb" text="[kind]"/>
      <text left="1050" top="0" width="350" height="50" frame="ltrb" text="[partner]"/>
      <text left="1400" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[docSum]"/>
      <text left="1700" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[ndsSum]"/>
    </data>
  </data>
  <band kind="summary" height="300">
    <text left="0" top="0" width="1400" height="50" text="Продажи услуг"/>
    <text left="1400" top="0" width="500" height="50" align="right" format="0.00" text="[serviceSellsSum]"/>
    <text left="0" top="50" width="1400" height="50" text="Скидки"/>
    <text left="1400" top="50" width="500" height="50" align="right" format="0.00" text="[discountSum]"/>
    <text left="0" top="100" width="1400" height="50" text="Разница по срезу"/>
    <text left="1400" top="100" width="500" height="50" align="right" format="0.00" text="[sliceDifference]"/>
    <text left="0" top="150" width="1400" height="50" text="Разница по комплектам"/>
    <text left="1400" top="150" width="500" height="50" align="right" format="0.00" text="[bundlingDifSum]"/>
    <text left="0" top="220" width="1400" height="50" bold="1" text="Остаток на конец периода"/>
    <text left="1400" top="220" width="500" height="50" bold="1" align="right" format="0.00" text="[endSum]"/>
  </band>
</nr-report>)";

// Field names are matched as spelled, CretedAt included, so the rows of mtHatToFindRep must use
// the same spelling. The title's provider and document values are variables, not fields of the
// rows.
constexpr char kFindLayoutXml[] = R"(<nr-report version="1" name="FindReport" title="Найденные приходы">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="160">
    <text left="0" top="0" width="1900" height="50" align="center" bold="1" text="[RudName]"/>
    <text left="0" top="55" width="1900" height="50" align="center" text="Приходы по документу поставщика № [providerDocNo] от [providerDocDT]"/>
    <text left="0" top="110" width="1900" height="45" align="center" text="Поставщик: [providerName]"/>
  </band>
  <data name="Found" source="mtHatToFindRep" height="50">
    <text left="0" top="0" width="300" height="50" frame="ltrb" text="[DocNo]"/>
    <text left="300" top="0" width="300" height="50" frame="ltrb" format="dd.mm.yy" text="[CretedAt]"/>
    <text left="600" top="0" width="200" height="50" frame="ltrb" align="right" text="[NDS]"/>
    <text left="800" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[IncomeSum]"/>
    <text left="1100" top="0" width="250" height="50" frame="ltrb" align="right" format="0.00" text="[NDSSUM]"/>
    <text left="1350" top="0" width="275" height="50" frame="ltrb" align="right" format="0.00" text="[SelfPriceSum]"/>
    <text left="1625" top="0" width="275" height="50" frame="ltrb" align="right" format="0.00" text="[RetailPriceSum]"/>
  </data>
</nr-report>)";

// Grouping goes by ProviderName, which is why ProviderIncomesTable sorts by partner first;
// unsorted rows would scatter one provider over several groups. Inside this raw string a closing
// bracket directly followed by a double quote would end the literal; the SUM expressions avoid
// that because a square bracket stands between the two.
constexpr char kProviderIncomesLayoutXml[] = R"(<nr-report version="1" name="ProviderIncomes" title="Реестр приходов">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="60">
    <text left="0" top="0" width="1900" height="50" align="center" bold="1" text="Реестр приходов с [BeginPeriod] по [EndPeriod]"/>
  </band>
  <data name="Incomes" source="mtProviderIncomes" height="50">
    <group condition="ProviderName">
      <header height="50"><text left="0" top="0" width="1900" height="50" bold="1" text="[ProviderName]"/></header>
      <footer height="50">
        <text left="0" top="0" width="700" height="50" bold="1" text="Итого по поставщику"/>
        <text left="700" top="0" width="400" height="50" align="right" format="0.00" text="[SUM(IncomeSum)]"/>
        <text left="1100" top="0" width="400" height="50" align="right" format="0.00" text="[SUM(RetSum)]"/>
        <text left="1500" top="0" width="400" height="50" align="right" format="0.00" text="[SUM(NDSSum)]"/>
      </footer>
    </group>
    <text left="0" top="0" width="350" height="50" frame="ltrb" format="dd.mm.yy" text="[DateTime]"/>
    <text left="350" top="0" width="350" height="50" frame="ltrb" text="[DocNo]"/>
    <text left="700" top="0" width="400" height="50" frame="ltrb" align="right" format="0.00" text="[IncomeSum]"/>
    <text left="1100" top="0" width="400" height="50" frame="ltrb" align="right" format="0.00" text="[RetSum]"/>
    <text left="1500" top="0" width="400" height="50" frame="ltrb" align="right" format="0.00" text="[NDSSum]"/>
  </data>
</nr-report>)";

// Nine columns share the width of 2770: 300 + 300 + 600, four of 260 and two of 265. Widening one
// means shifting the left value of those after it, in this band's own cells, as there is no
// separate column header here.
constexpr char kExtIncomeLayoutXml[] = R"(<nr-report version="1" name="ExtIncome" title="Приходы по новым ценам">
  <page width="2970" height="2100" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="60">
    <text left="0" top="0" width="2770" height="50" align="center" bold="1" text="Приходы по новым ценам с [PeriodBegin] по [PeriodEnd]"/>
  </band>
  <data name="Incomes" source="ibcExtIncome" height="50">
    <text left="0" top="0" width="300" height="50" frame="ltrb" format="dd.mm.yy" text="[wasAt]"/>
    <text left="300" top="0" width="300" height="50" frame="ltrb" text="[docNo]"/>
    <text left="600" top="0" width="600" height="50" frame="ltrb" text="[ProviderName]"/>
    <text left="1200" top="0" width="260" height="50" frame="ltrb" align="right" format="0.00" text="[incSum]"/>
    <text left="1460" top="0" width="260" height="50" frame="ltrb" align="right" format="0.00" text="[selfSum]"/>
    <text left="1720" top="0" width="260" height="50" frame="ltrb" align="right" format="0.00" text="[NDSSum]"/>
    <text left="1980" top="0" width="260" height="50" frame="ltrb" align="right" format="0.00" text="[TotalSum]"/>
    <text left="2240" top="0" width="265" height="50" frame="ltrb" align="right" format="0.00" text="[retSumByOldPrice]"/>
    <text left="2505" top="0" width="265" height="50" frame="ltrb" align="right" format="0.00" text="[retSumByNewPrice]"/>
  </data>
</nr-report>)";

// Rows need to arrive ordered by GroupName, since the group header is driven by that field.
// Quantities use up to three decimals while both prices have two fixed ones.
constexpr char kSliceLayoutXml[] = R"(<nr-report version="1" name="SliceReport" title="Срез данных">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="110">
    <text left="0" top="0" width="1900" height="50" align="center" bold="1" text="Срез данных на [moment]"/>
    <text left="0" top="55" width="1900" height="50" align="center" text="[FilterStr]"/>
  </band>
  <data name="Items" source="mtPrintSlice" height="50">
    <group condition="GroupName">
      <header height="50"><text left="0" top="0" width="1900" height="50" bold="1" text="[GroupName]"/></header>
    </group>
    <text left="0" top="0" width="200" height="50" frame="ltrb" text="[WareCode]"/>
    <text left="200" top="0" width="700" height="50" frame="ltrb" text="[WareName]"/>
    <text left="900" top="0" width="150" height="50" frame="ltrb" text="[UnitName]"/>
    <text left="1050" top="0" width="250" height="50" frame="ltrb" align="right" format="0.###" text="[Qty]"/>
    <text left="1300" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[SelfPrice]"/>
    <text left="1600" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[RetPrice]"/>
  </data>
</nr-report>)";

// Wraps the amount unrounded; the two decimals come from the 0.00 format in the layouts. A sum of
// 10.004 therefore stays 10.004 in the table and is shortened only for display.
rtl::Variant ReportMoney(double v) { return rtl::Variant(v); }

}  // namespace

// Can be called repeatedly, for instance before each report, because the registration itself runs
// once per process.
void RegisterJournalReportLayouts()
{
    // The initializer of a function-local static runs on the first call, and concurrent first
    // calls wait for it. If a registration throws, the static stays uninitialized and the next
    // call starts again from the first layout. The value itself carries no information, hence the
    // void cast below.
    static const bool once = [] {
        // The layout arrays have static storage duration, so the pointers passed here stay valid
        // until the process ends. The layout constants are the keys, and a new report needs its
        // own key and line here.
        report::RegisterBuiltinTemplate(kJournalReportLayout, kJournalLayoutXml);
        report::RegisterBuiltinTemplate(kWareReportLayout, kWareLayoutXml);
        report::RegisterBuiltinTemplate(kFindReportLayout, kFindLayoutXml);
        report::RegisterBuiltinTemplate(kProviderIncomesLayout, kProviderIncomesLayoutXml);
        report::RegisterBuiltinTemplate(kExtIncomeLayout, kExtIncomeLayoutXml);
        report::RegisterBuiltinTemplate(kSliceReportLayout, kSliceLayoutXml);
        return true;
    }();
    (void)once;
}

// The template comes from the caller, so an edited layout works as well as a built-in one,
// provided it keeps to the table, field and variable names.
std::unique_ptr<report::TPreparedReport> PrepareJournalReport(const report::TReportTemplate& tmpl,
                                                              const std::vector<TReportTable>& tables,
                                                              const TReportVariables& variables)
{
    report::TReportDataSources sources;
    // Each table is registered under its own name, the one a data band gives as its source. Detail
    // tables are registered just like master ones; the layout alone decides the nesting.
    for (const auto& t : tables) sources.Register(t.name, std::make_shared<report::TRowsReportData>(t.fields, t.rows));
    report::TReportEngine engine(tmpl, sources);
    // Variables must be set before Prepare, which is the step that builds the pages from them.
    for (const auto& [name, value] : variables) engine.SetVariable(name, value);
    return engine.Prepare();
}

// Keeps the order of the given rows, so the print follows whatever sorting the caller applied. The
// pointers must stay valid during the call, meaning no LoadDocs on the owning collection in
// between.
TReportTable JournalDocsTable(const std::vector<const TJDoc*>& rows)
{
    // Values are pushed by position, so this field list and the row below must change together.
    TReportTable t{"mtDocs", {"wasAt", "kind", "textualNumber", "partner", "retailSum", "selfSum", "NDSSum"}, {}};
    for (const TJDoc* d : rows) {
        if (d == nullptr) continue;
        // A sum the kind does not have becomes Null instead of 0, which keeps "not applicable"
        // apart from a real zero. A revaluation with retailSum 120 gives 120, Null, Null; a
        // request gives three Nulls, whatever its sum members hold.
        t.rows.push_back({rtl::Variant(d->wasAt), rtl::Variant(JDocKindName(d->GetKind())),
                          rtl::Variant(d->textualNumber), rtl::Variant(d->partner),
                          d->HasRetailSum() ? ReportMoney(d->retailSum) : rtl::Variant::Null(),
                          d->HasSelfSum() ? ReportMoney(d->selfSum) : rtl::Variant::Null(),
                          d->HasNDSSum() ? ReportMoney(d->NDSSum) : rtl::Variant::Null()});
    }
    return t;
}

// Builds the master and detail tables in the order of the given data, without sorting or
// totalling: groupSum is taken as supplied and is not checked against the documents' docSum.
std::vector<TReportTable> WareReportTables(const TWareReportData& data)
{
    // The group's ndsSum is supplied as a field although the built-in layout prints only name and
    // groupSum; another template can use it.
    TReportTable groups{"mtWareReportGroups", {"group", "name", "groupSum", "ndsSum"}, {}};
    for (const auto& g : data.groups)
        groups.rows.push_back({rtl::Variant(g.group), rtl::Variant(g.name), ReportMoney(g.groupSum),
                               ReportMoney(g.ndsSum)});
    // Here docSum comes before partner, while the layout prints partner first. That is harmless
    // because cells find fields by name, but the values below must follow this list.
    TReportTable docs{"mtWareReportDocs", {"group", "wasAt", "number", "kind", "docSum", "partner", "ndsSum"}, {}};
    // A document's ndsSum is optional: it is dereferenced only when present and otherwise becomes
    // Null, unlike the group's, which is always a number.
    for (const auto& d : data.docs)
        docs.rows.push_back({rtl::Variant(d.group), rtl::Variant(d.wasAt), rtl::Variant(d.number),
                             rtl::Variant(d.kind), ReportMoney(d.docSum), rtl::Variant(d.partner),
                             d.ndsSum ? ReportMoney(*d.ndsSum) : rtl::Variant::Null()});
    return {groups, docs};
}

// Narrows a mixed journal list to supplier receipts and orders them for the register. With no
// receipts in the list the result is a table with its fields and no rows.
TReportTable ProviderIncomesTable(const std::vector<const TJDoc*>& rows)
{
    std::vector<const TExternalIncomeJDoc*> incomes;
    for (const TJDoc* d : rows) {
        // The kind test must stay ahead of the cast: static_cast checks nothing at run time, and
        // incSum, read below, exists only in TExternalIncomeJDoc.
        if (d != nullptr && d->GetKind() == jdExternalIncome) incomes.push_back(static_cast<const TExternalIncomeJDoc*>(d));
    }
    // Orders by partner name, then by time, and leaves receipts equal in both in their incoming
    // order. Receipts of B at 10, A at 12 and A at 11 come out as A 11, A 12, B 10. The names are
    // compared as plain strings, so case matters, and two providers with the same name fall into
    // one group.
    std::stable_sort(incomes.begin(), incomes.end(), [](const auto* a, const auto* b) {
        if (a->partner != b->partner) return a->partner < b->partner;
        return a->wasAt.Value() < b->wasAt.Value();
    });
    TReportTable t{"mtProviderIncomes", {"DateTime", "ProviderName", "DocNo", "IncomeSum", "RetSum", "NDSSum"}, {}};
    // RetSum takes the base retailSum, not retSumByNewPrice, and all three sums are filled without
    // a Has test because every row is a receipt by now.
    for (const auto* d : incomes)
        t.rows.push_back({rtl::Variant(d->wasAt), rtl::Variant(d->partner), rtl::Variant(d->textualNumber),
                          ReportMoney(d->incSum), ReportMoney(d->retailSum), ReportMoney(d->NDSSum)});
    return t;
}

}  // namespace warehouse
