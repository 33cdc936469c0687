/*
 * Finds report templates under the program folder, opens prepared report files and runs a report's
 * computation behind the wait window. LdRep goes through TemplateFile and FindPathIgnoringCase to
 * a file on disk, then lets the report library choose between that file and the built-in template.
 * Everything shown to the user goes through the ports object, which is held by reference and must
 * outlive the module.
 */
#include "warehouse/stock/report_module.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "data/report/prepared_report.h"
#include "data/report/report_xml.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace warehouse {

namespace fs = std::filesystem;

// Names carry no extension, since TemplateFile adds it by kind. Their letter case varies
// ("Skladar", "skladar"), which works because the path lookup ignores case. The list is built on
// the first call and the reference stays valid afterwards.
const std::vector<TWarehouseReportTemplate>& WarehouseReportTemplates()
{
    static const std::vector<TWarehouseReportTemplate> kTemplates = {
        {"Skladar/Reports/warecat", TReportKind::List},
        {"Skladar/Reports/minReport", TReportKind::List},
        {"Skladar/Reports/inventory", TReportKind::List},
        {"Skladar/Reports/inventoryAll", TReportKind::List},
        {"Skladar/Reports/AltRemaindersReport", TReportKind::List},
        {"Skladar/Reports/shopM", TReportKind::List},
        {"Skladar/Reports/RetailReport", TReportKind::List},
        {"Skladar/Reports/noDiscReport", TReportKind::List},
        {"Skladar/Reports/RemaindersReport", TReportKind::Script},
        {"skladar/reports/PriceList", TReportKind::Script},
        {"Skladar/Reports/frxIlliquidWaresReport", TReportKind::Script},
        {"Skladar/Reports/BalanceSheet", TReportKind::Script},
        {"Skladar/Reports/BalanceSheetFull", TReportKind::Script},
        {"Skladar/Reports/WaresSale", TReportKind::Script},
        {"Skladar/Reports/BestWares", TReportKind::Script},
        {"Skladar/Reports/WaresPropsReport", TReportKind::Script},
        {"skladar/reports/WareScalesPos", TReportKind::Script},
        {"Skladar/Reports/CashlessExpenditure", TReportKind::Script},
        {"Skladar/Reports/CashlessExpenditureByGroup", TReportKind::Script},
    };
    return kTemplates;
}

// Walks the path one part at a time and returns it as spelled on disk, or an empty string as soon
// as a part is not found. An empty folder means the current directory.
std::string FindPathIgnoringCase(const std::string& folder, std::string_view relativePath)
{
    fs::path at(folder.empty() ? "." : folder);
    std::error_code ec;
    std::size_t start = 0;
    while (start <= relativePath.size()) {
        std::size_t end = relativePath.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = relativePath.size();
        const std::string part(relativePath.substr(start, end - start));
        // After the last part end equals the length, so start passes it and the loop ends.
        start = end + 1;
        // Skips the empty parts that leading, trailing or doubled separators produce.
        if (part.empty()) continue;
        fs::path exact = at / part;
        // An exact name wins over one that differs only in case, and it spares listing the
        // directory.
        if (fs::exists(exact, ec)) {
            at = std::move(exact);
            continue;
        }
        bool found = false;
        // The error_code overloads do not throw on a directory that cannot be opened or read; ec
        // ends the loop and the part counts as not found.
        for (fs::directory_iterator it(at, ec), last; !ec && it != last; it.increment(ec)) {
            if (rtl::text::SameText(it->path().filename().string(), part)) {
                at = it->path();
                found = true;
                break;
            }
        }
        if (!found) return {};
    }
    return at.string();
}

TReportModule::TReportModule(std::string programFolder, IReportModulePorts& ports)
    : folder_(std::move(programFolder)), ports_(ports)
{
}

std::string TReportModule::TemplateFile(TReportKind kind, std::string_view templateName) const
{
    std::string name(templateName);
    name += kind == TReportKind::List ? ".frf" : ".fr3";
    const std::string path = FindPathIgnoringCase(folder_, name);
    std::error_code ec;
    // A directory that happens to bear the template's name is treated as no file.
    return !path.empty() && fs::is_regular_file(path, ec) ? path : std::string();
}

report::TResolvedTemplate TReportModule::LdRep(TReportKind kind, std::string_view templateName,
                                               std::string_view builtinName)
{
    const std::string file = TemplateFile(kind, templateName);
    std::vector<std::string> files;
    if (!file.empty()) files.push_back(file);
    report::TResolvedTemplate resolved = report::ResolveTemplate(files, builtinName);
    // Only a script template whose file exists, was not used and reads as malformed stops the
    // report. A missing file is no error, and a list template goes on with whatever was resolved.
    if (kind == TReportKind::Script && !file.empty() && resolved.origin != report::TTemplateOrigin::File &&
        report::ReadTemplateFile(file).status == report::TTemplateReadStatus::Malformed) {
        ports_.ShowError(kTemplateLoadError, kErrorCaption);
        // EAbort carries no text because the box has just been shown; callers should end quietly
        // on it.
        throw rtl::EAbort();
    }
    return resolved;
}

void TReportModule::LoadAndShowReport()
{
    const std::string file = ports_.AskOpenFile(kLoadReportCaption, kLoadReportFilter);
    // An empty name means no file was chosen, so nothing is opened and nothing is said.
    if (file.empty()) return;
    // Compared as written: "REPORT.FRP" opens nothing.
    const std::string ext = os::ExtractFileExt(file);
    if (ext != ".frp" && ext != ".fp3") return;
    report::TPreparedReport prepared;
    try {
        // Only a format error becomes a message here; other exceptions pass to the caller.
        prepared = report::LoadPreparedFile(file);
    } catch (const report::EReportFormatError&) {
        ports_.ShowError(std::string(report::kFormatNotSupported) + ": " + file, kErrorCaption);
        return;
    }
    ports_.ShowPrepared(std::move(prepared));
}

bool TReportModule::RunComputation(IReportComputation& computation, const std::string& reportText)
{
    // The computation starts from inside the wait window's call, once there is a handle to send
    // notices to.
    const int result = ports_.RunWaitWindow(
        kProcessingCaption, reportText, [&computation](const TWaitWindowHandle& window) { computation.Start(window); });
    // The window closes only after the computation has said its last word;
    // waiting here makes sure nothing of it runs once the report goes on.
    computation.Wait();
    // Checked before the window's result, because a failed computation closes the window with the
    // same finished notice as a successful one.
    if (computation.Failed()) {
        // No text: the computation was refused with its box shown already.
        if (const std::string text = computation.ErrorText(); !text.empty())
            ports_.ShowMessage(text);
        return false;
    }
    // Any result other than OK is taken as a cancellation: the user is told and the caller must
    // not print the partly filled table.
    if (result == kWaitResultOk) return true;
    ports_.ShowMessage(kReportCancelled);
    return false;
}

}  // namespace warehouse
