// The report module's reports over the ware catalogue.
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "platform/rtl/cursor_port.h"
#include "warehouse/stock/catalogue_reports.h"
#include "warehouse/stock/report_module.h"

namespace warehouse {

// Every variable is set before Prepare, because the layout is worked out there with the values
// known at that point. Prepare hands back a pointer, and what it points to is moved into the port,
// so the result must not be used here afterwards. The template and the sources are taken by
// reference and have to outlive this call, which holds even for the temporary LdRep(...).tmpl the
// callers pass, as it lives to the end of their statement.
void TReportModule::ShowTemplate(const report::TReportTemplate& tmpl, report::TReportDataSources& sources,
                                 const std::vector<std::pair<std::string, rtl::Variant>>& variables)
{
    report::TReportEngine engine(tmpl, sources);
    for (const auto& v : variables) engine.SetVariable(v.first, v.second);
    ports_.ShowPrepared(std::move(*engine.Prepare()));
}

void TReportModule::ShowWareCatalogReport()
{
    if (!services_.db) return;
    // An unset isMainStore hook counts as "not the main store", since the test for the hook comes
    // before the call. The catalogue stays a local until ShowTemplate has returned.
    const TWareCatalogue c = GatherWareCatalogue(*services_.db, services_.isMainStore && services_.isMainStore(),
                                                 services_.parentsGroupNames);
    // The layouts are registered before LdRep runs, because its last argument names a built-in
    // layout that has to be known by then.
    RegisterCatalogueLayouts();
    report::TReportDataSources sources;
    c.Register(sources);
    ShowTemplate(LdRep(TReportKind::List, "Skladar/Reports/warecat", "wareCatReport").tmpl, sources);
}

void TReportModule::ShowPriceListReport(std::int32_t groupCode)
{
    if (!services_.db) return;
    // Both store flags are read here and handed to the query step as plain values. A hook that is
    // not set gives false.
    const std::vector<TPriceListRow> rows =
        GatherPriceList(*services_.db, groupCode, services_.isMainStore && services_.isMainStore(),
                        services_.negativeRemaindersAllowed && services_.negativeRemaindersAllowed());
    // An empty list ends in a message before any layout or source is set up, so no blank price
    // list is shown.
    if (rows.empty()) {
        ports_.ShowInfo(kCatalogueNoData, kInfoCaption);
        return;
    }
    RegisterCatalogueLayouts();
    report::TReportDataSources sources;
    RegisterPriceList(sources, rows);
    // Adds the configuration tables next to the price rows. The catalogue, barcode and discount
    // reports here do without them.
    RegisterCommonSources(sources);
    ShowTemplate(LdRep(TReportKind::Script, "skladar/reports/PriceList", "frxPriceListReport").tmpl, sources);
}

void TReportModule::ShowBadBarCodesReport()
{
    if (!services_.db) return;
    RegisterCatalogueLayouts();
    report::TReportDataSources sources;
    // The source name and the layout name on the next line belong together: a report finds its
    // data by the registered name, so renaming one side alone leaves its bands without rows. The
    // same holds for the two barcode reports below.
    RegisterBarcodes(sources, "frdsBadBarCodes", GatherBadBarcodes(*services_.db));
    ShowTemplate(report::ResolveTemplate({}, "rptBadBarCodes").tmpl, sources);
}

void TReportModule::ShowNoBarcodesReport()
{
    if (!services_.db) return;
    RegisterCatalogueLayouts();
    report::TReportDataSources sources;
    // The three barcode reports share one registration function and differ in the gathered rows,
    // the source name and the layout. An empty result is still shown as a report, unlike the price
    // list.
    RegisterBarcodes(sources, "frdsNoBarcodes", GatherWaresWithoutBarcodes(*services_.db));
    ShowTemplate(report::ResolveTemplate({}, "reportNoBarcodes").tmpl, sources);
}

void TReportModule::ShowSameBarcodesReport()
{
    if (!services_.db) return;
    RegisterCatalogueLayouts();
    report::TReportDataSources sources;
    RegisterBarcodes(sources, "frdsSameBarcodes", GatherSameBarcodes(*services_.db));
    ShowTemplate(report::ResolveTemplate({}, "reportSameBarcodes").tmpl, sources);
}

void TReportModule::ShowNoDiscountReport()
{
    if (!services_.db) return;
    std::vector<TNoDiscountRow> rows;
    {
        // The inner block limits the wait cursor to loading the discounts and gathering the rows;
        // it ends before the report is shown. That is why rows is declared outside the block.
        const rtl::WaitCursorScope busy;
        // The hook is called once and gives back the test that is used for the wares. Without the
        // hook an empty function is passed on, so GatherWaresWithoutDiscounts must cope with one
        // that cannot be called.
        const std::function<bool(std::int32_t)> has =
            services_.loadWareDiscounts ? services_.loadWareDiscounts() : std::function<bool(std::int32_t)>();
        rows = GatherWaresWithoutDiscounts(*services_.db, has);
    }
    RegisterCatalogueLayouts();
    report::TReportDataSources sources;
    RegisterNoDiscounts(sources, rows);
    ShowTemplate(LdRep(TReportKind::List, "Skladar/Reports/noDiscReport", "noDiscReport").tmpl, sources);
}

void TReportModule::ShowWarePropsReport()
{
    if (!services_.db) return;
    std::vector<TPropRow> props = GatherProps(*services_.db);
    if (props.empty()) {
        ports_.ShowInfo(kNoPropsText, kInfoCaption);
        return;
    }
    std::vector<std::string> names;
    // names keeps the order and length of props, so a tick at index i belongs to props[i]. Sorting
    // or filtering one of them alone would select the wrong properties.
    for (const TPropRow& p : props) names.push_back(p.propName);
    TCheckParams ticked;
    // Nothing remembered: every option starts unticked.
    const TCheckBoxParamWindow window = [this](TCheckBoxParamState& state) { return ports_.AskParams(state); };
    if (!ShowCheckBoxParam(window, kWarePropsCaption, kWarePropsPrompt, names, nullptr, {}, ticked, false)) return;
    std::vector<TPropRow> kept;
    std::vector<std::int32_t> codes;
    // Turns ticks into rows and codes that stay in step. With property codes 4, 7, 9 and ticks
    // yes, no, yes, codes becomes 4, 9 and kept holds the matching two rows. The size test treats
    // a missing tick as unticked. With nothing ticked both lists are empty and the report still
    // runs.
    for (std::size_t i = 0; i < props.size(); ++i)
        if (i < ticked.size() && ticked[i]) {
            kept.push_back(props[i]);
            codes.push_back(props[i].propCode);
        }
    // Created only after the dialog has closed, so the user does not answer it under a wait
    // cursor. It lasts until the method returns.
    const rtl::WaitCursorScope busy;
    RegisterCatalogueLayouts();
    report::TReportDataSources sources;
    RegisterWareProps(sources, kept, GatherWareProps(*services_.db, codes));
    ShowTemplate(LdRep(TReportKind::Script, "Skladar/Reports/WaresPropsReport", "frxWarePropsReport").tmpl, sources);
}

void TReportModule::ShowWareScalesPosReport(std::int32_t groupCode)
{
    if (!services_.db) return;
    const std::vector<TScalesPosRow> rows = GatherWareScalesPos(*services_.db, groupCode);
    if (rows.empty()) {
        // No rows counts as an error box here, while the price list reports the same text as
        // information.
        ports_.ShowError(kCatalogueNoData, kErrorCaption);
        return;
    }
    RegisterCatalogueLayouts();
    report::TReportDataSources sources;
    RegisterWareScalesPos(sources, rows);
    ShowTemplate(LdRep(TReportKind::Script, "skladar/reports/WareScalesPos", "frxWareScalesPos").tmpl, sources);
}

}  // namespace warehouse
