// The bank library binding: loading the stand-in libraries, the name and
// result-code tables, and the receipt a record carries.
#include "devices/terminals/bank/pilot_nt.h"

#include <dlfcn.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/os/tests/build_paths.h"

namespace terminals {
namespace {

// Each case expects either the exact error text, after which the entries struct must be empty, or
// a load, after which the bound entries are checked, one is called and the library is freed. The
// library variants differ only in what they export, so the table separates the entries a load
// insists on from those it can do without.
TEST(PilotNt, LoadingLibraries)
{
    struct Case {
        const char* name;
        std::string path;
        std::string error;  // empty: loads
        // Whether ReadCardSB, TestPinpad and GetStatistics must be bound. It is read only for the
        // cases that load.
        bool optionalEntries;
    };
    // The bank's library in a folder other users may write into.
    const std::string shared = std::string(std::getenv("NR_TEST_TMP")) + "/pilot-shared";
    // The copy is made anew on each run. The first case loads the same library from its build
    // folder, so a refusal here can come only from the place it lies in.
    std::system(("rm -rf " + shared + " && mkdir -p " + shared + " && cp " + TEST_PILOT_LIB_full + " " + shared +
                 "/pilot_nt.so && chmod 0777 " + shared)
                    .c_str());
    const Case cases[] = {
        {"every entry", TEST_PILOT_LIB_full, "", true},
        {"a folder others may write", shared + "/pilot_nt.so",
         "Ошибка загрузки библиотеки pilot_nt.dll:\r\nФайл \"" + shared +
             "/pilot_nt.so\" не загружен: папка модулей доступна для записи другим пользователям",
         false},
        {"only the required entries", TEST_PILOT_LIB_minimal, "", false},
        {"no _close_day", TEST_PILOT_LIB_no_close_day, "pilot_nt.dll не предоставила функцию \"_close_day\"", false},
        {"no path", "", "Не задан путь к библиотеке pilot_nt.dll", false},
        {"no such file", "/nonexistent/pilot_nt.so",
         "Ошибка загрузки библиотеки pilot_nt.dll:\r\nФайл \"/nonexistent/pilot_nt.so\" не найден", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new struct for each case, so that entries bound from one library cannot be mistaken
        // for those of the next.
        TPilotNtEntries e;
        if (!c.error.empty()) {
            try {
                LoadPilotNtLibrary(c.path, e, nullptr);
                // Reached only when the load did not throw. The failure is not fatal, so the
                // checks after the try block still run.
                ADD_FAILURE() << "loaded";
            } catch (const EPilotNtError& error) {
                EXPECT_EQ(error.what(), c.error);
            }
            EXPECT_EQ(e.module, nullptr);
            // The variant without _close_day does export _GetVer, so a null here shows that
            // nothing found in the library outlives a failed load.
            EXPECT_EQ(e.GetVer, nullptr);
            // The half-bound library is unloaded again.
            if (!c.path.empty()) {
                // RTLD_NOLOAD gives a handle only if the library is already in the process and
                // never loads it, so null proves that the failed load dropped its reference.
                EXPECT_EQ(::dlopen(c.path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
            }
            continue;
        }
        LoadPilotNtLibrary(c.path, e, nullptr);
        // Fatal, because the entries are called through this module further down.
        ASSERT_NE(e.module, nullptr);
        EXPECT_NE(e.GetVer, nullptr);
        EXPECT_NE(e.CardAuthorize12, nullptr);
        EXPECT_NE(e.CloseDay, nullptr);
        EXPECT_NE(e.GetTerminalID, nullptr);
        // An optional entry that the library lacks leaves a null pointer and raises no error.
        // Comparing with the flag checks both directions: bound in the full variant, null in the
        // minimal one.
        EXPECT_EQ(e.ReadCardSB != nullptr, c.optionalEntries);
        EXPECT_EQ(e.TestPinpad != nullptr, c.optionalEntries);
        EXPECT_EQ(e.GetStatistics != nullptr, c.optionalEntries);
        EXPECT_EQ(e.GetVer(), 0x010203);
        FreePilotNtLibrary(e);
        EXPECT_EQ(e.module, nullptr);
        EXPECT_EQ(e.GetVer, nullptr);
        FreePilotNtLibrary(e);  // nothing loaded: nothing happens
    }
}

// The full variant's _SetGUIHandles stores the callback in an exported variable. Reading that
// variable back shows that the loader passed on exactly the pointer it was given.
TEST(PilotNt, GuiCallbackHandedToTheLibrary)
{
    TPilotNtEntries e;
    // A lambda without captures converts to a plain function pointer, which the C interface needs.
    // Its body is empty because only its address is compared.
    const NrPilotGuiCallback callback = [](std::int32_t, const char*, std::int32_t) {};
    LoadPilotNtLibrary(TEST_PILOT_LIB_full, e, callback);
    // dlsym returns the address of the variable and not its value, hence a pointer to a callback
    // pointer. It must be read before the library is freed, since the variable lives inside it.
    auto* handed = static_cast<NrPilotGuiCallback*>(::dlsym(e.module, "TestPilotGui"));
    ASSERT_NE(handed, nullptr);
    EXPECT_EQ(*handed, callback);
    FreePilotNtLibrary(e);
}

// The texts are computed while the table is built, so the loop only compares strings. A known code
// reads "code: text", an unknown one gives a sentence without a colon, and PilotErrorMessage puts
// a line with the bare number before either.
TEST(PilotNt, NameTables)
{
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"other bank's card", PilotErrorText(4180), "4180: Эта операция возможна только по картам Сбербанка"},
        {"queued", PilotErrorText(1), "1: Задача поставлена в очередь"},
        {"in progress", PilotErrorText(3), "3: Задача в процессе выполнения"},
        {"no stop list on the terminal", PilotErrorText(4101), "4101: На терминале нет стоп-листа. Выполните инкассацию"},
        {"totals not reconciled", PilotErrorText(4134), "4134: Сначала выполните сверку итогов"},
        {"card kind not supported", PilotErrorText(4179), "4179: Для таких карт операция не поддерживается"},
        {"bad login", PilotErrorText(7401), "7401: Неверные логин или пароль"},
        {"next key on the PIN pad", PilotErrorText(8301), "8301: На пинпаде нажата клавиша 'далее/next'."},
        {"code not in the table", PilotErrorText(7), "Неизвестный код ошибки 7"},
        {"code far from the table", PilotErrorText(9999), "Неизвестный код ошибки 9999"},
        {"message of a known code", PilotErrorMessage(99), "Ошибка 99\r\n99: Пинпад не подключен"},
        {"message of an unknown code", PilotErrorMessage(9999), "Ошибка 9999\r\nНеизвестный код ошибки 9999"},
        {"negative code of the table", PilotErrorText(-1000), "-1000: Не указан РРН при возврате без карты"},
        {"loyalty intermediate code", PilotErrorText(4353),
         "4353: Промежуточный код ответа для использования баллов спасибо и программ лояльности"},
        {"card type 14", PilotCardTypeName(14), "неизвестный тип карты 14"},
        {"card type 11", PilotCardTypeName(11), "MIR Debit"},
        {"payment", PilotOperationName(1), "Оплата"},
        {"other operation", PilotOperationName(7), "Операция #7"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;
    // Shared texts read the same after the code.
    const std::pair<int, int> shared[] = {{249, 13}, {4119, 4100}, {5312, 5311}, {4495, 4405}};
    // Cutting at the colon drops the numbers, which differ: "249: ..." and "13: ..." are both
    // compared from ": " on.
    for (auto [code, owner] : shared) {
        const std::string a = PilotErrorText(code), b = PilotErrorText(owner);
        EXPECT_EQ(a.substr(a.find(':')), b.substr(b.find(':'))) << code;
    }
    // Six characters are the four digits, the colon and the space, so only the texts are compared.
    EXPECT_NE(PilotErrorText(5311).substr(6), PilotErrorText(5310).substr(6)) << "each code has a text of its own";
}

// Takes a record through its life: set up without a receipt, freed while empty, given a receipt,
// read back and freed again. The record holds the receipt as a zero-terminated 1251 string, while
// callers see UTF-8.
TEST(PilotNt, ReceiptOfARecord)
{
    NrPilotAuthRecord r;
    InitPilotAuthRecord(r, 3, 12345);
    EXPECT_EQ(r.header.size, sizeof r);
    EXPECT_EQ(r.TType, 3);
    EXPECT_EQ(r.Amount, 12345u);
    EXPECT_EQ(GetPilotCheckText(r), "") << "no receipt";
    // Freeing a record that has no receipt is allowed and leaves the pointer null.
    FreePilotCheck(r);
    EXPECT_EQ(r.Check, nullptr);
    SetPilotCheckText(r, "Чек\r\nСумма: 1,00");
    ASSERT_NE(r.Check, nullptr);
    // The raw bytes are compared as well as the text read back, because a round trip alone would
    // also pass if the receipt were stored as UTF-8.
    EXPECT_EQ(std::string(r.Check), "\xD7\xE5\xEA\r\n\xD1\xF3\xEC\xEC\xE0: 1,00") << "stored in 1251";
    EXPECT_EQ(GetPilotCheckText(r), "Чек\r\nСумма: 1,00");
    FreePilotCheck(r);
    EXPECT_EQ(r.Check, nullptr);

    NrPilotAuthRecord12 r12;
    // The filler makes sure that the zeros found below were written by the set-up and were not
    // there by chance.
    std::memset(&r12, 0x55, sizeof r12);
    // The filler would leave a pointer to nowhere in Check; null is the mark of a record without a
    // receipt.
    r12.base.Check = nullptr;
    InitPilotAuthRecord12(r12, 1, 500);
    // The header inside the base part carries the size of the whole larger record, not that of the
    // base.
    EXPECT_EQ(r12.base.header.size, sizeof r12);
    EXPECT_EQ(r12.RRN[0], 0);
    EXPECT_EQ(r12.Department, 0);
    SetPilotField(r12.CardID, sizeof r12.CardID, std::string(40, '*'));
    // 40 asterisks go in and 24 come back: the last byte of the field is kept for the terminating
    // zero, so an overlong value is shortened and does not run into the next field.
    EXPECT_EQ(PilotField(r12.CardID, sizeof r12.CardID), std::string(24, '*')) << "cut to the width with its zero";
}

}  // namespace
}  // namespace terminals
