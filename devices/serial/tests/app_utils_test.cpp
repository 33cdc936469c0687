/*
 * Checks the helpers mostly through tables of inputs and expected results, so a new case is
 * usually a new row. The dialogs, the power service and the system bus are process-wide pointers:
 * a test installs its own double, keeps the pointer it replaced and puts it back before the double
 * is gone. Calls that end the process run in a child inside EXPECT_EXIT and are judged by exit
 * code 1 and the text on stderr.
 */
#include "devices/serial/app_utils.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "core/base/runtime/touch_dialogs.h"
#include "devices/serial/tests/recording_kit.h"
#include "platform/os/power.h"
#include "platform/os/system_bus.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"

namespace serial {
namespace {

using testing::RecordingKit;

TEST(AppUtilsTest, BarcodesReuseTheCommonChecks)
{
    // The first twelve digits, weighted 1, 3, 1, 3 from the left, give 20 + 3 * 23 = 89, and 1 is
    // missing to the next ten. That makes 1 the check digit and the code ending in 2 wrong.
    EXPECT_TRUE(IsValidEANCode("4006381333931"));
    EXPECT_FALSE(IsValidEANCode("4006381333932"));
    EXPECT_EQ(BarCodeCheckSum("4006381333931", 12), '1');
    EXPECT_TRUE(BarCodeCheckSumValid("96385074"));
    // Twelve and fourteen digits are refused by length alone, before any check digit matters.
    EXPECT_FALSE(IsEANCodeLike("400638133393"));
    EXPECT_FALSE(IsEANCodeLike("40063813339310"));
    EXPECT_FALSE(IsValidEANCode("400638133393"));
}

TEST(AppUtilsTest, GtinOfEveryLength)
{
    struct Row {
        const char* text;
        bool valid;
    };
    // The weight 3 falls on the digit next to the check digit, so counting from the left a
    // 13-digit code starts with weight 1 and the other lengths with 3. Hence a 12-digit code with
    // a zero appended fails: its first twelve digits now sum to 68, which asks for a 2 at the end,
    // not a 0.
    const Row rows[] = {
        {"96385074", true},         // GTIN-8
        {"96385075", false},        // its check digit off by one
        {"036000291452", true},     // GTIN-12
        {"036000291453", false},
        {"4006381333931", true},    // GTIN-13
        {"10614141000415", true},   // GTIN-14
        {"10614141000416", false},
        {"0360002914520", false},   // 13 digits of another code
        {"1234567", false},         // no such length
        {"40063813339a1", false},   // not all digits
        {"", false},
    };
    for (const Row& r : rows) EXPECT_EQ(IsValidGTIN(r.text), r.valid) << r.text;
}

TEST(AppUtilsTest, IntListTable)
{
    struct Row {
        const char* name;
        std::string text;
        std::vector<std::int32_t> expected;
    };
    // A list is taken whole or not at all: one bad item also drops the good numbers before it. An
    // empty piece counts as bad between two separators but is accepted after the last one. Both
    // parsers must agree on each row.
    const std::vector<Row> rows = {
        {"both separators", "1;2,3", {1, 2, 3}},
        {"a bad item empties the list", "1;x;3", {}},
        {"trailing separator", "1,2,", {1, 2}},
        {"empty piece inside", "1;;3", {}},
        {"empty text", "", {}},
        {"negative", "-5;7", {-5, 7}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(StrToIntList(row.text), row.expected);
        EXPECT_EQ(ParseIntList(row.text), row.expected);
    }
}

TEST(AppUtilsTest, KeyboardLayoutTable)
{
    struct Row {
        char32_t in;
        bool toCyrillic;
        char32_t out;
    };
    // Characters are exchanged by their key: Q and Й share one. The result is upper case even when
    // the input already belongs to the wanted layout, as with ю and b, and a character with no
    // counterpart, such as 1, gives 0.
    const Row rows[] = {{U'q', true, U'Й'}, {U'Ф', false, U'A'}, {U'Й', false, U'Q'}, {U'1', true, 0},
                        {U'ё', false, U'`'}, {U'.', true, U'Ю'}, {U'ю', true, U'Ю'}, {U'b', false, U'B'}};
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<std::uint32_t>(row.in));
        EXPECT_EQ(CharInKeyboardLayout(row.in, row.toCyrillic), row.out);
    }
}

TEST(AppUtilsTest, NamesAndNumbers)
{
    struct Row {
        std::string in, out;
    };
    // Only full words after the surname are cut to initials. Text with initials already in it, or
    // with a number in place of a name, comes back as it was, apart from the outer blanks.
    const Row names[] = {{"Иванов Иван Иванович", "Иванов И. И."},
                         {"  Иванов  ", "Иванов"},
                         {"Иванов Иван", "Иванов И."},
                         {"Иванов И.И.", "Иванов И.И."},
                         {"Склад 2", "Склад 2"},
                         {"Петров Пётр П.", "Петров Пётр П."}};
    for (const Row& row : names) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(ShortFullName(row.in), row.out);
    }
    // After the prefix 2 the code 123 is filled with zeros to nine digits; the ten-digit code
    // follows the prefix 15 uncut.
    EXPECT_EQ(PrefixedCode(2, "123"), "2000000123");
    EXPECT_EQ(PrefixedCode(15, "1234567890"), "151234567890");
    // Quantities use a decimal comma, drop a zero fraction and round to three places, so 1.23456
    // becomes 1,235.
    EXPECT_EQ(QtyStr(1.5), "1,5");
    EXPECT_EQ(QtyStr(2.0), "2");
    EXPECT_EQ(QtyStr(1.23456), "1,235");
    // Only the digits are looked for, so the text around the amount may change without failing
    // this test.
    EXPECT_NE(AmountStr(12.5).find("12,50"), std::string::npos) << AmountStr(12.5);
}

TEST(AppUtilsTest, PasswordHash)
{
    // The hex digits are expected in upper case, which is why StoredPasswordForms has to make its
    // lower-case variant itself.
    EXPECT_EQ(EmptyPasswordHash(), "E3B2C5CD9BE92FA1984B0B6918EE88DB17C7F0CD1CFD3D4BF3F873A0200E62BC");
    EXPECT_EQ(HashPass("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
}

// Serves as the dialog service for as long as it lives and answers password prompts from a queue.
// The destructor restores the earlier service, so nested instances must end in reverse order of
// creation.
class ScriptedPasswords : public core::ITouchDialogs {
public:
    explicit ScriptedPasswords(std::deque<std::string> answers) : answers_(std::move(answers))
    {
        previous_ = core::SetTouchDialogs(this);
    }
    ~ScriptedPasswords() override { core::SetTouchDialogs(previous_); }
    void WWarn(const std::string&, const std::string&) override {}
    void ShowBigError(const std::string&, const std::string&) override {}
    bool InputPassword(const std::string& caption, const std::string&, std::string& password) override
    {
        captions.push_back(caption);
        // An exhausted queue acts as a cancel, so a caller that asks too often gets a refusal
        // instead of reading an empty deque. The cancel mark is not removed, so each later prompt
        // is cancelled too.
        if (answers_.empty() || answers_.front() == "<cancel>")
            return false;
        password = answers_.front();
        answers_.pop_front();
        return true;
    }
    std::vector<std::string> captions;

private:
    std::deque<std::string> answers_;
    core::ITouchDialogs* previous_;
};

TEST(AppUtilsTest, AskPasswordTable)
{
    const std::string hash = HashPass("secret");
    struct Row {
        const char* name;
        std::deque<std::string> answers;
        bool abortOnCancel;
        int tries;
        int result;  // 1 true, 0 false, -1 silent abort
        std::size_t errors;
    };
    // Each wrong answer shows one error box and a cancel shows none, so "x" followed by a cancel
    // counts one. With abortOnCancel set, running out of tries raises the silent abort just as a
    // cancel does.
    const std::vector<Row> rows = {
        {"right at once, typed with blanks", {"  secret "}, false, 3, 1, 0},
        {"right at the third try", {"a", "b", "secret"}, false, 3, 1, 2},
        {"three wrong answers", {"a", "b", "c"}, false, 3, 0, 3},
        {"three wrong answers, abort asked", {"a", "b", "c"}, true, 3, -1, 3},
        {"cancel", {"<cancel>"}, false, 3, 0, 0},
        {"cancel with abort", {"x", "<cancel>"}, true, 3, -1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingKit kit;
        ScriptedPasswords dialogs(row.answers);
        int result = -2;
        try {
            result = AskPassword("Ввод пароля", "Введите пароль администратора", hash, row.abortOnCancel, row.tries)
                         ? 1
                         : 0;
        } catch (const rtl::EAbort&) {
            // EAbort is turned into a number so that the aborting rows fit the same table as the
            // true and false ones.
            result = -1;
        }
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(kit.shown.size(), row.errors);
        for (const auto& box : kit.shown) {
            EXPECT_EQ(box.text, "Неправильный пароль.") << "the error helper closes the sentence";
            EXPECT_EQ(box.caption, "Ошибка");
        }
    }
}

TEST(AppUtilsTest, StoredPasswordForms)
{
    const std::string salted = SaltedHashPass("инвентарь");
    EXPECT_EQ(salted.substr(0, 3), "$1$");
    EXPECT_NE(salted, SaltedHashPass("инвентарь")) << "a fresh salt each time";
    std::string lowerPlain = HashPass("инвентарь");
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : lowerPlain) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The salted form is the mark $1$, the salt, another $ and the hash. A record lacking its salt
    // or its hash must be refused, even when the hash it carries is the plain hash of the typed
    // password. Unmarked records are compared as plain hashes in either letter case.
    struct Row {
        const char* name;
        std::string typed, stored;
        bool matches;
    } rows[] = {
        {"salted", "инвентарь", salted, true},
        {"salted, typed with blanks", " инвентарь  ", salted, true},
        {"salted, wrong password", "инвентар", salted, false},
        // The last digit changed (to another one whatever it was).
        {"salted, hash tampered", "инвентарь", salted.substr(0, salted.size() - 1) + (salted.back() == '0' ? "1" : "0"),
         false},
        {"salted without its salt", "инвентарь", "$1$$" + HashPass("инвентарь"), false},
        {"salted without its hash part", "инвентарь", "$1$ABCDEF", false},
        {"old plain hash", "инвентарь", HashPass("инвентарь"), true},
        {"old plain hash in lower case", "инвентарь", lowerPlain, true},
        {"old plain hash, wrong password", "склад", HashPass("инвентарь"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PasswordMatches(row.typed, row.stored), row.matches);
    }
    RecordingKit kit;
    ScriptedPasswords dialogs({"инвентарь"});
    // With a single try and a single scripted answer, the first comparison has to succeed.
    EXPECT_TRUE(AskPassword("Инвентаризация", "Введите пароль", salted, false, 1)) << "the dialog takes either form";
}

TEST(AppUtilsTest, FatalHaltMessage)
{
    // The power-off switch is global and chooses the last line of the message, so the test sets it
    // before each call and leaves it off for the tests that follow.
    SetPowerOffOnFatalHalt(false);
    // Outer blanks go and a full stop is added; the text below that ends in an exclamation mark
    // gets none.
    EXPECT_EQ(FatalHaltMessage(" Нет базы "),
              "Нет базы.\r\nПродолжение работы невозможно.\r\nБудет выполнен аварийный выход из программы");
    SetPowerOffOnFatalHalt(true);
    EXPECT_EQ(FatalHaltMessage("Нет базы!"), "Нет базы!\r\nПродолжение работы невозможно.\r\nКомпьютер будет выключен");
    SetPowerOffOnFatalHalt(false);
}

// Writes to stderr because that is the stream a death test matches its pattern against. Only the
// caption is printed, so the patterns cannot depend on the message text.
class PrintingDialogs : public core::ITouchDialogs {
public:
    void WWarn(const std::string&, const std::string&) override {}
    void ShowBigError(const std::string& message, const std::string& caption) override
    {
        std::fprintf(stderr, "BIG ERROR [%s]\n", caption.c_str());
        (void)message;
    }
    bool InputPassword(const std::string&, const std::string&, std::string&) override { return false; }
};

// Reports success without touching the machine, leaving a line that shows the request arrived.
class PrintingPower : public os::IComputerPower {
public:
    bool PowerOff(std::string&) override
    {
        std::fprintf(stderr, "POWER OFF\n");
        return true;
    }
};

TEST(AppUtilsDeathTest, FatalHaltEndsTheProcess)
{
    // In this style the child starts the test program anew and runs this test from its top, so it
    // installs the doubles for itself before it reaches the fatal call.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PrintingDialogs dialogs;
    core::ITouchDialogs* previous = core::SetTouchDialogs(&dialogs);
    EXPECT_EXIT(FatalHalt("Нет базы", true), ::testing::ExitedWithCode(1), "BIG ERROR \\[Ошибка\\]");
    PrintingPower power;
    os::IComputerPower* previousPower = os::SetComputerPower(&power);
    // The switch is set inside the child and so stays off in the parent. The pattern also fixes
    // the order: the error box comes first, then the power-off.
    EXPECT_EXIT(
        {
            SetPowerOffOnFatalHalt(true);
            FatalHalt("Перегрев", false);
        },
        ::testing::ExitedWithCode(1), "BIG ERROR[^\n]*\nPOWER OFF");
    EXPECT_EXIT(ShutDownWindows(kShutdownPowerOff), ::testing::ExitedWithCode(1), "POWER OFF");
    os::SetComputerPower(previousPower);
    core::SetTouchDialogs(previous);
}

TEST(AppUtilsTest, RefusedPowerOffIsReported)
{
    class Refusing : public os::IComputerPower {
    public:
        bool PowerOff(std::string& error) override
        {
            error = "нет прав";
            return false;
        }
    } refusing;
    os::IComputerPower* previous = os::SetComputerPower(&refusing);
    // A refused power-off must not keep the program alive: the failure is reported, a second
    // message about leaving the program follows, and the exit code is still 1. The reason given by
    // the service falls under the wildcard and is not checked.
    EXPECT_EXIT(
        {
            RecordingKit printing(true);
            ShutDownWindows(kShutdownPowerOff);
        },
        ::testing::ExitedWithCode(1), "Ошибка при выключении компьютера.*\\(PowerOff\\)\\.\\|Ошибка при выходе из программы");
    os::SetComputerPower(previous);
}

// The system bus as the default power service sees it: prints the logind
// request, or refuses it as a bus without permission would.
class PrintingBus : public os::SystemBus {
public:
    bool refuse = false;
    os::TUnitState UnitState(std::string_view) override { return {}; }
    void KillUnit(std::string_view, int) override {}
    std::string BlockDrive(std::string_view) override { return {}; }
    void UnmountFilesystem(std::string_view) override {}
    void PowerOffDrive(std::string_view) override {}
    void EjectDrive(std::string_view) override {}
    void PowerOffComputer() override
    {
        // The method returns nothing, so an exception is its only way to report a refusal.
        if (refuse)
            throw os::ESystemBusUnavailable("Access denied", 13);
        std::fprintf(stderr, "LOGIND POWER OFF\n");
    }
};

TEST(AppUtilsDeathTest, DefaultPowerGoesThroughTheSystemBus)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Null selects the default power service, which passes the request on to the installed bus.
    os::IComputerPower* previousPower = os::SetComputerPower(nullptr);
    PrintingBus bus;
    os::SystemBus* previousBus = os::SetSystemBus(&bus);
    EXPECT_EXIT(ShutDownWindows(kShutdownPowerOff), ::testing::ExitedWithCode(1), "LOGIND POWER OFF");
    // Set outside the EXPECT_EXIT, yet the child sees it, since it runs the test body again up to
    // that point.
    bus.refuse = true;
    EXPECT_EXIT(
        {
            RecordingKit printing(true);
            ShutDownWindows(kShutdownPowerOff);
        },
        ::testing::ExitedWithCode(1), "Ошибка при выключении компьютера[^\n]*\\(PowerOff\\)\\.\\|Ошибка при выходе из программы");
    os::SetSystemBus(previousBus);
    os::SetComputerPower(previousPower);
}

// The kit has no hook of its own: each of its boxes reaches the program's
// dialog service, with the icon, buttons and colours that tell them apart.
TEST(AppUtilsTest, MessageKitAnswersThroughTheDialogService)
{
    RecordingKit kit;
    UIKit().ShowInfo("i", "И");
    UIKit().ShowWarning("w", "П");
    UIKit().ShowError("e", "О");
    // Both questions come back true although their last arguments differ.
    EXPECT_TRUE(UIKit().Confirm("c", "В", false));
    EXPECT_TRUE(UIKit().WarnConfirm("wc", "В", true));
    UIKit().ShowAlarm("Пожар", "Тревога");
    UIKit().ShowAttention("a", "В");
    UIKit().ShowNotice("n", "С");
    std::vector<std::string> kinds;
    for (const auto& box : kit.shown) kinds.push_back(box.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"info", "warning", "error", "confirm", "warnconfirm", "alarm", "attention",
                                               "notice"}));
    // Index 5 is the alarm, the sixth box shown; this pins the order of text and caption.
    EXPECT_EQ(kit.shown[5].text, "Пожар");
    EXPECT_EQ(kit.shown[5].caption, "Тревога");
}

TEST(AppUtilsTest, ReportTemplateFromTheInbox)
{
    const std::string inbox = os::testing::FreshTestFolder("app_utils_inbox");
    // An empty file will do, as the lookup goes by name and the test never loads the template.
    FILE* f = std::fopen((inbox + "/daily.frf").c_str(), "w");
    ASSERT_TRUE(f);
    std::fclose(f);
    ::setenv("NR_INBOX", inbox.c_str(), 1);
    std::string path;
    // The folder part of the requested name is dropped and the missing extension added, so
    // "reports/daily" finds daily.frf directly in the inbox. A name that already has the extension
    // gets no second one.
    EXPECT_TRUE(FindReportTemplateFile("reports/daily", path));
    EXPECT_EQ(path, inbox + "/daily.frf");
    EXPECT_TRUE(FindReportTemplateFile("daily.frf", path));
    EXPECT_EQ(path, inbox + "/daily.frf");
    ::unsetenv("NR_INBOX");
}

}  // namespace
}  // namespace serial
