// The shell's own menu commands: exit through the controller, the sound
// toggle, the cashier hot keys over the register, hidden openers.
#include <gtest/gtest.h>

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

}  // namespace
