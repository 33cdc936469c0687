// The designer's live preview on the station's data, read-only.
//
// The station database is found as every program finds it (the station,
// data and database folders of core/base/system/install_folders.h; the
// database folder counts when it holds afscfg.db) and opened through a
// read-only connection. For each layout the shift's data are prepared as
// the workstation prepares them for its shift report (shift_report_data.h),
// with the shift's title values and the shift layouts' value functions;
// the station's program options are loaded from its configuration (they
// choose the layouts' pages); the station's and the common report
// functions are registered for the
// life of the preview, with the station database as the one their
// statements run on. Those statements only read (read_only_sql.h), and the
// connection itself refuses to write, so a template can never change the
// station it is tried on: a writing "SQL" gives the expression's fault.
//
// Without a station database the template is laid out over empty data:
// every data source it names is an empty table.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/rtl/datetime.h"
#include "tools/reportstudio/template_designer_logic.h"

namespace db {
class TSqliteDeskConnection;
}
namespace report {
class TReportDataSources;
class TReportEngine;
}  // namespace report
namespace station::ev {
class TRudFrFunctionLibrary;
}

namespace tools::reportstudio {

// The station database file of the installation this program runs in;
// nothing when the folders do not resolve or hold no station database.
std::optional<std::string> FindStationDatabase();

// Lays the template out over the sources, with setUp called on the engine
// first, and collects the expressions that fail with their lines. With
// emptyForMissing every data source the template names that the sources
// lack is registered as an empty table; otherwise it is the run's error.
TPreviewRun RunTemplatePreview(const report::TReportTemplate& tmpl, report::TReportDataSources& sources,
                               bool emptyForMissing,
                               const std::function<void(report::TReportEngine&)>& setUp = {});

class TStationPreview {
public:
    // On the station database file (read-only); none for an empty name.
    // Raises db::EDBEngineError when the file does not open.
    explicit TStationPreview(const std::string& dbFile);
    ~TStationPreview();
    TStationPreview(const TStationPreview&) = delete;
    TStationPreview& operator=(const TStationPreview&) = delete;

    bool HasStation() const { return db_ != nullptr; }
    const std::string& DbFile() const { return dbFile_; }
    // The moment DATE and TIME show; the wall clock by default.
    void SetNow(rtl::TDateTime now) { now_ = now; }
    // The workstation whose shift is shown (0, the main computer).
    void SetWsid(std::int32_t wsid) { wsid_ = wsid; }

    TPreviewRun Run(const report::TReportTemplate& tmpl);
    // The designer's runner over this preview.
    TPreviewRunner Runner();

private:
    std::string dbFile_;
    std::unique_ptr<db::TSqliteDeskConnection> db_;
    std::unique_ptr<station::ev::TRudFrFunctionLibrary> functions_;
    std::optional<rtl::TDateTime> now_;
    std::int32_t wsid_ = 0;
};

}  // namespace tools::reportstudio
