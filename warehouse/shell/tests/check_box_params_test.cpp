// The check-box parameter dialog without its window: clicks in both
// modes, the remembered answers, cancelling, and the one-parameter form.
#include "warehouse/shell/check_box_params.h"

#include <gtest/gtest.h>

#include "platform/os/registry.h"
#include "platform/os/tests/test_folder.h"

namespace warehouse {
namespace {

class CheckBoxParams : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string dir = os::testing::FreshTestFolder("check_box_params");
        os::SetRegistryFolders(dir + "/user", dir + "/machine");
        ASSERT_TRUE(key.OpenKey("\\Software\\Nirtek Systems\\Test", true));
    }
    void TearDown() override { os::SetRegistryFolders("", ""); }
    os::TRegistry key;
};

TEST(CheckBoxParamState, Clicks)
{
    const struct {
        const char* name;
        bool single;
        std::vector<bool> before;
        int index;
        bool onImage;
        std::vector<bool> after;
    } cases[] = {
        {"single choice: the third's image leaves only it", true, {true, false, false, true}, 2, true,
         {false, false, true, false}},
        {"single choice: a click beside the image clears the others", true, {true, false, true}, 2, false,
         {false, false, true}},
        {"single choice: the root clears all", true, {true, false, true}, -1, false, {false, false, false}},
        {"multiple choice: the image toggles", false, {true, false, true}, 1, true, {true, true, true}},
        {"multiple choice: the text changes nothing", false, {true, false, true}, 1, false, {true, false, true}},
        {"multiple choice: a checked one is unchecked", false, {true, false}, 0, true, {false, false}},
    };
    for (const auto& c : cases) {
        TCheckBoxParamState s{"", "", std::vector<std::string>(c.before.size(), "p"), c.before, c.single};
        s.Click(c.index, c.onImage);
        EXPECT_EQ(s.checked, c.after) << c.name;
    }
    TCheckBoxParamState images{"", "", {"a", "b"}, {false, true}, false};
    EXPECT_EQ(images.StateImage(0), kStateUnchecked);
    EXPECT_EQ(images.StateImage(1), kStateChecked);
    images.singleChoice = true;
    EXPECT_EQ(images.StateImage(0), kStateOptionOff);
    EXPECT_EQ(images.StateImage(1), kStateOptionOn);
}

TEST_F(CheckBoxParams, RemembersWhatHasAValueName)
{
    key.WriteInteger("Second", 1);
    TCheckBoxParamState seen;
    const auto window = [&](TCheckBoxParamState& s) {
        seen = s;
        s.Click(0, true);
        s.Click(1, true);
        return true;
    };
    TCheckParams answer{true, true, true, true};
    ASSERT_TRUE(ShowCheckBoxParam(window, "Параметры отчёта", "Выберите", {"Один", "Два", "Три"}, &key,
                                  {"First", "Second"}, answer, false));
    EXPECT_EQ(seen.checked, (std::vector<bool>{false, true, false})) << "the stored value starts checked";
    EXPECT_EQ(seen.caption, "Параметры отчёта");
    EXPECT_EQ(answer, (TCheckParams{true, false, false}));
    EXPECT_EQ(key.ReadInteger("First"), 1);
    EXPECT_EQ(key.ReadInteger("Second"), 0);
    EXPECT_FALSE(key.ValueExists("Три")) << "beyond the value names nothing is remembered";
    EXPECT_EQ(key.GetValueNames().size(), 2u);
}

TEST_F(CheckBoxParams, CancelLeavesTheAnswerEmptyAndWritesNothing)
{
    TCheckParams answer{true};
    const auto cancel = [](TCheckBoxParamState& s) {
        s.Click(0, true);
        return false;
    };
    EXPECT_FALSE(ShowCheckBoxParam(cancel, "", "", {"Один", "Два"}, &key, {"First", "Second"}, answer, false));
    EXPECT_TRUE(answer.empty());
    EXPECT_TRUE(key.GetValueNames().empty());
}

TEST_F(CheckBoxParams, OneParameterRemembersItsAnswer)
{
    bool answer = false;
    const auto check = [](TCheckBoxParamState& s) {
        EXPECT_FALSE(s.singleChoice);
        EXPECT_EQ(s.names, std::vector<std::string>{"Печатать итоги"});
        s.Click(0, true);
        return true;
    };
    ASSERT_TRUE(ShowCheckBoxParam(check, "", "", "Печатать итоги", &key, "PrintTotals", answer));
    EXPECT_TRUE(answer);
    bool startedChecked = false;
    const auto keep = [&](TCheckBoxParamState& s) {
        startedChecked = s.checked[0];
        return true;
    };
    answer = false;
    ASSERT_TRUE(ShowCheckBoxParam(keep, "", "", "Печатать итоги", &key, "PrintTotals", answer));
    EXPECT_TRUE(startedChecked) << "read back at the next call";
    EXPECT_TRUE(answer);
    const auto cancel = [](TCheckBoxParamState&) { return false; };
    EXPECT_FALSE(ShowCheckBoxParam(cancel, "", "", "Печатать итоги", &key, "PrintTotals", answer));
    EXPECT_FALSE(answer) << "false on cancel";
    EXPECT_EQ(key.ReadInteger("PrintTotals"), 1) << "a cancel keeps the remembered answer";
}

}  // namespace
}  // namespace warehouse
