// The fuel documents, collections and names the detailed and mixed
// reports share, and the layout pages that print the first two.
#include "station/evview/period_report_rows.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <tuple>

#include "core/base/runtime/program_options.h"
#include "data/db/desk_table_utils.h"
#include "data/events/account_records.h"
#include "data/events/event_values.h"
#include "data/events/tank_records.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace station::ev {

namespace {

// The cast comes before the division so the fraction survives: 1500 ml gives 1.5, where integer
// division would give 1.
double MlToLitres(std::int64_t ml) { return static_cast<double>(ml) / 1000.0; }

// Null and empty variants are caught before conversion, so a blank database field reads as an
// empty string.
std::string Text(const rtl::Variant& v) { return v.IsNull() || v.IsEmpty() ? std::string() : rtl::VarToStr(v); }
// A blank field reads as 0 and so can't be told apart from a stored 0; a caller that uses the
// result as a key merges the two.
std::int32_t Int(const rtl::Variant& v) { return v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToInt(v); }

// The column's index (names compared ignoring case), -1 when absent.
int ColumnOf(const db::TDeskRows& rows, std::string_view name)
{
    for (std::size_t i = 0; i < rows.Columns.size(); ++i)
        if (rtl::text::SameText(rows.Columns[i], name))
            return static_cast<int>(i);
    // The index is signed so that callers can test for an optional column with >= 0 before they
    // use it.
    return -1;
}

// An optional without a value becomes Null instead of 0, so the report source keeps "not given"
// apart from a real zero.
rtl::Variant V(const std::optional<double>& v) { return v ? rtl::Variant(*v) : rtl::Variant::Null(); }

// Creates a source that has its column names but no rows yet. The two Register functions fill it
// with AddRow, matching values to names by position alone.
std::shared_ptr<report::TRowsReportData> Source(std::vector<std::string> names)
{
    return std::make_shared<report::TRowsReportData>(std::move(names), std::vector<std::vector<rtl::Variant>>{});
}

// The source's columns, after a "periodNo" column when asked for one.
std::vector<std::string> Columns(bool withPeriodNo, std::vector<std::string> names)
{
    // The flag must equal the one passed to Values for the same source. If they differed, each
    // value would stand one column away from its name.
    if (withPeriodNo)
        names.insert(names.begin(), "periodNo");
    return names;
}

// The counterpart of Columns: puts the period number in front of the values, where Columns puts
// its name. Without the flag periodNo is ignored.
std::vector<rtl::Variant> Values(bool withPeriodNo, int periodNo, std::vector<rtl::Variant> values)
{
    if (withPeriodNo) values.emplace(values.begin(), periodNo);
    return values;
}

// This piece opens the data and header elements that kFuelDocumentsRest closes, so the pieces are
// well-formed XML only when FuelDocumentsBand joins them in order. Column positions are absolute:
// each left is the previous left plus width (170 + 270 = 440), and the last column ends at 2490 +
// 280 = 2770, the title's width. Changing one width means moving the columns after it, in header,
// detail and footer alike.
constexpr char kFuelDocumentsHead[] = R"xml(  <data name="ProdInOut" source="frdsProdInOut" height="50">
    <header height="170" new-page="1">
      <text left="0" top="0" width="2770" height="60" size="12" bold="1" text="[ProdInOutTitle]"/>
      <text left="0" top="60" width="170" height="110" frame="ltrb" text="Тип"/>
      <text left="170" top="60" width="270" height="110" frame="ltrb" text="НП"/>
)xml";
constexpr char kTankCaption[] = R"xml(      <text left="440" top="60" width="230" height="110" frame="ltrb" text="Резервуар"/>
)xml";
// Differs from kTankCaption only in wrap="1". The position and size must stay equal in both,
// because the columns around the caption are shared.
constexpr char kTankCaptionWrapped[] = R"xml(      <text left="440" top="60" width="230" height="110" frame="ltrb" wrap="1" text="Резервуар"/>
)xml";
// Names in brackets are columns of frdsProdInOut, apart from ProviderCaption, which
// SetFuelDocumentsVariables sets. The detail line prints docAmount, while the footer sums
// signedDocAmount: a receipt of 5000 and a return of 200 total 4800. The summ column needs no such
// twin, since FuelDocumentRow already makes it negative for returns.
constexpr char kFuelDocumentsRest[] = R"xml(      <text left="670" top="60" width="440" height="110" frame="ltrb" wrap="1" text="[ProviderCaption]"/>
      <text left="1110" top="60" width="250" height="110" frame="ltrb" text="№ ТТН"/>
      <text left="1360" top="60" width="250" height="110" frame="ltrb" wrap="1" text="Объем по документу"/>
      <text left="1610" top="60" width="400" height="110" frame="ltrb" text="Дата/время"/>
      <text left="2010" top="60" width="180" height="110" frame="ltrb" wrap="1" text="№ смены"/>
      <text left="2190" top="60" width="300" height="110" frame="ltrb" wrap="1" text="Сумма, руб."/>
      <text left="2490" top="60" width="280" height="110" frame="ltrb" wrap="1" text="Вес по документу"/>
    </header>
    <text left="0" top="0" width="170" height="50" frame="ltrb" text="[kindText]"/>
    <text left="170" top="0" width="270" height="50" frame="ltrb" text="[productName]"/>
    <text left="440" top="0" width="230" height="50" frame="ltrb" align="right" text="[tankNo]"/>
    <text left="670" top="0" width="440" height="50" frame="ltrb" text="[providerName]"/>
    <text left="1110" top="0" width="250" height="50" frame="ltrb" text="[docNo]"/>
    <text left="1360" top="0" width="250" height="50" frame="ltrb" align="right" format="0.##" text="[docAmount]"/>
    <text left="1610" top="0" width="400" height="50" frame="ltrb" format="ddddd t" text="[dateTime]"/>
    <text left="2010" top="0" width="180" height="50" frame="ltrb" align="right" text="[relayID]"/>
    <text left="2190" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[summ]"/>
    <text left="2490" top="0" width="280" height="50" frame="ltrb" align="right" format="0.###" text="[docWeight]"/>
    <footer height="50">
      <text left="0" top="0" width="1360" height="50" frame="ltrb" bold="1" text="Итого:"/>
      <text left="1360" top="0" width="250" height="50" frame="ltrb" align="right" format="0.##" text="[SUM(signedDocAmount)]"/>
      <text left="1610" top="0" width="580" height="50" frame="ltrb" text=""/>
      <text left="2190" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(summ)]"/>
      <text left="2490" top="0" width="280" height="50" frame="ltrb" align="right" format="0.###" text="[SUM(docWeight)]"/>
    </footer>
  </data>
)xml";

}  // namespace

// Each sum caption is two stacked cells that look like one: the upper has no bottom border, the
// lower no top border, and 60 + 60 matches the 120 of the neighbouring cells. The footer's label
// spans the first two columns, 500 + 250 = 750, so the totals stand under their own columns.
const char kCollectionsBand[] = R"xml(  <data name="Collections" source="frdsCollections" height="50">
    <header height="190" new-page="1">
      <text left="0" top="0" width="2770" height="60" size="12" bold="1" text="Инкассации"/>
      <text left="0" top="70" width="500" height="120" frame="ltrb" text="Дата/время"/>
      <text left="500" top="70" width="250" height="120" frame="ltrb" text="№ смены"/>
      <text left="750" top="70" width="400" height="60" frame="ltr" text="Сдано в банк,"/>
      <text left="750" top="130" width="400" height="60" frame="lrb" text="руб."/>
      <text left="1150" top="70" width="400" height="60" frame="ltr" text="Сдано в фирму,"/>
      <text left="1150" top="130" width="400" height="60" frame="lrb" text="руб."/>
    </header>
    <text left="0" top="0" width="500" height="50" frame="ltrb" format="ddddd t" text="[dateTime]"/>
    <text left="500" top="0" width="250" height="50" frame="ltrb" align="right" text="[relayID]"/>
    <text left="750" top="0" width="400" height="50" frame="ltrb" align="right" format="0.00" text="[bankSumm]"/>
    <text left="1150" top="0" width="400" height="50" frame="ltrb" align="right" format="0.00" text="[firmSumm]"/>
    <footer height="50">
      <text left="0" top="0" width="750" height="50" frame="ltrb" bold="1" text="Итого:"/>
      <text left="750" top="0" width="400" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(bankSumm)]"/>
      <text left="1150" top="0" width="400" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(firmSumm)]"/>
    </footer>
  </data>
)xml";

rtl::TStream& JournalStreamOf(const TEvReportPeriod& period)
{
    if (!period.stream)
        throw rtl::Exception("Журнал событий не открыт");
    // The reference is to the stream the period holds, at whatever position it stands; nothing is
    // rewound here.
    return *period.stream;
}

rtl::Currency CostAtPrice(std::int64_t ml, rtl::Currency price)
{
    // The discount is passed as an amount of 0, which leaves the plain cost. Rounding is left to
    // mlDozeCost.
    return data::mlDozeCost(ml, data::kDiscountAmount, 0, price);
}

void ReadProducts(db::IDeskConnection& db,
                  const std::function<void(std::int32_t code, std::string name, std::int32_t sortOrder)>& add)
{
    // Selects every column because SortOrder and ProductName may be absent, and a query that named
    // a missing column would fail. ProductCode has no fallback, so the table must have it.
    const db::TDeskRows products = db.Query("SELECT * FROM products");
    const int codeAt = ColumnOf(products, "ProductCode");
    const int nameAt = ColumnOf(products, "ProductName");
    const int orderAt = ColumnOf(products, "SortOrder");
    for (const auto& r : products.Rows) {
        const std::int32_t code = Int(r.at(codeAt));
        // The fallback to the code depends on the column, not on the value. Without a SortOrder
        // column product 7 gets order 7; with the column present but blank in its row, it gets 0.
        add(code, nameAt >= 0 ? Text(r.at(nameAt)) : std::string(), orderAt >= 0 ? Int(r.at(orderAt)) : code);
    }
}

std::map<std::int32_t, std::string> ReadProviderNames(db::IDeskConnection& db)
{
    std::map<std::int32_t, std::string> names;
    // The table is looked for first, so a database without it gives an empty map and the query
    // isn't run. When a code occurs twice, the later row's name replaces the earlier one.
    if (data::DeskTableExists(db, "providers"))
        for (const auto& r : db.Query("SELECT providerCode, providerName FROM providers").Rows)
            names[Int(r.at(0))] = Text(r.at(1));
    return names;
}

TDetProdInOutRow FuelDocumentRow(const data::TEndProductInputOrOutputRec& rec, std::int32_t relayID,
                                 std::string productName, std::string providerName, rtl::Currency price)
{
    TDetProdInOutRow row;
    row.dateTime = rec.Time();
    row.relayID = relayID;
    // Together with relayID this is the key by which EraseFuelDocument finds the row again.
    row.order = rec.ord;
    row.isInput = rec.isinp;
    row.productName = std::move(productName);
    row.tankNo = rec.tn;
    row.providerName = std::move(providerName);
    // Tests the row's field and not the parameter, which has just been moved from. Provider 12
    // without a name becomes "Поставщик 12" on a receipt and "Потребитель 12" on a return.
    if (row.providerName.empty())
        row.providerName = (rec.isinp ? "Поставщик " : "Потребитель ") + rtl::IntToStr(rec.prv);
    row.docNo = rec.dn;
    row.docAmount = MlToLitres(rec.dqt);
    row.realAmount = MlToLitres(rec.qty);
    // The sum is built from the magnitude and takes its sign from isinp alone: a return of 20000
    // ml at 50.00 gives -1000.00. Widening to 64 bits before abs keeps the most negative 32-bit
    // volume representable.
    row.summ = CostAtPrice(std::abs(static_cast<std::int64_t>(rec.dqt)), price);
    if (!rec.isinp)
        row.summ = -row.summ;
    // -100 and below mark a value the document did not give.
    if (rec.ddn > -100)
        row.docDensity = rec.ddn;
    // As with the density, the bound is strict: -100 leaves the optional empty, and -99 is kept as
    // a reading. Empty optionals reach the report source as Null through V.
    if (rec.dtm > -100)
        row.docTemperature = rec.dtm;
    if (rec.dwt > -100)
        row.docWeight = rec.dwt;
    return row;
}

void EraseFuelDocument(std::vector<TDetProdInOutRow>& rows, const data::TDeleteProductInputOrOutputRec& rec,
                       std::int32_t relayID)
{
    // An order number is matched together with its shift, so the same number in another shift is
    // left alone. Only the first match goes, and a deletion that matches nothing changes nothing.
    // Erasing moves the later rows, so pointers for RegisterFuelDocumentsSource must be collected
    // after the last deletion.
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const TDetProdInOutRow& r) {
        return r.order == rec.ord && r.relayID == relayID;
    });
    if (it != rows.end())
        rows.erase(it);
}

TDetCollectionRow CollectionRow(const data::TCollectionRec& rec, std::int32_t relayID)
{
    TDetCollectionRow row;
    row.relayID = relayID;
    row.dateTime = rec.Time();
    row.summ = rec.sum;
    // The flag later decides whether RegisterCollectionsSource puts the sum in the bank column or
    // the firm column.
    row.isInternal = rec.isint;
    return row;
}

std::string FuelDocumentsBand(bool wrapTankCaption)
{
    // The first piece is made a std::string because two character arrays can't be joined with +.
    return std::string(kFuelDocumentsHead) + (wrapTankCaption ? kTankCaptionWrapped : kTankCaption) +
           kFuelDocumentsRest;
}

void RegisterFuelDocumentsSource(report::TReportDataSources& sources, std::vector<const TDetProdInOutRow*> rows,
                                 bool withPeriodNo)
{
    using rtl::Variant;
    // Sorts the function's own copy of the pointer list, so the caller's rows keep their order.
    // The pointers must be non-null and stay valid during the call. Rows with equal keys keep the
    // order in which they were passed.
    std::stable_sort(rows.begin(), rows.end(), [](const TDetProdInOutRow* a, const TDetProdInOutRow* b) {
        // The product comes before the time, so one product's documents stand together, in time
        // order within the group, even when another product's documents fall between them.
        return std::make_tuple(a->productName, a->dateTime.Value(), a->relayID, a->providerName, a->docNo) <
               std::make_tuple(b->productName, b->dateTime.Value(), b->relayID, b->providerName, b->docNo);
    });
    // The names must stay in step with the values in the loop below; a column added to one list
    // must be added at the same place in the other.
    auto inOut = Source(Columns(withPeriodNo, {"dateTime", "relayID", "order", "isInput", "kindText", "productName",
                                               "tankNo", "providerName", "docNo", "docAmount", "signedDocAmount",
                                               "realAmount", "docDensity", "docTemperature", "docWeight", "summ"}));
    for (const TDetProdInOutRow* r : rows)
        inOut->AddRow(Values(withPeriodNo, r->periodNo,
                             {Variant(r->dateTime), Variant(r->relayID), Variant(r->order), Variant(r->isInput),
                              Variant(r->isInput ? "Прием" : "Возврат"), Variant(r->productName), Variant(r->tankNo),
                              Variant(r->providerName), Variant(r->docNo), Variant(r->docAmount),
                              Variant(r->isInput ? r->docAmount : -r->docAmount), Variant(r->realAmount),
                              V(r->docDensity), V(r->docTemperature), V(r->docWeight), Variant(r->summ)}));
    // The name must equal the source attribute in kFuelDocumentsHead, which is how the page refers
    // to these rows.
    sources.Register("frdsProdInOut", inOut);
}

void RegisterCollectionsSource(report::TReportDataSources& sources, std::vector<const TDetCollectionRow*> rows,
                               bool withPeriodNo)
{
    using rtl::Variant;
    // Time is the sole key, so collections made at the same moment keep the order they were passed
    // in.
    std::stable_sort(rows.begin(), rows.end(), [](const TDetCollectionRow* a, const TDetCollectionRow* b) {
        return a->dateTime.Value() < b->dateTime.Value();
    });
    // Each row fills exactly one of bankSumm and firmSumm and leaves the other Null: an internal
    // collection of 3000 goes to firmSumm, another to bankSumm. The page's footer can then total
    // the two kinds by summing each column.
    auto collections =
        Source(Columns(withPeriodNo, {"relayID", "dateTime", "summ", "isInternal", "bankSumm", "firmSumm"}));
    for (const TDetCollectionRow* c : rows)
        collections->AddRow(Values(withPeriodNo, c->periodNo,
                                   {Variant(c->relayID), Variant(c->dateTime), Variant(c->summ),
                                    Variant(c->isInternal), c->isInternal ? Variant::Null() : Variant(c->summ),
                                    c->isInternal ? Variant(c->summ) : Variant::Null()}));
    sources.Register("frdsCollections", collections);
}

void SetFuelDocumentsVariables(report::TReportEngine& engine)
{
    // The option is read once, so the title and the provider caption can't disagree. The variable
    // names set below must match the bracketed names in the page's XML.
    const bool returns = core::EnableProductReturn();
    engine.SetVariable("ProdInOutTitle",
                       rtl::Variant(returns ? "Поступления/возвраты нефтепродуктов" : "Поступления нефтепродуктов"));
    engine.SetVariable("ProviderCaption", rtl::Variant(returns ? "Поставщик/Потребитель" : "Поставщик"));
}

}  // namespace station::ev
