// The report module's alcohol remainders and expiry-date control.
#include <memory>

#include "data/db/mem_table.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_output_service.h"
#include "platform/rtl/cursor_port.h"
#include "platform/rtl/format.h"
#include "warehouse/stock/alco_expiry_reports.h"
#include "warehouse/stock/alco_journal.h"
#include "warehouse/stock/report_maker.h"
#include "warehouse/stock/report_module.h"
#include "warehouse/stock/report_trade_sources.h"

namespace warehouse {

// Builds the alcohol journal, the alcohol remainders and the expiry-date control reports. The
// journal and the remainders each ask for a period, gather their rows, register them as data
// sources and show a built-in layout. The expiry reports work in two steps over state kept in the
// module: ShowExpiryDateReport fills expiryRows_ and sets expiryFormed_, then printing and saving
// lay out those kept rows without querying again. Printing or saving before that first step only
// shows an error.
void TReportModule::ShowAlcoJournalReport()
{
    if (!services_.db) return;
    rtl::TDateTime start, end;
    if (!ports_.AskQuarter(kAlcoJournalCaption, start, end)) return;
    std::vector<TAlcoJournalRow> rows;
    {
        // The inner block ends the wait cursor before the layout and the preview; rows is declared
        // outside so that it outlives the block.
        const rtl::WaitCursorScope busy;
        rows = GatherAlcoJournal(*services_.db, services_.alcoJournalDocuments, start, end);
    }
    RegisterAlcoJournalLayout();
    report::TReportDataSources sources;
    RegisterAlcoJournal(sources, rows);
    RegisterCommonSources(sources);
    // LdRep is not called here, so no replacement file is searched for in the program folder. The
    // layout has to be registered before its built-in name is resolved.
    ShowTemplate(report::ResolveTemplate({}, kAlcoJournalBuiltin).tmpl, sources,
                 {{"BeginPeriod", rtl::Variant(start)}, {"EndPeriod", rtl::Variant(end)}});
}

void TReportModule::ShowAlcoWaresRemByPeriod()
{
    if (!services_.db) return;
    rtl::TDateTime start, end;
    if (!AskReportPeriod(start, end)) return;
    const rtl::WaitCursorScope busy;
    data::TMemTable table;
    OpenAlcoRemTable(table);
    TTradeReportMakerData makerData(*services_.db,
                                    {services_.makeWareSlice, services_.isWareABundling, services_.relayInProgress});
    // The maker is declared after the table and makerData, so it is destroyed before them. Its
    // kind and period must be set before RunComputation starts it.
    TReportMaker maker(table, makerData, TReportMakerKind::AlcoWaresRemByPeriod);
    maker.SetWaresRetByPeriodVar(0, true, start, end);
    // False covers both a cancelled and a failed run. RunComputation has already told the user
    // which, so nothing is added here.
    if (!RunComputation(maker, kAlcoRemText)) return;
    RegisterAlcoExpiryLayouts();
    report::TReportDataSources sources;
    RegisterAlcoRemainders(sources, table);
    table.EmptyTable();
    ShowTemplate(report::ResolveTemplate({}, kAlcoRemBuiltin).tmpl, sources,
                 {{"BeginPeriod", rtl::Variant(start)}, {"EndPeriod", rtl::Variant(end)}});
}

void TReportModule::ShowExpiryDateReport(const std::string& select, const std::vector<rtl::Variant>& params)
{
    if (!services_.db) return;
    // Cleared before the query, so an exception in GatherExpiryRows leaves the report unformed
    // instead of passing off the former rows as new. A query that finds no rows still counts as
    // formed and can be printed. Without a database neither the flag nor the rows change.
    expiryFormed_ = false;
    expiryRows_ = GatherExpiryRows(*services_.db, select, params);
    expiryFormed_ = true;
}

// Shared by printing and saving, so both give the same pages for the same arguments. It does not
// check expiryFormed_; the callers do that first.
std::unique_ptr<report::TPreparedReport> TReportModule::PrepareExpiryDateReport(std::int32_t daysLeft,
                                                                               const std::string& groupName,
                                                                               const std::string& providerName)
{
    RegisterAlcoExpiryLayouts();
    const report::TResolvedTemplate resolved = report::ResolveTemplate({}, kExpiryBuiltin);
    report::TReportDataSources sources;
    RegisterExpiryRows(sources, expiryRows_);
    report::TReportEngine engine(resolved.tmpl, sources);
    // Values, not expressions: a name with quotes in it prints as it is.
    engine.SetVariable("ExpiryDaysLast", rtl::Variant(daysLeft));
    engine.SetVariable("WareGroupName", rtl::Variant(groupName));
    engine.SetVariable("ProviderName", rtl::Variant(providerName));
    return engine.Prepare();
}

void TReportModule::PrintExpiryDateReport(std::int32_t daysLeft, const std::string& groupName,
                                          const std::string& providerName)
{
    if (!expiryFormed_) {
        ports_.ShowError(kExpiryPrintError, kErrorCaption);
        return;
    }
    ports_.ShowPrepared(std::move(*PrepareExpiryDateReport(daysLeft, groupName, providerName)));
}

// Returns true only after the export and its message. An exception from Export leaves the method
// before the user is told that the file was saved.
bool TReportModule::SaveExpiryDateReport(std::int32_t daysLeft, const std::string& groupName,
                                         const std::string& providerName, const std::string& extension)
{
    if (!expiryFormed_) {
        ports_.ShowError(kExpirySaveError, kErrorCaption);
        return false;
    }
    const std::string folder =
        ExpiryExportFolder(services_.userOutboundFolder ? services_.userOutboundFolder() : std::string());
    const rtl::TDateTime now = services_.now ? services_.now() : rtl::Now();
    const std::string file = ExpiryExportFileName(folder, now, extension);
    const std::unique_ptr<report::TPreparedReport> prepared = PrepareExpiryDateReport(daysLeft, groupName, providerName);
    // Export gets no separate format argument: the extension inside the file name, ".xlsx" or
    // ".pdf" from the two callers below, is all that tells the formats apart.
    report::ReportOutput()->Export(*prepared, file);
    ports_.ShowMessage(rtl::Format(kExpirySaved, {file}));
    return true;
}

bool TReportModule::SaveExcelExpiryDateReport(std::int32_t daysLeft, const std::string& groupName,
                                              const std::string& providerName)
{
    return SaveExpiryDateReport(daysLeft, groupName, providerName, ".xlsx");
}

bool TReportModule::SavePDFExpiryDateReport(std::int32_t daysLeft, const std::string& groupName,
                                            const std::string& providerName)
{
    return SaveExpiryDateReport(daysLeft, groupName, providerName, ".pdf");
}

}  // namespace warehouse
