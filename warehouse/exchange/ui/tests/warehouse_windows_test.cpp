// The warehouse windows offscreen, over the rights tables on a station-style
// SQLite store (the statements are the same): the login window logs a user
// in and refuses a wrong password with its box, and the network window
// shows the handler's lines and its wait message.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "core/base/runtime/message_dialogs.h"
#include "data/shop/shop_storage.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/registry.h"
#include "platform/os/tests/test_folder.h"
#include "warehouse/exchange/access_rights.h"
#include "warehouse/exchange/ui/login_form.h"
#include "warehouse/exchange/ui/network_handler_form.h"

namespace warehouse {
namespace {

TEST(WarehouseWindows, LoginWindowLogsInAndRefuses)
{
    const std::string folder = os::testing::FreshTestFolder("warehouse_login");
    db::TSqliteDeskConnection connection(folder + "/trade.db3");
    data::TDeskShopStorageAdapter adapter(connection);
    TAccessManager manager(adapter);
    manager.SetRootAccessObject(MakeNiRtAccessObjectTree());
    manager.CheckDBStructure();
    manager.CheckDBData();
    ASSERT_TRUE(manager.LoadAccessData());
    TAccessSubject keeper(manager);
    keeper.name = "Кладовщик";
    manager.AddUser(keeper);
    keeper.SavePassword("Сезам-42");

    const std::string key = "Software\\Nirtek Systems\\WarehouseLoginTest";
    {
        os::TRegistry reg;
        reg.DeleteKey(key);
    }
    TLoginLogic logic(manager, "Нирт Склад", key, "1.0");
    TLoginForm form(logic);
    EXPECT_EQ(form.windowTitle().toStdString(), "Нирт Склад 1.0");
    EXPECT_EQ(form.EnterButton()->text().toStdString(), "Вход");
    EXPECT_EQ(form.CancelButton()->text().toStdString(), "Отмена");
    form.show();
    ASSERT_EQ(form.Users()->count(), 2);
    EXPECT_EQ(form.Users()->currentText().toStdString(), "Администратор");

    // A wrong password: the error box (automatic mode answers it) and the
    // window stays.
    form.Users()->setEditText("Кладовщик");
    form.Password()->setText("нет");
    form.EnterButton()->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(logic.ErrorText(), kLoginFailedText);
    EXPECT_EQ(manager.CurrentUser(), nullptr);
    // Enter in the password box presses "Вход".
    form.Password()->setText("Сезам-42");
    QTest::keyClick(form.Password(), Qt::Key_Return);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    ASSERT_NE(manager.CurrentUser(), nullptr);
    EXPECT_EQ(manager.CurrentUser()->name, "Кладовщик");
}

TEST(WarehouseWindows, NetworkWindow)
{
    TNetworkHandler handler([](int& h, int& m, int& s, int& ms) { h = 1, m = 2, s = 3, ms = 4; });
    TNetworkHandlerForm form(handler);
    EXPECT_EQ(form.windowTitle().toStdString(), "Сеть");
    handler.ServerConnected();
    EXPECT_EQ(form.LogMemo()->toPlainText().toStdString(), "1:02:03.004 Клиент подключен к главному компьютеру");
    handler.LockWorkstation("Переоценка");
    ASSERT_NE(form.WaitMessage(), nullptr);
    EXPECT_TRUE(form.WaitMessage()->isVisible());
    handler.UnlockWorkstation();
    EXPECT_EQ(form.WaitMessage(), nullptr);
    // Closing hides the window while the program goes on.
    form.show();
    form.close();
    EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace warehouse
