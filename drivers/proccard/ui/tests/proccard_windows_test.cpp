// The processing driver's windows offscreen: each dialog's controls reach
// its logic and its buttons do what the logic says; the registered windows
// answer as cancelled off the main thread.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

#include "drivers/proccard/proccard_credit_dialog.h"
#include "drivers/proccard/proccard_prices_form.h"
#include "drivers/proccard/proccard_windows.h"
#include "devices/terminals/simulators/petrol_simulator.h"
#include "drivers/proccard/ui/proccard_windows_ui.h"
#include "platform/os/registry.h"
#include "platform/os/serial_port.h"
#include "platform/os/tests/test_folder.h"

namespace proccard {
namespace {

const char* const kTables =
    "<ProccardDrvCfg><CreditTables><Table id=\"1\"><Record volume=\"10\" discount=\"5\"/>"
    "<Record volume=\"20\" discount=\"7\"/></Table></CreditTables>"
    "<Products><Record Code=\"95\" tableID=\"1\"/></Products></ProccardDrvCfg>";

TEST(ProccardWindows, CreditDialogShowsTheRowsAndConfirmsTheChoice)
{
    TProccardDriverRemoteConfig config("ProccardDrvCfg");
    config.LoadFromText(kTables);
    for (bool ok : {true, false}) {
        TCreditDialog dialog;
        dialog.SetConfig(&config);
        dialog.SetRudProducts({{95, "ДТ", 500000}});
        TCreditDialogWindow window(dialog);
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Кредитование карты"));
        ASSERT_EQ(window.ProductsGrid()->rowCount(), 1);
        EXPECT_EQ(window.ProductsGrid()->item(0, 0)->text(), QStringLiteral("ДТ"));
        ASSERT_EQ(window.RecordsGrid()->rowCount(), 2);
        EXPECT_EQ(window.RecordsGrid()->item(0, 2)->text(), QStringLiteral("475,00"));
        EXPECT_EQ(window.ProductLabel()->text(), QStringLiteral("НП: ДТ"));
        window.RecordsGrid()->setCurrentCell(1, 0);
        EXPECT_EQ(window.VolumeLabel()->text(), QStringLiteral("Количество: 20,00л"));
        EXPECT_EQ(window.DiscountLabel()->text(), QStringLiteral("Скидка: 7,00%"));
        EXPECT_EQ(window.OkButton()->text(), QStringLiteral("КРЕДИТОВАТЬ КАРТУ"));
        window.show();
        (ok ? window.OkButton() : window.CancelButton())->click();
        EXPECT_EQ(window.result(), ok ? QDialog::Accepted : QDialog::Rejected);
        if (ok) {
            EXPECT_DOUBLE_EQ(dialog.Choice().volume, 20);
        }
    }
}

TEST(ProccardWindows, PricesFormClosesOnlyWithEveryPriceGiven)
{
    const std::string dir = os::testing::FreshTestFolder("proccard_prices_window");
    os::SetRegistryFolders(dir + "/user", dir + "/machine");
    TProccardPricesForm form(3);
    form.AddPurse(95, "ДТ", 1, "ДТ терм.", 1, 524000);
    form.AddPurse(92, "АИ-92", 2, "92 терм.", 2, 480000);
    TPricesFormWindow window(form);
    QStringList errors;
    window.errorBox = [&errors](const QString& caption, const QString& text) {
        EXPECT_EQ(caption, QStringLiteral("Ошибка"));
        errors << text;
    };
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Установка цен в терминале"));
    window.show();
    EXPECT_EQ(window.Grid()->currentRow(), 0);
    EXPECT_EQ(window.Grid()->currentColumn(), 3);
    EXPECT_EQ(window.Grid()->item(0, 1)->text(), QStringLiteral("52,40"));
    window.Grid()->item(0, 3)->setText("51,90");
    window.OkButton()->click();
    EXPECT_EQ(errors, QStringList{QStringLiteral("Не задана цена терминала для АИ-92")});
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.Grid()->currentRow(), 1);
    window.reject();
    EXPECT_TRUE(window.isVisible()) << "no way out but OK";
    window.Grid()->item(1, 3)->setText("47,50");
    window.OkButton()->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);
    form.First();
    EXPECT_EQ(form.ProccardProdPrice(), 519000);
    os::SetRegistryFolders("", "");
}

struct ConfigWindow {
    TDm dm{{{95, "ДТ"}}};
    TConfigForm form{dm};
    std::unique_ptr<TConfigFormWindow> window;
    QStringList errors, warnings, infos;
    explicit ConfigWindow(const std::string& ini)
    {
        dm.SetCurrentTerm(5);
        dm.LoadFromIni(core::TIniSections::ParseUtf8(ini));
        window = std::make_unique<TConfigFormWindow>(form, "Конфигурация терминала Т1");
        window->errorBox = [this](const QString&, const QString& t) { errors << t; };
        window->warningBox = [this](const QString&, const QString& t) { warnings << t; };
        window->infoBox = [this](const QString&, const QString& t) { infos << t; };
        window->confirm = [](const std::string&, const std::string&) { return true; };
    }
};

TEST(ProccardWindows, ConfigurationDialogEditsTheDataModule)
{
    ConfigWindow w("[term_5]\nComNumber=2\nChannelNumber=0\nParity=0\nStopBits=2\nShareProducts=1\n"
                   "AddParams=rc;norwc;ps;nps\n[products_ex]\n1=95,1,1,\"ДТ\",0,0,0,0,0,0\n");
    TConfigFormWindow& win = *w.window;
    EXPECT_EQ(win.windowTitle(), QStringLiteral("Конфигурация терминала Т1"));
    EXPECT_EQ(win.Pages()->count(), 5);
    EXPECT_EQ(win.Combo("ComOrIpCombo")->currentText(), QStringLiteral("COM3"));
    EXPECT_EQ(win.Combo("cbxParity")->currentText(), QStringLiteral("NO"));
    EXPECT_EQ(win.Combo("cbxStopBits")->currentText(), QStringLiteral("1.5"));
    EXPECT_FALSE(win.Control("pnComParams")->isEnabled());
    EXPECT_TRUE(win.Box("cbRefund")->isChecked());
    EXPECT_FALSE(win.Box("cbRefundWithoutCard")->isChecked());
    EXPECT_FALSE(win.Box("cbPriceSetting")->isChecked());
    EXPECT_FALSE(win.Box("chkAllowManualPrices")->isEnabled());
    EXPECT_TRUE(win.PurseGrid()->isColumnHidden(2));
    win.show();
    EXPECT_TRUE(w.warnings.isEmpty()) << "showing warns of nothing";
    win.Box("cbPriceSetting")->click();
    EXPECT_EQ(w.warnings, QStringList{QString::fromStdString(TConfigForm::kPriceSettingWarning)});
    EXPECT_TRUE(win.Box("chkAllowManualPrices")->isEnabled());
    win.Box("chkDifferentLnrPurses")->click();
    EXPECT_FALSE(win.PurseGrid()->isColumnHidden(2));
    win.Combo("cbxParity")->setCurrentText("MAYBE");
    win.Button("btOk")->click();
    EXPECT_EQ(w.errors, QStringList{QStringLiteral("Неправильное значение поля \"Четность\"")});
    EXPECT_TRUE(win.isVisible());
    win.Combo("cbxParity")->setCurrentText("ODD");
    win.PurseGrid()->item(0, 3)->setText("");  // the purse number emptied
    w.errors.clear();
    win.Button("btOk")->click();
    EXPECT_EQ(w.errors, QStringList{QStringLiteral("Не задан № кошелька")});
    EXPECT_EQ(win.Pages()->currentIndex(), 1);
    EXPECT_EQ(win.PurseGrid()->currentColumn(), 3);
    win.PurseGrid()->item(0, 3)->setText("4");
    win.Button("btOk")->click();
    EXPECT_FALSE(win.isVisible());
    EXPECT_EQ(win.result(), QDialog::Accepted);
    EXPECT_EQ(w.dm.Config().parity, 3);
    EXPECT_EQ(w.dm.Config().stopBits, 2);
    EXPECT_EQ(w.dm.Config().addParams, "rc;norwc;ps;dlp");
    EXPECT_EQ(w.dm.Products()[0].proccardPurse, 4);
}

TEST(ProccardWindows, ConfigurationDialogTestsTheConnection)
{
    sim::TPetrolSimulator terminal;
    os::SetComPortDevicePath(40, terminal.SlavePath());
    terminal.Start();
    ConfigWindow w("[term_5]\nComNumber=39\nChannelNumber=0\nBaudRate=9600\nDataBits=7\nParity=4\nStopBits=0\n");
    w.window->Button("btConnectionTest")->click();
    EXPECT_EQ(w.infos, QStringList{QStringLiteral("Соединение с устройством прошло успешно.\r\nИнформация об устройстве:\r\n"
                                                  "Версия протокола: PP-1.7\r\nИдентификатор: SIM0001")});
    w.window->Button("btSetDateTime")->click();
    EXPECT_EQ(w.infos.size(), 2);
    EXPECT_EQ(w.infos.back(), QStringLiteral("Время в темринале успешно установлено"));
    terminal.Stop();
    os::SetComPortDevicePath(40, "");
    w.window->Combo("ComOrIpCombo")->setCurrentText("");
    w.dm.Config().comOrIp.clear();
    w.window->Button("btConnectionTest")->click();
    EXPECT_EQ(w.errors, QStringList{QStringLiteral("Не задан СОМ-порт или IP-адрес")});
}

TEST(ProccardWindows, RegisteredWindowsAnswerCancelledOffTheMainThread)
{
    InstallProccardWindows();
    TCreditDialog dialog;
    TProccardPricesForm form(1);
    bool credit = true, prices = true;
    std::thread worker([&] {
        credit = ShowCreditWindow(dialog);
        prices = ShowPricesWindow(form);
    });
    worker.join();
    EXPECT_FALSE(credit);
    EXPECT_FALSE(prices);
    // On the main thread the credit window opens; it is cancelled here.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TCreditDialogWindow*>(w)) d->CancelButton()->click();
    });
    EXPECT_FALSE(ShowCreditWindow(dialog));
    RemoveProccardWindows();
}

}  // namespace
}  // namespace proccard
