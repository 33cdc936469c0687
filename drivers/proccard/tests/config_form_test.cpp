// The terminal configuration dialog's logic: option strings read and
// written back, the parity and stop-bit texts, enabling rules and warnings,
// saving into the data module, and the connection test and clock setting
// on the simulated terminal; SetupTerm and RemoveTerm through the library's
// exports on a station folder.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>

#include "drivers/proccard/proccard_config_form.h"
#include "drivers/proccard/proccard_entries.h"
#include "drivers/proccard/tests/proccard_station_p.h"
#include "drivers/proccard/proccard_term.h"
#include "platform/abi/card_terminal_abi.h"
#include "platform/os/tests/build_paths.h"
#include "platform/os/tests/test_folder.h"

namespace proccard::config_form_test {
namespace {

using testing::ProccardStation;
using testing::PurseLine;

// Checks the configuration dialog in layers: first the text conversions as plain functions, then
// TConfigForm on a data module, and last the setup and removal through the library. Form fills a
// TDm from ini text and shows it; the form then holds its own texts and flags, which reach the
// data module only through a successful Save. The connection test and the clock work from the data
// module, so unsaved texts don't affect them. ReadOptionString and BuildOptionString are not exact
// inverses: saving brings a stored string into a fixed order with its defaults applied.
TEST(ProccardConfigForm, OptionStringsRoundTrip)
{
    struct Case {
        const char* stored;
        const char* saved;
    };
    // Each saved string names the price setting, as "ps" or "nps"; neither or both of them stored
    // gives "nps". A refund flag of 0 is left out, and an unreadable time-out becomes 300. The
    // last case stores the options in mixed order to show that the output has its own.
    const Case cases[] = {
        {"", "nps"},
        {"rc;ps;nps", "rc;nps"},
        {"ps", "ps"},
        {"rc;norwc;rwcf:2;ps;sdt;st:1500;mrbc", "rc;norwc;rwcf:2;ps;sdt;st:1500;mrbc"},
        {"rwcf:0;nps", "nps"},
        {"sdt;st:abc", "nps;sdt;st:300"},
        {"nocp;dlp;amp;mrbc;fd;edm;mts;dfs;pcn;rnp;ar;cmpd;pci;eci;dic;ra;rc",
         "rc;ra;nps;dic;eci;pci;cmpd;ar;rnp;pcn;dfs;mts;edm;fd;mrbc;amp;dlp;nocp"},
    };
    for (const Case& c : cases) EXPECT_EQ(BuildOptionString(ReadOptionString(c.stored)), c.saved) << c.stored;
    const TConfigFlags f = ReadOptionString("rc;ps;nps");
    EXPECT_FALSE(f.priceSetting);
    EXPECT_TRUE(f.refundWithoutCard);
    EXPECT_EQ(ReadOptionString("").refundWithoutCardFlag, 0);
    EXPECT_EQ(ReadOptionString("sdt").syncTimeout, 300);
}

TEST(ProccardConfigForm, ParityAndStopBitTexts)
{
    struct Case {
        const char* text;
        int parity;  // -1: refused
    };
    // Whole words are accepted in any case; a short form such as "n" or an empty text is refused.
    for (const Case& c : {Case{"no", 0}, Case{"NO", 0}, Case{"Mark", 1}, Case{"space", 2}, Case{"ODD", 3},
                          Case{"even", 4}, Case{"n", -1}, Case{"", -1}, Case{"Нет", -1}}) {
        if (c.parity < 0) {
            try {
                StrToParity(c.text);
                // Reached only when the conversion didn't throw, so a text accepted by mistake
                // fails the test.
                ADD_FAILURE() << c.text;
            } catch (const EConfigFieldError& e) {
                EXPECT_STREQ(e.what(), "Неправильное значение поля \"Четность\"");
            }
        } else {
            EXPECT_EQ(StrToParity(c.text), c.parity) << c.text;
        }
    }
    // The same struct holds the stop-bit codes: 0 for "1", 1 for "2" and 2 for one and a half. The
    // texts are matched and not parsed as numbers, so "1.50" is refused although "1.5" is
    // accepted.
    for (const Case& c : {Case{"1", 0}, Case{"2", 1}, Case{"1.5", 2}, Case{"1,5", 2}, Case{"1/5", 2}, Case{"3", -1},
                          Case{"1.50", -1}}) {
        if (c.parity < 0) {
            try {
                StrToStopBits(c.text);
                ADD_FAILURE() << c.text;
            } catch (const EConfigFieldError& e) {
                EXPECT_STREQ(e.what(), "Неправлиьное значение поля \"Стоп-биты\"");
            }
        } else {
            EXPECT_EQ(StrToStopBits(c.text), c.parity) << c.text;
        }
    }
    for (int p = 0; p <= 4; ++p) EXPECT_EQ(StrToParity(ParityToStr(p)), p);
    for (int s = 0; s <= 2; ++s) EXPECT_EQ(StrToStopBits(StopBitsToStr(s)), s);
}

// The form is built on dm and works on it directly, so dm has to stay declared before form:
// members are constructed in that order and destroyed in reverse.
struct Form {
    core::TIniSections ini;
    TDm dm{{{95, "ДТ"}, {92, "АИ-92"}}};
    TConfigForm form{dm};
    explicit Form(const std::string& text)
    {
        ini = core::TIniSections::ParseUtf8(text);
        // The number comes first because LoadFromIni reads the section of the current terminal,
        // [term_5] in these tests. Show then fills the form from what was loaded.
        dm.SetCurrentTerm(5);
        dm.LoadFromIni(ini);
        form.Show();
    }
};

// Agrees to whatever Save asks, so a refusal in these tests comes from the checks and not from the
// question.
const std::function<bool(const std::string&, const std::string&)> kYes = [](const std::string&, const std::string&) {
    return true;
};

TEST(ProccardConfigForm, ShowSaveAndTheSerialTexts)
{
    Form f("[term_5]\nComNumber=0\nChannelNumber=0\nParity=0\nStopBits=0\nBaudRate=9600\nDataBits=7\n"
           "AddParams=rc;ps;nps\nShareProducts=1\n[products_ex]\n1=95,1,1,\"ДТ\",0,0,0,0,0,1\n");
    EXPECT_EQ(f.form.parity, "NO");
    EXPECT_EQ(f.form.stopBits, "1");
    EXPECT_FALSE(f.form.flags.priceSetting);
    // A comma is accepted on input, but the saved value is the code 2, and the next Show writes it
    // as "1.5".
    f.form.stopBits = "1,5";
    TConfigForm::TSaveError error;
    ASSERT_TRUE(f.form.Save(kYes, error)) << error.text;
    EXPECT_EQ(f.dm.Config().parity, 0);
    EXPECT_EQ(f.dm.Config().stopBits, 2);
    EXPECT_EQ(f.dm.Config().addParams, "rc;nps");
    EXPECT_FALSE(f.dm.Products()[0].useForLnr) << "without separate LNR purses no row serves them";
    f.form.Show();
    EXPECT_EQ(f.form.stopBits, "1.5");

    f.form.parity = "NONE";
    // Save reports a bad field through error and its false result, where StrToParity itself
    // throws.
    EXPECT_FALSE(f.form.Save(kYes, error));
    EXPECT_EQ(error.text, "Неправильное значение поля \"Четность\"");
    EXPECT_FALSE(error.pursePage);
    EXPECT_EQ(f.dm.Config().stopBits, 2) << "a refused save changes nothing";

    // A purse error names the page, the field and the row.
    f.form.parity = "EVEN";
    f.dm.Products()[0].hasPurse = false;
    EXPECT_FALSE(f.form.Save(kYes, error));
    EXPECT_TRUE(error.pursePage);
    EXPECT_FALSE(error.text.empty());
    EXPECT_EQ(error.row, 0);
    EXPECT_FALSE(error.field.empty());
}

TEST(ProccardConfigForm, EnablingRulesAndWarnings)
{
    Form f("[term_5]\nComNumber=0\nChannelNumber=4\nAddParams=nocp\n");
    // A snapshot of the rules for the current flags. It doesn't follow later changes, so the test
    // asks again after setting them.
    TConfigEnabling e = f.form.Enabling();
    EXPECT_FALSE(e.allowManualPrices);
    EXPECT_FALSE(e.refundAccount);
    EXPECT_FALSE(e.refundFlagVisible);
    EXPECT_FALSE(e.syncTimeout);
    EXPECT_FALSE(e.recalcIfNoPurse);
    EXPECT_FALSE(e.useForLnrColumn);
    // The warning needs "nocp" together with the chosen channel; once the flag is cleared, channel
    // 4 alone gives an empty text.
    EXPECT_EQ(f.form.ChannelChosen(), TConfigForm::kChannelWarning);
    f.form.flags.dontOccupyPort = false;
    EXPECT_EQ(f.form.ChannelChosen(), "");

    f.form.flags.refund = true;
    f.form.flags.priceSetting = true;
    f.form.flags.autoSyncDateTime = true;
    f.form.flags.autoRecalc = true;
    f.form.flags.differentLnrPurses = true;
    e = f.form.Enabling();
    EXPECT_TRUE(e.allowManualPrices && e.refundAccount && e.refundWithoutCard && e.refundFlag && e.refundFlagVisible &&
                e.syncTimeout && e.recalcIfNoPurse && e.useForLnrColumn);
    f.form.flags.refundWithoutCard = false;
    // The refund flag is visible only with both refund and refundWithoutCard on, while its
    // enabling doesn't depend on the second.
    EXPECT_FALSE(f.form.Enabling().refundFlagVisible);
    EXPECT_TRUE(f.form.Enabling().refundFlag);

    EXPECT_EQ(f.form.AutoRecalcClicked(), TConfigForm::kAutoRecalcWarning);
    EXPECT_EQ(f.form.PriceSettingClicked(), TConfigForm::kPriceSettingWarning);
    f.form.flags.dontReadCardInfoBeforeDebit = true;
    EXPECT_EQ(f.form.DontReadCardInfoClicked(), TConfigForm::kDontReadCardInfoWarning);
    f.form.flags.autoRecalc = false;
    EXPECT_EQ(f.form.AutoRecalcClicked(), "") << "switching off warns of nothing";
    EXPECT_NE(std::string(TConfigForm::kChannelWarning).find("\"Не занимать СОМ-порт\""), std::string::npos);
}

TEST(ProccardConfigForm, ConnectionTestAndClockOnTheTerminal)
{
    ProccardStation st("proccard_form_live", 5, "", {PurseLine(95, 1, 1, "ДТ")});
    Form f("[term_5]\nComNumber=" + std::to_string(testing::kSimCom) +
           "\nChannelNumber=0\nBaudRate=9600\nDataBits=7\nParity=4\nStopBits=0\n");
    // ComNumber counts from zero and the shown name from one, so 2 in the file is COM3.
    EXPECT_EQ(f.dm.Config().comOrIp, "COM" + std::to_string(testing::kSimCom + 1));
    f.form.baudRate = "abc";  // unsaved texts do not count
    EXPECT_EQ(f.form.ConnectionTest(), "Соединение с устройством прошло успешно.\r\nИнформация об устройстве:\r\n"
                                       "Версия протокола: PP-1.7\r\nИдентификатор: SIM0001");
    std::tm now{};
    now.tm_mday = 19;
    // tm counts months from zero and years from 1900: 11 and 126 are December 2026. The terminal
    // gets day, month, year, hour, minute and second with two digits each, 191226180507.
    now.tm_mon = 11;
    now.tm_year = 126;
    now.tm_hour = 18;
    now.tm_min = 5;
    now.tm_sec = 7;
    EXPECT_EQ(f.form.SetDateTime(now), "Время в темринале успешно установлено");
    ASSERT_GE(st.sim.Requests().size(), 2u);
    EXPECT_EQ(st.sim.Requests()[0].substr(0, 1), "W");
    EXPECT_EQ(st.sim.Requests().back().substr(5), "0212" "191226180507");
    // Changed in the data module, since that is where the connection test takes the port from.
    // Without one it throws rather than returning a text.
    f.dm.Config().comOrIp.clear();
    try {
        f.form.ConnectionTest();
        ADD_FAILURE() << "a test without a port";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Не задан СОМ-порт или IP-адрес");
    }
}

TEST(ProccardConfigForm, SetupAndRemoveThroughTheExportsOnAStationFolder)
{
    void* handle = dlopen(nr_testing::BuildPath("NR_PROCCARD_LIBRARY"), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto setup = reinterpret_cast<NrSetupTermFunc>(dlsym(handle, NR_CARD_SETUP_TERM_EXPORT));
    auto remove = reinterpret_cast<NrRemoveTermFunc>(dlsym(handle, NR_CARD_REMOVE_TERM_EXPORT));
    ASSERT_NE(setup, nullptr);
    ASSERT_NE(remove, nullptr);
    const std::string dir = os::testing::FreshTestFolder("proccard_setup_station");
    std::string caption;
    // Plays the operator. The port is set in dm and the rest in the form, and the result of Save
    // decides whether the station's file is written.
    SetSetupDialog([&caption](TDm& dm, const std::string& c) {
        caption = c;
        TConfigForm form(dm);
        form.Show();
        dm.Config().comOrIp = "COM3";
        form.flags.refund = true;
        form.parity = "ODD";
        dm.Products().push_back({});
        // Taken after push_back, which could move the rows and leave an earlier reference
        // dangling.
        TDm::TProductRow& row = dm.Products().back();
        row.hasCode = true;
        row.code = 95;
        row.hasPurse = row.hasTermCode = true;
        row.proccardPurse = row.proccardCode = 1;
        row.proccardName = "ДТ";
        row.name = "ДТ";
        TConfigForm::TSaveError error;
        return form.Save(kYes, error);
    });
    NrCardProductEntry products[1] = {};
    products[0].code = 95;
    // Names come from the host in Windows-1251: these two bytes are "ДТ".
    std::strcpy(products[0].name, "\xC4\xD2");
    // The exports return -1 for success. The 1 of "Т1" is written as \x31 because a plain digit
    // after \xD2 would be read as part of that escape.
    EXPECT_EQ(setup(7, "\xD2\x31", dir.c_str(), 1, products), -1);
    EXPECT_EQ(caption, "Конфигурация терминала Т1");
    core::TIniSections ini;
    ASSERT_TRUE(core::TIniSections::LoadFile(dir + "/proccard.cfg", ini));
    TTermConfig read;
    ASSERT_TRUE(ReadTermConfig(ini, 7, read));
    EXPECT_EQ(read.comNumber, 2);
    EXPECT_EQ(read.parity, 3);
    EXPECT_EQ(read.addParams, "rc;nps");
    ASSERT_EQ(read.products.size(), 1u);
    EXPECT_EQ(read.products[0]->code, 95);
    // A null name gives the default caption. This also adds terminal 8 to the same file, which the
    // removal of 7 below must leave alone.
    EXPECT_EQ(setup(8, nullptr, dir.c_str(), 1, products), -1);
    EXPECT_EQ(caption, "Конфигурация терминала Petrol+");
    // The dialog refers to the local caption, so it must not stay set after this test.
    SetSetupDialog(nullptr);
    EXPECT_EQ(remove(7, dir.c_str()), -1);
    ASSERT_TRUE(core::TIniSections::LoadFile(dir + "/proccard.cfg", ini));
    EXPECT_FALSE(ReadTermConfig(ini, 7, read));
    EXPECT_TRUE(ReadTermConfig(ini, 8, read));
    // Comes last, because setup and remove point into the library and can't be called once it is
    // unloaded.
    dlclose(handle);
}

}  // namespace
}  // namespace proccard::config_form_test
