// The output service slot and its window-less default.
#include "data/report/report_output_service.h"

#include <mutex>

#include "core/base/runtime/log.h"
#include "data/report/prepared_report.h"
#include "data/report/preview_logic.h"
#include "data/report/report_engine.h"
#include "data/report/report_text_export.h"
#include "data/report/report_xlsx.h"

namespace report {

namespace {

// Fallback service without state: Print and Preview log the report's title and do nothing more,
// while Export does real work because its writers need no window.
class TNoPrinterOutput : public IReportOutput {
public:
    bool Print(const TPreparedReport& report, const TPrintRequest&) override
    {
        core::Log(core::kLogLevelDefault, "REPORT", "Отчет \"" + report.title + "\" не напечатан: печать недоступна");
        return false;
    }
    void Preview(const TPreparedReport& report, const TPreviewRequest&) override
    {
        core::Log(core::kLogLevelDefault, "REPORT", "Отчет \"" + report.title + "\" не показан: просмотр недоступен");
    }
    void Export(const TPreparedReport& report, const std::string& fileName) override
    {
        // The file name alone picks the writer. A format without a case here raises, so a caller
        // can't take a skipped export for a finished one.
        switch (ExportFormatOf(fileName)) {
        case TExportFormat::Xlsx: ExportXlsxFile(report, fileName); return;
        case TExportFormat::Prepared: SavePreparedFile(report, fileName); return;
        case TExportFormat::Text: ExportTextFile(report, fileName); return;
        case TExportFormat::Csv: ExportCsvFile(report, fileName); return;
        default: throw EReportError("Экспорт отчета в файл \"" + fileName + "\" недоступен");
        }
    }
};

std::mutex& Lock()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<IReportOutput>& Slot()
{
    static std::shared_ptr<IReportOutput> slot = std::make_shared<TNoPrinterOutput>();
    return slot;
}

}  // namespace

std::shared_ptr<IReportOutput> ReportOutput()
{
    std::lock_guard<std::mutex> guard(Lock());
    // The shared pointer is copied before the guard unlocks, so a concurrent SetReportOutput can't
    // change the slot in mid-copy.
    return Slot();
}

void SetReportOutput(std::shared_ptr<IReportOutput> output)
{
    std::lock_guard<std::mutex> guard(Lock());
    // Null becomes a fresh default, so the slot is never empty. An old service whose last
    // reference is the slot is destroyed here under the mutex, so its destructor must not call
    // these two functions.
    Slot() = output ? std::move(output) : std::make_shared<TNoPrinterOutput>();
}

}  // namespace report
