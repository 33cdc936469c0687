// The settings window's "Весы" page against the data module's real scales
// list: the scales' drivers registered as the program registers them and a
// simulated VP-6F on a pseudo-terminal behind the scale's COM port.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "devices/pumps/testing/line_seams.h"
#include "devices/scales/simulator/vp6f_simulator.h"
#include "platform/os/tests/test_folder.h"
#include "warehouse/catalog/tests/ware_card_fixture.h"
#include "warehouse/catalog/ui/config_form.h"
#include "warehouse/shell/scales_driver.h"
#include "warehouse/shell/scales_list.h"
#include "warehouse/shell/ui/config_form_pages.h"
#include "warehouse/stock/scales/scales_entries.h"
#include "warehouse/stock/scales/vp6f_driver.h"

namespace warehouse {
namespace {

// PortNumber is zero-based: the scale is COM6 of the port table.
constexpr int kPortNumber = 5;
// Gives "PortNumber:5;BaudRate:9600". The tests compare it with the list's parameters character
// for character, so its field order and spelling matter.
const std::string kScaleParams = "PortNumber:" + std::to_string(kPortNumber) + ";BaudRate:9600";

// Joins a real scales list to a simulated scale and lets the settings window work on that list.
// Context copies the list's entries into the window, and the window's save comes back through
// loadScales as XML that rebuilds the list. Each test can therefore check both what the window
// shows and whether the scale in the list still answers.
class ScalesSettingsTest : public testing::WareCardTest {
public:
    void SetUp() override
    {
        WareCardTest::SetUp();
        Exec(*db, "INSERT INTO WaresScalesPos (Id, TableName) VALUES (1, 'Развес')");
        Exec(*db, "INSERT INTO WaresScalesPos (Id, TableName) VALUES (2, 'Сыры')");
        // The simulator comes first because the port table below needs its pseudo-terminal path.
        sim = std::make_unique<devices::scales::TVp6fSimulator>();
        sim->SetLabelFormat(1, 30);
        // The folder is named after the running test, so the tests in this fixture do not share a
        // port table.
        table = std::make_unique<pumps::testing::ComTable>(
            os::testing::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()),
            kPortNumber, sim->SlavePath());
        // Takes the driver in place before registration puts in another, so that TearDown can
        // restore it.
        previousDriver = SetScalesDriver(nullptr);
        RegisterScalesDrivers();
        // Replaces the parameters dialog. The lambda reads typedParams when it is called, so a
        // test sets the string first and then clicks the button.
        previousEditor = SetScalesParamsEditor(
            [this](int, const std::string&, QWidget*) -> std::optional<std::string> { return typedParams; });
        // The list as the program's start loads it: the scale connected.
        TScales scale;
        scale.DriverType = "1";
        scale.Params = kScaleParams;
        scale.WaresTableId = "1";
        scale.AdvStr = "Свежий товар";
        scale.IsActive = true;
        // This list serves only to produce the XML; the scale the tests use is the one built by
        // loading it.
        TScalesList stored;
        stored.Add(std::make_unique<TScales>(scale));
        ASSERT_TRUE(list.LoadScalesFromXMLString(stored.ExportScalesListToXML(), {}));
        ASSERT_TRUE(list.At(0).Connected);
    }
    void TearDown() override
    {
        // The list is reset first, while the driver, the port table and the simulator its
        // connected scale relies on still exist. The rest is undone in the reverse order of SetUp.
        list.InitScalesList();
        SetScalesParamsEditor(previousEditor);
        SetScalesDriver(previousDriver);
        table.reset();
        sim.reset();
        WareCardTest::TearDown();
    }

    // The window's context as the program builds it from the data module.
    TConfigFormContext Context()
    {
        TConfigFormContext c;
        c.trade = storage.get();
        c.eventLog = &log;
        c.isAdmin = true;
        // Window ids count from one, so list entry 0 becomes scale 1, the number seen in the
        // failure message below.
        for (std::size_t i = 0; i < list.Count(); ++i) {
            const TScales& s = list.At(i);
            c.scales.push_back({static_cast<std::int32_t>(i) + 1, std::atoi(s.DriverType.c_str()), s.AdvStr, s.Params,
                                std::atoi(s.WaresTableId.c_str()), s.Connected, s.Descr});
        }
        // Loads into the fixture's own list, so a save in the window changes the scale in use.
        c.loadScales = [this](const std::string& xml) {
            return list.LoadScalesFromXMLString(xml, [this](const std::string& t) { errors.push_back(t); });
        };
        c.writeIniFile = [this] { ++iniWrites; };
        return c;
    }
    TConfigFormServices Services()
    {
        TConfigFormServices s;
        s.dialogs.Error = [this](const std::string& t) { errors.push_back(t); };
        // Notices go into the same vector as errors, so an unexpected notice also fails the checks
        // that it is empty.
        s.dialogs.Inform = [this](const std::string& t) { errors.push_back(t); };
        s.dialogs.Confirm = [](const std::string&) { return true; };
        return s;
    }
    static QComboBox* TableOf(TConfigForm& form, int row)
    {
        // Column 4 holds the ware table's combo box; the result is null when the cell has no such
        // widget.
        return qobject_cast<QComboBox*>(form.ScalesGrid()->cellWidget(row, 4));
    }
    // The scale takes a ware through the list's driver: its port is open
    // and answered.
    void ExpectTheScaleTakesAWare(int position)
    {
        // A failed ASSERT here leaves this helper only, and the calling test runs on.
        TWeigherDriver* driver = DriverOf(list.At(0));
        ASSERT_NE(driver, nullptr);
        ASSERT_TRUE(driver->Connected());
        driver->SetWareParams(MakeWare(position, 0, 22, 1000 + position, 99.5, 0, rtl::TDateTime{}, "Сыр", ""));
        // Callers pass a position not used earlier in the test, since a ware left from an earlier
        // call would satisfy this check.
        EXPECT_EQ(sim->Wares().count(position), 1u);
    }

    std::unique_ptr<devices::scales::TVp6fSimulator> sim;
    std::unique_ptr<pumps::testing::ComTable> table;
    IScalesDriver* previousDriver = nullptr;
    TScalesParamsEditor previousEditor;
    std::string typedParams;
    TScalesList list;
    std::vector<std::string> errors;
    int iniWrites = 0;
};

TEST_F(ScalesSettingsTest, SavingTwiceKeepsTheScaleAndItsWareTable)
{
    // Shows that the scale works before any save, so a later failure points to the save.
    ExpectTheScaleTakesAWare(1);
    // Each pass picks the table not in use: 1 to 2, then 2 back to 1. The second form is built
    // from the list that the first save rebuilt.
    for (const int tableId : {2, 1}) {
        TConfigForm form(Context(), Services());
        form.show();
        QComboBox* tables = TableOf(form, 0);
        ASSERT_NE(tables, nullptr);
        ASSERT_EQ(tables->count(), 2);
        tables->setCurrentIndex(tables->findText(tableId == 2 ? "Сыры" : "Развес"));
        ASSERT_TRUE(form.SaveAndClose()) << ::testing::PrintToString(errors);
        EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
        ASSERT_EQ(list.Count(), 1u);
        EXPECT_EQ(list.At(0).WaresTableId, std::to_string(tableId));
        EXPECT_EQ(list.At(0).AdvStr, "Свежий товар") << "the advertising line goes through the window unchanged";
        EXPECT_TRUE(list.At(0).Connected);
        // Gives positions 12 and 11, both free at that point.
        ExpectTheScaleTakesAWare(tableId + 10);
    }
}

TEST_F(ScalesSettingsTest, AFailedOkKeepsWhatWasTypedAndTheScaleInUse)
{
    TConfigForm form(Context(), Services());
    form.show();
    TableOf(form, 0)->setCurrentIndex(TableOf(form, 0)->findText("Сыры"));
    // A rate the VP-6F refuses: the new list cannot be built.
    typedParams = "PortNumber:" + std::to_string(kPortNumber) + ";BaudRate:4800";
    // The grid's current row is set first, so the button acts on the scale in row 0.
    form.ScalesGrid()->setCurrentCell(0, 0);
    form.ScalesParamsButton()->click();
    EXPECT_FALSE(form.SaveAndClose());
    // Two messages in this order: the list names the scale it could not start, then the window
    // reports that the scales were not applied.
    EXPECT_EQ(errors, (std::vector<std::string>{"Не удалось проинициализировать весы №1", kConfigScalesNotApplied}));
    EXPECT_EQ(form.Pages()->currentWidget(), form.Page("Оборудование"));
    EXPECT_EQ(iniWrites, 1) << "the rest of the settings is stored";
    // The window keeps the typed scale; the list in use keeps its own, open.
    EXPECT_EQ(form.Logic().Scales().at(0).params, typedParams);
    EXPECT_EQ(TableOf(form, 0)->currentText(), "Сыры");
    EXPECT_EQ(list.At(0).Params, kScaleParams);
    EXPECT_EQ(list.At(0).WaresTableId, "1");
    EXPECT_TRUE(list.At(0).Connected);
    ExpectTheScaleTakesAWare(3);

    // Put right, OK takes the typed table with it.
    errors.clear();
    // Only the rate is put right. The ware table is not picked again, so table 2 below can come
    // only from the choice the window kept.
    typedParams = kScaleParams;
    form.ScalesParamsButton()->click();
    ASSERT_TRUE(form.SaveAndClose()) << ::testing::PrintToString(errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(list.At(0).WaresTableId, "2");
    ExpectTheScaleTakesAWare(4);
}

}  // namespace
}  // namespace warehouse
