// The report module's cashless expenditure reports.
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "warehouse/stock/cashless_reports.h"
#include "warehouse/stock/report_module.h"

namespace warehouse {

// Builds the cashless expenditure reports, one per client and one per ware group. Each asks for
// the period, gathers rows from the trade database, and shows a script template with the period as
// ready text. A replacement file for either template is found through LdRep.
void TReportModule::ShowCashlessExpenditureSimpleReport()
{
    if (!services_.db) return;
    rtl::TDateTime start, end;
    if (!AskReportPeriod(start, end)) return;
    std::vector<TCashlessClient> clients;
    // Without this service the client list stays empty and the report is still gathered and shown.
    if (services_.cashlessClients)
        for (const auto& c : services_.cashlessClients()) clients.push_back({c.first, c.second});
    const std::vector<TCashlessRow> rows = GatherCashlessByClient(*services_.db, clients, start, end);
    RegisterCashlessLayouts();
    report::TReportDataSources sources;
    RegisterCashlessByClient(sources, rows);
    RegisterCommonSources(sources);
    ShowTemplate(LdRep(TReportKind::Script, kCashlessTemplate, kCashlessBuiltin).tmpl, sources,
                 {{"periodStr", rtl::Variant(CashlessPeriodStr(start, end))}});
}

void TReportModule::ShowCashlessExpenditureByGroupReport()
{
    if (!services_.db) return;
    rtl::TDateTime start, end;
    if (!AskReportPeriod(start, end)) return;
    const std::vector<TCashlessGroupRow> rows = GatherCashlessByGroup(*services_.db, start, end);
    // The report by groups stops with a notice when there are no rows, before any layout work; the
    // one by client has no such check and is shown even when empty.
    if (rows.empty()) {
        ports_.ShowInfo("Нет данных для построения отчета", "Информация");
        return;
    }
    RegisterCashlessLayouts();
    report::TReportDataSources sources;
    RegisterCashlessByGroup(sources, rows);
    RegisterCommonSources(sources);
    ShowTemplate(LdRep(TReportKind::Script, kCashlessByGroupTemplate, kCashlessByGroupBuiltin).tmpl, sources,
                 {{"periodStr", rtl::Variant(CashlessPeriodStr(start, end))}});
}

}  // namespace warehouse
