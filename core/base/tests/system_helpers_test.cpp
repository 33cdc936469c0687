/*
 * Tests helpers for desktop state, long operations, system errors, thread checks, text, object
 * lists and shell detection. The desktop helpers go through one process-wide service pointer: the
 * fixture points it at a fake before each test and clears it afterwards, while the headless tests
 * work without one. The fake both supplies the answers and records the calls, so a test sets its
 * fields, calls the helper and then reads the logs. Shell detection reads the registry, so its
 * test moves the registry folders to a folder of its own and resets them at the end.
 */
#include "core/base/system/system_helpers.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <thread>

#include "core/base/system/registry_paths.h"
#include "platform/os/identity.h"
#include "platform/os/last_error.h"
#include "platform/os/process.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace {

namespace su = core::sysutil;

// Public fields are the script: a test sets what the desktop answers, and beeps and cursor changes
// are kept in call order. By default it is inactive, with idle time unknown (-1) and no key down.
class FakeDesktop : public su::DesktopServices {
public:
    bool active = false;
    std::int64_t idleMs = -1;
    std::set<int> keysDown;
    std::vector<std::pair<int, int>> beeps;
    std::vector<std::string> cursorLog;

    bool IsAppActive() override { return active; }
    std::int64_t IdleMillis() override { return idleMs; }
    bool IsKeyDown(int vk) override { return keysDown.count(vk) != 0; }
    void Beep(int hz, int ms) override { beeps.emplace_back(hz, ms); }
    int ShowBusyCursor() override
    {
        // The token is returned so that its way back can be seen: "restore 41" in the log shows
        // that DoLongOp handed over the very value it got here.
        cursorLog.push_back("busy");
        return 41;
    }
    void RestoreCursor(int token) override { cursorLog.push_back("restore " + std::to_string(token)); }
};

// The service is registered by pointer, so TearDown clears it before the fake, a member of the
// fixture, is destroyed.
class SystemHelpers : public ::testing::Test {
protected:
    void SetUp() override { su::SetDesktopServices(&desktop_); }
    void TearDown() override { su::SetDesktopServices(nullptr); }
    FakeDesktop desktop_;
};

TEST_F(SystemHelpers, DesktopAnswersComeFromTheRegisteredServices)
{
    desktop_.active = true;
    EXPECT_TRUE(su::IsAppActive());
    // Idle time is cut down to whole seconds: 999 ms gives 0 and 61999 ms gives 61. The unknown
    // value -1 reads as 0, not as a negative time.
    struct Row {
        const char* name;
        std::int64_t ms;
        std::int64_t seconds;
    } rows[] = {{"unknown", -1, 0}, {"under a second", 999, 0}, {"whole seconds", 61999, 61}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        desktop_.idleMs = r.ms;
        EXPECT_EQ(su::IdleSeconds(), r.seconds);
    }
    su::SpeakerBeep(880, 120);
    ASSERT_EQ(desktop_.beeps.size(), 1u);
    EXPECT_EQ(desktop_.beeps[0], std::make_pair(880, 120));
}

TEST_F(SystemHelpers, GetShifts)
{
    // Each modifier adds its own bit, so all three together give 7, and a key that is no modifier
    // adds nothing.
    struct Row {
        const char* name;
        std::set<int> keys;
        int shifts;
    } rows[] = {
        {"nothing", {}, 0},
        {"shift", {su::kVkShift}, su::kShift},
        {"alt", {su::kVkMenu}, su::kAlt},
        {"ctrl", {su::kVkControl}, su::kCtrl},
        {"all three", {su::kVkShift, su::kVkMenu, su::kVkControl}, 7},
        {"other key", {0x41}, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        desktop_.keysDown = r.keys;
        EXPECT_EQ(su::GetShifts(), r.shifts);
    }
}

// The cursor must come back on both ways out. The second busy and restore pair belongs to the call
// that throws, and the exception still reaches the caller.
TEST_F(SystemHelpers, DoLongOpRestoresTheCursorAlsoOnException)
{
    int seen = 0;
    su::DoLongOp([](void* arg) { *static_cast<int*>(arg) = 5; }, &seen);
    EXPECT_EQ(seen, 5);
    EXPECT_THROW(su::DoLongOp([](void*) { throw std::runtime_error("fail"); }, nullptr), std::runtime_error);
    EXPECT_EQ(desktop_.cursorLog, (std::vector<std::string>{"busy", "restore 41", "busy", "restore 41"}));
}

// With no service registered the queries answer false or 0 and the beep does nothing, but a long
// operation must still run its callback.
TEST(SystemHelpersHeadless, WithoutADesktopNothingIsActiveOrDown)
{
    su::SetDesktopServices(nullptr);
    EXPECT_FALSE(su::IsAppActive());
    EXPECT_EQ(su::IdleSeconds(), 0);
    EXPECT_FALSE(su::IsKeyDown(su::kVkShift));
    EXPECT_EQ(su::GetShifts(), 0);
    su::SpeakerBeep(440, 10);
    bool ran = false;
    su::DoLongOp([](void* arg) { *static_cast<bool*>(arg) = true; }, &ran);
    EXPECT_TRUE(ran);
}

TEST(SystemHelpersHeadless, CheckOSCall)
{
    EXPECT_NO_THROW(su::CheckOSCall(true));
    // The error is set immediately before the check, because another system call in between could
    // overwrite it. ENOENT is 2, which is the code in the expected message.
    os::SetLastError(ENOENT);
    try {
        su::CheckOSCall(false);
        FAIL();
    } catch (const rtl::EOSError& e) {
        EXPECT_EQ(e.Code(), ENOENT);
        EXPECT_EQ(e.Message(), "System Error.  Code: 2.\n" + os::SysErrorMessage(ENOENT));
    }
}

TEST(SystemHelpersHeadless, EnsureInMainThread)
{
    EXPECT_NO_THROW(su::EnsureInMainThread());
    std::string message;
    // The exception is caught inside the worker, since one leaving a thread function ends the
    // program. The message is read only after join, so the two threads never touch it at once.
    std::thread worker([&] {
        try {
            su::EnsureInMainThread();
        } catch (const rtl::Exception& e) {
            message = e.Message();
        }
    });
    worker.join();
    EXPECT_EQ(message, "Must be in main thread");
}

// Wide text becomes UTF-8: the surrogate pair of one character turns into a single four-byte
// sequence, not two separate ones.
TEST(SystemHelpersHeadless, UserNameAndWideText)
{
    EXPECT_EQ(su::CurrentUserName(), os::CurrentUserName());
    EXPECT_FALSE(su::CurrentUserName().empty());
    EXPECT_EQ(su::SS(u"Смена №5"), "Смена №5");
    EXPECT_EQ(su::SS(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

// Logs its id when destroyed, preceded by the negative id if the list still holds it. A log with
// positive numbers only therefore proves that entries are removed before their objects are freed.
struct Tracked {
    Tracked(int id, std::vector<int>& log, std::vector<Tracked*>* list) : id(id), log(log), list(list) {}
    ~Tracked()
    {
        // The entry is gone from the list before the object is freed.
        for (Tracked* t : *list)
            if (t == this)
                log.push_back(-id);
        log.push_back(id);
    }
    int id;
    std::vector<int>& log;
    std::vector<Tracked*>* list;
};

// Objects go from the back, so 1, 2, 3 are logged as 3, 2, 1. The first helper empties the list
// but keeps it for reuse; the second also frees the list and sets the caller's pointer to null.
TEST(SystemHelpersHeadless, FreeListObjectsFreesLastFirst)
{
    std::vector<int> log;
    auto* list = new std::vector<Tracked*>;
    for (int i = 1; i <= 3; ++i)
        list->push_back(new Tracked(i, log, list));
    su::FreeListObjects(list);
    EXPECT_TRUE(list->empty());
    EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
    // This object's destructor walks the list, so the helper must free the objects before the list
    // itself.
    list->push_back(new Tracked(4, log, list));
    su::FreeListWithObjects(list);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(log.back(), 4);
    // A null list is accepted. The type is spelled out because it cannot be deduced from nullptr.
    su::FreeListObjects<Tracked>(nullptr);
}

TEST(SystemHelpersHeadless, IsShellProgram)
{
    const std::string dir = os::testing::FreshTestFolder("system_helpers_shell");
    os::SetRegistryFolders(dir + "/user", dir + "/machine");
    const std::string program = os::ExecutablePath();
    // Before the key exists the answer is plain false, not an error.
    EXPECT_FALSE(su::IsShellProgram());
    struct Row {
        const char* name;
        std::string value;
        bool shell;
    } rows[] = {
        {"exact path", program, true},
        {"quoted with blanks and arguments", "  \"  " + rtl::text::Upper(program) + "\" /kiosk ", true},
        {"another program", "/usr/bin/xterm", false},
        {"prefix of our path only", program.substr(0, program.size() - 1), false},
        {"empty", "", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        os::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", true));
        reg.WriteString("Shell", r.value);
        EXPECT_EQ(su::IsShellProgram(), r.shell);
    }
    os::SetRegistryFolders("", "");
}

}  // namespace
