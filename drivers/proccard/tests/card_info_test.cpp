// Card information and card credit against the simulated terminal: the
// purse-by-purse query and its modes, the full information's markup, the
// credit tables delivered to the inbox, the credit dialog's choice and a
// cancelled one that sends nothing; the credit dialog's rows and labels.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "drivers/proccard/proccard_credit_dialog.h"
#include "drivers/proccard/proccard_term.h"
#include "drivers/proccard/tests/proccard_station_p.h"
#include "platform/os/tests/test_folder.h"

namespace proccard::card_info_test {
namespace {

using testing::ProccardStation;
using testing::PurseLine;
using Steps = std::vector<std::string>;

// Runs the card queries and the credit of TTermRecord against the simulated terminal, and the
// credit dialog on its own. InfoTerm loads a station's configuration into a terminal, Modes
// shortens the requests to what the tests compare, and CodeOf turns exceptions into codes. For a
// credit, the tables go from the inbox to the data folder, the dialog picks a row and only then is
// a request sent. The folder variables and the window set by SetCreditWindow are shared by the
// whole process, so each test that sets them has to clear them.
constexpr int kDiesel = 95;

// Table 2 is the default, named by the root's tableID. Product 95 has its own table, 92 and 77
// name none and fall back to the default, and 80 points to a table without rows. The dialog tests
// count on each of these cases.
const char* const kTables =
    "<ProccardDrvCfg tableID=\"2\"><CreditTables>"
    "<Table id=\"1\" name=\"ДТ\"><Record volume=\"10\" discount=\"5\"/><Record volume=\"20\" discount=\"7\"/></Table>"
    "<Table id=\"2\" name=\"Общая\"><Record volume=\"5\" discount=\"0\"/></Table>"
    "<Table id=\"3\" name=\"Пустая\"/>"
    "</CreditTables><Products>"
    "<Record Code=\"95\" tableID=\"1\"/><Record Code=\"92\"/><Record Code=\"80\" tableID=\"3\"/><Record Code=\"77\"/>"
    "</Products></ProccardDrvCfg>";

// The record number has to match the station's, as ReadConfig looks for that terminal's section.
// OpenDriver comes before the Sleep replacement because commandDriver is used through it.
struct InfoTerm {
    TTermRecord term{5};
    explicit InfoTerm(ProccardStation& st)
    {
        core::TIniSections ini;
        EXPECT_TRUE(core::TIniSections::LoadFile(st.dir + "/proccard.cfg", ini));
        term.ReadConfig(ini);
        term.OpenDriver(nullptr);
        term.commandDriver->Sleep = [](std::int32_t) {};
    }
};

// Reduces each request to its letter and its mode character, for example "K1". The mode stands at
// index 5, right after the packet number, but at 7 for H and A.
Steps Modes(const ProccardStation& st)
{
    Steps out;
    for (const std::string& r : st.sim.Requests()) {
        // Shorter requests are left out, which also keeps the cuts at 5 and 7 within the text.
        if (r.size() < 8) continue;
        out.push_back(r.substr(0, 1) + r.substr(r[0] == 'H' || r[0] == 'A' ? 7 : 5, 1));
    }
    return out;
}

// Only ETermError brings its own code; -6 and -21 are given here by exception type. Handlers are
// tried in order, so std::exception has to stay last or it would take the exceptions derived from
// it. Zero means nothing was thrown.
std::int32_t CodeOf(const std::function<void()>& f, std::string* text = nullptr)
{
    try {
        f();
    } catch (const ETermError& e) {
        if (text) *text = e.what();
        return e.Code;
    } catch (const EProccardCardError& e) {
        if (text) *text = e.what();
        return -6;
    } catch (const std::exception& e) {
        if (text) *text = e.what();
        return -21;
    }
    return 0;
}

// The folders of a delivered file, set for the test and put back after.
class Folders {
public:
    // Both folders start fresh, and the environment then points to them, replacing values set
    // before. The object has to exist before the call to Credit that should use these folders.
    explicit Folders(const std::string& name)
        : inbox(os::testing::FreshTestFolder(name + "_in")), data(os::testing::FreshTestFolder(name + "_data"))
    {
        setenv("NR_INBOX", inbox.c_str(), 1);
        setenv("NR_DATA_DIR", data.c_str(), 1);
    }
    ~Folders()
    {
        // The variables are removed, so two of these objects must not overlap: the first to go
        // would take the folders from the other.
        unsetenv("NR_INBOX");
        unsetenv("NR_DATA_DIR");
    }
    static bool Exists(const std::string& path) { return std::ifstream(path).good(); }
    std::string inbox, data;
};

TEST(ProccardCardInfo, PurseByPurseModesAndMarkup)
{
    {
        ProccardStation st("proccard_ci_one", 5, "", {PurseLine(kDiesel, 1, 1, "ДТ")});
        st.sim.SetPurse({1, 1, true, 10000, 0, 99999999});
        InfoTerm t(st);
        // Amounts are hundredths printed with nine digits before the comma: 10000 gives
        // 000000100,00 and 99999999 gives 000999999,99. With a single purse the name isn't padded.
        EXPECT_EQ(t.term.QueryCardInfo(),
                  "<font face=\"courier\" size=\"10\">Карта: <b><font color=\"green\">1234567890</font></b><br>"
                  "<b>Кошельки</b>(баланс/ост.лимита):<br>"
                  "<br><b>ДТ</b> <font color=\"red\">000000100,00</font> / <font color=\"blue\">000999999,99</font>"
                  "</font>");
        EXPECT_EQ(Modes(st), (Steps{"K1"}));
    }
    {
        ProccardStation st("proccard_ci_two", 5, "pci",
                           {PurseLine(kDiesel, 1, 1, "ДТ"), PurseLine(92, 2, 2, "АИ-92"),
                            PurseLine(92, 3, 3, "АИ-92 резерв", 0, 0, 1)});
        st.sim.SetPurse({1, 1, true, 10000, 0, 99999999});
        // The third value is whether the purse is open. With false the text shows the purse as
        // closed in place of its balance and limit.
        st.sim.SetPurse({2, 2, false, 0, 0, 0});
        st.sim.SetPurse({3, 3, true, 250, 0, 500});
        InfoTerm t(st);
        const std::string text = t.term.QueryCardInfo();
        // K carries 1 for the first purse, 0 for the one between and 2 for the last. A lone purse,
        // as in the case above, uses 1.
        EXPECT_EQ(Modes(st), (Steps{"K1", "M0", "K0", "M0", "K2", "M0"})) << "a receipt after each with \"pci\"";
        // Names are padded to the longest one, "АИ-92 резерв" with 12 characters, so "ДТ" gets ten
        // spaces. The width counts characters and not UTF-8 bytes, or the Cyrillic names would not
        // line up.
        EXPECT_NE(text.find("<br><b>ДТ          </b> <font color=\"red\">"), std::string::npos) << text;
        EXPECT_NE(text.find("<br><b>АИ-92       </b> <font color=\"gray\">закрыт</font>"), std::string::npos) << text;
        EXPECT_NE(text.find("<br><b>АИ-92 резерв</b> <font color=\"red\">000000002,50</font> / "
                            "<font color=\"blue\">000000005,00</font>"),
                  std::string::npos)
            << text;
    }
    {
        ProccardStation st("proccard_ci_none", 5, "", {});
        InfoTerm t(st);
        EXPECT_EQ(t.term.QueryCardInfo(), "<font face=\"courier\" size=\"10\">Не удалось получить информацию по карте<br>"
                                          "В настройках драйвера не задан ни один кошелек</font>");
        EXPECT_TRUE(st.sim.Requests().empty());
    }
    {
        ProccardStation st("proccard_ci_fail", 5, "", {PurseLine(kDiesel, 1, 1, "ДТ"), PurseLine(92, 2, 2, "АИ-92")});
        InfoTerm t(st);
        // Preset so that text replaced before the query has succeeded would show.
        t.term.cardInfoText = "before";
        st.sim.SetFault(sim::Fault::AnswerStatus, 1, '2');
        EXPECT_EQ(CodeOf([&] { t.term.QueryCardInfo(); }), -6);
        EXPECT_EQ(t.term.cardInfoText, "before") << "a failed query hands out nothing new";
    }
}

TEST(ProccardCardInfo, FullInformationMarkup)
{
    ProccardStation st("proccard_ci_full", 5, "eci", {PurseLine(kDiesel, 1, 1, "ДТ")});
    st.sim.SetPurse({1, 1, true, 12345, 0, 99999999});
    st.sim.SetClientName("IVANOV");
    InfoTerm t(st);
    // With "eci" one request brings the whole record in place of a query for each purse. The 20
    // digits of the card number are split 4, 6, 4 and 6, the last ten in bold.
    EXPECT_EQ(t.term.QueryCardInfo(),
              "<font face=\"Courier New\"><b>Номер карты:    </b>0000 000000 <b>1234 567890</b><br>"
              "<b>Клиент:         </b>IVANOV<br> <br><b>Кошельки:</b><br> <br>"
              "  Ост.:   <b><font color=\"red\">123,45</b></font><br></font>");
    ASSERT_FALSE(st.sim.Requests().empty());
    EXPECT_EQ(st.sim.Requests()[0].substr(5), "3FFBF00FFFFFFFF");

    // Every part of the record.
    TCardInfo info;
    info.cardId = "11112222223333444444";
    info.flags = 0x3E;
    info.clientType = 12;
    info.clientNumber = 42;
    info.startDate = {1, 2, 24};
    info.endDate = {31, 12, 26};
    // The last value of a general limit is the amount used, so the text shows 100.5 - 20.25 =
    // 80,25 as the rest.
    info.limits = {{0, {5, 6, 25}, 100.5, 20.25}};
    TCardPurseRecord p;
    p.flags = 0x47;
    p.balance = 7.5;
    p.maximum = 100;
    p.minimum = 1;
    p.purseNumber = 0;
    // Services count from zero and are looked up by the terminal's code, one higher: 0 finds "ДТ",
    // while 8 has no product and is printed as №9. The purse number is likewise shown as [1].
    p.services = {0, 8};
    // In a purse's limit the last value is already the rest and is printed as it is, 12,00, unlike
    // in the general limits. Its date isn't printed.
    p.limits = {{1, {1, 1, 25}, 50, 12}};
    info.purses = {p};
    EXPECT_EQ(CardInfoToHTML(info, t.term.config),
              "<font face=\"Courier New\"><b>Номер карты:    </b>1111 222222 <b>3333 444444</b><br>"
              "<b>Тип клиента:    </b>12<br><b>Номер клиента:  </b>42<br>"
              "<b>Дата начала:    </b>01.02.24<br><b>Дата окончания: </b>31.12.26<br>"
              " <br><b>Общие лимиты:</b><br> <br>  Тип:    Суточный<br>  Дата:   05.06.25<br>"
              "  Макc.:  100,50<br>  Ост.:   80,25<br>"
              " <br><b>Кошельки:</b><br> <br>  [1]<br>  Услуги: <b><font color=\"blue\">ДТ, №9</font></b><br>"
              "  Мин.:   1,00<br>  Ост.:   <b><font color=\"red\">7,50</b></font><br>  Макс.:  100,00<br>"
              "  Лимиты:<br>    Месячный<br>      Ост.:  12,00<br>      Макс.: 50,00<br></font>");
}

// Follows one credit from the delivered file to the result. The chosen row is 20 l at 7 percent:
// 50.00 * 0.93 = 46.50 a litre and 20 * 46.50 = 930.00.
TEST(ProccardCredit, DeliveredTablesAreTakenAndTheChosenRowCredited)
{
    Folders f("proccard_credit");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Credit looks for it.
    std::ofstream(f.inbox + "/proccarddrvcfg.xml", std::ios::binary) << kTables;
    ProccardStation st("proccard_credit_term", 5, "", {PurseLine(kDiesel, 4, 1, "ДТ")});
    st.sim.SetPurse({4, 1, true, 0, 0, 99999999});
    InfoTerm t(st);
    int shown = 0;
    // Takes the place of the operator. What it returns decides whether the credit goes on, and
    // Confirm has to succeed for the choice to be set.
    SetCreditWindow([&](TCreditDialog& d) {
        ++shown;
        EXPECT_EQ(d.Products().size(), 3u);  // 95 by its table, 92 by the default one, 80 with an empty one
        // Rows count from zero, so this is the second row of table 1, volume 20 and discount 7.
        d.SelectRecord(1);
        return d.Confirm();
    });
    // Host prices are in ten-thousandths: 500000 is 50.00.
    const NrCreditResult* r = t.term.Credit(9, {{kDiesel, "ДТ", 500000}, {92, "АИ-92", 480000}, {80, "Газ", 300000}});
    // Cleared at once, because the lambda refers to the local variable shown and the next test
    // expects that no window is set.
    SetCreditWindow(nullptr);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(Folders::Exists(f.inbox + "/proccarddrvcfg.xml")) << "the inbox no longer holds it";
    EXPECT_TRUE(Folders::Exists(f.data + "/proccarddrvcfg.xml"));
    ASSERT_EQ(Modes(st), (Steps{"H3"}));
    // The volume is sent in hundredths of a litre, 2000 for 20 l, and the purse grows by the same
    // number. The result counts in thousandths, hence 20000 further down.
    EXPECT_EQ(st.sim.Requests()[0].substr(8, 11), "00000002000") << "20 l";
    EXPECT_EQ(st.sim.Purse(4).balance, 2000);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->header.level, NR_CARD_INTERFACE_VERSION);
    EXPECT_EQ(r->one1, 1);
    EXPECT_EQ(r->one2, 1);
    EXPECT_STREQ(r->cardNumber, "1234567890");
    EXPECT_EQ(r->productCode, kDiesel);
    EXPECT_DOUBLE_EQ(r->price, 46.5);
    EXPECT_EQ(r->quantity, 20000);
    EXPECT_DOUBLE_EQ(r->sum, 930.0);
    EXPECT_DOUBLE_EQ(r->discount, 7.0);
}

// The steps build on each other: no file in either folder, a good file without a window, a window
// that cancels, then a file with another root element. Each ends in an exception before the
// terminal is asked.
TEST(ProccardCredit, WithoutTablesOrWithTheDialogCancelledNothingIsSent)
{
    ProccardStation st("proccard_credit_cancel", 5, "", {PurseLine(kDiesel, 4, 1, "ДТ")});
    InfoTerm t(st);
    std::string text;
    {
        Folders f("proccard_credit_none");
        EXPECT_EQ(CodeOf([&] { t.term.Credit(1, {{kDiesel, "ДТ", 500000}}); }, &text), -21);
        EXPECT_EQ(text, "Не найден файл таблиц кредитования");
        std::ofstream(f.data + "/proccarddrvcfg.xml", std::ios::binary) << kTables;
        // No window (a headless host), then one the operator cancels.
        EXPECT_EQ(CodeOf([&] { t.term.Credit(1, {{kDiesel, "ДТ", 500000}}); }, &text), -21);
        EXPECT_EQ(text, "Кредитование отменено");
        // Returning false gives the same error as having no window at all, so the host can't tell
        // the two apart.
        SetCreditWindow([](TCreditDialog&) { return false; });
        EXPECT_EQ(CodeOf([&] { t.term.Credit(1, {{kDiesel, "ДТ", 500000}}); }, &text), -21);
        SetCreditWindow(nullptr);
        EXPECT_EQ(text, "Кредитование отменено");
        std::ofstream(f.data + "/proccarddrvcfg.xml", std::ios::binary) << "<Config/>";
        EXPECT_EQ(CodeOf([&] { t.term.Credit(1, {{kDiesel, "ДТ", 500000}}); }, &text), -21);
        EXPECT_EQ(text, "Неправильный заголовок файла (\"Config\")");
    }
    EXPECT_TRUE(st.sim.Requests().empty());
}

// A rename can't cross file systems, so the second inbox is used only when its device number
// differs from the first one's. The loop then expects the same outcome from both.
TEST(ProccardCredit, DeliveredFileReplacesTheDataFoldersWithinAndAcrossFileSystems)
{
    struct stat a{}, b{};
    std::vector<std::string> inboxes = {os::testing::FreshTestFolder("proccard_take_in")};
    // tmpfs where there is one: the copy written through and renamed.
    const std::string shm = "/dev/shm/proccard_take_" + std::to_string(::getpid());
    if (::mkdir(shm.c_str(), 0700) == 0 && ::stat(shm.c_str(), &a) == 0 && ::stat(inboxes[0].c_str(), &b) == 0 &&
        a.st_dev != b.st_dev)
        inboxes.push_back(shm);
    for (const std::string& inbox : inboxes) {
        const std::string data = os::testing::FreshTestFolder("proccard_take_data");
        std::ofstream(data + "/proccarddrvcfg.xml") << "old";
        std::ofstream(inbox + "/proccarddrvcfg.xml") << "new";
        TakeDeliveredFile(inbox, data, "proccarddrvcfg.xml");
        EXPECT_FALSE(Folders::Exists(inbox + "/proccarddrvcfg.xml")) << inbox;
        std::ifstream in(data + "/proccarddrvcfg.xml");
        std::string text;
        in >> text;
        EXPECT_EQ(text, "new") << inbox;
        // A .part file left behind would mean that the copy was not renamed into place.
        EXPECT_FALSE(Folders::Exists(data + "/proccarddrvcfg.xml.part")) << inbox;
        // Nothing delivered, or a folder missing: nothing moves.
        TakeDeliveredFile(inbox, data, "proccarddrvcfg.xml");
        std::ofstream(inbox + "/proccarddrvcfg.xml") << "next";
        // When the target folder doesn't exist, the delivered file has to stay in the inbox, or
        // the delivery would be lost.
        TakeDeliveredFile(inbox, data + "/missing", "proccarddrvcfg.xml");
        EXPECT_TRUE(Folders::Exists(inbox + "/proccarddrvcfg.xml")) << inbox;
        ::unlink((inbox + "/proccarddrvcfg.xml").c_str());
    }
    ::rmdir(shm.c_str());
    // Without a second file system the test still passes, so this line is the only sign that the
    // copy was not tried.
    if (inboxes.size() == 1) std::printf("no second file system here: the copy across was not tried\n");
}

// Setting the products selects the first product and its first row, which is why the labels have
// values before any selection. The order is that of the file (95, 80, 77), not the host's (77, 95,
// 80).
TEST(ProccardCreditDialog, RowsLabelsAndChoice)
{
    TProccardDriverRemoteConfig c("ProccardDrvCfg");
    c.LoadFromText(kTables);
    TCreditDialog d;
    d.SetConfig(&c);
    d.SetRudProducts({{77, "АИ-80", 1}, {kDiesel, "ДТ", 500000}, {80, "Газ", 300000}});
    // 92 is not the host's: not listed; 80's table has no rows.
    ASSERT_EQ(d.Products().size(), 3u);
    EXPECT_EQ(d.Products()[0].code, kDiesel);
    EXPECT_EQ(d.Products()[1].code, 80);
    EXPECT_EQ(d.Products()[2].code, 77) << "table -1 takes the default table";
    EXPECT_EQ(d.Products()[2].tableId, 2);
    EXPECT_DOUBLE_EQ(d.Products()[0].price, 50.0);
    ASSERT_EQ(d.Records().size(), 2u);
    // 50 * 10 = 500, less 5 percent, is 475.
    EXPECT_DOUBLE_EQ(TCreditDialog::RowSum(50.0, 10, 5), 475.0);
    EXPECT_EQ(d.ProductLabel(), "НП: ДТ");
    EXPECT_EQ(d.VolumeLabel(), "Количество: 10,00л");
    EXPECT_EQ(d.DiscountLabel(), "Скидка: 5,00%");
    d.SelectRecord(1);
    EXPECT_EQ(d.VolumeLabel(), "Количество: 20,00л");
    ASSERT_TRUE(d.Confirm());
    EXPECT_EQ(d.Choice().productCode, kDiesel);
    EXPECT_DOUBLE_EQ(d.Choice().volume, 20);
    EXPECT_DOUBLE_EQ(d.Choice().discount, 7);
    d.SelectProduct(1);  // an empty table: nothing to confirm
    EXPECT_TRUE(d.Records().empty());
    EXPECT_FALSE(d.Confirm());

    // Without a default table, a product of table -1 is not listed.
    TProccardDriverRemoteConfig noDefault("ProccardDrvCfg");
    // The root has no tableID here, so product 77 has no table to fall back on.
    noDefault.LoadFromText("<ProccardDrvCfg><Products><Record Code=\"77\"/></Products></ProccardDrvCfg>");
    d.SetConfig(&noDefault);
    EXPECT_TRUE(d.Products().empty());
    EXPECT_FALSE(d.Confirm());
}

}  // namespace
}  // namespace proccard::card_info_test
