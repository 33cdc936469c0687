// proccard.cfg: what the driver reads of a terminal (settings, the two
// purse table forms, chains, card types) and the data module's load,
// checks and save.
#include <gtest/gtest.h>

#include "drivers/proccard/proccard_config.h"
#include "drivers/proccard/proccard_term.h"

namespace proccard {
namespace {

core::TIniSections Ini(const std::string& text) { return core::TIniSections::ParseUtf8(text); }

TEST(ProccardConfig, DriverDefaultsAndOptions)
{
    TTermConfig c;
    EXPECT_FALSE(ReadTermConfig(Ini("[term_4]\nComNumber=1\n"), 5, c));
    ASSERT_TRUE(ReadTermConfig(Ini("[term_5]\nAddParams=rc;ra;rwcf:7;st:250;pcn;fd\n"), 5, c));
    EXPECT_EQ(c.comNumber, -1);
    EXPECT_EQ(c.channelNumber, -1);
    EXPECT_EQ(c.baudRate, 9600);
    EXPECT_EQ(c.dataBits, 7);
    EXPECT_EQ(c.parity, 4);
    EXPECT_TRUE(c.shareProducts);
    const TTermOptions o = ParseOptions(c.addParams);
    EXPECT_TRUE(o.useRefundCommand);
    EXPECT_TRUE(o.refundWithoutCard);
    EXPECT_TRUE(o.refundToAccount);
    EXPECT_EQ(o.refundWithoutCardFlag, '7');
    EXPECT_EQ(o.setTimePause, 250);
    EXPECT_TRUE(o.printCardNumber);
    EXPECT_TRUE(o.fastDebit);
    EXPECT_TRUE(o.noPriceSetting);
    EXPECT_FALSE(ParseOptions("ps").noPriceSetting);
    EXPECT_TRUE(ParseOptions("ps;nps").noPriceSetting);
    EXPECT_FALSE(ParseOptions("ra").refundToAccount);  // only with "rc"
    EXPECT_FALSE(ParseOptions("rc;norwc").refundWithoutCard);
}

TEST(ProccardConfig, ExtendedPurseTableBuildsChainsInTwoPasses)
{
    TTermConfig c;
    ASSERT_TRUE(ReadTermConfig(Ini("[term_5]\nShareProducts=0\n[term_5_products_ex]\n"
                                   "1=95,2,2,\"ДТ резерв\",0,0,1,1,0,0\n"
                                   "2=95,1,1,\"ДТ, основной\",0,0,0,0,1,0\n"
                                   "3=95,3,3,\"ДТ третий\",0,0,1,0,0,0\n"
                                   "4=-1,5,5,\"Рубли\",1,0,0,0,0,0\n"
                                   "5=92,6,6,\"Без основного\",0,0,1,0,0,0\n"
                                   "6=80,7,7,\"ЛНР\",0,0,1,1,0,1\n"),
                               5, c));
    ASSERT_EQ(c.products.size(), 3u);
    const TProduct& head = *c.products[0];
    EXPECT_EQ(head.purse, 1);
    EXPECT_EQ(head.name, "ДТ, основной");
    EXPECT_TRUE(head.defPurse);
    ASSERT_NE(head.next, nullptr);
    EXPECT_EQ(head.next->purse, 2);
    EXPECT_TRUE(head.next->queryDebitAltPurse);
    ASSERT_NE(head.next->next, nullptr);
    EXPECT_EQ(head.next->next->purse, 3);
    EXPECT_EQ(head.next->next->next, nullptr);
    EXPECT_TRUE(c.hasMoneyPurse);
    ASSERT_NE(c.moneyPurse, nullptr);
    EXPECT_EQ(c.moneyPurse->purse, 5);
    // An LNR purse is a main row whatever its alternative flag says.
    EXPECT_EQ(c.products[2]->code, 80);
    EXPECT_FALSE(c.products[2]->isAlternative);
    EXPECT_FALSE(c.products[2]->queryDebitAltPurse);
    EXPECT_EQ(c.alternatives.size(), 2u);  // the purse of 92 has no main row: dropped
}

TEST(ProccardConfig, OlderPurseTableAndCardTypes)
{
    TTermConfig c;
    ASSERT_TRUE(ReadTermConfig(Ini("[term_5]\n[products]\nАИ-92=92, 2, 4\nДТ=95, 3, 5, 1\nАИ-95=95, 4, 6\n"
                                   "плохо=x, 1, 1\n[term_5_mps_card_types]\n0=VISA\n1=MasterCard\n-1=нет\n"),
                               5, c));
    ASSERT_EQ(c.products.size(), 3u);
    EXPECT_TRUE(c.products[0]->asMoneyPurse);   // purse number below 3
    EXPECT_TRUE(c.products[1]->asMoneyPurse);   // the fourth value
    EXPECT_FALSE(c.products[2]->asMoneyPurse);
    EXPECT_EQ(c.products[0]->name, "АИ-92");
    ASSERT_EQ(c.mpsCardTypes.size(), 2u);
    EXPECT_EQ(c.mpsCardTypes[1].code, 1);
    EXPECT_EQ(c.mpsCardTypes[1].name, "MasterCard");
}

TEST(ProccardDm, PortTextsAreSavedAsComNumberOrAddress)
{
    struct Case {
        const char* text;
        const char* comNumber;  // nullptr: refused
        const char* address;
    };
    for (const Case& c : {Case{"COM12", "11", ""}, Case{"COM1", "0", ""}, Case{"10.0.0.5:3001", "0", "10.0.0.5:3001"},
                          Case{"COM123", nullptr, ""}, Case{"COMx", nullptr, ""}, Case{"COM0", nullptr, ""}}) {
        TDm dm({});
        dm.SetCurrentTerm(5);
        dm.Config().comOrIp = c.text;
        core::TIniSections ini = Ini("[term_5]\nComNumber=3\n");
        if (c.comNumber == nullptr) {
            std::string text;
            try {
                dm.SaveToIni(ini);
            } catch (const rtl::EConvertError& e) {
                text = e.what();
            }
            EXPECT_NE(text.find("Неверный номер COM-порта"), std::string::npos) << c.text;
            EXPECT_EQ(ini.ReadString("term_5", "ComNumber"), "3") << "nothing is written";
            continue;
        }
        dm.SaveToIni(ini);
        EXPECT_EQ(ini.ReadString("term_5", "ComNumber"), c.comNumber) << c.text;
        EXPECT_EQ(ini.ReadString("term_5", "IPAddress"), c.address) << c.text;
        TDm back({});
        back.SetCurrentTerm(5);
        back.LoadFromIni(ini);
        EXPECT_EQ(back.Config().comOrIp, c.text);
    }
}

TEST(ProccardDm, OlderTableReadsAsMoneyPurseAndSavesTheExtendedForm)
{
    TDm dm({{92, "АИ-92"}});
    dm.SetCurrentTerm(5);
    core::TIniSections ini = Ini("[term_5]\nShareProducts=0\n[term_5_products]\nАИ-92=92, 2, 4\n");
    dm.LoadFromIni(ini);
    ASSERT_EQ(dm.Products().size(), 1u);
    EXPECT_TRUE(dm.Products()[0].isMoneyPurse);
    EXPECT_FALSE(dm.Products()[0].asMoneyPurse);
    dm.SaveToIni(ini);
    EXPECT_EQ(ini.ReadString("term_5_products_ex", "1"), "92,2,4,\"АИ-92\",1,0,0,0,0,0");
    // The driver reads the older table its own way.
    TTermConfig c;
    ASSERT_TRUE(ReadTermConfig(Ini("[term_5]\nShareProducts=0\n[term_5_products]\nАИ-92=92, 2, 4\n"), 5, c));
    EXPECT_TRUE(c.products[0]->asMoneyPurse);
    EXPECT_FALSE(c.products[0]->isMoneyPurse);
}

TEST(ProccardDm, NewTerminalGetsTheModuleDefaults)
{
    TDm dm({});
    dm.SetCurrentTerm(9);
    dm.LoadFromIni(Ini(""));
    EXPECT_EQ(dm.Config().comOrIp, "COM1");
    EXPECT_EQ(dm.Config().chnNumber, 0);
    EXPECT_FALSE(dm.Config().shareProducts);  // the key's default when it is read
    EXPECT_EQ(dm.ChannelName(4), "C4-4");
    EXPECT_EQ(dm.ProductName(-2), "<Товары/услуги>");
    EXPECT_EQ(dm.ProductName(77), "НП №77");
}

TEST(ProccardDm, ChecksOfThePurseTable)
{
    auto row = [](int code, int purse, bool alt = false, bool lnr = false) {
        TDm::TProductRow r;
        r.hasCode = true;
        r.code = code;
        r.name = "n";
        r.hasPurse = true;
        r.proccardPurse = purse;
        r.hasTermCode = true;
        r.proccardCode = purse;
        r.isAlternative = alt;
        r.useForLnr = lnr;
        return r;
    };
    struct Case {
        const char* name;
        std::vector<TDm::TProductRow> rows;
        bool confirm;
        const char* error;  // empty: no failure
        bool saved;
    };
    auto noTermCode = row(92, 1);
    noTermCode.hasTermCode = false;
    const std::vector<Case> cases = {
        {"two_main", {row(92, 1), row(92, 2)}, true, "Один из кошельков АИ-92 нужно пометить как альтернативный", false},
        {"alt_without_main", {row(92, 1, true)}, true, "Для альтернативного кошелька АИ-92 не задан основной", false},
        {"main_and_alt", {row(92, 1), row(92, 2, true)}, true, "", true},
        {"lnr_beside_main", {row(92, 1), row(92, 2, false, true)}, true, "", true},
        {"same_number_declined", {row(92, 1), row(95, 1)}, false, "", false},
        {"same_number_accepted", {row(92, 1), row(95, 1)}, true, "", true},
        {"no_code", {noTermCode}, true, "Не задан код кошелька", false},
    };
    for (const Case& c : cases) {
        TDm dm({{92, "АИ-92"}, {95, "ДТ"}});
        dm.SetCurrentTerm(5);
        dm.Products() = c.rows;
        std::string error;
        bool saved = false;
        try {
            saved = dm.CheckProducts([&](const std::string& caption, const std::string& text) {
                EXPECT_EQ(caption, "Подтвердите");
                EXPECT_EQ(text, "Номера разных кошельков совпадают. Сохранить изменения?");
                return c.confirm;
            });
        } catch (const ECheckProductsError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(saved, c.saved) << c.name;
    }
    TDm::TProductRow posted = row(-1, 1, true, true);
    posted.queryDebitAltPurse = true;
    TDm::BeforePost(posted);
    EXPECT_TRUE(posted.isMoneyPurse);
    EXPECT_FALSE(posted.isAlternative);
    EXPECT_FALSE(posted.queryDebitAltPurse);
}

TEST(ProccardDm, DeletingATerminalLeavesTheOthers)
{
    core::TIniSections ini = Ini("[term_5]\nComNumber=1\n[term_5_products]\nA=1, 1, 1\n[term_5_products_ex]\n1=x\n"
                                 "[term_5_mps_card_types]\n0=VISA\n[term_6]\nComNumber=2\n[products_ex]\n1=y\n");
    TDm dm({});
    dm.DelTerminal(5, ini);
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"term_6", "products_ex"}));
}

}  // namespace
}  // namespace proccard
