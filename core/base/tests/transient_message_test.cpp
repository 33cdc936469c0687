// The self-closing information window: the stand-in over the message
// dialogs until the window layer registers its own, and the scheme index
// handed on.
#include "core/base/runtime/transient_message.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/base/runtime/message_dialogs.h"

namespace {

class Recorder : public core::IDialogService {
public:
    // Returns 1 at once, as if the only button had been pressed, and leaves the copied request in
    // shown for the checks.
    int ShowMessage(const core::TMessageDialogRequest& request) override
    {
        shown.push_back(request);
        return 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }

    std::vector<core::TMessageDialogRequest> shown;
};

class Window : public core::ITransientMessage {
public:
    // Stores the scheme as it arrives, which is after ShowTransientMessage has replaced an index
    // out of range.
    void ShowTransientMessage(const std::string& text, int scheme) override { shown.emplace_back(text, scheme); }
    std::vector<std::pair<std::string, int>> shown;
};

TEST(TransientMessageTest, StandInIsAnInformationDialog)
{
    Recorder dialogs;
    core::IDialogService* previous = core::SetDialogService(&dialogs);
    core::ShowTransientMessage("Неверный ввод", 0);
    // Put back before the ASSERT below, which leaves the test on failure and would otherwise keep
    // a pointer to the dead recorder registered.
    core::SetDialogService(previous);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, core::TMsgDlgKind::Information);
    EXPECT_EQ(dialogs.shown[0].caption, "Информация");
    EXPECT_EQ(dialogs.shown[0].message, "Неверный ввод");
    EXPECT_EQ(dialogs.shown[0].buttons, std::vector<std::string>({"ОК"}));
}

TEST(TransientMessageTest, RegisteredWindowGetsTextAndScheme)
{
    Window window;
    Recorder dialogs;
    core::IDialogService* previousDialogs = core::SetDialogService(&dialogs);
    core::ITransientMessage* previous = core::SetTransientMessage(&window);
    struct Case {
        const char* name;
        int scheme;
        int expected;
    };
    // Schemes 0 to 2 pass through unchanged. Both 3 and -1 arrive as 0, so an index out of range
    // falls back to the first scheme and is not clamped to the nearest one.
    const Case cases[] = {{"first scheme", 0, 0}, {"last scheme", 2, 2}, {"out of range is the first", 3, 0},
                          {"negative is the first", -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that the count of one and entry 0 belong to this call.
        window.shown.clear();
        core::ShowTransientMessage(c.name, c.scheme);
        ASSERT_EQ(window.shown.size(), 1u);
        EXPECT_EQ(window.shown[0], std::make_pair(std::string(c.name), c.expected));
    }
    // The setter hands back what was registered until now, so restoring the old window also checks
    // that this one was still in place.
    EXPECT_EQ(core::SetTransientMessage(previous), &window);
    core::SetDialogService(previousDialogs);
    EXPECT_TRUE(dialogs.shown.empty());
}

}  // namespace
