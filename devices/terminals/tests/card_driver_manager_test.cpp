// The driver manager over the scripted test driver: loading, descriptors,
// payment ids and the driver list.
#include "devices/terminals/card_driver_manager.h"

#include <gtest/gtest.h>

#include "data/db/mem_table.h"
#include "devices/terminals/tests/card_driver/test_card_control.h"
#include "platform/rtl/exceptions.h"
#include "platform/os/tests/build_paths.h"

namespace terminals {
namespace {

TCardTermDescriptor Term(std::int32_t id, std::string driver, std::int32_t ws = 1)
{
    TCardTermDescriptor d;
    d.termID = id;
    d.termName = "T" + std::to_string(id);
    d.userTermName = "Касса " + std::to_string(id);
    d.driverFile = std::move(driver);
    d.wsID = ws;
    d.fuelPaymentID = 3;
    d.moneyPaymentID = 4;
    d.cashCardPaymentID = 5;
    return d;
}

TEST(CardDriverManager, LoadsEachDriverOnceAndReportsBadOnes)
{
    testing::TestCardDriver driver(NR_TEST_CARD_DRIVER);
    driver.Info("Тест", 0x0130, true);
    TCardReaderDriverManager m;
    const std::string problems = m.Load({Term(1, NR_TEST_CARD_DRIVER), Term(2, NR_TEST_CARD_DRIVER),
                                         Term(3, "libmissing.so"), Term(4, "")},
                                        "/nonexistent");
    EXPECT_NE(problems.find("libmissing.so"), std::string::npos) << problems;
    ASSERT_NE(m.DriverOfTerminal(1), nullptr);
    EXPECT_EQ(m.DriverOfTerminal(1), m.DriverOfTerminal(2)) << "one descriptor per library";
    EXPECT_EQ(m.DriverOfTerminal(3), nullptr);
    EXPECT_EQ(m.DriverOfTerminal(4), nullptr);
    EXPECT_EQ(m.DriverOfTerminal(9), nullptr);
    const TCardDriverDescriptor& d = *m.DriverOfTerminal(1);
    EXPECT_EQ(d.version, 0x0130);
    EXPECT_TRUE(d.initInMainThread);
    EXPECT_NE(d.InitTerm, nullptr);
    EXPECT_NE(d.FiniTerm, nullptr);
    EXPECT_EQ(m.TerminalCount(), 4);
    EXPECT_EQ(m.TerminalIdAt(2), 3);
    EXPECT_EQ(m.DriverOfTerminalAt(3), nullptr);
    EXPECT_EQ(m.GetTerminalUserName(2), "Касса 2");
    EXPECT_EQ(m.GetTerminalUserName(7), "");
    for (std::int32_t bad : {-1, 4}) {
        try {
            m.GetTerminal(bad);
            ADD_FAILURE() << bad;
        } catch (const rtl::Exception& e) {
            EXPECT_STREQ(e.what(), "Индекс за пределами границ массива описателей терминалов");
        }
    }
}

TEST(CardDriverManager, DriverNameIsReadAs1251)
{
    testing::TestCardDriver driver(NR_TEST_CARD_DRIVER);
    driver.Info("\xD2\xE5\xF1\xF2", 0x0201, false);  // "Тест" in 1251
    TCardReaderDriverManager m;
    m.Load({Term(1, NR_TEST_CARD_DRIVER)}, "");
    ASSERT_NE(m.DriverOfTerminal(1), nullptr);
    EXPECT_EQ(m.DriverOfTerminal(1)->name, "Тест");
    EXPECT_FALSE(m.DriverOfTerminal(1)->initInMainThread);
}

TEST(CardDriverManager, PaymentIds)
{
    TCardReaderDriverManager m;
    m.Load({Term(1, "")}, "");
    struct Case {
        const char* name;
        std::int32_t term, kind, id;
    };
    const Case cases[] = {
        {"fuel", 1, 1, 0x50000004},      {"fuel LNR", 1, 2, -2},
        {"money", 1, 3, 0x50000005},     {"money LNR", 1, 4, -2},
        {"bank card", 1, 5, 0x50000006}, {"bonus card", 1, 6, kInvalidPaymentId},
        {"no terminal", 2, 1, kInvalidPaymentId},
    };
    for (const auto& c : cases) EXPECT_EQ(m.GetTermPaymentId(c.term, c.kind), c.id) << c.name;
}

TEST(CardDriverManager, OptionFlagsAndVersionText)
{
    TCardTermDescriptor d;
    d.SetOptionFlags(0x1 | 0x10 | 0x4000);
    EXPECT_TRUE(d.checkCopyNeeded);
    EXPECT_FALSE(d.lnrCheckCopyNeeded);
    EXPECT_TRUE(d.ForceRefundFuel);
    EXPECT_FALSE(d.ForceRefundFuelLnr);
    EXPECT_TRUE(d.AllowPartialRefundOnMoneyCard);
    d.SetOptionFlags(0x20 | 0x40);
    EXPECT_TRUE(d.ForceRefundFuelLnr);
    EXPECT_TRUE(d.PostDebitFuelEnabled);
    EXPECT_FALSE(d.ForceRefundFuel);
    EXPECT_EQ(VersionToStr(0x0130), "1.048");
    EXPECT_EQ(VersionToStr(0x0205), "2.005");
}

TEST(CardDriverManager, DriverListText)
{
    testing::TestCardDriver driver(NR_TEST_CARD_DRIVER);
    driver.Info("x", 0x0130, false);
    TCardReaderDriverManager m;
    m.Load({Term(1, NR_TEST_CARD_DRIVER), Term(2, "libnone.so"), Term(3, NR_TEST_CARD_DRIVER, 2)}, "");
    const std::string text = m.DriverListText(1);
    const std::string first = "Терминал: T1\r\nИмя:      Касса 1\r\nФайл:     " + std::string(NR_TEST_CARD_DRIVER);
    EXPECT_EQ(text.rfind(first, 0), 0u) << text;
    EXPECT_NE(text.find("Версия:   1.48\r\n\r\nТерминал: T2\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Файл:     libnone.so (версия файла не указана)\r\nВерсия:   0.0\r\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("T3"), std::string::npos) << "another workstation's terminal";
    EXPECT_EQ(m.DriverListText(5), "");
}

TEST(CardDriverManager, ProcessWideManagerIsAbsentByDefault)
{
    EXPECT_EQ(CardDriverManager(), nullptr);
    {
        TCardReaderDriverManager m;
        SetCardDriverManager(&m);
        EXPECT_EQ(CardDriverManager(), &m);
    }
    EXPECT_EQ(CardDriverManager(), nullptr) << "a manager that goes clears itself";
}

}  // namespace
}  // namespace terminals

namespace terminals {
namespace {

TEST(CardDriverManager, DescriptorsFromCardTermsRows)
{
    data::TMemTable rows;
    rows.FieldDefs().Add("TermID", db::TFieldType::ftInteger);
    rows.FieldDefs().Add("TermName", db::TFieldType::ftString, 240);
    rows.FieldDefs().Add("UserTermName", db::TFieldType::ftString, 20);
    rows.FieldDefs().Add("FuelCardSupport", db::TFieldType::ftBoolean);
    rows.FieldDefs().Add("CashCardSupport", db::TFieldType::ftBoolean);
    rows.FieldDefs().Add("FuelPaymentID", db::TFieldType::ftInteger);
    rows.FieldDefs().Add("WSID", db::TFieldType::ftInteger);
    rows.FieldDefs().Add("TurnedOn", db::TFieldType::ftBoolean);
    rows.FieldDefs().Add("Flags", db::TFieldType::ftInteger);
    rows.FieldDefs().Add("DriverFile", db::TFieldType::ftString, 250);
    rows.Open();
    auto add = [&](int id, bool fuel, bool cash, bool on, int flags) {
        rows.Append();
        rows.FieldByName("TermID").SetAsInteger(id);
        rows.FieldByName("TermName").SetAsString("T" + std::to_string(id));
        rows.FieldByName("FuelCardSupport").SetAsBoolean(fuel);
        rows.FieldByName("CashCardSupport").SetAsBoolean(cash);
        rows.FieldByName("FuelPaymentID").SetAsInteger(id * 10);
        rows.FieldByName("WSID").SetAsInteger(2);
        rows.FieldByName("TurnedOn").SetAsBoolean(on);
        rows.FieldByName("Flags").SetAsInteger(flags);
        rows.FieldByName("DriverFile").SetAsString("libcard.so");
        rows.Post();
    };
    add(1, true, false, true, 0x10);
    add(2, false, true, false, 0);
    const std::vector<TCardTermDescriptor> terms = ReadCardTerms(rows);
    ASSERT_EQ(terms.size(), 2u);
    EXPECT_EQ(terms[0].termID, 1);
    EXPECT_EQ(terms[0].flags, kTermFuelCard);
    EXPECT_TRUE(terms[0].turnedOn);
    EXPECT_TRUE(terms[0].ForceRefundFuel);
    EXPECT_EQ(terms[0].fuelPaymentID, 10);
    EXPECT_EQ(terms[0].wsID, 2);
    EXPECT_EQ(terms[0].ecrSection, 1) << "a missing column keeps its default";
    EXPECT_EQ(terms[0].driverFile, "libcard.so");
    EXPECT_EQ(terms[0].DisplayName(), "T1") << "no user name: the terminal's name";
    EXPECT_EQ(terms[1].flags, kTermCashCard);
    EXPECT_FALSE(terms[1].turnedOn);
}

}  // namespace
}  // namespace terminals
