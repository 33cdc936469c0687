/*
 * Finds report template files across the station's folders and prints the acts built on them.
 * TReportManager turns a name into candidate paths and leaves the choice among them to the report
 * layer's ResolveTemplate, while FindReportTemplateFile tests for existing files itself.
 * TExtReports goes from template check to loading, data source, engine and preview. Folder lists
 * are asked for anew at each look-up, so a folder that becomes known later is used without a
 * restart.
 */
#include "data/reports/report_manager.h"

#include <memory>
#include <utility>

#include "core/base/system/install_folders.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_output_service.h"
#include "platform/db/desk_connection.h"
#include "platform/os/environment.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/rtl/text.h"

namespace station::reports {

namespace {

// No built-in layout carries this name, so a look-up with it answers only
// from the files.
constexpr std::string_view kNoBuiltin = "\x01no built-in layout";

// An empty folder stays empty; with a slash added it would turn into the root folder.
std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

TReportManager::TReportManager(std::function<std::vector<std::string>()> folders) : folders_(std::move(folders)) {}

std::vector<std::string> TReportManager::TemplateFiles(const std::string& name) const
{
    std::vector<std::string> files;
    if (!folders_) return files;
    for (const std::string& folder : folders_()) {
        if (folder.empty()) continue;
        files.push_back(WithSlash(folder) + "ReportTemplates/" + name + ".frf");
    }
    return files;
}

bool TReportManager::TemplateExists(const std::string& name) const
{
    // The candidates are really resolved, not just tested for existence, so a file that does not
    // read does not count. Exceptions other than EReportError pass through to the caller.
    try {
        report::ResolveTemplate(TemplateFiles(name), kNoBuiltin);
        return true;
    } catch (const report::EReportError&) {
        return false;
    }
}

report::TResolvedTemplate TReportManager::LoadTemplate(const std::string& name, std::string_view builtinName) const
{
    return report::ResolveTemplate(TemplateFiles(name), builtinName);
}

std::vector<std::string> StationTemplateFolders()
{
    std::vector<std::string> folders;
    std::string station;
    try {
        station = core::RudPath();
    } catch (const std::exception&) {
        // Before the station folders are known only the program folder counts.
    }
    // The environment setting goes first, then "inbox" under the station folder. With neither, an
    // empty entry is added, which both look-ups skip.
    std::string inbox = os::GetEnv("NR_INBOX").value_or("");
    if (inbox.empty() && !station.empty()) inbox = os::JoinPath(station, "inbox");
    folders.push_back(inbox);
    folders.push_back(os::ExtractFilePath(core::ExeFileName()));
    folders.push_back(station);
    return folders;
}

std::string ProgramTemplateFolder()
{
    return os::JoinPath(os::ExtractFilePath(core::ExeFileName()), "ReportTemplates") + "/";
}

TReportManager& GetReportManager()
{
    // The manager keeps the folder function, not its result, so it may be created before the
    // station folder is known.
    static TReportManager manager(StationTemplateFolders);
    return manager;
}

std::optional<std::string> FindReportTemplateFile(const std::vector<std::string>& folders, const std::string& name)
{
    std::string file = name;
    for (char& c : file)
        if (c == '\\') c = '/';
    // Template names never leave their folder.
    if (file.empty() || file.front() == '/' || file.find("..") != std::string::npos) return std::nullopt;
    const std::string prefix = "reporttemplates/";
    // A name may already carry the folder: "ReportTemplates\Day" is reduced to "Day" and then
    // becomes "Day.frf". The size test keeps the bare prefix from shrinking to nothing.
    if (file.size() > prefix.size() && rtl::text::SameText(file.substr(0, prefix.size()), prefix))
        file = file.substr(prefix.size());
    if (!rtl::text::SameText(os::ExtractFileExt(file), ".frf")) file += ".frf";
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        for (const std::string& path :
             {os::JoinPath(folder, file), os::JoinPath(os::JoinPath(folder, "ReportTemplates"), file)})
            if (os::FileExists(path)) return path;
    }
    return std::nullopt;
}

bool TExtReports::PrintSupplyAct(const db::TDeskRows& rows) { return PrintAct(kSupplyActTemplate, rows); }

bool TExtReports::PrintDeficitAct(const db::TDeskRows& rows) { return PrintAct(kDeficitActTemplate, rows); }

bool TExtReports::PrintSupplyActByInput(db::IDeskConnection& db, std::int32_t tankNo, std::int32_t order)
{
    const db::TDeskRows rows =
        db.Query("select * from Input where TankNo=? and Ordr=?", {rtl::Variant(tankNo), rtl::Variant(order)});
    return PrintSupplyAct(rows);
}

bool TExtReports::PrintAct(const char* name, const db::TDeskRows& rows)
{
    // Both calls pass the name that matches no built-in layout, so a missing file ends here with
    // false instead of an EReportError from the load.
    if (!manager_.TemplateExists(name)) return false;
    const report::TResolvedTemplate layout = manager_.LoadTemplate(name, kNoBuiltin);
    report::TReportDataSources sources;
    sources.Register(kSupplyActSource, std::make_shared<report::TRowsReportData>(rows.Columns, rows.Rows));
    report::TReportEngine engine(layout.tmpl, sources);
    const auto prepared = engine.Prepare();
    report::ReportOutput()->Preview(*prepared, report::TPreviewRequest{});
    return true;
}

}  // namespace station::reports
