// The programs' one look-up of report template files, and the fuel supply
// and deficit acts, whose layout exists only as such a file.
//
// A template name ("SupplyAct") stands for "ReportTemplates/<name>.frf" in
// each template folder, in look-up order: the station's inbox (where an
// updated template arrives from the office), the program folder, the
// station folder. The first file that holds a template of ours wins; files
// of other report engines and files that do not read are skipped (the
// report layer logs them) and the caller's built-in layout is used.
//
// Templates are outside input: the statements they run only read (see
// data/report/read_only_sql.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/report/report_templates.h"

namespace db {
class IDeskConnection;
struct TDeskRows;
}  // namespace db

namespace station::reports {

inline constexpr const char* kSupplyActTemplate = "SupplyAct";
inline constexpr const char* kDeficitActTemplate = "DeficitAct";
// The source the acts' templates read the delivery rows from.
inline constexpr const char* kSupplyActSource = "mtSupply";

class TReportManager {
public:
    // The template folders in look-up order.
    explicit TReportManager(std::function<std::vector<std::string>()> folders);

    // The files a name stands for, in look-up order.
    std::vector<std::string> TemplateFiles(const std::string& name) const;
    // A file of the name holds a template of ours.
    bool TemplateExists(const std::string& name) const;
    // The name's template file when one reads, else the built-in layout
    // (EReportError when there is neither).
    report::TResolvedTemplate LoadTemplate(const std::string& name, std::string_view builtinName) const;

private:
    std::function<std::vector<std::string>()> folders_;
};

// Inbox (NR_INBOX, else the station folder's "inbox"), program folder,
// station folder; the folders not known yet are left out.
std::vector<std::string> StationTemplateFolders();
// The ReportTemplates folder of the program folder (ending with "/"), where
// the template editor keeps the station's shift report templates.
std::string ProgramTemplateFolder();
// The process's manager over StationTemplateFolders, created on first use.
TReportManager& GetReportManager();
// The template file a name stands for in the folders, in their order: the
// folder's own file of the name, else the one in its ReportTemplates.
std::optional<std::string> FindReportTemplateFile(const std::vector<std::string>& folders, const std::string& name);

class TExtReports {
public:
    explicit TExtReports(const TReportManager& manager) : manager_(manager) {}

    bool SupplyActTemplateExists() const { return manager_.TemplateExists(kSupplyActTemplate); }
    bool DeficitActTemplateExists() const { return manager_.TemplateExists(kDeficitActTemplate); }

    // The act over the given delivery rows, in the report output's preview;
    // false (and nothing shown) when its template is missing.
    bool PrintSupplyAct(const db::TDeskRows& rows);
    bool PrintDeficitAct(const db::TDeskRows& rows);
    // The supply act of one delivery of the station database's Input table.
    bool PrintSupplyActByInput(db::IDeskConnection& db, std::int32_t tankNo, std::int32_t order);

private:
    bool PrintAct(const char* name, const db::TDeskRows& rows);
    const TReportManager& manager_;
};

}  // namespace station::reports
