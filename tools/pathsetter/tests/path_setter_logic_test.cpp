// The window's decisions: the file chosen, the fields after loading, the
// checks of "ОК", the lines written, and the file read back as every
// program reads it at start-up.
#include "tools/pathsetter/path_setter_logic.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/system/install_folders.h"
#include "platform/os/command_line.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/text.h"

namespace tools::pathsetter {
namespace {

using Kind = PathSetterAnswer::Kind;

// The text is given in UTF-8 and the bytes on disk are what FromUtf8 makes of it. Binary mode
// keeps "\n" as written, and trunc replaces earlier content. The folder has to exist already,
// because an ofstream that fails to open drops the text without an error.
void WriteText(const std::string& file, const std::string& utf8)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << rtl::codec::FromUtf8(utf8);
}

// The result of the read is not passed on, so a failed read shows only in the callers' checks of
// the lines.
std::vector<std::string> ReadLines(const std::string& file)
{
    std::vector<std::string> lines;
    core::ReadIniLinesFile(file, lines);
    return lines;
}

// A station folder: <dir>/<name>/db/afscfg.db.
std::string MakeStation(const std::string& dir, const std::string& name)
{
    // EXPECT rather than ASSERT, because gtest's fatal checks return without a value and so cannot
    // stand in a function that returns a string. The name may hold several levels: "demo/data"
    // makes <dir>/demo/data/db/afscfg.db, and "." puts db straight into <dir>.
    EXPECT_TRUE(os::ForceFolders(dir + "/" + name + "/db"));
    WriteText(dir + "/" + name + "/db/afscfg.db", "");
    return dir + "/" + name;
}

// Every row plays the program folder as <dir>/prog and its parent as <dir>, then asks which of the
// two afspath.ini files is chosen.
TEST(PathSetterLogic, FileChoice)
{
    struct Case {
        const char* name;
        // In order: prog/afspath.ini exists, a station database lies below the parent folder, the
        // parent holds an afspath.ini.
        bool own, siblingDb, parentFile;
        const char* expected;  // relative to the test folder
    };
    const Case cases[] = {
        {"the program folder's file", true, true, true, "prog/afspath.ini"},
        {"the parent's, beside a station database", false, true, true, "afspath.ini"},
        {"no station database beside: the program folder's", false, false, true, "prog/afspath.ini"},
        {"no parent file: the program folder's, to be made", false, true, false, "prog/afspath.ini"},
        {"the parent's, a station with data/db", false, true, true, "afspath.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, since the file the first row puts into prog would decide the
        // rows after it.
        const std::string dir = os::testing::FreshTestFolder("pathsetter_choice");
        ASSERT_TRUE(os::ForceFolders(dir + "/prog"));
        if (c.own)
            WriteText(dir + "/prog/afspath.ini", "");
        // The row's name picks the layout: a name containing "data/db" gets
        // <dir>/data/db/afscfg.db, the others <dir>/./db/afscfg.db. Rewording that last row would
        // turn it into a repeat of the second.
        if (c.siblingDb)
            MakeStation(dir, std::string(c.name).find("data/db") != std::string::npos ? "data" : ".");
        if (c.parentFile)
            WriteText(dir + "/afspath.ini", "");
        // The parent's file needs both conditions: with the file but no database (third row), or
        // the database but no file (fourth), the answer is prog/afspath.ini, even though it does
        // not exist yet.
        EXPECT_EQ(ChoosePathIniFile(dir + "/prog"), dir + "/" + c.expected);
    }
}

// Load fills the fields and returns text only when there is something to tell the user; a missing
// file or an unknown server kind is no such case.
TEST(PathSetterLogic, Loading)
{
    struct Case {
        const char* name;
        std::string text;  // "-": no file
        std::string rudPath;
        int type;
        std::string user;
        std::optional<std::string> info;
    };
    const Case cases[] = {
        {"no file: АЗС", "-", "", 0, "", std::nullopt},
        {"a shop", "RudPath=/st/\nSrvType=Магазин\n", "/st/", 1, "", std::nullopt},
        {"an unknown kind opens as АЗС", "RudPath=/st/\nSrvType=Склад\n", "/st/", 0, "", std::nullopt},
        {"a stored user name", "RudPath=/st/\nLogin=" + core::EncryptWNetStr("оператор") + "\n", "/st/", 0,
         "оператор", std::nullopt},
        {"a user name that cannot be deciphered", "RudPath=/st/\nLogin=00112233\n", "/st/", 0, "",
         "Не удалось расшифровать имя пользователя"},
        {"a blank Login is none", "Login=   \n", "", 0, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = os::testing::FreshTestFolder("pathsetter_load");
        // Every file written here also gets an enciphered "secret" as Pwd, so the empty password
        // expected below shows that Load does not hand the stored one to the window.
        if (c.text != "-")
            WriteText(dir + "/afspath.ini", c.text + "Pwd=" + core::EncryptWNetStr("secret") + "\n");
        TPathSetterLogic logic(dir + "/afspath.ini");
        // With Login=00112233 the message comes back and the user name is empty, yet RudPath is
        // still "/st/": a bad Login does not stop the other fields from loading.
        EXPECT_EQ(logic.Load(), c.info);
        EXPECT_EQ(logic.RudPath(), c.rudPath);
        EXPECT_EQ(logic.ServerTypeIndex(), c.type);
        EXPECT_EQ(logic.UserName(), c.user);
        EXPECT_EQ(logic.Password(), "") << "the password field starts empty";
    }
}

// Each row sets the fields as the window would, calls Ok once and compares both the answer and the
// file.
TEST(PathSetterLogic, OkChecksAndTheLinesWritten)
{
    struct Case {
        const char* name;
        // The value is a path below the test folder; "demo" and "emptydata" are used as well.
        std::string folder;  // "station", "plain" or ""
        std::string user, password;
        bool confirmed;
        Kind kind;
        std::string message;
    };
    // The "plain" folder appears twice on purpose: without credentials it is refused, with op/pw
    // it is saved, so the station check applies only when no user name is given.
    const Case cases[] = {
        {"no folder", "", "", "", false, Kind::Refused, "Не выбран каталог АЗС"},
        {"a password without a user name", "station", "  ", "pw", false, Kind::Refused, "Не задано имя пользователя"},
        {"a user name without a password asks", "station", "op", "", false, Kind::Ask,
         "Пароль не был введён. Запомнить имя пользователя без пароля?"},
        {"a user name without a password, confirmed", "station", "op", "", true, Kind::Saved, ""},
        {"not a station folder, no credentials", "plain", "", "", false, Kind::Refused, "Указан неправильный каталог"},
        {"the same folder with credentials", "plain", "op", "pw", false, Kind::Saved, ""},
        {"a station folder, no credentials", "station", "", "", false, Kind::Saved, ""},
        {"the demo station's layout (data/db), no credentials", "demo", "", "", false, Kind::Saved, ""},
        {"a data folder without the database", "emptydata", "", "", false, Kind::Refused,
         "Указан неправильный каталог"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = os::testing::FreshTestFolder("pathsetter_ok");
        const std::string file = dir + "/afspath.ini";
        // Each seeded line has a job: DataDir must survive, SrvType differs from index 0 so that a
        // rewrite is visible, and Login=old marks a file nobody has touched.
        WriteText(file, "DataDir=/data/\nSrvType=Магазин\nLogin=old\n");
        ::chmod(file.c_str(), 0644);
        const std::string station = MakeStation(dir, "station");
        ASSERT_TRUE(os::ForceFolders(dir + "/plain"));
        MakeStation(dir, "demo/data");
        ASSERT_TRUE(os::ForceFolders(dir + "/emptydata/data/db"));
        TPathSetterLogic logic(file);
        // An empty folder stays empty here; joined to dir it would become a real path and miss the
        // "no folder" refusal.
        logic.SetRudPath(c.folder.empty() ? "" : dir + "/" + c.folder);
        logic.SetServerTypeIndex(0);
        logic.SetUserName(c.user);
        logic.SetPassword(c.password);
        const PathSetterAnswer answer = logic.Ok(c.confirmed);
        EXPECT_EQ(answer.kind, c.kind);
        EXPECT_EQ(answer.message, c.message);
        const std::vector<std::string> lines = ReadLines(file);
        // Ask counts as not saved, just like Refused: the file must be untouched until the user
        // confirms.
        if (c.kind != Kind::Saved) {
            EXPECT_EQ(core::IniLinesValue(lines, "Login"), "old") << "nothing written";
            continue;
        }
        EXPECT_EQ(lines.at(0), "DataDir=/data/") << "other lines kept";
        EXPECT_EQ(core::IniLinesValue(lines, "RudPath"), dir + "/" + c.folder);
        EXPECT_EQ(core::IniLinesValue(lines, "SrvType"), "АЗС");
        const std::string login = core::IniLinesValue(lines, "Login");
        const std::string pwd = core::IniLinesValue(lines, "Pwd");
        // Trimmed like the name Ok stores. The confirmed row with "op" and no password takes the
        // other branch, where Pwd must decipher to an empty string.
        if (rtl::text::Trim(c.user).empty()) {
            EXPECT_EQ(login, "") << "both credentials empty write empty values";
            EXPECT_EQ(pwd, "");
        } else {
            EXPECT_NE(login, c.user) << "never in the clear";
            EXPECT_EQ(core::DecryptWNetStr(login), rtl::text::Trim(c.user));
            EXPECT_EQ(core::DecryptWNetStr(pwd), c.password);
        }
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // The mask drops the file type bits. The file was set to 0644 beforehand, so 0640 can only
        // come from the save.
        EXPECT_EQ(st.st_mode & 07777, 0640u) << "owner and the station's group only";
    }
}

// Takes the saved file through the start-up path of a program: -AppDir on the command line, then
// InitRudPath.
TEST(PathSetterLogic, ReadBackByInitRudPath)
{
    // The command line is shared by the whole process, so it is kept here and put back at the end.
    // Index 0 is the program's name, hence the inclusive loop.
    std::vector<std::string> savedArgs;
    for (int i = 0; i <= os::ParamCount(); ++i)
        savedArgs.push_back(os::ParamStr(i));
    struct Case {
        const char* name;
        std::string user, password;
    };
    const Case cases[] = {
        {"a local station folder", "", ""},
        {"with credentials", "оператор", "пароль"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = os::testing::FreshTestFolder("pathsetter_readback");
        const std::string station = MakeStation(dir, "station");
        // The station folder's own file, as on the main workstation.
        WriteText(station + "/afspath.ini", "RudPath=" + station + "/\n");
        ASSERT_TRUE(os::ForceFolders(dir + "/prog"));
        // prog has no file and no database lies in <dir>/db or <dir>/data/db, so the choice falls
        // on prog/afspath.ini, which Ok then creates.
        TPathSetterLogic logic(ChoosePathIniFile(dir + "/prog"));
        logic.Load();
        logic.SetRudPath(station);
        logic.SetUserName(c.user);
        logic.SetPassword(c.password);
        ASSERT_EQ(logic.Ok().kind, Kind::Saved);
        // The install folders are process-wide state; finalizing before and after the read keeps
        // one row's values out of the next.
        core::FinalizeInstallFolders();
        os::SetCommandLine({"prog", "-AppDir", dir + "/prog"});
        core::InitRudPath(false, true);
        // Saved without a trailing slash, read back with one.
        EXPECT_EQ(core::RudPath(), station + "/");
        const std::string login = core::IniLinesValue(core::LocalRudPathIniContent(), "Login");
        // Without credentials Login is stored empty, and an empty value is compared directly
        // instead of being deciphered.
        EXPECT_EQ(login.empty() ? std::string() : core::DecryptWNetStr(login), c.user);
        core::FinalizeInstallFolders();
    }
    os::SetCommandLine(savedArgs);
}

}  // namespace
}  // namespace tools::pathsetter
