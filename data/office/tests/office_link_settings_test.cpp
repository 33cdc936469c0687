// The office link's settings in a demo station's configuration row: the
// link is configured only when the settings name an office (or a modem this
// build drives), and the thread's settings follow the row and the options.
#include "data/office/office_link_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/runtime/program_options.h"
#include "core/office/office_keys.h"
#include "data/db/station_demo.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant.h"

namespace {

constexpr const char* kKey = "Software\\Nirtek Systems\\Test";

class OfficeLinkSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        core::ResetProgramOptions();
        demo_ = data::stationdb::BuildDemoStation(os::testing::FreshTestFolder("office_settings"));
        db_ = std::make_unique<db::TSqliteDeskConnection>(demo_.DbPath);
    }
    void TearDown() override { core::ResetProgramOptions(); }

    data::stationdb::TDemoStation demo_;
    std::unique_ptr<db::TSqliteDeskConnection> db_;
};

TEST_F(OfficeLinkSettingsTest, ConfiguredOnlyWhenTheSettingsNameAnOffice)
{
    struct Case {
        const char* name;
        bool network, tcp;
        const char* server;
        bool configured;
    };
    const Case cases[] = {
        {"demo station", false, false, "", false},
        {"options without a server", true, true, "", false},
        {"server without the network option", false, true, "office:4400", false},
        {"server without TCP: the named pipe", true, false, "office:4400", true},
        {"both options and a server", true, true, "office:4400", true},
    };
    db_->Exec("UPDATE afscfg SET ModemType = 0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::ResetProgramOptions();
        core::SetProgOpt(0x00010000, c.network);
        core::SetProgOpt(0x10040000, c.tcp);
        db_->Exec("UPDATE afscfg SET OfficeServerAddress = ?", {rtl::Variant(std::string(c.server))});
        EXPECT_EQ(station::OfficeLinkConfigured(*db_), c.configured);
    }
    db_->Exec("UPDATE afscfg SET OfficeServerAddress = 'office:4400', OfcLinkBindIP = '127.0.0.1'");
    core::ResetProgramOptions();
    core::SetProgOpt(0x00010000, true);
    core::SetProgOpt(0x10040000, true);
    const core::TOfficeLinkSettings s = station::ReadOfficeLinkSettings(*db_, kKey);
    EXPECT_EQ(s.serverHost, "office");
    EXPECT_EQ(s.serverPort, 4400);
    EXPECT_EQ(s.bindAddress, "127.0.0.1");
    EXPECT_EQ(s.listenPort, 4321);
    EXPECT_EQ(s.peerPort, 4321);
    EXPECT_EQ(s.sessionTimeKey, kKey) << "the program's own key";
    EXPECT_FALSE(s.modemLink) << "the network option wins over a modem";
    EXPECT_EQ(s.pipeName, "");
    core::SetProgOpt(0x10040000, false);
    EXPECT_EQ(station::ReadOfficeLinkSettings(*db_, kKey).pipeName, "officelink");

    // The dial-up entry named after the server's address.
    db_->Exec("UPDATE afscfg SET OfficeServerAddress = 'office:4400/Office VPN'");
    core::SetProgOpt(0x10040000, true);
    EXPECT_EQ(station::ReadOfficeLinkSettings(*db_, kKey).dialUpEntry, "Office VPN");
    EXPECT_EQ(station::ReadOfficeLinkSettings(*db_, kKey).serverPort, 4400);

    // Without the network option a modem carries the link, a modem line
    // (type 5) by its name; no modem leaves the station without one.
    core::ResetProgramOptions();
    db_->Exec(
        "UPDATE afscfg SET ModemComPort = 3, ModemTermSpeed = 57600, ControlCenterPhone = ' 84951234567 ', "
        "ModemInitString = 'AT&F|*500', TapiModemName = ' USB Modem '");
    struct Modem {
        int type;
        bool link;
    } modems[] = {{0, false}, {1, true}, {3, true}, {4, true}, {5, true}, {2, false}};
    for (const Modem& m : modems) {
        db_->Exec("UPDATE afscfg SET ModemType = ?", {rtl::Variant(m.type)});
        EXPECT_EQ(station::OfficeLinkConfigured(*db_), m.link) << m.type;
        const core::TOfficeLinkSettings modem = station::ReadOfficeLinkSettings(*db_, kKey);
        EXPECT_EQ(modem.modemLink, m.link) << m.type;
        if (!m.link) continue;
        EXPECT_EQ(modem.modem.type, m.type);
        EXPECT_EQ(modem.modemPort, 3);
        EXPECT_EQ(modem.modemSpeed, 57600);
        EXPECT_EQ(modem.modem.phone, "84951234567");
        EXPECT_EQ(modem.modem.initString, "AT&F|*500");
        EXPECT_EQ(modem.modem.lineName, m.type == 5 ? "USB Modem" : "") << m.type;
        EXPECT_EQ(modem.modem.dsrRiseTimeMs, 250) << "without the switch";
    }
}

// A missing key file is warned about once and the built-in key is used;
// the key written then loads without a word.
TEST(OfficeKey, AMissingFileIsWarnedAboutAndTheBuiltInKeyIsUsed)
{
    const std::string install = os::testing::FreshTestFolder("office_key");
    std::vector<std::string> boxes;
    auto warn = [&](const std::string& text, const std::string& caption) { boxes.push_back(caption + ": " + text); };
    core::TOfficeKeyStore keys(install);
    EXPECT_FALSE(station::LoadOfficeKey(keys, warn));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Предупреждение: Не найден ключевой файл или он испорчен. Будет использован ключ по умолчанию.");
    EXPECT_TRUE(keys.UsingBuiltInKey());
    core::TOfficeKeyStore again(install);
    EXPECT_TRUE(station::LoadOfficeKey(again, warn));
    EXPECT_EQ(boxes.size(), 1u) << "the built-in key was written";
}

}  // namespace
