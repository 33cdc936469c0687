// Card-operations terminal receipts (see card_ops_receipt.h).
#include "station/cards/card_ops_receipt.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/base/system/install_folders.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_templates.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"

namespace station {

namespace {

// A narrow receipt: header and title centred, the terminal's lines in a
// fixed-width font, the footer under them.
constexpr char kBuiltinLayout[] = R"(<nr-report version="1" name="TermAppReceipt" title="Чек терминала">
  <page width="800" height="2970" left="20" top="20" right="20" bottom="20"/>
  <data name="Receipt" source="Receipt" height="50" stretch="1">
    <text left="0" top="0" width="760" height="50" font="Arial" size="9" align="center" stretch="1" text="[Header]"/>
    <child height="40" stretch="1">
      <text left="0" top="0" width="760" height="40" font="Courier New" size="8" stretch="1" text="[Body]"/>
      <child height="80" stretch="1">
        <text left="0" top="0" width="760" height="40" font="Arial" size="8" align="center" stretch="1" text="[Footer]"/>
        <text left="0" top="40" width="760" height="40" font="Arial" size="8" align="center"
              text="Терминал [TermNumber]  [ReceiptTimeText]"/>
      </child>
    </child>
  </data>
</nr-report>)";

// The static initialiser runs once per process, so preparing many receipts registers the layout a
// single time.
void RegisterLayout()
{
    static const bool once = [] {
        report::RegisterBuiltinTemplate(kTermAppReceiptTemplate, kBuiltinLayout);
        return true;
    }();
    (void)once;
}

// Blanks are trimmed before the typed "\n" marks become real breaks, so a break typed at the very
// end of the footer is kept. "Shop\nTown" turns into two lines.
std::string SettingText(const std::string& value)
{
    return rtl::text::ReplaceAll(rtl::text::Trim(value), "\\n", "\r\n");
}

}  // namespace

// Empty lines inside the text are kept, while a break at the end adds none: "A", CR LF, CR LF,
// "B", CR LF gives "A", "" and "B". An empty text gives no lines.
std::vector<std::string> CheckTextLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // Skips the LF of a CR LF pair, which would otherwise count as a second break and add
            // an empty line.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.push_back(line);
            line.clear();
        } else {
            line += text[i];
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

namespace {
constexpr const char* kSettingsFiles[] = {"termapp.ini", "appterm.ini"};
}

bool CardOpsSettingsPresent(const std::string& workingFolder)
{
    for (const char* name : kSettingsFiles) {
        // With the error code form a failed lookup counts as absent instead of raising an
        // exception.
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::path(workingFolder) / name, error)) return true;
    }
    return false;
}

// When a name occurs twice the later line wins, because each match overwrites the field.
TCardOpsSettings ParseCardOpsSettings(std::string_view bytes)
{
    TCardOpsSettings s;
    for (const std::string& line : core::SplitIniLines(bytes)) {
        // The split is at the first "=", so a value may contain more of them: "ReceiptHeader=A=B"
        // gives "A=B".
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = rtl::text::Trim(line.substr(0, eq));
        const std::string value = line.substr(eq + 1);
        // Only "1" turns the printer on; another value, such as "yes", leaves or sets it off.
        if (rtl::text::SameText(key, "UseWinPrinter")) s.useWinPrinter = rtl::text::Trim(value) == "1";
        if (rtl::text::SameText(key, "ReceiptHeader")) s.receiptHeader = SettingText(value);
        if (rtl::text::SameText(key, "ReceiptFooter")) s.receiptFooter = SettingText(value);
    }
    return s;
}

// The first settings file found is used whole and the two are not merged. Without either file the
// defaults apply, and the templates are still looked for.
TCardOpsSettings ReadCardOpsSettings(const std::string& workingFolder, const std::string& programFolder)
{
    TCardOpsSettings s;
    for (const char* name : kSettingsFiles) {
        const std::filesystem::path path = std::filesystem::path(workingFolder) / name;
        if (!std::filesystem::exists(path)) continue;
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        // This replaces the whole structure, so the template files have to be added after it;
        // filled in earlier, they would be lost.
        s = ParseCardOpsSettings(bytes.str());
        break;
    }
    // The later name wins when both exist, so it is tried first.
    for (const char* name : {"AppTermReceipt", "TermAppReceipt"}) {
        const std::filesystem::path path =
            std::filesystem::path(programFolder) / "ReportTemplates" / (std::string(name) + ".fr3");
        // Only existing files enter the list, so it may be empty and the built-in layout is then
        // what remains.
        if (std::filesystem::exists(path)) s.templateFiles.push_back(path.string());
    }
    return s;
}

// Builds one dataset row from the texts and lets the report engine lay it out. The settings are
// only read, so the same ones serve each receipt and its copy.
std::unique_ptr<report::TPreparedReport> PrepareCardOpsReceipt(const TCardOpsSettings& settings,
                                                               std::int32_t termNumber, rtl::TDateTime time,
                                                               const std::string& title,
                                                               const std::vector<std::string>& lines)
{
    // Must come before ResolveTemplate, which is given the name registered here.
    RegisterLayout();
    report::TResolvedTemplate resolved = report::ResolveTemplate(settings.templateFiles, kTermAppReceiptTemplate);
    std::string header = rtl::text::Trim(settings.receiptHeader);
    if (!title.empty()) header += "\r\n" + title;
    std::string body;
    // Lines are trimmed on the right only, so the indentation of inner lines survives for the
    // fixed-width font. Breaks are added once the body has text, which drops empty lines at the
    // start but keeps those in the middle.
    for (const auto& line : lines) body += (body.empty() ? "" : "\r\n") + rtl::text::TrimRight(line);
    report::TReportDataSources sources;
    // The values stand in the order of the column names, and the built-in layout refers to these
    // names in brackets, so names, values and layout have to change together. ReceiptTimeText
    // exists beside ReceiptTime as text that is already formatted.
    sources.Register("Receipt", std::make_shared<report::TRowsReportData>(
                                    std::vector<std::string>{"Header", "Body", "Footer", "ReceiptTime", "TermNumber",
                                                             "ReceiptTimeText"},
                                    std::vector<std::vector<rtl::Variant>>{
                                        {rtl::Variant(header), rtl::Variant(rtl::text::Trim(body)), rtl::Variant(settings.receiptFooter),
                                         rtl::Variant(time), rtl::Variant(termNumber),
                                         rtl::Variant(rtl::FormatDateTime("dd.mm.yyyy hh:nn", time))}}));
    report::TReportEngine engine(resolved.tmpl, sources);
    engine.SetNow(time);
    return engine.Prepare();
}

}  // namespace station
