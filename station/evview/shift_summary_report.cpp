// The shift summary: the figures of the first shift's start and of every
// shift's end, its built-in layout and the report operation.
#include "station/evview/shift_summary_report.h"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "data/events/event_record.h"
#include "data/events/shift_records.h"
#include "data/report/prepared_report.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_output_service.h"
#include "data/report/report_templates.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/stream.h"

namespace station::ev {

namespace {

// The source attributes are the names that RegisterShiftSummarySources registers, and the
// bracketed fields are its column names, so a rename has to be made in both places. ReportTitle is
// the exception: MakeShiftSummaryReport sets it as an engine variable. The page width of 2100 less
// the two side margins of 100 leaves 1900, which the six product columns fill exactly (400 + 4 *
// 250 + 500).
constexpr char kLayout[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="frReport1" title="Отчет за период">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="90">
    <text left="0" top="0" width="1900" height="70" size="14" bold="1" align="center" text="[ReportTitle]"/>
  </band>
  <data name="ProdMovement" source="frdsProdMovement" height="50">
    <header height="170">
      <text left="0" top="0" width="1900" height="60" size="12" bold="1" text="Движение нефтепродукта"/>
      <text left="0" top="60" width="400" height="110" frame="ltrb" text="НП"/>
      <text left="400" top="60" width="250" height="110" frame="ltrb" text="Нач.ост"/>
      <text left="650" top="60" width="250" height="110" frame="ltrb" text="Приход"/>
      <text left="900" top="60" width="250" height="110" frame="ltrb" text="Расход"/>
      <text left="1150" top="60" width="250" height="110" frame="ltrb" text="Кон.ост"/>
      <text left="1400" top="60" width="500" height="110" frame="ltrb" text="Излишки/Недостача"/>
    </header>
    <text left="0" top="0" width="400" height="50" frame="ltrb" text="[name]"/>
    <text left="400" top="0" width="250" height="50" frame="ltrb" align="right" text="[initial]"/>
    <text left="650" top="0" width="250" height="50" frame="ltrb" align="right" text="[income]"/>
    <text left="900" top="0" width="250" height="50" frame="ltrb" align="right" text="[output]"/>
    <text left="1150" top="0" width="250" height="50" frame="ltrb" align="right" text="[final]"/>
    <text left="1400" top="0" width="500" height="50" frame="ltrb" align="right" text="[surplus]"/>
  </data>
  <data name="Counters" source="frdsCounters" height="50">
    <header height="180">
      <text left="0" top="10" width="1900" height="60" size="12" bold="1" text="Счетчики ТРК"/>
      <text left="0" top="70" width="250" height="110" frame="ltrb" text="ТРК"/>
      <text left="250" top="70" width="400" height="110" frame="ltrb" text="Нач.счетчик"/>
      <text left="650" top="70" width="400" height="110" frame="ltrb" text="Кон.счетчик"/>
      <text left="1050" top="70" width="350" height="110" frame="ltrb" text="Расход"/>
    </header>
    <text left="0" top="0" width="250" height="50" frame="ltrb" align="right" text="[pumpNo]"/>
    <text left="250" top="0" width="400" height="50" frame="ltrb" align="right" format="0.00" text="[initialCounter]"/>
    <text left="650" top="0" width="400" height="50" frame="ltrb" align="right" format="0.00" text="[finalCounter]"/>
    <text left="1050" top="0" width="350" height="50" frame="ltrb" align="right" format="0.00" text="[output]"/>
  </data>
  <data name="CashMovement" source="frdsCashMovement" height="50">
    <header height="80">
      <text left="0" top="10" width="1900" height="60" size="12" bold="1" text="Движение денег"/>
    </header>
    <text left="0" top="0" width="800" height="50" frame="ltrb" text="[article]"/>
    <text left="800" top="0" width="400" height="50" frame="ltrb" align="right" format="0.00" text="[amount]"/>
  </data>
</nr-report>
)xml";

// Divides in floating point, so 1500 ml becomes 1.5 litres and the fraction is kept for the sums.
double MlToLitres(std::int64_t ml) { return static_cast<double>(ml) / 1000.0; }

// Nearest whole litre, a half to the even one.
std::int64_t RoundLitres(double litres) { return static_cast<std::int64_t>(std::nearbyint(litres)); }

// The record at a position of the index, of the expected class.
template <class Rec>
std::unique_ptr<Rec> ReadAt(rtl::TStream& stream, std::uint32_t version, std::int64_t position)
{
    // A negative position is refused before the seek, with the same message that a record of the
    // wrong class gives.
    if (position < 0)
        throw rtl::Exception(rtl::Format("Нет записи смены в журнале событий (позиция %d)", {position}));
    stream.SetPosition(position);
    std::unique_ptr<data::TDataRec> rec = data::TDataRec::EmitCompleteRecordFrom(stream, version);
    // The cast of a null pointer is null as well, so an empty result and a record of another class
    // both reach the throw below. Ownership leaves rec only once the cast has succeeded; otherwise
    // rec frees the record while the exception unwinds.
    if (auto* typed = dynamic_cast<Rec*>(rec.get())) {
        rec.release();
        return std::unique_ptr<Rec>(typed);
    }
    throw rtl::Exception(rtl::Format("Нет записи смены в журнале событий (позиция %d)", {position}));
}

// Litres with their fractions, summed over the tanks that hold the product. Rounding waits until
// the row is made, so rounding errors do not pile up across tanks and shifts.
struct TProductFigures {
    double initial = 0;
    double income = 0;
    double output = 0;
    double final = 0;
};
// The counters are readings, so a later one replaces an earlier one; output is a quantity and adds
// up over the shifts.
struct TPumpFigures {
    double initialCounter = 0;
    double finalCounter = 0;
    double output = 0;
};

// Names the columns and leaves the source without rows. The values later passed to AddRow follow
// the order of these names.
std::shared_ptr<report::TRowsReportData> Source(std::vector<std::string> names)
{
    return std::make_shared<report::TRowsReportData>(std::move(names), std::vector<std::vector<rtl::Variant>>{});
}

}  // namespace

// Gathers everything in two maps keyed by product code and pump number, then turns them into rows.
// An entry appears when a record first mentions its key, so a product or pump that turns up only
// in a later shift still gets a row, with an opening figure of zero.
TShiftSummaryTables BuildShiftSummary(rtl::TStream& stream, std::uint32_t version,
                                      const std::vector<TEvRelayRow>& relays,
                                      const std::function<std::string(std::int32_t)>& productName)
{
    TShiftSummaryTables tables;
    // The code below relies on at least one shift: it takes relays.front() and, after the loop,
    // dereferences last.
    if (relays.empty())
        return tables;
    std::map<std::int32_t, TProductFigures> products;
    std::map<std::int32_t, TPumpFigures> pumps;
    rtl::Currency initialCash, cardCrediting, revenue, toBank, toFirm, finalCash;

    const auto start = ReadAt<data::TRelayStartRec>(stream, version, relays.front().openFPos);
    initialCash = start->icr;  // the opening record's own field
    // A pump's counter is assigned, while tanks are summed because several may hold one product:
    // tanks of 3000400 and 2000300 ml open their product at 5000.7 litres.
    for (const auto& p : start->pumps)
        pumps[p->pumpNo].initialCounter = MlToLitres(p->ict);
    for (const auto& t : start->tanks)
        products[t->productCode].initial += MlToLitres(t->irm);

    std::unique_ptr<data::TRelayEndRec> last;
    for (const TEvRelayRow& relay : relays) {
        // The relays have to come in time order: each shift overwrites the final cash, the final
        // counters and last, so the last element decides them.
        auto end = ReadAt<data::TRelayEndRec>(stream, version, relay.closeFPos);
        const data::TShiftMoney money = data::ShiftMoneyOf(*end);
        // Four of the figures are flows and add up, while the final cash is a balance and is
        // replaced. Takings of 100 and 150 with final cash of 40 and then 60 give a revenue of 250
        // and a closing balance of 60.
        cardCrediting += money.cardCredit;
        revenue += money.takings;
        toBank += money.toBank;
        toFirm += money.internalCollection;
        finalCash = money.finalCash;
        for (const auto& t : end->tanks) {
            TProductFigures& p = products[t->productCode];
            // The cast makes the subtraction 64-bit before the conversion to litres. An inp of
            // 10000000 and a ret of 500000 ml add 9500 litres of income.
            p.income += MlToLitres(static_cast<std::int64_t>(t->inp) - t->ret);
            p.output += MlToLitres(static_cast<std::int64_t>(t->output.volume) + t->output.cashless);
        }
        for (const auto& p : end->pumps) {
            TPumpFigures& pump = pumps[p->pumpNo];
            // Three volumes make up a pump's output, and mout counts here although the tank output
            // above has no such part. The output is summed from the records, not derived from the
            // difference of the counters.
            pump.output += MlToLitres(static_cast<std::int64_t>(p->output.volume) + p->output.cashless + p->mout);
            pump.finalCounter = MlToLitres(p->fct);
        }
        // Has to stay at the end of the body, since end is empty after the move. The previous
        // shift's record is freed here, so no more than two end records are held at once.
        last = std::move(end);
    }
    // The remainders at the end are those of the last shift's tanks only.
    for (auto& [code, p] : products)
        p.final = 0;
    // A product absent from these tanks closes at 0, even if an earlier shift had it.
    for (const auto& t : last->tanks)
        products[t->productCode].final += MlToLitres(t->frm);

    for (const auto& [code, p] : products) {
        TProdMovementRow row;
        // An empty productName falls back to ProductNameOf; MakeShiftSummaryReport loads the
        // product information before it gets here.
        row.name = productName ? productName(code) : ProductNameOf(code);
        row.initial = RoundLitres(p.initial);
        row.income = RoundLitres(p.income);
        row.output = RoundLitres(p.output);
        row.final = RoundLitres(p.final);
        // Worked out from the rounded figures, so that the printed row adds up. With 1000 at the
        // start, 500 in, 300 out and 1190 at the end, it is 1190 + 300 - 1000 - 500 = -10, a
        // shortage; a positive result is a surplus.
        row.surplus = row.final + row.output - row.initial - row.income;
        tables.products.push_back(std::move(row));
    }
    // Pump figures keep their fractions; the layout prints them with two decimals.
    for (const auto& [pumpNo, p] : pumps)
        tables.counters.push_back({pumpNo, p.initialCounter, p.finalCounter, p.output});
    tables.cash.push_back({"Начальный остаток", initialCash});
    // The only conditional article: it is left out when the sum is exactly zero, while the others
    // are listed even at zero.
    if (cardCrediting != rtl::Currency())
        tables.cash.push_back({"Кредитование карт", cardCrediting});
    tables.cash.push_back({"Выручка", revenue});
    tables.cash.push_back({"Сдано в банк", toBank});
    tables.cash.push_back({"Сдано в фирму", toFirm});
    tables.cash.push_back({"Конечный остаток", finalCash});
    return tables;
}

// May be called before every report, as the registration runs once per process. If it throws, the
// flag stays unset and the next call tries again.
void RegisterShiftSummaryLayout()
{
    static std::once_flag once;
    std::call_once(once, [] { report::RegisterBuiltinTemplate(kShiftSummaryReportName, kLayout); });
}

void RegisterShiftSummarySources(report::TReportDataSources& sources, const TShiftSummaryTables& tables)
{
    using rtl::Variant;
    // The column names and the order of values in AddRow must change together, here and in the two
    // sources below. Numbers go in as numbers, since formatting is left to the layout.
    auto products = Source({"name", "initial", "income", "output", "final", "surplus"});
    for (const TProdMovementRow& r : tables.products)
        products->AddRow({Variant(r.name), Variant(r.initial), Variant(r.income), Variant(r.output), Variant(r.final),
                          Variant(r.surplus)});
    sources.Register("frdsProdMovement", products);
    auto counters = Source({"pumpNo", "initialCounter", "finalCounter", "output"});
    for (const TCounterRow& r : tables.counters)
        counters->AddRow({Variant(r.pumpNo), Variant(r.initialCounter), Variant(r.finalCounter), Variant(r.output)});
    sources.Register("frdsCounters", counters);
    auto cash = Source({"article", "amount"});
    for (const TCashMovementRow& r : tables.cash)
        cash->AddRow({Variant(r.article), Variant(r.amount)});
    sources.Register("frdsCashMovement", cash);
}

void MakeShiftSummaryReport(TevReports& reports, const TEvReportPeriod& period, const std::string& periodText,
                            const std::function<std::string(std::int32_t)>& productName)
{
    TEvReportsHost& host = reports.Host();
    LoadProductInfo(*host.db);
    const std::vector<TEvRelayRow> relays = SelectRelays(*host.db, period.begin, period.end);
    // A period without shifts is an ordinary outcome: it is told through the host's error
    // callback, if one is set, and nothing is raised.
    if (relays.empty()) {
        if (host.error)
            host.error(kCannotBuildReport, "Ошибка");
        return;
    }
    // Checked after the shifts, so an empty period gives its own message even when no journal is
    // open.
    if (!period.stream)
        throw rtl::Exception("Журнал событий не открыт");
    const TShiftSummaryTables tables = BuildShiftSummary(*period.stream, period.version, relays, productName);

    // The built-in layout is registered before the lookup by name that follows.
    RegisterShiftSummaryLayout();
    const report::TResolvedTemplate layout = report::ResolveTemplate({}, kShiftSummaryReportName);
    report::TReportDataSources sources;
    RegisterShiftSummarySources(sources, tables);
    // The layout and the sources are declared before the engine and so outlive it.
    report::TReportEngine engine(layout.tmpl, sources);
    // The title has to be set before Prepare, which builds the pages that the preview shows.
    engine.SetVariable("ReportTitle", rtl::Variant("Отчет за " + periodText));
    const std::unique_ptr<report::TPreparedReport> prepared = engine.Prepare();
    report::ReportOutput()->Preview(*prepared, report::TPreviewRequest{});
}

}  // namespace station::ev
