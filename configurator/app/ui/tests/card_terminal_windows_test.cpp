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

#include <gtest/gtest.h>

#include "configurator/app/tests/config_test_support.h"
#include "configurator/app/ui/add_term_form.h"
#include "configurator/app/ui/pilot_config_form.h"
#include "devices/terminals/bank/pilot_config.h"
#include "devices/terminals/bank/pilot_wrapper.h"
#include "devices/terminals/card_driver_manager.h"

namespace configurator {
namespace {

TEST(CardTerminalWindows, AddTermForm)
{
    testing::ScriptedDialogs boxes;
    terminals::TCardReaderDriverManager drivers;
    drivers.SetBuiltinDrivers({});
    terminals::TCardTermDescriptor existing;
    existing.termID = 1;
    existing.userTermName = "Улица";
    existing.wsID = 2;
    drivers.SetTerminals({existing});
    TAddTermLogic logic;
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
    form.GridDrivers()->setFocus();
    QTest::keyClick(form.GridDrivers(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(form.CancelButton()->hasFocus()) << "Shift+Tab goes to Cancel";

    form.UserTermNameEdit()->setText(QStringLiteral("Улица"));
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

TEST(CardTerminalWindows, PilotPcxConfigForm)
{
    testing::ScriptedDialogs boxes;
    terminals::TPilotSleeper previous = terminals::SetPilotSleeper([](std::int64_t) {});
    TPilotConfigFormLogic logic;
    terminals::TPilotPcxConfig settings;
    settings.Department = 3;
    settings.EMU = true;
    settings.AddProdDiscount(95, 2, 1.5);
    settings.PcxLibrary = "/opt/bank/libpcx.so";
    logic.LoadProducts({{95, "АИ-95"}});
    logic.DataToForm(settings);
    {
        TPilotPcxConfigForm form(logic);
        form.show();
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Настройки драйвера СБЕРБАНК"));
        ASSERT_EQ(form.Pages()->count(), 4);
        EXPECT_EQ(form.Pages()->tabText(3), QStringLiteral("Топливное решение для бизнес-карт"));
        EXPECT_EQ(form.Control<QLineEdit>("edtDepartment")->text(), QStringLiteral("3"));
        EXPECT_EQ(form.Control<QLineEdit>("PcxLibraryEdit")->text(), QStringLiteral("/opt/bank/libpcx.so"));
        form.Control<QLineEdit>("PcxLibraryEdit")->setText(QStringLiteral("/opt/bank/pcx2/libpcx.so"));
        EXPECT_EQ(form.Control<QLineEdit>("ProxyUserPassEdit")->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(form.Control<QCheckBox>("cbEmul")->isVisible());
        auto* grid = form.Control<QTableWidget>("ProdDscGrid");
        ASSERT_EQ(grid->rowCount(), 1);
        EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("Фиксированная цена"));

        auto* cut = form.Control<QLineEdit>("CutCashCardChecksSequenceEdit");
        EXPECT_FALSE(cut->isEnabled());
        form.Control<QComboBox>("PrintCashCardChecksMethodCombo")->setCurrentIndex(1);
        EXPECT_TRUE(cut->isEnabled());

        // The library buttons on the emulator.
        EXPECT_TRUE(form.Control<QPushButton>("LoadPilotNtButton")->isEnabled());
        EXPECT_FALSE(form.Control<QPushButton>("TestPinPadButton")->isEnabled());
        form.Control<QPushButton>("LoadPilotNtButton")->click();
        EXPECT_FALSE(form.Control<QPushButton>("LoadPilotNtButton")->isEnabled());
        EXPECT_TRUE(form.Control<QPushButton>("TestPinPadButton")->isEnabled());
        EXPECT_TRUE(form.Control<QLabel>("PilotNtVersionLabel")->text().contains(QStringLiteral("(эмулятор)")));
        form.Control<QPushButton>("TestPinPadButton")->click();
        EXPECT_TRUE(boxes.Shown("Тест связи с ПИН-падом прошел успешно"));
        form.Control<QPushButton>("FreePilotNtButton")->click();
        EXPECT_TRUE(form.Control<QPushButton>("LoadPilotNtButton")->isEnabled());

        // A faulty value keeps the window open on its page.
        form.Control<QLineEdit>("CutCashCardChecksSequenceEdit")->setText("~S");
        form.Control<QLineEdit>("MinBonusPaymentEdit")->setText(QStringLiteral("много"));
        form.Control<QPushButton>("SaveButton")->click();
        EXPECT_EQ(form.result(), 0);
        EXPECT_EQ(form.Pages()->currentIndex(), 1);
        EXPECT_TRUE(boxes.Shown("Значение поля \"Минимальная сумма списания бонусов\" не является числом"));
        form.Control<QLineEdit>("MinBonusPaymentEdit")->setText(QStringLiteral("10,5"));
        grid->item(0, 4)->setText("2,5");
        form.Control<QPushButton>("SaveButton")->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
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

}  // namespace
}  // namespace configurator
