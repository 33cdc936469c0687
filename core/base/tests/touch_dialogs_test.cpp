// The touch interface's boxes and password entry: the stand-in over the
// message dialogs, and a registered implementation taking over.
#include "core/base/runtime/touch_dialogs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"

namespace {

// Plays the user behind the dialogs: it keeps a copy of each message request and answers it with
// 1, the first button. Entry is steered by typed and folder browsing is refused, so a test never
// waits for input.
class Recorder : public core::IDialogService {
public:
    int ShowMessage(const core::TMessageDialogRequest& request) override
    {
        shown.push_back(request);
        return 1;
    }
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, bool masked) override
    {
        // The arguments are recorded before value is overwritten, so lastShownValue holds what the
        // entry field would have started with and not the answer.
        lastMasked = masked;
        lastShownValue = value;
        lastCaption = caption;
        lastPrompt = prompt;
        // An empty typed stands for a cancelled entry. The value is then left alone, so whatever
        // the caller finds in it came from the function under test.
        if (!typed)
            return false;
        value = *typed;
        return true;
    }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }

    std::vector<core::TMessageDialogRequest> shown;
    std::optional<std::string> typed;
    bool lastMasked = false;
    std::string lastShownValue, lastCaption, lastPrompt;
};

class TouchDialogsTest : public ::testing::Test {
protected:
    // The service is process-wide. Both members are built before this body runs, and the
    // destructor body puts the old service back before the recorder dies, so no pointer to a dead
    // recorder stays registered.
    TouchDialogsTest() { previous = core::SetDialogService(&dialogs); }
    ~TouchDialogsTest() override { core::SetDialogService(previous); }
    Recorder dialogs;
    core::IDialogService* previous = nullptr;
};

TEST_F(TouchDialogsTest, StandInBoxesAreOneButtonMessageDialogs)
{
    core::WWarn("Тестовая версия\r\nИспользовать только в тестовых целях", "Предупреждение");
    core::ShowBigError("Работа невозможна", "Ошибка");
    // Has to be an ASSERT, since the lines below index both entries.
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].kind, core::TMsgDlgKind::Warning);
    EXPECT_EQ(dialogs.shown[0].message, "Тестовая версия\r\nИспользовать только в тестовых целях");
    EXPECT_EQ(dialogs.shown[0].caption, "Предупреждение");
    EXPECT_EQ(dialogs.shown[0].buttons, std::vector<std::string>({"ОК"}));
    EXPECT_EQ(dialogs.shown[1].kind, core::TMsgDlgKind::Error);
    EXPECT_EQ(dialogs.shown[1].message, "Работа невозможна");  // shown as given
}

TEST_F(TouchDialogsTest, StandInPasswordEntryHidesTypingAndStartsEmpty)
{
    // The old text must neither reach the entry field nor survive a cancel, hence a value that is
    // not empty.
    std::string password = "old";
    dialogs.typed = "1234";
    EXPECT_TRUE(core::InputPassword("Администратор", "Пароль", password));
    EXPECT_EQ(password, "1234");
    EXPECT_TRUE(dialogs.lastMasked);
    EXPECT_EQ(dialogs.lastShownValue, "");
    EXPECT_EQ(dialogs.lastCaption, "Администратор");
    EXPECT_EQ(dialogs.lastPrompt, "Пароль");
    dialogs.typed.reset();
    EXPECT_FALSE(core::InputPassword("Администратор", "Пароль", password));
    // The recorder leaves the value untouched on cancel, so InputPassword itself must have dropped
    // the "1234" of the first call.
    EXPECT_EQ(password, "");
}

TEST(TouchDialogs, HeadlessPasswordEntryIsNeverConfirmed)
{
    core::IDialogService* previous = core::SetDialogService(nullptr);
    std::string password = "x";
    EXPECT_FALSE(core::InputPassword("Администратор", "Пароль", password));
    EXPECT_EQ(password, "");
    core::SetDialogService(previous);
}

TEST_F(TouchDialogsTest, RegisteredTouchInterfaceTakesOver)
{
    // Each call is logged with the caption before the text, the reverse of the parameter order, so
    // swapped arguments would show in the strings.
    struct Touch : core::ITouchDialogs {
        std::vector<std::string> calls;
        void WWarn(const std::string& t, const std::string& c) override { calls.push_back("warn " + c + ": " + t); }
        void ShowBigError(const std::string& m, const std::string& c) override
        {
            calls.push_back("error " + c + ": " + m);
        }
        bool InputPassword(const std::string&, const std::string&, std::string& p) override
        {
            p = "9999";
            return true;
        }
    } touch;
    core::ITouchDialogs* previous = core::SetTouchDialogs(&touch);
    core::WWarn("Т", "П");
    core::ShowBigError("О", "Е");
    std::string password;
    EXPECT_TRUE(core::InputPassword("", "", password));
    // Unregistered before the checks, because touch is a local and must not stay registered after
    // the test.
    core::SetTouchDialogs(previous);
    EXPECT_EQ(password, "9999");
    EXPECT_EQ(touch.calls, std::vector<std::string>({"warn П: Т", "error Е: О"}));
    // The recorder is still registered here, so an empty list proves the boxes went to the touch
    // interface alone and were not also shown as message dialogs.
    EXPECT_TRUE(dialogs.shown.empty());
}

}  // namespace
