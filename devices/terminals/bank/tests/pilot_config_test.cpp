// The bank terminal's settings file: defaults, every key read, and the
// product discount lines, well-formed or not.
#include "devices/terminals/bank/pilot_config.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"

namespace terminals {
namespace {

std::string WriteIni(const std::string& name, const std::string& text)
{
    const std::string path = std::string(std::getenv("NR_TEST_TMP")) + "/" + name;
    std::system(("mkdir -p " + std::string(std::getenv("NR_TEST_TMP"))).c_str());
    std::ofstream(path, std::ios::binary) << rtl::codec::FromUtf8(text);
    return path;
}

TEST(PilotConfig, DefaultsAndKeys)
{
    TPilotPcxConfig defaults;
    defaults.LoadFromIni(WriteIni("empty.ini", ""));
    EXPECT_EQ(defaults.Path, "");
    EXPECT_EQ(defaults.PrintCashCardChecskMethod, 0);
    EXPECT_EQ(defaults.CutCashCardChecksSequence, "~S");
    EXPECT_EQ(defaults.InterCallDelay, 1000);
    EXPECT_TRUE(defaults.SupportsBonusesSB);
    EXPECT_EQ(defaults.MinBonusPaymentSumm, 300);
    EXPECT_FALSE(defaults.Dnb.Supported);
    EXPECT_EQ(defaults.Dnb.MaxResponseSeconds, 20);
    EXPECT_EQ(defaults.Dnb.CurrencyCode, 643);

    TPilotPcxConfig c;
    c.LoadFromIni(WriteIni("full.ini",
                           "[pilot_nt]\nPath=/opt/bank/libpilot_nt.so\nPrintCashCardChecskMethod=1\n"
                           "CutCashCardChecksSequence=##\nDepartment=3\nInterCallDelay=250\nDontUseSetGuiHandles=1\n"
                           "[BonusesSB]\nSupportsBonusesSB=0\nMinBonusPaymentSumm=150,5\nDontAddBonuses=1\n"
                           "[debug]\nETH=1\nEmulDscSys=1\nForceEMU=1\nETail=9999\nEHash=ABC\nExtLog=1\n"
                           "[DNB]\nSupported=1\nPrimaryEndpoint=https://a/x\nSecondaryEndpoint=https://b/x\n"
                           "MaxResponseSeconds=5\nHostID=АЗС-7\nCurrencyCode=933\nDisableOtherDiscounts=1\n"
                           "JournalFile=dnb.json\n"));
    EXPECT_EQ(c.Path, "/opt/bank/libpilot_nt.so");
    EXPECT_EQ(c.PrintCashCardChecskMethod, 1);
    EXPECT_EQ(c.CutCashCardChecksSequence, "##");
    EXPECT_EQ(c.Department, 3);
    EXPECT_EQ(c.InterCallDelay, 250);
    EXPECT_TRUE(c.DontUseSetGuiHandles);
    EXPECT_FALSE(c.SupportsBonusesSB);
    EXPECT_EQ(c.MinBonusPaymentSumm, 150.5);
    EXPECT_TRUE(c.DontAddBonuses);
    EXPECT_TRUE(c.ETH && c.EmulDscSys && c.ForceEMU && c.ExtLog);
    EXPECT_EQ(c.ETail, "9999");
    EXPECT_EQ(c.EHash, "ABC");
    EXPECT_TRUE(c.Dnb.Supported);
    EXPECT_EQ(c.Dnb.PrimaryEndpoint, "https://a/x");
    EXPECT_EQ(c.Dnb.SecondaryEndpoint, "https://b/x");
    EXPECT_EQ(c.Dnb.MaxResponseSeconds, 5);
    EXPECT_EQ(c.Dnb.HostID, "АЗС-7") << "read from 1251";
    EXPECT_EQ(c.Dnb.CurrencyCode, 933);
    EXPECT_TRUE(c.Dnb.DisableOtherDiscounts);
    EXPECT_EQ(c.Dnb.JournalFile, "dnb.json");

    EXPECT_THROW(TPilotPcxConfig().LoadFromIni("/nonexistent/pilot1.ini"), rtl::EFOpenError);
    EXPECT_EQ(GetPilotIniFileName(7).substr(GetPilotIniFileName(7).size() - 11), "/pilot7.ini");
}

TEST(PilotConfig, ProductDiscountLines)
{
    struct Case {
        const char* name;
        std::string line;
        bool found;
        std::uint8_t type;
        double value;
    };
    const Case cases[] = {
        {"type and value", "95=3;2.5", true, 3, 2.5},
        {"decimal comma", "95=0;10,25", true, 0, 10.25},
        {"negative value (a markup)", "95=1;-1", true, 1, -1},
        {"no separator", "95=3", false, 0, 0},
        {"type not a number", "95=x;1", false, 0, 0},
        {"type beyond a byte", "95=300;1", false, 0, 0},
        {"value not a number", "95=1;abc", false, 0, 0},
        {"empty value", "95=1;", false, 0, 0},
        {"key not a code", "АИ95=1;1", false, 0, 0},
        {"code beyond 32 bits", "9999999999=1;1", false, 0, 0},
        {"blank after the separator", "95=3; 2.5", true, 3, 2.5},
        {"infinite value", "95=1;inf", false, 0, 0},
        {"NaN value", "95=1;nan", false, 0, 0},
        {"value past the currency's range", "95=1;1e300", false, 0, 0},
        {"value past a double", "95=1;1e400", false, 0, 0},
        {"hexadecimal value", "95=1;0x10", false, 0, 0},
        {"two separators", "95=1;2;3", false, 0, 0},
        {"type with a fraction", "95=1.5;1", false, 0, 0},
        {"negative type", "95=-1;1", false, 0, 0},
        {"value of 1251 letters", "95=1;десять", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPilotPcxConfig config;
        config.LoadFromIni(WriteIni("discounts.ini", "[ProdDiscounts]\nProdDiscounts=1\n" + c.line + "\n"));
        std::uint8_t type = 77;
        double value = 77;
        EXPECT_EQ(config.GetProdDiscount(95, type, value), c.found);
        if (c.found) {
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(value, c.value);
        }
        EXPECT_EQ(config.Products.size(), c.found ? 1u : 0u) << "the switch itself is no product";
    }
}

// Settings that are no amount or time a sale can use keep their defaults:
// a bonus sum beyond the currency's range failed every bonus payment, and a
// business-card time-out past 2147483 s overflowed when made milliseconds.
TEST(PilotConfig, MalformedSettingsKeepTheirDefaults)
{
    struct Case {
        const char* name;
        std::string text;
        double minBonus;
        std::int32_t maxResponseSeconds;
    };
    const Case cases[] = {
        {"well-formed", "[BonusesSB]\nMinBonusPaymentSumm=150,5\n[DNB]\nMaxResponseSeconds=45\n", 150.5, 45},
        {"bonus sum past the currency's range", "[BonusesSB]\nMinBonusPaymentSumm=1e300\n", 300, 20},
        {"bonus sum past a double", "[BonusesSB]\nMinBonusPaymentSumm=1e400\n", 300, 20},
        {"bonus sum not a number", "[BonusesSB]\nMinBonusPaymentSumm=триста\n", 300, 20},
        {"time-out that overflows as milliseconds", "[DNB]\nMaxResponseSeconds=3000000\n", 300, 20},
        {"largest time-out, a day", "[DNB]\nMaxResponseSeconds=86400\n", 300, 86400},
        {"negative time-out", "[DNB]\nMaxResponseSeconds=-5\n", 300, 20},
        {"time-out beyond 32 bits", "[DNB]\nMaxResponseSeconds=99999999999\n", 300, 20},
        {"section cut before its name ends", "[DNB\nMaxResponseSeconds=45\n", 300, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPilotPcxConfig config;
        config.LoadFromIni(WriteIni("malformed.ini", c.text));
        EXPECT_EQ(config.MinBonusPaymentSumm, c.minBonus);
        EXPECT_EQ(config.Dnb.MaxResponseSeconds, c.maxResponseSeconds);
    }
}

}  // namespace
}  // namespace terminals
