// The bank terminal driver through its InitTerm and the record's entries,
// against a host table and a host database faked in the test and the
// stand-in library or the emulator.
#include "devices/terminals/bank/pilot_term.h"

#include <thread>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "devices/terminals/bank/bank_service.h"
#include "devices/terminals/base/term.h"
#include "devices/terminals/bank/pcx_control.h"
#include "devices/terminals/bank/tests/bank_test_support.h"
#include "devices/terminals/bank/tests/pcx_test_support.h"
#include "platform/os/command_line.h"
#include "platform/rtl/codec.h"
#include "platform/os/tests/build_paths.h"

namespace terminals {
namespace {

using testing::ClockSleeper;
using testing::LogCapture;
using testing::ScriptedDialogs;

// ---- the host ----

struct HostState {
    // The answer of HostAppMode. The tests use 3 for self-service and 0 for the ordinary mode.
    std::int32_t appMode = 0;
    bool unattended = false;
    std::vector<std::string> printed;
    std::vector<std::string> shown;
};
// Global because HostAppMode and HostUnattended get no argument that could lead them to a test.
// SetUp replaces it, so nothing is carried from one test to the next.
HostState g_host;

// Keeps a UTF-8 copy of each receipt, so the tests compare readable text and do not depend on how
// long the driver keeps its buffer.
std::int32_t HostPrint(NrCardInterface*, const NrTermReceipt* r)
{
    g_host.printed.push_back(rtl::codec::ToUtf8(r->text));
    return 0;
}
std::int32_t HostAppMode() { return g_host.appMode; }
std::int32_t HostUnattended() { return g_host.unattended ? 1 : 0; }
// Data is read as text only for the two message codes. Other codes are answered with 0 and their
// data is left untouched.
std::int32_t HostFeedback(NrCardInterface*, std::int32_t code, void* data, std::int32_t)
{
    if (code == NR_UF_UPDATE_MESSAGE || code == NR_UF_SHOW_MESSAGE)
        g_host.shown.push_back(rtl::codec::ToUtf8(static_cast<const char*>(data)));
    return 0;
}

// Recognises its two queries by their exact wording. Any other SQL gets no rows and no error, so a
// reworded query in the driver shows up here as missing products.
class FakeDatabase : public IPluginHostDatabase {
public:
    // The start accepts 18; the table of start outcomes uses 17 to have it refused.
    std::int32_t version = 18;
    std::vector<data::TDataRow> products;
    std::int32_t Version() override { return version; }
    std::int32_t WorkstationId() override { return 2; }
    std::vector<data::TDataRow> Query(const std::string& sql) override
    {
        if (sql == "select * from products") return products;
        if (sql == "select DozeRoundType from afscfg") return {data::TDataRow{{"DozeRoundType", rtl::Variant(1)}}};
        return {};
    }
};

// Gives each test a host with callbacks, a database, a settings folder and a fresh driver state.
// Tests write an ini file, create a record and start it with Init; TearDown shuts down what is
// left.
class PilotTermTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_host = HostState{};
        // The driver keeps state outside the records, and it would otherwise carry over from the
        // test before.
        ResetPilotDriverState();
        folder_ = std::string(std::getenv("NR_TEST_TMP")) + "/pilot";
        std::system(("mkdir -p " + folder_).c_str());
        SetPilotIniFolder(folder_);
        SetPluginHostDatabase(&db_);
        // A plain command line, so that no test runs on the emulator because of a switch left by
        // another.
        os::SetCommandLine(std::vector<std::string>{"forecourt"});
        // Callbacks that are not assigned below stay null.
        std::memset(&callbacks_, 0, sizeof callbacks_);
        callbacks_.header = {sizeof callbacks_, NR_HOST_CALLBACKS_VERSION};
        callbacks_.PrintTermReceipt = &HostPrint;
        callbacks_.GetApplicationMode = &HostAppMode;
        callbacks_.IsUnattendedMode = &HostUnattended;
        callbacks_.UserFeedback = &HostFeedback;
        // The record points to host_ and host_ points to callbacks_. Both are fixture members, so
        // they outlive every shutdown in TearDown.
        host_ = {{sizeof host_, NR_HOST_INTERFACE_VERSION}, nullptr, &callbacks_};
    }
    void TearDown() override
    {
        // The records are shut down first, while the database and the settings folder are still in
        // place. The entry is null in a record whose start filled nothing in, or where a test
        // cleared it after its own shutdown.
        for (auto& r : records_)
            if (r->ShutDown) r->ShutDown(r.get());
        SetPluginHostDatabase(nullptr);
        SetPilotIniFolder({});
        os::SetCommandLine(std::vector<std::string>{"forecourt"});
    }

    // The text is written in 1251, and binary mode keeps the line ends as the test gives them.
    void WriteIni(std::int32_t id, const std::string& text)
    {
        std::ofstream(folder_ + "/pilot" + std::to_string(id) + ".ini", std::ios::binary)
            << rtl::codec::FromUtf8(text);
    }

    // Returns a zeroed record that the fixture owns. Each lies in its own allocation, so pointers
    // to earlier records stay valid when the vector grows.
    NrCardInterface* NewRecord(std::int32_t id)
    {
        records_.push_back(std::make_unique<NrCardInterface>());
        NrCardInterface* r = records_.back().get();
        std::memset(r, 0, sizeof *r);
        r->header = {sizeof *r, NR_CARD_INTERFACE_VERSION};
        r->termId = id;
        r->hostInterface = &host_;
        return r;
    }

    // Starts the driver as the host does and hands back the error in UTF-8. The buffer is zeroed,
    // so a start that writes no error gives an empty string.
    std::int32_t Init(NrCardInterface* r, std::string& error)
    {
        char buffer[512] = {};
        const std::int32_t result = PilotInitTerm(r->termId, r, "/nonexistent", buffer, sizeof buffer);
        error = rtl::codec::ToUtf8(buffer);
        return result;
    }

    // Returns "-" when the entry answers anything but 0, which keeps "no error noted" apart from
    // an empty description.
    std::string LastError(NrCardInterface* r)
    {
        char buffer[256] = {};
        if (r->GetLastErrorDescription(r, buffer, sizeof buffer) != 0) return "-";
        return rtl::codec::ToUtf8(buffer);
    }

    ClockSleeper sleeper_;  // library pauses move the test clock
    FakeDatabase db_;
    NrHostCallbacks callbacks_{};
    NrHostInterface host_{};
    std::string folder_;
    std::vector<std::unique_ptr<NrCardInterface>> records_;
};

// Goes through the ways a start can end: refused for the database version, failed on the settings
// or the library, running on the library, or running on the emulator chosen by switch or by ini.
TEST_F(PilotTermTest, InitTermOutcomes)
{
    struct Case {
        const char* name;
        std::int32_t dbVersion;
        std::string ini;  // none written when empty
        std::vector<std::string> args;
        std::int32_t result;
        // Only the beginning is compared, because some messages go on with a path. An empty value
        // matches any text.
        std::string errorStart;
        bool emulator;
    };
    const std::string lib = std::string("[pilot_nt]\nPath=") + TEST_PILOT_LIB_full + "\n";
    const Case cases[] = {
        {"database version 17", 17, lib, {}, -21, "Несовместимая версия АЗС. Произведите обновление", false},
        {"no ini file", 18, "", {}, -16, "Ошибка загрузки конфигурации из файла \"", false},
        {"no Path", 18, "[pilot_nt]\nDepartment=2\n", {}, -16,
         "Ошибка загрузки библиотеки \"\":\r\nНе задан путь к библиотеке pilot_nt.dll", false},
        {"library", 18, lib, {}, 0, "", false},
        {"switch sber_emul", 18, "[pilot_nt]\nDepartment=2\n", {"-sber_emul"}, 0, "", true},
        {"ForceEMU", 18, "[debug]\nForceEMU=1\n", {}, 0, "", true},
    };
    // Every case gets a number, and so a settings file, of its own: 11 to 16.
    std::int32_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        db_.version = c.dbVersion;
        if (!c.ini.empty()) WriteIni(id, c.ini);
        std::vector<std::string> args{"forecourt"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        os::SetCommandLine(args);
        // Must exist before the start, since the emulator warning is written while the driver
        // starts.
        LogCapture log(core::kLogLevelDefault);
        NrCardInterface* r = NewRecord(id);
        std::string error;
        EXPECT_EQ(Init(r, error), c.result);
        EXPECT_EQ(error.rfind(c.errorStart, 0), 0u) << error;
        if (c.result == -21) {
            EXPECT_EQ(r->driverTerm, nullptr);
            // After -21 the record holds no driver, so there are no entries to ask.
            continue;
        }
        ASSERT_NE(r->driverTerm, nullptr) << "entries stay in the record also after -16";
        // After -16 the entry must repeat the text that the start itself returned.
        EXPECT_EQ(LastError(r), c.result == 0 ? "-" : error) << "-32 after a successful start";
        const bool warned = log.Text().find("работает на эмуляторе") != std::string::npos;
        EXPECT_EQ(warned, c.emulator) << "every start on the emulator warns";
        if (c.result == 0) {
            const char* text = nullptr;
            // Preset to a value that is not expected, so the 0 checked below must have been
            // written by the entry.
            std::uint8_t flag = 9;
            ASSERT_EQ(r->QueryTermInfo(r, &text, &flag), 0);
            const std::string info = rtl::codec::ToUtf8(text);
            EXPECT_EQ(info.rfind("Версия драйвера: 2.25\r\n", 0), 0u);
            EXPECT_EQ(info.find("Режим эмуляции") != std::string::npos, c.emulator) << info;
            if (!c.emulator) {
                EXPECT_NE(info.find("Идентификатор терминала: 87654321\r\n"), std::string::npos);
            }
            EXPECT_EQ(flag, 0);
        }
    }
}

// The host's end of the terminal frees what a failed start left in the
// record (no ShutDown follows one), and nothing after a run's ShutDown.
TEST_F(PilotTermTest, FiniTermFreesWhatAFailedStartLeft)
{
    db_.version = 18;
    struct Case {
        const char* name;
        std::string ini;
        bool shutDownFirst;
    } cases[] = {
        {"a start without settings", "", false},
        {"a run that was shut down", std::string("[pilot_nt]\nPath=") + TEST_PILOT_LIB_full + "\n", true},
    };
    std::int32_t id = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        if (!c.ini.empty()) WriteIni(id, c.ini);
        NrCardInterface* r = NewRecord(id);
        std::string error;
        // The result is not checked because the two cases differ in it. What matters is that both
        // leave a driver in the record.
        Init(r, error);
        ASSERT_NE(r->driverTerm, nullptr);
        if (c.shutDownFirst) r->ShutDown(r);
        PilotFiniTerm(id, r);
        EXPECT_EQ(r->driverTerm, nullptr);
        // A second end finds nothing either.
        PilotFiniTerm(id, r);
        EXPECT_EQ(r->driverTerm, nullptr);
    }
}

// Product rows are turned into the driver's own list at the start. The rows have gaps on purpose:
// a zero VAT, an empty unit and missing names.
TEST_F(PilotTermTest, ProductsFromTheStation)
{
    db_.products = {
        data::TDataRow{{"ProductCode", rtl::Variant(95)}, {"ProductName", rtl::Variant("АИ-95")},
                       {"VAT", rtl::Variant(0.0)}, {"UnitName", rtl::Variant("Литр")}},
        data::TDataRow{{"ProductCode", rtl::Variant(7)}, {"ProductName", rtl::Variant("Газ")},
                       {"VAT", rtl::Variant(10.0)}, {"UnitName", rtl::Variant("")}},
        data::TDataRow{{"ProductCode", rtl::Variant(8)}, {"VAT", rtl::Variant(20.0)}, {"UnitName", rtl::Variant("м3")}},
        data::TDataRow{{"ProductCode", rtl::Variant(9)}, {"VAT", rtl::Variant(20.0)}, {"UnitName", rtl::Variant("шт")}},
    };
    WriteIni(1, "[debug]\nForceEMU=1\n");
    NrCardInterface* r = NewRecord(1);
    std::string error;
    ASSERT_EQ(Init(r, error), 0) << error;
    const TTermRecord& t = *PilotDriver(r);
    struct Case {
        const char* name;
        std::int32_t code;
        std::int32_t vat;
        std::string unit, subUnit;
    };
    // VAT is held in thousandths of a percent, so 10.0 becomes 10000 and a zero is replaced by
    // 20000. The smaller unit follows from the unit's name: litres give "мл", "м3" gives "дм3" and
    // pieces stay pieces.
    const Case cases[] = {
        {"VAT 0 becomes 20 %", 95, 20000, "Литр", "мл"},
        {"empty unit is litres", 7, 10000, "л", "мл"},
        {"cubic metres", 8, 20000, "м3", "дм3"},
        {"pieces", 9, 20000, "шт", "шт"},
    };
    for (const Case& c : cases) {
        const std::int32_t i = t.FindProduct(c.code);
        // The search gives an index, or -1 for an unknown code, so it must be checked before it is
        // used on the list.
        ASSERT_GE(i, 0) << c.name;
        EXPECT_EQ(t.products[i].vat, c.vat) << c.name;
        EXPECT_EQ(t.products[i].unitName, c.unit) << c.name;
        EXPECT_EQ(t.products[i].subUnitName, c.subUnit) << c.name;
    }
    EXPECT_EQ(t.FindProduct(1), -1);
}

// Both terminals name the same library file, so they share one loaded copy and one call counter.
// That is how the test sees which of them really called the bank.
TEST_F(PilotTermTest, DayCloseOnThePrimaryTerminalOnly)
{
    const std::string ini = std::string("[pilot_nt]\nInterCallDelay=0\nPath=") + TEST_PILOT_LIB_full + "\n";
    WriteIni(1, ini);
    WriteIni(2, ini);
    NrCardInterface* first = NewRecord(1);
    NrCardInterface* second = NewRecord(2);
    std::string error;
    ASSERT_EQ(Init(first, error), 0) << error;
    ASSERT_EQ(Init(second, error), 0) << error;
    // Takes a handle on the copy the drivers already loaded, so the variables found below are the
    // ones their calls use. This adds a reference, which the dlclose at the end gives back.
    void* lib = ::dlopen(TEST_PILOT_LIB_full, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    auto* calls = static_cast<std::int32_t*>(::dlsym(lib, "TestPilotCalls"));
    auto* receipt = static_cast<char*>(::dlsym(lib, "TestPilotReceipt"));
    auto* result = static_cast<std::int32_t*>(::dlsym(lib, "TestPilotResult"));
    std::strcpy(receipt, "ИТОГИ");  // ASCII would do; the text travels as it is
    const std::int32_t before = *calls;
    const char* flag = "x";
    // A terminal that is not the primary one reports success without doing anything and leaves the
    // host's pointer as it was.
    EXPECT_EQ(second->CloseShift(second, 5, nullptr, nullptr, 0, &flag), 0);
    EXPECT_EQ(*calls, before) << "the second terminal does not call the library";
    EXPECT_STREQ(flag, "x");
    EXPECT_EQ(first->CloseShift(first, 5, nullptr, nullptr, 0, &flag), 0);
    EXPECT_EQ(*calls, before + 1);
    // The primary terminal does write the pointer: "x" is replaced by null.
    EXPECT_EQ(flag, nullptr);
    EXPECT_EQ(g_host.printed.size(), 2u) << "method 0 outside self-service prints twice";
    *result = 4100;
    // A code from the bank library comes back to the host as -6; the code itself and its text are
    // found only in the error description.
    EXPECT_EQ(first->CloseShift(first, 6, nullptr, nullptr, 0, &flag), -6);
    EXPECT_EQ(LastError(first), "4100: Нет связи с банком");
    *result = 0;
    // The script lives in the library and not in the fixture. While the library stays loaded, a
    // later test would get the same answers.
    receipt[0] = '\0';
    ::dlclose(lib);
}

// Runs on the emulator, whose dialog stands for the card reader. The host asks for the card
// number, the card information and the check lines, and the last of these depend on what was read
// before.
TEST_F(PilotTermTest, CardQueries)
{
    ScriptedDialogs dialogs;
    bool sber = true;
    std::int32_t code = 0;
    // The answer ticks the box for a Sberbank card, enters the last digits and sets the result
    // code. It captures sber and code by reference, so changing them later in the test changes the
    // next answer.
    dialogs.answer = [&](std::vector<TInputState>& s) {
        s[0].checked = sber;
        s[1].text = "5555";
        s[3].text = std::to_string(code);
        return true;
    };
    WriteIni(1, "[pilot_nt]\nInterCallDelay=0\n[debug]\nForceEMU=1\n");
    NrCardInterface* r = NewRecord(1);
    std::string error;
    ASSERT_EQ(Init(r, error), 0) << error;
    const char* lines = nullptr;
    EXPECT_EQ(r->QueryCardInfoCheckLines(r, 0, &lines), -32) << "nothing read yet";
    const char* text = nullptr;
    ASSERT_EQ(r->QueryCardNumber(r, &text), 0);
    // Only the four digits entered are readable; twelve asterisks stand before them.
    EXPECT_STREQ(text, "************5555");
    // Preset to 7 so that the 0 below must come from the entry.
    std::int32_t value = 7;
    ASSERT_EQ(r->QueryCardInfo(r, &text, &value), 0);
    EXPECT_EQ(rtl::codec::ToUtf8(text), "Карта № ************5555");
    EXPECT_EQ(value, 0);
    sber = false;
    // Another bank's card is not an error here: the call succeeds and the text gets a second line
    // saying so.
    ASSERT_EQ(r->QueryCardInfo(r, &text, &value), 0);
    EXPECT_EQ(rtl::codec::ToUtf8(text), "Карта №************5555\r\nКарта не является картой Сбербанка");
    ASSERT_EQ(r->QueryCardInfoCheckLines(r, 0, &lines), 0);
    // The check lines repeat the text of the last card read.
    EXPECT_EQ(rtl::codec::ToUtf8(lines), rtl::codec::ToUtf8(text));
    code = 99;
    // A failed read gives -6, and the emulator's code is explained in the error description as a
    // code of the library would be.
    EXPECT_EQ(r->QueryCardNumber(r, &text), -6);
    EXPECT_EQ(LastError(r), "99: Пинпад не подключен");
    // Success with a null pointer means that there is nothing to print, so the host has to check
    // the pointer as well as the result.
    EXPECT_EQ(r->QueryCheckLines(r, 1, 0, &lines), 0);
    EXPECT_EQ(lines, nullptr);
}

// Plays the calls the library makes while the customer types the PIN and compares what the host
// shows. In self-service mode the library's prompt is replaced by the driver's own wording.
TEST_F(PilotTermTest, PinPadPromptsInSelfServiceMode)
{
    WriteIni(1, "[debug]\nForceEMU=1\n");
    NrCardInterface* r = NewRecord(1);
    std::string error;
    ASSERT_EQ(Init(r, error), 0) << error;
    TTermRecord& t = *PilotDriver(r);
    // The prompt goes in as 1251, as the library would pass it, while the fake host keeps what is
    // shown in UTF-8.
    const std::string prompt = rtl::codec::FromUtf8("Введите ПИН:");
    for (std::int32_t mode : {0, 3}) {
        SCOPED_TRACE(mode);
        g_host.appMode = mode;
        g_host.shown.clear();
        // The callback has no argument that names a terminal, so it finds the driver through this
        // object. It lives for one turn of the loop, which is why the call after the loop finds no
        // operation.
        TCurrentPilotOperation current(t);
        PilotGuiCallback(3, nullptr, 0);
        PilotGuiCallback(1, prompt.c_str(), 0);
        PilotGuiCallback(4, nullptr, 1);
        PilotGuiCallback(2, "**", 0);
        PilotGuiCallback(4, nullptr, 1);  // no change: nothing shown
        // Five calls but four messages, because the last call changes nothing on the screen. The
        // check is fatal because the list is indexed below.
        ASSERT_EQ(g_host.shown.size(), 4u);
        const std::string first = mode == 3 ? "Введите ПИН-код на клавиатуре справа" : "Введите ПИН:";
        EXPECT_EQ(g_host.shown[1], first + "\r\n\r\n");
        // The typed characters go on the line between the prompt and the closing line break;
        // before typing that line is empty.
        EXPECT_EQ(g_host.shown[3], first + "\r\n**\r\n");
    }
    g_host.shown.clear();
    PilotGuiCallback(1, prompt.c_str(), 0);
    EXPECT_TRUE(g_host.shown.empty()) << "no operation running on this thread";
}

// The text is split at "~S". Method 0 prints the first part twice, or once in self-service; method
// 1 prints the first two parts and drops a third; method 2 prints the first part once. Without a
// cut, method 1 falls back to the count of method 0.
TEST_F(PilotTermTest, SlipsSplitAtTheCutSequence)
{
    struct Case {
        const char* name;
        std::int32_t method;
        std::int32_t appMode;
        std::string text;
        std::vector<std::string> printed;
    };
    const Case cases[] = {
        {"method 0", 0, 0, "A~SB", {"A", "A"}},
        {"method 0 self-service", 0, 3, "A~SB", {"A"}},
        {"method 1", 1, 0, "A~SB~SC", {"A", "B"}},
        {"method 1 without a cut", 1, 0, "A", {"A", "A"}},
        {"method 1 without a cut, self-service", 1, 3, "A", {"A"}},
        {"method 2", 2, 0, "A~SB", {"A"}},
    };
    std::int32_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        // The method is read from the settings at the start, so each case needs a file and a
        // record of its own. The application mode is set after the start, since it is asked for
        // when printing.
        WriteIni(id, "[pilot_nt]\nPrintCashCardChecskMethod=" + std::to_string(c.method) + "\n[debug]\nForceEMU=1\n");
        NrCardInterface* r = NewRecord(id);
        std::string error;
        ASSERT_EQ(Init(r, error), 0) << error;
        g_host.appMode = c.appMode;
        // Emptied after the start, so that only the slip itself is counted.
        g_host.printed.clear();
        PilotDriver(r)->PrintBankSlip(c.text);
        EXPECT_EQ(g_host.printed, c.printed);
    }
}

// With business cards switched on in the settings, the start must also create the bridge to their
// service and say so in the terminal information.
TEST_F(PilotTermTest, BusinessCardsStartTheBridge)
{
    ::setenv("NR_DATA_DIR", folder_.c_str(), 1);
    WriteIni(1, "[debug]\nForceEMU=1\n[DNB]\nSupported=1\nPrimaryEndpoint=https://dnb.example.ru/api\n");
    NrCardInterface* r = NewRecord(1);
    std::string error;
    ASSERT_EQ(Init(r, error), 0) << error;
    ASSERT_NE(PilotDriver(r)->bridge, nullptr);
    // The server is kept as scheme, host and port: the path is not part of it, and 443, the
    // default port of https, is filled in.
    EXPECT_EQ(PilotDriver(r)->bridge->Primary()->Server, "https://dnb.example.ru:443");
    const char* text = nullptr;
    std::uint8_t flag = 0;
    ASSERT_EQ(r->QueryTermInfo(r, &text, &flag), 0);
    EXPECT_NE(rtl::codec::ToUtf8(text).find("Включена поддержка топливных бизнес-карт\r\n"), std::string::npos);
    ::unsetenv("NR_DATA_DIR");
}

// Drives the logic behind the service window without a window: hooks stand for the administrator
// check, the amount prompt and the error box. It covers the visible buttons, the memo, payments
// and a terminal that is busy.
TEST_F(PilotTermTest, ServiceFormWithoutADisplay)
{
    WriteIni(1, "[pilot_nt]\nInterCallDelay=0\nPrintCashCardChecskMethod=2\n[debug]\nForceEMU=1\n");
    NrCardInterface* r = NewRecord(1);
    std::string error;
    ASSERT_EQ(Init(r, error), 0) << error;
    TTermRecord& t = *PilotDriver(r);
    bool admin = false;
    // An empty optional stands for a cancelled prompt. It starts at 0, the amount refused further
    // down.
    std::optional<double> amount = 0.0;
    std::vector<std::string> errors;
    // The hooks capture by reference, so the test changes the form's surroundings by assigning to
    // admin and amount.
    TBankServiceLogic form(t, {[&] { return admin; },
                               [&](const std::string&, const std::string&, double) { return amount; },
                               [&](const std::string& text, const std::string& caption) {
                                   errors.push_back(caption + ": " + text);
                               }});
    form.Show();
    EXPECT_FALSE(form.PurchaseVisible()) << "outside administrator mode";
    admin = true;
    // The buttons are worked out in Show, so a changed mode is seen only when it is called again.
    form.Show();
    EXPECT_TRUE(form.PurchaseVisible());
    EXPECT_TRUE(form.ReturnVisible());

    // Two reports, then the memo printed once and appended again.
    const std::string report = "*** Запрос статистики не поддерживается эмулятором";
    const std::string separator = "\r\n" + std::string(48, '-') + "\r\n\r\n";
    form.PrintMemo();
    EXPECT_TRUE(g_host.printed.empty()) << "an empty memo prints nothing";
    form.GetStatistics();
    form.GetStatistics();
    // The separator goes between two reports and not before the first, and the emulator's refusal
    // is entered in the memo like any report.
    EXPECT_EQ(form.Memo(), report + separator + report);
    EXPECT_TRUE(form.ButtonsEnabled());
    const std::string before = form.Memo();
    form.PrintMemo();
    // The whole memo goes out as one receipt, and only once because the settings choose method 2.
    EXPECT_EQ(g_host.printed, std::vector<std::string>{before});
    // What was printed is added to the memo like a report, so printing doubles it.
    EXPECT_EQ(form.Memo(), before + separator + before);

    // Amounts.
    ScriptedDialogs dialogs;
    // A queue with one result code for each payment dialog; once it is empty the code is 0.
    std::vector<std::int32_t> codes;
    dialogs.answer = [&](std::vector<TInputState>& s) {
        const std::int32_t code = codes.empty() ? 0 : codes.front();
        if (!codes.empty()) codes.erase(codes.begin());
        // Only the payment dialog with six fields is filled in: field 4 is the loyalty box and
        // field 5 the result code. Other dialogs are accepted as they are.
        if (s.size() == 6) {
            s[4].checked = false;
            s[5].text = std::to_string(code);
        }
        return true;
    };
    // The amount is still 0, so the form must refuse it itself before the library is reached.
    form.RunPayment(false);
    EXPECT_EQ(errors, std::vector<std::string>{"Ошибка: Сумма должна быть положительной"});
    EXPECT_TRUE(dialogs.dialogs.empty()) << "no library call";
    // From here the prompt is cancelled, which must end the payment quietly.
    amount.reset();
    form.RunPayment(false);
    EXPECT_TRUE(dialogs.dialogs.empty()) << "input cancelled";

    amount = 12.5;
    g_host.printed.clear();
    // The first pass answers 4353, an intermediate code, and the second one succeeds.
    codes = {4353, 0};
    form.RunPayment(false);
    ASSERT_EQ(dialogs.dialogs.size(), 2u) << "4353 is asked again by the card's hash";
    EXPECT_EQ(dialogs.dialogs[1].captions[4], "") << "the second pass carries the hash: no loyalty box";
    // Two passes, but one payment and therefore one slip.
    EXPECT_EQ(g_host.printed.size(), 1u);
    EXPECT_NE(form.Memo().find("ОПЛАТА"), std::string::npos);

    // The repeat happens once only: a second 4353 is passed on as an error, so a terminal that
    // keeps giving this code cannot hold the form in a loop.
    codes = {4353, 4353};
    try {
        form.RunPayment(false);
        ADD_FAILURE() << "a second 4353 is an error";
    } catch (const ETermError& e) {
        EXPECT_EQ(e.ErrorCode, -6);
        EXPECT_EQ(std::string(e.what()).rfind("4353: ", 0), 0u);
    }
    EXPECT_TRUE(form.ButtonsEnabled()) << "enabled again after a failure";

    // A debit holds the terminal: the form does not call the library beside it.
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    // Plays a debit on another thread: it takes the terminal's lock, reports that it has it and
    // keeps it until release is set.
    std::thread debit([&] {
        auto lock = t.wrapper->Lock();
        std::unique_lock<std::mutex> g(m);
        held = true;
        cv.notify_all();
        // Waiting gives m back, so the test can go on. The condition is checked again at every
        // wake-up, so an early or stray signal does no harm.
        cv.wait(g, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> g(m);
        // Without this wait the form might reach the terminal before the other thread has locked
        // it.
        cv.wait(g, [&] { return held; });
    }
    const std::size_t dialogsBefore = dialogs.dialogs.size();
    const std::string memoBefore = form.Memo();
    // The two actions report a busy terminal differently: the statistics request only sets
    // lastError and leaves the memo alone, while the payment throws.
    form.GetStatistics();
    EXPECT_EQ(form.Memo(), memoBefore);
    EXPECT_EQ(t.lastError, TBankServiceLogic::kBusy);
    try {
        form.RunPayment(false);
        ADD_FAILURE();
    } catch (const ETermError& e) {
        EXPECT_EQ(std::string(e.what()), TBankServiceLogic::kBusy);
    }
    // No new dialog means that the payment was stopped before it reached the emulator.
    EXPECT_EQ(dialogs.dialogs.size(), dialogsBefore);
    {
        // The flag is changed under the mutex; otherwise the change could fall between the other
        // thread's check and its wait, and the signal would be lost.
        std::lock_guard<std::mutex> g(m);
        release = true;
    }
    cv.notify_all();
    // The thread uses m, cv and the flags of this test, so it has to end before they are
    // destroyed.
    debit.join();
}

// The workstation's driver reads the file the configurator saved, both
// finding it in the database folder.
TEST_F(PilotTermTest, SettingsTheConfiguratorSaved)
{
    // Removes the folder set by the fixture, so that the file name is worked out from NR_DB_DIR.
    SetPilotIniFolder({});
    const char* old = std::getenv("NR_DB_DIR");
    // Copied, because the pointer from getenv may no longer be valid after setenv changes the
    // variable.
    const std::string saved = old ? old : "";
    setenv("NR_DB_DIR", folder_.c_str(), 1);
    TPilotPcxConfig config;
    config.ForceEMU = true;
    config.ProdDiscounts = true;
    config.AddProdDiscount(92, 3, 4.25);
    // Saving and starting use the same function for the file name, so both sides meet in
    // pilot6.ini.
    config.SaveToIni(GetPilotIniFileName(6));
    EXPECT_EQ(GetPilotIniFileName(6), folder_ + "/pilot6.ini");
    NrCardInterface* r = NewRecord(6);
    std::string error;
    const std::int32_t result = Init(r, error);
    // The environment is put back before the fatal check below, which would leave the test at once
    // and keep the changed folder for later tests.
    if (old)
        setenv("NR_DB_DIR", saved.c_str(), 1);
    else
        unsetenv("NR_DB_DIR");
    ASSERT_EQ(result, 0) << error;
    std::uint8_t type = 0;
    double value = 0;
    // The discount can reach the driver only through the saved file, and 4.25 has an exact binary
    // form, so it is compared as it is.
    EXPECT_EQ(r->QueryProductDiscount(r, 92, &type, &value), 0);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(value, 4.25);
}

// Both files list the same discount, but only the first turns discounts on. The listed entry alone
// must therefore have no effect.
TEST_F(PilotTermTest, ProductDiscounts)
{
    // The value is written with a decimal comma and must be read as 1.5.
    const std::string discount = "ProdCount=1\nProd_1_Code=95\nProd_1_DscType=2\nProd_1_DscValue=1,5\n";
    WriteIni(1, "[ProdDiscounts]\nProdDiscounts=1\n" + discount + "[debug]\nForceEMU=1\n");
    WriteIni(2, "[ProdDiscounts]\n" + discount + "[debug]\nForceEMU=1\n");
    for (std::int32_t id : {1, 2}) {
        NrCardInterface* r = NewRecord(id);
        std::string error;
        ASSERT_EQ(Init(r, error), 0) << error;
        // Type and value start at 9, so the zeros expected for "no discount" must be written by
        // the entry.
        std::uint8_t type = 9;
        double value = 9;
        EXPECT_EQ(r->QueryProductDiscount(r, 95, &type, &value), 0);
        EXPECT_EQ(type, id == 1 ? 2 : 0) << id;
        EXPECT_EQ(value, id == 1 ? 1.5 : 0.0) << id;
        // A product that is not listed is no error either: the call returns 0 with type 0.
        EXPECT_EQ(r->QueryProductDiscount(r, 92, &type, &value), 0);
        EXPECT_EQ(type, 0);
    }
}

}  // namespace
}  // namespace terminals

namespace terminals {
namespace {

// The loyalty control is the library the terminal's settings name: the
// start loads it through the library check and starts the client; one that
// others may swap is refused with the start-up's box and the driver runs on
// without loyalty.
TEST_F(PilotTermTest, TheLoyaltyControlIsTheLibraryTheSettingsName)
{
    // Holds a copy of the control in a folder open to all users. The first case loads the same
    // file from its build folder, so only the place can make the difference.
    const std::string unsafe = folder_ + "/shared-pcx";
    std::system(("rm -rf " + unsafe + " && mkdir -p " + unsafe + " && cp " + TEST_PCX_LIB + " " + unsafe +
                 "/libpcx.so && chmod 0777 " + unsafe)
                    .c_str());
    struct Case {
        const char* name;
        std::string library;  // "PcxLibrary" of the settings
        bool bonuses;         // "SupportsBonusesSB"
        bool loyalty;
        const char* boxReason;  // nullptr: no box
    };
    const Case cases[] = {
        {"the settings name the control", TEST_PCX_LIB, true, true, nullptr},
        {"the programme off in the settings", TEST_PCX_LIB, false, false, nullptr},
        {"a library in a folder others may write", unsafe + "/libpcx.so", true, false,
         "не загружена: папка модулей доступна для записи другим пользователям"},
        {"a library that is not there", folder_ + "/none/libpcx.so", true, false, "Не удалось загрузить"},
    };
    testing::FakeControl fake;
    std::int32_t id = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the process-wide choice of library, so that each case gets its control from its
        // own settings.
        SetPcxControlLibrary({});
        // Empties the journal, so that an "Init" found below belongs to this start.
        fake.reset();
        testing::CapturedBoxes boxes;
        ++id;
        WriteIni(id, std::string("[pilot_nt]\nPath=") + TEST_PILOT_LIB_full + "\n[BonusesSB]\nSupportsBonusesSB=" +
                         (c.bonuses ? "1" : "0") + "\n[Connection]\nPcxLibrary=" + c.library + "\n");
        NrCardInterface* r = NewRecord(id);
        std::string error;
        ASSERT_EQ(Init(r, error), 0) << error << ": the driver starts whatever the control does";
        auto* t = static_cast<TTermRecord*>(r->driverTerm);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->loyalty, c.loyalty);
        // The flag and the client go together: wherever loyalty is off there must be no client
        // object, whether it was switched off or failed to load.
        EXPECT_EQ(static_cast<bool>(t->pcx), c.loyalty);
        if (c.loyalty) {
            // The journal entry shows that the client was started and the library not merely
            // loaded.
            EXPECT_NE(std::string(fake.journal()).find("Init\n"), std::string::npos) << fake.journal();
        }
        if (c.boxReason) {
            // A refusal gives one box only. Its beginning is the same for both failures, and the
            // reason further on tells them apart.
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].rfind("Ошибка|Ошибка загрузки библиотеки PCX\r\n", 0), 0u) << boxes.boxes[0];
            EXPECT_NE(boxes.boxes[0].find(c.boxReason), std::string::npos) << boxes.boxes[0];
        } else {
            EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0];
        }
        r->ShutDown(r);
        // Cleared so that TearDown does not shut the same record down a second time.
        r->ShutDown = nullptr;
    }
    // The choice of library outlives the fixture, so it is cleared for the tests that follow.
    SetPcxControlLibrary({});
}

}  // namespace
}  // namespace terminals
