// The Vimo setup windows offscreen: the setup dialog shows the
// configuration, switches its product sheets and refuses a save it must
// refuse with the field focused; the menu upgrade runs on the simulated
// terminal once shown, refuses to close while it writes and ends at 100;
// the information window shows the report read-only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QSpinBox>
#include <QTest>

#include <mutex>
#include <string>

#include "core/base/runtime/message_dialogs.h"
#include "devices/terminals/simulators/vimo_simulator.h"
#include "drivers/vimo/ui/vimo_setup_forms.h"
#include "platform/os/registry.h"
#include "platform/os/serial_port.h"
#include "platform/os/tests/test_folder.h"

namespace vimo {
namespace {

// Stands in for the message boxes, which would otherwise wait for a user and stall the test. It
// keeps what was said so that a test can search it.
class TNotedBoxes final : public core::IDialogService {
public:
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        // Texts are only appended, so a search that must find a new message has to start from the
        // length noted before the action.
        texts += r.caption + ": " + r.message + "\n";
        return 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    std::string texts;
};

// Puts the noting service in place for one scope and gives the earlier one back in the destructor,
// which also runs when an ASSERT leaves the test early. Declare it before the form, so that it
// outlives it.
struct Boxes {
    Boxes() { previous = core::SetDialogService(&boxes); }
    ~Boxes() { core::SetDialogService(previous); }
    TNotedBoxes boxes;
    core::IDialogService* previous = nullptr;
};

terminals::TProductList Products()
{
    terminals::TProductList list;
    list.Add(92, "АИ-92", 0);
    list.Add(95, "АИ-95", 0);
    return list;
}

// One dialog is driven through a chain of refused saves to an accepted one. Each step repairs only
// the error before it, so the order of the steps decides which check is reached next.
TEST(VimoSetupForms, TheSetupDialogShowsSheetsAndRefusesABadSave)
{
    Boxes boxes;
    const terminals::TProductList products = Products();
    TVimoTermConfigModel model(products);
    TVimoTermConfig config;
    config.Port = 3;
    config.Channel = 1;
    // A record for key 2 in the loaded configuration. The save in digit mode at the end must drop
    // it.
    config.Settings.KeyMap.AddRecord(2, 95, "АИ-95");
    model.LoadFromConfig(config);
    TVimoTermConfigForm form(model);
    // Kept apart from the loaded config, so its untouched Port of -1 shows that a refused save
    // wrote nothing.
    TVimoTermConfig target;
    form.Target = &target;
    form.show();
    EXPECT_EQ(form.windowTitle().toStdString(), "Конфигурация терминала \"ВИМО-1\"");
    ASSERT_EQ(form.Tabs()->count(), 4);
    EXPECT_EQ(form.Tabs()->tabText(3).toStdString(), "Интерфейс");
    EXPECT_EQ(form.Tabs()->currentIndex(), 0);
    EXPECT_EQ(form.PortEdit()->text().toStdString(), "3");
    EXPECT_EQ(form.ChannelBox()->currentText().toStdString(), "C3-1");
    EXPECT_EQ(form.AddressBox()->value(), 1) << "a terminal without an address starts at 1";
    EXPECT_FALSE(form.AdvancedPanel()->isVisible());
    QTest::mouseClick(form.AdvancedButton(), Qt::LeftButton);
    EXPECT_TRUE(form.AdvancedPanel()->isVisible());
    EXPECT_EQ(form.AdvancedButton()->text().toStdString(), "<< Скрыть");
    EXPECT_TRUE(form.ShowUidButton()->isEnabled());

    // A widget on a hidden tab page reports itself invisible, so the products page has to be
    // current before the sheets are checked.
    form.Tabs()->setCurrentIndex(2);
    EXPECT_TRUE(form.KeySheet()->isVisible());
    EXPECT_FALSE(form.DigitSheet()->isVisible());
    form.MethodBox()->setCurrentIndex(1);
    EXPECT_FALSE(form.KeySheet()->isVisible());
    EXPECT_TRUE(form.DigitSheet()->isVisible());

    // Digit 5 with a product but no text, then a COM number out of range.
    form.DigitProduct(4)->setCurrentIndex(form.DigitProduct(4)->findData(92));
    QTest::mouseClick(form.SaveButton(), Qt::LeftButton);
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(boxes.boxes.texts.find("Для \"АИ-92\" не задан текст на дисплее"), std::string::npos)
        << boxes.boxes.texts;
    EXPECT_EQ(form.Tabs()->currentIndex(), 2);
    form.DigitText(4)->setText("92");
    form.PortEdit()->setText("300");
    QTest::mouseClick(form.SaveButton(), Qt::LeftButton);
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(boxes.boxes.texts.find("\"300\" не является правильным номером СОМ-порта"), std::string::npos);
    EXPECT_EQ(form.Tabs()->currentIndex(), 0);
    EXPECT_EQ(target.Port, -1) << "nothing saved";

    // An emptied address is refused, never saved as none.
    form.PortEdit()->setText("10.0.0.7");
    form.AddressBox()->setValue(0);
    // The box shows its special text, a single blank, at value 0, hence the trim.
    EXPECT_EQ(form.AddressBox()->text().trimmed(), QString()) << "shown empty";
    QTest::mouseClick(form.SaveButton(), Qt::LeftButton);
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(boxes.boxes.texts.find("Не задан адрес"), std::string::npos) << boxes.boxes.texts;
    EXPECT_EQ(target.Port, -1) << "nothing saved";
    // Erased by the keyboard, as a user empties it, and the focus moved on
    // to the button: still empty, still refused.
    form.AddressBox()->setValue(7);
    // The spin box's inner editor is driven directly because only typing emits textEdited, the
    // signal the form listens to; setting a value from code does not.
    QLineEdit* addressEdit = form.AddressBox()->findChild<QLineEdit*>();
    ASSERT_NE(addressEdit, nullptr);
    form.AddressBox()->setFocus();
    addressEdit->selectAll();
    QTest::keyClick(addressEdit, Qt::Key_Backspace);
    // Losing the focus is the moment when a spin box would bring back its last value, here 7. The
    // events are processed so that this has happened before the save.
    form.SaveButton()->setFocus();
    QApplication::processEvents();
    // The same message is already in the log from the refusal above, so the search below starts
    // here.
    const std::size_t before = boxes.boxes.texts.size();
    QTest::mouseClick(form.SaveButton(), Qt::LeftButton);
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(boxes.boxes.texts.find("Не задан адрес", before), std::string::npos) << boxes.boxes.texts;
    EXPECT_EQ(target.Port, -1) << "nothing saved";
    form.AddressBox()->setValue(12);
    QTest::mouseClick(form.SaveButton(), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(target.Address, 12);
    // With an IP address given, the port stays -1 even after a successful save.
    EXPECT_EQ(target.Port, -1);
    EXPECT_EQ(target.IP, "10.0.0.7");
    EXPECT_TRUE(target.Settings.SelectProdsByNumKeys);
    // Row index 4 is the digit 5, and 53 is the character code of '5'.
    ASSERT_NE(target.Settings.KeyMap.FindByKeyCode(53), nullptr);
    EXPECT_EQ(target.Settings.KeyMap.FindByKeyCode(2), nullptr);
}

TEST(VimoSetupForms, TheInformationWindowShowsTheReportReadOnly)
{
    TVimoStatusForm form("UID: 12.34.56.78\r\nАдрес: 1\r\n");
    form.show();
    EXPECT_EQ(form.windowTitle().toStdString(), "Информация");
    EXPECT_EQ(form.size(), QSize(502, 418));
    EXPECT_TRUE(form.Info()->isReadOnly());
    EXPECT_NE(form.Info()->toPlainText().toStdString().find("12.34.56.78"), std::string::npos);
    EXPECT_EQ(form.CloseButton()->text().toStdString(), "Закрыть");
    QTest::mouseClick(form.CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
}

// A port number that the test maps to the simulator's device path, so no real port is opened.
constexpr int kUiCom = 49;

// Runs the whole upgrade against the simulator, tries to close the window in the middle and
// expects success without any message box.
TEST(VimoSetupForms, TheMenuUpgradeRunsOnceShownAndMayNotCloseWhileBusy)
{
    Boxes boxes;
    const std::string dir = os::testing::FreshTestFolder("vimo_ui_upgrade");
    os::SetRegistryFolders(dir + "/user", dir + "/machine");
    TVimoSimulator sim(1);
    os::SetComPortDevicePath(kUiCom, sim.SlavePath());
    const terminals::TProductList products = Products();
    TVimoTermConfigModel model(products);
    model.PortText = std::to_string(kUiCom);
    model.ChannelIndex = 0;
    model.AddressText = "1";
    TVimoMenuUpgrade upgrade([&] { return model.OpenConnection(true); });
    // The waits of the upgrade are skipped, which keeps the test short.
    upgrade.Sleep = [](std::int32_t) {};
    TVimoTermUpgradeMenuForm form(upgrade);
    EXPECT_EQ(form.windowTitle().toStdString(), "Ообновление версии меню");
    EXPECT_EQ(form.Prompt()->text().toStdString(), "ВНИМАНИЕ!\r\nИдет обновление ПО терминала\r\nНе выключайте терминал!");
    int refusedCloses = 0;
    // The form's constructor has installed its own progress handler. The test wraps it, so this
    // must come after the form is built, and the wrapper must still call the handler or the window
    // would stop updating.
    const auto shown = upgrade.OnProgress;
    upgrade.OnProgress = [&](std::int32_t p) {
        shown(p);
        // The close is tried from inside the running upgrade. The count of 1 expected below also
        // shows that 50 was reported exactly once.
        if (p == 50) {
            form.close();
            refusedCloses += form.isVisible() ? 1 : 0;
            EXPECT_FALSE(form.CloseButton()->isEnabled());
        }
    };
    form.show();
    // The upgrade starts from a timer, so the event loop has to turn; qWait does that. The limit
    // of 2000 turns of 5 ms keeps a stalled upgrade from hanging the test.
    for (int i = 0; i < 2000 && form.Progress()->value() < 100; ++i) QTest::qWait(5);
    EXPECT_EQ(form.Progress()->value(), 100);
    EXPECT_EQ(refusedCloses, 1);
    EXPECT_EQ(form.Prompt()->text().toStdString(), "\r\nОбновление успешно выполнено");
    EXPECT_TRUE(form.CloseButton()->isEnabled());
    EXPECT_TRUE(boxes.boxes.texts.empty()) << boxes.boxes.texts;
    form.close();
    EXPECT_FALSE(form.isVisible());
    // The port path and the registry folders are set through free functions and would outlive this
    // test, so both are put back.
    os::SetComPortDevicePath(kUiCom, "");
    os::SetRegistryFolders({}, {});
}

}  // namespace
}  // namespace vimo
