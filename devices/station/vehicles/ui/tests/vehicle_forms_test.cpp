// The vehicle identification windows' wiring, offscreen: the setup dialog
// keeps an error and saves, the diagnostics dialog runs an action and
// restores the log hook, the emulation window presents and removes a row.
#include "devices/station/vehicles/ui/vehicle_forms.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include "devices/station/vehicles/vid_setup_registry.h"
#include "devices/station/vehicles/vsu_server_simulator.h"
#include "platform/os/tests/test_folder.h"

namespace devices {
namespace {

TEST(VehicleForms, SetupDialogErrorThenSave)
{
    TCtrSetupForm form("ip:10.0.0.7;port:3010");
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Конфигурация драйвера VSU"));
    EXPECT_TRUE(form.ByAddress()->isChecked());
    EXPECT_EQ(form.AddressEdit()->text(), QStringLiteral("10.0.0.7"));
    form.ByName()->setChecked(true);
    form.NameEdit()->clear();
    form.SaveButton()->click();
    EXPECT_EQ(form.ErrorText(), QStringLiteral("Не задано имя компьютера"));
    EXPECT_EQ(form.result(), 0);
    form.NameEdit()->setText(QStringLiteral("azs-server"));
    form.SaveButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.Params(), "ip:azs-server;port:3010");
}

// The configurator's driver parameters button looks the set-up up by the
// driver type: the installed windows give type 2 its dialog, which edits
// the parameter text and leaves the second text alone.
TEST(VehicleForms, TheInstalledWindowsGiveTheConfiguratorTheCtrSetup)
{
    InstallVehicleWindows();
    TVidSetupProc setup;
    ASSERT_TRUE(FindSetupProc(2, setup));
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TCtrSetupForm*>(w); form && form->isVisible()) {
                form->ByName()->setChecked(true);
                form->NameEdit()->setText(QStringLiteral("azs-server"));
                form->SaveButton()->click();
            }
    });
    TVidProductList products;
    products.Add(92, "АИ-92");
    std::string params = "ip:10.0.0.7;port:3010", second = "clients";
    EXPECT_TRUE(setup(products, 0, params, second));
    EXPECT_EQ(params, "ip:azs-server;port:3010");
    EXPECT_EQ(second, "clients");
}

TEST(VehicleForms, DiagnosticsDialogRunsAnActionAndRestoresTheLog)
{
    TVsuServerSimulator server;
    const int level = core::GetLogLevel();
    int outside = 0;
    auto previous = core::SetOnLogLine([&outside](const std::string&) { ++outside; });
    {
        TCtrDiagForm form("port:" + std::to_string(server.Port()));
        EXPECT_EQ(form.HostEdit()->text(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(form.LevelBox()->count(), 5);
        EXPECT_FALSE(form.DisconnectButton()->isEnabled());
        form.LevelBox()->setCurrentIndex(3);
        EXPECT_EQ(core::GetLogLevel(), 3);
        form.VersionButton()->click();
        QApplication::processEvents();
        EXPECT_TRUE(form.Memo()->toPlainText().contains(QStringLiteral("Версия: 1.12")));
        // The exchange's own log lines reached the memo through the queue.
        EXPECT_TRUE(form.Memo()->toPlainText().contains(QStringLiteral(">> 20 00")));
        EXPECT_TRUE(form.DisconnectButton()->isEnabled());
        form.DisconnectButton()->click();
        EXPECT_FALSE(form.DisconnectButton()->isEnabled());
    }
    EXPECT_EQ(core::GetLogLevel(), level);
    core::SetLogLevel(2);
    core::Log(2, "T", "after");
    EXPECT_EQ(outside, 1);
    core::SetOnLogLine(previous);
    core::SetLogLevel(level);
}

TEST(VehicleForms, DemoWindowPresentsAndRemoves)
{
    const std::string folder = os::testing::FreshTestFolder("demo_vid_form");
    TDemoVidTable table(folder);
    std::vector<std::pair<std::int32_t, bool>> calls;
    table.SetCallback([&calls](std::int32_t id, bool present, std::int32_t, std::int32_t) {
        calls.push_back({id, present});
    });
    table.AddRow(5, 1, 1);
    table.AddRow(6, 2, 1);
    TVidDemoForm form(table);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Демо-считыватель ИТС"));
    EXPECT_FALSE(form.close());  // the tester cannot close it
    ASSERT_EQ(form.Grid()->rowCount(), 2);
    form.Grid()->setCurrentCell(1, 0);
    EXPECT_TRUE(form.PresentButton()->isEnabled());
    EXPECT_FALSE(form.RemoveButton()->isEnabled());
    form.PresentButton()->click();
    EXPECT_EQ(form.Grid()->item(1, 3)->text(), QStringLiteral("*"));
    EXPECT_FALSE(form.PresentButton()->isEnabled());
    form.RemoveButton()->click();
    EXPECT_EQ(form.Grid()->item(1, 3)->text(), QString());
    EXPECT_EQ(calls, (std::vector<std::pair<std::int32_t, bool>>{{5, false}, {6, false}, {6, true}, {6, false}}));
}

}  // namespace
}  // namespace devices
