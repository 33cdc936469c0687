// The devices page, the station lists and the touch-screen window
// offscreen, in the main window over a station database.
#include "configurator/ui/devices_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>

#include "configurator/app/config_dm.h"
#include "configurator/app/tests/config_test_support.h"
#include "configurator/ui/main_form.h"
#include "configurator/ui/mifare_reader_config_form.h"
#include "configurator/ui/station_lists_sheets.h"
#include "configurator/ui/touch_config_form.h"
#include "data/db/db_adapter.h"
#include "devices/terminals/card_driver_manager.h"
#include "platform/os/tests/build_paths.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {
namespace {

using testing::ConfigStation;
using testing::ScriptedDialogs;
namespace dbx = data::dbx;

// The main window over a fresh station database, shared by the tests below. The constructor
// inserts the rows first, then creates the data module and last the window that works through it.
struct Window {
    explicit Window(const char* name, TMainFormServices services = {}) : station(name)
    {
        // The row for WSID 0 is the one the reader test later gives a port. POS1 is the second
        // entry of the touch-screen window's station box, and ModemType 1 is the standard modem
        // the first test starts from.
        dbx::ExecSQL("insert into Devices (WSID) values (0)");
        dbx::ExecSQL("insert into Wkst (WSID, ComputerName, TradeObjType) values (1, 'POS1', 0)");
        dbx::ExecSQL("update afscfg set ModemType = 1");
        dm = std::make_unique<TDM>(station.Station(), TDMSettings{});
        dm->DMCreate();
        // A fixed list keeps the test independent of the modems installed on the machine.
        services.devices.modemLines = [] { return std::vector<std::string>{"USB Modem"}; };
        form = std::make_unique<TMainForm>(*dm, password, station.folder.root + "/afsports.ini", nullptr,
                                           std::move(services));
        form->show();
    }
    // The order of the members matters, as they are destroyed in reverse: the window goes before
    // the password and the data module it was given by reference, and the module before its
    // station. The scripted dialogs come first and go last, so they cover the whole life of the
    // window.
    ScriptedDialogs dialogs;
    ConfigStation station;
    std::unique_ptr<TDM> dm;
    TAdminPassword password;
    std::unique_ptr<TMainForm> form;
};

TEST(DevicesPageWindow, ModemGroupReaderTestsAndHooks)
{
    int barcodeTests = 0;
    std::string shownPort;
    TDeviceSetup setup;
    // Only records the call, so no reader is needed; the count also shows when the page refused
    // before calling it.
    setup.TestBarcodeReader = [&](const std::string& port, const std::string& channel, const std::string&) {
        ++barcodeTests;
        shownPort = port + "/" + channel;
    };
    // The setup is kept outside the window and its hook captures locals of this test by reference.
    // Hence the inner block, which ends the window first, and the reset after it.
    SetDeviceSetup(setup);
    {
        Window w("devices_window");
        TDevicesPage* page = w.form->DevicesPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(w.form->DeviceSheets()->count(), 9);
        w.form->PageControl()->setCurrentIndex(1);
        // isHidden() tells whether the panel itself was hidden, whatever tab is in front;
        // isVisible() would also depend on its parents.
        EXPECT_FALSE(page->ModemPortPanel()->isHidden()) << "a standard modem";
        EXPECT_FALSE(page->FindModemButton()->isHidden());
        // Looked up by the stored value, so the test does not depend on the order of the list.
        page->ModemType()->setCurrentIndex(page->ModemType()->findData(kModemTapi));
        EXPECT_TRUE(page->ModemPortPanel()->isHidden());
        EXPECT_FALSE(page->ModemLines()->parentWidget()->isHidden());
        // Entry 0 means no line, so the lines from the hook start at index 1.
        EXPECT_EQ(page->ModemLines()->itemText(0), QStringLiteral("<нет>"));
        EXPECT_EQ(page->ModemLines()->itemText(1), QStringLiteral("USB Modem"));
        // The choice is in the table's field at once, with no button pressed.
        EXPECT_EQ(w.dm->Table("tblRudConfig")->FieldByName("ModemType").AsInteger(), kModemTapi);

        page->BarcodeTestButton()->click();
        EXPECT_TRUE(w.dialogs.Shown("Не задан СОМ-порт"));
        EXPECT_EQ(barcodeTests, 0);
        // Ports are stored from zero, so 0 is shown as COM1 below. The update goes past the open
        // table, and Refresh() is what brings it to the page.
        dbx::ExecSQL("update Devices set SBCRPort = 0, SBCRChannel = 1 where WSID = 0");
        w.dm->Table("tblMainDevices")->Refresh();
        page->BarcodeTestButton()->click();
        EXPECT_EQ(barcodeTests, 1);
        EXPECT_EQ(shownPort, "COM1/С3 - 1 (ТРК)");
        // The update filled only the SBCR columns, so the magnetic reader still has no port and is
        // refused.
        page->MagneticTestButton()->click();
        EXPECT_TRUE(w.dialogs.Shown("Не задан СОМ-порт"));
        EXPECT_EQ(page->PylonFrame(), nullptr) << "no pylon frame registered";
        EXPECT_TRUE(page->VidClientsButton()->isHidden());
    }
    SetDeviceSetup({});
}

TEST(DevicesPageWindow, CardReadersSheetRefusesAndStoresARow)
{
    terminals::TCardReaderDriverManager drivers;
    // With no built-in drivers, the driver file loaded below is the only source of terminals.
    drivers.SetBuiltinDrivers({});
    TMainFormServices services;
    services.devices.drivers = &drivers;
    services.lists.drivers = &drivers;
    Window w("devices_card_readers", services);
    // Can only follow the window, whose station holds the database; the terminal is added after
    // that and before Enter() fills the grid.
    drivers.SetConnection(&w.station.Station());
    // An empty string means success; otherwise the returned text says what failed.
    ASSERT_EQ(drivers.LoadDriverFile(nr_testing::BuildPath("NR_TEST_HOST_DRIVER_A")), "");
    const std::int32_t id = drivers.AddTerminal(0, "Колонка");
    TCardReadersSheet* sheet = w.form->DevicesPage()->CardReaders();
    sheet->Enter();
    ASSERT_EQ(sheet->Grid()->rowCount(), 1);
    EXPECT_EQ(sheet->Grid()->item(0, 4)->text(), QStringLiteral("Колонка"));
    EXPECT_TRUE(sheet->SetupButton()->isEnabled());
    // Column 5 is the cash register section and column 4 the terminal's name. An empty section
    // makes PostCurrent() return false, and the row stays for correction.
    sheet->Grid()->item(0, 5)->setText("");
    EXPECT_FALSE(sheet->PostCurrent());
    EXPECT_TRUE(w.dialogs.Shown("Не указана секция ККМ"));
    sheet->Grid()->item(0, 5)->setText("2");
    sheet->Grid()->item(0, 4)->setText("Остров");
    // Changed in the logic's row directly and not through the grid, so the post below stores a row
    // with no supported card kind.
    auto& row = sheet->Logic()->Rows()[0];
    for (int k = 0; k < kCardKinds; ++k)
        if (row.kinds[k].support)
            row.kinds[k].support = false;
    EXPECT_TRUE(sheet->PostCurrent());
    // Reads the terminals again, so the checks see what was stored and not what the sheet still
    // holds in memory.
    drivers.LoadTerminals();
    EXPECT_EQ(drivers.FindTerminal(id)->userTermName, "Остров");
    EXPECT_EQ(drivers.FindTerminal(id)->ecrSection, 2);
}

TEST(DevicesPageWindow, StationListsAndTouchSettings)
{
    TMainFormServices services;
    services.lists.programFolder = "/opt/nirtek";
    // The closing slash is needed: the check below appends "AddReport.ini" to the folder as plain
    // text.
    services.lists.dataFolder = os::testing::FreshTestFolder("station_lists_data") + "/";
    // Takes the place of the file dialog. It returns a full path under the start folder, of which
    // the list shows just the file name.
    services.lists.chooseTemplates = [&](const std::string& start) {
        return std::vector<std::string>{start + "/Акт.frf"};
    };
    Window w("station_lists_window", services);
    TStationListsSheets* lists = w.form->StationLists();
    ASSERT_NE(lists, nullptr);
    EXPECT_EQ(lists->ReportType()->itemText(0), QStringLiteral("<Стандартный>"));
    lists->ReportParamsButton()->click();
    EXPECT_TRUE(w.dialogs.Shown("У выбранного отчета нет изменяемых параметров"));
    lists->AddReportButton()->click();
    ASSERT_EQ(lists->AppendixGrid()->count(), 1);
    EXPECT_EQ(lists->AppendixGrid()->item(0)->text(), QStringLiteral("Акт.frf"));
    EXPECT_TRUE(std::filesystem::exists(services.lists.dataFolder + "AddReport.ini"));
    // Deletion works on the current row, so one is selected first.
    lists->AppendixGrid()->setCurrentRow(0);
    lists->DelReportButton()->click();
    EXPECT_EQ(lists->AppendixGrid()->count(), 0);
    EXPECT_EQ(lists->PaymentOrder(), nullptr) << "no driver manager: no order list";

    // The touch-screen settings: POS1 turned on and stored at the close.
    TTouchConfigLogic* touch = w.form->TouchSettings();
    ASSERT_NE(touch, nullptr);
    touch->Create();
    TTouchConfigForm form(*touch, w.form.get());
    form.show();
    EXPECT_EQ(form.WSBox()->count(), 2);
    form.WSBox()->setCurrentIndex(1);
    // Qt sends activated() only for a choice made by the user, not for setCurrentIndex(), so the
    // test has to send it itself.
    emit form.WSBox()->activated(1);
    // With a single station chosen, applying to all is not offered.
    EXPECT_FALSE(form.ApplyToAll()->isEnabled());
    form.EnableTouch()->click();
    EXPECT_TRUE(form.EnableShortcuts()->isEnabled());
    // The item stands for a typed dose; PostList() hands the list to the logic, and it ends up as
    // the Dose = 15 row checked below.
    form.Grid()->addItem("15");
    form.PostList();
    form.close();
    // Fills in the station's own details before the main window closes, and Refresh() brings them
    // into the open table. close() returns true only if the window did not refuse.
    dbx::ExecSQL("update afscfg set RudID = 7, OrganizationName = 'ООО', Name = 'АЗС 7', ModemTermSpeed = 9600, "
                 "DriveLetter = 'A', NextOutDocNo = 1");
    w.dm->Table("tblRudConfig")->Refresh();
    EXPECT_TRUE(w.form->close());
    // Read from the database after both windows have closed; the default of -1 cannot pass for the
    // expected 1.
    EXPECT_EQ(dbx::SelectInt("select UseTouchScreen from Wkst where WSID = 1", -1), 1);
    EXPECT_EQ(dbx::SelectInt("select count(*) from AbundantQuantity where WSID = 1 and Dose = 15", -1), 1);
}

// The reader configuration window: the refused ACR120 speed, a search
// that finds one reader, and OK giving the string back.
TEST(MifareReaderConfigWindow, RefusalSearchAndOk)
{
    ScriptedDialogs dialogs;
    TMifareReaderConfig config;
    // x:1 is a key the window has no control for; it is here to show that such keys survive, and
    // it comes back in the final string.
    config.Load("drv:ACR120;com:3;baud:19200;x:1", true);
    TMifareReaderConfigForm form(config);
    form.show();
    EXPECT_FALSE(form.SearchButton()->isEnabled()) << "the search is the RFR's";
    form.Speed()->setCurrentIndex(form.Speed()->findData(115200));
    form.OkButton()->click();
    EXPECT_TRUE(dialogs.Shown("Неправильная скорость для выбранного типа считывателя"));
    EXPECT_TRUE(form.isVisible()) << "the dialog stays open";
    // Entry 1 is the RFR, the kind for which the search is enabled.
    form.Kind()->setCurrentIndex(1);
    ASSERT_TRUE(form.SearchButton()->isEnabled());
    // The search reports ports from zero, so 46 becomes COM47 in the message, in the port box and
    // in the stored string.
    form.find = [] { return std::vector<std::pair<std::int32_t, std::int32_t>>{{46, 38400}}; };
    form.SearchButton()->click();
    EXPECT_TRUE(dialogs.Shown("Считыватель найден на COM47"));
    EXPECT_EQ(form.Port()->value(), 47);
    form.OkButton()->click();
    std::string out;
    ASSERT_EQ(config.Store(out), "");
    // The found speed of 38400 has replaced the refused 115200, the unknown key comes first, and
    // wct:15 is added although the loaded string had none.
    EXPECT_EQ(out, "x:1;drv:RFR;com:47;baud:38400;wct:15");
}

}  // namespace
}  // namespace configurator
