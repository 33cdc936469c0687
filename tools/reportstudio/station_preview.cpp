/*
 * Finds the station database, opens it read-only and lays templates out over the shift's data. The
 * constructor loads the program options and registers the report functions; each Run then prepares
 * the shift data afresh, registers it as data sources and passes the template to
 * RunTemplatePreview, which drives the engine. An rtl::Exception from the layout comes back as the
 * run's error text, while failing expressions are gathered in a list beside the report.
 */
#include "tools/reportstudio/station_preview.h"

#include <set>

#include "core/base/runtime/program_options.h"
#include "core/base/system/install_folders.h"
#include "data/db/station_db.h"
#include "data/events/payment_types.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/reports/report_functions.h"
#include "data/reports/shift_report_data.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace tools::reportstudio {

namespace {

// Declared ahead because the two collectors call each other: a band holds data bands as
// subreports, and a data band holds a band.
void CollectPreviewSources(const report::TDataBand& d, std::set<std::string>& out);

void CollectPreviewBandSources(const report::TBand& b, std::set<std::string>& out)
{
    for (const report::TDataBand& sub : b.subreports) CollectPreviewSources(sub, out);
    if (b.child) CollectPreviewBandSources(*b.child, out);
}

void CollectPreviewSources(const report::TDataBand& d, std::set<std::string>& out)
{
    // A data band without a source adds no name, but its band and details are still walked.
    if (!d.dataSource.empty()) out.insert(d.dataSource);
    CollectPreviewBandSources(d.band, out);
    for (const report::TDataBand& detail : d.details) CollectPreviewSources(detail, out);
}

// The station configuration's row as the program options read it.
class TPreviewOptionFields final : public core::IntFieldReader {
public:
    explicit TPreviewOptionFields(const db::TDeskRows& rows) : rows_(rows) {}
    bool HasField(std::string_view name) const override { return Index(name) >= 0; }
    // Reads row 0 without a check, so the caller must make sure there is a row. A missing column,
    // a null and an empty value all read as 0.
    std::int32_t GetIntFieldValue(std::string_view name) const override
    {
        const int i = Index(name);
        if (i < 0) return 0;
        const rtl::Variant& v = rows_.Rows[0][static_cast<std::size_t>(i)];
        return v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToInt(v);
    }

private:
    int Index(std::string_view name) const
    {
        for (std::size_t i = 0; i < rows_.Columns.size(); ++i)
            if (rtl::text::SameText(rows_.Columns[i], name)) return static_cast<int>(i);
        return -1;
    }
    // Held by reference: the rows must outlive the reader.
    const db::TDeskRows& rows_;
};

std::string PreviewFaultText(std::int32_t line, const std::string& text, const std::string& message)
{
    const std::string what = "выражение \"" + text + "\": " + message;
    return line > 0 ? "строка " + std::to_string(line) + ": " + what : what;
}

}  // namespace

std::optional<std::string> FindStationDatabase()
{
    try {
        if (!core::InitRudPath(false, true))
            return std::nullopt;
        const std::string file = os::JoinPath(core::RudDbDir(), data::stationdb::kStationDbFileName);
        if (!os::FileExists(file))
            return std::nullopt;
        return file;
    } catch (const std::exception&) {
        // An exception during the search counts as no database, so the caller gets the same answer
        // as for a missing file.
        return std::nullopt;
    }
}

TPreviewRun RunTemplatePreview(const report::TReportTemplate& tmpl, report::TReportDataSources& sources,
                               bool emptyForMissing, const std::function<void(report::TReportEngine&)>& setUp)
{
    TPreviewRun run;
    if (emptyForMissing) {
        std::set<std::string> names;
        for (const report::TDataBand& d : tmpl.masters) CollectPreviewSources(d, names);
        // The title and the summary are optional, so each is tested before it is opened.
        for (const std::optional<report::TBand>* b : {&tmpl.reportTitle, &tmpl.summary})
            if (*b) CollectPreviewBandSources(**b, names);
        // Sources already registered keep their data; only the missing names get a table, with no
        // columns and no rows.
        for (const std::string& name : names)
            if (!sources.Find(name))
                sources.Register(name, std::make_shared<report::TRowsReportData>(
                                           std::vector<std::string>{}, std::vector<std::vector<rtl::Variant>>{}));
    }
    report::TReportEngine engine(tmpl, sources);
    // An expression may fail again on each printed row; equal faults are kept once, in the order
    // they first occur.
    engine.Hooks().onExpressionError = [&run](std::int32_t line, const std::string& text, const std::string& message) {
        const TTemplateFault fault{line, PreviewFaultText(line, text, message)};
        for (const TTemplateFault& f : run.expressionFaults)
            if (f == fault) return;
        run.expressionFaults.push_back(fault);
    };
    // Runs before Prepare, so the functions and variables it sets are there when the expressions
    // are evaluated.
    if (setUp) setUp(engine);
    try {
        run.report = engine.Prepare();
    } catch (const rtl::Exception& e) {
        // No half-built report is left beside an error. Exceptions of other types pass on to the
        // caller.
        run.report.reset();
        run.error = e.Message();
    }
    return run;
}

TStationPreview::TStationPreview(const std::string& dbFile) : dbFile_(dbFile)
{
    if (!dbFile_.empty()) {
        db_ = db::TSqliteDeskConnection::OpenReadOnly(dbFile_);
        // The station's program options decide what the layouts print
        // (their page choice), as they do in the workstation.
        const db::TDeskRows cfg = db_->Query("SELECT * FROM afscfg LIMIT 1");
        // With an empty configuration table the program options stay as they were.
        if (!cfg.Rows.empty()) core::LoadProgramOptionsFromRecordSet(TPreviewOptionFields(cfg), "Flags");
    }
    station::ev::TRudReportServices services;
    // The services read the members at call time, so a later SetWsid takes effect without
    // registering again. They hold this object's address.
    services.stationDb = [this]() -> db::IDeskConnection* { return db_.get(); };
    services.wsid = [this] { return wsid_; };
    functions_ = std::make_unique<station::ev::TRudFrFunctionLibrary>(std::move(services));
    functions_->Register();
}

TStationPreview::~TStationPreview()
{
    functions_.reset();  // its names go before the connection they read
    db_.reset();
}

TPreviewRun TStationPreview::Run(const report::TReportTemplate& tmpl)
{
    report::TReportDataSources sources;
    station::reports::TShiftReportData shift;
    if (db_) {
        station::reports::TShiftReportInputs in;
        in.wsid = wsid_;
        db::IDeskConnection& db = *db_;
        // An unknown product code or a NULL name gives an empty string.
        in.productName = [&db](std::int32_t code) {
            const db::TDeskRows rows = db.Query("SELECT ProductName FROM products WHERE ProductCode = ?", {rtl::Variant(code)});
            return rows.Rows.empty() || rows.Rows[0][0].IsNull() ? std::string() : rtl::VarToStr(rows.Rows[0][0]);
        };
        in.paymentTypeName = [&db](std::int32_t code) { return station::ev::PaymentTypeName(code, &db); };
        // A name "Card" with info "1234" gives "Card 1234".
        in.paymentReportName = [&db](std::int32_t code, const std::string& info) {
            const std::string text = station::ev::PaymentTypeName(code, &db);
            return info.empty() ? text : text + " " + info;
        };
        in.subtypeName = [](std::int32_t subtype) {
            return data::BankCardPaymentDescr(data::kPetrolPlusPayment, static_cast<std::uint32_t>(subtype));
        };
        try {
            shift.Prepare(db, in);
        } catch (const std::exception& e) {
            // The engine is not run at all when the shift data fail.
            TPreviewRun failed;
            failed.error = std::string("Данные смены не подготовлены: ") + e.what();
            return failed;
        }
        shift.Register(sources);
    }
    // Empty tables stand in only when there is no database. With one, a source that the shift data
    // lack is the run's error.
    TPreviewRun run = RunTemplatePreview(tmpl, sources, !db_, [this, &tmpl](report::TReportEngine& engine) {
        station::reports::AddShiftReportFunctions(engine);
        if (db_) station::reports::SetRelayVariables(*db_, wsid_, engine);
        station::reports::SetLayoutVariables(engine, tmpl.name, false);
        engine.SetVariable("WSID", rtl::Variant(wsid_));
        // The clock is read once, so the engine's time and RepTime show the same moment.
        const rtl::TDateTime now = now_ ? *now_ : rtl::Now();
        engine.SetNow(now);
        engine.SetVariable("RepTime", rtl::Variant(rtl::FormatDateTime("dd/mm/yyyy hh:nn:ss", now)));
    });
    // Closed only after the layout, because the engine reads the registered shift sources while it
    // prepares.
    shift.Close();
    return run;
}

TPreviewRunner TStationPreview::Runner()
{
    // The runner keeps a pointer to this preview, which must outlive it.
    return [this](const report::TReportTemplate& tmpl) { return Run(tmpl); };
}

}  // namespace tools::reportstudio
