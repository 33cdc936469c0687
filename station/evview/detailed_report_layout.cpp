// The detailed report's built-in layout, the sources it reads for one
// sub-period and the report operation that runs the collector and prints
// one report per sub-period of constant prices.
//
// The layout reads what a cross table would compute as plain rows: the
// sales of each payment type by product (zeros where a product was not
// sold under the type), the product totals over all types and over the
// cash types, and the tanks with the figures only their first row prints.
#include <algorithm>
#include <memory>
#include <mutex>

#include "core/text/plural.h"
#include "data/events/payment_types.h"
#include "data/report/prepared_report.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_output_service.h"
#include "data/report/report_templates.h"
#include "platform/rtl/format.h"
#include "station/evview/detailed_report.h"
#include "station/evview/period_report_rows.h"

namespace station::ev {

namespace {

// The first part of the report's XML; it opens the root element that kLayoutTail closes, so it
// does not parse by itself. The page is 2970 wide with margins of 100 on both sides, which leaves
// the 2770 that the title and the column headings span. A name in brackets is either a column of
// the band's source, spelled as RegisterDetailedSources spells it, or a variable such as
// ReportTitle that is set on the engine.
constexpr char kLayoutHead[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="frDetailedReport" title="Отчет по сменам">
  <page width="2970" height="2100" left="100" top="100" right="100" bottom="100" orientation="landscape"/>
  <band kind="title" height="130">
    <text left="0" top="0" width="2770" height="70" size="14" bold="1" align="center" text="[ReportTitle]"/>
    <text left="0" top="75" width="2770" height="50" align="center" text="[RelaysPeriod]"/>
  </band>
  <band kind="page-footer" height="60">
    <text left="0" top="5" width="2000" height="50" text="[orgName], [rudName]"/>
    <text left="2270" top="5" width="500" height="50" align="right" text="стр. [PAGE]"/>
  </band>
  <data name="Tanks" source="frdsTanks" height="50">
    <header height="110">
      <text left="0" top="0" width="220" height="110" frame="ltrb" wrap="1" text="№ резервуара"/>
      <text left="220" top="0" width="210" height="110" frame="ltrb" text="НП"/>
      <text left="430" top="0" width="230" height="110" frame="ltrb" wrap="1" text="Начальный остаток"/>
      <text left="660" top="0" width="200" height="110" frame="ltrb" text="Приход"/>
      <text left="860" top="0" width="200" height="110" frame="ltrb" text="Расход"/>
      <text left="1060" top="0" width="230" height="110" frame="ltrb" wrap="1" text="Книжный остаток"/>
      <text left="1290" top="0" width="230" height="110" frame="ltrb" wrap="1" text="Фактический остаток"/>
      <text left="1520" top="0" width="120" height="110" frame="ltrb" text="№ ТРК"/>
      <text left="1640" top="0" width="250" height="110" frame="ltrb" wrap="1" text="Счётчик на начало"/>
      <text left="1890" top="0" width="250" height="110" frame="ltrb" wrap="1" text="Счётчик на конец"/>
      <text left="2140" top="0" width="210" height="110" frame="ltrb" wrap="1" text="Общий расход"/>
      <text left="2350" top="0" width="210" height="110" frame="ltrb" wrap="1" text="На мерник"/>
      <text left="2560" top="0" width="210" height="55" frame="ltr" text="Излишки/"/>
      <text left="2560" top="55" width="210" height="55" frame="lrb" text="недостача"/>
    </header>
    <text left="0" top="0" width="220" height="50" frame="ltrb" text="[tankNoShown]"/>
    <text left="220" top="0" width="210" height="50" frame="ltrb" text="[prodName]"/>
    <text left="430" top="0" width="230" height="50" frame="ltrb" align="right" format="0.##" text="[initialRemainder]"/>
    <text left="660" top="0" width="200" height="50" frame="ltrb" align="right" format="0.##" text="[income]"/>
    <text left="860" top="0" width="200" height="50" frame="ltrb" align="right" format="0.##" text="[debit]"/>
    <text left="1060" top="0" width="230" height="50" frame="ltrb" align="right" format="0.##" text="[bookRemainder]"/>
    <text left="1290" top="0" width="230" height="50" frame="ltrb" align="right" format="0.##" text="[realRemainder]"/>
    <text left="1520" top="0" width="120" height="50" frame="ltrb" align="right" text="[pumpNo]"/>
    <text left="1640" top="0" width="250" height="50" frame="ltrb" align="right" format="0.##" text="[initialCounter]"/>
    <text left="1890" top="0" width="250" height="50" frame="ltrb" align="right" format="0.##" text="[finalCounter]"/>
    <text left="2140" top="0" width="210" height="50" frame="ltrb" align="right" format="0.##" text="[totalOutput]"/>
    <text left="2350" top="0" width="210" height="50" frame="ltrb" align="right" format="0.##" text="[measurerOutput]"/>
    <text left="2560" top="0" width="210" height="50" frame="ltrb" align="right" format="0.##" text="[difference]"/>
  </data>
  <data name="Products" source="frdsProducts" height="50">
    <header height="110" new-page="1">
      <text left="0" top="0" width="400" height="110" frame="ltrb" text="НП"/>
      <text left="400" top="0" width="250" height="110" frame="ltrb" text="Цена"/>
      <text left="650" top="0" width="530" height="55" frame="ltrb" align="center" text="Остаток на начало"/>
      <text left="1180" top="0" width="530" height="55" frame="ltrb" align="center" text="Приход"/>
      <text left="1710" top="0" width="530" height="55" frame="ltrb" align="center" text="Расход"/>
      <text left="2240" top="0" width="530" height="55" frame="ltrb" align="center" text="Остаток на конец"/>
      <text left="650" top="55" width="250" height="55" frame="ltrb" align="center" text="л"/>
      <text left="900" top="55" width="280" height="55" frame="ltrb" align="center" text="руб."/>
      <text left="1180" top="55" width="250" height="55" frame="ltrb" align="center" text="л"/>
      <text left="1430" top="55" width="280" height="55" frame="ltrb" align="center" text="руб."/>
      <text left="1710" top="55" width="250" height="55" frame="ltrb" align="center" text="л"/>
      <text left="1960" top="55" width="280" height="55" frame="ltrb" align="center" text="руб."/>
      <text left="2240" top="55" width="250" height="55" frame="ltrb" align="center" text="л"/>
      <text left="2490" top="55" width="280" height="55" frame="ltrb" align="center" text="руб."/>
    </header>
    <text left="0" top="0" width="400" height="50" frame="ltrb" text="[name]"/>
    <text left="400" top="0" width="250" height="50" frame="ltrb" align="right" format="0.00" text="[price]"/>
    <text left="650" top="0" width="250" height="50" frame="ltrb" align="right" format="0.##" text="[initialAmount]"/>
    <text left="900" top="0" width="280" height="50" frame="ltrb" align="right" format="0.00" text="[initialSumm]"/>
    <text left="1180" top="0" width="250" height="50" frame="ltrb" align="right" format="0.##" text="[incomeAmount]"/>
    <text left="1430" top="0" width="280" height="50" frame="ltrb" align="right" format="0.00" text="[incomeSumm]"/>
    <text left="1710" top="0" width="250" height="50" frame="ltrb" align="right" format="0.##" text="[debitAmount]"/>
    <text left="1960" top="0" width="280" height="50" frame="ltrb" align="right" format="0.00" text="[debitSumm]"/>
    <text left="2240" top="0" width="250" height="50" frame="ltrb" align="right" format="0.##" text="[finalAmount]"/>
    <text left="2490" top="0" width="280" height="50" frame="ltrb" align="right" format="0.00" text="[finalSumm]"/>
    <footer height="50">
      <text left="0" top="0" width="650" height="50" frame="ltrb" bold="1" text="Итого:"/>
      <text left="650" top="0" width="250" height="50" frame="ltrb" align="right" format="0.##" text="[SUM(initialAmount)]"/>
      <text left="900" top="0" width="280" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(initialSumm)]"/>
      <text left="1180" top="0" width="250" height="50" frame="ltrb" align="right" format="0.##" text="[SUM(incomeAmount)]"/>
      <text left="1430" top="0" width="280" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(incomeSumm)]"/>
      <text left="1710" top="0" width="250" height="50" frame="ltrb" align="right" format="0.##" text="[SUM(debitAmount)]"/>
      <text left="1960" top="0" width="280" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(debitSumm)]"/>
      <text left="2240" top="0" width="250" height="50" frame="ltrb" align="right" format="0.##" text="[SUM(finalAmount)]"/>
      <text left="2490" top="0" width="280" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(finalSumm)]"/>
    </footer>
  </data>
)xml";

// Between the fuel documents and the collections.
constexpr char kLayoutMiddle[] = R"xml(  <data name="PayTypes" source="frdsPayTypes" height="55">
    <header height="80" new-page="1">
      <text left="0" top="0" width="2770" height="60" size="12" bold="1" text="Расшифровка реализации"/>
    </header>
    <text left="0" top="0" width="1300" height="55" frame="ltrb" bold="1" text="[PAYNAME(paymentType)]"/>
    <text left="1300" top="0" width="300" height="55" frame="ltrb" align="center" text="л"/>
    <text left="1600" top="0" width="300" height="55" frame="ltrb" align="center" text="руб."/>
    <data name="Realization" source="frdsRealization" master-fields="paymentType=paymentType" height="50">
      <text left="0" top="0" width="1300" height="50" frame="ltrb" text="[prodName]"/>
      <text left="1300" top="0" width="300" height="50" frame="ltrb" align="right" format="0.##" text="[amount]"/>
      <text left="1600" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[sum]"/>
      <footer height="50">
        <text left="0" top="0" width="1300" height="50" frame="ltrb" bold="1" text="Всего по оплате"/>
        <text left="1300" top="0" width="300" height="50" frame="ltrb" align="right" format="0.##" text="[SUM(amount)]"/>
        <text left="1600" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(sum)]"/>
      </footer>
    </data>
  </data>
  <data name="ProdRealization" source="frdsProdRealiaztion" height="50">
    <header height="110">
      <text left="0" top="0" width="700" height="110" frame="ltrb" text="НП"/>
      <text left="700" top="0" width="600" height="55" frame="ltrb" align="center" text="Всего по НП"/>
      <text left="1300" top="0" width="600" height="55" frame="ltrb" align="center" text="Всего за нал"/>
      <text left="700" top="55" width="300" height="55" frame="ltrb" align="center" text="л"/>
      <text left="1000" top="55" width="300" height="55" frame="ltrb" align="center" text="руб."/>
      <text left="1300" top="55" width="300" height="55" frame="ltrb" align="center" text="л"/>
      <text left="1600" top="55" width="300" height="55" frame="ltrb" align="center" text="руб."/>
    </header>
    <text left="0" top="0" width="700" height="50" frame="ltrb" text="[prodName]"/>
    <text left="700" top="0" width="300" height="50" frame="ltrb" align="right" format="0.##" text="[amount]"/>
    <text left="1000" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[sum]"/>
    <text left="1300" top="0" width="300" height="50" frame="ltrb" align="right" format="0.##" text="[cashAmount]"/>
    <text left="1600" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[cashSum]"/>
  </data>
  <data name="Totals" source="frdsTotals" height="50">
    <text left="0" top="0" width="700" height="50" frame="ltrb" bold="1" text="Всего по оплате"/>
    <text left="700" top="0" width="300" height="50" frame="ltrb" align="right" format="0.##" text="[amount]"/>
    <text left="1000" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[sum]"/>
    <text left="1300" top="0" width="300" height="50" frame="ltrb" align="right" format="0.##" text="[cashAmount]"/>
    <text left="1600" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[cashSum]"/>
  </data>
  <data name="WareGroups" source="frdsWareGroups" height="50">
    <header height="130" new-page="1">
      <text left="0" top="0" width="2770" height="60" size="12" bold="1" text="Продажа товаров (отчёт по группам)"/>
      <text left="0" top="70" width="1300" height="60" frame="ltrb" text="Группа"/>
      <text left="1300" top="70" width="400" height="60" frame="ltrb" text="Сумма, руб."/>
    </header>
    <text left="0" top="0" width="1300" height="50" frame="ltrb" text="[name]"/>
    <text left="1300" top="0" width="400" height="50" frame="ltrb" align="right" format="0.00" text="[sum]"/>
    <footer height="50">
      <text left="0" top="0" width="1300" height="50" frame="ltrb" bold="1" text="Итого:"/>
      <text left="1300" top="0" width="400" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(sum)]"/>
    </footer>
  </data>
  <data name="Wares" source="frdsWares" height="50">
    <header height="150">
      <text left="0" top="20" width="2770" height="60" size="12" bold="1" text="Продажа товаров (отчёт по товарам)"/>
      <text left="0" top="90" width="1300" height="60" frame="ltrb" text="Товар"/>
      <text left="1300" top="90" width="400" height="60" frame="ltrb" text="Количество"/>
      <text left="1700" top="90" width="400" height="60" frame="ltrb" text="Сумма, руб."/>
    </header>
    <text left="0" top="0" width="1300" height="50" frame="ltrb" text="[name]"/>
    <text left="1300" top="0" width="250" height="50" frame="ltb" align="right" format="0.###" text="[amount]"/>
    <text left="1550" top="0" width="150" height="50" frame="trb" text=" [unitsName]"/>
    <text left="1700" top="0" width="400" height="50" frame="ltrb" align="right" format="0.00" text="[sum]"/>
    <footer height="50">
      <text left="0" top="0" width="1700" height="50" frame="ltrb" bold="1" text="Итого:"/>
      <text left="1700" top="0" width="400" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(sum)]"/>
    </footer>
  </data>
)xml";

// The last part of the XML, joined after the collections band; it closes the root element, so a
// new band has to go before it. The signature lines are the footer of the cash movement band and
// follow its rows.
constexpr char kLayoutTail[] = R"xml(  <data name="CashMovement" source="frdsCashMovement" height="50">
    <header height="80">
      <text left="0" top="10" width="2770" height="60" size="12" bold="1" text="Движение денег"/>
    </header>
    <text left="0" top="0" width="800" height="50" text="[article]:"/>
    <text left="800" top="0" width="400" height="50" align="right" format="0.00" text="[amount]"/>
    <footer height="200">
      <text left="0" top="60" width="1300" height="50" text="Отчёт сдал ____________________"/>
      <text left="0" top="130" width="1300" height="50" text="Отчёт проверил ____________________"/>
    </footer>
  </data>
</nr-report>
)xml";

// These overloads turn an absent figure into Null instead of 0. On the second and later pump rows
// of a tank the tank's figures are absent, and a zero there would read as a real remainder or
// receipt.
rtl::Variant V(const std::optional<double>& v) { return v ? rtl::Variant(*v) : rtl::Variant::Null(); }
rtl::Variant V(const std::optional<std::int32_t>& v) { return v ? rtl::Variant(*v) : rtl::Variant::Null(); }
rtl::Variant V(const std::optional<std::string>& v) { return v ? rtl::Variant(*v) : rtl::Variant::Null(); }
rtl::Variant V(const std::optional<rtl::Currency>& v) { return v ? rtl::Variant(*v) : rtl::Variant::Null(); }
// Divides by 1000.0 in floating point to keep the part below a litre: 12345 ml gives 12.345, where
// integer division would give 12.
rtl::Variant Litres(std::int64_t ml) { return rtl::Variant(static_cast<double>(ml) / 1000.0); }

// Picks the rows of one sub-period in table order. The result points into the given vector and
// copies nothing, so that vector must outlive the result and must not grow or be reordered
// meanwhile.
template <class Row>
std::vector<const Row*> RowsOf(const std::vector<Row>& rows, int periodNo)
{
    std::vector<const Row*> out;
    for (const Row& r : rows)
        if (r.periodNo == periodNo)
            out.push_back(&r);
    // Empty when the sub-period has no such rows; the callers here then simply add no rows to
    // their source.
    return out;
}

// Sorts the pointers and leaves the table itself as it was. The sort is stable, so rows with equal
// keys stay in the order in which the collector stored them.
template <class Row, class Key>
void SortBy(std::vector<const Row*>& rows, Key key)
{
    std::stable_sort(rows.begin(), rows.end(), [&](const Row* a, const Row* b) { return key(*a) < key(*b); });
}

// Makes a source with the given columns and no rows yet. The order of the names is the contract
// for AddRow: values are given by position, so a column added or moved here needs the same change
// in the AddRow calls that fill the source.
std::shared_ptr<report::TRowsReportData> Source(std::vector<std::string> names)
{
    return std::make_shared<report::TRowsReportData>(std::move(names), std::vector<std::vector<rtl::Variant>>{});
}

}  // namespace

// Has to run before the layout is resolved by name. MakeRelaysReport calls it for every report
// run, and the once flag turns the later calls into no-ops.
void RegisterDetailedReportLayout()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The order of the parts is the order of the bands on paper: tanks and products, fuel
        // documents, sales and wares, collections, cash movement. Head and tail must stay
        // outermost because they hold the opening and closing root tags.
        report::RegisterBuiltinTemplate(kDetailedReportName, std::string(kLayoutHead) + FuelDocumentsBand(true) +
                                                                 kLayoutMiddle + kCollectionsBand + kLayoutTail);
    });
}

// Each block below follows one pattern: take the rows of the sub-period, sort them where the
// report needs an order, turn them into variants and register the source under the name its band
// uses. Nothing is written back to the tables, so the function can be called for one sub-period
// after another on the same tables.
void RegisterDetailedSources(report::TReportDataSources& sources, const TDetailedTables& tables, int periodNo)
{
    using rtl::Variant;

    // These pointers serve twice: for the tank rows here and for the product sums further down.
    const auto tankRows = RowsOf(tables.tanks, periodNo);
    // tankNoShown and difference exist only in the source and are worked out in the loop; the
    // other columns are taken from the row as they are.
    auto tanks = Source({"periodNo", "tankNo", "tankNoShown", "prodCode", "prodSortOrder", "pumpNo", "prodName",
                         "prodPrice", "initialRemainder", "income", "debit", "bookRemainder", "realRemainder",
                         "initialCounter", "finalCounter", "totalOutput", "measurerOutput", "difference"});
    for (const TDetTankRow* t : tankRows) {
        // The first row of a tank is recognised by its real remainder, which the further pump rows
        // leave empty. A collector change that filled it on each row would repeat the tank number
        // and the difference for every pump.
        const bool first = t->realRemainder.has_value();
        // Real minus book, so a surplus is positive and a shortage negative: a real remainder of
        // 985 against a book remainder of 980.5 gives 4.5, and 978 against 980.5 gives -2.5. An
        // absent book remainder counts as 0.
        const Variant difference = first ? Variant(*t->realRemainder - t->bookRemainder.value_or(0)) : Variant::Null();
        // tankNo is present on every row, while tankNoShown, the column the layout prints, is Null
        // after the first, so a tank with three pumps shows its number once.
        tanks->AddRow({Variant(t->periodNo), Variant(t->tankNo), first ? Variant(t->tankNo) : Variant::Null(),
                       Variant(t->prodCode), V(t->prodSortOrder), V(t->pumpNo), V(t->prodName), V(t->prodPrice),
                       V(t->initialRemainder), V(t->income), V(t->debit), V(t->bookRemainder), V(t->realRemainder),
                       V(t->initialCounter), V(t->finalCounter), V(t->totalOutput), V(t->measurerOutput),
                       difference});
    }
    sources.Register("frdsTanks", tanks);

    // BuildDetailedProducts takes whole rows, not pointers, and expects those of a single
    // sub-period. Passing it the full table would add up volumes from sub-periods with different
    // prices.
    std::vector<TDetTankRow> periodTanks;
    for (const TDetTankRow* t : tankRows)
        periodTanks.push_back(*t);
    std::vector<TDetProductRow> productRows = BuildDetailedProducts(periodTanks);
    // Products come back in the order of the tank rows; this puts them in their sort order, and
    // products that share a sort order keep the tank order.
    std::stable_sort(productRows.begin(), productRows.end(),
                     [](const TDetProductRow& a, const TDetProductRow& b) { return a.sortOrder < b.sortOrder; });
    auto products = Source({"code", "name", "price", "sortOrder", "initialAmount", "incomeAmount", "debitAmount",
                            "finalAmount", "initialSumm", "incomeSumm", "debitSumm", "finalSumm"});
    for (const TDetProductRow& p : productRows)
        products->AddRow({Variant(p.code), Variant(p.name), Variant(p.price), Variant(p.sortOrder),
                          Variant(p.initialAmount), Variant(p.incomeAmount), Variant(p.debitAmount),
                          Variant(p.finalAmount), Variant(p.initialSumm), Variant(p.incomeSumm), Variant(p.debitSumm),
                          Variant(p.finalSumm)});
    sources.Register("frdsProducts", products);

    // The source for the fuel documents band, with the documents in table order. The last argument
    // is the same true that FuelDocumentsBand got when the layout was put together.
    RegisterFuelDocumentsSource(sources, RowsOf(tables.prodInOut, periodNo), true);

    auto payTypeRows = RowsOf(tables.payTypes, periodNo);
    // Ascending payment type, the same order as the keys of the realization map.
    SortBy(payTypeRows, [](const TDetPayTypeRow& r) { return r.paymentType; });
    auto prodRows = RowsOf(tables.prodRealization, periodNo);
    // Sorted once and used for both the sales by payment type and the product totals, so the
    // products appear in the same order in both.
    SortBy(prodRows, [](const TDetProdRealizationRow& r) { return r.sortOrder; });

    auto payTypes = Source({"periodNo", "paymentType"});
    // The detail rows of the payment type band: the layout links them to their master by
    // paymentType, so that column must hold the same value in both sources.
    auto realization = Source({"periodNo", "paymentType", "prodCode", "prodName", "sortOrder", "amount", "sum"});
    for (const TDetPayTypeRow* t : payTypeRows) {
        payTypes->AddRow({Variant(t->periodNo), Variant(t->paymentType)});
        // Every payment type is crossed with every product sold in the sub-period, so 2 types and
        // 3 products make 6 rows. Each type thus lists the same products, including those it sold
        // none of.
        for (const TDetProdRealizationRow* p : prodRows) {
            // A pair without sales comes back as zeros and not as an error, and the lookup adds no
            // entry to the map.
            const TRealization r = tables.RealizationOf(periodNo, t->paymentType, p->prodCode);
            realization->AddRow({Variant(periodNo), Variant(t->paymentType), Variant(p->prodCode),
                                 Variant(p->prodName), Variant(p->sortOrder), Litres(r.volumeMl), Variant(r.sum)});
        }
    }
    sources.Register("frdsPayTypes", payTypes);
    sources.Register("frdsRealization", realization);

    auto prodRealization =
        Source({"periodNo", "prodCode", "prodName", "sortOrder", "amount", "sum", "cashAmount", "cashSum"});
    // Sums each product across the payment types of the sub-period. Only types that have a row in
    // payTypes are counted, so these totals agree with the breakdown above, which walks the same
    // two lists.
    for (const TDetProdRealizationRow* p : prodRows) {
        // The volumes are added as whole millilitres and converted once at the end, so no rounding
        // builds up over the payment types.
        std::int64_t ml = 0;
        std::int64_t cashMl = 0;
        rtl::Currency sum;
        rtl::Currency cashSum;
        for (const TDetPayTypeRow* t : payTypeRows) {
            const TRealization r = tables.RealizationOf(periodNo, t->paymentType, p->prodCode);
            ml += r.volumeMl;
            sum += r.sum;
            // Cash sales are counted in both pairs: 10000 ml for cash and 2500 ml by another type
            // give 12.5 litres in total and 10 litres for cash. The test is made on the type
            // stored in the row, which is also the key of the realization map.
            if (data::IsCashPaymentType(t->paymentType)) {
                cashMl += r.volumeMl;
                cashSum += r.sum;
            }
        }
        prodRealization->AddRow({Variant(p->periodNo), Variant(p->prodCode), Variant(p->prodName),
                                 Variant(p->sortOrder), Litres(ml), Variant(sum), Litres(cashMl), Variant(cashSum)});
    }
    // The ProdRealization band asks for its source by exactly this spelling, so the name can only
    // change here and in the layout together.
    sources.Register("frdsProdRealiaztion", prodRealization);

    // These figures are ready in the tables, with volumes already in litres, so they are passed on
    // without Litres and are not added up again from the rows above.
    auto totals = Source({"periodNo", "amount", "sum", "cashAmount", "cashSum"});
    // The loop keeps the temporary list alive until it ends, and its pointers lead into the
    // tables, not into the list.
    for (const TDetTotalsRow* t : RowsOf(tables.totals, periodNo))
        totals->AddRow({Variant(t->periodNo), Variant(t->amount), Variant(t->sum), Variant(t->cashAmount),
                        Variant(t->cashSum)});
    sources.Register("frdsTotals", totals);

    auto wareRows = RowsOf(tables.wares, periodNo);
    // Names are compared byte by byte, without regard to locale or letter case. Wares with the
    // same name remain separate rows, in table order.
    SortBy(wareRows, [](const TDetWareRow& r) { return r.name; });
    auto wares = Source({"periodNo", "name", "amount", "unitsName", "sum"});
    for (const TDetWareRow* w : wareRows)
        wares->AddRow({Variant(w->periodNo), Variant(w->name), Variant(w->amount), Variant(w->unitsName),
                       Variant(w->sum)});
    sources.Register("frdsWares", wares);

    // Group sums come from their own table and are not derived from the ware rows.
    auto groupRows = RowsOf(tables.wareGroups, periodNo);
    SortBy(groupRows, [](const TDetWareGroupRow& r) { return r.name; });
    auto groups = Source({"periodNo", "name", "sum"});
    for (const TDetWareGroupRow* g : groupRows)
        groups->AddRow({Variant(g->periodNo), Variant(g->name), Variant(g->sum)});
    sources.Register("frdsWareGroups", groups);

    // Collections are passed in table order, with no sorting here.
    RegisterCollectionsSource(sources, RowsOf(tables.collections, periodNo), true);

    // Left unsorted on purpose of the layout: the articles print as the lines of a cash statement,
    // in the order of the table. periodNo is the last column here, unlike in the other sources,
    // and the values below follow that.
    auto cash = Source({"article", "amount", "periodNo"});
    for (const TDetCashMovementRow* c : RowsOf(tables.cashMovement, periodNo))
        cash->AddRow({Variant(c->article), Variant(c->amount), Variant(c->periodNo)});
    sources.Register("frdsCashMovement", cash);
}

std::string DetailedReportTitle(const TDetPeriodRow& period)
{
    return "Отчет по сменам за " + PeriodText(period.startTime, period.stopTime);
}

// A sub-period that starts and stops within the same shift gets the singular wording, any other
// the range from first to last.
std::string DetailedRelaysText(const TDetPeriodRow& period)
{
    if (period.startRelayID == period.stopRelayID)
        return "(смена № " + rtl::IntToStr(period.startRelayID) + ")";
    return "(смены №№ " + rtl::IntToStr(period.startRelayID) + " - " + rtl::IntToStr(period.stopRelayID) + ")";
}

// The sentence has its verb in the plural, which fits because the caller shows the notice only for
// two or more sub-periods. The suffix makes the noun agree with the number.
std::string PriceChangeNotice(int count)
{
    return "В течение периода изменялась цена нефтепродукта.\r\nБудут напечатаны " + rtl::IntToStr(count) +
           " отчёт" + core::GetRusMaleSuffix(count) + " по каждому подпериоду с неизменной ценой.";
}

// Runs the whole operation: choose the shifts, replay them, then preview one report per sub-period
// in ascending order. It returns without showing a report if the choice or the replay does not
// succeed.
void TevReports::MakeRelaysReport(const TEvReportPeriod& period, const std::string& periodText)
{
    LoadProductInfo(*host_.db);
    // A working copy, because the choice of shifts may change the period while the parameter is
    // const. Everything that follows must use chosen, or the replay and its caption would cover
    // different periods.
    TEvReportPeriod chosen = period;
    if (!ChooseRelays(chosen, periodText))
        return;
    // The constructor reads the names and the shifts from the databases here, before the replay is
    // started. The builder also owns the tables, so it has to live until the last report has been
    // shown.
    TDetailedDataBuilder builder(nullptr, chosen, *host_.db, host_.shop);
    // The tables are filled during this call and must not be read before it returns true; on false
    // the method stops and whatever was gathered is dropped with the builder.
    if (!RunCollector(builder, "Отчет по сменам за <b>" + PeriodText(chosen.begin, chosen.end) + "</b>",
                      "Обрабатываются события..."))
        return;

    const TDetailedTables& tables = builder.Tables();
    const int count = builder.SubPeriodCount();
    // Shown once, ahead of the previews, and only when the period was cut by a price change. The
    // host may leave the callback unset; the reports are then shown without the notice.
    if (count > 1 && host_.info)
        host_.info(PriceChangeNotice(count), "Информация");

    RegisterDetailedReportLayout();
    // The layout is the same for all sub-periods, so it is resolved once, and only the sources and
    // variables change inside the loop.
    const report::TResolvedTemplate layout = report::ResolveTemplate({}, kDetailedReportName);
    // Sub-periods are numbered from 1, and k is compared with periodNo directly, so the loop
    // includes count itself.
    for (int k = 1; k <= count; ++k) {
        const auto row = std::find_if(tables.periods.begin(), tables.periods.end(),
                                      [k](const TDetPeriodRow& p) { return p.periodNo == k; });
        // The sub-period counter is 1 even before a shift is replayed, so the count does not prove
        // that a row exists. Without a row there are no dates or shifts for the heading, and the
        // number is skipped.
        if (row == tables.periods.end())
            continue;
        // A fresh set for each sub-period keeps rows of the previous one out of the report. It is
        // declared before the engine that is built on it and is therefore destroyed after it.
        report::TReportDataSources sources;
        RegisterDetailedSources(sources, tables, k);
        report::TReportEngine engine(layout.tmpl, sources);
        // All variables are set before Prepare, which builds the report from the layout, the
        // sources and these values. The title and the shift range come from the sub-period's own
        // row, so each report names its own part of the period.
        SetReportVariables(engine, periodText);
        engine.SetVariable("ReportTitle", rtl::Variant(DetailedReportTitle(*row)));
        engine.SetVariable("RelaysPeriod", rtl::Variant(DetailedRelaysText(*row)));
        SetFuelDocumentsVariables(engine);
        // The prepared report belongs to this pass of the loop. Preview receives only a reference,
        // and the report is destroyed before the next sub-period is prepared.
        const std::unique_ptr<report::TPreparedReport> prepared = engine.Prepare();
        report::ReportOutput()->Preview(*prepared, report::TPreviewRequest{});
    }
}

}  // namespace station::ev
