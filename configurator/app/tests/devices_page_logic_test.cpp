// The devices page's rules: the modem group, the modem line list, the
// pylon's fields, the power channel checks and the reader tests' refusals.
#include "configurator/app/devices_page_logic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "configurator/app/config_dm.h"
#include "configurator/app/device_setup.h"
#include "configurator/app/tests/config_test_support.h"
#include "data/db/db_adapter.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"

namespace configurator {
namespace {

namespace dbx = data::dbx;
using testing::ConfigStation;
using testing::ScriptedDialogs;

TEST(DevicesPage, ModemGroupByType)
{
    struct Case {
        std::int32_t type;
        bool portAndSpeed, initLine, findModem, modemName;
    } cases[] = {
        {kModemNone, false, false, false, false},     {kModemStandard, true, true, true, false},
        {kModemNull, true, true, false, false},       {kModemInternal, true, true, true, false},
        {kModemTapi, false, true, false, true},
    };
    for (const Case& c : cases) {
        const TModemLayout l = ModemLayout(c.type, false);
        EXPECT_EQ(l.portAndSpeed, c.portAndSpeed) << c.type;
        EXPECT_EQ(l.initLine, c.initLine) << c.type;
        EXPECT_EQ(l.findModem, c.findModem) << c.type;
        EXPECT_EQ(l.modemName, c.modemName) << c.type;
        EXPECT_TRUE(l.properties);
    }
    // The second argument is the network link to the office: it turns properties off even for a
    // standard modem and supplies the text to show instead.
    const TModemLayout network = ModemLayout(kModemStandard, true);
    EXPECT_FALSE(network.properties);
    EXPECT_EQ(network.networkText, "Настройки модема недоступны,\r\nтак как выбрана связь с офисом по сети.");
    EXPECT_EQ(ModemFoundText(2, 9600), "Модем найден на порту COM3  и скоростью 9600");
}

TEST(DevicesPage, ModemLines)
{
    const auto two = [] { return std::vector<std::string>{"Modem A", "Modem B"}; };
    // The lines come through a function, which may be null or throw; both cases leave the stored
    // modem as the only entry, marked as absent. An entry for none heads the list when nothing is
    // stored, and a stored name missing from the list is appended after the others.
    struct Case {
        const char* name;
        std::string stored;
        std::function<std::vector<std::string>()> lines;
        std::vector<std::string> items;
        int selected;
    } cases[] = {
        {"nothing stored", "", two, {"<нет>", "Modem A", "Modem B"}, 0},
        {"a listed line", "Modem B", two, {"Modem A", "Modem B"}, 1},
        {"a line gone", "Old modem", two, {"Modem A", "Modem B", "Old modem (отсутствует)"}, 2},
        {"no modem lines on this computer", "Old modem", nullptr, {"Old modem (отсутствует)"}, 0},
        {"the listing fails", "Modem A", [] () -> std::vector<std::string> { throw std::runtime_error("нет"); },
         {"Modem A (отсутствует)"}, 0},
    };
    for (const Case& c : cases) {
        const TModemLineList list = ModemLineList(c.stored, c.lines);
        EXPECT_EQ(list.items, c.items) << c.name;
        EXPECT_EQ(list.selected, c.selected) << c.name;
        EXPECT_EQ(list.values.size(), list.items.size());
        // The mark for an absent modem is in items alone: values has the bare stored name at the
        // selected place, so storing the selection again would not change it.
        EXPECT_EQ(list.values[static_cast<std::size_t>(list.selected)], c.stored) << c.name;
    }
}

TEST(DevicesPage, PylonFieldsHoldEightHundredAndFourHundredCharacters)
{
    // The unit text is cut into pieces of 200 characters, so 800 fills the four up to unit[3]; the
    // control text has room for 400. Joining must give back the same two strings.
    const std::string unit800(800, 'u'), control400(400, 'c');
    const TPylonFields f = SplitPylonParams(unit800, control400);
    EXPECT_EQ(f.unit[3], std::string(200, 'u'));
    std::string unit, control;
    JoinPylonParams(f, unit, control);
    EXPECT_EQ(unit, unit800);
    EXPECT_EQ(control, control400);
    // Cyrillic text is counted as the database stores it, one byte each.
    const std::string cyr = std::string(199, 'x') + "Жёлтый";
    // 199 x and Ж make 200 characters, which fill the first piece, and the rest goes into the
    // second. Counting UTF-8 bytes would give 201 and cut the letter in two.
    const TPylonFields c = SplitPylonParams(cyr, "");
    EXPECT_EQ(c.unit[0], std::string(199, 'x') + "Ж");
    EXPECT_EQ(c.unit[1], "ёлтый");
    // Each pair is one character over a single limit, so each limit is tested by itself.
    for (const auto& [u, k] : {std::pair<std::string, std::string>{std::string(801, 'u'), ""},
                               {"", std::string(401, 'c')}}) {
        try {
            SplitPylonParams(u, k);
            ADD_FAILURE() << "too long";
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(e.Message(), kPylonFieldsTooSmall);
        }
    }
}

// Stands in for the pylon's window part: it keeps what TPylonSettings loads into it and hands it
// back on saving, and the test reads and changes the public members in between. PortText and
// Channel are not defined here and come from IPylonFrame.
class FakePylonFrame final : public IPylonFrame {
public:
    QWidget* Widget() override { return nullptr; }
    void LoadFuels(const std::vector<TLookupRow>& p) override { products = p; }
    void SetParams(const std::string& u, const std::string& c) override { unit = u, control = c; }
    void GetParams(std::string& u, std::string& c) override { u = unit, c = control; }
    void StopShowUid() override {}
    std::vector<TLookupRow> products;
    std::string unit, control;
};

struct Station {
    // The station member is built first and opens the database, so the statements in the body have
    // an adapter to run on. They are done before the TDM is made. The product, the switch channel
    // with ID 16777217 and the devices row of workstation 0 are what the tests below find.
    explicit Station(const char* name) : station(name)
    {
        dbx::ExecSQL("insert into products (ProductCode, ProductName, ChoiceChar) values (92, 'АИ-92', 'A')");
        dbx::ExecSQL("insert into Vexa7Devices (ID, ChannelNumber, IpAddress) "
                     "values (16777217, 1, '10.0.0.7')");
        dbx::ExecSQL("insert into Devices (WSID) values (0)");
        dm = std::make_unique<TDM>(station.Station(), TDMSettings{});
        dm->DMCreate();
    }
    // The order of the members matters: the dialog service is in place before the database opens
    // and is taken down last, and the TDM, which was given the station's connection, is destroyed
    // before the station.
    ScriptedDialogs dialogs;
    ConfigStation station;
    std::unique_ptr<TDM> dm;
};

TEST(DevicesPage, PylonSettingsOnTheMainDevicesRow)
{
    Station s("devices_pylon");
    TConfigTable& devices = *s.dm->Table("tblMainDevices");
    ASSERT_FALSE(devices.IsEmpty());
    FakePylonFrame frame;
    TPylonSettings pylon(*s.dm, frame);
    devices.Edit();
    devices.FieldByName("StellaPort").SetAsInteger(2);
    devices.FieldByName("StellaChannel").SetAsInteger(3);
    devices.FieldByName("StellaParams").SetAsString("a");
    devices.FieldByName("StellaParams2").SetAsString("b");
    devices.Post();
    pylon.Load();
    EXPECT_EQ(frame.unit, "ab");
    ASSERT_EQ(frame.products.size(), 1u);
    EXPECT_EQ(frame.products[0].Name, "АИ-92");
    EXPECT_EQ(frame.PortText(), "3") << "COM3 as the number counted from 1";
    EXPECT_EQ(frame.Channel(), 3);
    // The row stays in edit here. PortText has to post it before it answers with the address of
    // switch channel 16777217, and the state check below proves that it did.
    devices.Edit();
    devices.FieldByName("StellaPort").SetAsInteger(16777217);
    EXPECT_EQ(frame.PortText(), "10.0.0.7") << "the switch's address; the edit posted first";
    EXPECT_EQ(devices.State(), db::TDataSetState::dsBrowse);

    // 450 is split as 200, 200 and 50, so the third field gets the last 50 characters.
    frame.unit = std::string(450, 'z');
    frame.control = "ctl";
    pylon.Save();
    EXPECT_EQ(devices.FieldByName("StellaParams3").AsString(), std::string(50, 'z'));
    EXPECT_EQ(devices.FieldByName("StellaCtlParams1").AsString(), "ctl");
    frame.unit = std::string(801, 'z');
    EXPECT_THROW(pylon.Save(), rtl::Exception);
    EXPECT_EQ(devices.FieldByName("StellaParams3").AsString(), std::string(50, 'z')) << "the stored text stays";
}

TEST(DevicesPage, PowerChannelChecks)
{
    Station s("devices_power");
    // Channels left on other tanks could match the outlets tested below, so tank 4 with outlet 6
    // remains the only one.
    dbx::ExecSQL("update tanks set CCDChannel = null");
    dbx::ExecSQL("insert into tanks (TankNo, ProductCode, CCDChannel) values (4, 92, 6)");
    // The unit is type 3 on port 1, channel 0. Its outlets 7, 8 and 9 are taken by the lights and
    // the two alarms, and 6 by the tank.
    dbx::ExecSQL("update afscfg set CCDType = 3, CCDPort = 1, CCDChannel = 0, CCDLightSwitchChannel = 7, "
                 "CCDFireAlarm90Channel = 8, CCDFireAlarm95Channel = 9");
    // The checks on type and outlet apply to a row on the unit's own port and channel: the first
    // row uses outlet 6 and type 1 but sits on port 2 and passes. Where name and port are both
    // empty, the name alone is reported.
    struct Case {
        const char* name;
        const char* row;  // DisplayName, ComNumber, ChannelNumber, DriverType, OutletNumber, PowerOffDuration
        std::string message;
    } cases[] = {
        {"a full channel elsewhere", "'Табло', 2, 0, 1, 6, 10", ""},
        {"empty name and port: the name only", "null, null, 0, 3, 1, 10", "Не задано Наименование"},
        {"no port", "'Табло', null, 0, 3, 1, 10", "Не задан COM-порт"},
        {"no channel", "'Табло', 1, null, 3, 1, 10", "Не задан COM-канал"},
        {"no outlet", "'Табло', 1, 0, 3, null, 10", "Не задан номер вывода УСО"},
        {"no time", "'Табло', 1, 0, 3, 1, null", "Не задано время отключения"},
        {"another unit type", "'Табло', 1, 0, 2, 1, 10", "Тип канала не совпадает с типом УУЗК"},
        {"a tank's valve outlet", "'Табло', 1, 0, 3, 6, 10",
         "Данный вывод уже используется в качестве канала УУЗК резервуара № 4"},
        {"the lights", "'Табло', 1, 0, 3, 7, 10",
         "Данный вывод уже используется в качестве канала управления освещением"},
        {"the 90% alarm", "'Табло', 1, 0, 3, 8, 10",
         "Данный вывод уже используется в качестве канала сигнализации заполнения резервуара на 90%"},
        {"the 95% alarm", "'Табло', 1, 0, 3, 9, 10",
         "Данный вывод уже используется в качестве канала сигнализации заполнения резервуара на 95%"},
        {"a free outlet of the unit", "'Табло', 1, 0, 3, 5, 10", ""},
    };
    for (const Case& c : cases) {
        // The table holds one row at a time, so a failure can only belong to the case in hand.
        dbx::ExecSQL("delete from RestartDeviceChannels");
        dbx::ExecSQL(std::string("insert into RestartDeviceChannels (DisplayName, ComNumber, ChannelNumber, "
                                 "DriverType, OutletNumber, PowerOffDuration) values (") +
                     c.row + ")");
        const auto failure = CheckPowerChannels();
        EXPECT_EQ(failure ? failure->message : "", c.message) << c.name;
        if (failure) {
            EXPECT_GT(failure->id, 0) << c.name;
        }
    }
}

TEST(DevicesPage, ReaderTestRefusals)
{
    // The refusals come in a fixed order, port, channel, reader type, and the first that applies
    // is returned; an empty string means that nothing is refused.
    EXPECT_EQ(BarcodeTestRefusal(false, false), "Не задан СОМ-порт");
    EXPECT_EQ(BarcodeTestRefusal(true, false), "Не задан СОМ-канал");
    EXPECT_EQ(BarcodeTestRefusal(true, true), "");
    EXPECT_EQ(MagneticTestRefusal("", "", false), "Не задан СОМ-порт");
    EXPECT_EQ(MagneticTestRefusal("COM1", "", false), "Не задан СОМ-канал");
    EXPECT_EQ(MagneticTestRefusal("COM1", "Выделенный", false), "Не задан тип считывателя");
    EXPECT_EQ(MagneticTestRefusal("COM1", "Выделенный", true), "");
    EXPECT_TRUE(VidClientsButtonShown(1));
    EXPECT_FALSE(VidClientsButtonShown(0));
    EXPECT_FALSE(VidClientsButtonShown(2));
    EXPECT_FALSE(DeviceSetup().EditPriceDisplayParams) << "absent by default";
}

TEST(DeviceGroups, EveryFieldIsAColumnOfItsRow)
{
    Station s("devices_groups");
    TConfigTable* devices = s.dm->Table("tblMainDevices");
    TConfigTable* cfg = s.dm->Table("tblRudConfig");
    ASSERT_TRUE(devices && cfg);
    // A group flagged configRow has its fields in tblRudConfig, the others in tblMainDevices.
    // Field and list names are plain text that the compiler cannot check, so each one is looked up
    // here against the real tables.
    for (const TDeviceGroup& g : DeviceGroups())
        for (const TDeviceField& f : g.fields) {
            EXPECT_NE((g.configRow ? cfg : devices)->FindField(f.field), nullptr) << g.name << "." << f.field;
            if (f.kind == TDeviceFieldKind::Drivers) {
                EXPECT_NE(s.dm->Lookup(f.list), nullptr) << f.list;
            }
        }
    for (const auto* sheet : {&MainSheetGroups(), &AuxSheetGroups(), &WorkstationSheetGroups()})
        for (const std::string& name : *sheet)
            EXPECT_NE(FindDeviceGroup(name), nullptr) << name;
    EXPECT_TRUE(FindDeviceGroup("alcoEcr")->hidden);
    EXPECT_TRUE(FindDeviceGroup("ccd")->configRow);
}

TEST(DeviceGroups, FieldChoicesAndTheStoredValue)
{
    Station s("devices_choices");
    // index is the place in the choice list, value the number stored for it; for the entry without
    // a port that number is kNoPort. Both directions are checked, from the list to the value and
    // from the value back to its place.
    struct Case {
        const char* group;
        const char* field;
        std::size_t index;
        std::string text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"bcr", "SBCRPort", 0, "<Нет>", kNoPort},
        {"ecr", "EcrChannel", 1, "С3 - 1 (ТРК)", 1},
        {"ecr", "EcrChannel", 19, "C4 - 19", 19},
        {"ccd", "CCDType", 3, "Гранит-2Г", 3},
        {"cdsp", "CdspType", 4, "Posiflex", 4},
        {"vid", "VidQsType", 1, "Для всех, кроме клиентов из списка", 1},
        {"mcr", "MCardReaderType", 2, "KDE", 2},
        {"qr", "QrDispType", 1, "Telemetron", 1},
    };
    for (const Case& c : cases) {
        const TDeviceGroup* g = FindDeviceGroup(c.group);
        ASSERT_NE(g, nullptr);
        const auto f = std::find_if(g->fields.begin(), g->fields.end(),
                                    [&](const TDeviceField& x) { return std::string(x.field) == c.field; });
        ASSERT_NE(f, g->fields.end()) << c.field;
        const std::vector<TDeviceChoice> choices = DeviceFieldChoices(*s.dm, *f);
        ASSERT_GT(choices.size(), c.index) << c.field;
        EXPECT_EQ(choices[c.index].text, c.text) << c.field;
        EXPECT_EQ(choices[c.index].value, c.value) << c.field;
        EXPECT_EQ(DeviceChoiceIndex(choices, c.value), static_cast<int>(c.index)) << c.field;
    }
    const auto withNone = DeviceFieldChoices(*s.dm, {"SBCRPort", "", TDeviceFieldKind::PortsWithNone});
    EXPECT_EQ(DeviceChoiceIndex(withNone, std::nullopt), 0) << "a null port shows the none entry";
    const std::vector<TDeviceChoice> ports = DeviceFieldChoices(*s.dm, {"EcrPort", "", TDeviceFieldKind::Ports});
    EXPECT_EQ(ports.front().text, "ETH-1") << "the switch's channel before the COM ports";
    EXPECT_EQ(ports.front().value, 16777217);
    EXPECT_EQ(DeviceChoiceIndex(ports, std::nullopt), -1) << "a list without a none entry shows nothing for null";
    EXPECT_EQ(DeviceChoiceIndex(ports, 99), -1);
    // SerialPorts starts at COM1 although the station has a switch channel, which Ports puts
    // first.
    const auto serial = DeviceFieldChoices(*s.dm, {"ModemComPort", "", TDeviceFieldKind::SerialPorts});
    EXPECT_EQ(serial.front().text, "COM1");
    EXPECT_TRUE(DeviceFieldChoices(*s.dm, {"EcrParams", "", TDeviceFieldKind::Text}).empty());
}

TEST(DeviceGroups, OtherWorkstationsAndTheSwitchActions)
{
    Station s("devices_workstations");
    dbx::ExecSQL("insert into Wkst (WSID, ComputerName, TradeObjType) values (1, 'POS1', 0)");
    dbx::ExecSQL("insert into Wkst (WSID, ComputerName, TradeObjType) values (2, 'SKLAD', 2)");
    // A workstation without a TradeObjType still belongs in the list. In SQL a plain comparison
    // with 2 is neither true nor false for null, so the condition must allow for it.
    dbx::ExecSQL("insert into Wkst (WSID, ComputerName, TradeObjType) values (3, 'POS3', null)");
    dbx::ExecSQL("insert into Devices (WSID, EcrType) values (1, 17)");
    const std::vector<TLookupRow> list = AuxWorkstations();
    ASSERT_EQ(list.size(), 2u) << "neither the main workstation nor the warehouse";
    EXPECT_EQ(list[0].Key, 1);
    EXPECT_EQ(list[0].Name.rfind("POS1", 0), 0u);
    EXPECT_EQ(list[1].Key, 3);
    TConfigTable& aux = *s.dm->Table("tblAuxDevices");
    // The row for workstation 1 was inserted past the open table, which is refreshed before it is
    // searched.
    aux.Refresh();
    // Locating moves tblAuxDevices itself, and the next line reads the row it stands on.
    ASSERT_TRUE(LocateWorkstationDevices(*s.dm, 1));
    EXPECT_EQ(aux.FieldByName("EcrType").AsInteger(), 17);
    EXPECT_FALSE(LocateWorkstationDevices(*s.dm, 3)) << "a workstation without its row";

    TConfigTable& switches = *s.dm->Table("tblVexa7Devices");
    ASSERT_FALSE(switches.IsEmpty());
    EXPECT_TRUE(WriteIpEnabled(*s.dm));
    EXPECT_TRUE(ReadIpStorable(*s.dm));
    // Writing needs an address and storing a read one needs a channel number; with both null the
    // row refuses both. The last step, without any row, must refuse them as well.
    dbx::ExecSQL("update Vexa7Devices set IpAddress = null, ChannelNumber = null");
    switches.Refresh();
    EXPECT_FALSE(WriteIpEnabled(*s.dm)) << "no address to write";
    EXPECT_FALSE(ReadIpStorable(*s.dm)) << "a row without its channel takes no address";
    dbx::ExecSQL("delete from Vexa7Devices");
    switches.Refresh();
    EXPECT_FALSE(WriteIpEnabled(*s.dm));
    EXPECT_FALSE(ReadIpStorable(*s.dm));
}

}  // namespace
}  // namespace configurator
