// The report data module of the workstation: makes the shift report at a
// shift close, in the close-shift window and for a closed shift, shows saved
// reports, user templates and the overflows report, and writes the built-in
// layouts out as template files.
//
// The shift report is one composite document: the main layout that the
// station's ReportName chooses, then the sub-reports the program options
// and the shift's data ask for, each a built-in layout or the template file
// of its name loaded into a slot of its own (shift_report_choice.h). The
// data are prepared before the document is built and dropped after it, on
// every path (shift_report_data.h).
//
// A report operation while another runs is refused: the data module's mark
// (TData::ShiftReportRunning) covers the shift report, the module's own
// flag the other operations, and both are cleared on every path. A shift
// close does not start while either is set, since it would record no
// report. Previews show pages of their own and hold neither.
//
// The preview and the printer are the report output service's; the data
// module's shift close keeps the saved file and the report image record, so
// this module only hands the prepared pages back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "station/data/shift_report_maker.h"
#include "station/reports/shift_report_choice.h"
#include "data/reports/shift_report_data.h"

namespace report {
struct TPreparedReport;
struct TReportTemplate;
class TReportEngine;
class TReportDataSources;
}  // namespace report
namespace station {
class IShopStore;
}

namespace station::reports {

class TClientReportLibrary;

inline constexpr const char* kShopNotReady = "Модуль работы с товарами не проинициализирован";

struct TRudReportsServices {
    // The station and data folders (both end with "/"); AddReport.ini lives
    // in the data folder.
    std::function<std::string()> stationFolder;
    std::function<std::string()> dataFolder;
    // A template name to its file (the workstation's template look-up).
    TFindTemplate findTemplate;
    // The shop storage when initialised, else null.
    std::function<IShopStore*()> shopStorage;
    // The rail tank-car type names of the loading point's incoming
    // register (the depot's calibration tables); empty when unknown.
    std::function<std::string(std::int32_t typeId)> tankCarTypeName;
    // The client report library; null takes the process's binding.
    TClientReportLibrary* clientReport = nullptr;
};

class TRudReports final : public IShiftReportMaker {
public:
    explicit TRudReports(TRudReportsServices services);
    ~TRudReports() override;

    // IShiftReportMaker: the composite shift report of the current shift.
    std::unique_ptr<report::TPreparedReport> MakeShiftReport(TData& data) override;
    // With ReportName "<Клиентский>" the client library makes the report
    // of a shift close and leaves it in the file it is given.
    bool MakesOwnShiftReport(TData& data) override;
    void MakeOwnShiftReport(TData& data, const std::string& file) override;
    // The library bound, else its error and EAbort.
    void CheckOwnShiftReport(TData& data) override;
    // Its print entry, for a print of the shift report.
    void PrintOwnShiftReport(TData& data) override;
    bool ReportRunning() const override { return running_; }

    // The report layer's file of a prepared report shown in the preview.
    void ShowSavedReport(const std::string& fileName);
    // A user template over the shift data; EReportError when the file is
    // no template of ours.
    std::unique_ptr<report::TPreparedReport> MakeUserReport(TData& data, const std::string& fileName);
    // The overflows report ("ReportTemplates\overflows" or the built-in
    // layout) under the given title.
    std::unique_ptr<report::TPreparedReport> MakeOverflowReport(TData& data, const std::string& title);
    void ShowOverflowReport(TData& data, const std::string& title);
    // The shop's ware movement of the shift (ReportTemplates/shop.wareMoving
    // or the built-in layout) and its ware remainders; without the shop
    // storage the error kShopNotReady is shown and nothing is made.
    std::unique_ptr<report::TPreparedReport> MakeWareMovingReport(TData& data);
    std::unique_ptr<report::TPreparedReport> MakeWareInventoryReport(TData& data);
    void ShowWareMovingReport(TData& data);
    void ShowWareInventoryReport(TData& data);
    // Writes the built-in shift layouts as std.frf, big.frf and
    // big_with_mass.frf into the station folder; the files written.
    std::vector<std::string> SaveStdReportTemplates();

    // The program's shop storage, once it exists (null puts none back).
    void SetShopStorage(std::function<IShopStore*()> shop) { services_.shopStorage = std::move(shop); }
    void SetTankCarTypeName(std::function<std::string(std::int32_t)> name)
    {
        services_.tankCarTypeName = std::move(name);
    }

    // The sub-report slots kept between reports.
    const TSubReportSlots& Slots() const { return slots_; }
    // Whether a report operation runs.
    bool Running() const { return running_; }
    // The sub-reports of the last shift report, in order: the built-in
    // layout's name or the template file loaded for it.
    const std::vector<std::string>& LastParts() const { return lastParts_; }
    // The warning about a missing main template of the last report.
    const std::string& LastWarning() const { return lastWarning_; }
    // The expressions of the last report that failed while it was laid out
    // (their cells print empty): "<layout>: <expression>: <reason>".
    const std::vector<std::string>& LastExpressionErrors() const { return lastExpressionErrors_; }

    // The inputs of the data preparation from the data module.
    static TShiftReportInputs InputsOf(TData& data);
    // With the services' look-ups.
    TShiftReportInputs OwnInputsOf(TData& data) const;
    // The title block's values (heading, shift start and end,
    // operator names), set on every part.
    // The page choice follows the layout's name.
    static void SetShiftVariables(TData& data, report::TReportEngine& engine, const std::string& layout);

private:
    std::unique_ptr<report::TPreparedReport> BuildShiftReport(TData& data);
    std::unique_ptr<report::TPreparedReport> MakeTerminalReport(TData& data);
    TSubReportFacts SubReportFacts(TData& data);
    // The shift's ware movement into frdsMovementShopGroups and
    // frdsMovementShop; whether it has rows.
    bool LoadWareMovement(TData& data, IShopStore& shop);
    // The shift's shop sales by kind (cash, cashless) for the layouts' ware
    // pages: frdsWareStatTypes and its details.
    void LoadWareStatistics(TData& data, IShopStore& shop);
    std::unique_ptr<report::TPreparedReport> RunOne(TData& data, const report::TReportTemplate& t);
    void AddHooks(report::TReportEngine& engine, report::TReportDataSources& sources, const std::string& part);

    TRudReportsServices services_;
    TShiftReportData data_;
    TSubReportSlots slots_;
    std::vector<std::string> lastParts_;
    std::string lastWarning_;
    std::vector<std::string> lastExpressionErrors_;
    bool running_ = false;
};

// The workstation's module, made on first use over StationReportsServices
// and kept for the life of the program.
TRudReports& GetRudReports();

// The workstation's services: its station and data folders and the
// template look-up of the report manager, where a name may carry the
// "ReportTemplates\\" folder or stand alone (ReportName), and ".frf" is
// added.
TRudReportsServices StationReportsServices();

}  // namespace station::reports
