// The warehouse reports' frame: template files found ignoring case and
// beating the built-in layout only while they are there and ours, the
// prepared reports reopened equal, and the long computation's endings.
#include "warehouse/stock/report_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "data/report/prepared_report.h"
#include "data/report/report_engine.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace warehouse {
namespace {

namespace fs = std::filesystem;

// Builds the smallest layout that can be told apart from another: one title band holding one text.
// The title goes into the XML attribute as it is, so it must not contain quotes, ampersands or
// angle brackets.
std::string Layout(const std::string& title)
{
    return R"(<nr-report version="1" name="t"><band kind="title" height="100">)"
           R"(<text left="0" top="0" width="1900" height="50" text=")" +
           title + R"("/></band></nr-report>)";
}

// Prepares the template with no data sources and returns the first text of page 0. With a layout
// from Layout() that text is the title, so the result shows which layout the module picked. A page
// without texts gives an empty string instead of reading past the vector.
std::string FirstText(const report::TResolvedTemplate& t)
{
    report::TReportDataSources sources;
    report::TReportEngine engine(t.tmpl, sources);
    const std::vector<std::string> texts = engine.Prepare()->PageTexts(0);
    return texts.empty() ? std::string() : texts[0];
}

// Stands in for the dialogs and windows the module would open. Calls are recorded in vectors and
// answers come from plain fields, so a test can change an answer between two calls on the same
// module.
class TScriptedPorts final : public IReportModulePorts {
public:
    std::string AskOpenFile(const std::string& caption, const std::string& filter) override
    {
        asked.push_back(caption + "|" + filter);
        return answer;
    }
    void ShowPrepared(report::TPreparedReport prepared) override { shown.push_back(std::move(prepared)); }
    void ShowError(const std::string& text, const std::string& caption) override
    {
        errors.push_back(caption + ": " + text);
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    // Runs the job at once on the calling thread and only then returns the scripted result. A
    // cancelled window therefore still has its job started, which is what the stopped cases below
    // need.
    int RunWaitWindow(const std::string& info1, const std::string& info2,
                      std::function<void(const TWaitWindowHandle&)> job) override
    {
        waitLines.push_back(info1 + "|" + info2);
        job(TWaitWindowHandle());
        return waitResult;
    }

    // The file name the open dialog gives back; empty plays a cancelled dialog.
    std::string answer;
    int waitResult = kWaitResultOk;
    std::vector<std::string> asked, errors, messages, waitLines;
    std::vector<report::TPreparedReport> shown;
};

// Each test gets a new fixture, hence an emptied folder and ports with nothing recorded. The
// built-in layout is registered again each time under the same identifier, and its text differs
// from any file's, so FirstText can tell the two apart.
class ReportModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = os::testing::FreshTestFolder("report_module");
        report::RegisterBuiltinTemplate("wrep-test-catalog", Layout("встроенный"));
    }
    std::string folder;
    TScriptedPorts ports;
};

TEST_F(ReportModule, PathsAreFoundIgnoringCase)
{
    fs::create_directories(folder + "/skladar/reports");
    // The content is not a template: the search goes by name alone.
    os::testing::WriteFileBytes(folder + "/skladar/reports/WareCat.frf", "x");
    struct TCase {
        const char* name;
        const char* relative;
        bool found;
    };
    const TCase cases[] = {
        {"as the folder is spelt", "skladar/reports/WareCat.frf", true},
        {"the folder spelt the other way", "Skladar/Reports/warecat.frf", true},
        {"backslashes of the reports' names", "Skladar\\Reports\\WARECAT.FRF", true},
        {"another file", "Skladar/Reports/inventory.frf", false},
        {"another folder", "Skladar/Other/warecat.frf", false},
    };
    for (const TCase& c : cases) {
        const std::string path = FindPathIgnoringCase(folder, c.relative);
        EXPECT_EQ(!path.empty(), c.found) << c.name;
        if (c.found) {
            // The result carries the spelling found on disk, not the one asked for.
            // "Skladar\Reports\WARECAT.FRF" comes back as "skladar/reports/WareCat.frf" under the
            // folder, with forward slashes.
            EXPECT_EQ(path, folder + "/skladar/reports/WareCat.frf") << c.name;
        }
    }
}

TEST_F(ReportModule, AFileOfOursReplacesTheBuiltInLayoutWhileItIsThere)
{
    // One module serves all three steps, so the checks also prove that it looks at the disk on
    // each LdRep call and does not keep the first answer.
    TReportModule module(folder, ports);
    // The name has no extension: the List kind is what leads to the .frf file written below. Its
    // capital letters also differ from the folder created on disk.
    const char* name = "Skladar/Reports/warecat";
    EXPECT_EQ(FirstText(module.LdRep(TReportKind::List, name, "wrep-test-catalog")), "встроенный");

    fs::create_directories(folder + "/skladar/reports");
    const std::string file = folder + "/skladar/reports/warecat.frf";
    os::testing::WriteFileBytes(file, Layout("из файла"));
    const report::TResolvedTemplate fromFile = module.LdRep(TReportKind::List, name, "wrep-test-catalog");
    EXPECT_EQ(fromFile.origin, report::TTemplateOrigin::File);
    // The reported name is the path as it stands on disk, in lower case, although the report was
    // asked for with capitals.
    EXPECT_EQ(fromFile.fileName, file);
    EXPECT_EQ(FirstText(fromFile), "из файла") << "the next run takes the file, with no restart";

    fs::remove(file);
    EXPECT_EQ(FirstText(module.LdRep(TReportKind::List, name, "wrep-test-catalog")), "встроенный")
        << "deleting the file brings the built-in layout back";
}

TEST_F(ReportModule, FilesThatAreNotOursOrDoNotRead)
{
    fs::create_directories(folder + "/Skladar/Reports");
    TReportModule module(folder, ports);
    struct TCase {
        const char* name;
        TReportKind kind;
        const char* file;
        std::string bytes;
        bool aborts;
    };
    const TCase cases[] = {
        {"the original's list template counts as absent", TReportKind::List, "shopM.frf",
         "TFRF\x02\x00binary of the other engine", false},
        {"the original's script template counts as absent", TReportKind::Script, "BestWares.fr3",
         "<?xml version=\"1.0\"?><TfrxReport Version=\"4.0\"></TfrxReport>", false},
        {"a broken list template of ours falls back", TReportKind::List, "minReport.frf",
         "<nr-report version=\"1\"><band kind=", false},
        {"a broken script template of ours stops the report", TReportKind::Script, "RemaindersReport.fr3",
         "<nr-report version=\"1\"><band kind=", true},
    };
    // The rows use different file names, so a file left by an earlier row cannot answer for a
    // later one. Errors are cleared because the ports live through the whole loop.
    for (const TCase& c : cases) {
        ports.errors.clear();
        os::testing::WriteFileBytes(folder + "/Skladar/Reports/" + c.file, c.bytes);
        // The stem drops the extension, so "shopM.frf" is asked for as "Skladar/Reports/shopM" and
        // the kind has to supply the rest.
        const std::string name = std::string("Skladar/Reports/") + fs::path(c.file).stem().string();
        if (c.aborts) {
            // A broken script template shows exactly one error box and then throws EAbort. The
            // caller gets no template at all, whereas a broken list template quietly gives way to
            // the built-in layout.
            EXPECT_THROW(module.LdRep(c.kind, name, "wrep-test-catalog"), rtl::EAbort) << c.name;
            EXPECT_EQ(ports.errors, std::vector<std::string>{"Ошибка: Ошибка при загрузке файла отчета!"}) << c.name;
        } else {
            EXPECT_EQ(FirstText(module.LdRep(c.kind, name, "wrep-test-catalog")), "встроенный") << c.name;
            EXPECT_TRUE(ports.errors.empty()) << c.name;
        }
    }
}

TEST_F(ReportModule, PreparedReportsReopenEqual)
{
    report::TReportDataSources sources;
    // An empty first argument names no file, so the built-in layout is resolved.
    report::TReportEngine engine(report::ResolveTemplate({}, "wrep-test-catalog").tmpl, sources);
    const report::TPreparedReport prepared = *engine.Prepare();
    report::SavePreparedFile(prepared, folder + "/saved.frp");
    report::SavePreparedFile(prepared, folder + "/saved.fp3");
    // Same content as saved.frp. Only the extension's case differs, so the row that opens nothing
    // is decided by the name and not by the bytes.
    report::SavePreparedFile(prepared, folder + "/SAVED.FRP");
    os::testing::WriteFileBytes(folder + "/foreign.frp", "FRP\x01 a prepared report of the other engine");

    TReportModule module(folder, ports);
    struct TCase {
        const char* name;
        std::string file;
        std::size_t shown;
        std::size_t errors;
    };
    // The two numbers are the expected counts of shown reports and error boxes. A cancelled dialog
    // and an upper-case extension both end silently with 0 and 0; a file with the right extension
    // but foreign content gives 0 and 1.
    const TCase cases[] = {
        {"list report", folder + "/saved.frp", 1, 0},
        {"script report", folder + "/saved.fp3", 1, 0},
        {"upper-case extension opens nothing", folder + "/SAVED.FRP", 0, 0},
        {"cancelled dialog", "", 0, 0},
        {"foreign file gets the message", folder + "/foreign.frp", 0, 1},
    };
    for (const TCase& c : cases) {
        ports.shown.clear();
        ports.errors.clear();
        ports.answer = c.file;
        module.LoadAndShowReport();
        // The sizes are asserted, not merely expected, because the lines after them index element
        // 0.
        ASSERT_EQ(ports.shown.size(), c.shown) << c.name;
        if (c.shown) {
            EXPECT_EQ(ports.shown[0], prepared) << c.name;
        }
        ASSERT_EQ(ports.errors.size(), c.errors) << c.name;
        if (c.errors) {
            EXPECT_EQ(ports.errors[0], "Ошибка: Формат файла отчета не поддерживается: " + c.file) << c.name;
        }
    }
    // Looks at the last request only; the list of requests is not cleared between rows.
    EXPECT_EQ(ports.asked.back(), "Загрузка отчета|Файлы отчетов (*.frp, *.fp3)|*.frp; *fp3;");
}

// A computation whose ending is set beforehand through its fields. Wait copies the started flag,
// so waited becomes true only if Start was called first, and one flag checks both the calls and
// their order.
class TScriptedComputation final : public IReportComputation {
public:
    void Start(const TWaitWindowHandle&) override { started = true; }
    void Wait() override { waited = started; }
    bool Failed() const override { return failed; }
    std::string ErrorText() const override { return errorText; }
    bool started = false, waited = false, failed = false;
    std::string errorText = "Ошибка: нет связи";
};

TEST_F(ReportModule, LongComputationEndings)
{
    struct TCase {
        const char* name;
        int windowResult;
        bool failed;
        bool finished;
        std::vector<std::string> messages;
        // The rows that leave this out get the usual error text. The last row sets it empty to
        // play a failure that has already been reported.
        const char* errorText = "Ошибка: нет связи";
    };
    // A failure outranks the window's result: cancelled and failed together give the error text,
    // not the cancellation message. Only an accepted window with no failure counts as finished.
    const TCase cases[] = {
        {"finished", kWaitResultOk, false, true, {}},
        {"stopped by the user", kWaitResultCancel, false, false, {"Построение отчета отменено пользователем"}},
        {"failed by itself", kWaitResultOk, true, false, {"Ошибка: нет связи"}},
        {"failed after the user stopped", kWaitResultCancel, true, false, {"Ошибка: нет связи"}},
        {"refused with its own box already shown: nothing more", kWaitResultOk, true, false, {}, ""},
    };
    TReportModule module(folder, ports);
    for (const TCase& c : cases) {
        ports.messages.clear();
        ports.waitLines.clear();
        ports.waitResult = c.windowResult;
        TScriptedComputation computation;
        computation.failed = c.failed;
        computation.errorText = c.errorText;
        EXPECT_EQ(module.RunComputation(computation, "Оборотно-сальдовая ведомость"), c.finished) << c.name;
        // Holds for the cancelled rows too: the computation is waited for even when the user stops
        // it, so it is not left running after the call returns.
        EXPECT_TRUE(computation.waited) << c.name;
        EXPECT_EQ(ports.messages, c.messages) << c.name;
        // The whole vector is compared, so exactly one window must open for each run.
        EXPECT_EQ(ports.waitLines, std::vector<std::string>{"Обработка документов|Оборотно-сальдовая ведомость"});
    }
}

TEST_F(ReportModule, TheTemplateListCoversEveryReportOnce)
{
    std::set<std::string> seen;
    for (const TWarehouseReportTemplate& t : WarehouseReportTemplates()) {
        // The insertion fails on a name already seen. Names are lowered first because files are
        // found ignoring case, so two names differing only in case would lead to the same file.
        EXPECT_TRUE(seen.insert(rtl::text::Lower(t.name)).second) << t.name;
        EXPECT_TRUE(std::string(t.name).starts_with("Skladar/Reports/") ||
                    std::string(t.name).starts_with("skladar/reports/"))
            << t.name;
    }
    // A report added to the list or taken from it has to change this number as well.
    EXPECT_EQ(seen.size(), 19u);
}

}  // namespace
}  // namespace warehouse
