// The maker of the full shift report, set by the workstation program at
// start-up (the report data module of station/reports). The data module
// lives a floor below it and only knows this interface: without a maker
// the shift report is the short built-in layout over the statistics
// tables, which tools and tests without the report module get.
//
// The data module keeps the re-entry mark and the report image around the
// call; the maker prepares the pages and hands them back.
#pragma once

#include <memory>
#include <string>

namespace report {
struct TPreparedReport;
}

namespace station {

class TData;

class IShiftReportMaker {
public:
    virtual ~IShiftReportMaker() = default;
    // The composite shift report of the current shift over the data
    // module's tables; database and layout errors pass on.
    virtual std::unique_ptr<report::TPreparedReport> MakeShiftReport(TData& data) = 0;
    // Whether the station's report is made by an outside library that
    // writes its own file instead of handing pages back.
    virtual bool MakesOwnShiftReport(TData& data) { return false; }
    // That library's report written into the given file, which the shift
    // close keeps or removes; errors pass on.
    virtual void MakeOwnShiftReport(TData& data, const std::string& file) {}
    // Raises (the library's own error shown) when that library cannot make
    // the report now, so that a shift close fails before it starts.
    virtual void CheckOwnShiftReport(TData& data) {}
    // That library's own print of the report, without pages of ours;
    // errors pass on.
    virtual void PrintOwnShiftReport(TData& data) {}
    // The maker is busy with a report of its own (its preview may still be
    // open), so a shift report now would be refused.
    virtual bool ReportRunning() const { return false; }
};

// Not owned; null puts the built-in layout back.
void SetShiftReportMaker(IShiftReportMaker* maker);
IShiftReportMaker* ShiftReportMaker();

}  // namespace station
