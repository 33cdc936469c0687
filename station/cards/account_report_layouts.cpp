// Account report layouts (see account_report_layouts.h).
#include "station/cards/account_report_layouts.h"

#include <filesystem>

#include "data/events/event_values.h"
#include "core/base/runtime/log.h"
#include "data/report/read_only_sql.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_templates.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace station {

namespace {

using rtl::Variant;

// Built-in layout of the balance report. Its field names must match the columns
// PrepareSummaryBalance registers under "Balance". The cells add up to the usable width: 700 + 4 *
// 300 = 1900, which is the page's 2100 less two margins of 100. The text is XML, so the "less
// than" in the highlight condition has to stay escaped. A final balance of -5 is printed bold and
// red, a zero one is not.
constexpr char kSumBalRep[] = R"(<nr-report version="1" name="sumBalRep" title="Сводный баланс">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="160">
    <text left="0" top="0" width="1900" height="50" align="center" bold="1" text="[ORGANIZATIONNAME] [AFSNAME]"/>
    <text left="0" top="60" width="1900" height="50" align="center" text="Сводный баланс за [PERIODSTR]"/>
  </band>
  <band kind="column-header" height="50">
    <text left="0" top="0" width="700" height="50" frame="ltrb" bold="1" text="Клиент"/>
    <text left="700" top="0" width="300" height="50" frame="ltrb" bold="1" align="center" text="Начальный баланс"/>
    <text left="1000" top="0" width="300" height="50" frame="ltrb" bold="1" align="center" text="Оплачено"/>
    <text left="1300" top="0" width="300" height="50" frame="ltrb" bold="1" align="center" text="Получено"/>
    <text left="1600" top="0" width="300" height="50" frame="ltrb" bold="1" align="center" text="Конечный баланс"/>
  </band>
  <data name="Balance" source="Balance" height="50">
    <text left="0" top="0" width="700" height="50" frame="ltrb" text="[ClientName]"/>
    <text left="700" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[InitialBalance]"/>
    <text left="1000" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[Paid]"/>
    <text left="1300" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[Getted]"/>
    <text left="1600" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[FinalBalance]">
      <highlight condition="FinalBalance &lt; 0" bold="1" color="#FF0000"/>
    </text>
  </data>
  <band kind="summary" height="50">
    <text left="0" top="0" width="700" height="50" frame="ltrb" bold="1" text="Итого"/>
    <text left="700" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(InitialBalance)]"/>
    <text left="1000" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(Paid)]"/>
    <text left="1300" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(Getted)]"/>
    <text left="1600" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(FinalBalance)]"/>
  </band>
</nr-report>)";

// Built-in layout of the fuel summary, grouped by ClientCode rather than by name, so two clients
// with the same name keep separate totals. The group footers sum their own rows, but the grand
// total reads srtotamt and srtotcost, which are no columns: PrepareFuelSummary has to set them as
// variables.
constexpr char kSumRep[] = R"(<nr-report version="1" name="sumRep" title="Сводный отчет по отпуску НП">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="160">
    <text left="0" top="0" width="1900" height="50" align="center" bold="1" text="[ORGANIZATIONNAME] [AFSNAME]"/>
    <text left="0" top="60" width="1900" height="50" align="center" text="Сводный отчет за [PERIODSTR]"/>
  </band>
  <data name="Summary" source="Summary" height="50">
    <group condition="ClientCode">
      <header height="50"><text left="0" top="0" width="1900" height="50" bold="1" text="[ClientName]"/></header>
      <footer height="50">
        <text left="100" top="0" width="800" height="50" bold="1" text="Итого по клиенту"/>
        <text left="900" top="0" width="400" height="50" align="right" format="0.###" text="[SUM(sramt)]"/>
        <text left="1300" top="0" width="400" height="50" align="right" format="0.00" text="[SUM(srcost)]"/>
      </footer>
    </group>
    <text left="100" top="0" width="800" height="50" frame="ltrb" text="[srprodname]"/>
    <text left="900" top="0" width="400" height="50" frame="ltrb" align="right" format="0.###" text="[sramt]"/>
    <text left="1300" top="0" width="400" height="50" frame="ltrb" align="right" format="0.00" text="[srcost]"/>
  </data>
  <band kind="summary" height="50">
    <text left="100" top="0" width="800" height="50" bold="1" text="Итого"/>
    <text left="900" top="0" width="400" height="50" align="right" format="0.###" text="[srtotamt]"/>
    <text left="1300" top="0" width="400" height="50" align="right" format="0.00" text="[srtotcost]"/>
  </band>
</nr-report>)";

// Built-in layout of the fuelings protocol. Fuelings is nested in Accounts and joined through
// AccountNumber, so each account shows its own fuelings with their totals. The visible conditions
// compare SUMMARYONLY and SHOWSUMMARY with 0 and 1, the numbers AddTo supplies. The summary's
// header carries the condition itself as well as its band. The fueling cells add up to the full
// width: 350 + 150 + 400 + 300 + 300 + 400 = 1900.
constexpr char kTranRep[] = R"(<nr-report version="1" name="tranRep" title="Протокол заправок">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="110">
    <text left="0" top="0" width="1900" height="50" align="center" bold="1"
          text="Ведомость клиента [CURCLIENTNAME] за [PERIODSTR]"/>
  </band>
  <data name="Accounts" source="Accounts" height="100" visible="SUMMARYONLY = 0">
    <text left="0" top="0" width="600" height="50" bold="1" text="Счет  [AccountNumber]"/>
    <text left="600" top="0" width="700" height="50" text="Водитель: [AccountName]"/>
    <text left="1300" top="0" width="600" height="50" text="А/М: [CarNumber]"/>
    <text left="0" top="50" width="1900" height="50" text=" "/>
    <data name="Fuelings" source="Fuelings" master-fields="AccountNumber=AccountNumber" height="50">
      <text left="0" top="0" width="350" height="50" frame="ltrb" text="[TimeText]"/>
      <text left="350" top="0" width="150" height="50" frame="ltrb" align="center" text="[PumpNo]"/>
      <text left="500" top="0" width="400" height="50" frame="ltrb" text="[ProductName]"/>
      <text left="900" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[UnitPrice]"/>
      <text left="1200" top="0" width="300" height="50" frame="ltrb" align="right" format="0.###" text="[Amount]"/>
      <text left="1500" top="0" width="400" height="50" frame="ltrb" align="right" format="0.00" text="[Cost]"/>
      <footer height="50">
        <text left="900" top="0" width="300" height="50" bold="1" text="Итого"/>
        <text left="1200" top="0" width="300" height="50" align="right" format="0.###" text="[SUM(Amount)]"/>
        <text left="1500" top="0" width="400" height="50" align="right" format="0.00" text="[SUM(Cost)]"/>
      </footer>
    </data>
  </data>
  <data name="ClientSummary" source="ClientSummary" height="50" visible="SHOWSUMMARY = 1">
    <header height="50" visible="SHOWSUMMARY = 1"><text left="0" top="0" width="1900" height="50" bold="1" text="Итоги по клиенту"/></header>
    <text left="0" top="0" width="600" height="50" frame="ltrb" text="[ProductName]"/>
    <text left="600" top="0" width="400" height="50" frame="ltrb" align="right" format="0.00" text="[productprice]"/>
    <text left="1000" top="0" width="400" height="50" frame="ltrb" align="right" format="0.###" text="[amtsum]"/>
    <text left="1400" top="0" width="500" height="50" frame="ltrb" align="right" format="0.00" text="[costsum]"/>
  </data>
</nr-report>)";

void RegisterLayouts()
{
    // A local static is initialised once, even when several threads come here first together, so
    // the templates are registered a single time however many reports are prepared.
    static const bool once = [] {
        report::RegisterBuiltinTemplate("sumBalRep", kSumBalRep);
        report::RegisterBuiltinTemplate("sumRep", kSumRep);
        report::RegisterBuiltinTemplate("tranRep", kTranRep);
        return true;
    }();
    (void)once;
}

// Finds the template for a report by name. A file of the installation is offered as a candidate
// only if it exists; otherwise the list is empty and the name alone has to lead to a built-in
// layout. With installFolder "/st" and the name "sumRep" the file looked for is
// /st/aureps/sumRep.frf.
report::TReportTemplate Resolve(const TAccountReportContext& c, const std::string& name)
{
    // Must come before ResolveTemplate, which could not find the built-in layouts under their
    // names otherwise.
    RegisterLayouts();
    std::vector<std::string> files;
    const std::filesystem::path path = std::filesystem::path(c.installFolder) / "aureps" / (name + ".frf");
    // An empty folder is ruled out explicitly: the path would then be relative, and a file under
    // the current directory could be picked up.
    if (!c.installFolder.empty() && std::filesystem::exists(path)) files.push_back(path.string());
    return report::ResolveTemplate(files, name).tmpl;
}

void Common(report::TReportEngine& engine, const TAccountReportContext& c, bool summaryOnly, bool showSummary)
{
    // The library object lives only for this statement. That works because AddTo hands the engine
    // copies of the values and of the connection pointer, and nothing that refers back to the
    // library.
    TAuFrFunctionLibrary(c, summaryOnly, showSummary).AddTo(engine);
}

// Amounts are rounded as currency first and become floating point only then, for the template
// engine. Totals that a layout forms with SUM therefore add the rounded amounts.
double Money(rtl::Currency c) { return data::RoundCurr(c).ToDouble(); }

}  // namespace

// Turns the balance rows into a table, one line per client in the order given, and lets the engine
// fill the layout. Totals are not passed in, as the built-in layout sums the columns itself. No
// rows is no error here: the report is still prepared, over an empty table.
std::unique_ptr<report::TPreparedReport> PrepareSummaryBalance(const TAccountReportContext& context,
                                                               const std::vector<TBalanceRow>& rows)
{
    const report::TReportTemplate tmpl = Resolve(context, "sumBalRep");
    std::vector<std::vector<Variant>> data;
    for (const auto& r : rows)
        data.push_back({Variant(r.ClientCode), Variant(r.ClientName), Variant(Money(r.InitialBalance)),
                        Variant(Money(r.Paid)), Variant(Money(r.Getted)), Variant(Money(r.FinalBalance))});
    report::TReportDataSources sources;
    // Names and cells belong together by position only. A column added or moved here needs the
    // same change in the push_back above, or the report prints values under the wrong heading. The
    // rows are moved out, so data must not be read after this.
    sources.Register("Balance", std::make_shared<report::TRowsReportData>(
                                    std::vector<std::string>{"ClientCode", "ClientName", "InitialBalance", "Paid",
                                                             "Getted", "FinalBalance"},
                                    std::move(data)));
    report::TReportEngine engine(tmpl, sources);
    // Both flags are off because the built-in balance layout uses neither. They are still defined,
    // along with the texts for the title, and have to be in the engine before Prepare.
    Common(engine, context, false, false);
    return engine.Prepare();
}

// Flattens the client and product matrix into rows. Clients form the outer loop, so the rows of
// one client stay together, as the layout's group on ClientCode needs; within a client they follow
// the order of summary.products.
std::unique_ptr<report::TPreparedReport> PrepareFuelSummary(const TAccountReportContext& context,
                                                            const TFuelSummary& summary)
{
    const report::TReportTemplate tmpl = Resolve(context, "sumRep");
    std::vector<std::vector<Variant>> data;
    for (const auto& [client, name] : summary.clients)
        for (std::int32_t product : summary.products) {
            auto it = summary.cells.find({client, product});
            // A product the client did not take has no cell and gets no row, instead of one with
            // zeros. Two clients and three products with one cell missing give five rows.
            if (it == summary.cells.end()) continue;
            // at() throws for a product without a name, so productNames must cover every product
            // that has a cell.
            data.push_back({Variant(client), Variant(name), Variant(summary.productNames.at(product)),
                            Variant(it->second.amount), Variant(Money(it->second.cost))});
        }
    report::TReportDataSources sources;
    sources.Register("Summary", std::make_shared<report::TRowsReportData>(
                                    std::vector<std::string>{"ClientCode", "ClientName", "srprodname", "sramt", "srcost"},
                                    std::move(data)));
    report::TReportEngine engine(tmpl, sources);
    Common(engine, context, false, false);
    // The grand totals come ready from the summary and are not added up from the rows. The cost is
    // rounded once, as a whole, so it can differ slightly from the sum of the rounded rows. Both
    // must be set before Prepare, as the layout reads them.
    engine.SetVariable("srtotamt", Variant(summary.totalAmount));
    engine.SetVariable("srtotcost", Variant(Money(summary.totalCost)));
    return engine.Prepare();
}

// Builds the three tables of the protocol and leaves it to the layout to join and show them. The
// flags act twice: they decide here whether the accounts and the client summary get rows, and they
// reach the template as SUMMARYONLY and SHOWSUMMARY for its visible conditions. A template without
// such conditions thus still gets empty tables for those two.
std::unique_ptr<report::TPreparedReport> PrepareFuelingsProtocol(const TAccountReportContext& context,
                                                                 const std::vector<TProtocolAccount>& accounts,
                                                                 const std::vector<TProtocolFueling>& fuelings,
                                                                 const std::vector<TClientSummaryRow>& summary,
                                                                 bool summaryOnly, bool showSummary)
{
    const report::TReportTemplate tmpl = Resolve(context, "tranRep");
    std::vector<std::vector<Variant>> accountRows, fuelingRows, summaryRows;
    // In summary-only mode the accounts and their fuelings get no rows.
    for (const auto& a : summaryOnly ? std::vector<TProtocolAccount>{} : accounts)
        accountRows.push_back({Variant(a.AccountNumber), Variant(a.AccountName), Variant(a.CarNumber)});
    // These rows are filled in both modes. The built-in layout prints them only inside an account,
    // so without account rows they do not appear. The unit price is worked out from the fueling: a
    // cost of 500 for an amount of 10 gives 50, and a zero amount gives 0 instead of a division by
    // zero. In the time format "nn" stands for minutes, because "mm" is the month.
    for (const auto& f : fuelings)
        fuelingRows.push_back({Variant(f.AccountNumber), Variant(rtl::FormatDateTime("dd/mm/yy hh:nn", f.TransTime)),
                               Variant(f.PumpNo), Variant(f.ProductName),
                               Variant(f.Amount == 0 ? 0.0 : f.Cost.ToDouble() / f.Amount), Variant(f.Amount),
                               Variant(Money(f.Cost))});
    // Without the summary its band gets no rows, so its header stays away too.
    for (const auto& s : showSummary ? summary : std::vector<TClientSummaryRow>{})
        summaryRows.push_back({Variant(s.ProductName), Variant(s.productprice.ToDouble()), Variant(s.amtsum),
                               Variant(Money(s.costsum))});
    report::TReportDataSources sources;
    // AccountNumber has to be present under this same name in Accounts and Fuelings, as the
    // built-in layout's master-fields entry joins the two by it.
    sources.Register("Accounts", std::make_shared<report::TRowsReportData>(
                                     std::vector<std::string>{"AccountNumber", "AccountName", "CarNumber"},
                                     std::move(accountRows)));
    sources.Register("Fuelings", std::make_shared<report::TRowsReportData>(
                                     std::vector<std::string>{"AccountNumber", "TimeText", "PumpNo", "ProductName",
                                                              "UnitPrice", "Amount", "Cost"},
                                     std::move(fuelingRows)));
    // The lower-case names are part of the contract with the template, which asks for
    // productprice, amtsum and costsum as they are written here.
    sources.Register("ClientSummary", std::make_shared<report::TRowsReportData>(
                                          std::vector<std::string>{"ProductName", "productprice", "amtsum", "costsum"},
                                          std::move(summaryRows)));
    report::TReportEngine engine(tmpl, sources);
    // Here the flags matter to the built-in layout, unlike in the other two reports.
    Common(engine, context, summaryOnly, showSummary);
    return engine.Prepare();
}

TAuFrFunctionLibrary::TAuFrFunctionLibrary(const TAccountReportContext& context, bool summaryOnly, bool showSummary)
    : context_(context), summaryOnly_(summaryOnly), showSummary_(showSummary)
{
}

// The six values and AUSQL that AddTo registers. The list is written out separately, so a function
// added there has to be added here by hand.
std::vector<std::string> TAuFrFunctionLibrary::FunctionNames()
{
    return {"SUMMARYONLY", "SHOWSUMMARY", "ORGANIZATIONNAME", "AFSNAME", "PERIODSTR", "CURCLIENTNAME", "AUSQL"};
}

// Gives an engine everything a template may ask for beyond its tables: fixed values, each under
// one name as function and as variable, and AUSQL, which queries the database while the report is
// being filled. The engine receives copies only, so this object may be gone before Prepare runs.
// The database connection is the exception: it is passed as a pointer and must still be there
// then.
void TAuFrFunctionLibrary::AddTo(report::TReportEngine& engine) const
{
    using TArgs = std::vector<std::string>;
    // The flags are given as the numbers 1 and 0 because the layouts compare them with numbers, as
    // in "SUMMARYONLY = 0".
    const std::vector<std::pair<const char*, Variant>> values = {
        {"SUMMARYONLY", Variant(summaryOnly_ ? 1 : 0)},
        {"SHOWSUMMARY", Variant(showSummary_ ? 1 : 0)},
        {"ORGANIZATIONNAME", Variant(context_.organizationName)},
        {"AFSNAME", Variant(context_.stationName)},
        {"PERIODSTR", Variant(context_.periodText)},
        {"CURCLIENTNAME", Variant(context_.clientName)},
    };
    for (const auto& entry : values) {
        const char* name = entry.first;
        // A copy of its own for each closure, since the list of values ends with this method while
        // the functions are called later.
        const Variant value = entry.second;
        engine.AddFunction(name, [value](report::IReportFunctionContext&, const TArgs&) { return value; });
        // Written without a call in a template, the names read as variables.
        engine.SetVariable(name, value);
    }
    // Copied into a local so that the closure holds the pointer itself and not this object.
    db::IDeskConnection* database = context_.database;
    engine.AddFunction("AUSQL", [database](report::IReportFunctionContext& ctx, const TArgs& args) {
        // No argument or a blank one gives null before anything is evaluated.
        if (args.empty() || rtl::text::Trim(args[0]).empty()) return Variant::Null();
        // The argument is an expression of the template, not the statement itself: it is evaluated
        // first, so a template can put the SQL together from fields and variables.
        const std::string sql = rtl::text::Trim(rtl::VarToStr(ctx.Evaluate(args[0])));
        // Logged ahead of the checks that follow, so a statement that is refused or meets no
        // database still leaves its text in the full log.
        core::Log(core::kLogLevelFullLog, "AUSQL", sql);
        if (sql.empty() || !database) return Variant::Null();
        // Has to stand before Query, because the statement comes from a template. Its result is
        // not used, so it can keep a statement from running only by throwing.
        report::RequireReadOnlySql(sql);
        const db::TDeskRows rows = database->Query(sql);
        // AUSQL yields a single value: the first column of the first row. Further rows and columns
        // are dropped, and a query without rows gives null rather than an error.
        if (rows.Rows.empty() || rows.Rows.front().empty()) return Variant::Null();
        return rows.Rows.front().front();
    });
}

}  // namespace station
