// The built-in driver entries of the maker's terminal: settings from
// nrterm.cfg, the terminal made on the record, and its end.
#include "devices/terminals/maker/nr_term_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "devices/terminals/card_driver_manager.h"
#include "devices/terminals/maker/tests/maker_station.h"
#include "platform/os/tests/test_folder.h"

namespace terminals {
namespace {

using namespace makertest;

// The parameters go into the attribute as they are, without XML escapes, so they must not contain
// quotes, ampersands or angle brackets. An existing file is replaced, and the stream is closed on
// return, before anyone reads it.
void WriteConfig(const std::string& path, std::int32_t termId, const std::string& params)
{
    std::ofstream f(path);
    f << "<nrterm><terminals><item typeID=\"1\" termID=\"" << termId << "\"><params params=\"" << params
      << "\"/></item></terminals></nrterm>";
}

// Points the driver at the test's database folder for the length of a block. The end of the block
// removes the variable instead of bringing back an earlier value, so scopes must not be nested.
struct TDbDirScope {
    explicit TDbDirScope(const std::string& dir) { ::setenv("NR_DB_DIR", dir.c_str(), 1); }
    ~TDbDirScope() { ::unsetenv("NR_DB_DIR"); }
};

TEST(NrTermLibrary, StartsTheTerminalFromNrtermCfg)
{
    const std::string dir = os::testing::FreshTestFolder("maker_library");
    const std::string db = dir + "/db", station = dir + "/station";
    std::filesystem::create_directories(db);
    std::filesystem::create_directories(station);
    TDbDirScope scope(db);
    TRfrSimulator sim;
    testing::ComMapping com("maker_library_com", kCom, sim.SlavePath());
    // One host record serves all the cases, so each case that starts a terminal has to end it
    // again before the next.
    TFakeHost host;
    char err[256] = {};

    struct Case {
        const char* name;
        std::string dbFile, stationFile;  // params of terminal 3, "" for no file, "other" for another terminal
        std::int32_t code;
        const char* error;
    };
    // The last word, "urs", is what the RegisterOnStart check below looks for: it proves that the
    // text of the file reached the terminal.
    const std::string params = "drv:RFR;com:47;ct:com;rt:150;dpp;urs";
    const Case cases[] = {
        {"no file anywhere", "", "", -16, "Не найден файл конфигурации терминала: \"nrterm.cfg\""},
        {"no item for the terminal", "other", "", -16, "Ошибка: "},
        {"the database folder's copy", params, "", 0, ""},
        {"only the station's copy, copied over", "", params, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both copies go before each case. A successful start may itself leave a copy in the
        // database folder, and that would decide the following case.
        std::filesystem::remove(db + "/nrterm.cfg");
        std::filesystem::remove(station + "/nrterm.cfg");
        // The word "other" writes a valid file whose only item is terminal 9, so the file is found
        // but terminal 3 is not in it.
        if (!c.dbFile.empty()) WriteConfig(db + "/nrterm.cfg", c.dbFile == "other" ? 9 : 3, c.dbFile);
        if (!c.stationFile.empty()) WriteConfig(station + "/nrterm.cfg", 3, c.stationFile);
        err[0] = 0;
        const std::int32_t r = NrTermInitTerm(3, &host.pci, station.c_str(), err, sizeof err);
        EXPECT_EQ(r, c.code);
        // rfind from position 0 is a test for the beginning of the text, so the cases may give
        // just the start of a message. An empty expectation matches any text.
        EXPECT_EQ(rtl::codec::ToUtf8(err).rfind(c.error, 0), 0u) << rtl::codec::ToUtf8(err);
        if (r != 0) {
            // A failed start must leave no terminal on the record, or the next case would begin
            // with a stale one.
            EXPECT_EQ(PciTerm(&host.pci), nullptr);
            continue;
        }
        auto* term = dynamic_cast<TMifareTerm*>(PciTerm(&host.pci));
        ASSERT_NE(term, nullptr);
        EXPECT_TRUE(term->RegisterOnStart);
        // TFakeHost leaves these entries null, so a value here was put in by the start.
        EXPECT_NE(host.pci.DebitFuelByQty, nullptr);
        EXPECT_NE(host.pci.Start, nullptr);
        // In the last case nobody has written this file but the driver itself, which copied the
        // station's.
        EXPECT_TRUE(std::filesystem::exists(db + "/nrterm.cfg"));
        NrTermFiniTerm(3, &host.pci);
        EXPECT_EQ(PciTerm(&host.pci), nullptr);
    }
    NrCardDriverInfo info{};
    EXPECT_EQ(NrTermGetCardDriverInfo(sizeof info, &info), -1) << "nonzero: the description is given";
    EXPECT_EQ(rtl::codec::ToUtf8(info.name), "Нирт");
    EXPECT_EQ(info.version, 773);
    EXPECT_EQ(info.flags, 0x100F);
}

// Texts of nrterm.cfg as a damaged or hand-edited file holds them: each
// gives the terminal's parameters or the -16 error, never anything else.
TEST(NrTermLibrary, MalformedConfigurationTexts)
{
    // The cut case keeps 70 characters of this text, which ends right after "drv:RFR", inside the
    // quotes of the attribute. A change to this string moves that point.
    const std::string good = "<nrterm><terminals><item typeID=\"1\" termID=\"3\"><params params=\"drv:RFR;com:47\"/>"
                             "</item></terminals></nrterm>";
    struct Case {
        const char* name;
        std::string text;
        std::int32_t termId;
        bool found;
        const char* result;  // the parameters, or the start of the error's text
    };
    // The numbers are picked to catch loose parsing. 4294967299 is 2 to the power 32 plus 3 and
    // would become 3 if cut to 32 bits. The unreadable and the empty termID are looked up with -1,
    // so a parser that turns them into -1 would wrongly find them. The binary text gives its
    // length because it contains zero bytes.
    const Case cases[] = {
        {"well-formed", good, 3, true, "drv:RFR;com:47"},
        {"empty file", "", 3, false, "Не удалось открыть файл конфигурации терминала: \"cfg\""},
        {"cut inside the parameters", good.substr(0, 70), 3, false, ""},
        {"another root", "<other><terminals/></other>", 3, false, "Неправильный формат файла конфигурации"},
        {"no terminals", "<nrterm/>", 3, false, "Ошибка: "},
        {"termID no number matches no terminal", "<nrterm><terminals><item termID=\"x\"><params params=\"p\"/>"
                                                 "</item></terminals></nrterm>", -1, false, "Ошибка: "},
        {"termID empty", "<nrterm><terminals><item termID=\"\"><params params=\"p\"/></item></terminals></nrterm>", -1,
         false, "Ошибка: "},
        {"termID past 32 bits", "<nrterm><terminals><item termID=\"4294967299\"><params params=\"p\"/></item>"
                                "</terminals></nrterm>", 3, false, "Ошибка: "},
        {"item without parameters", "<nrterm><terminals><item termID=\"3\"/></terminals></nrterm>", 3, true, ""},
        {"parameters without their attribute", "<nrterm><terminals><item termID=\"3\"><params/></item></terminals>"
                                               "</nrterm>", 3, true, ""},
        {"first of two items wins", "<nrterm><terminals><item termID=\"3\"><params params=\"a\"/></item>"
                                    "<item termID=\"3\"><params params=\"b\"/></item></terminals></nrterm>", 3, true, "a"},
        {"1251 text", "<?xml version=\"1.0\" encoding=\"windows-1251\"?><nrterm><terminals><item termID=\"3\">"
                      "<params params=\"\xcf\xe0\xf0\"/></item></terminals></nrterm>", 3, true, "Пар"},
        {"entities", "<nrterm><terminals><item termID=\"3\"><params params=\"a&amp;b&lt;\"/></item></terminals>"
                     "</nrterm>", 3, true, "a&b<"},
        {"binary bytes", std::string("\0\xff\xfe<\0n", 6), 3, false, ""},
        {"deep nesting", "<nrterm>" + std::string(20000, '<') + "a>", 3, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // The last argument is the file's name as the error text quotes it; the text itself
            // has already been read.
            const std::string params = ParseNrTermParams(c.text, c.termId, "cfg");
            EXPECT_TRUE(c.found) << params;
            EXPECT_EQ(params, c.result);
        } catch (const ETermError& e) {
            EXPECT_FALSE(c.found) << e.what();
            EXPECT_EQ(e.ErrorCode, -16);
            EXPECT_EQ(std::string(e.what()).rfind(c.result, 0), 0u) << e.what();
        }
    }
}

// Opened as binary so that the encoded bytes stay as they are. A file that cannot be opened gives
// an empty string, which ParseNrTermParams then refuses.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The configurator's side: SetupTerm through the registered dialog writes
// both copies; RemoveTerm; the remarks; ReadCardUID without settings.
TEST(NrTermLibrary, SetUpRemovedAndRead)
{
    const std::string dir = os::testing::FreshTestFolder("maker_setup");
    const std::string db = dir + "/db", station = dir + "/station";
    std::filesystem::create_directories(db);
    std::filesystem::create_directories(station);
    TDbDirScope scope(db);
    // Settings held from an earlier test would hide this test's empty folders; the same call near
    // the end keeps this test's settings from the next one.
    UnloadNrTermConfig();
    int shown = 0;
    std::string given;
    // The dialog gets the present parameters and changes them in place; returning true accepts
    // them. It holds references to shown and given, so it must not stay registered after this
    // test.
    SetNrTermSetupDialog([&](std::int32_t termId, const std::string& user, std::string& params) {
        ++shown;
        given = std::to_string(termId) + "/" + user + "/" + params;
        params = "drv:RFR;com:47;wct:15";
        return true;
    });
    const std::string user = rtl::codec::FromUtf8("Касса");
    // The same -1 comes back after an accepted and after a cancelled dialog, so the outcome is
    // checked in the files and not by this value.
    EXPECT_EQ(NrTermSetupTerm(3, user.c_str(), station.c_str(), 0, nullptr), -1);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(given, "3/Касса/") << "a terminal without an item starts empty";
    for (const std::string& copy : {db + "/nrterm.cfg", station + "/nrterm.cfg"}) {
        SCOPED_TRACE(copy);
        EXPECT_EQ(ParseNrTermParams(FileText(copy), 3, copy), "drv:RFR;com:47;wct:15");
        EXPECT_NE(FileText(copy).find("typeID=\"1\""), std::string::npos);
    }
    // A cancelled dialog changes nothing.
    SetNrTermSetupDialog([](std::int32_t, const std::string&, std::string& params) {
        // The text is changed before the refusal, so the test shows that the change is dropped and
        // not merely that nothing was typed.
        params = "changed";
        return false;
    });
    EXPECT_EQ(NrTermSetupTerm(3, user.c_str(), station.c_str(), 0, nullptr), -1);
    EXPECT_EQ(ParseNrTermParams(FileText(db + "/nrterm.cfg"), 3, "db"), "drv:RFR;com:47;wct:15");
    // Removing a terminal without an item leaves the files alone.
    std::filesystem::remove(station + "/nrterm.cfg");
    EXPECT_EQ(NrTermRemoveTerm(9, station.c_str()), -1);
    EXPECT_FALSE(std::filesystem::exists(station + "/nrterm.cfg"));
    EXPECT_EQ(NrTermRemoveTerm(3, station.c_str()), -1);
    // The parser throws because terminal 3 no longer has an item, which is how the removal is
    // seen.
    EXPECT_THROW(ParseNrTermParams(FileText(db + "/nrterm.cfg"), 3, "db"), ETermError);
    SetNrTermSetupDialog({});
    UnloadNrTermConfig();

    char remarks[NR_CARD_REMARKS_CAPACITY];
    // The length of 8 leaves room for seven letters and the closing zero, which is exactly the
    // word expected below.
    EXPECT_EQ(NrTermGetDriverRemarks(3, "", remarks, 8), -1);
    EXPECT_EQ(rtl::codec::ToUtf8(remarks), "Драйвер") << "cut to the length";

    char uid[64] = {}, error[256] = {};
    // The call returns 0 and explains itself in the error buffer. Here the files can still be read
    // but have no item for terminal 3; once they are deleted, the same call must name the missing
    // file, so the settings may not be answered from memory.
    EXPECT_EQ(NrTermReadCardUID(3, 0, station.c_str(), sizeof uid, sizeof error, uid, error), 0);
    EXPECT_EQ(rtl::codec::ToUtf8(error), "Терминал не настроен");
    std::filesystem::remove(db + "/nrterm.cfg");
    std::filesystem::remove(station + "/nrterm.cfg");
    EXPECT_EQ(NrTermReadCardUID(3, 0, station.c_str(), sizeof uid, sizeof error, uid, error), 0);
    EXPECT_EQ(rtl::codec::ToUtf8(error),
              "Не удалось загрузить настройки терминала: Не найден файл конфигурации терминала: \"nrterm.cfg\"");
}

// When only the station's copy exists the first load copies it over.
TEST(NrTermLibrary, TheStationsCopyIsCopiedToTheDatabaseFolder)
{
    const std::string dir = os::testing::FreshTestFolder("maker_copy");
    const std::string db = dir + "/db", station = dir + "/station";
    std::filesystem::create_directories(db);
    std::filesystem::create_directories(station);
    TDbDirScope scope(db);
    // Written to the station's folder alone, so both the parameters found and the file in the
    // database folder at the end must come from this copy.
    WriteConfig(station + "/nrterm.cfg", 4, "drv:RFR");
    TNrTermConfig config(station);
    ASSERT_TRUE(config.Load()) << config.LastError();
    std::string params;
    EXPECT_TRUE(config.Find(4, params));
    EXPECT_EQ(params, "drv:RFR");
    EXPECT_TRUE(std::filesystem::exists(db + "/nrterm.cfg"));
}

// The administrator's card read through the driver manager with a card on
// the RFR simulator behind COM47, and without one.
TEST(NrTermLibrary, ACardReadThroughTheManager)
{
    const std::string dir = os::testing::FreshTestFolder("maker_uid");
    TDbDirScope scope(dir);
    // The item's number 6 must match the reader's termID below, as that is how its parameters are
    // found.
    WriteConfig(dir + "/nrterm.cfg", 6, "drv:RFR;com:47;ct:com;rt:150");
    TRfrSimulator sim;
    testing::ComMapping com("maker_uid_com", kCom, sim.SlavePath());
    TCardReaderDriverManager drivers;
    // This folder is never created, so no outside driver is loaded and the read has to go through
    // the built-in one.
    drivers.LoadDrivers(dir + "/no-drivers");
    TCardTermDescriptor reader;
    reader.termID = 6;
    reader.termName = kNirtDriverName;
    drivers.SetTerminals({reader});
    std::string uid, error;
    // Tried with an empty reader first: the failure must say that no card was shown, which proves
    // that the terminal was set up and the reader answered. The same manager then has to succeed
    // once a card is present.
    EXPECT_FALSE(drivers.ReadNirtCardUID(dir, 0, uid, error));
    EXPECT_EQ(error, "Карта не предъявлена");
    const TMifareSimCard card = TMifareSimCard::Blank(0x04A1B2C3);
    sim.PresentCard(card);
    ASSERT_TRUE(drivers.ReadNirtCardUID(dir, 0, uid, error)) << error;
    // Compared with the card's own text form, so the order of the bytes is checked as well as
    // their values.
    EXPECT_EQ(uid, card.UidText());
}

}  // namespace
}  // namespace terminals
