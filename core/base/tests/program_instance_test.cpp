// Program instance and process globals. The instance mutex is tried by
// forked children, so a second copy is a real second process; the start-up
// check that ends a second copy runs as a death test. The rest are tables:
// mutex names, the test-build warning, parameters of the notifications.
#include "core/base/system/program_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/system/base_paths.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/touch_dialogs.h"
#include "core/base/system/version_info.h"
#include "platform/os/command_line.h"
#include "platform/os/environment.h"
#include "platform/os/folders.h"

namespace {

// Leftovers of an earlier run are removed, so no old lock or marker file can decide a test. Mode
// 0700 is needed because the instance mutex refuses a lock folder that others may write to.
// Failures throw, which stops the test before it works in a wrong place.
std::string FreshFolder(const std::string& name)
{
    const char* base = std::getenv("NR_TEST_TMP");
    if (!base || !*base)
        throw std::runtime_error("NR_TEST_TMP is not set");
    const std::string dir = std::string(base) + "/program_instance/" + name;
    os::RemoveTree(dir);
    if (!os::ForceFolders(dir) || chmod(dir.c_str(), 0700) != 0)
        throw std::runtime_error("cannot create " + dir);
    return dir;
}

// The exit code of body run in a forked child (-1 when it did not exit).
int InChild(const std::function<int()>& body)
{
    // The child ends with _exit, so it neither goes on with the remaining tests nor flushes output
    // buffers copied from the parent. An exit status carries only eight bits, so the body should
    // return 0 to 255; -1 then stays distinct as the failure answer.
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// 1 when a copy started now with this mutex name would find another copy.
int SecondCopyFinds(const std::string& name)
{
    // The child builds its own mutex object, so it has no remembered answer from the parent and
    // must really try the lock. Whatever it takes ends with the process. Callers compare with
    // exactly 0 or 1, because a failed child yields -1, which would pass as true.
    return InChild([&] {
        core::TInstanceMutex mux([&] { return name; });
        return mux.Open() ? 1 : 0;
    });
}

// Lock files go to a folder named after the running test, so neither another test nor a running
// copy of the program can hold the same lock.
class InstanceMutexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        savedXdg = os::GetEnv("XDG_RUNTIME_DIR");
        os::SetEnv("XDG_RUNTIME_DIR", folder);
    }
    void TearDown() override
    {
        // The optional keeps an unset variable apart from an empty one, so the environment is put
        // back exactly as it was.
        if (savedXdg)
            os::SetEnv("XDG_RUNTIME_DIR", *savedXdg);
        else
            os::UnsetEnv("XDG_RUNTIME_DIR");
        // A workstation switch left on the command line would change the mutex name computed by
        // later tests.
        os::SetCommandLine({"core_base_tests"});
    }
    std::string folder;
    std::optional<std::string> savedXdg;
};

// ---- Mutex names ----

TEST(MuxName, BuiltFromFolderWorkstationAndComputer)
{
    // The folder's separators become vertical bars and the file name follows, so "C:\AZS\" starts
    // the name as "C:|AZS|". A workstation name is appended after a dash, then the computer name,
    // but the latter only when it differs from the real one by more than letter case.
    struct Row {
        const char* name;
        const char* folder;
        const char* file;
        const char* ws;
        const char* thisComputer;
        const char* realComputer;
        const char* expected;
    } rows[] = {
        {"Windows folder of the example", "C:\\AZS\\", "NiRtFORECOURT.mux", "", "AZS1", "AZS1",
         "C:|AZS|NiRtFORECOURT.mux"},
        {"our folder", "/opt/azs/", "NiRtFORECOURT.mux", "", "azs1", "azs1", "|opt|azs|NiRtFORECOURT.mux"},
        {"warehouse program", "/opt/azs/", "NrSkladar.mux", "", "azs1", "azs1", "|opt|azs|NrSkladar.mux"},
        {"workstation name", "/opt/azs/", "NiRtFORECOURT.mux", "KASSA2", "azs1", "azs1",
         "|opt|azs|NiRtFORECOURT.mux-KASSA2"},
        {"computer name override", "/opt/azs/", "NiRtFORECOURT.mux", "", "KASSA", "azs1",
         "|opt|azs|NiRtFORECOURT.mux-KASSA"},
        {"override differing only in case", "/opt/azs/", "NiRtFORECOURT.mux", "", "AZS1", "azs1",
         "|opt|azs|NiRtFORECOURT.mux"},
        {"both", "/opt/azs/", "NiRtFORECOURT.mux", "K2", "ПК", "azs1", "|opt|azs|NiRtFORECOURT.mux-K2-ПК"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(core::MakeMuxName(row.folder, row.file, row.ws, row.thisComputer, row.realComputer), row.expected);
    }
}

TEST_F(InstanceMutexTest, ProcessNameFollowsTheCommandLine)
{
    // Passing the real computer name twice leaves out the computer part, so the base ends with the
    // file name and the suffixes below can be checked on their own.
    const std::string base = core::MakeMuxName(core::GetApplicationDirectory(), core::kForecourtMuxFile, "",
                                                core::RealThisComputerName(), core::RealThisComputerName());
    os::SetCommandLine({"forecourt"});
    // Run with the plain command line in place, so the computer name in use matches the one the
    // base was built from.
    core::InitThisComputerName();
    EXPECT_EQ(core::MuxName(), base);
    os::SetCommandLine({"forecourt", "-wsname", "KASSA2"});
    EXPECT_EQ(core::MuxName(), base + "-KASSA2");
    // The slash and colon spelling works like the dash with a separate word, and in any letter
    // case. The name is recomputed from the current command line, not kept from the previous call.
    os::SetCommandLine({"forecourt", "/WSNAME:../../x"});
    EXPECT_EQ(core::MuxName(), base + "-../../x");  // the lock layer escapes it
    os::SetCommandLine({"forecourt"});
}

// ---- Two copies ----

TEST_F(InstanceMutexTest, SecondCopyFromTheSameFolderFindsTheFirst)
{
    // The parent must hold the lock before any child is forked, and it keeps it through both
    // checks because the object lives to the end of the test.
    const std::string name = core::MakeMuxName("/opt/azs/", core::kForecourtMuxFile, "", "a", "a");
    core::TInstanceMutex first([&] { return name; });
    ASSERT_FALSE(first.Open()) << first.ErrorText();
    EXPECT_TRUE(first.Holds());
    EXPECT_EQ(SecondCopyFinds(name), 1);
    // The configurator uses the same file name, so it is shut out too.
    EXPECT_EQ(SecondCopyFinds(core::MakeMuxName("/opt/azs/", "NiRtFORECOURT.mux", "", "b", "b")), 1);
}

// Each child differs from the held name in just one part: folder, workstation, then program file.
// A 0 for each shows that every part alone is enough to separate two copies.
TEST_F(InstanceMutexTest, CopiesOfOtherFoldersOrWorkstationsRunSideBySide)
{
    const std::string name = core::MakeMuxName("/opt/azs/", core::kForecourtMuxFile, "", "a", "a");
    core::TInstanceMutex first([&] { return name; });
    ASSERT_FALSE(first.Open());
    EXPECT_EQ(SecondCopyFinds(core::MakeMuxName("/opt/azs2/", core::kForecourtMuxFile, "", "a", "a")), 0);
    EXPECT_EQ(SecondCopyFinds(core::MakeMuxName("/opt/azs/", core::kForecourtMuxFile, "KASSA2", "a", "a")), 0);
    EXPECT_EQ(SecondCopyFinds(core::MakeMuxName("/opt/azs/", core::kSkladarMuxFile, "", "a", "a")), 0);
}

// Open returns whether another copy was found, so false is the good answer. Two openings need two
// closings: after the first the count is 1 and a child is still shut out, after the second it is 0
// and the child gets the lock.
TEST_F(InstanceMutexTest, OpeningsAreCountedBeforeTheMutexCloses)
{
    const std::string name = "|opt|azs|NiRtFORECOURT.mux";
    core::TInstanceMutex mux([&] { return name; });
    EXPECT_FALSE(mux.Open());
    EXPECT_FALSE(mux.Open());  // the remembered answer
    EXPECT_EQ(mux.OpenCount(), 2);
    mux.Close();
    EXPECT_EQ(SecondCopyFinds(name), 1);  // still held
    mux.Close();
    EXPECT_EQ(mux.OpenCount(), 0);
    EXPECT_EQ(SecondCopyFinds(name), 0);
    mux.Close();  // one too many stays at 0
    EXPECT_EQ(mux.OpenCount(), 0);
}

TEST_F(InstanceMutexTest, SecondCopyRemembersItsAnswer)
{
    const std::string name = "remember.mux";
    core::TInstanceMutex first([&] { return name; });
    ASSERT_FALSE(first.Open());
    const int code = InChild([&] {
        core::TInstanceMutex second([&] { return name; });
        const bool a = second.Open();
        const bool b = second.Open();
        // Three answers are packed into one exit code: 1 for the first call, 2 for the second and
        // 4 for holding the lock. The expected 3 means both calls reported another copy and the
        // lock was never held.
        return (a ? 1 : 0) + (b ? 2 : 0) + (second.Holds() ? 4 : 0);
    });
    EXPECT_EQ(code, 3);
}

TEST_F(InstanceMutexTest, LockThatCannotBeTakenCountsAsAnotherCopy)
{
    // A lock folder others may write to could be used to fake or steal the
    // lock: refuse to run rather than run unguarded.
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    // Open gives the same true as for a real second copy; the error text is what tells the two
    // cases apart. The child below meets the same folder and is refused in the same way.
    core::TInstanceMutex mux([] { return std::string("open-folder.mux"); });
    EXPECT_TRUE(mux.Open());
    EXPECT_FALSE(mux.Holds());
    EXPECT_NE(mux.ErrorText(), "");
    EXPECT_EQ(SecondCopyFinds("open-folder.mux"), 1);
    chmod(folder.c_str(), 0700);
}

TEST_F(InstanceMutexTest, StartUpCheckEndsASecondCopyWithCode1)
{
    // The death test's child is the second copy of this very program: same
    // folder, same command line, so the same mutex name.
    core::TInstanceMutex first([] { return core::MuxName(); });
    ASSERT_FALSE(first.Open()) << first.ErrorText();
    // The forked copy shows its error through this service, on its stderr.
    struct ToStderr : core::IDialogService {
        int ShowMessage(const core::TMessageDialogRequest& r) override
        {
            std::fprintf(stderr, "[%s] %s\n", r.caption.c_str(), r.message.c_str());
            return 1;
        }
        bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
        bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    } toStderr;
    // Installed before the death test because the forked child inherits the service in use at that
    // moment. It is a local object, so the previous service must be back before this function
    // returns.
    core::IDialogService* previous = core::SetDialogService(&toStderr);
    ::testing::FLAGS_gtest_death_test_style = "fast";  // fork here: the lock above stays held
    EXPECT_EXIT(core::ExitIfAlreadyRunning(), ::testing::ExitedWithCode(1),
                "\\[Ошибка\\] Работает Конфигуратор Нирт АЗС или программа запущена повторно, выход\\.");
    core::SetDialogService(previous);
    // Released before the next child starts, otherwise that child would find this copy and exit
    // with 1. The 7 it returns instead cannot be mistaken for that exit or for an ordinary 0.
    first.Close();
    // With the first copy gone the check lets the program run.
    EXPECT_EQ(InChild([] {
                  core::ExitIfAlreadyRunning();
                  return 7;
              }),
              7);
}

// ---- Test-build warning ----

TEST(DebugVersionWarning, ShownForTestBuildsOnly)
{
    // Either the debug or the pre-release flag makes a test build; another flag such as 0x20 alone
    // does not. Missing version information also counts as a test build, and the text then leaves
    // out the number.
    struct Row {
        const char* name;
        core::TAppVersionFacts facts;
        const char* expected;
    } rows[] = {
        {"release build", {true, "3.1.0.7", 0}, ""},
        {"debug flag", {true, "3.1.0.7", core::kFileFlagDebug},
         "Тестовая версия 3.1.0.7\r\nИспользовать только в тестовых и ознакомительных целях"},
        {"pre-release flag", {true, "3.2", core::kFileFlagPreRelease},
         "Тестовая версия 3.2\r\nИспользовать только в тестовых и ознакомительных целях"},
        {"other flags only", {true, "3.2", 0x20}, ""},
        {"no version information", {false, "", 0},
         "Тестовая версия\r\nИспользовать только в тестовых и ознакомительных целях"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(core::DebugVersionWarning(row.facts), row.expected);
    }
}

// Keeps warnings as "caption: text" in order of arrival and answers the other dialogs with
// nothing.
struct WarnRecorder : core::ITouchDialogs {
    std::vector<std::string> warnings;
    void WWarn(const std::string& text, const std::string& caption) override
    {
        warnings.push_back(caption + ": " + text);
    }
    void ShowBigError(const std::string&, const std::string&) override {}
    bool InputPassword(const std::string&, const std::string&, std::string&) override { return false; }
};

// Three calls but one warning: the first is silenced by its second argument, the last has no test
// flag, and only the middle one reaches the box.
TEST(DebugVersionWarning, GoesThroughTheTouchWarningBoxUnlessDebugged)
{
    WarnRecorder touch;
    core::ITouchDialogs* previous = core::SetTouchDialogs(&touch);
    core::CheckDebugAppVersion({true, "1.0", core::kFileFlagDebug}, true);
    EXPECT_TRUE(touch.warnings.empty());
    core::CheckDebugAppVersion({true, "1.0", core::kFileFlagDebug}, false);
    core::CheckDebugAppVersion({true, "1.0", 0}, false);
    // The earlier dialogs go back before the first assertion that can end the test, so a failure
    // cannot leave the process pointing at a dead local object.
    core::SetTouchDialogs(previous);
    ASSERT_EQ(touch.warnings.size(), 1u);
    EXPECT_EQ(touch.warnings[0],
              "Предупреждение: Тестовая версия 1.0\r\nИспользовать только в тестовых и ознакомительных целях");
}

// ---- Checksum ----

TEST(ModuleChecksum, ProgramInformationText)
{
    // The checksum itself is the version information's (tested there); the
    // event log's record shows it as eight upper-case hexadecimal digits.
    EXPECT_EQ(core::ProgramInfoText("3.1.0.7", 0x0ABCDEF1u), "Версия программы: 3.1.0.7, crc: 0ABCDEF1");
    // A small checksum is padded: 0xFF shows as 000000FF.
    EXPECT_EQ(core::ProgramInfoText("2.0", 0xFFu), "Версия программы: 2.0, crc: 000000FF");
}

TEST(ModuleChecksum, BuildStampOfTheProgramFile)
{
    // The splash windows' build line: day and month of two digits, the hour
    // without a leading zero, the checksum in lower-case hexadecimal.
    EXPECT_EQ(core::BuildStampText(rtl::EncodeDateTime(2026, 3, 4, 9, 5, 7, 0), 123456, 0xBEEF),
              "от 04.03.2026 9:05:07 (размер файла: 123456, crc: beef)");
    // A size of 5000000000 does not fit in 32 bits, so this row fails if the file size is narrowed
    // anywhere on the way.
    EXPECT_EQ(core::BuildStampText(rtl::EncodeDateTime(2025, 12, 31, 23, 59, 0, 0), 5000000000ull, 0xFFFFFFFFu),
              "от 31.12.2025 23:59:00 (размер файла: 5000000000, crc: ffffffff)");
    struct stat st {};
    ASSERT_EQ(stat(core::MainAppFileName().c_str(), &st), 0);
    const std::string stamp = core::ProgramBuildStampText();
    EXPECT_EQ(stamp.rfind("от ", 0), 0u) << stamp;
    // The expected tail is built from the size that stat reports and the module's own checksum, so
    // the test holds for any build of the program. The date is not compared, only the word before
    // it.
    char tail[80];
    std::snprintf(tail, sizeof tail, "(размер файла: %lld, crc: %x)", static_cast<long long>(st.st_size),
                  core::ModuleCrc32());
    EXPECT_NE(stamp.find(tail), std::string::npos) << stamp;
}

// ---- Developers' computers ----

TEST(DevMachine, MarkerFileAndForeignAddresses)
{
    // The marker counts by its existence alone: the same path gives false before the file is made
    // and true once an empty one is there.
    const std::string dir = FreshFolder("dev");
    const std::string marker = dir + "/NIRT.ini";
    EXPECT_FALSE(core::IsDevMachine(marker));
    std::ofstream(marker) << "";
    EXPECT_TRUE(core::IsDevMachine(marker));

    struct Row {
        const char* address;
        bool foreign;
    } rows[] = {
        {"localhost", false},    {"LOCALHOST:3050", false}, {"192.168.1.5", false},
        {"127.0.0.1", false},    {"10.0.0.7", true},        {"office.example.ru", true},
        {"", false},             {"  ", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(core::IsForeignOfficeAddress(row.address), row.foreign);
    }

    // Notes each question and returns whatever answer the test has set, so one object can play
    // both the refusal and the consent.
    struct Answering : core::IDialogService {
        int answer = 1;
        std::vector<std::string> asked;
        int ShowMessage(const core::TMessageDialogRequest& r) override
        {
            asked.push_back(r.caption + ": " + r.message);
            return answer;
        }
        bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
        bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    } dialogs;
    core::IDialogService* previous = core::SetDialogService(&dialogs);
    std::string address = "10.0.0.7";
    // Answer 2 declines and leaves the address alone; answer 1 consents, and the address is
    // cleared in the caller's own string.
    dialogs.answer = 2;
    EXPECT_FALSE(core::OfferToEraseForeignOfficeAddress(address, marker));
    EXPECT_EQ(address, "10.0.0.7");
    dialogs.answer = 1;
    EXPECT_TRUE(core::OfferToEraseForeignOfficeAddress(address, marker));
    EXPECT_EQ(address, "");
    address = "192.168.0.1";
    EXPECT_FALSE(core::OfferToEraseForeignOfficeAddress(address, marker));
    address = "10.0.0.7";
    EXPECT_FALSE(core::OfferToEraseForeignOfficeAddress(address, dir + "/none.ini"));
    core::SetDialogService(previous);
    // Four calls asked only two questions. The 192.168 address is not foreign and the last marker
    // file does not exist, so both calls returned false without a dialog.
    ASSERT_EQ(dialogs.asked.size(), 2u);
    EXPECT_EQ(dialogs.asked[0],
              "Подтвердите: В настройках соединения АЗС с офисом найден чужой IP адрес! Стереть его?");
}

// ---- Notifications ----

TEST(Notifications, ParameterCarriesStateAndErrorCode)
{
    // The lowest byte is the state and the next one the error: 0x0401 splits into state 1 and
    // error 4. Anything above these two bytes is dropped, so 0xFFFF0303 gives 3 and 3.
    struct Row {
        const char* name;
        std::uintptr_t param;
        std::uint8_t state;
        std::uint8_t error;
    } rows[] = {
        {"mains normal, no error", 0x0004, 4, 0},
        {"battery, port failed", 0x0202, 2, 2},
        {"device error, read failed", 0x0401, 1, 4},
        {"higher bytes ignored", 0xFFFF0303, 3, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // No row expects 0xEE, so an error output left unwritten shows up as a mismatch.
        std::uint8_t error = 0xEE;
        EXPECT_EQ(core::SplitMsgParam(row.param, error), row.state);
        EXPECT_EQ(error, row.error);
    }
    // States and errors travel as bare numbers in the parameter, so reordering these enumerations
    // would change what receivers read.
    EXPECT_EQ(static_cast<int>(core::TPowerState::OnDischargedBattery), 3);
    EXPECT_EQ(static_cast<int>(core::TTemperatureState::DeviceError), 4);
    EXPECT_EQ(static_cast<int>(core::TMonitorError::NoLink), 3);
}

TEST(Notifications, RegisteredNumbersAreStablePerName)
{
    const core::TNotifyMessages& m = core::NotifyMessages();
    // Windows gives registered messages numbers from 0xC000 up, and the replacement keeps to that
    // range so they stay clear of fixed message numbers.
    EXPECT_GE(m.power, 0xC000u);
    EXPECT_NE(m.power, m.iButton);
    EXPECT_NE(m.iButton, m.temperature);
    // Names match in any letter case, and registering a known name returns its existing number
    // instead of a new one.
    EXPECT_EQ(core::RegisterWindowMessage("wm_nr_power_notify"), m.power);
    EXPECT_EQ(core::RegisterWindowMessage("WM_NR_TEMPERATURE_NOTIFY"), m.temperature);
    const std::uint32_t other = core::RegisterWindowMessage("WM_TEST_OTHER");
    EXPECT_NE(other, m.power);
    EXPECT_EQ(core::RegisterWindowMessage("WM_TEST_OTHER"), other);
}

// ---- Final free and memory manager ----

struct Tracked {
    explicit Tracked(std::vector<int>& log, int id) : log(log), id(id) {}
    ~Tracked() { log.push_back(id); }
    std::vector<int>& log;
    int id;
};

TEST(FinalFree, ObjectsAreFreedInRegistrationOrder)
{
    // The list of objects is shared by the process; emptying it first makes the count below start
    // at 0.
    core::FreeFinalObjects();  // whatever earlier tests left
    std::vector<int> freed;
    core::RegisterFinalFree(new Tracked(freed, 1));
    // Null pointers are accepted but not kept: six pointers are handed over in this test and the
    // count comes to 4.
    core::RegisterFinalFree(static_cast<Tracked*>(nullptr));
    core::RegisterFinalFreeList(new Tracked(freed, 2), static_cast<Tracked*>(nullptr), new Tracked(freed, 3));
    core::RegisterFinalFree(new Tracked(freed, 4));
    EXPECT_EQ(core::FinalFreeCount(), 4u);
    EXPECT_TRUE(freed.empty());
    core::FreeFinalObjects();
    // Freeing runs first in, first out, the reverse of how C++ destroys locals, so an object
    // registered early is gone before the later ones are destroyed.
    EXPECT_EQ(freed, std::vector<int>({1, 2, 3, 4}));
    EXPECT_EQ(core::FinalFreeCount(), 0u);
}

TEST(MemoryManager, PluginsGetTheProgramHeap)
{
    // Zero-initialised, so any function the call does not fill in stays null and is caught by the
    // assertion below.
    TNrMemoryManager mm{};
    GetDelphiMemoryManager(&mm);
    ASSERT_TRUE(mm.GetMem && mm.FreeMem && mm.ReallocMem);
    auto* p = static_cast<char*>(mm.GetMem(16));
    ASSERT_NE(p, nullptr);
    std::fill(p, p + 16, 'x');
    // Growing may move the block, so the old pointer is replaced at once. Index 15 is the last of
    // the original 16 bytes, which checks that the whole content came along.
    p = static_cast<char*>(mm.ReallocMem(p, 4096));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[15], 'x');
    // The block goes back through the same table that allocated it, and 0 is the answer for
    // success.
    EXPECT_EQ(mm.FreeMem(p), 0);
}

}  // namespace
