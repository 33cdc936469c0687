// The shared steps of the journal report operations and the program's
// report module.
#include <utility>

#include "platform/db/desk_connection.h"
#include "data/report/report_engine.h"
#include "platform/rtl/variant_convert.h"
#include "station/evview/ev_reports.h"
#include "station/evview/ev_windows.h"

namespace station::ev {

namespace {

constexpr double kOneMs = 1.0 / 86400000;

TevReports* currentReports = nullptr;

// The one value of a constant query, as text ("" without a row or value).
std::string OneValue(db::IDeskConnection& db, const char* sql)
{
    const db::TDeskRows rows = db.Query(sql);
    if (rows.Rows.empty() || rows.Rows.front().empty() || rows.Rows.front().front().IsNull())
        return {};
    return rtl::VarToStr(rows.Rows.front().front());
}

}  // namespace

TevReports::TevReports(TEvReportsHost host) : host_(std::move(host)) {}

TevReports::~TevReports()
{
    if (currentReports == this)
        currentReports = nullptr;
}

bool TevReports::ChooseRelays(TEvReportPeriod& period, const std::string& periodText)
{
    const std::vector<TEvRelayRow> rows = SelectRelays(*host_.db, period.begin, period.end);
    if (rows.empty()) {
        if (host_.info)
            host_.info("В указанном периоде нет данных для формирования отчёта", "Информация");
        return false;
    }
    if (rows.size() == 1)
        return true;
    std::vector<TChooserRelay> values;
    values.reserve(rows.size());
    for (const TEvRelayRow& r : rows)
        values.push_back({r.relayId, r.openTime, r.closeTime});
    TRelaysChooserLogic chooser;
    chooser.CreateWithRelays(periodText, values);
    if (!host_.runChooser || !host_.runChooser(chooser))
        return false;
    // Just around the two shifts, so that the index query takes them both.
    period.begin = chooser.Start().startDateTime - kOneMs;
    period.end = chooser.End().endDateTime + kOneMs;
    return true;
}

bool TevReports::RunCollector(TAbstractCollector& collector, const std::string& title, const std::string& secondLine)
{
    TWaitFormLogic wait;
    wait.SetCollector(collector, title, secondLine);
    collector.Resume();
    bool ok = false;
    try {
        ok = host_.runWait && host_.runWait(wait);
    } catch (...) {
        wait.FormClose();
        throw;
    }
    // Every way out of the window stops the collector and waits for it.
    wait.FormClose();
    return ok && wait.Result() == TWaitResult::Ok;
}

void TevReports::SetReportVariables(report::TReportEngine& engine, const std::string& periodText)
{
    // The configuration row the reports call rudCfg is the table afscfg.
    engine.SetVariable("rudName", rtl::Variant(OneValue(*host_.db, "SELECT Name FROM afscfg")));
    engine.SetVariable("orgName", rtl::Variant(OneValue(*host_.db, "SELECT OrganizationName FROM afscfg")));
    engine.SetVariable("reportPeriod", rtl::Variant(periodText));
    engine.SetVariable("DateTimeFormat", rtl::Variant("ddddd t"));
}

std::vector<std::string> TevReports::TemplateFiles(const std::string& name) const
{
    std::string relative = name;
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    relative += ".frf";
    std::vector<std::string> files;
    if (!host_.templateFolders)
        return files;
    for (std::string folder : host_.templateFolders()) {
        if (folder.empty())
            continue;
        if (folder.back() != '/')
            folder += '/';
        files.push_back(folder + relative);
    }
    return files;
}

TevReports* GetEvReports()
{
    return currentReports;
}

void SetEvReports(TevReports* reports)
{
    currentReports = reports;
}

}  // namespace station::ev
