// The card terminal windows offscreen: the add-terminal dialog and the bank
// terminal's settings window, each over its logic.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "configurator/app/tests/config_test_support.h"
#include "configurator/app/ui/add_term_form.h"
#include "configurator/app/ui/pilot_config_form.h"
#include "devices/terminals/bank/pilot_config.h"
#include "devices/terminals/bank/pilot_wrapper.h"
#include "devices/terminals/bank/multi_input.h"
#include "devices/terminals/bank/pcx_control.h"
#include "devices/terminals/card_driver_manager.h"
#include "platform/os/tests/build_paths.h"

namespace configurator {
namespace {

// Drives the terminal windows through their own widgets and checks both what the user sees and
// what the logic object holds afterwards. Each test fills a logic object, builds a form over it,
// clicks and types, then reads the result from the logic. Message boxes are answered by a scripted
// object that the tests query by text, so nothing waits for a user. The bank terminal tests also
// swap process-wide hooks, keeping the previous value and putting it back at the end.
TEST(CardTerminalWindows, AddTermForm)
{
    testing::ScriptedDialogs boxes;
    terminals::TCardReaderDriverManager drivers;
    drivers.SetBuiltinDrivers({});
    // The one existing terminal sits at workstation 2, so its name is refused there and accepted
    // at workstation 1.
    terminals::TCardTermDescriptor existing;
    existing.termID = 1;
    existing.userTermName = "Улица";
    existing.wsID = 2;
    drivers.SetTerminals({existing});
    TAddTermLogic logic;
    // Three drivers go in but the grid is expected to have two rows: the entry with index -1 gets
    // none, and grid row 1 is the driver with index 1.
    logic.Prepare({{-1, "<нет драйвера>", "", ""}, {0, "Нирт", "3.005", ""}, {1, "Полный", "1.048", "/d/libf.so"}},
                  {{1, "Касса 1"}, {2, "Касса 2"}});
    TAddTermForm form(logic, drivers);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form)) << "focus checks need the active window";
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Добавление картридера/терминала"));
    ASSERT_EQ(form.GridDrivers()->rowCount(), 2);
    EXPECT_EQ(form.GridDrivers()->item(1, 2)->text(), QStringLiteral("/d/libf.so"));
    EXPECT_TRUE(form.WorkstationPanel()->isVisible());

    form.OkButton()->click();
    EXPECT_TRUE(boxes.Shown("Не введено пользовательское имя устройства"));
    EXPECT_EQ(form.result(), 0) << "the dialog stays open";

    form.GridDrivers()->setFocus();
    QTest::keyClick(form.GridDrivers(), Qt::Key_Tab);
    EXPECT_TRUE(form.UserTermNameEdit()->hasFocus()) << "Tab from the grid goes to the name";
    // The Tab above moved the focus to the name field, so the grid takes it back before the
    // reverse step.
    form.GridDrivers()->setFocus();
    QTest::keyClick(form.GridDrivers(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(form.CancelButton()->hasFocus()) << "Shift+Tab goes to Cancel";

    form.UserTermNameEdit()->setText(QStringLiteral("Улица"));
    // Combo index 1 is workstation ID 2, where the name is already in use. Index 0, chosen below,
    // is ID 1, and the unchanged name then passes.
    form.Workstations()->setCurrentIndex(1);
    form.OkButton()->click();
    EXPECT_TRUE(boxes.Shown("К рабочему месту \"Касса 2\" уже подключен терминал с таким пользовательским именем"));
    EXPECT_TRUE(form.UserTermNameEdit()->hasFocus());
    form.Workstations()->setCurrentIndex(0);
    form.GridDrivers()->selectRow(1);
    form.OkButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(logic.DriverIndex(), 1);
    EXPECT_EQ(logic.WorkstationID(), 1);

    logic.Prepare({{-1, "<нет драйвера>", "", ""}, {0, "Нирт", "3.005", ""}}, {{1, "Касса 1"}});
    TAddTermForm single(logic, drivers);
    single.show();
    EXPECT_FALSE(single.WorkstationPanel()->isVisible()) << "one workstation: no choice";
}

// Follows the settings on their round trip: DataToForm fills the logic, the form shows and edits
// the values, Save accepts them, and FormToData writes them into a new config.
TEST(CardTerminalWindows, PilotPcxConfigForm)
{
    testing::ScriptedDialogs boxes;
    // The replacement returns at once, so pauses made through this hook take no time.
    terminals::TPilotSleeper previous = terminals::SetPilotSleeper([](std::int64_t) {});
    TPilotConfigFormLogic logic;
    terminals::TPilotPcxConfig settings;
    settings.Department = 3;
    settings.EMU = true;
    // Product 95 gets type 2 and value 1.5. The grid shows the type by name in column 3, and the
    // value is edited in column 4 further down.
    settings.AddProdDiscount(95, 2, 1.5);
    settings.PcxLibrary = "/opt/bank/libpcx.so";
    logic.LoadProducts({{95, "АИ-95"}});
    logic.DataToForm(settings);
    {
        // The form lives in its own block, so it is destroyed before FormToData runs and the saved
        // values must come from the logic.
        TPilotPcxConfigForm form(logic);
        form.show();
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Настройки драйвера СБЕРБАНК"));
        ASSERT_EQ(form.Pages()->count(), 4);
        EXPECT_EQ(form.Pages()->tabText(3), QStringLiteral("Топливное решение для бизнес-карт"));
        EXPECT_EQ(form.Control<QLineEdit>("edtDepartment")->text(), QStringLiteral("3"));
        EXPECT_EQ(form.Control<QLineEdit>("PcxLibraryEdit")->text(), QStringLiteral("/opt/bank/libpcx.so"));
        form.Control<QLineEdit>("PcxLibraryEdit")->setText(QStringLiteral("/opt/bank/pcx2/libpcx.so"));
        EXPECT_EQ(form.Control<QLineEdit>("ProxyUserPassEdit")->echoMode(), QLineEdit::Password);
        // The checkbox stays hidden even though EMU is set; the emulator shows itself in the
        // version label after loading.
        EXPECT_FALSE(form.Control<QCheckBox>("cbEmul")->isVisible());
        auto* grid = form.Control<QTableWidget>("ProdDscGrid");
        ASSERT_EQ(grid->rowCount(), 1);
        EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("Фиксированная цена"));

        auto* cut = form.Control<QLineEdit>("CutCashCardChecksSequenceEdit");
        EXPECT_FALSE(cut->isEnabled());
        // Choosing method 1 unlocks the cut sequence field, and the same index is expected in the
        // saved config.
        form.Control<QComboBox>("PrintCashCardChecksMethodCombo")->setCurrentIndex(1);
        EXPECT_TRUE(cut->isEnabled());

        // The library buttons on the emulator.
        EXPECT_TRUE(form.Control<QPushButton>("LoadPilotNtButton")->isEnabled());
        EXPECT_FALSE(form.Control<QPushButton>("TestPinPadButton")->isEnabled());
        form.Control<QPushButton>("LoadPilotNtButton")->click();
        // Load and the PIN pad test swap their enabled state once the library is loaded; freeing
        // it makes Load available again.
        EXPECT_FALSE(form.Control<QPushButton>("LoadPilotNtButton")->isEnabled());
        EXPECT_TRUE(form.Control<QPushButton>("TestPinPadButton")->isEnabled());
        EXPECT_TRUE(form.Control<QLabel>("PilotNtVersionLabel")->text().contains(QStringLiteral("(эмулятор)")));
        form.Control<QPushButton>("TestPinPadButton")->click();
        EXPECT_TRUE(boxes.Shown("Тест связи с ПИН-падом прошел успешно"));
        form.Control<QPushButton>("FreePilotNtButton")->click();
        EXPECT_TRUE(form.Control<QPushButton>("LoadPilotNtButton")->isEnabled());

        // A faulty value keeps the window open on its page.
        form.Control<QLineEdit>("CutCashCardChecksSequenceEdit")->setText("~S");
        // The text is not a number, so Save must refuse it, name the field and bring up page 1,
        // where the field is.
        form.Control<QLineEdit>("MinBonusPaymentEdit")->setText(QStringLiteral("много"));
        form.Control<QPushButton>("SaveButton")->click();
        EXPECT_EQ(form.result(), 0);
        EXPECT_EQ(form.Pages()->currentIndex(), 1);
        EXPECT_TRUE(boxes.Shown("Значение поля \"Минимальная сумма списания бонусов\" не является числом"));
        // The decimal comma is accepted: "10,5" is saved as 10.5, and "2,5" in the grid as 2.5.
        form.Control<QLineEdit>("MinBonusPaymentEdit")->setText(QStringLiteral("10,5"));
        grid->item(0, 4)->setText("2,5");
        form.Control<QPushButton>("SaveButton")->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    // Starts from a default config, so the values checked below were written by FormToData.
    terminals::TPilotPcxConfig saved;
    logic.FormToData(saved);
    EXPECT_EQ(saved.MinBonusPaymentSumm, 10.5);
    EXPECT_EQ(saved.PrintCashCardChecskMethod, 1);
    EXPECT_EQ(saved.PcxLibrary, "/opt/bank/pcx2/libpcx.so") << "the workstation loads the library saved here";
    std::uint8_t type = 0;
    double value = 0;
    ASSERT_TRUE(saved.GetProdDiscount(95, type, value));
    EXPECT_EQ(value, 2.5);
    terminals::SetPilotSleeper(previous);
}

// The loyalty control's diagnostics on the scripted control: card
// information refused before the control exists, its initialisation with the
// page's settings and its version, a refused initialisation in the control's
// own words, and the card the library reads asked about.
TEST(CardTerminalWindows, PilotPcxDiagnostics)
{
    const char* pcxLib = nr_testing::BuildPath("TEST_PCX_LIB");
    // Opening a library that is already loaded yields the same instance, so what is set through
    // this handle is also seen by the control under the form.
    void* fake = dlopen(pcxLib, RTLD_NOW);
    ASSERT_NE(fake, nullptr);
    auto reset = reinterpret_cast<void (*)()>(dlsym(fake, "TestPcxReset"));
    auto set = reinterpret_cast<void (*)(const char*, const char*)>(dlsym(fake, "TestPcxSet"));
    auto journal = reinterpret_cast<const char* (*)()>(dlsym(fake, "TestPcxJournal"));
    // Stops here if a symbol was not found, before a null pointer is called.
    ASSERT_TRUE(reset && set && journal);
    reset();
    set("version", "3.1.4");

    testing::ScriptedDialogs boxes;
    terminals::TPilotSleeper previous = terminals::SetPilotSleeper([](std::int64_t) {});
    // The control's library path is process-wide, so it is kept here and restored after the form
    // is gone.
    const std::string before = terminals::PcxControlLibrary();
    // The emulated library's card reading answers with its defaults.
    terminals::TMultiInputShower shower = terminals::SetMultiInputShower([](terminals::TMultiInputForm& input) {
        // Hands each input back in its initial state and reports the form as accepted, as if the
        // user had confirmed it untouched.
        std::vector<terminals::TInputState> states;
        for (std::size_t i = 0; i < input.Count(); ++i) states.push_back(input.InitialState(i));
        input.Accept(states);
        return true;
    });
    {
        TPilotConfigFormLogic logic;
        terminals::TPilotPcxConfig settings;
        settings.EMU = true;
        settings.PcxLibrary = pcxLib;
        // These two settings are looked for in the journal after initialisation, as "Put 1" and
        // "Put 2".
        settings.ConnectionString = "https://pc.example:443";
        settings.TerminalID = "T77";
        logic.DataToForm(settings);
        TPilotPcxConfigForm form(logic);
        form.show();
        EXPECT_FALSE(form.Control<QPushButton>("PcxFinalizeButton")->isEnabled());

        form.Control<QPushButton>("PcxCardInfoButton")->click();
        EXPECT_TRUE(boxes.Shown("Не проинициализирован объект PCX"));
        // The echo is refused with the same text, so the earlier box has to go or it would satisfy
        // the next check by itself.
        boxes.boxes.clear();
        ASSERT_TRUE(form.Control<QPushButton>("PcxEchoButton")->isEnabled());
        form.Control<QPushButton>("PcxEchoButton")->click();
        EXPECT_TRUE(boxes.Shown("Не проинициализирован объект PCX")) << "the echo needs the component too";

        set("init", "17");
        // Code 17 must come back as the control's message and description joined by CR LF, with no
        // success box.
        form.Control<QPushButton>("PcxInitButton")->click();
        EXPECT_TRUE(boxes.Shown("Текст 17\r\nПодробности 17")) << "the control's message and description";
        EXPECT_FALSE(boxes.Shown("Инициализация прошла успешно\r\nВерсия PCX: 3.1.4"));

        set("init", "0");
        // The same form tries again after the refusal, now with code 0, and must succeed.
        form.Control<QPushButton>("PcxInitButton")->click();
        EXPECT_TRUE(boxes.Shown("Инициализация прошла успешно\r\nВерсия PCX: 3.1.4"));
        // Copied into a string, so later calls into the library cannot change the text being
        // checked.
        const std::string sent = journal();
        EXPECT_NE(sent.find("Put 1=https://pc.example:443"), std::string::npos) << sent;
        EXPECT_NE(sent.find("Put 2=T77"), std::string::npos) << sent;

        // The echo request: the component's words for a refusal, else "Успешно".
        boxes.boxes.clear();
        set("echo", "21");
        form.Control<QPushButton>("PcxEchoButton")->click();
        EXPECT_TRUE(boxes.Shown("Текст 21\r\nПодробности 21"));
        EXPECT_FALSE(boxes.Shown("Успешно"));
        set("echo", "0");
        form.Control<QPushButton>("PcxEchoButton")->click();
        EXPECT_TRUE(boxes.Shown("Успешно"));
        EXPECT_NE(std::string(journal()).find("Echo\n"), std::string::npos);

        // Card information needs the bank library too.
        boxes.boxes.clear();
        // The control is initialised by now, so the refusal names the bank library instead of the
        // missing PCX object.
        form.Control<QPushButton>("PcxCardInfoButton")->click();
        EXPECT_TRUE(boxes.Shown("Библиоетка pilot_nt.dll не загружена"));
        // With EMU set this loads the emulator, whose card reading is answered by the input hook
        // installed above.
        form.Control<QPushButton>("LoadPilotNtButton")->click();
        set("cardinfo", "CS,A,S,N");
        set("cheque", "Баллов: 120");
        form.Control<QPushButton>("PcxCardInfoButton")->click();
        EXPECT_TRUE(boxes.Shown("Карта активна\r\nБаллов: 120"));
        const std::string asked = journal();
        const std::size_t info = asked.find("GetInfo ");
        ASSERT_NE(info, std::string::npos) << asked;
        // The journal also holds the earlier calls, so the search starts at GetInfo to keep their
        // parameters from matching.
        const std::string request = asked.substr(info);
        for (const char* part : {"CHEQUE_MSG_REQ", "MSG_REQ", "PURCHASE_EXT_PARAMS", "PAN4", "************", "3300"})
            EXPECT_NE(request.find(part), std::string::npos) << part << " in " << request;

        set("cardinfo", "CS,B,S,N");
        // Only the second field differs from the previous answer, A against B: the heading changes
        // to not active while the cheque text stays.
        form.Control<QPushButton>("PcxCardInfoButton")->click();
        EXPECT_TRUE(boxes.Shown("Карта НЕ АКТИВНА\r\nБаллов: 120"));
    }
    terminals::SetMultiInputShower(shower);
    terminals::SetPcxControlLibrary(before);
    terminals::SetPilotSleeper(previous);
    // Closed last, after the form is destroyed and the hooks are restored; the function pointers
    // taken from the library must not be used beyond this point.
    dlclose(fake);
}

}  // namespace
}  // namespace configurator
