// The document journal's report forms as the stock room's report module
// finds them: the built-in layout until a file of ours stands under the
// template's name in the program's reports folder, then the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/firebird/tests/fb_fixture.h"
#include "data/report/report_templates.h"
#include "warehouse/documents/journal_reports.h"
#include "warehouse/stock/report_module.h"

namespace warehouse::testing {
namespace {

// Asks the report module for each journal template twice, before and after a form file of that
// name is written, and checks that the origin changes from built-in to file. The ports satisfy the
// module's interface without windows: no file is picked, nothing is shown, and the wait window
// returns at once without running its job.
class TSilentPorts final : public IReportModulePorts {
public:
    std::string AskOpenFile(const std::string&, const std::string&) override { return {}; }
    void ShowPrepared(report::TPreparedReport) override {}
    void ShowError(const std::string& text, const std::string&) override { errors.push_back(text); }
    void ShowMessage(const std::string&) override {}
    int RunWaitWindow(const std::string&, const std::string&, std::function<void(const TWaitWindowHandle&)>) override
    {
        return 0;
    }
    std::vector<std::string> errors;
};

TEST(JournalReportFiles, AFileOfOursUnderTheTemplatesNameWinsOverTheBuiltInLayout)
{
    RegisterJournalReportLayouts();
    const std::string folder = data::testing::TestTmp() + "/journal-reports";
    // Files left by a run that stopped halfway would win over the built-in layouts and fail the
    // first check, so the folder starts empty.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/Skladar/Reports");
    TSilentPorts ports;
    TReportModule module(folder, ports);
    struct Case {
        const char* name;
        const char* builtin;
    };
    const std::vector<Case> cases = {
        {kWareReportTemplate, kWareReportLayout},         {kJournalReportTemplate, kJournalReportLayout},
        {kFindReportTemplate, kFindReportLayout},         {kProviderIncomesTemplate, kProviderIncomesLayout},
        {kExtIncomeTemplate, kExtIncomeLayout},           {kSliceReportTemplate, kSliceReportLayout},
    };
    for (const auto& c : cases) {
        // Must come before the file is written. The same module is asked again below and has to
        // notice the new file, so it may not hold on to this first answer.
        EXPECT_EQ(module.LdRep(TReportKind::List, c.name, c.builtin).origin, report::TTemplateOrigin::Builtin) << c.name;
        std::string file = c.name;
        // Keeps what follows the last backslash. Without one, rfind gives npos, and npos + 1 wraps
        // to 0, so the whole name is kept.
        file = file.substr(file.rfind('\\') + 1);
        // The temporary stream is destroyed at the end of this statement, which closes the file
        // before LdRep looks for it.
        std::ofstream(folder + "/Skladar/Reports/" + file + ".frf")
            << "<nr-report version=\"1\" name=\"own\" title=\"Своя форма\"><page width=\"2100\" height=\"2970\"/>"
               "<band kind=\"title\" height=\"50\"><text left=\"0\" top=\"0\" width=\"1000\" height=\"50\" "
               "text=\"Своя форма\"/></band></nr-report>";
        const report::TResolvedTemplate own = module.LdRep(TReportKind::List, c.name, c.builtin);
        EXPECT_EQ(own.origin, report::TTemplateOrigin::File) << c.name;
        auto prepared = PrepareJournalReport(own.tmpl, {}, {});
        EXPECT_FALSE(prepared->FindText("Своя форма", false).empty()) << c.name;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace warehouse::testing
