// The report module's best wares and sales by groups.
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "platform/os/registry.h"
#include "platform/rtl/cursor_port.h"
#include "warehouse/shell/stock_windows_seam.h"
#include "warehouse/stock/best_wares_report.h"
#include "warehouse/stock/report_module.h"

namespace warehouse {

// Builds the best wares report and the sales by ware groups. Both gather their rows under the wait
// cursor, register them with the layouts and hand them to ShowTemplate. Best wares takes its
// period from its own dialog and may use a replacement template file, while the group sales use
// the shared period choice and the built-in layout.
void TReportModule::ShowBestWaresReport()
{
    if (!services_.db) return;
    TBestWaresParams params;
    if (!ports_.AskBestWaresParams(params, {kBestWaresByQuantity, kBestWaresByProfit})) return;
    TBestWares best;
    {
        const rtl::WaitCursorScope busy;
        best = GatherBestWares(*services_.db, params, services_.paymentName);
    }
    // The question is asked only when nothing was found, and "no" ends the report. Without a
    // window Confirm answers false, so an empty report ends there too.
    if (best.mtBestWares.empty() && !ports_.Confirm(kBestWaresEmptyQuestion, kConfirmQuestionCaption)) return;
    RegisterBestWaresLayouts();
    report::TReportDataSources sources;
    best.Register(sources);
    RegisterCommonSources(sources);
    // Any mode other than 0 and 1 prints an empty mode text.
    const std::string mode = params.mode == 0 ? kBestWaresByQuantity : params.mode == 1 ? kBestWaresByProfit : "";
    ShowTemplate(LdRep(TReportKind::Script, kBestWaresTemplate, kBestWaresBuiltin).tmpl, sources,
                 {{"BeginPeriod", rtl::Variant(params.start)},
                  {"EndPeriod", rtl::Variant(params.end)},
                  {"useOriginalCost", rtl::Variant(params.withoutDiscount ? 1 : 0)},
                  {"modeStr", rtl::Variant(mode)},
                  {"GroupStr", rtl::Variant(BestWaresGroupStr(*services_.db, params))}});
}

void TReportModule::ShowWareSellsReport()
{
    if (!services_.db) return;
    rtl::TDateTime start, end;
    if (!AskReportPeriod(start, end)) return;
    // One level is the default: it stays when there is no user key or no stored value, while a
    // stored 3 gives a depth of 3.
    std::int32_t depth = 1;
    if (services_.userKey) {
        try {
            if (services_.userKey->ValueExists(kWareSellsMaxLevelValue))
                depth = services_.userKey->ReadInteger(kWareSellsMaxLevelValue);
        } catch (...) {
            depth = 1;  // a value of another type counts as none
        }
    }
    std::vector<TGroupSalesSum> rows;
    {
        const rtl::WaitCursorScope busy;
        rows = GatherWareSellsByGroups(*services_.db, start, end, depth);
    }
    RegisterBestWaresLayouts();
    report::TReportDataSources sources;
    RegisterWareSells(sources, rows);
    ShowTemplate(report::ResolveTemplate({}, kWareSellsBuiltin).tmpl, sources,
                 {{"startDT", rtl::Variant(start)}, {"endDT", rtl::Variant(end)}});
}

}  // namespace warehouse
