// The folder picker component: its defaults, the start-folder rule, the
// browse flags as the shell numbers them, and Execute against a scripted
// dialog service that moves the selection like a user would.
#include "core/base/runtime/folder_browser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"

namespace {

using core::TBrowseFlag;
using core::BrowseFlagBit;

// Shows the start folder, then selects each path in turn, then answers.
class ScriptedBrowser : public core::IDialogService {
public:
    // The other two dialogs are stubs with fixed answers, present because the interface requires
    // them; no test here checks what they return.
    int ShowMessage(const core::TMessageDialogRequest&) override { return 0; }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    // Plays the whole modal dialog inside one call: it records the request, replays the selections
    // through request.onSelectionChanged and writes the answer to request.chosen. A test therefore
    // scripts the object before Execute and reads the recorded fields after it.
    bool BrowseForFolder(core::TFolderBrowseRequest& request) override
    {
        seenTitle = request.title;
        seenFlags = request.shellFlags;
        seenStart = request.startFolder;
        for (const std::string& path : selections) {
            // Both values differ on purpose from the neutral -1 and empty text. If the component
            // did not reset them before returning, 0 and "stale" would show up in okStates and
            // statuses.
            int enableOk = 0;
            std::string status = "stale";
            request.onSelectionChanged(path, enableOk, status);
            okStates.push_back(enableOk);
            statuses.push_back(status);
        }
        // Cancelling leaves request.chosen unwritten, although the selection callbacks above have
        // already run.
        if (!choose)
            return false;
        // With nothing scripted the user accepts the start folder. Otherwise the last selection
        // wins, so {"/var", "/var/backup"} answers "/var/backup".
        request.chosen = selections.empty() ? request.startFolder : selections.back();
        return true;
    }

    // The script: set selections and choose before Execute. The fields below them are results,
    // where okStates and statuses gain one entry per selection at the same index.
    std::vector<std::string> selections;
    bool choose = true;
    std::string seenTitle, seenStart;
    std::uint32_t seenFlags = 0;
    std::vector<int> okStates;
    std::vector<std::string> statuses;
};

class FolderBrowserTest : public ::testing::Test {
protected:
    // Members are constructed before this body runs, so the address of browser is valid and the
    // saved pointer is not overwritten by the initialiser of previous.
    FolderBrowserTest() { previous = core::SetDialogService(&browser); }
    // Runs while browser is still alive, so the installed service does not outlive the object it
    // points to.
    ~FolderBrowserTest() override { core::SetDialogService(previous); }
    ScriptedBrowser browser;
    core::IDialogService* previous = nullptr;
};

TEST(FolderBrowser, DefaultsAfterConstruction)
{
    core::TFolderBrowser fb;
    EXPECT_EQ(fb.Title(), "Выбор каталога");
    EXPECT_EQ(fb.BrowseFlags(), 0);
    EXPECT_EQ(fb.Folder(), "");
}

TEST(FolderBrowser, SetFolderDropsOneFinalSeparator)
{
    // In these rows a final separator goes when it is neither the whole path nor preceded by
    // another separator. The literals double each backslash, so "C:\\Data\\\\" is a path ending in
    // two.
    struct Row {
        const char* name;
        const char* path;
        const char* expected;
    } rows[] = {
        {"final backslash dropped", "C:\\Data\\", "C:\\Data"},
        {"final slash dropped", "/var/azs/", "/var/azs"},
        {"no separator", "/var/azs", "/var/azs"},
        {"single backslash stays", "\\", "\\"},
        {"single slash stays", "/", "/"},
        {"two final backslashes stay", "C:\\Data\\\\", "C:\\Data\\\\"},
        {"drive root loses its backslash", "C:\\", "C:"},
        {"empty", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        core::TFolderBrowser fb;
        fb.SetFolder(row.path);
        EXPECT_EQ(fb.Folder(), row.expected);
    }
}

TEST(FolderBrowser, BrowseFlagsAsTheShellNumbersThem)
{
    // The component's set bits differ from the shell's values and are translated one by one. The
    // last row combines all five: 0x1000 + 0x2000 + 0x0001 + 0x0004 + 0x0050 = 0x3055.
    struct Row {
        const char* name;
        core::TBrowseFlags flags;
        std::uint32_t expected;
    } rows[] = {
        {"none", 0, 0},
        {"computers", BrowseFlagBit(TBrowseFlag::bfComputersOnly), 0x1000},
        {"printers", BrowseFlagBit(TBrowseFlag::bfPrintersOnly), 0x2000},
        {"folders only", BrowseFlagBit(TBrowseFlag::bfDirsOnly), 0x0001},
        {"status text", BrowseFlagBit(TBrowseFlag::bfStatusText), 0x0004},
        {"new style with edit box", BrowseFlagBit(TBrowseFlag::bfUseNewUI), 0x0050},
        {"all", 0x1F, 0x3055},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(core::BrowseFlagsToShellFlags(row.flags), row.expected);
    }
}

TEST_F(FolderBrowserTest, ExecuteStartsAtTheFolderAndTakesTheChoice)
{
    core::TFolderBrowser fb;
    fb.SetTitle("Папка архива");
    fb.SetBrowseFlags(BrowseFlagBit(TBrowseFlag::bfDirsOnly) | BrowseFlagBit(TBrowseFlag::bfStatusText));
    fb.SetFolder("/var/azs/");
    browser.selections = {"/var", "/var/backup"};
    EXPECT_TRUE(fb.Execute());
    EXPECT_EQ(browser.seenTitle, "Папка архива");
    EXPECT_EQ(browser.seenFlags, 0x0005u);
    EXPECT_EQ(browser.seenStart, "/var/azs");
    EXPECT_EQ(fb.Folder(), "/var/backup");
}

TEST_F(FolderBrowserTest, CancelLeavesTheFolderAsItWas)
{
    core::TFolderBrowser fb;
    fb.SetFolder("/var/azs");
    // The user highlights another folder before cancelling, so a component that stored each
    // selection as it happened would fail here.
    browser.selections = {"/tmp"};
    browser.choose = false;
    EXPECT_FALSE(fb.Execute());
    EXPECT_EQ(fb.Folder(), "/var/azs");
}

TEST_F(FolderBrowserTest, HandlerDecidesTheOkButtonAndStatus)
{
    core::TFolderBrowser fb;
    std::vector<std::string> handled;
    fb.SetOnChangeFolder([&](const std::string& folder, int& enableOk, std::string& status) {
        handled.push_back(folder);
        EXPECT_EQ(enableOk, -1);  // the handler always starts from "leave it"
        EXPECT_EQ(status, "");
        if (folder == "/readonly") {
            enableOk = 0;
            status = "Нет права записи";
        }
    });
    // The empty third path skips the handler but still passes through the component's callback,
    // which is why okStates and statuses have three entries while handled has two.
    browser.selections = {"/readonly", "/writable", ""};
    fb.Execute();
    EXPECT_EQ(handled, std::vector<std::string>({"/readonly", "/writable"}));  // not for an empty path
    EXPECT_EQ(browser.okStates, std::vector<int>({0, -1, -1}));
    EXPECT_EQ(browser.statuses, std::vector<std::string>({"Нет права записи", "", ""}));
}

TEST_F(FolderBrowserTest, WithoutHandlerTheOkButtonIsLeftAlone)
{
    core::TFolderBrowser fb;
    browser.selections = {"/var"};
    fb.Execute();
    EXPECT_EQ(browser.okStates, std::vector<int>({-1}));
}

}  // namespace
