// The host side of the terminal libraries, against test libraries in C
// and the demo terminal's library.
#include "warehouse/stock/scales/dct_interfaces.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <stdexcept>

#include "warehouse/stock/scales/tests/dct_test_support.h"

namespace warehouse {
namespace {

using testing::DctDriversFolder;
using testing::DemoDctLibrary;
using testing::TestDctLibrary;

// Gives back the text of the EDctDriverError the call throws, or an empty string when it returns
// normally. The code is written only on a throw, so a caller expecting success must set it to 0
// beforehand. Other exception types pass through and fail the test.
std::string ErrorOf(const std::function<void()>& call, std::int32_t* code = nullptr)
{
    try {
        call();
    } catch (const EDctDriverError& e) {
        if (code)
            *code = e.ErrorCode();
        return e.what();
    }
    return "";
}

class DctLibraries : public ::testing::Test {
protected:
    DctLibraries()
        : folder_(DctDriversFolder("dct_libraries", {TestDctLibrary("plain"), TestDctLibrary("errtext"),
                                                     TestDctLibrary("nomarker"), TestDctLibrary("noinit"),
                                                     DemoDctLibrary()})),
          manager_(folder_, [this](const std::string& line) { log_.push_back(line); })
    {
    }
    std::string folder_;
    std::vector<std::string> log_;
    // Must stay the last member: its constructor receives folder_ and a callback that pushes into
    // log_, and members are built in order of declaration. Placed above log_, it could log into a
    // vector that does not exist yet.
    TDctLibraryManager manager_;
};

// Of the five libraries in the folder four count: nomarker lacks the LoadDctLibrary export, while
// noinit exports nothing else and still qualifies. The fixture lists plain first, so the expected
// order comes from sorting by name.
TEST_F(DctLibraries, OnlyMarkedLibrariesAreLoadedInNameOrder)
{
    ASSERT_EQ(manager_.Count(), 4u);
    EXPECT_EQ(manager_.GetDllName(0), "libdct_demo.so");
    EXPECT_EQ(manager_.GetDllName(1), "libdct_test_errtext.so");
    EXPECT_EQ(manager_.GetDllName(2), "libdct_test_noinit.so");
    EXPECT_EQ(manager_.GetDllName(3), "libdct_test_plain.so");
    EXPECT_EQ(manager_.LoadLibraryByName("libdct_test_nomarker.so"), nullptr);
}

// Letter case and the .so ending may differ from the file name, but the lib prefix may not be
// dropped: "libdct_demo" is found, "dct_demo" is not.
TEST_F(DctLibraries, FindingALibraryByName)
{
    const struct {
        const char* name;
        const char* found;  // nullptr: none
    } cases[] = {
        {"libdct_demo.so", "libdct_demo.so"},
        {"LIBDCT_DEMO.SO", "libdct_demo.so"},
        {"libdct_demo", "libdct_demo.so"},
        {"LibDct_Test_Plain", "libdct_test_plain.so"},
        {"dct_demo", nullptr},
        {"", nullptr},
        {"libdct_test_nomarker", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDctDriverLibrary* library = manager_.LoadLibraryByName(c.name);
        if (!c.found) {
            EXPECT_EQ(library, nullptr);
            continue;
        }
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(library->FileName(), c.found);
    }
}

TEST_F(DctLibraries, DriverInformationAndConfiguration)
{
    // The plain library has no DctGetDriverInfo export, which reads as an empty description rather
    // than an error.
    EXPECT_EQ(manager_.LoadLibraryByName("libdct_test_plain")->GetDriverInfo(), "");
    EXPECT_EQ(manager_.LoadLibraryByName("libdct_test_errtext")->GetDriverInfo(), "Тестовый ТСД");
    EXPECT_EQ(manager_.LoadLibraryByName("libdct_demo")->GetDriverInfo(), "Демонстрационный ТСД");
    // -3 counts as confirmed, -5 as cancelled, a missing export as confirmed.
    EXPECT_TRUE(manager_.LoadLibraryByName("libdct_test_plain")->ConfigureDct(1, "/tmp"));
    EXPECT_FALSE(manager_.LoadLibraryByName("libdct_test_errtext")->ConfigureDct(1, "/tmp"));
    EXPECT_TRUE(manager_.LoadLibraryByName("libdct_test_noinit")->ConfigureDct(1, "/tmp"));
    // The plain library has no DctRemove export either; removing then counts as done.
    EXPECT_NO_THROW(manager_.LoadLibraryByName("libdct_test_plain")->RemoveDct(1, "/tmp"));
    std::int32_t code = 0;
    // The errtext library exports DctErr, yet this message is a built-in one: RemoveDct works on a
    // terminal number, without an open handle such as DctErr takes.
    EXPECT_EQ(ErrorOf([&] { manager_.LoadLibraryByName("libdct_test_errtext")->RemoveDct(1, "/tmp"); }, &code),
              "Неправильный идентификатор драйвера терминала");
    EXPECT_EQ(code, -7);
}

// The test library's DctInit refuses identifiers below 0 with -7 and 99 with -4, and gives a
// handle otherwise. In the last case there is no DctInit to run, so the -7 comes from the host
// itself.
TEST_F(DctLibraries, OpeningATerminal)
{
    const struct {
        const char* name;
        const char* library;
        int id;
        const char* message;
        int code;
    } cases[] = {
        {"opened", "libdct_test_plain", 5, "", 0},
        {"a bad identifier", "libdct_test_plain", -1, "Неправильный идентификатор драйвера терминала", -7},
        {"another code", "libdct_test_plain", 99, "Неизвестный код ошибки терминала сбора данных: -4", -4},
        {"no open export", "libdct_test_noinit", 1,
         "Библиотека libdct_test_noinit.so не умеет открывать терминалы (нет функции DctInit)", -7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TDctDriver> dct;
        std::int32_t code = 0;
        EXPECT_EQ(ErrorOf([&] { dct = manager_.LoadLibraryByName(c.library)->CreateDriver(c.id, "/tmp"); }, &code),
                  c.message);
        EXPECT_EQ(code, c.code);
        // A failing CreateDriver throws before the assignment, so dct stays null exactly when a
        // code was reported.
        EXPECT_EQ(dct != nullptr, c.code == 0);
    }
}

TEST_F(DctLibraries, TableCallsAndTheirErrors)
{
    auto plain = manager_.LoadLibraryByName("libdct_test_plain")->CreateDriver(1, "/tmp");
    std::vector<std::string> texts;
    plain->EnumData(false, [&](const std::string& t, double q) { texts.push_back(t + "=" + std::to_string(q)); });
    EXPECT_EQ(texts, (std::vector<std::string>{"4600000000017=2.000000", "abc:5=1.500000"}));
    // Version 1: the extended reading is refused though the entry is set.
    std::int32_t code = 0;
    EXPECT_EQ(ErrorOf([&] { plain->EnumDataEx(false, [](const std::string&, double, double) {}); }, &code),
              "Терминал не поддерживает эту функцию");
    EXPECT_EQ(code, -10);
    // A callback that throws stops at the library's boundary and comes back
    // here once the entry has returned.
    int calls = 0;
    EXPECT_THROW(plain->EnumData(false,
                                 [&](const std::string&, double) {
                                     // TestEnumerate calls back twice whatever happens, so a count
                                     // of 1 shows that the host withholds the second record once
                                     // the first has thrown.
                                     ++calls;
                                     throw std::runtime_error("stop");
                                 }),
                 std::runtime_error);
    EXPECT_EQ(calls, 1);

    auto errtext = manager_.LoadLibraryByName("libdct_test_errtext")->CreateDriver(2, "/tmp");
    double sum = 0;
    errtext->EnumDataEx(false, [&](const std::string&, double, double s) { sum += s; });
    EXPECT_EQ(sum, 10.0);
    // The library's own text wins over the built-in one, read no further
    // than the buffer the host gave, though the library left no zero.
    const std::string message = ErrorOf([&] { errtext->ClearData(); }, &code);
    EXPECT_EQ(code, -6);
    // DctErr fills the whole buffer, so the length is the point here: a longer text would mean
    // that the host read beyond its own buffer.
    EXPECT_EQ(message, std::string(kDctErrorBufferSize, 'E'));
    // The begin entry of this table is 0. The host answers -1 with a text of its own, and the
    // library's row of E does not replace it.
    EXPECT_EQ(ErrorOf([&] { errtext->BeginWareTableWriting(true); }, &code),
              "Данная версия драйвера не поддерживает запись таблицы товаров");
    EXPECT_EQ(code, -1);
    // Missing entries: the ware is skipped, the end does nothing.
    EXPECT_NO_THROW(errtext->AddWare(1, "a", "a", 1, {"1"}, {"1"}));
    EXPECT_NO_THROW(errtext->EndWareTableWriting());
}

// Codes -1 to -10 have fixed texts; others, positive ones included, fall back to a text with the
// number in it.
TEST(DctHost, BuiltInTextsOfTheCodes)
{
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {-1, "Недостаточный размер буфера."},      {-2, "Неправильный номер записи."},
        {-3, "Ошибка закрытия связи с терминалом."}, {-4, "Ошибка открытия сеанса связи."},
        {-5, "Ошибка в конфигурации терминала."},   {-6, "Терминал не подключен или не настроен."},
        {-7, "Неправильный идентификатор драйвера терминала."}, {-8, "Файл данных отсутствует или задан неверно."},
        {-9, "Неправильный хендл драйвера терминала."}, {-10, "Терминал не поддерживает эту функцию"},
        {-11, "Ошибка ТСД -11"},                    {5, "Ошибка ТСД 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(DctCodeText(c.code), c.text);
    }
    EXPECT_EQ(TDctDriverLibrary::StrError(0), "");
    // StrError words codes differently from DctCodeText: 0 gives no text, and -3, which has its
    // own text in the table above, is reported as unknown.
    EXPECT_EQ(TDctDriverLibrary::StrError(-3), "Неизвестный код ошибки терминала сбора данных: -3");
}

// Barcodes and multipliers are paired by index and joined as barcode:multiplier with a bar between
// pairs. A repeated barcode is kept, and a multiplier without a barcode adds nothing.
TEST(DctHost, BarcodeListOfAWare)
{
    const struct {
        const char* name;
        std::vector<std::string> barcodes, multipliers;
        const char* list;
    } cases[] = {
        {"two barcodes, 1 and 6", {"bc", "bc"}, {"1", "6"}, "bc:1|bc:6"},
        {"0 and a non-number send 1", {"a", "b"}, {"0", "x"}, "a:1|b:1"},
        {"negative sends 1", {"a"}, {"-4"}, "a:1"},
        {"a missing multiplier sends 1", {"a", "b"}, {"3"}, "a:3|b:1"},
        {"blanks around a number", {"a"}, {" 12 "}, "a:12"},
        {"no barcodes", {}, {"2"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TDctDriver::BarcodeList(c.barcodes, c.multipliers), c.list);
    }
}

// Mode 0775 lets the group write to the plain library, which is enough to leave it out with one
// log line naming it. The demo library beside it still loads, so one refusal does not stop the
// scan.
TEST(DctHost, LibrariesOthersCouldChangeAreNotLoaded)
{
    const std::string folder = DctDriversFolder("dct_untrusted", {TestDctLibrary("plain"), DemoDctLibrary()});
    ::chmod((folder + "libdct_test_plain.so").c_str(), 0775);
    std::vector<std::string> log;
    TDctLibraryManager manager(folder, [&](const std::string& line) { log.push_back(line); });
    ASSERT_EQ(manager.Count(), 1u);
    EXPECT_EQ(manager.GetDllName(0), "libdct_demo.so");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("libdct_test_plain.so не загружен"), std::string::npos);
    // A folder others may write into loads nothing.
    ::chmod(folder.c_str(), 0777);
    // This manager shares the log with the first one, so the check for exactly one line has to
    // come before it is built.
    TDctLibraryManager none(folder, [&](const std::string& line) { log.push_back(line); });
    EXPECT_EQ(none.Count(), 0u);
    ::chmod(folder.c_str(), 0755);
}

}  // namespace
}  // namespace warehouse
