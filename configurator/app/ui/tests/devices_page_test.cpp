// The devices page, the station lists and the touch-screen window
// offscreen, in the main window over a station database.
#include "configurator/app/ui/devices_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "configurator/app/config_dm.h"
#include "configurator/app/device_setup.h"
#include "configurator/app/mifare_reader_config.h"
#include "configurator/app/tests/config_test_support.h"
#include "configurator/app/ui/check_params_form.h"
#include "configurator/app/ui/forecourt_pages.h"
#include "configurator/app/ui/main_form.h"
#include "configurator/app/ui/mifare_reader_config_form.h"
#include "configurator/app/ui/station_lists_sheets.h"
#include "configurator/app/ui/station_params_page.h"
#include "configurator/app/ui/touch_config_form.h"
#include "configurator/app/ui/vimo_vid_config_form.h"
#include "data/db/db_adapter.h"
#include "data/events/event_values.h"
#include "core/channels/tcp_channel.h"
#include "devices/serial/port_address.h"
#include "devices/serial/vexa7_prog.h"
#include "devices/terminals/card_driver_manager.h"
#include "platform/os/tests/build_paths.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {
namespace {

using testing::ConfigStation;
using testing::ScriptedDialogs;
namespace dbx = data::dbx;

// Builds a main window over a fresh station database, with the dialogs answered by script. The
// member order is the lifetime rule: members are destroyed in reverse, so the form goes before the
// TDM it was given by reference, the TDM before the station it was built on, and dialogs, made
// first, goes last.
struct Window {
    explicit Window(const char* name, TMainFormServices services = {}) : station(name)
    {
        // The rows must exist before DMCreate, because SQL run later goes past the open tables and
        // needs a Refresh, as the tests below do. WSID 0 is the row behind tblMainDevices and WSID
        // 1 is the second workstation, POS1; the tests select by these two numbers.
        dbx::ExecSQL("insert into Devices (WSID) values (0)");
        dbx::ExecSQL("insert into Wkst (WSID, ComputerName, TradeObjType) values (1, 'POS1', 0)");
        dbx::ExecSQL("update afscfg set ModemType = 1");
        dm = std::make_unique<TDM>(station.Station(), TDMSettings{});
        dm->DMCreate();
        // This replaces any modemLines the caller passed, so the list of lines does not depend on
        // the machine. The services came by value, so the caller's own copy keeps what it had.
        services.devices.modemLines = [] { return std::vector<std::string>{"USB Modem"}; };
        // The services may hold plain pointers, such as the driver manager of the card reader
        // tests. What they point to has to outlive the window, which is why those tests declare
        // the manager above it.
        form = std::make_unique<TMainForm>(*dm, password, station.folder.root + "/afsports.ini", nullptr,
                                           std::move(services));
        form->show();
    }
    ScriptedDialogs dialogs;
    ConfigStation station;
    std::unique_ptr<TDM> dm;
    TAdminPassword password;
    std::unique_ptr<TMainForm> form;
};

// The device setup is shared by the whole program, so the test installs its own and puts an empty
// one back at the end. The inner block destroys the window before that, while the counter and the
// string that the lambda holds by reference still exist.
TEST(DevicesPageWindow, ModemGroupReaderTestsAndHooks)
{
    int barcodeTests = 0;
    std::string shownPort;
    TDeviceSetup setup;
    setup.TestBarcodeReader = [&](const std::string& port, const std::string& channel, const std::string&) {
        ++barcodeTests;
        shownPort = port + "/" + channel;
    };
    SetDeviceSetup(setup);
    {
        Window w("devices_window");
        TDevicesPage* page = w.form->DevicesPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(w.form->DeviceSheets()->count(), 9);
        w.form->PageControl()->setCurrentIndex(1);
        // isHidden asks whether this widget itself was hidden. isVisible would also be false
        // whenever the page or sheet around it is not in front, so it would say nothing about the
        // modem type's own effect.
        EXPECT_FALSE(page->ModemPortPanel()->isHidden()) << "a standard modem";
        EXPECT_FALSE(page->FindModemButton()->isHidden());
        // The item is looked up by its stored code, not by its position in the list. No activated
        // signal is sent here, so the index change alone has to switch the panels and write
        // ModemType into the station row.
        page->ModemType()->setCurrentIndex(page->ModemType()->findData(kModemTapi));
        EXPECT_TRUE(page->ModemPortPanel()->isHidden());
        EXPECT_FALSE(page->ModemLines()->parentWidget()->isHidden());
        EXPECT_EQ(page->ModemLines()->itemText(0), QStringLiteral("<нет>"));
        EXPECT_EQ(page->ModemLines()->itemText(1), QStringLiteral("USB Modem"));
        EXPECT_EQ(w.dm->Table("tblRudConfig")->FieldByName("ModemType").AsInteger(), kModemTapi);

        // The main devices row was inserted with nothing but its WSID, so no port is chosen yet.
        // The count staying at 0 shows that the refusal comes before the setup routine is called.
        page->BarcodeTestButton()->click();
        EXPECT_TRUE(w.dialogs.Shown("Не задан СОМ-порт"));
        EXPECT_EQ(barcodeTests, 0);
        // Ports are stored counting from zero and channels by their own number: port 0 reaches the
        // routine as COM1, channel 1 as the list text with 1 in it. The Refresh is needed because
        // the SQL bypasses the table the page reads.
        dbx::ExecSQL("update Devices set SBCRPort = 0, SBCRChannel = 1 where WSID = 0");
        w.dm->Table("tblMainDevices")->Refresh();
        page->BarcodeTestButton()->click();
        EXPECT_EQ(barcodeTests, 1);
        EXPECT_EQ(shownPort, "COM1/С3 - 1 (ТРК)");
        page->MagneticTestButton()->click();
        EXPECT_TRUE(w.dialogs.Shown("Не задан СОМ-порт"));
        EXPECT_EQ(page->PylonFrame(), nullptr) << "no pylon frame registered";
        EXPECT_TRUE(page->VidClientsButton()->isHidden());
    }
    SetDeviceSetup({});
}

TEST(DevicesPageWindow, CardReadersSheetRefusesAndStoresARow)
{
    // The manager is declared before the window, which gets a pointer to it, but can take its
    // connection only after the window has made the station database. Emptying the built-in
    // drivers leaves the one loaded from the file below as the only source of terminals.
    terminals::TCardReaderDriverManager drivers;
    drivers.SetBuiltinDrivers({});
    TMainFormServices services;
    services.devices.drivers = &drivers;
    services.lists.drivers = &drivers;
    Window w("devices_card_readers", services);
    drivers.SetConnection(&w.station.Station());
    // LoadDriverFile answers with an error text, so an empty string means the driver was loaded.
    // AddTerminal needs it, as the terminal is made for a loaded driver.
    ASSERT_EQ(drivers.LoadDriverFile(nr_testing::BuildPath("NR_TEST_HOST_DRIVER_A")), "");
    const std::int32_t id = drivers.AddTerminal(0, "Колонка");
    TCardReadersSheet* sheet = w.form->DevicesPage()->CardReaders();
    // The terminal was added after the window was built, so the sheet is entered by hand to fill
    // its grid from the manager. Column 4 holds the user's name for the terminal and column 5 its
    // cash register section.
    sheet->Enter();
    ASSERT_EQ(sheet->Grid()->rowCount(), 1);
    EXPECT_EQ(sheet->Grid()->item(0, 4)->text(), QStringLiteral("Колонка"));
    EXPECT_TRUE(sheet->SetupButton()->isEnabled());
    sheet->Grid()->item(0, 5)->setText("");
    EXPECT_FALSE(sheet->PostCurrent());
    EXPECT_TRUE(w.dialogs.Shown("Не указана секция ККМ"));
    sheet->Grid()->item(0, 5)->setText("2");
    sheet->Grid()->item(0, 4)->setText("Остров");
    auto& row = sheet->Logic()->Rows()[0];
    // A card kind that is switched on needs a payment name, or the post is refused, as the next
    // test shows. Switching all kinds off leaves the name and the section as the things this post
    // is about.
    for (int k = 0; k < kCardKinds; ++k)
        if (row.kinds[k].support)
            row.kinds[k].support = false;
    EXPECT_TRUE(sheet->PostCurrent());
    // The terminals are loaded again, so the two checks look at what the post stored and not at
    // what the sheet holds in its rows.
    drivers.LoadTerminals();
    EXPECT_EQ(drivers.FindTerminal(id)->userTermName, "Остров");
    EXPECT_EQ(drivers.FindTerminal(id)->ecrSection, 2);
}

// " Возможности устройства ": the kinds the driver offers are switched on
// with their payment names and codes and options, which the post writes
// into the terminal; a kind switched on without a name puts the user on
// its name.
TEST(DevicesPageWindow, CardReadersSheetSetsTheTerminalsCardKinds)
{
    terminals::TCardReaderDriverManager drivers;
    drivers.SetBuiltinDrivers({});
    TMainFormServices services;
    services.devices.drivers = &drivers;
    services.lists.drivers = &drivers;
    Window w("devices_card_kinds", services);
    drivers.SetConnection(&w.station.Station());
    ASSERT_EQ(drivers.LoadDriverFile(nr_testing::BuildPath("NR_TEST_HOST_DRIVER_A")), "");
    const std::int32_t id = drivers.AddTerminal(0, "Колонка");
    TCardReadersSheet* sheet = w.form->DevicesPage()->CardReaders();
    w.form->PageControl()->setCurrentIndex(kDevicesPage);
    w.form->DeviceSheets()->setCurrentIndex(5);  // "Картридеры/терминалы"
    sheet->Enter();
    // A section is given first, because an empty one is refused on its own account, as in the
    // previous test. The refusal below can then be traced to the card kind.
    sheet->Grid()->item(0, 5)->setText("1");
    ASSERT_FALSE(sheet->Capabilities()->isHidden());
    EXPECT_EQ(sheet->Capabilities()->title(), QStringLiteral(" Возможности устройства "));
    EXPECT_EQ(sheet->KindSheets()->count(), 5);
    EXPECT_TRUE(sheet->KindSupport(kFuelKind)->isEnabled()) << "the driver offers fuel cards";
    EXPECT_TRUE(sheet->KindSupport(kCashDscKind)->isHidden()) << "and no special discounts";

    // Switching a kind on only enables its name field; the missing name is noticed at the post.
    // The refusal then moves the kind sheets to the faulty kind, here from the first sheet to the
    // money cards.
    sheet->KindSupport(kMoneyKind)->click();
    EXPECT_TRUE(sheet->KindName(kMoneyKind)->isEnabled()) << "the name follows its box";
    EXPECT_FALSE(sheet->PostCurrent());
    EXPECT_TRUE(w.dialogs.Shown("Не задано наименование типа оплаты"));
    EXPECT_EQ(sheet->KindSheets()->tabText(sheet->KindSheets()->currentIndex()), QStringLiteral("Денежные карты"))
        << "the user is put on the kind refused";
    // The second click takes the kind back, so the later post is no longer held up by its missing
    // name. The last check of the test relies on this: the terminal must come out without the
    // money card flag.
    sheet->KindSupport(kMoneyKind)->click();
    EXPECT_FALSE(sheet->KindName(kMoneyKind)->isEnabled());
    sheet->KindSupport(kFuelKind)->click();
    // The name is in Latin letters because QTest's key clicks do not take Cyrillic ones. Typing
    // goes through the enabled state of the field, so it also depends on the kind having been
    // switched on just before.
    QTest::keyClicks(sheet->KindName(kFuelKind), "Fuel card");
    QTest::keyClicks(sheet->KindCode(kFuelKind), "17");
    // The box is found by its position among the boxes of the first kind sheet, which follows the
    // order they were created in. The check of its text stops the test if that order changes,
    // before a wrong option is clicked.
    auto* control = sheet->KindSheets()->widget(0)->findChildren<QCheckBox*>().at(1);
    ASSERT_EQ(control->text(), QStringLiteral("Контроль дебетований"));
    control->click();
    EXPECT_TRUE(sheet->PostCurrent()) << (w.dialogs.boxes.empty() ? "" : w.dialogs.boxes.back().message);
    drivers.LoadTerminals();
    const terminals::TCardTermDescriptor* t = drivers.FindTerminal(id);
    ASSERT_NE(t, nullptr);
    // The kinds are stored as bits of one flags value, so each is tested with its own mask: the
    // fuel bit must be set and the money bit clear. The name, the code 17 and the debit control
    // are kept in separate fields.
    EXPECT_NE(t->flags & terminals::kTermFuelCard, 0);
    EXPECT_EQ(t->fuelPaymentName, "Fuel card");
    EXPECT_EQ(t->fuelPaymentID, 17);
    EXPECT_TRUE(t->ControlFuelDebits);
    EXPECT_EQ(t->flags & terminals::kTermMoneyCard, 0);
}

TEST(DevicesPageWindow, StationListsAndTouchSettings)
{
    TMainFormServices services;
    services.lists.programFolder = "/opt/nirtek";
    // The trailing slash matters: the test appends AddReport.ini straight to this folder further
    // down. The window takes a copy of the services, so the folder can still be read from here
    // afterwards.
    services.lists.dataFolder = os::testing::FreshTestFolder("station_lists_data") + "/";
    // Stands in for the file dialog and returns one template under the folder it is started in.
    // The list shows the file name without that folder.
    services.lists.chooseTemplates = [&](const std::string& start) {
        return std::vector<std::string>{start + "/Акт.frf"};
    };
    Window w("station_lists_window", services);
    TStationListsSheets* lists = w.form->StationLists();
    ASSERT_NE(lists, nullptr);
    EXPECT_EQ(lists->ReportType()->itemText(0), QStringLiteral("<Стандартный>"));
    // The standard report is the first item and the one selected at the start. It has no
    // parameters to change, so the button answers with a box and opens nothing.
    lists->ReportParamsButton()->click();
    EXPECT_TRUE(w.dialogs.Shown("У выбранного отчета нет изменяемых параметров"));
    lists->AddReportButton()->click();
    ASSERT_EQ(lists->AppendixGrid()->count(), 1);
    EXPECT_EQ(lists->AppendixGrid()->item(0)->text(), QStringLiteral("Акт.frf"));
    EXPECT_TRUE(std::filesystem::exists(services.lists.dataFolder + "AddReport.ini"));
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
    // Entry 1 is POS1, so the values set next must end up in rows with WSID 1. activated is sent
    // by hand, because Qt sends it for a user's choice and not for setCurrentIndex.
    form.WSBox()->setCurrentIndex(1);
    emit form.WSBox()->activated(1);
    EXPECT_FALSE(form.ApplyToAll()->isEnabled());
    form.EnableTouch()->click();
    EXPECT_TRUE(form.EnableShortcuts()->isEnabled());
    // The dose is put straight into the list widget, which tells the logic nothing by itself.
    // PostList is what hands the list over, and the item "15" comes out as an AbundantQuantity row
    // with Dose 15.
    form.Grid()->addItem("15");
    form.PostList();
    form.close();
    // Closing the main window also checks the station row, and an empty required field such as
    // Name would refuse the close. The row is therefore filled and the open table refreshed first,
    // so that the close can succeed and store the touch-screen settings.
    dbx::ExecSQL("update afscfg set RudID = 7, OrganizationName = 'ООО', Name = 'АЗС 7', ModemTermSpeed = 9600, "
                 "DriveLetter = 'A', NextOutDocNo = 1");
    w.dm->Table("tblRudConfig")->Refresh();
    EXPECT_TRUE(w.form->close());
    EXPECT_EQ(dbx::SelectInt("select UseTouchScreen from Wkst where WSID = 1", -1), 1);
    EXPECT_EQ(dbx::SelectInt("select count(*) from AbundantQuantity where WSID = 1 and Dose = 15", -1), 1);
}

// The maker terminal's receipt items: "Настройка..." opens "Параметры
// печати чека" with its 26 boxes; "Не печатать чеки" disables it and the
// detailed receipt; "Отмена" puts the boxes back and OK keeps them.
TEST(MifareReaderConfigWindow, ReceiptItemsDialog)
{
    ScriptedDialogs dialogs;
    TMifareReaderConfig config;
    // pcf is a hexadecimal mask with one bit for each receipt item. In FFFFDFFF the digit D is
    // binary 1101 and covers bits 12 to 15, so bit 13 alone is clear and Item(13) must open
    // unchecked.
    config.Load("drv:RFR;com:3;pcf:FFFFDFFF;pmb:0", true);
    TMifareReaderConfigForm form(config);
    form.show();
    QPushButton* settings = form.CheckParamsButton();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->text(), QStringLiteral("Настройка..."));
    TCheckParamsForm* receipt = form.CheckParams();
    ASSERT_NE(receipt, nullptr);
    EXPECT_EQ(receipt->windowTitle(), QStringLiteral("Параметры печати чека"));
    EXPECT_EQ(receipt->findChildren<QCheckBox*>().size(), 26u);
    // The titles are collected by a lambda that is called on the spot, so the list can be const.
    // Comparing whole lists checks the order of the groups as well as their names.
    const QStringList groups = [&] {
        QStringList titles;
        for (QGroupBox* g : receipt->findChildren<QGroupBox*>())
            titles << g->title();
        return titles;
    }();
    EXPECT_EQ(groups, (QStringList{"Объем заказа", "Сумма заказа", "Сумма кредита", "Информация по карте",
                                   "Информация по кошельку"}));
    // "Не печатать чеки" is the second option box.
    QCheckBox* noReceipts = form.OptionBoxes().at(1);
    QCheckBox* detailed = form.OptionBoxes().at(2);
    noReceipts->click();
    EXPECT_FALSE(settings->isEnabled());
    EXPECT_FALSE(detailed->isEnabled());
    noReceipts->click();
    EXPECT_TRUE(settings->isEnabled());
    // Opened: the previous month's item is off as the string says; a box
    // cleared and then "Отмена" leaves it as it was.
    bool checkedThirteen = true;
    // The click on the settings button does not return until the dialog is closed, so what the
    // user does inside has to be queued first. The timer fires in the dialog's own event loop;
    // queued after the click, it would come too late to close it. checkedThirteen starts as true,
    // so the check below fails if the timer never ran.
    QTimer::singleShot(0, receipt, [&] {
        checkedThirteen = receipt->Item(13)->isChecked();
        receipt->Item(0)->click();
        receipt->CancelButton()->click();
    });
    settings->click();
    EXPECT_FALSE(checkedThirteen);
    EXPECT_TRUE(config.options.receipt[0]) << "cancelled";
    // The cancelled round left item 0 on and item 13 off. One click on each therefore clears item
    // 0 and sets item 13, and this time OK keeps it.
    QTimer::singleShot(0, receipt, [&] {
        receipt->Item(0)->click();
        receipt->Item(13)->click();
        receipt->OkButton()->click();
    });
    settings->click();
    form.OkButton()->click();
    std::string out;
    ASSERT_EQ(config.Store(out), "");
    // Bit 13 is now set and bit 0 clear, which turns FFFFDFFF into FFFFFFFE. The string is built
    // anew and not patched: baud and wct appear though the input had neither, and the pmb:0 of the
    // input is left out.
    EXPECT_EQ(out, "drv:RFR;com:3;baud:57600;wct:15;pcf:FFFFFFFE");
}

// The reader configuration window: the refused ACR120 speed, a search
// that finds one reader, and OK giving the string back.
TEST(MifareReaderConfigWindow, RefusalSearchAndOk)
{
    ScriptedDialogs dialogs;
    TMifareReaderConfig config;
    // x:1 is a key the form has no field for. It has to survive the round trip, and the last check
    // finds it at the front of the stored string.
    config.Load("drv:ACR120;com:3;baud:19200;x:1", true);
    TMifareReaderConfigForm form(config);
    form.show();
    EXPECT_FALSE(form.SearchButton()->isEnabled()) << "the search is the RFR's";
    // The speed is checked when OK is pressed, not when it is chosen. 115200 is in the list but
    // refused for this reader, and the refusal must leave the dialog open with the text of the
    // configuration not yet given back.
    form.Speed()->setCurrentIndex(form.Speed()->findData(115200));
    form.OkButton()->click();
    EXPECT_TRUE(dialogs.Shown("Неправильная скорость для выбранного типа считывателя"));
    EXPECT_TRUE(form.isVisible()) << "the dialog stays open";
    form.Kind()->setCurrentIndex(1);
    ASSERT_TRUE(form.SearchButton()->isEnabled());
    // The search names the port it tries; "Отмена" stops it, with nothing
    // shown and nothing changed.
    QString tried;
    // find is the form's replaceable search routine. It reports each port through progress, which
    // returns false once the user has cancelled. Here the cancel comes at port 21, so the call for
    // port 22 returns false and the loop ends before tried is overwritten; tried still names
    // COM22, the text for port 21.
    form.find = [&form, &tried](const TReaderSearchProgress& progress) {
        std::vector<std::pair<std::int32_t, std::int32_t>> found;
        for (std::int32_t port : {20, 21, 22}) {
            if (!progress(ReaderPortText(port), static_cast<std::size_t>(port - 20), 3))
                break;
            tried = form.SearchProgress()->labelText();
            if (port == 21)
                form.SearchProgress()->cancel();
        }
        return found;
    };
    // Earlier refusals are still in the list of boxes, so the count is taken before the search and
    // compared after it.
    const std::size_t boxes = dialogs.boxes.size();
    form.SearchButton()->click();
    EXPECT_EQ(tried, QStringLiteral("Поиск считывателя: COM22..."));
    EXPECT_EQ(dialogs.boxes.size(), boxes) << "a stopped search shows no box";
    EXPECT_EQ(form.Port()->value(), 3);
    // The search result pairs a port counted from zero with a speed. Port 46 is therefore
    // announced as COM47, shown as 47 in the port field and stored as com:47, with 38400 going
    // into baud.
    form.find = [](const TReaderSearchProgress& progress) {
        progress("COM47", 0, 1);
        return std::vector<std::pair<std::int32_t, std::int32_t>>{{46, 38400}};
    };
    form.SearchButton()->click();
    EXPECT_TRUE(dialogs.Shown("Считыватель найден на COM47"));
    EXPECT_EQ(form.Port()->value(), 47);
    form.OkButton()->click();
    std::string out;
    ASSERT_EQ(config.Store(out), "");
    EXPECT_EQ(out, "x:1;drv:RFR;com:47;baud:38400;wct:15");
}

// Reads one value as text. The variant starts out empty, so a value that was never set, a null and
// an empty string all come back as an empty string; a test that must tell them apart has to ask in
// its SQL.
std::string Text(const char* sql)
{
    rtl::Variant v;
    dbx::SelectValue(sql, v);
    return v.IsNull() || v.IsEmpty() ? std::string() : rtl::VarToStr(v);
}

// Picks the item of that text in a device field's list, as the user does.
void Pick(QWidget* sheet, const char* field, const QString& text)
{
    // The lists carry the name of their database field as object name, which is how they are
    // found. setCurrentIndex alone does not send activated, the signal of a user's choice, so it
    // is sent by hand. The assertions leave this helper but not the calling test, which goes on
    // with the failure recorded.
    auto* combo = sheet->findChild<QComboBox*>(field);
    ASSERT_NE(combo, nullptr) << field;
    const int i = combo->findText(text);
    ASSERT_GE(i, 0) << field << " " << text.toStdString();
    combo->setCurrentIndex(i);
    emit combo->activated(i);
}

TEST(DevicesPageWindow, MainDevicesSheetStoresItsGroups)
{
    Window w("devices_main_sheet");
    w.form->PageControl()->setCurrentIndex(1);
    QWidget* sheet = w.form->DeviceSheets()->widget(0);
    Pick(sheet, "EcrType", QStringLiteral("АТОЛ ФН"));
    Pick(sheet, "EcrPort", QStringLiteral("COM3"));
    Pick(sheet, "SBCRPort", QStringLiteral("COM2"));
    Pick(sheet, "BillAcceptorType", QStringLiteral("CCNET Bill Acceptor"));
    Pick(sheet, "ModemComPort", QStringLiteral("COM4"));
    Pick(sheet, "ModemTermSpeed", QStringLiteral("57600"));
    // The main devices row is stored as soon as an item is picked, so it can be read back with SQL
    // at once. The number stored is the item's code, not its place in the list: this register is
    // 17, while ports count from zero and COM3 is 2.
    EXPECT_EQ(dbx::SelectInt("select EcrType from Devices where WSID = 0", -1), 17);
    EXPECT_EQ(dbx::SelectInt("select EcrPort from Devices where WSID = 0", -1), 2);
    EXPECT_EQ(dbx::SelectInt("select SBCRPort from Devices where WSID = 0", -1), 1);
    EXPECT_EQ(dbx::SelectInt("select BillAcceptorType from Devices where WSID = 0", -1), 1);
    // The modem fields belong to the station row and not to the devices row. They are read through
    // the open table, because that row is not posted by the pick.
    TConfigTable* cfg = w.dm->Table("tblRudConfig");
    EXPECT_EQ(cfg->FieldByName("ModemComPort").AsInteger(), 3) << "the station row, saved with its parameters";
    EXPECT_EQ(cfg->FieldByName("ModemTermSpeed").AsInteger(), 57600);
    Pick(sheet, "SBCRPort", QStringLiteral("<Нет>"));
    // The fallback is 0 here and not the usual -1, since -1 is the expected value and a query that
    // found nothing would otherwise pass.
    EXPECT_EQ(dbx::SelectInt("select SBCRPort from Devices where WSID = 0", 0), -1)
        << "the none entry stores -1, as the front program reads it";
    // A channel without a port is not enough: the stored -1 counts as no port, so the test button
    // must refuse just as it does for an empty field.
    dbx::ExecSQL("update Devices set SBCRChannel = 1 where WSID = 0");
    w.dm->Table("tblMainDevices")->Refresh();
    w.form->DevicesPage()->BarcodeTestButton()->click();
    EXPECT_TRUE(w.dialogs.Shown("Не задан СОМ-порт"));
    auto* alco = sheet->findChild<QGroupBox*>("grp_alcoEcr");
    ASSERT_NE(alco, nullptr);
    EXPECT_TRUE(alco->isHidden());
    auto* params = sheet->findChild<QLineEdit*>("EcrParams");
    ASSERT_NE(params, nullptr);
    // setText does not send editingFinished, which Qt sends on Enter or when the field loses
    // focus, so the test sends it. Unlike a list choice, the typed text is looked for in the
    // database only after the sheet has been left.
    params->setText("baud=9600");
    emit params->editingFinished();
    w.form->DeviceSheets()->setCurrentIndex(1);
    EXPECT_EQ(Text("select EcrParams from Devices where WSID = 0"), "baud=9600")
        << "leaving the sheet posts the row";
}

TEST(DevicesPageWindow, AuxDevicesSheetShowsTheClientsButtonForItsRequestType)
{
    Window w("devices_aux_sheet");
    w.form->PageControl()->setCurrentIndex(1);
    TDevicesPage* page = w.form->DevicesPage();
    QWidget* sheet = w.form->DeviceSheets()->widget(1);
    EXPECT_TRUE(page->VidClientsButton()->isHidden());
    // The button for the list of clients follows the request type at once, in both directions. The
    // type chosen last, with no request, is the one stored, as code 2.
    Pick(sheet, "VidQsType", QStringLiteral("Для всех, кроме клиентов из списка"));
    EXPECT_FALSE(page->VidClientsButton()->isHidden());
    Pick(sheet, "VidQsType", QStringLiteral("Без запроса"));
    EXPECT_TRUE(page->VidClientsButton()->isHidden());
    EXPECT_EQ(dbx::SelectInt("select VidQsType from Devices where WSID = 0", -1), 2);
    // This list writes to the station row, unlike the display lists after it, whose codes go to
    // the devices row. That is why it is checked through the open table and the others with SQL.
    Pick(sheet, "CCDType", QStringLiteral("Гранит-2Г"));
    EXPECT_EQ(w.dm->Table("tblRudConfig")->FieldByName("CCDType").AsInteger(), 3);
    Pick(sheet, "CdspType", QStringLiteral("Posiflex"));
    Pick(sheet, "QrDispType", QStringLiteral("Telemetron"));
    EXPECT_EQ(dbx::SelectInt("select CdspType from Devices where WSID = 0", -1), 4);
    EXPECT_EQ(dbx::SelectInt("select QrDispType from Devices where WSID = 0", -1), 1);
    page->VidParamsButton()->click();  // no setup routine for "<Нет>": nothing happens
    EXPECT_TRUE(w.dialogs.boxes.empty());
}

// "Параметры..." of the Vimo identification terminals: the configurator's
// set-up of driver type 3 lists the station's products and network
// channels, and what it saves reaches the main devices row.
TEST(DevicesPageWindow, VimoTerminalsSetUpThroughTheDriverParameters)
{
    Window w("devices_vimo_setup");
    dbx::ExecSQL("insert into Products (ProductCode, ProductName) values (3, 'АИ-92')");
    w.dm->Table("tblProducts")->Refresh();
    dbx::ExecSQL("insert into Vexa7Devices (ID, IpAddress, ChannelNumber) values (16777216, '10.0.0.5', 1)");
    w.dm->Table("tblVexa7Devices")->Refresh();
    // Driver type 3 is what leads the parameters button to the set-up registered below. The fields
    // of a terminal are separated by bars: the leading 1 is a port counted from zero, shown as
    // COM2, and the closing 0,0,0,0 are its product codes, none of them set.
    dbx::ExecSQL("update Devices set VidDrvType = 3, VidDrvParams = '1|0||0|3|2|0,0,0,0', VidDrvParamsEx = 'nqbc;x' "
                 "where WSID = 0");
    w.dm->Table("tblMainDevices")->Refresh();
    std::string refusal;
    QStringList products;
    int runs = 0;
    // The function given here runs in place of showing the dialog and returns its result. It works
    // on locals of the test by reference, so the registration has to be taken back before they go.
    RegisterVimoVidConfigForm(*w.dm, [&](TVimoVidConfigForm& form) -> int {
        ++runs;
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Конфигурация ИТС \"ВИМО\""));
        EXPECT_FALSE(form.BothCardsBox()->isChecked()) << "\"nqbc\" read";
        QTableWidget* grid = form.Grid();
        EXPECT_EQ(grid->rowCount(), 1);
        EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("1"));
        EXPECT_EQ(form.CellList(0, 1)->currentText(), QStringLiteral("COM2"));
        // The product lists start with the none entry, so index 1 is the first product, code 3.
        // Chosen in column 6 it becomes the first of the row's four codes, and in column 7, as for
        // the second terminal, the second.
        QComboBox* key = form.CellList(0, 6);
        for (int i = 0; i < key->count(); ++i)
            products << key->itemText(i);
        // The stored row has no product: refused, the dialog stays.
        form.SaveButton()->click();
        EXPECT_EQ(form.result(), 0);
        refusal = w.dialogs.boxes.empty() ? std::string() : w.dialogs.boxes.back().message;
        key->setCurrentIndex(1);
        // A second terminal on the network channel.
        form.AddButton()->click();
        EXPECT_EQ(grid->rowCount(), 2);
        // An ASSERT cannot be used here, because it returns without a value and this lambda has to
        // return a number. Leaving by hand keeps the lines below from touching a second row that
        // is not there.
        if (grid->rowCount() != 2)
            return 0;
        EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("2"));
        form.CellList(1, 1)->setCurrentIndex(form.CellList(1, 1)->findText(QStringLiteral("C7-1")));
        form.CellList(1, 2)->setCurrentIndex(form.CellList(1, 2)->findText(QStringLiteral("C4-5")));
        grid->item(1, 4)->setText("7");
        grid->item(1, 5)->setText("3,4");
        form.CellList(1, 7)->setCurrentIndex(1);
        form.NoModeBox()->setChecked(true);
        form.IdLengthEdit()->setValue(7);
        form.SaveButton()->click();
        return form.result();
    });
    w.form->PageControl()->setCurrentIndex(1);
    w.form->DevicesPage()->VidParamsButton()->click();
    UnregisterVimoVidConfigForm();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(refusal.rfind("Не заданы коды НП", 0), 0u) << refusal;
    EXPECT_EQ(products, (QStringList{"<Нет>", "АИ-92"}));
    auto text = [](const char* sql) {
        rtl::Variant v;
        dbx::SelectValue(sql, v);
        return rtl::VarToStr(v);
    };
    // The terminals are joined by a tilde. The first keeps its old values and gains product 3 as
    // 3,0,0,0. The second is on a network channel, so its port is -1 and the unit's address is
    // filled in; then come the typed 7 and 3,4, and 0,3,0,0 from column 7.
    EXPECT_EQ(text("select VidDrvParams from Devices where WSID = 0"), "1|0||0|3|2|3,0,0,0~-1|5|10.0.0.5|0|7|3,4|0,3,0,0");
    // The options are written from the controls, so the unknown x of the input is gone. nqbc stays
    // because its box was left unchecked, nqv comes from the box checked above and ids:7 from the
    // length field.
    EXPECT_EQ(text("select VidDrvParamsEx from Devices where WSID = 0"), "nqbc;nqv;ids:7");
}

TEST(DevicesPageWindow, PriceDisplaysGridEditsItsParameters)
{
    std::string given;
    TDeviceSetup setup;
    // The routine gets the current parameters and returns true to have out stored. The test
    // records what came in, so both directions are checked: old goes in and speed=2 ends up in the
    // table.
    setup.EditPriceDisplayParams = [&](const std::string& params, std::string& out) {
        given = params;
        out = "speed=2";
        return true;
    };
    SetDeviceSetup(setup);
    {
        Window w("devices_price_displays");
        dbx::ExecSQL("insert into PriceDisplays (ComPort, ComChannel, PriceDispAddr, Params) values (1, 2, 5, 'old')");
        w.dm->Table("tblPriceDisplays")->Refresh();
        w.form->PageControl()->setCurrentIndex(1);
        w.form->DeviceSheets()->setCurrentIndex(2);
        TConfigGrid* grid = w.form->DevicesPage()->PriceDisplaysGrid();
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->model()->rowCount(), 1);
        // The grid shows the list texts in place of the numbers: port 1, counted from zero, is
        // COM2, while channel 2 keeps its number in the text.
        EXPECT_EQ(grid->CellText(0, "ComPortLookUp"), QStringLiteral("COM2"));
        EXPECT_EQ(grid->CellText(0, "ComChannelLookUp"), QStringLiteral("С3 - 2 (ККМ)"));
        ASSERT_TRUE(grid->EditButton);
        // EditButton tells by its result whether the column has an editor of its own. False leaves
        // the cell to ordinary typing.
        EXPECT_TRUE(grid->EditButton("Params"));
        EXPECT_EQ(given, "old");
        EXPECT_EQ(Text("select Params from PriceDisplays"), "speed=2");
        EXPECT_FALSE(grid->EditButton("PriceDispAddr")) << "the address is edited in place";
        QWidget* indication = w.form->DeviceSheets()->widget(2);
        Pick(indication, "StellaPort", QStringLiteral("COM5"));
        Pick(indication, "StellaChannel", QStringLiteral("C4 - 4"));
        EXPECT_EQ(dbx::SelectInt("select StellaPort from Devices where WSID = 0", -1), 4);
        EXPECT_EQ(dbx::SelectInt("select StellaChannel from Devices where WSID = 0", -1), 4);
    }
    SetDeviceSetup({});
}

// The switching units' page with one unit, "Остров 1", in its grid.
TDevicesPage* SwitchesPageWithOneUnit(Window& w)
{
    // The unit is added after the window has opened its tables, hence the Refresh. IpAddress is
    // left out on purpose of the callers: both start from a unit without an address. The returned
    // page belongs to the window and must not be used after it.
    dbx::ExecSQL("insert into Vexa7Devices (ID, ChannelNumber, RcvTimeout, Caption) "
                 "values (16777217, 1, 500, 'Остров 1')");
    w.dm->Table("tblVexa7Devices")->Refresh();
    w.form->PageControl()->setCurrentIndex(1);
    w.form->DeviceSheets()->setCurrentIndex(3);
    return w.form->DevicesPage();
}

TEST(DevicesPageWindow, SwitchingUnitsReadAndWriteTheirAddress)
{
    std::string written;
    TDeviceSetup setup;
    setup.ReadSwitchIpAddress = [](QWidget*, std::string& address) {
        address = "10.1.1.9";
        return true;
    };
    setup.WriteSwitchIpAddress = [&](QWidget*, const std::string& address) { written = address; };
    SetDeviceSetup(setup);
    {
        Window w("devices_switches");
        TDevicesPage* page = SwitchesPageWithOneUnit(w);
        ASSERT_NE(page->SwitchesGrid(), nullptr);
        EXPECT_EQ(page->SwitchesGrid()->CellText(0, "Caption"), QStringLiteral("Остров 1"));
        // With no address in the row, the click must not reach the write routine. Once the address
        // has been read and stored, the button is enabled and the same click passes that address
        // on.
        page->WriteIpButton()->click();
        EXPECT_EQ(written, "") << "no address yet";
        // The answer is tied to the exact text of the question, so it does not depend on how many
        // other questions come first. An answer of 1 agrees, and without that agreement the
        // address read would not be expected in the table.
        w.dialogs.answerFor["Сохранить считанное значение IP-адреса для выбранного коммутатора в БД?"] = 1;
        page->ReadIpButton()->click();
        EXPECT_TRUE(w.dialogs.Shown("Сохранить считанное значение IP-адреса для выбранного коммутатора в БД?"));
        EXPECT_EQ(Text("select IpAddress from Vexa7Devices"), "10.1.1.9");
        EXPECT_TRUE(page->WriteIpButton()->isEnabled());
        page->WriteIpButton()->click();
        EXPECT_EQ(written, "10.1.1.9");
    }
    SetDeviceSetup({});
}

// A switching unit in programming mode on loopback: it takes one request
// a connection and answers the address request with its own address.
class TSwitchInProgrammingMode {
public:
    // Points the program's shared programming address and port at this object's own server. Port 0
    // lets the system pick a free one, and Open returns the port chosen. The old address is kept
    // so that the destructor can restore it; two such objects at once would overwrite each other's
    // settings.
    TSwitchInProgrammingMode() : previousAddress_(serial::Vexa7FactoryAddress())
    {
        serial::SetVexa7FactoryAddress("127.0.0.1");
        serial::SetVexa7ProgrammingPort(server_.Open(0, 1, "127.0.0.1"));
    }
    ~TSwitchInProgrammingMode()
    {
        serial::SetVexa7ProgrammingPort(serial::kVexa7ProgTcpPort);
        serial::SetVexa7FactoryAddress(previousAddress_);
    }
    // One connection: takes `expect` bytes and answers with reply.
    std::thread Serve(std::size_t expect, std::string reply)
    {
        // The thread uses this object and writes received, so the caller must join it before
        // reading received and before the object is destroyed. The server has been listening since
        // the constructor, so a connection made before the accept simply waits. If none comes
        // within three seconds, the thread ends and received keeps its old value.
        return std::thread([this, expect, reply] {
            auto channel = server_.AcceptChannel(3000);
            if (!channel)
                return;
            std::string got(expect, '\0');
            std::int32_t n = 0;
            // A read that fails leaves n at 0, so received becomes empty and the test's comparison
            // reports it. An exception leaving the thread function would end the whole test
            // program instead.
            try {
                n = channel->Read(got.data(), static_cast<std::int32_t>(expect), 3000);
            } catch (const core::EDriverError&) {
            }
            received = got.substr(0, static_cast<std::size_t>(std::max(n, 0)));
            if (!reply.empty())
                channel->Write(reply.data(), static_cast<std::int32_t>(reply.size()), 0);
            // The channel closes when the thread function ends. Waiting for one more byte keeps it
            // open until the other side closes or three seconds pass, so the unit is not the first
            // to hang up while its answer is still being read.
            try {
                std::string rest(1, '\0');
                channel->Read(rest.data(), 1, 3000);  // until the configurator closes
            } catch (const core::EDriverError&) {
            }
        });
    }
    std::string received;

private:
    core::TServerSocket server_;
    std::string previousAddress_;
};

// The program's own steps behind the page's two buttons: the address read
// from the unit is stored for the row, and writing it sends the unit the
// seven bytes of the write request; the guidance and results are shown.
TEST(DevicesPageWindow, TheProgramsStepsTalkToASwitchInProgrammingMode)
{
    // The empty setup clears whatever routines were there, and then the program's own are
    // registered. The order matters, since the two calls work on the same shared setup.
    SetDeviceSetup({});
    RegisterSwitchAddressProgramming();
    {
        Window w("devices_switch_unit");
        TSwitchInProgrammingMode unit;
        TDevicesPage* page = SwitchesPageWithOneUnit(w);
        ASSERT_NE(page->SwitchesGrid(), nullptr);
        w.dialogs.answerFor["Сохранить считанное значение IP-адреса для выбранного коммутатора в БД?"] = 1;
        // The thread has to be running before the click, because the click talks to the unit and
        // returns only when done. The length 7 is given because the answer contains zero bytes, at
        // which a plain string would stop. Bytes two to five are the address, one part each: 0A is
        // 10 and 4D is 77.
        std::thread reading = unit.Serve(1, std::string("\x01\x0A\x00\x00\x4D\xB8\x0B", 7));
        page->ReadIpButton()->click();
        reading.join();
        EXPECT_EQ(unit.received, std::string(1, '\x01'));
        EXPECT_TRUE(w.dialogs.Shown("IP-адрес успешно считан: \"10.0.0.77\""));
        EXPECT_EQ(Text("select IpAddress from Vexa7Devices"), "10.0.0.77");

        dbx::ExecSQL("update Vexa7Devices set IpAddress = '192.168.5.21'");
        w.dm->Table("tblVexa7Devices")->Refresh();
        ASSERT_TRUE(page->WriteIpButton()->isEnabled());
        // This time the unit takes seven bytes and answers nothing, and the write must still be
        // reported as done. The request starts with 02, followed by the address in the same byte
        // order as in the answer above: C0 is 192 and 15 is 21.
        std::thread writing = unit.Serve(7, {});
        page->WriteIpButton()->click();
        writing.join();
        EXPECT_EQ(unit.received, std::string("\x02\xC0\xA8\x05\x15\xB8\x0B", 7));
        bool told = false;
        // Only the beginning of the message is compared, because further guidance follows it in
        // the same box.
        for (const testing::ShownBox& b : w.dialogs.boxes)
            told = told || b.message.rfind("Новый IP-адрес успешно установлен.", 0) == 0;
        EXPECT_TRUE(told) << "what to do after the write";
    }
    SetDeviceSetup({});
}

TEST(DevicesPageWindow, OtherWorkstationSheetEditsThatWorkstationsRow)
{
    Window w("devices_workstations");
    dbx::ExecSQL("insert into Devices (WSID, EcrType) values (1, 9)");
    w.dm->Table("tblAuxDevices")->Refresh();
    TDevicesPage* page = w.form->DevicesPage();
    // The sheet had filled its fields before the row for POS1 was added, so they are loaded again
    // once the table has been refreshed. Code 9 then shows as its register name.
    page->LoadDeviceFields();
    w.form->PageControl()->setCurrentIndex(1);
    w.form->DeviceSheets()->setCurrentIndex(4);
    // The chooser lists POS1 alone: the main workplace has its own sheets and is not offered here.
    ASSERT_EQ(page->Workstations()->count(), 1);
    EXPECT_TRUE(page->Workstations()->itemText(0).startsWith("POS1"));
    QWidget* sheet = w.form->DeviceSheets()->widget(4);
    auto* ecr = sheet->findChild<QComboBox*>("EcrType");
    ASSERT_NE(ecr, nullptr);
    EXPECT_EQ(ecr->currentText(), QStringLiteral("MSTAR-01Ф"));
    Pick(sheet, "EcrType", QStringLiteral("ШТРИХ ФН"));
    Pick(sheet, "MCardReaderType", QStringLiteral("KDE"));
    EXPECT_EQ(dbx::SelectInt("select EcrType from Devices where WSID = 1", -1), 15);
    EXPECT_EQ(dbx::SelectInt("select MCardReaderType from Devices where WSID = 1", -1), 2);
    // The check for null proves more than a changed number would: an edit that went to the wrong
    // row would have left a code there.
    EXPECT_EQ(dbx::SelectInt("select count(*) from Devices where WSID = 0 and EcrType is null", -1), 1)
        << "the main row is not touched";
    EXPECT_TRUE(sheet->findChild<QGroupBox*>("grp_alcoEcr")->isHidden());
}

TEST(DevicesPageWindow, PowerSheetKeepsTheUserOnAChannelToMend)
{
    Window w("devices_power_sheet");
    // The row lacks both its name and its port, which lets the test see which of the two is
    // reported. It is written with SQL, since the sheet itself would not store it.
    dbx::ExecSQL("insert into RestartDeviceChannels (DisplayName, ComNumber, ChannelNumber, OutletNumber, "
                 "PowerOffDuration) values (null, null, 0, 1, 10)");
    w.dm->Table("tblRestartDeviceChannels")->Refresh();
    w.form->PageControl()->setCurrentIndex(1);
    QTabWidget* sheets = w.form->DeviceSheets();
    ASSERT_EQ(sheets->currentIndex(), 0);
    // Leaving the page triggers the check, although the power sheet was never opened. The page
    // stays, sheet 7 replaces sheet 0, and the name, being the first empty column, is the one
    // reported.
    w.form->PageControl()->setCurrentIndex(0);
    EXPECT_EQ(w.form->PageControl()->currentIndex(), 1) << "the devices page is not left";
    EXPECT_EQ(sheets->currentIndex(), 7) << "the power sheet is brought forward";
    EXPECT_TRUE(w.dialogs.Shown("Не задано Наименование"));
    EXPECT_FALSE(w.dialogs.Shown("Не задан COM-порт")) << "only the first empty column";
    TConfigGrid* grid = w.form->DevicesPage()->PowerChannelsGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->model()->rowCount(), 1);
    // The columns carry the channel table's own labels.
    QStringList titles;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        titles << grid->model()->headerData(c, Qt::Horizontal).toString();
    for (const char* title : {"Наименование", "Тип", "COM-порт", "COM-канал", "№ канала", "Время отключения, сек"})
        EXPECT_TRUE(titles.contains(QString::fromUtf8(title))) << title;
    // The boxes are cleared so that the next check can only be met by the refusal of this attempt.
    // Moving between sheets is held to the same rule as leaving the page.
    w.dialogs.boxes.clear();
    sheets->setCurrentIndex(8);
    EXPECT_TRUE(w.dialogs.Shown("Не задано Наименование"));
    EXPECT_EQ(sheets->currentIndex(), 7);
    // Both gaps are filled past the grid, and after the Refresh the same move to sheet 8 goes
    // through. This shows that the refusal depends on the row's present content and is not
    // remembered.
    dbx::ExecSQL("update RestartDeviceChannels set DisplayName = 'Табло', ComNumber = 2");
    w.dm->Table("tblRestartDeviceChannels")->Refresh();
    sheets->setCurrentIndex(8);
    EXPECT_EQ(sheets->currentIndex(), 8);

    // The technological equipment's type enables its set-up.
    QWidget* tecs = sheets->widget(8);
    auto* type = tecs->findChild<QComboBox*>("TECSTypeCombo");
    ASSERT_NE(type, nullptr);
    QPushButton* setup = w.form->DevicesPage()->TecsSetupButton();
    type->setCurrentIndex(0);
    emit type->activated(0);
    EXPECT_FALSE(setup->isEnabled());
    type->setCurrentIndex(1);
    emit type->activated(1);
    EXPECT_TRUE(setup->isEnabled());
    EXPECT_EQ(w.dm->Table("tblRudConfig")->FieldByName("TECSType").AsInteger(), 1);
}

// The power sheet's own "Сохранить" refuses a channel with a field left
// empty, as leaving the sheet does: stored, the row would keep the
// workstation from starting any of the channels.
TEST(DevicesPageWindow, PowerChannelWithAnEmptyFieldIsNotStored)
{
    Window w("devices_power_save");
    w.form->PageControl()->setCurrentIndex(1);
    QTabWidget* sheets = w.form->DeviceSheets();
    sheets->setCurrentIndex(7);
    QWidget* sheet = sheets->widget(7);
    // Buttons are found by caption among the visible ones, so the sheet must be in front before
    // this is called. With no match the result is null, which the assertions below catch before a
    // click.
    auto button = [sheet](const char* caption) -> QPushButton* {
        for (QPushButton* b : sheet->findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8(caption) && b->isVisible())
                return b;
        return nullptr;
    };
    QPushButton* add = button("Добавить");
    QPushButton* save = button("Сохранить");
    ASSERT_NE(add, nullptr);
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    TConfigTable* t = w.dm->Table("tblRestartDeviceChannels");
    ASSERT_EQ(t->State(), db::TDataSetState::dsInsert);
    // Everything but ComNumber is filled in, so the one possible refusal is the missing port. The
    // zero in ChannelNumber is a real value and must not be taken for an empty field.
    t->FieldByName("DisplayName").SetAsString("Табло");
    t->FieldByName("DriverType").SetAsInteger(1);
    t->FieldByName("ChannelNumber").SetAsInteger(0);
    t->FieldByName("OutletNumber").SetAsInteger(3);
    t->FieldByName("PowerOffDuration").SetAsInteger(10);
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_TRUE(w.dialogs.Shown("Не задан COM-порт"));
    EXPECT_EQ(dbx::SelectInt("select count(*) from RestartDeviceChannels", -1), 0) << "nothing stored";
    EXPECT_EQ(t->State(), db::TDataSetState::dsInsert) << "the row stays to be mended";
    w.dialogs.boxes.clear();
    sheets->setCurrentIndex(8);
    EXPECT_TRUE(w.dialogs.Shown("Не задан COM-порт")) << "leaving refuses it the same";
    EXPECT_EQ(sheets->currentIndex(), 7);
    EXPECT_EQ(dbx::SelectInt("select count(*) from RestartDeviceChannels", -1), 0) << "nor does leaving store it";

    // The row is still being inserted, so the missing value can be set without a new Append or
    // Edit, and the same button now stores it.
    t->FieldByName("ComNumber").SetAsInteger(2);
    w.dialogs.boxes.clear();
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_TRUE(w.dialogs.boxes.empty());
    EXPECT_EQ(dbx::SelectInt("select count(*) from RestartDeviceChannels where ComNumber = 2 and OutletNumber = 3", -1),
              1);
    sheets->setCurrentIndex(8);
    EXPECT_EQ(sheets->currentIndex(), 8);
}

// A workstation added or deleted on the station page reaches the devices
// page's chooser at once, which keeps the workstation it showed.
// The device and workstation grids title their columns with the station's
// names of the fields.
TEST(DevicesPageWindow, GridsTitleTheirColumnsWithTheFieldsNames)
{
    Window w("devices_grid_titles");
    const auto titles = [](TConfigGrid* grid) {
        std::vector<std::string> out;
        if (!grid) return out;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            out.push_back(grid->model()->headerData(c, Qt::Horizontal).toString().toStdString());
        return out;
    };
    const struct {
        const char* name;
        TConfigGrid* grid;
        std::vector<std::string> expected;
    } grids[] = {
        {"price displays", w.form->DevicesPage()->PriceDisplaysGrid(),
         {"Адрес", "Номер СОМ-порта", "Номер СОМ-канала", "Доп. параметры"}},
        {"switching units", w.form->DevicesPage()->SwitchesGrid(),
         {"№", "Обозначение", "IP-адрес", "Таймаут приема, мс"}},
        {"workstations", w.form->StationLists()->WorkstationsGrid(), {"Код", "Компьютер", "Тип"}},
    };
    for (const auto& g : grids) {
        SCOPED_TRACE(g.name);
        ASSERT_NE(g.grid, nullptr);
        std::vector<std::string> shown = titles(g.grid);
        std::vector<std::string> wanted = g.expected;
        // Both lists are sorted, so the order of the columns does not matter here. A missing,
        // additional or differently named column still makes them differ.
        std::sort(shown.begin(), shown.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(shown, wanted);
    }
}

TEST(DevicesPageWindow, WorkstationChooserFollowsTheWorkstations)
{
    Window w("devices_wkst_list");
    QComboBox* chooser = w.form->DevicesPage()->Workstations();
    ASSERT_EQ(chooser->count(), 1);
    EXPECT_EQ(chooser->itemText(0), QStringLiteral("POS1 (АЗС)"));
    TConfigTable& wkst = *w.dm->Table("tblWorkstations");
    // The row goes through the table and not through SQL, because the chooser follows the table's
    // own changes; no Refresh is called. The name typed as pos2 comes out in capitals, and type 1
    // gives the text in brackets.
    wkst.Append();
    wkst.FieldByName("ComputerName").SetAsString("pos2");
    wkst.FieldByName("TradeObjType").SetAsInteger(1);
    wkst.Post();
    ASSERT_EQ(chooser->count(), 2);
    EXPECT_EQ(chooser->itemText(1), QStringLiteral("POS2 (АЗС+МАГ)"));
    EXPECT_EQ(chooser->currentData().toInt(), 1) << "the choice stays";
    chooser->setCurrentIndex(1);
    ASSERT_TRUE(wkst.Locate("WSID", rtl::Variant(1), {}));
    // Deleting through the table asks one question, so one answer is queued. The chooser stands on
    // POS2 while POS1 is deleted, and afterwards it must show the remaining entry with that
    // entry's own code.
    w.dialogs.answers.push_back(1);
    wkst.Delete();
    ASSERT_EQ(chooser->count(), 1);
    EXPECT_EQ(chooser->currentData().toInt(), chooser->itemData(0).toInt());
    EXPECT_EQ(chooser->itemText(0), QStringLiteral("POS2 (АЗС+МАГ)"));

    // "Рабочие места" shows each workstation's type by its name and picks
    // it from the workplace types, which write the type's code.
    TConfigGrid* grid = w.form->StationLists()->WorkstationsGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(wkst.Locate("ComputerName", rtl::Variant("POS2"), {}));
    EXPECT_EQ(grid->CellText(grid->Model().CurrentRow(), "TradeObjTypeName"), QStringLiteral("АЗС+Магазин"));
    TCellChoices choices;
    // ChoicesFor is tested first, since calling an empty function would throw. The column shown is
    // TradeObjTypeName, but the choice names TradeObjType as the field to write: the user picks a
    // name and the code is stored.
    ASSERT_TRUE(grid->ChoicesFor && grid->ChoicesFor("TradeObjTypeName", choices));
    EXPECT_EQ(choices.Field, "TradeObjType");
    ASSERT_EQ(choices.Items.size(), 7u);
    EXPECT_EQ(choices.Items[2].Shown, QStringLiteral("Склад"));
    EXPECT_EQ(choices.Items[2].Value, "2");
}

// "Рабочие места": its navigator adds a workstation (the next code, its
// devices row as the station's rules make it) and deletes one; the main
// workplace type is picked from the main types into the station row.
TEST(DevicesPageWindow, TheWorkstationsSheetAddsAndDeletesWorkstations)
{
    Window w("devices_wkst_sheet");
    TStationListsSheets& lists = *w.form->StationLists();
    TGridNavigator* nav = lists.WorkstationsNavigator();
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(nav->objectName(), QStringLiteral("DBNavigator7"));
    TConfigGrid& grid = *lists.WorkstationsGrid();
    EXPECT_EQ(nav->Grid(), &grid);
    auto button = [&](const char* name) { return nav->findChild<QPushButton*>(name); };
    button("navAppend")->click();
    ASSERT_EQ(grid.Table().State(), db::TDataSetState::dsInsert);
    EXPECT_EQ(grid.Table().FieldByName("WSID").AsInteger(), 2) << "the next code";
    // The cell is made current first, because OpenEditor works on the current cell. A null result
    // is how the grid says that a column cannot be typed into.
    grid.setCurrentIndex(grid.Model().index(grid.Model().CurrentRow(), grid.GetFieldColumn("WSID")));
    EXPECT_EQ(grid.OpenEditor(), nullptr) << "the code is not typed";
    ASSERT_TRUE(grid.SetCellText("ComputerName", "pos2"));
    button("navPost")->click();
    EXPECT_EQ(grid.Table().State(), db::TDataSetState::dsBrowse);
    EXPECT_EQ(dbx::SelectInt("select count(*) from Wkst where WSID = 2 and ComputerName = 'POS2' and TradeObjType = 0",
                             -1),
              1);
    // The devices row is made by the station's rules together with the workstation. Its SBCRPort
    // is -1, the same value the none entry of the port list stores.
    EXPECT_EQ(dbx::SelectInt("select count(*) from Devices where WSID = 2 and SBCRPort = -1", -1), 1);
    EXPECT_EQ(w.form->DevicesPage()->Workstations()->count(), 2);

    ASSERT_TRUE(grid.Table().Locate("WSID", rtl::Variant(2), {}));
    // The navigator asks its general question before the table asks its own, so two answers are
    // needed, while a Delete called on the table directly takes one. Both rows, the workstation's
    // and its devices', must be gone afterwards.
    w.dialogs.answers = {1, 1};  // "Удалить запись?", then the workstation's own question
    button("navDelete")->click();
    EXPECT_TRUE(w.dialogs.Shown("Действительно удалить рабочее место \"POS2\"?"));
    EXPECT_EQ(dbx::SelectInt("select count(*) from Wkst where WSID = 2", -1), 0);
    EXPECT_EQ(dbx::SelectInt("select count(*) from Devices where WSID = 2", -1), 0);

    TRowChoiceBox* type = lists.MainWorkplaceType();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->objectName(), QStringLiteral("dbcbMainWorkplaceType"));
    QStringList names;
    for (int i = 0; i < type->count(); ++i)
        names << type->itemText(i);
    EXPECT_EQ(names.size(), 6) << names.join(", ").toStdString() << ": the main workplace types 0, 1, 3, 4, 7, 8";
    // The codes have gaps, so the place in the list is not the code. The item for type 4 is
    // therefore found by its name, and the check below confirms that 4 is what reaches the station
    // row.
    const int terminal = type->findText(QString::fromStdString(data::WorkplaceTypeName(4)));
    ASSERT_GE(terminal, 0);
    type->setCurrentIndex(terminal);
    emit type->activated(terminal);
    TConfigTable& cfg = *w.dm->Table("tblRudConfig");
    EXPECT_EQ(cfg.FieldByName("MainWorkplaceType").AsInteger(), 4);
    // The choice left the station row in editing. Cancel drops the change, so no unfinished edit
    // remains when the window is destroyed.
    cfg.Cancel();
}

// The station page's hour-and-minute edits: what is typed is taken through
// the field's rule and shown as kept; a refused schedule stays typed.
TEST(DevicesPageWindow, StationPageTimesAreTypedAsHoursAndMinutes)
{
    Window w("devices_station_times");
    auto edit = [&](const char* field) { return w.form->StationSheets()->findChild<QLineEdit*>(field); };
    // The cases run in this order on one window, and the last two share a field: the valid
    // schedule is stored first, then the refused one stays in the edit while the field keeps the
    // earlier value, as checked at the end.
    const struct {
        const char* field;
        const char* typed;
        const char* shown;
        const char* refusal;  // "" none
    } cases[] = {
        {"SafeRelayTime", "8:5", "08:05", ""},
        {"TimeLimitBeforeSentBonus", " 1:15", "01:15", ""},
        {"RelayDurationMinutes", "12:30", "12:30", ""},
        {"RelayChangeSchedule", " 8:00 ; 20:00 ", "08:00;20:00", ""},
        {"RelayChangeSchedule", "утром", "утром", "Неправильное значение расписания закрытия смен."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        QLineEdit* e = edit(c.field);
        ASSERT_NE(e, nullptr);
        e->setText(QString::fromUtf8(c.typed));
        emit e->editingFinished();
        EXPECT_EQ(e->text().toStdString(), c.shown);
        if (*c.refusal) {
            EXPECT_TRUE(w.dialogs.Shown(c.refusal));
        }
    }
    TConfigTable& cfg = *w.dm->Table("tblRudConfig");
    // The typed time is kept as minutes: 12:30 is 12 times 60 plus 30, which is 750.
    EXPECT_EQ(cfg.FieldByName("RelayDurationMinutes").AsInteger(), 750);
    EXPECT_EQ(cfg.FieldByName("RelayChangeSchedule").AsString(), "08:00;20:00");
    cfg.Cancel();
}

// A refused station row brings the page and sheet that hold the fault
// forward; a new coupon shows in the rounding payment type list.
TEST(DevicesPageWindow, StationRefusalsAndCouponsReachTheStationPage)
{
    Window w("devices_station_refusal");
    w.form->PageControl()->setCurrentIndex(1);
    TConfigTable& cfg = *w.dm->Table("tblRudConfig");
    cfg.First();
    cfg.Edit();
    // An empty Name breaks a rule of the station row. Post then gives up with EAbort, the silent
    // kind of exception, after the station page and its identification sheet have been brought
    // forward from the devices page.
    cfg.FieldByName("Name").Clear();
    EXPECT_THROW(cfg.Post(), rtl::EAbort);
    EXPECT_EQ(w.form->PageControl()->currentIndex(), 0);
    EXPECT_EQ(w.form->StationSheets()->tabText(w.form->StationSheets()->currentIndex()),
              QStringLiteral("Идентификация"));
    // The refused row is still in editing with its name cleared, so it is put back before the test
    // turns to the coupons.
    cfg.Cancel();
    QComboBox* rounding = w.form->StationPage()->RoundingPaymentTypeBox();
    ASSERT_NE(rounding, nullptr);
    const int before = rounding->count();
    TConfigTable& coupons = *w.dm->Table("tblCoupons");
    coupons.Append();
    coupons.FieldByName("Name").SetAsString("Талон 10 л");
    coupons.Post();
    // The new coupon goes in just before the last entry. With the old entries at 0 to before - 1,
    // the coupon takes place before - 1 and the account entry moves on to place before.
    ASSERT_EQ(rounding->count(), before + 1);
    EXPECT_EQ(rounding->itemText(before - 1), QStringLiteral("Талон 10 л"));
    EXPECT_EQ(rounding->itemText(before), QStringLiteral("Счет №0")) << "account 0 stays last";
}

}  // namespace
}  // namespace configurator
