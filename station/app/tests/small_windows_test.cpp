// The small windows' rules: the log window puts the level back, the list
// prompter answers -1 without a choice, the buyer's data, the splash texts.
#include <gtest/gtest.h>

#include "core/base/runtime/log.h"
#include "station/app/small_windows.h"

namespace {

using namespace station;

// Exercises the rules behind a few small windows through plain calls, so no window has to be
// opened. The log level test goes through the process-wide level and leaves it at 3, while the
// other checks work on their arguments and on local objects. Tables of rows hold the input and the
// expected answer, and the row's name is printed when it fails.
TEST(SmallWindows, LogLevelAndListPrompter)
{
    core::SetLogLevel(3);
    // The window counts its choices from 0 and the level is the choice plus one: Open(1) gives 2,
    // Choose(3) gives 4.
    TLogWindowLevel level;
    level.Open(1);
    EXPECT_EQ(core::GetLogLevel(), 2);
    level.Choose(3);
    EXPECT_EQ(core::GetLogLevel(), 4);
    level.Close();
    EXPECT_EQ(core::GetLogLevel(), 3) << "the level before the window, whatever was chosen meanwhile";

    struct Row {
        const char* name;
        int preselected;
        bool ok;
        int result;
    } rows[] = {
        {"preselected -1 selects nothing; Enter gives -1", -1, true, -1},
        {"preselected line chosen", 2, true, 2},
        {"out of range selects nothing", 7, true, -1},
        {"cancelled", 1, false, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ListPrompterResult(r.ok, ListPrompterSelection(r.preselected, 3)), r.result);
    }
}

TEST(SmallWindows, BuyerInfo)
{
    struct Row {
        const char* name;
        const char* tax;
        const char* email;
        const char* phone;
        const char* error;
        const char* phoneOut;
    } rows[] = {
        {"empty phone mask gives an empty phone", "", "", "+7(   )   -  -  ", "", ""},
        {"tax number of 11 digits refused", "12345678901", "", "", "Неверный ИНН/БИН/ИИН", ""},
        {"tax number of 12 digits accepted", "123456789012", "", "", "", ""},
        {"tax number of 10 digits accepted", " 1234567890 ", "", "", "", ""},
        {"tax number with a letter refused", "123456789A", "", "", "Неверный ИНН/БИН/ИИН", ""},
        {"full phone normalised", "", "", "+7(912)345-67-89", "", "+79123456789"},
        {"short phone refused", "", "", "+7(912)3", "Неверный номер телефона", ""},
        {"bad e-mail refused", "", "a@", "", "Неверный E-mail", ""},
        {"good e-mail", "", " buyer@example.ru ", "", "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string error;
        const auto info = CheckBuyerInfo(" Иван Петров ", r.tax, r.email, r.phone, error);
        EXPECT_EQ(error, r.error);
        // A result comes back exactly when the error text stays empty, so a caller can test either
        // one.
        EXPECT_EQ(info.has_value(), std::string(r.error).empty());
        if (info) {
            EXPECT_EQ(info->phone, r.phoneOut);
            EXPECT_EQ(info->name, "Иван Петров");
        }
    }
}

TEST(SmallWindows, SplashAndAbout)
{
    EXPECT_EQ(VersionLineText(false, ""), "ТЕСТОВАЯ ВЕРСИЯ");
    EXPECT_EQ(VersionLineText(true, "3.2.1"), "Версия 3.2.1");
    // The hour has no leading zero while day, month, minutes and seconds have two digits; the
    // checksum is lower-case hexadecimal.
    EXPECT_EQ(BuildStampText(rtl::EncodeDateTime(2026, 3, 4, 9, 5, 7, 0), 123456, 0xBEEF),
              "от 04.03.2026 9:05:07 (размер файла: 123456, crc: beef)");
    EXPECT_FALSE(ShouldShowSplash(true, false));
    EXPECT_TRUE(ShouldShowSplash(true, true));
    EXPECT_TRUE(ShouldShowSplash(false, false));

    TSplashLogic about("Версия 3.2.1");
    int reads = 0;
    // The reader would answer 261 on a second call, so the 260 below shows that the second show
    // kept the first text.
    for (int i = 0; i < 2; ++i)
        about.FillAbout(true, [&] { return std::to_string(260 + reads++); }, "/st", "/st/data/db", "/tmp/ATmp");
    EXPECT_EQ(about.Version(), "Версия 3.2.1fb (БД: 260)") << "filled once for two shows";
    EXPECT_EQ(about.RudPathLine(), "Каталог: /st");
    TSplashLogic unreadable("Версия 3.2.1");
    // The reader's exception must stay inside FillAbout, and the version line then keeps the text
    // it was built with.
    unreadable.FillAbout(false, []() -> std::string { throw std::runtime_error("нет таблицы"); }, "", "", "");
    EXPECT_EQ(unreadable.Version(), "Версия 3.2.1");
    EXPECT_EQ(TSplashLogic::ActivityText(std::nullopt), "");
}

}  // namespace
