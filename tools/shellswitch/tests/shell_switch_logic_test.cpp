// The shell mode switch on a temporary root: the users offered, the values
// of each switch as a table, both switches written into a user's store and
// log-in choice and read back, the kiosk log-in's script run.
#include "tools/shellswitch/shell_switch_logic.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/system/system_helpers.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "platform/os/tests/test_folder.h"
#include "tools/shellswitch/session_file.h"

namespace tools::shellswitch {
namespace {

using Kind = ShellValue::Kind;

std::string ReadText(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ShellSwitch, IgnoredNames)
{
    struct Case {
        const char* name;
        bool ignored;
    };
    const Case cases[] = {
        {"administrator", true},          {"Administrator.OFFICE", true}, {"admin", false},
        {"adminka", false},               {"АДМИНИСТРАТОР", true},        {"администратор.домен", true},
        {"All Users", true},              {"default user.x", true},       {"LocalService", true},
        {"networkservice.nt", true},      {"administrator.", true},      {"operator", true},
        {"кассир", false},                {"administrator.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsIgnoredUserName(c.name, "OPERATOR"), c.ignored);
    }
}

TEST(ShellSwitch, UsersAndStartErrors)
{
    SwitchEnvironment env;
    env.currentUser = "root";
    env.isAdministrator = true;
    env.accounts = {{"root", 0, 0, "/root"},           {"daemon", 1, 1, "/usr/sbin"},
                    {"kassir", 1000, 1000, "/home/k"}, {"administrator.office", 1001, 1001, "/home/a"},
                    {"admin", 1002, 1002, "/home/ad"}, {"nobody", 65534, 65534, "/nonexistent"}};
    TShellSwitchLogic logic(env);
    EXPECT_EQ(logic.Users(), (std::vector<std::string>{"kassir", "admin"}));
    EXPECT_EQ(logic.StartError(), std::nullopt);

    env.isAdministrator = false;
    EXPECT_EQ(TShellSwitchLogic(env).StartError(),
              "Переключение режима оболочки должно производиться в администраторском режиме");
    env.isAdministrator = true;
    env.accounts.resize(2);
    EXPECT_EQ(TShellSwitchLogic(env).StartError(),
              "Пользователи не найдены. Загрузите компьютер в режиме оператора и повторите операцию.");
}

TEST(ShellSwitch, ValuesOfEachSwitch)
{
    const std::string winlogon = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
    const std::string explorer = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
    const std::string sticky = "Control Panel\\Accessibility\\StickyKeys";
    const std::string system = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
    const std::string nirtek = "Software\\Nirtek Systems";
    ShellOptions none;
    none.delaySeconds = 30;
    none.parameters = "  -WorkAsMainStore  ";
    ShellOptions all = none;
    all.allowTaskManager = all.allowContextMenu = all.allowLogoff = all.allowShutdown = all.allowWinKeys = true;
    auto del = [](const std::string& key, const char* name) { return ShellValue{key, name, Kind::Deleted, {}, 0}; };
    auto one = [](const std::string& key, const char* name) { return ShellValue{key, name, Kind::Integer, {}, 1}; };
    const std::string shell = "\"/opt/nirtek/skladarFB\" -WorkAsMainStore";
    struct Case {
        const char* name;
        bool on;
        ShellOptions options;
        std::vector<ShellValue> expected;
    };
    const Case cases[] = {
        {"on, every restriction kept",
         true,
         none,
         {{winlogon, "ParseAutoExec", Kind::Text, "0", 0},
          {winlogon, "Shell", Kind::Text, shell, 0},
          one(explorer, "NoViewContextMenu"),
          one(explorer, "NoLogoff"),
          one(explorer, "NoClose"),
          one(explorer, "NoWinKeys"),
          {sticky, "Flags", Kind::Integer, {}, 506},
          one(system, "DisableTaskMgr"),
          {nirtek, "StartDelayInShellMode", Kind::Integer, {}, 30}}},
        {"on, every box ticked lifts its restriction",
         true,
         all,
         {{winlogon, "ParseAutoExec", Kind::Text, "0", 0},
          {winlogon, "Shell", Kind::Text, shell, 0},
          del(explorer, "NoViewContextMenu"),
          del(explorer, "NoLogoff"),
          del(explorer, "NoClose"),
          del(explorer, "NoWinKeys"),
          {sticky, "Flags", Kind::Integer, {}, 506},
          del(system, "DisableTaskMgr"),
          {nirtek, "StartDelayInShellMode", Kind::Integer, {}, 30}}},
        {"off deletes everything whatever the boxes show",
         false,
         none,
         {{winlogon, "ParseAutoExec", Kind::Text, "0", 0},
          del(winlogon, "Shell"),
          del(explorer, "NoViewContextMenu"),
          del(explorer, "NoLogoff"),
          del(explorer, "NoClose"),
          del(explorer, "NoWinKeys"),
          {sticky, "Flags", Kind::Integer, {}, 510},
          del(system, "DisableTaskMgr"),
          {nirtek, "StartDelayInShellMode", Kind::Integer, {}, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShellValues(c.on, "/opt/nirtek/skladarFB", c.options), c.expected);
    }
    EXPECT_EQ(ShellText("/opt/p", "   "), "\"/opt/p\"") << "no parameters, no space";
    EXPECT_EQ(ShellText("/opt/p", " -a  -b "), "\"/opt/p\" -a  -b");
}

// A temporary root with one user whose home lies in it.
class ShellSwitchRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = os::testing::FreshTestFolder("shellswitch_root");
        home_ = root_ + "/home/kassir";
        ASSERT_TRUE(os::ForceFolders(home_));
        // As root the tool gives the user what it writes: a uid that is not
        // ours shows it.
        uid_ = ::geteuid() == 0 ? 1500 : ::geteuid();
        gid_ = ::geteuid() == 0 ? 1500 : ::getegid();
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(home_.c_str(), uid_, gid_), 0);
        }
        env_.root = root_;
        env_.currentUser = "root";
        env_.isAdministrator = true;
        env_.installationFolder = os::ExtractFilePath(os::ExecutablePath());
        env_.accounts = {{"kassir", 1500, 1500, home_}, {"gone", 1501, 1501, root_ + "/home/gone"}};
        env_.accounts[0].uid = uid_;
        env_.accounts[0].gid = gid_;
        sessionFile_ = root_ + "/var/lib/AccountsService/users/kassir";
        ASSERT_TRUE(os::ForceFolders(root_ + "/var/lib/AccountsService/users"));
        std::ofstream(sessionFile_) << "[User]\nLanguage=ru_RU.UTF-8\nXSession=xfce\nSystemAccount=false\n";
    }

    // Reads a value of the user's own store.
    template <class F>
    void InUserStore(F&& read)
    {
        os::SetRegistryFolders(home_ + "/.config", root_ + "/machine");
        read();
        os::SetRegistryFolders({}, {});
    }

    std::string root_, home_, sessionFile_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    SwitchEnvironment env_;
};

TEST_F(ShellSwitchRoot, RefusalsAndTheQuestion)
{
    TShellSwitchLogic logic(env_);
    const std::string program = os::ExecutablePath();
    using K = SwitchAnswer::Kind;
    struct Case {
        const char* name;
        bool on;
        int user;
        std::string program;
        K kind;
        std::string message;
    };
    const Case cases[] = {
        {"no user selected", true, -1, program, K::Refused, "Выберите пользователя"},
        {"the open dialog cancelled", true, 0, "", K::Silent, ""},
        {"a missing program", true, 0, root_ + "/none", K::Refused, "Файл " + root_ + "/none не найден"},
        {"a user without a home", false, 1, "", K::Refused,
         "Не удалось загрузить файл реестра пользователя " + root_ + "/home/gone/.config/nirtek/registry/HKCU" +
             "\r\nКод ошибки: 2"},
        {"on asks", true, 0, program, K::Ask, "Включить режим оболочки для пользователя \"kassir\"?"},
        {"off asks", false, 0, "", K::Ask, "Выключить режим оболочки для пользователя \"kassir\"?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SwitchAnswer answer = logic.Prepare(c.on, c.user, c.program);
        EXPECT_EQ(answer.kind, c.kind);
        EXPECT_EQ(answer.message, c.message);
    }
    EXPECT_EQ(logic.ProgramFile(0), env_.installationFolder + "forecourt") << "from the installation's folder";
    EXPECT_EQ(logic.ProgramFile(4), "") << "Другое: chosen in the dialog";
}

TEST_F(ShellSwitchRoot, BothSwitches)
{
    TShellSwitchLogic logic(env_);
    // The test program stands for the station's program: IsShellProgram
    // must then see itself as the user's shell.
    const std::string program = os::ExecutablePath();
    ShellOptions options;
    options.delaySeconds = 12;
    options.parameters = " -WorkAsMainStore ";
    options.allowWinKeys = true;
    struct Step {
        const char* name;
        bool on;
        std::optional<std::string> xsession, session;
        bool shell;
        std::int32_t flags;
        bool kioskConf;
    };
    const Step steps[] = {
        {"on", true, "nirtek-kiosk", "nirtek-kiosk", true, 506, true},
        {"on again keeps the former choice", true, "nirtek-kiosk", "nirtek-kiosk", true, 506, true},
        {"off restores the former choice", false, "xfce", std::nullopt, false, 510, false},
        {"off again leaves the choice alone", false, "xfce", std::nullopt, false, 510, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const SwitchAnswer answer = logic.Apply(s.on, 0, program, options);
        EXPECT_EQ(answer.kind, SwitchAnswer::Kind::Done) << answer.message;
        EXPECT_EQ(answer.message, std::string(s.on ? "В" : "Вы") + "ключение режима оболочки выполнено успешно");
        const std::string session = ReadText(sessionFile_);
        EXPECT_EQ(UserSessionValue(session, "XSession"), s.xsession);
        EXPECT_EQ(UserSessionValue(session, "Session"), s.session);
        EXPECT_EQ(UserSessionValue(session, "Language"), "ru_RU.UTF-8") << "the rest of the file kept";
        InUserStore([&] {
            EXPECT_EQ(core::sysutil::IsShellProgram(), s.shell);
            os::TRegistry reg(os::RegRoot::CurrentUser);
            ASSERT_TRUE(reg.OpenKey("\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", false));
            EXPECT_EQ(reg.ReadString("ParseAutoExec"), "0");
            EXPECT_EQ(reg.ValueExists("Shell"), s.shell);
            if (s.shell) {
                EXPECT_EQ(reg.ReadString("Shell"), "\"" + program + "\" -WorkAsMainStore");
            }
            ASSERT_TRUE(reg.OpenKey("\\Control Panel\\Accessibility\\StickyKeys", false));
            EXPECT_EQ(reg.ReadInteger("Flags"), s.flags);
            ASSERT_TRUE(reg.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer", false));
            EXPECT_EQ(reg.ValueExists("NoLogoff"), s.on);
            EXPECT_FALSE(reg.ValueExists("NoWinKeys")) << "its box was ticked";
            ASSERT_TRUE(reg.OpenKey("\\Software\\Nirtek Systems", false));
            EXPECT_EQ(reg.ReadInteger("StartDelayInShellMode"), 12);
        });
        const std::string conf = home_ + "/.config/nirtek/kiosk-session.conf";
        EXPECT_EQ(os::FileExists(conf), s.kioskConf);
        if (s.kioskConf) {
            EXPECT_EQ(ReadText(conf), "delay=12\nprogram=" + program + "\nparams=-WorkAsMainStore\n");
        }
        struct stat st {};
        ASSERT_EQ(::stat((home_ + "/.config/nirtek/registry/HKCU").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, uid_) << "the user's store stays the user's";
        ASSERT_EQ(::stat(sessionFile_.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    EXPECT_TRUE(os::FileExists(root_ + "/usr/share/xsessions/nirtek-kiosk.desktop"));
    struct stat st {};
    ASSERT_EQ(::stat((root_ + "/usr/lib/nirtek/nirtek-kiosk-session").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(ShellSwitchRoot, KioskScriptWaitsThenRunsTheProgramWithItsParameters)
{
    // The program: a script that records its arguments.
    const std::string program = root_ + "/record-args";
    const std::string out = root_ + "/args.txt";
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > " << out << "\n";
    ::chmod(program.c_str(), 0755);
    TShellSwitchLogic logic(env_);
    ShellOptions options;
    options.delaySeconds = 0;
    options.parameters = " -a  '*' $(touch " + root_ + "/pwned) ";
    ASSERT_EQ(logic.Apply(true, 0, program, options).kind, SwitchAnswer::Kind::Done);
    const std::string command = "HOME='" + home_ + "' /bin/sh '" + root_ + "/usr/lib/nirtek/nirtek-kiosk-session'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadText(out), "[-a]\n['*']\n[$(touch]\n[" + root_ + "/pwned)]\n")
        << "split at blanks, never expanded";
    EXPECT_FALSE(os::FileExists(root_ + "/pwned"));
}

TEST_F(ShellSwitchRoot, WritesBelowTheHomeWithTheUsersRights)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root writes as another user";
    // A link the user put in the home must not lead root's write elsewhere:
    // the store's folder points at a folder only root may write.
    const std::string protectedFolder = root_ + "/root-only";
    ASSERT_TRUE(os::ForceFolders(protectedFolder));
    ASSERT_EQ(::chmod(protectedFolder.c_str(), 0755), 0);
    ASSERT_TRUE(os::ForceFolders(home_ + "/.config"));
    ASSERT_EQ(::chown((home_ + "/.config").c_str(), uid_, gid_), 0);
    ASSERT_EQ(::symlink(protectedFolder.c_str(), (home_ + "/.config/nirtek").c_str()), 0);
    TShellSwitchLogic logic(env_);
    const SwitchAnswer answer = logic.Apply(true, 0, os::ExecutablePath(), ShellOptions{});
    EXPECT_EQ(answer.kind, SwitchAnswer::Kind::Refused);
    EXPECT_EQ(answer.message, "Не удалось открыть ветку реестра Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon");
    EXPECT_FALSE(os::FileExists(protectedFolder + "/registry")) << "nothing written through the link";
    EXPECT_EQ(UserSessionValue(ReadText(sessionFile_), "XSession"), "xfce") << "the log-in choice unchanged";
}

TEST_F(ShellSwitchRoot, RememberedDelay)
{
    os::SetRegistryFolders(root_ + "/admin", root_ + "/machine");
    EXPECT_EQ(TShellSwitchLogic::RememberedDelay(), 0) << "none yet";
    TShellSwitchLogic::RememberDelay(9000);
    EXPECT_EQ(TShellSwitchLogic::RememberedDelay(), 9000) << "the largest accepted";
    TShellSwitchLogic::RememberDelay(9001);
    EXPECT_EQ(TShellSwitchLogic::RememberedDelay(), 9000);
    os::SetRegistryFolders({}, {});
}

}  // namespace
}  // namespace tools::shellswitch
