// The level meter emulator window's wiring: it opens with the first driver,
// shows the rows, the mode menu and the editors reach the readings, the
// operator cannot close it, and a driver's Close does.
#include "devices/station/tanks/ui/string_data_form.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include "devices/station/tanks/level_meter_emulator.h"

namespace devices {
namespace {

TEST(StringDataFormTest, Wiring)
{
    InstallLevelMeterEmulatorWindow();
    TStrEmuDriver driver;
    QPointer<TStringDataForm> form;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QStringLiteral("Демо Уровнемер")) form = static_cast<TStringDataForm*>(w);
    ASSERT_FALSE(form.isNull());
    EXPECT_EQ(form->Timer()->interval(), 2000);
    LmChannelData data;
    driver.ReadChannel(1, data);
    TLevelMeterEmulatorData::Shared()->Tick([] { return 0.5; });
    ASSERT_EQ(form->Grid()->model()->rowCount(), 1);
    EXPECT_EQ(form->Grid()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Режим"));
    form->Grid()->selectRow(0);
    form->Editor("Density")->setText(QString());
    form->Editor("Level")->setText(QStringLiteral("1234"));
    form->PostEditors();
    data = LmChannelData{};
    driver.ReadChannel(1, data);
    EXPECT_EQ(data.Level, 1234);
    EXPECT_FALSE(data.Flags & lmfDensity);
    QAction* off = nullptr;
    for (QAction* a : form->ModeMenu()->actions())
        if (a->text() == QStringLiteral("выключен")) off = a;
    ASSERT_NE(off, nullptr);
    off->trigger();
    data = LmChannelData{};
    driver.ReadChannel(1, data);
    EXPECT_EQ(data.Flags, 0);
    EXPECT_FALSE(form->close()) << "the operator closed it";
    driver.Close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull()) << "a driver's Close frees the window";
    TLevelMeterEmulatorData::SetWindowFactory(nullptr);
}

}  // namespace
}  // namespace devices
