// The shell's own menu commands: exit through the controller, the sound
// toggle, the cashier hot keys over the register, hidden openers.
#include <gtest/gtest.h>

#include "core/base/runtime/message_dialogs.h"
#include "devices/pumps/forecourt_services.h"
#include "station/app/alarm_sound.h"
#include "station/app/exit_logic.h"
#include "station/app/main_menu_logic.h"
#include "station/app/shell_commands.h"

namespace {

using namespace station;

struct TCashierRegister : pumps::IFiscalRegister {
    std::string current = "7";
    std::vector<pumps::TRegisterCashier> Cashiers() override { return {{"7", "Иванова"}, {"8", "Петрова"}}; }
    std::string CurrentCashier() override { return current; }
    bool SetCashier(const std::string& id) override { return current = id, true; }
};

TEST(ShellCommands, Registered)
{
    TMenuRegistry registry;
    int closed = 0, changed = 0;
    std::vector<std::string> infos;
    TExitHooks hooks;
    hooks.askYesNo = [](const std::string&) { return true; };
    hooks.closeMainWindow = [&] { ++closed; };
    TExitController exit(hooks);
    TCashierRegister ecr;
    std::vector<bool> saved;
    TShellCommandParts parts;
    parts.exit = &exit;
    parts.fiscal = &ecr;
    parts.info = [&](const std::string& t) { infos.push_back(t); };
    parts.relayStateChanged = [&] { ++changed; };
    parts.saveSound = [&](bool on) { saved.push_back(on); };
    SetSoundEnabled(false);
    RegisterShellCommands(registry, parts);

    EXPECT_FALSE(registry.Visible("О программе...")) << "no opener: hidden";
    EXPECT_TRUE(registry.Click(menu::kExit));
    EXPECT_EQ(closed, 1);

    SetAlarmSoundCode(kSoundOverflow);
    registry.Click("Звук");
    EXPECT_TRUE(SoundEnabled());
    registry.Click("Звук");
    EXPECT_FALSE(SoundEnabled());
    EXPECT_EQ(AlarmSoundCode(), kSoundSilence);
    EXPECT_EQ(saved, (std::vector<bool>{true, false}));

    // Without a data module the shift counts as closed: no change.
    registry.Click("Выбор кассира 2");
    EXPECT_EQ(ecr.current, "7");
    EXPECT_TRUE(infos.empty());
    EXPECT_EQ(changed, 0);
}

// An input box that answers with the text it was given (or is cancelled),
// noting what it asked.
struct TTypedAnswer final : core::IDialogService {
    std::string typed;
    bool ok = true;
    std::vector<std::string> asked;
    core::IDialogService* previous = core::SetDialogService(this);
    ~TTypedAnswer() override { core::SetDialogService(previous); }
    int ShowMessage(const core::TMessageDialogRequest&) override { return 1; }
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, bool) override
    {
        asked.push_back(caption + "|" + prompt);
        value = typed;
        return ok;
    }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
};

// The shortcut-only items that reach the window side's services answer
// their keys, also while a command's window holds the menu; a part the
// program does not give leaves its item out.
TEST(ShellCommands, HiddenItemsOfTheWindowSide)
{
    TMenuRegistry registry;
    int prints = 0, templates = 0, toggles = 0;
    std::vector<std::string> codes;
    THiddenCommandParts parts;
    parts.printActiveGrids = [&] { ++prints; };
    parts.saveStdReportTemplates = [&] { ++templates; };
    parts.queueBarcode = [&](const std::string& code) { codes.push_back(code); };
    const std::vector<std::string> ids = RegisterHiddenCommands(registry, parts);
    EXPECT_EQ(ids, (std::vector<std::string>{"Print current grid", "Save std report templates", kInputBarcodeItem}))
        << "no network window: no toggle";
    struct Key {
        const char* id;
        const char* shortcut;
    } keys[] = {{"Print current grid", "Ctrl+P"}, {"Save std report templates", "Ctrl+Alt+S"},
                {kInputBarcodeItem, "Ctrl+Alt+B"}};
    const auto commands = registry.CommandsOf("<Дополнительно>");
    ASSERT_EQ(commands.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(keys[i].id);
        EXPECT_EQ(commands[i]->id, keys[i].id);
        EXPECT_EQ(commands[i]->shortcut, keys[i].shortcut);
        EXPECT_TRUE(commands[i]->noBusy);
    }

    // Clicked from inside another command (its window open).
    TTypedAnswer box;
    registry.Register({"busy", "&АЗС", "busy", "", false, [&] {
                           EXPECT_TRUE(registry.Click("Print current grid"));
                           EXPECT_TRUE(registry.Click("Save std report templates"));
                           box.typed = "4600000000015";
                           EXPECT_TRUE(registry.Click(kInputBarcodeItem));
                       }});
    EXPECT_TRUE(registry.Click("busy"));
    EXPECT_EQ(prints, 1);
    EXPECT_EQ(templates, 1);
    EXPECT_EQ(codes, (std::vector<std::string>{"4600000000015"}));
    EXPECT_EQ(box.asked, (std::vector<std::string>{"Ввод штрих-кода|Введите штрих-код"}));

    // An empty answer and a cancelled box pass nothing on.
    box.typed.clear();
    registry.Click(kInputBarcodeItem);
    box.typed = "123";
    box.ok = false;
    registry.Click(kInputBarcodeItem);
    EXPECT_EQ(codes.size(), 1u);

    parts.toggleNetworkForm = [&] { ++toggles; };
    TMenuRegistry withLink;
    RegisterHiddenCommands(withLink, parts);
    EXPECT_TRUE(withLink.Click("Toggle network form"));
    EXPECT_EQ(toggles, 1);
}

}  // namespace
