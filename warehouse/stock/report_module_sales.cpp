// The report module's sales reports: their dialogs, the gathering and the
// template each is shown through.
#include <memory>

#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/tradedb/trade_statements.h"
#include "platform/rtl/cursor_port.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/shell/stock_windows_seam.h"
#include "warehouse/stock/report_module.h"
#include "warehouse/stock/ware_sales_report.h"

namespace warehouse {

namespace {

// Objects of a built-in layout by name, in every band.
template <typename Fn>
void RmForEachNamedObject(report::TBand& band, const std::string& name, Fn fn)
{
    // The search does not stop at the first hit: fn runs on each object of the band that carries
    // the name. Names are compared exactly, including case.
    for (report::TReportObject& o : band.objects)
        if (o.name == name) fn(o);
    // A child band can have a child of its own, and the recursion follows that chain to its end.
    if (band.child) RmForEachNamedObject(*band.child, name, fn);
}

template <typename Fn>
void RmForEachNamedObject(report::TDataBand& d, const std::string& name, Fn fn)
{
    // This overload walks a data band's tree: its own band, the optional header and footer, the
    // group bands and then the nested detail bands. The calls with a plain band go to the overload
    // above, the call for details comes back here.
    RmForEachNamedObject(d.band, name, fn);
    if (d.header) RmForEachNamedObject(*d.header, name, fn);
    if (d.footer) RmForEachNamedObject(*d.footer, name, fn);
    for (report::TGroup& g : d.groups) {
        RmForEachNamedObject(g.header, name, fn);
        if (g.footer) RmForEachNamedObject(*g.footer, name, fn);
    }
    for (report::TDataBand& x : d.details) RmForEachNamedObject(x, name, fn);
}

}  // namespace

void SetObjectFormat(report::TReportTemplate& tmpl, const std::string& objectName, const std::string& format)
{
    // Replaces the whole format of a matching object and leaves its other properties alone. A name
    // that occurs nowhere leaves the template unchanged.
    const auto set = [&format](report::TReportObject& o) { o.format = format; };
    for (report::TDataBand& d : tmpl.masters) RmForEachNamedObject(d, objectName, set);
    // These page-level bands are optional and lie outside the masters tree, so they need a pass of
    // their own. The loop goes over pointers to change the template itself rather than copies; *b
    // tests for presence and **b is the band.
    for (std::optional<report::TBand>* b :
         {&tmpl.reportTitle, &tmpl.pageHeader, &tmpl.pageFooter, &tmpl.columnHeader, &tmpl.summary})
        if (*b) RmForEachNamedObject(**b, objectName, set);
}

bool TReportModule::AskOptions(const std::string& caption, const std::string& prompt,
                               const std::vector<std::string>& texts, const std::vector<std::string>& values,
                               TCheckParams& answer)
{
    const TCheckBoxParamWindow window = [this](TCheckBoxParamState& state) { return ports_.AskParams(state); };
    // Passes the user's key and the option values, where ShowWarePropsReport passes a null key and
    // no values and so starts unticked. A false result means the caller should stop, and the ticks
    // are then not to be used.
    return ShowCheckBoxParam(window, caption, prompt, texts, services_.userKey, values, answer, false);
}

bool TReportModule::AskReportPeriod(rtl::TDateTime& start, rtl::TDateTime& end)
{
    // The order matters: the first step fills start and end, and the second works on those dates
    // and may change them. If the first is cancelled, the && keeps the second from opening.
    return StockWindows().SelectPeriodByRelay(start, end, true) && StockWindows().SelectPeriodBySellIntervals(start, end);
}

void TReportModule::RegisterCommonSources(report::TReportDataSources& sources)
{
    // The station's settings come from a hook and do not need the database, so they are registered
    // before the database test. Without the hook that source is simply absent.
    if (services_.rudConfig) {
        db::TDeskRows station = services_.rudConfig();
        sources.Register("frxdsRUDConfig", std::make_shared<report::TRowsReportData>(std::move(station.Columns),
                                                                                   std::move(station.Rows)));
    }
    if (!services_.db) return;
    // The columns are taken as the table has them, so a template can refer to a TradeConfig column
    // without a change here. Columns and Rows are moved out, and rows is not usable after that.
    db::TDeskRows rows = services_.db->OpenRecordSet("SELECT * FROM TradeConfig");
    sources.Register("frxdsTradeConfig",
                     std::make_shared<report::TRowsReportData>(std::move(rows.Columns), std::move(rows.Rows)));
}

std::string TReportModule::GroupName(std::int32_t groupCode)
{
    if (!services_.db) return {};
    const rtl::Variant v =
        services_.db->SelectValue("SELECT GroupName FROM WareGroups WHERE GroupCode = ?", {rtl::Variant(groupCode)});
    // A missing group, a null name and an empty name all give an empty string, so callers need no
    // null test.
    return v.IsNull() || v.IsEmpty() ? std::string() : rtl::VarToStr(v);
}

void TReportModule::ShowWareSales(std::int32_t groupCode, bool forWorkstation)
{
    if (!services_.db) return;
    TCheckParams checked;
    // The questions come in a fixed order: options, workstation, period. Leaving one of them ends
    // the method before anything is gathered.
    if (!AskOptions(kWareSalesCaption, kWareSalesPrompt, WareSalesOptionTexts(), WareSalesOptionValues(), checked))
        return;
    TWareSalesRequest request;
    request.groupCode = groupCode;
    request.options = WareSalesOptionsOf(checked);
    if (forWorkstation) {
        request.workstation = ports_.AskWorkstation();
        // Only a negative code means cancelled. Code 0 is a valid answer, as TSelectWSLogic gives
        // it to the main workstation.
        if (request.workstation < 0) return;
    }
    if (!AskReportPeriod(request.start, request.end)) return;
    const rtl::WaitCursorScope busy;

    TWareSalesTables tables;
    TWareSalesGatherer gatherer(*services_.db,
                                {.relayInProgress = services_.relayInProgress, .paymentName = services_.paymentName});
    // Gather reports by its result whether there is anything to show, and the tables are sorted
    // and registered only after it succeeded.
    if (!gatherer.Gather(request, tables)) {
        ports_.ShowMessage(kNoReportData);
        return;
    }
    // Sorting comes before Register, so that the report receives the rows in their final order.
    tables.Sort();

    RegisterWareSalesLayout();
    std::string name = kWareSalesTemplateName;
    // A workstation may have a template of its own, named after its
    // computer.
    if (request.workstation >= 0 && services_.computerName) name += services_.computerName(request.workstation);
    report::TResolvedTemplate resolved = LdRep(TReportKind::Script, name, kWareSalesBuiltin);
    // Only the built-in layout is adjusted: a template found elsewhere keeps the formats it was
    // designed with. This has to happen before the engine is built on the template. With shortSelf
    // on, "0.00" shows a cost of 12.3456 with two decimals.
    if (resolved.origin == report::TTemplateOrigin::Builtin && request.options.shortSelf)
        SetObjectFormat(resolved.tmpl, "SelfCost", "0.00");

    report::TReportDataSources sources;
    tables.Register(sources);
    RegisterCommonSources(sources);
    report::TReportEngine engine(resolved.tmpl, sources);
    const TWareSalesOptions& o = request.options;
    // The variable names are the ones a template refers to, so renaming one here means changing
    // the templates too. All are set before Prepare.
    engine.SetVariable("byNDS", rtl::Variant(o.byNds));
    engine.SetVariable("byGroup", rtl::Variant(o.byGroup));
    engine.SetVariable("byPayment", rtl::Variant(o.byPayment));
    engine.SetVariable("ShortSelf", rtl::Variant(o.shortSelf));
    engine.SetVariable("beginPeriod", rtl::Variant(request.start));
    engine.SetVariable("endPeriod", rtl::Variant(request.end));
    // GroupName runs one more query here, and its result may be an empty string.
    engine.SetVariable("GroupStr", rtl::Variant(WareSalesGroupStr(groupCode, GroupName(groupCode))));
    ports_.ShowPrepared(std::move(*engine.Prepare()));
}

}  // namespace warehouse
