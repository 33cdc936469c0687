// The report module's reports over the shifts' sales.
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "platform/rtl/cursor_port.h"
#include "warehouse/stock/report_module.h"
#include "warehouse/stock/shift_sales_reports.h"

namespace warehouse {

void TReportModule::ShowClosedRelaySellsReport(std::int32_t shiftCode, std::int32_t intervalCode,
                                               rtl::TDateTime start, rtl::TDateTime end)
{
    if (!services_.db) return;
    TRetailSales sales;
    {
        const rtl::WaitCursorScope busy;
        // The hooks are filled by position, so their order has to follow the fields of
        // TShiftReportHooks. Any of them is passed on as it is, set or not.
        const TShiftReportHooks hooks{services_.paymentName, services_.parentsGroupNames,
                                      services_.accountClientName, services_.isWareABundling};
        // The result is assigned to a variable outside the block, because the wait cursor ends
        // with the block while the sales are needed for the sources and the titles below.
        sales = GatherClosedRelaySells(*services_.db, hooks, shiftCode, intervalCode, start, end);
    }
    RegisterShiftSalesLayouts();
    const report::TResolvedTemplate resolved = LdRep(TReportKind::List, kRetailReportTemplate, kRetailReportBuiltin);
    report::TReportDataSources sources;
    sales.Register(sources);
    report::TReportEngine engine(resolved.tmpl, sources);
    // The titles and the discount sum are worked out while gathering and reach the template as
    // variables, not as a data source. They must be set before Prepare.
    engine.SetVariable("title1", rtl::Variant(sales.title1));
    engine.SetVariable("title2", rtl::Variant(sales.title2));
    engine.SetVariable("discountSum", rtl::Variant(sales.discountSum));
    ports_.ShowPrepared(std::move(*engine.Prepare()));
}

void TReportModule::ShowShopMReport()
{
    // The motion report needs the rebuild hook as much as the database; without either it does
    // nothing.
    if (!services_.db || !services_.rebuildWareStat) return;
    TShopMotion motion;
    {
        const rtl::WaitCursorScope busy;
        // The sums kept in the module are emptied first, so if the rebuild or the gathering
        // throws, no figures of an earlier run remain in them.
        wareNdsSums_.clear();
        wareNpSums_.clear();
        // The statistics are rebuilt before GatherShopMotion reads the database. In the other
        // order the report would show the state from before the rebuild.
        services_.rebuildWareStat();
        motion = GatherShopMotion(*services_.db);
        // Copied rather than moved, because motion is still used below to register its sources.
        wareNdsSums_ = motion.wareNdsSums;
        wareNpSums_ = motion.wareNpSums;
    }
    RegisterShiftSalesLayouts();
    const report::TResolvedTemplate resolved = LdRep(TReportKind::List, kShopMTemplate, kShopMBuiltin);
    report::TReportDataSources sources;
    motion.Register(sources);
    report::TReportEngine engine(resolved.tmpl, sources);
    ports_.ShowPrepared(std::move(*engine.Prepare()));
}

void TReportModule::ShowCheckStatReport()
{
    if (!services_.db) return;
    rtl::TDateTime start, end;
    // start and end have no meaningful value until the dialog has been confirmed, so nothing may
    // use them before this test.
    if (!ports_.AskPeriodWithTime(start, end)) return;
    const std::vector<TCheckStatDay> days = GatherCheckStat(*services_.db, start, end);
    // A period without checks ends in a message. ShowDscCardsReport has no such test and shows its
    // report even when no card was used.
    if (days.empty()) {
        ports_.ShowInfo(kCheckStatNoData, kCheckStatNoDataCaption);
        return;
    }
    RegisterShiftSalesLayouts();
    const report::TResolvedTemplate resolved = report::ResolveTemplate({}, kCheckStatBuiltin);
    report::TReportDataSources sources;
    RegisterCheckStat(sources, days);
    report::TReportEngine engine(resolved.tmpl, sources);
    // The chosen bounds go to the template as two dates, so the template decides how to format
    // them.
    engine.SetVariable("startDT", rtl::Variant(start));
    engine.SetVariable("endDT", rtl::Variant(end));
    ports_.ShowPrepared(std::move(*engine.Prepare()));
}

void TReportModule::ShowDscCardsReport()
{
    if (!services_.db) return;
    rtl::TDateTime start, end;
    if (!ports_.AskPeriodWithTime(start, end)) return;
    std::vector<TDscCardUse> uses;
    {
        const rtl::WaitCursorScope busy;
        uses = GatherDscCards(*services_.db, start, end);
    }
    RegisterShiftSalesLayouts();
    const report::TResolvedTemplate resolved = report::ResolveTemplate({}, kDscCardsBuiltin);
    report::TReportDataSources sources;
    RegisterDscCards(sources, uses);
    report::TReportEngine engine(resolved.tmpl, sources);
    // Here the period reaches the template as one finished text made by DscCardPeriod, so its
    // wording is settled in code and not in the template.
    engine.SetVariable("dscCardPeriod", rtl::Variant(DscCardPeriod(start, end)));
    ports_.ShowPrepared(std::move(*engine.Prepare()));
}

}  // namespace warehouse
