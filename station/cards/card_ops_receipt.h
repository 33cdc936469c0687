// The receipts of the card-operations terminal: its settings file
// ("termapp.ini", else "appterm.ini": name=value lines without sections,
// 1251 text) and, with the printer chosen there, the receipt report laid out
// from the template "ReportTemplates/TermAppReceipt" (or
// "ReportTemplates/AppTermReceipt", which wins when both exist) with the
// dataset "Receipt" (Header, Body, Footer, ReceiptTime, TermNumber).
// A template of the original engine there counts as absent: the built-in
// layout is used.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/report/page_model.h"
#include "platform/rtl/datetime.h"

namespace station {

struct TCardOpsSettings {
    bool useWinPrinter = false;
    std::string receiptHeader;  // "\n" typed in the file is a line break
    std::string receiptFooter;
    // The template files to try, the one that wins first.
    std::vector<std::string> templateFiles;
};

inline constexpr const char* kTermAppReceiptTemplate = "TermAppReceipt";

// A terminal's receipt text split into its lines (CR LF, CR or LF).
std::vector<std::string> CheckTextLines(const std::string& text);

// A settings file ("termapp.ini" or "appterm.ini") lies in the folder: the
// workstation runs as the card-operations terminal.
bool CardOpsSettingsPresent(const std::string& workingFolder);

// The settings a file's bytes give (no template files): name=value lines
// in code page 1251, names ignoring case and blanks around them; a line
// without "=" or with another name is left out.
TCardOpsSettings ParseCardOpsSettings(std::string_view bytes);
// The settings of the working folder; the template files are looked for in
// the program folder.
TCardOpsSettings ReadCardOpsSettings(const std::string& workingFolder, const std::string& programFolder);

// The receipt laid out on its page.
std::unique_ptr<report::TPreparedReport> PrepareCardOpsReceipt(const TCardOpsSettings& settings,
                                                               std::int32_t termNumber, rtl::TDateTime time,
                                                               const std::string& title,
                                                               const std::vector<std::string>& lines);

}  // namespace station
