// The shell's part of the base layers: the runs-as-shell flag and the
// automatic-mode dialog hook with its log line.
#include "core/base/runtime/shell_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "platform/os/command_line.h"

namespace {

// Fails the test if anything is shown.
class NoWindows : public core::IDialogService {
public:
    // ADD_FAILURE records the failure without leaving the function, so a value is still returned
    // and the test runs on.
    int ShowMessage(const core::TMessageDialogRequest&) override
    {
        ADD_FAILURE() << "a dialog was shown in automatic mode";
        return 0;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
};

// In automatic mode a dialog is answered without reaching the dialog service, and each answer is
// logged as one line. The failing service is installed before the mode begins, so a dialog that
// slips through is caught.
TEST(ShellServices, AutoModeLogsEveryDialogWithItsAnswer)
{
    NoWindows none;
    core::IDialogService* previous = core::SetDialogService(&none);
    std::vector<std::string> log;
    core::BeginDialogAutoMode([&](const std::string& line) { log.push_back(line); });
    EXPECT_TRUE(core::CustomDlgAutoMode);

    // The logged result 2 is the second button, "Нет", which Confirm returns as false. The text
    // also gains a full stop in the log, while "Чек?" below already ends in a mark and stays as it
    // is.
    EXPECT_FALSE(core::Confirm("Закрыть смену", "Подтвердите", true));
    EXPECT_EQ(core::CustomDlgWithCancel(core::TMsgDlgKind::Warning, "Чек?", "Печать", {"Да", "Нет"}, 0), 1);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "Автоматическое закрытие диалога. [Тип: Confirmation] [Заголовок: Подтвердите] "
                      "[Текст: Закрыть смену.] [Кнопки: Да, Нет] [Результат: 2]");
    EXPECT_EQ(log[1], "Автоматическое закрытие диалога. [Тип: Warning] [Заголовок: Печать] "
                      "[Текст: Чек?] [Кнопки: Да, Нет] [Результат: 1]");

    // Ending the mode also clears the hook. The hook's lambda refers to the local log, so it must
    // not outlive this test.
    core::EndDialogAutoMode();
    EXPECT_FALSE(core::CustomDlgAutoMode);
    EXPECT_FALSE(static_cast<bool>(core::OnCustomDlgAutoClose));
    core::SetDialogService(previous);
}

TEST(ShellServices, RunsAsShellFromTheCommandLine)
{
    // The flag belongs to the process, so it is lowered here and again at the end to keep other
    // tests unaffected.
    core::SetRunsAsShell(false);
    os::SetCommandLine({"forecourt", "-wsname", "KASSA1"});
    core::DetectRunsAsShell();
    EXPECT_FALSE(core::RunsAsShell());
    os::SetCommandLine({"forecourt", "/RunsAsShell"});
    core::DetectRunsAsShell();
    EXPECT_TRUE(core::RunsAsShell());
    // Detection without the switch leaves a raised flag alone; only SetRunsAsShell lowers it here.
    os::SetCommandLine({"forecourt"});
    core::DetectRunsAsShell();  // only ever raised at start-up
    EXPECT_TRUE(core::RunsAsShell());
    core::SetRunsAsShell(false);
}

}  // namespace
