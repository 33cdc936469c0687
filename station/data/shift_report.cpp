// The data module's side of the shift reports: bringing the statistics up
// to date, the work before a shift closes, the short text report printed on
// the fiscal register before its X and Z reports, and the transfer log's
// archive.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/text/person_names.h"
#include "core/base/money/utils_money.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/report/page_model.h"
#include "data/report/prepared_report.h"
#include "data/report/report_engine.h"
#include "data/report/report_templates.h"
#include "data/report/report_xml.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "devices/station/tanks/level_meter.h"
#include "station/data/app_mode.h"
#include "station/data/shift_report_layout.h"
#include "station/data/shift_report_maker.h"
#include "station/data/shift_rows.h"
#include "station/data/station_data.h"

namespace station {

namespace {

// Closes the report's own lines, and again the lines the hooks add. The length is fixed and does
// not follow the register's LineWidth.
const char* const kRule = "=======================";

// One pointer for the whole program, not owned here. While it is null, MakeShiftReport prepares
// the report from a template.
IShiftReportMaker* shiftReportMaker = nullptr;

}  // namespace

// Stores the pointer and deletes nothing, so the maker must outlive its use here or be replaced
// with null before it goes away.
void SetShiftReportMaker(IShiftReportMaker* maker)
{
    shiftReportMaker = maker;
}

IShiftReportMaker* ShiftReportMaker()
{
    return shiftReportMaker;
}

// The main computer stores the figures itself, a workstation with a link asks the main one to do
// it, and a workstation without a link changes nothing. The totals come first, and the final cash
// remainder is passed on or requested after them.
void TData::RefreshUserReports()
{
    IStationLinkNotices& link = notices_.Link();
    const bool main = IsMainComputer();
    if (main) {
        StoreCountersAndTankTotals();
        StoreProductTotals();
    } else if (link.ClientExists()) {
        // The counters and tank figures are the main computer's to store;
        // this workstation reads them again once stored.
        link.UpdateAllTablesOnMain();
        // A table that is closed stays closed here; PrepareOverShiftData opens it when a report
        // needs it.
        for (db::TDeskTable* t : {&tblTankStat, &tblPumpStat})
            if (t->Active())
                t->Refresh();
    }
    if (main) {
        if (link.ServerRunning())
            link.FinalCashRemainderToClients();
        ReopenShiftTables();
    } else if (link.ClientExists()) {
        link.UpdateFinalCashRemainderOnMain();
    }
}

// The result concerns the fiscal register only: false without a register, true in card terminal
// mode without asking for totals, otherwise whatever RequestEcrTotals returns. The statistics are
// already stored and the plugins notified by then, so false does not mean that nothing was done.
bool TData::PrepareRelayClose()
{
    if (IsMainComputer()) {
        if (GetAppMode() != kAppModeCardTerminal) {
            // The counters are requested, read and aligned before RefreshUserReports stores them;
            // in another order the shift would be stored with figures from before this reading.
            forecourt_->RequestPumpCounters(false);
            ReadPumpHwCounters(false);
            AlignPumpCounters(false);
        }
        RefreshUserReports();
    } else {
        StoreCountersAndTankTotals();
    }
    CalcTankStatFinals();
    shiftServices_.Hooks().PluginNotice(TShiftNotice::ClosingRelay);
    pumps::IFiscalRegister& ecr = pumps::FiscalOf(forecourt_->services);
    if (!ecr.Present())
        return false;
    if (GetAppMode() == kAppModeCardTerminal)
        return true;
    return RequestEcrTotals(true);
}

// Gathers the lines without printing them. An empty result means there is nothing to print, and
// PrintShiftTextReport then makes no document. The name goes unchanged to the hooks, which can
// tell an X report from a Z report by it.
std::vector<std::string> TData::BuildShiftTextReport(const std::string& name)
{
    std::vector<std::string> lines;
    bool header = false;
    // The sales heading is added by whichever part first has something to show, so it appears once
    // at most and never stands over nothing.
    auto addHeader = [&] {
        if (!header)
            lines.push_back("= Отчет по реализации =");
        header = true;
    };
    pumps::TForecourt& fc = *forecourt_;
    const bool cashAllowed = core::CashPaymentsAllowed();
    if (core::PrintSalesDetailInXZReport()) {
        // Stays zero when no pump has shift totals, because the product loop is then skipped; the
        // shop figure below has no fuel to subtract in that case.
        Currency fuelCash;
        bool anySales = false;
        for (pumps::TPump* pump : fc.pumps.Items())
            anySales = anySales || pumps::HasShiftTotals(*pump);
        if (anySales) {
            addHeader();
            for (pumps::TProductState* p : fc.products.Items()) {
                std::string line = p->ProductName;
                const double cash = p->GetPumpsCashVolume();
                const double cashless = p->GetPumpsCashlessVolume();
                const double cashCard = p->GetPumpsCashCardVolume();
                if (cashAllowed)
                    line += rtl::Format(" нал: %.2f", {cash});
                // The cast drops the fraction, so a volume of 0.75 counts as zero and the part is
                // left out, while 1.20 is printed.
                if (static_cast<long long>(cashCard) != 0)
                    line += rtl::Format(" скд: %.2f", {cashCard});
                line += rtl::Format(" б/н: %.2f", {cashless});
                if (cashAllowed)
                    line += rtl::Format(" всг: %.2f", {cash + cashless});
                line += rtl::Format(" мер: %.2f", {p->MeasurerOutput()});
                lines.push_back(line);
                fuelCash += p->GetPumpsCashAmount();
            }
        }
        const TCashState& own = *shift_.ownCash;
        // The shop's share is what remains of the income after card credit and fuel cash: income
        // 10000, cards 1500 and fuel 8000 leave 500. Remainders up to and including the raw
        // threshold of 100 are not printed.
        const Currency shop = own.income - own.cardCredit - fuelCash;
        if (shop > Currency::FromRaw(100)) {
            addHeader();
            lines.push_back("магазин: " + core::utils::CurrStr(shop, false));
        }
        if (own.cardCredit > Currency()) {
            addHeader();
            lines.push_back("карты: " + core::utils::CurrStr(own.cardCredit, false));
        }
    }
    if (core::PrintPumpCountersInXZReport() && IsMainComputer()) {
        lines.push_back("= Счетчики  ТРК =");
        // Sorting works on a copy of the list, so the forecourt keeps its own order. Pumps given
        // as number and product 2/1, 1/5, 1/3 come out as 1/3, 1/5, 2/1, and equal pairs keep
        // their places.
        std::vector<pumps::TPump*> list = fc.pumps.Items();
        std::stable_sort(list.begin(), list.end(), [](pumps::TPump* a, pumps::TPump* b) {
            if (a->FpID() != b->FpID())
                return a->FpID() < b->FpID();
            return a->ProductCode() < b->ProductCode();
        });
        for (pumps::TPump* pump : list)
            lines.push_back(rtl::Format("%d %s: %.2f", {pump->FpID(), pump->GetProductName(), pump->GetCounter()}));
    }
    if (!lines.empty())
        lines.push_back(kRule);
    // The hooks append to the same list, so the count taken before the call shows whether they
    // added anything that needs a closing rule.
    const std::size_t before = lines.size();
    shiftServices_.Hooks().EcrReportLines(name, pumps::FiscalOf(fc.services).LineWidth(), lines);
    if (lines.size() > before)
        lines.push_back(kRule);
    return lines;
}

// Without a register the method leaves before the report is built, so the hooks are not asked for
// lines either.
void TData::PrintShiftTextReport(const std::string& name)
{
    pumps::IFiscalRegister& ecr = pumps::FiscalOf(forecourt_->services);
    if (!ecr.Present())
        return;
    const std::vector<std::string> lines = BuildShiftTextReport(name);
    if (!lines.empty())
        ecr.PrintNonFiscalDoc("Сменный отчет", 0, lines);
}

// The text has to go first to stand above the register's own report. Only the text depends on
// Present; the register's PrintXReport is called in either case.
void TData::PrintXReport()
{
    PrintShiftTextReport("XReport");
    pumps::FiscalOf(forecourt_->services).PrintXReport();
}

void TData::PrintZReport()
{
    PrintShiftTextReport("ZReport");
    pumps::FiscalOf(forecourt_->services).PrintZReport();
}

// Joins short names in the order of shift_.operatorIds. A zero id, an unknown operator and a null
// name are skipped, and the comma is added only before a further name, so ids 7, 0, 9 with both
// operators known give two names and one comma.
std::string TData::GetRelayOperatorNames()
{
    std::string text;
    for (std::int32_t id : shift_.operatorIds) {
        if (id == 0)
            continue;
        const db::TDeskRows r = connection_.Query("SELECT \"OperatorName\" FROM \"Operators\" WHERE \"OperatorID\" = ?",
                                                  {rtl::Variant(id)});
        if (r.Rows.empty() || TRowView(r, 0).IsNull("OperatorName"))
            continue;
        if (!text.empty())
            text += ", ";
        text += core::ShortPersonName(TRowView(r, 0).Text("OperatorName"));
    }
    return text;
}

// Moves the log away, so a second call finds no file and returns. DataFolder must end with a
// separator, since names are appended to it directly. A failed folder creation or move throws.
void TData::ArchiveTransferLog()
{
    namespace fs = std::filesystem;
    const std::string folder = shiftServices_.DataFolder();
    const fs::path file = folder + "ltrans.csv";
    if (!fs::exists(file))
        return;
    fs::create_directories(folder + "ltrans");
    // A shift started on 5 March 2024 at 14:30 gives 05.03.24.14.30.csv, so shift_.startTime must
    // still belong to the shift whose log is archived.
    const std::string name =
        rtl::FormatDateTime("dd.mm.yy.hh.nn", shift_.startTime.value_or(rtl::TDateTime())) + ".csv";
    fs::rename(file, fs::path(folder + "ltrans") / name);
}

// Shows an intermediate report while a shift is in progress, or prepares the closed shift's report
// again. Null is a normal result: the data lock was refused, the report went through the
// CloseShift dialog, or another report was already running.
std::unique_ptr<report::TPreparedReport> TData::ShowRelayReport()
{
    const db::TDeskRows relay =
        connection_.Query("SELECT \"StartTime\" FROM \"Relay\" WHERE \"WSID\" = ?", {rtl::Variant(Wsid())});
    if (relay.Rows.empty() || TRowView(relay, 0).IsNull("StartTime"))
        core::ErrAbort("Нет данных по сменам.", "Ошибка");
    if (!LockData("Сменный отчет"))
        return nullptr;
    // The clients wait while the report's figures are gathered and shown.
    IStationLinkNotices& link = notices_.Link();
    // Remembered because the server's state may change during the waits below; the clients are
    // released exactly when they were held here.
    const bool clientsHeld = link.ServerRunning();
    if (clientsHeld)
        link.LockClientWorkstations("Просмотр сменного отчета");
    shift_.operation = true;
    std::unique_ptr<report::TPreparedReport> prepared;
    try {
        if (shiftInProgress_) {
            shiftServices_.Dialogs().WithWaitMessage("Обновление статистических таблиц", [this] { RefreshUserReports(); });
            if (pumps::FiscalOf(forecourt_->services).Present())
                RequestEcrTotals(true);
            if (IsMainComputer()) {
                forecourt_->RequestPumpCounters(false);
                ReadPumpHwCounters(false);
            }
            // A stop signal served inside one of the waits above has already
            // run the program's ordered stop: the register, the pumps and
            // the link are gone, and a report window now would keep the
            // program from ending. Nothing was changed yet.
            if (devices::ApplicationShuttingDown())
                throw rtl::EAbort();
            shiftServices_.Hooks().PluginNotice(TShiftNotice::ShowingIntermediateReport);
            // PrepareOverShiftData reads EndTime back from this row, so the stamp must be written
            // before the report is made for the period to have an end.
            UpdateFields(connection_, "Relay", {{"EndTime", StampValue(shiftServices_.Clock().Now())}}, "\"WSID\" = ?",
                         {rtl::Variant(Wsid())});
            if (GetAppMode() == kAppModeCardTerminal)
                prepared = MakeShiftReport(nullptr);
            else
                shiftServices_.Dialogs().CloseShift();
        } else {
            // The report's weights at the densities of the closed shift's
            // measurements and deliveries.
            forecourt_->RecalcTanksAndProducts();
            prepared = MakeShiftReport(nullptr);
        }
    } catch (...) {
        // Not simply false: if an opening or closing is still under way, the operation flag has to
        // stay set for it. The normal exit repeats these steps.
        shift_.operation = shift_.opening || shift_.closing;
        UnlockData();
        if (clientsHeld)
            link.UnlockClientWorkstations();
        throw;
    }
    shift_.operation = shift_.opening || shift_.closing;
    UnlockData();
    if (clientsHeld)
        link.UnlockClientWorkstations();
    return prepared;
}

namespace {

// The client library's file when no saved report is kept.
std::string TemporaryReportFile()
{
    // The separator is added only when missing, so "/tmp" and "/tmp/" both give "/tmp/tmp.frp". An
    // empty folder leaves a name relative to the current directory.
    std::string file = os::TempFolder();
    if (!file.empty() && file.back() != '/')
        file += '/';
    return file + "tmp.frp";
}

}  // namespace

// Gives the maker only if it makes this station's report itself, and null in card terminal mode,
// where the maker is not even asked.
IShiftReportMaker* TData::OwnShiftReportMaker()
{
    IShiftReportMaker* maker = ShiftReportMaker();
    return maker && GetAppMode() != kAppModeCardTerminal && maker->MakesOwnShiftReport(*this) ? maker : nullptr;
}

// Checks both this object's flag and the maker's own state, since a report may be running on
// either side. Callers test it before creating their TShiftReportRun.
bool TData::AnyShiftReportRunning() const
{
    const IShiftReportMaker* maker = shiftReportMaker;
    return shiftReportRunning_ || (maker && maker->ReportRunning());
}

// True means that the report is the maker's affair, even when one is already running and nothing
// new is shown. False means no maker took it on.
bool TData::ShowOwnShiftReport()
{
    IShiftReportMaker* maker = OwnShiftReportMaker();
    if (!maker)
        return false;
    if (AnyShiftReportRunning())
        return true;
    const TShiftReportRun running(*this);
    const std::string file = TemporaryReportFile();
    std::error_code ec;
    // The error_code form does not throw, so a missing or undeletable file cannot stop the report
    // or hide the maker's exception below.
    std::filesystem::remove(file, ec);
    try {
        maker->MakeOwnShiftReport(*this, file);
    } catch (...) {
        std::filesystem::remove(file, ec);
        throw;
    }
    std::filesystem::remove(file, ec);
    return true;
}

bool TData::PrintOwnShiftReport()
{
    IShiftReportMaker* maker = OwnShiftReportMaker();
    if (!maker)
        return false;
    if (AnyShiftReportRunning())
        return true;
    const TShiftReportRun running(*this);
    maker->PrintOwnShiftReport(*this);
    return true;
}

// A given stream also receives the prepared report, so a run already in progress is an error then;
// without a stream it just gives null.
std::unique_ptr<report::TPreparedReport> TData::MakeShiftReport(rtl::TStream* stream)
{
    if (AnyShiftReportRunning()) {
        if (stream)
            throw rtl::Exception("Сменный отчет уже формируется: отчет смены не записан");
        return nullptr;
    }
    const TShiftReportRun running(*this);
    if (IShiftReportMaker* maker = shiftReportMaker) {
        std::unique_ptr<report::TPreparedReport> prepared = maker->MakeShiftReport(*this);
        if (!prepared)
            throw rtl::Exception("Сменный отчет не сформирован");
        if (stream)
            report::SavePrepared(*prepared, *stream);
        return prepared;
    }
    RegisterShiftReportLayout();
    std::vector<std::string> files;
    try {
        // DataFolder may throw; the list then stays empty and ResolveTemplate has only the
        // registered layout to go by.
        files.push_back(shiftServices_.DataFolder() + "Reports/ShiftReport.xml");
    } catch (const std::exception&) {
        // No station folders: the built-in layout.
    }
    const report::TResolvedTemplate layout = report::ResolveTemplate(files, kShiftReportName);
    std::unique_ptr<report::TPreparedReport> prepared = PrepareOverShiftData(layout.tmpl);
    if (stream)
        report::SavePrepared(*prepared, *stream);
    return prepared;
}

// Has the maker write its report to a file and returns the file's bytes. The file stays in the
// reports folder only with a positive keeping time and a known shift start; otherwise it is
// temporary and removed after reading.
std::string TData::MakeOwnShiftReport(IShiftReportMaker& maker)
{
    if (AnyShiftReportRunning())
        throw rtl::Exception("Сменный отчет уже формируется: отчет смены не записан");
    const TShiftReportRun running(*this);
    const db::TDeskRows rows = connection_.Query("SELECT \"ReportKeepingTime\" FROM \"afscfg\"");
    const std::int32_t keep = rows.Rows.empty() || rows.Rows.front().empty() || rows.Rows.front().front().IsNull()
                                  ? 0
                                  : rtl::VarToInt(rows.Rows.front().front());
    const bool save = keep > 0 && shift_.startTime;
    const std::string folder = save ? shiftServices_.DataFolder() : std::string();
    std::string file;
    if (save) {
        file = MakeReportFileName(folder, ".frp", *shift_.startTime);
    } else {
        file = TemporaryReportFile();
    }
    std::error_code ec;
    // Clears a leftover of the same name, so that old contents are not read back as the new
    // report.
    std::filesystem::remove(file, ec);
    maker.MakeOwnShiftReport(*this, file);
    std::string image;
    {
        // Binary mode keeps the bytes unchanged, and the block closes the stream before the file
        // may be removed.
        std::ifstream in(file, std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (save)
        PurgeOldReports(folder, keep);
    else
        std::filesystem::remove(file, ec);
    return image;
}

// The statistics are refreshed before the template is read, so they are up to date even if an
// unreadable template then raises the error.
std::unique_ptr<report::TPreparedReport> TData::MakeUserReport(const std::string& templateFile)
{
    RefreshUserReports();
    report::TTemplateReadResult read = report::ReadTemplateFile(templateFile);
    if (read.status != report::TTemplateReadStatus::Ok)
        throw report::EReportError("Шаблон отчета \"" + templateFile + "\" не читается: " + read.message);
    return PrepareOverShiftData(read.tmpl);
}

// Fills a template with the shift's tables and variables. The names given here are the ones
// templates refer to, so renaming one breaks the built-in layout and template files alike.
std::unique_ptr<report::TPreparedReport> TData::PrepareOverShiftData(const report::TReportTemplate& tmpl)
{
    // Open tables are read again and closed ones opened, so all three show the stored figures.
    for (db::TDeskTable* t : {&tblTankStat, &tblPumpStat, &tblRealization}) {
        if (t->Active())
            t->Refresh();
        else
            t->Open();
    }
    report::TReportDataSources sources;
    sources.RegisterDataSet("TankStat", tblTankStat);
    sources.RegisterDataSet("PumpStat", tblPumpStat);
    sources.RegisterDataSet("Realization", tblRealization);
    report::TReportEngine engine(tmpl, sources);
    const db::TDeskRows relay = connection_.Query("SELECT * FROM \"Relay\" WHERE \"WSID\" = ?", {rtl::Variant(Wsid())});
    if (!relay.Rows.empty()) {
        const TRowView r(relay, 0);
        engine.SetVariable("RelayNumber", rtl::Variant(r.IntOr("RelayNumber", 0)));
        engine.SetVariable("RelayOrder", rtl::Variant(r.IntOr("RelayOrder", 0)));
        const auto start = StampOf(r, "StartTime");
        const auto end = StampOf(r, "EndTime");
        // A finished period reads "05.03.2024 08:00 - 05.03.2024 20:00"; without an end time only
        // the start is shown. With no Relay row the shift variables are not set at all.
        std::string period = start ? rtl::FormatDateTime("dd.mm.yyyy hh:nn", *start) : std::string();
        if (end)
            period += " - " + rtl::FormatDateTime("dd.mm.yyyy hh:nn", *end);
        engine.SetVariable("ShiftPeriod", rtl::Variant(period));
    }
    engine.SetVariable("Operators", rtl::Variant(GetRelayOperatorNames()));
    engine.SetVariable("ClosingRelay", rtl::Variant(shift_.closing));
    engine.SetVariable("CashInDrawer", rtl::Variant(GetCashInDrawer().ToDouble()));
    engine.SetVariable("MoneyInSafe", rtl::Variant(shift_.moneyInSafe.ToDouble()));
    engine.SetVariable("WSID", rtl::Variant(Wsid()));
    engine.SetNow(shiftServices_.Clock().Now());
    return engine.Prepare();
}

}  // namespace station
