// The bank terminal's settings file: defaults, every key read, and the
// product discount lines, well-formed or not.
#include "devices/terminals/bank/pilot_config.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <tuple>

#include <gtest/gtest.h>

#include "core/text/ini_sections.h"
#include "platform/os/tests/test_folder.h"

#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"

namespace terminals {
namespace {

// Checks the terminal settings by writing small ini files, loading them into TPilotPcxConfig and
// comparing fields, and by saving settings and examining the bytes on disk. WriteIni takes UTF-8
// text and stores it in the file's own encoding, so the tests can use Cyrillic literals. Its
// folder comes from NR_TEST_TMP, which has to be set. Most checks are tables of named cases, each
// loaded into a fresh object so that no value carries over. One test changes NR_DB_DIR for the
// whole process and puts it back at the end.
std::string WriteIni(const std::string& name, const std::string& text)
{
    const std::string path = std::string(std::getenv("NR_TEST_TMP")) + "/" + name;
    // An output stream does not create folders, so the folder has to exist before the file is
    // opened.
    std::system(("mkdir -p " + std::string(std::getenv("NR_TEST_TMP"))).c_str());
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before its path is returned. Binary mode keeps the line ends as given.
    std::ofstream(path, std::ios::binary) << rtl::codec::FromUtf8(text);
    return path;
}

// The whole of the settings as the writer has them, to compare two.
struct TIniLike {
    explicit TIniLike(const TPilotPcxConfig& c)
    {
        core::TIniSections ini;
        // Comparing the writer's whole output covers each saved setting at once, including ones
        // added later, with no list of fields to maintain here.
        c.SaveToSections(ini);
        text = ini.ToUtf8();
    }
    std::string text;
};

TEST(PilotConfig, NewSettingsAndMissingKeys)
{
    // A terminal without a file starts from the new object; a file without
    // the keys reads their own defaults.
    TPilotPcxConfig created;
    TPilotPcxConfig missing;
    missing.LoadFromIni(WriteIni("empty.ini", ""));
    struct Case {
        const char* name;
        // Each accessor turns its field into text, so integers, flags, amounts and strings fit in
        // one table.
        std::function<std::string(const TPilotPcxConfig&)> field;
        std::string created, missing;
    };
    // The two expected columns differ where loading has a default of its own. Version is 0 in a
    // new object but 1 after reading a file without the key, and the least bonus payment is 0
    // against 300.
    const Case cases[] = {
        {"Version", [](const TPilotPcxConfig& c) { return std::to_string(c.Version); }, "0", "1"},
        {"SupportsBonusesSB", [](const TPilotPcxConfig& c) { return std::to_string(c.SupportsBonusesSB); }, "0", "1"},
        {"MinBonusPaymentSumm", [](const TPilotPcxConfig& c) { return std::to_string(c.MinBonusPaymentSumm); },
         std::to_string(0.0), std::to_string(300.0)},
        {"CutCashCardChecksSequence", [](const TPilotPcxConfig& c) { return c.CutCashCardChecksSequence; }, "~S", "~S"},
        {"InterCallDelay", [](const TPilotPcxConfig& c) { return std::to_string(c.InterCallDelay); }, "1000", "1000"},
        {"timeouts",
         [](const TPilotPcxConfig& c) {
             return std::to_string(c.ConnectTimeout) + "/" + std::to_string(c.SensRecvTimeot) + "/" +
                    std::to_string(c.BackgndPeriod);
         },
         "5/30/300", "5/30/300"},
        {"DNB", [](const TPilotPcxConfig& c) {
             return std::to_string(c.Dnb.MaxResponseSeconds) + "/" + std::to_string(c.Dnb.CurrencyCode);
         },
         "20/643", "20/643"},
    };
    for (const Case& c : cases) {
        // The same accessor runs on both objects, so a row shows directly whether loading an empty
        // file changed the field.
        EXPECT_EQ(c.field(created), c.created) << c.name;
        EXPECT_EQ(c.field(missing), c.missing) << c.name;
    }
    // A file that cannot be opened throws, whereas the empty file above loads with defaults.
    EXPECT_THROW(TPilotPcxConfig().LoadFromIni("/nonexistent/pilot1.ini"), rtl::EFOpenError);
}

TEST(PilotConfig, EveryKeyRead)
{
    // Where the defaults are known from the test above, the file gives other values, so a key that
    // was not read shows as a mismatch.
    TPilotPcxConfig c;
    c.LoadFromIni(WriteIni("full.ini",
                           "[Common]\nVersion=3\n"
                           "[pilot_nt]\nPath=/opt/bank/libpilot_nt.so\nPrintCashCardChecskMethod=1\n"
                           "CutCashCardChecksSequence=##\nDepartment=3\nInterCallDelay=250\nDontUseSetGuiHandles=1\n"
                           "[BonusesSB]\nSupportsBonusesSB=0\nDscDistributionType=1\nMinBonusPaymentSumm=150,5\n"
                           "DontAddBonuses=1\n[Connection]\nConnectionString=tcp://pc\nSertSubjectName=АЗС\n"
                           "PcxLibrary=/opt/bank/libpcx.so\n"
                           "[Timeouts]\nConnectTimeout=7\nSensRecvTimeot=8\nBackgndPeriod=9\n"
                           "[Proxy]\nUseProxy=1\nProxyUserID=u\nProxyUserPass=p;w\nProxyHost=proxy\nProxyPort=3128\n"
                           "[TradeObjEnt]\nTerminalID=T1\nLocateID=L2\nPartnerID=P3\n"
                           "[debug]\nETH=1\nEMU=1\nEmulDscSys=1\nForceEMU=1\nETail=9999\nEHash=ABC\nExtLog=1\n"
                           "[DNB]\nSupported=1\nPrimaryEndpoint=https://a/x\nSecondaryEndpoint=https://b/x\n"
                           "MaxResponseSeconds=5\nHostID=АЗС-7\nCurrencyCode=933\nDisableOtherDiscounts=1\n"
                           "JournalFile=dnb.json\n"));
    EXPECT_EQ(c.Version, 3);
    EXPECT_EQ(c.Path, "/opt/bank/libpilot_nt.so");
    EXPECT_EQ(c.PrintCashCardChecskMethod, 1);
    EXPECT_EQ(c.CutCashCardChecksSequence, "##");
    EXPECT_EQ(c.Department, 3);
    EXPECT_EQ(c.InterCallDelay, 250);
    EXPECT_TRUE(c.DontUseSetGuiHandles);
    EXPECT_FALSE(c.SupportsBonusesSB);
    EXPECT_EQ(c.DscDistributionType, 1);
    // The file has a decimal comma, 150,5. The value 150.5 is exact in binary, so plain equality
    // is enough.
    EXPECT_EQ(c.MinBonusPaymentSumm, 150.5);
    EXPECT_TRUE(c.DontAddBonuses);
    EXPECT_EQ(c.ConnectionString, "tcp://pc");
    EXPECT_EQ(c.SertSubjectName, "АЗС");
    EXPECT_EQ(c.PcxLibrary, "/opt/bank/libpcx.so");
    // 7 + 8 + 9 makes 24; the defaults 5, 30 and 300 would make 335.
    EXPECT_EQ(c.ConnectTimeout + c.SensRecvTimeot + c.BackgndPeriod, 24);
    EXPECT_TRUE(c.UseProxy);
    // The password p;w has to come through whole: a semicolon inside a value does not start a
    // comment.
    EXPECT_EQ(c.ProxyUserID + c.ProxyUserPass + c.ProxyHost, "up;wproxy");
    EXPECT_EQ(c.ProxyPort, 3128);
    EXPECT_EQ(c.TerminalID + c.LocateID + c.PartnerID, "T1L2P3");
    EXPECT_TRUE(c.ETH && c.EMU && c.EmulDscSys && c.ForceEMU && c.ExtLog);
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
}

TEST(PilotConfig, ProductDiscountEntries)
{
    struct Case {
        const char* name;
        std::string lines;
        // Code, discount type and value of each entry expected, in file order.
        std::vector<std::tuple<std::int32_t, int, double>> entries;
    };
    // Text that is no number reads as a default and keeps the entry, while a number out of range
    // drops the entry. DscType=x gives {1, 0, 0}, but DscType=300 removes the first entry and
    // leaves only product 92. Likewise a value of inf reads as 0, and 1e300 drops its entry.
    const Case cases[] = {
        {"entries in order", "ProdCount=2\nProd_1_Code=95\nProd_1_DscType=3\nProd_1_DscValue=2.5\nProd_2_Code=92\n"
                             "Prod_2_DscType=1\nProd_2_DscValue=10,25\n",
         {{95, 3, 2.5}, {92, 1, 10.25}}},
        {"a missing code is the entry's number", "ProdCount=2\nProd_1_Code=95\n", {{95, 0, 0}, {2, 0, 0}}},
        {"keys beyond the count are not read", "ProdCount=1\nProd_1_Code=95\nProd_2_Code=92\n", {{95, 0, 0}}},
        {"no count, no entries", "Prod_1_Code=95\n", {}},
        {"negative count", "ProdCount=-3\nProd_1_Code=95\n", {}},
        {"count not a number", "ProdCount=два\nProd_1_Code=95\n", {}},
        {"negative value (a markup)", "ProdCount=1\nProd_1_Code=95\nProd_1_DscValue=-1\n", {{95, 0, -1}}},
        {"type beyond a byte", "ProdCount=2\nProd_1_DscType=300\nProd_2_Code=92\n", {{92, 0, 0}}},
        {"negative type", "ProdCount=1\nProd_1_DscType=-1\n", {}},
        {"type not a number reads as 0", "ProdCount=1\nProd_1_DscType=x\n", {{1, 0, 0}}},
        {"infinite text is no number: 0", "ProdCount=1\nProd_1_DscValue=inf\n", {{1, 0, 0}}},
        {"value past the currency's range", "ProdCount=1\nProd_1_DscValue=1e300\n", {}},
        {"value not a number reads as 0", "ProdCount=1\nProd_1_DscValue=десять\n", {{1, 0, 0}}},
        {"code not a number is the entry's number", "ProdCount=1\nProd_1_Code=АИ95\n", {{1, 0, 0}}},
        {"a vast count walks no more than a station may sell", "ProdCount=2147483647\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPilotPcxConfig config;
        // The case's lines follow the section header and so belong to it. ProdDiscounts is the
        // switch and ProdCount the number of entries, which is why the switch reads true even
        // where no entry survives.
        config.LoadFromIni(WriteIni("discounts.ini", "[ProdDiscounts]\nProdDiscounts=1\n" + c.lines));
        EXPECT_TRUE(config.ProdDiscounts);
        // This case is picked by the start of its name, and its empty entry list is not used.
        // Renaming it would send it to the size check below, which expects no entries.
        if (std::string(c.name).rfind("a vast", 0) == 0) {
            EXPECT_EQ(config.Products.size(), static_cast<std::size_t>(kMaxProdDiscounts));
            continue;
        }
        // Fatal on a mismatch, because the loop below indexes Products by the expected count.
        ASSERT_EQ(config.Products.size(), c.entries.size());
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(config.Products[i].code, std::get<0>(c.entries[i]));
            EXPECT_EQ(config.Products[i].type, std::get<1>(c.entries[i]));
            // The fractional values used, 2.5 and 10.25, are exact in binary, so they compare
            // equal without a tolerance.
            EXPECT_EQ(config.Products[i].value, std::get<2>(c.entries[i]));
        }
    }
    TPilotPcxConfig twice;
    // The same code is added twice with different types and values; the lookup has to give type 1
    // from the first call, not 3 from the second.
    twice.AddProdDiscount(95, 1, 2);
    twice.AddProdDiscount(95, 3, 4);
    std::uint8_t type = 0;
    double value = 0;
    ASSERT_TRUE(twice.GetProdDiscount(95, type, value));
    EXPECT_EQ(type, 1) << "the first entry of a code";
    // A code with no entry is reported by the return value.
    EXPECT_FALSE(twice.GetProdDiscount(92, type, value));
}

TEST(PilotConfig, SavedSettingsReadBackAndTheFileKeepsItsForm)
{
    // The save merges into whatever the file holds, so the test needs a folder without a file left
    // from an earlier run.
    const std::string dir = os::testing::FreshTestFolder("pilot_save");
    const std::string path = dir + "/pilot3.ini";
    // Keys of the file the settings do not know, and products beyond the
    // new count, stay.
    std::ofstream(path, std::ios::binary) << "[Own]\nKey=1\n[ProdDiscounts]\nProd_3_Code=80\n";
    TPilotPcxConfig c;
    c.Version = 1;
    c.Path = "/opt/bank/libpilot_nt.so";
    c.Department = -1;
    // A new object has this off, so it is set here to carry a value other than the initial one
    // through the save.
    c.SupportsBonusesSB = true;
    c.MinBonusPaymentSumm = 150.75;
    // Cyrillic on purpose: the bytes checked below show which encoding the file is written in.
    c.ProxyUserPass = "пароль";
    c.ProxyPort = 8080;
    c.ProdDiscounts = true;
    c.AddProdDiscount(95, 3, 2.5);
    c.AddProdDiscount(92, 0, 0);
    c.EMU = true;
    c.Dnb.Supported = true;
    c.Dnb.HostID = "АЗС-7";
    // The path already holds the seeded file, so this exercises updating an existing file rather
    // than creating one.
    c.SaveToIni(path);

    TPilotPcxConfig r;
    r.LoadFromIni(path);
    TIniLike expect{c}, got{r};
    EXPECT_EQ(got.text, expect.text);
    // Prod_3_Code=80 is still in the file, but ProdCount=2 ends the reading before it, so two
    // products come back and not three.
    ASSERT_EQ(r.Products.size(), 2u);
    EXPECT_EQ(r.Products[1].code, 92);

    // Read raw, since a load through the settings class would hide the line ends, the encoding and
    // the order of keys.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The sections already in the file come first, in their old order, and the new ones follow in
    // the order the writer adds them.
    const std::string sections[] = {"[Own]", "[ProdDiscounts]", "[Common]", "[pilot_nt]", "[BonusesSB]",
                                    "[Connection]", "[Timeouts]", "[Proxy]", "[TradeObjEnt]", "[debug]", "[DNB]"};
    std::size_t at = 0;
    for (const std::string& s : sections) {
        const std::size_t found = bytes.find(s);
        // Checked before the order, because npos is the largest size and would pass the comparison
        // below as if the section had been found.
        EXPECT_NE(found, std::string::npos) << s;
        EXPECT_GE(found, at) << s << " in its place";
        // Each section has to start no earlier than the one before it, so the position moves
        // forward with the loop.
        at = found;
    }
    // The seeded file had bare line feeds; the saved one has a carriage return and line feed
    // throughout this section. Keys left alone are written too, with their initial values.
    EXPECT_NE(bytes.find("[pilot_nt]\r\nPath=/opt/bank/libpilot_nt.so\r\nPrintCashCardChecskMethod=0\r\n"
                         "CutCashCardChecksSequence=~S\r\nDepartment=-1\r\nInterCallDelay=1000\r\n"
                         "DontUseSetGuiHandles=0\r\n"),
              std::string::npos)
        << bytes;
    EXPECT_NE(bytes.find("[debug]\r\nETH=0\r\nEMU=1\r\nForceEMU=0\r\nEmulDscSys=0\r\nETail=\r\nEHash=\r\nExtLog=0\r\n"),
              std::string::npos)
        << bytes;
    // The old key stays at the head of its section and the new keys follow it. The value is
    // written with a point, though a comma is also accepted on reading.
    EXPECT_NE(bytes.find("Prod_3_Code=80\r\nProdDiscounts=1\r\nProdCount=2\r\nProd_1_Code=95\r\nProd_1_DscType=3\r\n"
                         "Prod_1_DscValue=2.5\r\n"),
              std::string::npos)
        << bytes;
    // Six letters give six bytes; in UTF-8 the same word would take twelve.
    EXPECT_NE(bytes.find("ProxyUserPass=\xEF\xE0\xF0\xEE\xEB\xFC\r\n"), std::string::npos) << "1251";
    EXPECT_NE(bytes.find("[DNB]\r\nSupported=1\r\nPrimaryEndpoint=\r\nSecondaryEndpoint=\r\nMaxResponseSeconds=20\r\n"
                         "HostID=\xC0\xC7\xD1-7\r\nCurrencyCode=643\r\nDisableOtherDiscounts=0\r\nJournalFile=\r\n"),
              std::string::npos)
        << bytes;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // No permission at all for others, and below no write permission for the group. Mode 0640
    // passes both checks, while 0644 fails the first and 0660 the second.
    EXPECT_EQ(st.st_mode & 0007, 0u) << "the proxy password is no one else's to read";
    EXPECT_EQ(st.st_mode & 0022, 0u);
}

TEST(PilotConfig, FileOfATerminalIsInTheDatabaseFolder)
{
    const char* old = std::getenv("NR_DB_DIR");
    // Copied at once, because setenv below may invalidate the pointer from getenv. Afterwards the
    // pointer serves only to tell whether the variable was set.
    const std::string saved = old ? old : "";
    struct Case {
        const char* name;
        const char* dbDir;  // nullptr: unset
        // A separator, slash or backslash, is added only when the folder does not end in one.
        // Without a folder, unset or empty, the name is relative to the current directory.
        std::string file;
    } cases[] = {
        {"database folder", "/var/station/db", "/var/station/db/pilot3.ini"},
        {"with a separator at the end", "/var/station/db/", "/var/station/db/pilot3.ini"},
        {"a Windows-style separator at the end", "C:\\db\\", "C:\\db\\pilot3.ini"},
        {"unset", nullptr, "pilot3.ini"},
        {"empty", "", "pilot3.ini"},
    };
    for (const Case& c : cases) {
        if (c.dbDir)
            setenv("NR_DB_DIR", c.dbDir, 1);
        else
            unsetenv("NR_DB_DIR");
        // The terminal number goes into the name: 3 gives pilot3.ini.
        EXPECT_EQ(GetPilotIniFileName(3), c.file) << c.name;
    }
    // Unset and empty are restored as different states, so later tests in the same process see the
    // environment they started with.
    if (old)
        setenv("NR_DB_DIR", saved.c_str(), 1);
    else
        unsetenv("NR_DB_DIR");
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
    // 300 and 20 are the defaults of loading, not those of a new object, whose least bonus payment
    // is 0. 3000000 s would be 3000000000 ms, past the 32-bit limit of 2147483647, while 86400 s
    // is accepted. In the last row the header lacks its bracket, so the key under it does not
    // count as a [DNB] setting.
    const Case cases[] = {
        {"well-formed", "[BonusesSB]\nMinBonusPaymentSumm=150,5\n[DNB]\nMaxResponseSeconds=45\n", 150.5, 45},
        {"bonus sum past the currency's range", "[BonusesSB]\nMinBonusPaymentSumm=1e300\n", 300, 20},
        {"bonus sum missing", "[BonusesSB]\n", 300, 20},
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
        // Each case overwrites the same file, since opening it for output discards the old
        // content.
        config.LoadFromIni(WriteIni("malformed.ini", c.text));
        // Both settings are checked in every row, so a bad value in one section is also shown not
        // to disturb the other.
        EXPECT_EQ(config.MinBonusPaymentSumm, c.minBonus);
        EXPECT_EQ(config.Dnb.MaxResponseSeconds, c.maxResponseSeconds);
    }
}

}  // namespace
}  // namespace terminals
