// The report output service: how code without windows (window logic
// classes, device and station code) prints, previews or exports a laid-out
// report. The Qt report target installs the real service at start-up
// (report::qt::InstallQtReportOutput); until then the service answers "no
// printer": printing reports false, a preview is logged and skipped, and
// only the exports that need no windows (XLSX, prepared report) work.
#pragma once

#include <memory>
#include <string>

#include "data/report/page_model.h"

namespace report {

struct TPrintRequest {
    std::string printerName;  // empty: the default printer
    int copies = 1;
    bool showDialog = false;
};

struct TPreviewRequest {
    bool allowSave = true;
    bool allowPrint = true;
};

class IReportOutput {
public:
    virtual ~IReportOutput() = default;
    // False when nothing was printed (no printer, the dialog cancelled);
    // a printer's refusal raises.
    virtual bool Print(const TPreparedReport& report, const TPrintRequest& request) = 0;
    // Modal; returns when the user closes the preview.
    virtual void Preview(const TPreparedReport& report, const TPreviewRequest& request) = 0;
    // By the file name's extension; an unknown one raises.
    virtual void Export(const TPreparedReport& report, const std::string& fileName) = 0;
};

// The installed service (the "no printer" one by default); callers keep it
// for the call, so a service replaced meanwhile stays alive until done.
std::shared_ptr<IReportOutput> ReportOutput();
// Start-up; null puts the default back.
void SetReportOutput(std::shared_ptr<IReportOutput> output);

}  // namespace report
