// Finding the station folders: the installation file and its main-computer
// check, the NR_ environment overrides and the switches that beat them,
// the logs and temporary folders, and the Firebird settings file. Each test
// builds a station tree below its own temporary folder and sets the command
// line and the environment itself, restoring both afterwards.
#include "core/base/system/install_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/base/system/base_paths.h"
#include "core/base/runtime/log_file.h"
#include "core/base/runtime/log.h"
#include "core/checksums/gost28147.h"
#include "core/office/key_settings.h"
#include "core/office/topup_codes.h"
#include "platform/os/command_line.h"
#include "platform/os/environment.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/text.h"
#include "platform/rtl/codec.h"

namespace core {
namespace {

// StationScope clears and restores exactly these variables, and NoEnvExportLeavesTheEnvironment
// walks the same list. A folder variable missing from it would carry over from one test to the
// next.
const char* const kFolderVars[] = {"NR_DATA_DIR", "NR_DB_DIR", "NR_LOGS_FOLDER", "NR_LOGS_ROOT_FOLDER", "NR_TMP_DIR"};

// Saves and restores the command line, the NR_ folder variables, the logs
// folders, the UNC root and the registry folders around one test.
class StationScope {
public:
    // Saves the old state first and redirects afterwards. Loops open one scope per case under the
    // same name and rely on an empty tree: the "nothing found" row would otherwise find the st/db
    // made by the row before it.
    explicit StationScope(const std::string& name) : root(os::testing::FreshTestFolder(name))
    {
        // The bound is inclusive because ParamStr(0) is the program itself, which ParamCount
        // leaves out. SetCommandLine expects that entry first when the list is put back.
        for (int i = 0; i <= os::ParamCount(); ++i)
            savedArgs_.push_back(os::ParamStr(i));
        for (const char* var : kFolderVars) {
            // Kept as an optional, so that a variable that was unset can be told from one that was
            // set to an empty text when the destructor restores it.
            savedEnv_[var] = os::GetEnv(var);
            os::UnsetEnv(var);
        }
        savedLogs_ = GetLogDirectory();
        savedRootLogs_ = GetRootLogDirectory();
        savedUnc_ = os::UncMountRoot();
        // A share path is looked up below this folder: \\mainpc\station\afspath.ini becomes
        // unc/mainpc/station/afspath.ini, which lets a test create or withhold a share with
        // ordinary files.
        os::SetUncMountRoot(root + "/unc");
        os::SetRegistryFolders(root + "/reg/user", root + "/reg/machine");
        // The resolved folders are process-wide. Without this reset AccessorsBeforeInitialisation
        // would read those of an earlier test instead of getting the error.
        FinalizeInstallFolders();
        SetTempDirBaseName("ATmp");
    }
    ~StationScope()
    {
        FinalizeInstallFolders();
        SetTempDirBaseName("");
        // The waiters installed by the tests capture local variables by reference, so they must
        // not stay installed once the test is over.
        SetNetworkWaiter(nullptr);
        os::SetCommandLine(savedArgs_);
        // The computer name may come from the -ThisComputerName switch, so it is worked out again
        // after the saved command line is back. In the other order it would be taken from the
        // test's switches.
        InitThisComputerName();
        for (const auto& [var, value] : savedEnv_) {
            if (value)
                os::SetEnv(var, *value);
            else
                os::UnsetEnv(var);
        }
        SetLogDirectory(savedLogs_, true);
        SetRootLogDirectory(savedRootLogs_, true);
        os::SetUncMountRoot(savedUnc_);
        os::SetRegistryFolders({}, {});
    }

    // The command line: the program followed by the switches.
    void Args(std::vector<std::string> args)
    {
        // Position 0 belongs to the program name; without it the first switch would be taken for
        // the program and not be seen as a switch. The parameter is a copy, so the caller's list
        // is unchanged.
        args.insert(args.begin(), "prog");
        os::SetCommandLine(args);
    }
    std::string Dir(const std::string& relative) const { return root + "/" + relative; }
    // The presence of afscfg.db is what marks a database folder in these tests, so an empty file
    // is enough.
    void MakeDb(const std::string& relative) const { WriteFile(relative + "/afscfg.db", ""); }
    void WriteFile(const std::string& relative, const std::string& utf8) const
    {
        const std::string path = Dir(relative);
        // A failed ASSERT returns from this helper and not from the calling test. The macro also
        // needs the enclosing function to return void.
        ASSERT_TRUE(os::ForceFolders(os::ExtractFileDir(path)));
        // The literals here are UTF-8 while the station's files use a single-byte encoding, so the
        // text is converted first. Written unchanged, SrvType=АЗС would not read back as the same
        // word.
        const std::string bytes = rtl::codec::FromUtf8(utf8);
        const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }

    const std::string root;

private:
    std::vector<std::string> savedArgs_;
    std::map<std::string, std::optional<std::string>> savedEnv_;
    std::string savedLogs_;
    std::string savedRootLogs_;
    std::string savedUnc_;
};

// The marker keeps a missing variable distinct from an empty one, which value_or("") would merge.
std::string EnvOr(const char* name)
{
    return os::GetEnv(name).value_or("<unset>");
}

// Turns a start that ends the program into a comparable text. Exceptions of unrelated types pass
// through and fail the test, and a normal return yields a marker that matches no expected message.
std::string Halted(const std::function<void()>& call)
{
    try {
        call();
    } catch (const EInstallFolderError& e) {
        return e.Message();
    }
    return "<no halt>";
}

TEST(InstallFolders, AccessorsBeforeInitialisation)
{
    StationScope s("install_uninitialised");
    // Each accessor must throw rather than hand out an empty path, which a caller could join with
    // a file name and so address the wrong place.
    const std::function<std::string()> accessors[] = {RudPath, RudDataDir, RudDbDir, RudTempDir};
    for (const auto& accessor : accessors) {
        try {
            accessor();
            ADD_FAILURE() << "no error";
        } catch (const rtl::Exception& e) {
            EXPECT_STREQ(e.what(), "RudPath is not initialized yet");
        }
    }
}

TEST(InstallFolders, StationFolderWithoutInstallationFile)
{
    // Paths are relative because the scope, and with it the root, does not exist yet when the
    // table is built; Dir adds the root later. Expected folders carry their final slash.
    struct Case {
        const char* name;
        std::vector<std::string> dbFolders;  // folders holding afscfg.db
        std::string appDir;                  // the program's folder
        std::string rud, data, db;
        bool valid;
    };
    // The database decides which folder is the station. With the program in st/bin and the
    // database in st/db the search goes one level up to st/. In the last row nothing is found, yet
    // the folders are still set, to the program's own folder.
    const Case cases[] = {
        {"db next to the program", {"st/db"}, "st", "st/", "st/", "st/db/", true},
        {"data subfolder holds the database", {"st/data/db"}, "st", "st/", "st/data/", "st/data/db/", true},
        {"program in a subfolder of the station", {"st/db"}, "st/bin", "st/", "st/", "st/db/", true},
        {"nothing found: the program's folder", {}, "st/bin", "st/bin/", "st/bin/", "st/bin/db/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StationScope s("install_no_ini");
        for (const std::string& db : c.dbFolders)
            s.MakeDb(db);
        ASSERT_TRUE(os::ForceFolders(s.Dir(c.appDir)));
        s.Args({"-AppDir", s.Dir(c.appDir)});
        // The first argument chooses what a folder without afscfg.db does: true ends the start
        // with an error, false just returns false. The second, when true, suppresses the export of
        // the NR_ variables, so false is needed for the checks below.
        EXPECT_EQ(InitRudPath(false, false), c.valid);
        EXPECT_EQ(RudPath(), s.Dir(c.rud));
        EXPECT_EQ(RudDataDir(), s.Dir(c.data));
        EXPECT_EQ(RudDbDir(), s.Dir(c.db));
        EXPECT_EQ(IsDbDirValid(), c.valid);
        EXPECT_EQ(EnvOr("NR_DATA_DIR"), s.Dir(c.data));
        EXPECT_EQ(EnvOr("NR_DB_DIR"), s.Dir(c.db));
        EXPECT_TRUE(LocalRudPathIniContent().empty());
    }
}

TEST(InstallFolders, InstallationFileAndTheMainComputersFile)
{
    StationScope s("install_ini");
    // Neither search rule, db or data/db below the station, reaches station/base/db. Finding it
    // proves that dbpath was read from the main computer's file.
    s.MakeDb("station/base/db");
    s.WriteFile("prog/afspath.ini", "RudPath=" + s.Dir("station") + "\r\nSrvType=АЗС\r\n");
    // The two files spell the station folder differently, one without a final separator and one
    // with a backslash. They must still count as the same folder, and RudPath must end in a single
    // slash.
    s.WriteFile("station/afspath.ini", "RudPath=" + s.Dir("station") + "\\\r\nDataDir=" + s.Dir("station/base") +
                                           "\r\ndbpath=" + s.Dir("station/base/db") + "\r\n");
    s.Args({"-AppDir", s.Dir("prog")});
    EXPECT_TRUE(InitRudPath(true, false));
    EXPECT_EQ(RudPath(), s.Dir("station/"));
    EXPECT_EQ(RudDataDir(), s.Dir("station/base/"));
    EXPECT_EQ(RudDbDir(), s.Dir("station/base/db/"));
    EXPECT_EQ(IniLinesValue(LocalRudPathIniContent(), "srvtype"), "АЗС");
    EXPECT_EQ(MainRudPathIniContent().size(), 3u);
}

// The key of the top-up codes is a setting of the installation: the main
// computer's file wins over this computer's; a value of another length
// leaves the built-in key, logged without the value.
TEST(InstallFolders, TheTopUpKeyIsAnInstallationSetting)
{
    // The local and main fields hold whole lines with their line ends, appended to otherwise
    // complete files, so an empty field means the setting is absent.
    struct Case {
        const char* name;
        const char* local;  // prog/afspath.ini's TopUpKey line
        const char* main;   // station/afspath.ini's
        std::string key;
    } cases[] = {
        {"no setting: the built-in key", "", "", std::string(kBuiltInTopUpKey)},
        {"the main computer's file", "TopUpKey=11111111\r\n", "TopUpKey= K3y-2026 \r\n", "K3y-2026"},
        {"this computer's file", "TopUpKey=11111111\r\n", "", "11111111"},
        {"too short: the built-in key", "", "TopUpKey=short\r\n", std::string(kBuiltInTopUpKey)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StationScope s("install_keys");
        s.MakeDb("station/db");
        s.WriteFile("prog/afspath.ini", "RudPath=" + s.Dir("station") + "\r\n" + c.local);
        s.WriteFile("station/afspath.ini", "RudPath=" + s.Dir("station") + "\r\ndbpath=" + s.Dir("station/db") +
                                               "\r\n" + c.main);
        s.Args({"-AppDir", s.Dir("prog")});
        // Must come before ApplyTopUpKeySetting, which works on the contents of the installation
        // files that this call loads.
        ASSERT_TRUE(InitRudPath(true, true));
        std::vector<std::string> logged;
        // The hook refers to logged, which lives for one iteration, so the previous hook is put
        // back directly after the call under test.
        LogLineHook before = SetOnLogLine([&](const std::string& line) { logged.push_back(line); });
        ApplyTopUpKeySetting();
        SetOnLogLine(before);
        // The accepted keys are 8 characters long. " K3y-2026 " qualifies because the surrounding
        // blanks are removed before the length is checked, while "short" has 5 characters and
        // falls back.
        EXPECT_EQ(TopUpKey(), c.key);
        for (const std::string& line : logged)
            EXPECT_EQ(line.find("short"), std::string::npos) << "the value is not logged: " << line;
        // The key is process-wide and StationScope does not save it. Left changed, it would hide a
        // failure in the next case that expects the built-in key.
        SetTopUpKey(kBuiltInTopUpKey);
    }
}

// Texts of the name=value files as a hand edit or a damaged disk leaves
// them: the lines they split into and the value a name finds.
TEST(InstallFolders, MalformedNameValueLines)
{
    // The bytes are a std::string because of the row with a NUL: a plain literal would end there.
    // Its explicit length 12 counts the line feed, and the resulting line has 11 bytes.
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
        std::string rudPath;  // IniLinesValue(lines, "RudPath")
    };
    // A line ends at a line feed, and one carriage return directly before it is dropped. A final
    // line feed does not open another line, so "\n\r\n\n" gives three empty lines and not four.
    // The name runs up to the first equals sign, and an unknown name gives an empty value.
    const Case cases[] = {
        {"CR LF lines", "RudPath=C:\\st\r\nLogin=x\r\n", {"RudPath=C:\\st", "Login=x"}, "C:\\st"},
        {"last line without its end", "A=1\nRudPath=p", {"A=1", "RudPath=p"}, "p"},
        {"lone CR is inside a line", "A=1\rRudPath=p\n", {"A=1\rRudPath=p"}, ""},
        {"empty lines kept", "\n\r\n\n", {"", "", ""}, ""},
        {"name ignores case, the first wins", "rudpath=a\nRUDPATH=b\n", {"rudpath=a", "RUDPATH=b"}, "a"},
        {"blank before the name is another name", " RudPath=a\n", {" RudPath=a"}, ""},
        {"no equals sign", "RudPath\n", {"RudPath"}, ""},
        {"equals sign in the value", "RudPath=a=b\n", {"RudPath=a=b"}, "a=b"},
        {"1251 text", "RudPath=\xC0\xC7\xD1\n", {"RudPath=АЗС"}, "АЗС"},
        {"byte 0x98 kept as its own code", "RudPath=a\x98\n", {"RudPath=a\u0098"}, "a\u0098"},
        {"NUL inside a line", std::string("RudPath=a\0b\n", 12), {std::string("RudPath=a\0b", 11)},
         std::string("a\0b", 3)},
        {"empty file", "", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines = SplitIniLines(c.bytes);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(IniLinesValue(lines, "RudPath"), c.rudPath);
    }
}

// An installation file past the size such a file can have is read as none,
// before its bytes are held: the start stops naming the file.
TEST(InstallFolders, OversizedInstallationFileIsNotRead)
{
    // The limit is inclusive, so the two rows sit directly on either side of it.
    struct Case {
        const char* name;
        std::int64_t size;
        bool read;
    };
    const Case cases[] = {
        {"largest file read", kIniLinesFileMaxBytes, true},
        {"one byte more is not", kIniLinesFileMaxBytes + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StationScope s("install_oversized");
        s.MakeDb("prog/db");
        std::string text = "RudPath=" + s.Dir("prog") + "\r\nSrvType=RUD\r\n";
        // Pads the text to the exact size, whatever the length of the root path. The filler
        // follows the last line end and has no equals sign, so it forms one long extra line that
        // does not disturb the SrvType lookup.
        text.resize(static_cast<std::size_t>(c.size), ';');
        s.WriteFile("prog/afspath.ini", text);
        s.Args({"-AppDir", s.Dir("prog")});
        if (c.read) {
            InitRudPath(false, true);
            EXPECT_EQ(IniLinesValue(LocalRudPathIniContent(), "SrvType"), "RUD");
        } else {
            try {
                InitRudPath(false, true);
                ADD_FAILURE() << "read";
            } catch (const rtl::Exception& e) {
                // Checks just that the message contains the file's path, since someone has to find
                // the file to act on it; the rest of the wording is left open.
                EXPECT_NE(std::string(e.what()).find(s.Dir("prog/afspath.ini")), std::string::npos) << e.what();
            }
        }
    }
}

TEST(InstallFolders, MainComputerCheckEndsTheProgram)
{
    struct Case {
        const char* name;
        // An optional, because a missing file and an existing file without a station folder lead
        // to different messages.
        std::optional<std::string> mainFile;  // station/afspath.ini, none when absent
        std::string expected;                 // with {S} for the station folder, {O} for the other
    };
    const Case cases[] = {
        {"main file names another folder", "RudPath={O}\r\n",
         "Неправильно установлен путь к ПО Нирт.\r\nПуть, установленный на главном компьютере ({O}/) не совпадает "
         "с путем, установленным на этом компьютере ({S}/)."},
        {"main file without a station folder", "DataDir=x\r\n",
         "На основном компьютере не установлен путь к ПО Нирт. Запустите программу установки пути к ПО"},
        {"main file missing", std::nullopt, "Не найден файл {S}/afspath.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StationScope s("install_mismatch");
        // Used for the file's content as well as for the expected message. The search restarts at
        // the beginning after each replacement, so the loop ends only because the inserted folders
        // do not contain a placeholder themselves.
        auto fill = [&](std::string text) {
            for (auto [key, value] : {std::pair{std::string("{S}"), s.Dir("station")},
                                      std::pair{std::string("{O}"), s.Dir("other")}}) {
                for (size_t at; (at = text.find(key)) != std::string::npos;)
                    text.replace(at, key.size(), value);
            }
            return text;
        };
        ASSERT_TRUE(os::ForceFolders(s.Dir("station")));
        // No afscfg.db exists anywhere in this tree. InitRudPath is called with false for the
        // database check, so the halt must come from comparing the two files.
        s.WriteFile("prog/afspath.ini", "RudPath=" + s.Dir("station") + "\r\n");
        if (c.mainFile)
            s.WriteFile("station/afspath.ini", fill(*c.mainFile));
        s.Args({"-AppDir", s.Dir("prog")});
        EXPECT_EQ(Halted([] { InitRudPath(false, true); }), fill(c.expected));
    }
}

TEST(InstallFolders, UnreachableShareWaitsThenEnds)
{
    // The switch counts in seconds and the waiter in milliseconds: -nwwt 12 must arrive as 12000,
    // and the default of 300 s as 300000.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::int64_t expectedLimitMs;
    };
    const Case cases[] = {
        {"default 300 s", {}, 300000},
        {"nwwt switch", {"-nwwt", "12"}, 12000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StationScope s("install_share_wait");
        s.WriteFile("prog/afspath.ini", "RudPath=\\\\mainpc\\station\\\r\n");
        std::vector<std::string> args = {"-AppDir", s.Dir("prog")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        s.Args(args);
        std::string shownText;
        std::int64_t shownLimit = -1;
        int checks = 0;
        // Stands in for the waiting window and returns at once, so the test does not really wait.
        // It adds 1 for a share that is not ready and 100 for one that is, so a total of 1 proves
        // a single wait with a single failed check.
        SetNetworkWaiter([&](const std::string& text, const std::function<bool()>& ready, std::int64_t limitMs) {
            shownText = text;
            shownLimit = limitMs;
            checks += ready() ? 100 : 1;
        });
        // The message shows the share path as configured and not the local folder it is mapped to,
        // because that is what the user can recognise.
        EXPECT_EQ(Halted([] { InitRudPath(false, true); }), "Не найден файл \\\\mainpc\\station\\afspath.ini");
        EXPECT_EQ(shownText, "Ожидание активации сети...");
        EXPECT_EQ(shownLimit, c.expectedLimitMs);
        EXPECT_EQ(checks, 1);
    }
}

TEST(InstallFolders, ShareThatComesUpDuringTheWait)
{
    StationScope s("install_share_up");
    s.WriteFile("prog/afspath.ini", "RudPath=\\\\mainpc\\station\\\r\n");
    s.Args({"-AppDir", s.Dir("prog"), "-ThisComputerName", RealThisComputerName()});
    SetNetworkWaiter([&](const std::string&, const std::function<bool()>& ready, std::int64_t) {
        // The same predicate must change its answer within one wait. Had the first miss been
        // remembered, the file created next would go unnoticed and the start would end with an
        // error.
        EXPECT_FALSE(ready());
        // The administrator's mount appears.
        s.WriteFile("unc/mainpc/station/afspath.ini", "RudPath=\\\\mainpc\\station\\\r\n");
        EXPECT_TRUE(ready());
    });
    InitRudPath(false, true);
    // The station keeps its share spelling even though the file was read through the local mount,
    // and the main computer's name comes from the host part of that path.
    EXPECT_EQ(RudPath(), "\\\\mainpc\\station\\");
    EXPECT_EQ(GetMainComputerName(), "mainpc");
}

TEST(InstallFolders, EnvironmentOverridesAndSwitches)
{
    // The env values are folder names below the test root and become absolute before they are set.
    // The logs columns have no final slash because the comparisons strip it.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;  // relative folders
        std::string data, db, logsRoot, logs;
    };
    // The folders depend on each other. A moved data folder takes the database and logs along, so
    // d1 gives d1/db/ and d1/logs, while NR_DB_DIR moves the database alone. The logs root moves
    // the logs folder unless NR_LOGS_FOLDER names it, as the row with all four shows with lr and
    // lf.
    const Case cases[] = {
        {"defaults", {}, {}, "st/", "st/db/", "st/logs", "st/logs"},
        {"NR_DATA_DIR", {}, {{"NR_DATA_DIR", "d1"}}, "d1/", "d1/db/", "d1/logs", "d1/logs"},
        {"NR_DB_DIR", {}, {{"NR_DB_DIR", "dbx"}}, "st/", "dbx/", "st/logs", "st/logs"},
        {"NR_LOGS_ROOT_FOLDER", {}, {{"NR_LOGS_ROOT_FOLDER", "lr"}}, "st/", "st/db/", "lr", "lr"},
        {"NR_LOGS_FOLDER", {}, {{"NR_LOGS_FOLDER", "lf"}}, "st/", "st/db/", "st/logs", "lf"},
        {"all four",
         {},
         {{"NR_DATA_DIR", "d1"}, {"NR_DB_DIR", "dbx"}, {"NR_LOGS_ROOT_FOLDER", "lr"}, {"NR_LOGS_FOLDER", "lf"}},
         "d1/", "dbx/", "lr", "lf"},
        {"switches beat the environment",
         {"-DataDir", "{S}/d2", "-DbDir", "{S}/db2", "-LogsDir", "{S}/lr2"},
         {{"NR_DATA_DIR", "d1"}, {"NR_DB_DIR", "dbx"}, {"NR_LOGS_ROOT_FOLDER", "lr"}},
         "d2/", "db2/", "lr2", "lr2"},
        {"iev ignores the environment",
         {"-iev"},
         {{"NR_DATA_DIR", "d1"}, {"NR_DB_DIR", "dbx"}, {"NR_LOGS_ROOT_FOLDER", "lr"}, {"NR_LOGS_FOLDER", "lf"}},
         "st/", "st/db/", "st/logs", "st/logs"},
        {"instance 2 ignores the environment", {"-2"}, {{"NR_DATA_DIR", "d1"}}, "st/", "st/db/", "st/logs", "st/logs"},
        {"DontIgnoreEnvVars keeps it for instance 2",
         {"-2", "-DontIgnoreEnvVars"},
         {{"NR_DATA_DIR", "d1"}},
         "d1/", "d1/db/", "d1/logs", "d1/logs"},
        {"dbp names the database folder", {"/dbp:base"}, {}, "st/", "st/base/", "st/logs", "st/logs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StationScope s("install_env");
        ASSERT_TRUE(os::ForceFolders(s.Dir("st")));
        // Giving the computer's real name keeps the logs directly in the logs folder. A differing
        // name would add a subfolder, as LogsFolderForAuxAndOtherComputers shows with KASSA7.
        std::vector<std::string> args = {"-AppDir", s.Dir("st"), "-ThisComputerName", RealThisComputerName()};
        for (std::string a : c.args) {
            // Replaces the placeholder only at the start of an argument. Dropping its 3 characters
            // turns {S}/d2 into the root followed by /d2, and the switches themselves pass
            // unchanged.
            if (a.rfind("{S}", 0) == 0)
                a = s.root + a.substr(3);
            args.push_back(a);
        }
        s.Args(args);
        // Set after the scope has cleared these variables and before InitRudPath reads them;
        // either other order would lose the override.
        for (const auto& [var, folder] : c.env)
            os::SetEnv(var, s.Dir(folder));
        InitRudPath(false, false);
        EXPECT_EQ(RudDataDir(), s.Dir(c.data));
        EXPECT_EQ(RudDbDir(), s.Dir(c.db));
        EXPECT_EQ(os::ExcludeTrailingSlash(GetRootLogDirectory()), s.Dir(c.logsRoot));
        EXPECT_EQ(os::ExcludeTrailingSlash(GetLogDirectory()), s.Dir(c.logs));
        EXPECT_TRUE(os::DirExists(s.Dir(c.logs)));
        // The resolved folders are exported for the programs started later.
        EXPECT_EQ(EnvOr("NR_DATA_DIR"), s.Dir(c.data));
        EXPECT_EQ(EnvOr("NR_DB_DIR"), s.Dir(c.db));
        EXPECT_EQ(os::ExcludeTrailingSlash(EnvOr("NR_LOGS_FOLDER")), s.Dir(c.logs));
        EXPECT_EQ(os::ExcludeTrailingSlash(EnvOr("NR_LOGS_ROOT_FOLDER")), s.Dir(c.logsRoot));
    }
}

// The constructor of StationScope has unset all the variables, so a value found afterwards can
// only have been exported by InitRudPath.
TEST(InstallFolders, NoEnvExportLeavesTheEnvironment)
{
    StationScope s("install_no_export");
    ASSERT_TRUE(os::ForceFolders(s.Dir("st")));
    s.Args({"-AppDir", s.Dir("st")});
    InitRudPath(false, true);
    for (const char* var : kFolderVars) {
        SCOPED_TRACE(var);
        EXPECT_EQ(EnvOr(var), "<unset>");
    }
}

TEST(InstallFolders, LogsFolderForAuxAndOtherComputers)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string expected;  // {S} the test folder, {C} this computer's name as the programs use it
    };
    const std::string real = RealThisComputerName();
    // A computer gets a subfolder of its own where the logs may be shared: on another computer's
    // share, or when its name was changed by the switch. With -aux, aws comes before it, giving
    // logs/aws/{C} on a share but plain logs/aws on a local root.
    const Case cases[] = {
        {"aux with a share of another computer", {"-aux", "-LogsDir", "\\\\other\\logs"}, "\\\\other\\logs/aws/{C}"},
        {"share of another computer", {"-LogsDir", "\\\\other\\logs"}, "\\\\other\\logs/{C}"},
        {"aux, local root", {"-aux", "-ThisComputerName", real}, "{S}/st/logs/aws"},
        {"computer name set by the switch", {"-ThisComputerName", "KASSA7"}, "{S}/st/logs/KASSA7"},
        {"this computer's share is its local folder", {"-LogsDir", "\\\\" + real + "\\shared", "-ThisComputerName", real},
         "{S}/unc/" + real + "/shared"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StationScope s("install_logs");
        ASSERT_TRUE(os::ForceFolders(s.Dir("st")));
        // Lets the share \\<this computer>\shared of the last row resolve to an existing folder,
        // so that the row tests the translation to the local path.
        ASSERT_TRUE(os::ForceFolders(s.Dir("unc/" + real + "/shared")));
        std::vector<std::string> args = {"-AppDir", s.Dir("st")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        s.Args(args);
        InitRudPath(false, true);
        std::string expected = c.expected;
        // Filled in after InitRudPath because ThisComputerName depends on the switches of this
        // case. Computed earlier, {C} could hold the name of the previous case.
        for (auto [key, value] : {std::pair{std::string("{S}"), s.root}, std::pair{std::string("{C}"), ThisComputerName()}})
            for (size_t at; (at = expected.find(key)) != std::string::npos;)
                expected.replace(at, key.size(), value);
        EXPECT_EQ(os::ExcludeTrailingSlash(GetLogDirectory()), expected);
        EXPECT_TRUE(os::DirExists(expected));
    }
}

TEST(InstallFolders, TemporaryFolders)
{
    const std::string real = RealThisComputerName();
    struct Case {
        const char* name;
        std::string baseName;
        std::vector<std::string> args;
        std::string expected;  // below <data>/tmp/
    };
    // The name is built in order: the base name, an "a" for aux, then the instance number, so ATmp
    // with -aux and -1 gives ATmpa_1. A workstation name or suffix becomes a subfolder, and the
    // suffix also removes the instance part: -1 with mine gives ATmp/mine. Separators and parent
    // steps in these values are dropped, so "..\\.." leaves nothing to append.
    const Case cases[] = {
        {"forecourt", "ATmp", {}, "ATmp"},
        {"config", "CTmp", {}, "CTmp"},
        {"instance 1", "CTmp", {"-1"}, "CTmp_1"},
        {"instance 2", "CTmp", {"-2"}, "CTmp_2"},
        {"SharedBDE is instance 2", "ATmp", {"SharedBDE"}, "ATmp_2"},
        {"aux", "ATmp", {"-aux"}, "ATmpa"},
        {"aux instance 1", "ATmp", {"-aux", "-1"}, "ATmpa_1"},
        {"workstation name", "ATmp", {"-wsname", "KASSA2"}, "ATmp/KASSA2"},
        {"suffix replaces the rest", "ATmp", {"-1", "-tmp_dir_suffix", "mine"}, "ATmp/mine"},
        {"workstation name cannot climb out", "ATmp", {"-wsname", "../../victim"}, "ATmp/victim"},
        {"suffix cannot climb out", "ATmp", {"-tmp_dir_suffix", "..\\.."}, "ATmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StationScope s("install_temp");
        // Must follow the scope, whose constructor sets ATmp, and precede InitRudPath, which
        // derives the folder from this name.
        SetTempDirBaseName(c.baseName);
        ASSERT_TRUE(os::ForceFolders(s.Dir("st")));
        std::vector<std::string> args = {"-AppDir", s.Dir("st"), "-ThisComputerName", real};
        args.insert(args.end(), c.args.begin(), c.args.end());
        s.Args(args);
        // A file left by an earlier run.
        s.WriteFile("st/tmp/" + c.expected + "/old.tmp", "x");
        s.WriteFile("st/keep.txt", "x");
        InitRudPath(false, false);
        const std::string expected = s.Dir("st/tmp/" + c.expected + "/");
        EXPECT_EQ(RudTempDir(), expected);
        EXPECT_EQ(EnvOr("NR_TMP_DIR"), expected);
        EXPECT_TRUE(os::DirExists(expected));
        // The start empties the temporary folder. This is why a name that leads out of tmp would
        // be harmful: files elsewhere would be deleted, which keep.txt guards against.
        EXPECT_FALSE(os::FileExists(expected + "old.tmp"));
        EXPECT_TRUE(os::FileExists(s.Dir("st/keep.txt")));
    }
}

TEST(InstallFolders, TemporaryFolderMadeAgainWhenMissing)
{
    StationScope s("install_temp_again");
    ASSERT_TRUE(os::ForceFolders(s.Dir("st")));
    s.Args({"-AppDir", s.Dir("st"), "-ThisComputerName", RealThisComputerName()});
    InitRudPath(false, true);
    EXPECT_EQ(EnvOr("NR_TMP_DIR"), "<unset>");
    // The accessor does more than return a text: it also makes sure that the folder exists. It
    // does not depend on NR_TMP_DIR, which was not exported here.
    const std::string dir = RudTempDir();
    EXPECT_EQ(dir, s.Dir("st/tmp/ATmp/"));
    // Removes the folder behind the program's back. The next call must return the same path and
    // create the folder again, so callers can write to it without checking.
    ASSERT_TRUE(os::RemoveTree(dir));
    EXPECT_EQ(RudTempDir(), dir);
    EXPECT_TRUE(os::DirExists(dir));
}

TEST(InstallFolders, DatabaseFolderChecks)
{
    StationScope s("install_checkdb");
    // The folder exists but holds no afscfg.db, which is enough to make it invalid. The same state
    // is tried with both values of the first argument: true halts, false returns false.
    ASSERT_TRUE(os::ForceFolders(s.Dir("st/db")));
    s.Args({"-AppDir", s.Dir("st")});
    EXPECT_EQ(Halted([] { InitRudPath(true, true); }),
              "Ошибка при инициализации: Неправильный каталог базы данных: " + s.Dir("st/db/"));
    EXPECT_FALSE(InitRudPath(false, true));
    s.MakeDb("st/db");
    // Initialises again without a reset in between, so the result of the earlier failed start must
    // not be kept.
    EXPECT_TRUE(InitRudPath(true, true));
    EXPECT_NO_THROW(EnsureDbIsWritable());
    // Starts at a value that is neither success nor an errno, so the 0 expected below must really
    // have been written by the call.
    int code = -1;
    EXPECT_TRUE(DirectoryIsWritable(s.Dir("st/db"), code));
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(DirectoryIsWritable(s.Dir("st/none"), code));
    EXPECT_EQ(code, ENOENT);
    // The probe leaves nothing behind.
    EXPECT_EQ(os::ListFolder(s.Dir("st/db"), "wt-*").size(), 0u);
    // The argument is the station folder and not the database folder. For st/db the check would
    // look for a db or data/db inside it and find neither.
    EXPECT_TRUE(IsValidRudPath(s.Dir("st")));
    EXPECT_FALSE(IsValidRudPath(s.Dir("st/db")));
}

TEST(InstallFolders, WhereAfscfgLiesBelowTheStationFolder)
{
    // The same rule for the start-up's folders and for a folder a tool is
    // given: data/db inside the station when it holds afscfg.db, else db.
    StationScope s("install_rud_db_dir");
    s.MakeDb("classic/db");
    s.MakeDb("demo/data/db");
    s.MakeDb("both/db");
    s.MakeDb("both/data/db");
    // This data/db exists but lacks afscfg.db, so the rule falls back to none/db/ even though that
    // folder does not exist. The file decides, not the folder.
    ASSERT_TRUE(os::ForceFolders(s.Dir("none/data/db")));
    struct Case {
        const char* folder;
        std::string dbDir;
        bool valid;
    };
    const Case cases[] = {
        {"classic", s.Dir("classic/db/"), true},
        {"demo", s.Dir("demo/data/db/"), true},
        {"both", s.Dir("both/data/db/"), true},
        {"none", s.Dir("none/db/"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(RudPathDbDir(s.Dir(c.folder)), c.dbDir);
        EXPECT_EQ(IsValidRudPath(s.Dir(c.folder)), c.valid);
        // Without afscfg.db InitRudPath would return false and the ASSERT below would stop the
        // remaining cases.
        if (!c.valid)
            continue;
        s.Args({"-AppDir", s.Dir(c.folder), "-ThisComputerName", RealThisComputerName()});
        ASSERT_TRUE(InitRudPath(false, true));
        EXPECT_EQ(RudDbDir(), c.dbDir) << "what the programs open";
    }
}

TEST(InstallFolders, WhatADbPathMayBe)
{
    // The file field is filled when the database lies on this computer and stays empty for another
    // host, whose files cannot be checked from here. An empty file together with taken set is
    // therefore a valid result and not an error.
    struct Case {
        const char* text;
        bool taken;
        std::string file;  // of this computer
        bool portGiven;
    };
    const Case cases[] = {
        {"/st/data/db/trade.fdb", true, "/st/data/db/trade.fdb", false},
        {"  /st/trade.fdb  ", true, "/st/trade.fdb", false},
        {"localhost:/st/trade.fdb", true, "/st/trade.fdb", false},
        {"LOCALHOST/3066:/st/trade.fdb", true, "/st/trade.fdb", true},
        {"127.0.0.1:/st/trade.fdb", true, "/st/trade.fdb", false},
        {"kassa1:/st/trade.fdb", true, "/st/trade.fdb", false},
        {"office:/var/db/shop.fdb", true, "", false},
        {"office/3051:shop", true, "", true},
        {"", false, "", false},
        {"trade.fdb", false, "", false},
        {"./db/trade.fdb", false, "", false},
        {"localhost:trade.fdb", false, "", false},
        {":/st/trade.fdb", false, "", false},
        {"office:", false, "", false},
        {"\\\\kassa1\\/st/trade.fdb", true, "/st/trade.fdb", false},
        {"\\\\office\\/var/db/shop.fdb", true, "", false},
        {"\\\\office\\share\\shop.fdb", false, "", false},
        {"\\\\office", false, "", false},
        {"//kassa1/st/trade.fdb", false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto target = ParseFirebirdDbPath(c.text, "KASSA1");
        // An ASSERT, because target is dereferenced below; going on after a mismatch would access
        // an empty optional.
        ASSERT_EQ(target.has_value(), c.taken);
        // Both functions judge the same text and must agree: the refusal is empty exactly in the
        // rows where ParseFirebirdDbPath returns a target.
        const std::string refusal = FirebirdDbPathRefusal("/st/trade.ini", c.text, "KASSA1");
        if (!c.taken) {
            EXPECT_EQ(refusal, "В файле настроек /st/trade.ini путь к БД Firebird должен быть полным путём к файлу "
                               "этого компьютера: " + rtl::text::Trim(c.text));
            continue;
        }
        EXPECT_EQ(refusal, "");
        EXPECT_EQ(target->file, c.file);
        EXPECT_EQ(target->portGiven, c.portGiven);
    }
}

TEST(InstallFolders, FirebirdSettingsFile)
{
    struct Case {
        const char* name;
        std::optional<std::string> content;
        bool mustExist;
        std::string expected;  // "!" + message for an error; {F} the file
    };
    // DBPath is found with or without a [Main] heading. A missing file is an error or an empty
    // result depending on mustExist. The \\kassa1\/st/trade.fdb form is accepted but returned as
    // kassa1:/st/trade.fdb, so callers receive a single notation.
    const Case cases[] = {
        {"path given", "[Main]\r\nDBPath=server:/data/station.fdb\r\n", true, "server:/data/station.fdb"},
        {"key in any case", "dbpath=/x.fdb\r\n", false, "/x.fdb"},
        {"empty path", "[Main]\r\nDBPath=\r\n", true,
         "!В файле настроек {F} не задан путь к БД firebird\r\nВоспользуйтесь утилитой dbsetup"},
        {"missing file, must exist", std::nullopt, true, "!Файл настроек {F} не найден"},
        {"missing file, may be missing", std::nullopt, false, ""},
        {"the NetBEUI form, as the client attaches to it", "DBPath=\\\\kassa1\\/st/trade.fdb\r\n", true,
         "kassa1:/st/trade.fdb"},
        {"a path the programs would take from the current folder", "DBPath=db/trade.fdb\r\n", true,
         "!В файле настроек {F} путь к БД Firebird должен быть полным путём к файлу этого компьютера: db/trade.fdb"
         "\r\nВоспользуйтесь утилитой dbsetup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StationScope s("install_trade");
        s.MakeDb("st/db");
        s.Args({"-AppDir", s.Dir("st")});
        if (c.content)
            s.WriteFile("st/trade.ini", *c.content);
        InitRudPath(false, true);
        const std::string file = s.Dir("st/trade.ini");
        EXPECT_EQ(FirebirdParamsIniFileName(), file);
        EXPECT_EQ(FirebirdParamsIniExists(), c.content.has_value());
        std::string expected = c.expected;
        // One replacement is enough because each expected text names the file at most once; 3 is
        // the length of the placeholder.
        if (size_t at = expected.find("{F}"); at != std::string::npos)
            expected.replace(at, 3, file);
        std::string got;
        try {
            got = GetFirebirdDBParams(c.mustExist);
        } catch (const rtl::Exception& e) {
            got = "!" + e.Message();
        }
        EXPECT_EQ(got, expected);
    }
    StationScope s("install_trade_switch");
    // The switch replaces the whole file name, not just its folder. Neither the file nor its
    // folder is created here, so the name must be returned without checking that it exists.
    s.Args({"-AppDir", s.Dir("st"), "-ini", s.Dir("elsewhere/trade.ini")});
    ASSERT_TRUE(os::ForceFolders(s.Dir("st")));
    InitRudPath(false, true);
    EXPECT_EQ(FirebirdParamsIniFileName(), s.Dir("elsewhere/trade.ini"));
}

// Builds the stored form of a credential step by step, without using EncryptWNetStr, so that the
// tests have something independent to compare that function with.
std::string EncryptForTest(const std::string& keyText, const std::string& plain)
{
    std::string bytes = rtl::codec::FromUtf8(plain);
    // Pads with zero bytes to the next multiple of 8 and adds at least one, which marks the end of
    // the text: 7 bytes become 8, but 8 become 16. An empty text still gives one full block.
    bytes.resize((bytes.size() / 8 + 1) * 8, '\0');
    // One cipher object serves all the blocks because chaining feeds each encrypted block into the
    // next. A new object per block would give a wrong result from the second block on.
    TGostCipherCBC cipher;
    cipher.SetKey(keyText);
    std::string hex;
    char block[8];
    for (size_t i = 0; i < bytes.size(); i += 8) {
        cipher.EncryptBlock(bytes.data() + i, block);
        for (char b : block) {
            static const char* digits = "0123456789ABCDEF";
            // The cast matters where char is signed: a byte such as 0xAB would be negative and
            // index before the start of digits. As unsigned it gives A and then B.
            hex += digits[static_cast<unsigned char>(b) >> 4];
            hex += digits[static_cast<unsigned char>(b) & 15];
        }
    }
    return hex;
}

TEST(InstallFolders, StoredCredentials)
{
    StationScope s("install_credentials");
    // Opened after the scope has redirected the registry folders, so the key text lands below the
    // test root and not in the machine's own settings.
    os::TRegistry reg(os::RegRoot::LocalMachine);
    ASSERT_TRUE(reg.OpenKey("Software\\Nirtek Systems\\Paths", true));
    reg.WriteString("CredentialKeyText", "test key text");
    struct Case {
        const char* name;
        std::string hex;
        std::string expected;  // "!" + error text
    };
    // The input must be whole blocks of 8 bytes, or 16 digits each. 14 digits and 17 digits fail
    // on length, while the row with ZZ has the right length and fails on its characters. An empty
    // input is no error and gives an empty text.
    const Case cases[] = {
        {"user name", EncryptForTest("test key text", "оператор"), "оператор"},
        {"exactly one block", EncryptForTest("test key text", "1234567"), "1234567"},
        {"two blocks", EncryptForTest("test key text", "пароль-длинный"), "пароль-длинный"},
        {"7 bytes", "00112233445566", "!invalid input length"},
        {"odd digit count", "0011223344556677A", "!invalid input length"},
        {"not hex", "00112233445566ZZ", "!invalid hex text"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string got;
        try {
            got = DecryptWNetStr(c.hex);
        } catch (const EDecryptError& e) {
            got = "!" + e.Message();
        }
        EXPECT_EQ(got, c.expected);
    }
    // A stored credential that cannot be read ends the program.
    s.WriteFile("prog/afspath.ini", "RudPath=\\\\mainpc\\station\\\r\nLogin=0011\r\nPwd=\r\n");
    // Login=0011 is just 2 bytes and cannot be decrypted. The user sees a message about the share,
    // name and password instead of the decryption error, because those are what can be corrected.
    s.Args({"-AppDir", s.Dir("prog")});
    EXPECT_EQ(Halted([] { InitRudPath(false, true); }),
              "Неверные параметры подключения к \\\\mainpc\\station\\\r\nПроверьте имя пользователя и пароль.");
}

TEST(InstallFolders, StoringCredentials)
{
    StationScope s("install_store_credentials");
    os::TRegistry reg(os::RegRoot::LocalMachine);
    ASSERT_TRUE(reg.OpenKey("Software\\Nirtek Systems\\Paths", true));
    reg.WriteString("CredentialKeyText", "test key text");
    // The lengths surround the block size: 7 characters fill a block together with the end mark, 8
    // need a second block, 14 also take two, and an empty text takes one.
    const char* texts[] = {"оператор", "1234567", "12345678", "пароль-длинный", ""};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const std::string stored = EncryptWNetStr(text);
        // The round trip alone would still pass if encryption and decryption changed together.
        // Comparing with the fixed form catches a change that would make credentials stored
        // earlier unreadable.
        EXPECT_EQ(stored, EncryptForTest("test key text", text)) << "the form every reader knows";
        EXPECT_EQ(DecryptWNetStr(stored), text);
    }
}

TEST(InstallFolders, SettingNameValueLines)
{
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        const char* key;
        const char* value;
        std::vector<std::string> expected;
    };
    // An existing line keeps its place and the spelling of its name, and just the text after the
    // equals sign changes. An empty value leaves "Login=" in place instead of removing the line.
    const Case cases[] = {
        {"replaces the value, keeps the others", {"A=1", "DBPath=old", "B=2"}, "DBPath", "srv:/db.fdb",
         {"A=1", "DBPath=srv:/db.fdb", "B=2"}},
        {"name ignores case and keeps its spelling", {"dbpath=old"}, "DBPath", "x", {"dbpath=x"}},
        {"only the first of two lines", {"K=1", "K=2"}, "K", "3", {"K=3", "K=2"}},
        {"added at the end", {"# comment", ""}, "RudPath", "/st/", {"# comment", "", "RudPath=/st/"}},
        {"empty value", {"Login=ABCD"}, "Login", "", {"Login="}},
        {"a value with an equals sign", {}, "Pwd", "a=b", {"Pwd=a=b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = c.lines;
        SetIniLinesValue(lines, c.key, c.value);
        EXPECT_EQ(lines, c.expected);
        // Holds with duplicate names too, because setting and reading both use the first match:
        // after K=3 the leftover K=2 is not seen.
        EXPECT_EQ(IniLinesValue(lines, c.key), c.value);
    }
}

TEST(InstallFolders, WritingNameValueFiles)
{
    StationScope s("install_write_lines");
    const std::string file = s.Dir("trade.ini");
    // The third argument is the mode for the file, and the last one decides whether a file that is
    // being replaced keeps its own mode instead.
    WriteIniLinesFile(file, {"DBPath=сервер:/db.fdb", "User=SYSDBA"}, 0600, true);
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadIniLinesFile(file, lines));
    // The Cyrillic host name shows that writing and reading convert the text in opposite
    // directions and lose nothing.
    EXPECT_EQ(lines, (std::vector<std::string>{"DBPath=сервер:/db.fdb", "User=SYSDBA"}));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask removes the file type bits that st_mode also carries, leaving the permission bits
    // to compare.
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "a new file gets the mode";
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    WriteIniLinesFile(file, {"DBPath=x"}, 0600, true);
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "keepMode keeps the replaced file's mode";
    WriteIniLinesFile(file, {"DBPath=x"}, 0640, false);
    // Widens the mode by hand so that the next write has something to narrow; otherwise 0640 would
    // be found even if the mode had been ignored.
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    WriteIniLinesFile(file, {"DBPath=y"}, 0640, false);
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "without keepMode the mode is narrowed";
    EXPECT_FALSE(ReadIniLinesFile(s.Dir("missing.ini"), lines));
    // The vector still held the two lines read earlier. A failed read must clear it, or a caller
    // ignoring the result would work with another file's settings.
    EXPECT_TRUE(lines.empty());
    // Missing parent folders are not created; the failure is reported as an exception and not
    // through a return value.
    EXPECT_THROW(WriteIniLinesFile(s.Dir("no/such/folder/a.ini"), {"A=1"}, 0600, false), rtl::Exception);
}

TEST(InstallFolders, MainComputerName)
{
    const std::string real = RealThisComputerName();
    struct Case {
        const char* name;
        std::string rud;  // afspath.ini's RudPath, empty for a local station
        std::vector<std::string> args;
        std::string expected;
    };
    // On a local station -mcn counts only together with -aux. On a share the host part is the
    // default and -mcn replaces it, unless -main is given, which makes the program keep mainpc.
    const Case cases[] = {
        {"local station", "", {"-mcn", "BOSS"}, real},
        {"local station, aux takes mcn", "", {"-aux", "-mcn", "BOSS"}, "BOSS"},
        {"share of another computer", "\\\\mainpc\\st\\", {}, "mainpc"},
        {"share of another computer, mcn", "\\\\mainpc\\st\\", {"-mcn", "BOSS"}, "BOSS"},
        {"main keeps the share's computer", "\\\\mainpc\\st\\", {"-main", "-mcn", "BOSS"}, "mainpc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StationScope s("install_main_computer");
        std::vector<std::string> args = {"-AppDir", s.Dir("prog"), "-ThisComputerName", real, "-DontIgnoreEnvVars"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ASSERT_TRUE(os::ForceFolders(s.Dir("prog")));
        // Without an installation file the program's own folder becomes the station, which is the
        // local case of the table.
        if (!c.rud.empty()) {
            s.WriteFile("prog/afspath.ini", "RudPath=" + c.rud + "\r\n");
            // The share's copy names the same station, so the check against the main computer
            // passes and the start does not have to wait for the network.
            s.WriteFile("unc/mainpc/st/afspath.ini", "RudPath=" + c.rud + "\r\n");
        }
        s.Args(args);
        InitRudPath(false, true);
        EXPECT_EQ(GetMainComputerName(), c.expected);
    }
}

}  // namespace
}  // namespace core
