// The bank terminal's set-up entry: which settings the window is shown,
// what is saved, and that no failure crosses the entry.
#include "devices/terminals/bank/pilot_setup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/base/runtime/message_dialogs.h"
#include "devices/terminals/bank/pilot_config.h"
#include "devices/terminals/bank/pilot_term.h"
#include "platform/os/tests/test_folder.h"

namespace terminals {
namespace {

// Shows nothing: each message is kept as "caption|message" and the input and folder questions are
// answered as cancelled, so the tests run without a display.
class NotedErrors final : public core::IDialogService {
public:
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        shown.push_back(r.caption + "|" + r.message);
        return 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    std::vector<std::string> shown;
};

// Takes the place of the window. It notes what it was given, then lets the test's function edit
// the settings and decide between OK and cancel.
class ScriptedForm final : public IPilotSetupForm {
public:
    bool Edit(std::int32_t id, const std::vector<TPilotProduct>& products, TPilotPcxConfig& settings) override
    {
        seenId = id;
        seenProducts = products;
        // Copied before the answer runs, so it holds what the window was shown and not what was
        // entered afterwards.
        seen = settings;
        return answer(settings);
    }
    // Must be set before the form is used: calling an empty std::function throws, which would look
    // like a failing window.
    std::function<bool(TPilotPcxConfig&)> answer;
    std::int32_t seenId = 0;
    std::vector<TPilotProduct> seenProducts;
    TPilotPcxConfig seen;
};

// Builds a product entry as the host passes it, with the name in 1251. The name must be shorter
// than the field, since its length is not checked here.
NrCardProductEntry Product(std::int32_t code, const char* name1251)
{
    NrCardProductEntry e;
    // Zeroing the entry also supplies the end of the name, because the copy below takes only the
    // strlen bytes without the closing zero.
    std::memset(&e, 0, sizeof e);
    e.header.size = sizeof e;
    e.code = code;
    std::memcpy(e.name, name1251, std::strlen(name1251));
    return e;
}

// The settings folder, the dialog service and the form are all set process-wide, so each test
// installs its own and TearDown takes them away again.
class PilotSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is named after the running test, so settings files of different tests never
        // meet.
        folder = os::testing::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        SetPilotIniFolder(folder);
        // The earlier service is returned here and kept, so that TearDown can put it back.
        previous = core::SetDialogService(&boxes);
    }
    void TearDown() override
    {
        // The form is a member of the fixture, so the pointer to it has to be withdrawn before the
        // fixture is destroyed.
        SetPilotSetupForm(nullptr);
        SetPilotIniFolder({});
        core::SetDialogService(previous);
    }
    std::string folder;
    NotedErrors boxes;
    core::IDialogService* previous = nullptr;
    ScriptedForm form;
};

// OK and cancel both return -1, so only the settings file tells them apart; 0 stands for a
// failure, which must also have shown exactly one box.
TEST_F(PilotSetup, WhatTheWindowIsShownAndWhatIsSaved)
{
    struct Case {
        const char* name;
        const char* file;  // nullptr: no file
        std::function<bool(TPilotPcxConfig&)> answer;
        bool bonusesShown;
        double minBonusShown;
        bool saved;
        std::int32_t result;
    };
    // A missing file and a file without the keys differ: the first leaves a new object's values
    // (bonuses off, minimum 0), the second gets the defaults of reading (bonuses on, minimum 300).
    const Case cases[] = {
        {"no file: the new object's values", nullptr, [](TPilotPcxConfig&) { return false; }, false, 0, false, -1},
        {"a file without the keys: their defaults", "[pilot_nt]\r\nDepartment=2\r\n",
         [](TPilotPcxConfig&) { return false; }, true, 300, false, -1},
        {"OK saves what was entered", nullptr,
         [](TPilotPcxConfig& s) {
             s.Department = 7;
             return true;
         },
         false, 0, true, -1},
        {"a window that fails: an error box and 0", nullptr,
         [](TPilotPcxConfig&) -> bool { throw std::runtime_error("окно не открылось"); }, false, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = folder + "/pilot4.ini";
        // All cases use terminal 4 and therefore the same file, so the one left by the case before
        // has to go first.
        std::filesystem::remove(file);
        if (c.file) std::ofstream(file, std::ios::binary) << c.file;
        boxes.shown.clear();
        form.answer = c.answer;
        SetPilotSetupForm(&form);
        // The names go in as 1251 bytes and must reach the window as UTF-8.
        const NrCardProductEntry products[] = {Product(95, "\xC0\xC8-95"), Product(92, "\xC0\xC8-92")};
        EXPECT_EQ(PilotSetupTerm(4, "x", "/s", 2, products), c.result);
        EXPECT_EQ(form.seenId, 4);
        ASSERT_EQ(form.seenProducts.size(), 2u);
        EXPECT_EQ(form.seenProducts[0].name, "АИ-95");
        EXPECT_EQ(form.seenProducts[1].code, 92);
        EXPECT_EQ(form.seen.SupportsBonusesSB, c.bonusesShown);
        EXPECT_EQ(form.seen.MinBonusPaymentSumm, c.minBonusShown);
        if (c.result == 0) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            // The exception's text has no full stop; the box adds one.
            EXPECT_EQ(boxes.shown[0], "Ошибка|окно не открылось.");
        } else {
            EXPECT_TRUE(boxes.shown.empty());
        }
        if (c.saved) {
            // Read through a new object, so that the 7 can come only from the file.
            TPilotPcxConfig read;
            read.LoadFromIni(file);
            EXPECT_EQ(read.Department, 7);
        } else {
            // After a cancel or a failure the file exists only if the case itself wrote it
            // beforehand.
            EXPECT_EQ(std::filesystem::exists(file), c.file != nullptr) << "nothing written";
        }
    }
}

// SetUp installs no form, so the entry has no window to open. It must say so in a box and return
// 0, and it must accept a null product list when the count is 0.
TEST_F(PilotSetup, WithoutTheWindowAndRemoval)
{
    EXPECT_EQ(PilotSetupTerm(4, "x", "/s", 0, nullptr), 0) << "a program without the window";
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "Ошибка|Настройка банковского терминала выполняется в конфигураторе.");
    const std::string file = folder + "/pilot4.ini";
    std::ofstream(file) << "[Common]\nVersion=1\n";
    // Removing a terminal answers -1, as a successful set-up does, although the settings file is
    // left alone.
    EXPECT_EQ(PilotRemoveTerm(4, "/s"), -1);
    EXPECT_TRUE(std::filesystem::exists(file)) << "the settings stay";
}

}  // namespace
}  // namespace terminals
