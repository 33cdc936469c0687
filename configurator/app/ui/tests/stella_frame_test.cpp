// The pylon frame offscreen, as the devices page holds it: the modules of
// the two texts in its grid, edits back into the texts, the addresses of
// all modules set on the simulated line with the types the modules
// answered, and the show-UID button holding the other actions until it is
// released.
#include "configurator/app/ui/stella_frame.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "configurator/app/tests/config_test_support.h"
#include "devices/station/prices/price_line_simulator.h"
#include "platform/os/tests/com_table.h"

namespace configurator {
namespace {

TEST(StellaFrame, ModulesProgrammedOnTheLine)
{
    devices::TPriceLineSimulator line;
    os::testing::ComTable table("stella_frame", 53, line.SlavePath());
    line.AddUnit(513, 2);
    line.AddUnit(514, 1);
    testing::ScriptedDialogs dialogs;
    QWidget sheet;
    std::unique_ptr<IPylonFrame> link = MakeStellaFrame(&sheet);
    auto* frame = qobject_cast<TStellaFrame*>(link->Widget());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->parentWidget(), &sheet);
    frame->Logic().Timing.gapMs = 0;
    frame->Logic().Timing.retryPauseMs = 0;
    frame->Logic().Timing.showUidPauseMs = 0;
    frame->Logic().Timing.firstByteMs = 300;
    frame->Logic().Timing.nextByteMs = 200;

    // Without the page's port the batch stops before anything is sent.
    link->LoadFuels({{92, "АИ-92"}, {95, "АИ-95"}});
    link->SetParams("u1:513;a1:3;f1:95;t1:2;u2:514;a2:4", "");
    frame->SetAllAddressesButton()->click();
    EXPECT_TRUE(dialogs.Shown(kStellaNoPort));
    EXPECT_TRUE(line.Frames().empty());

    link->PortText = [] { return std::string("54"); };
    link->Channel = [] { return 0; };
    QTableWidget* grid = frame->Grid();
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->horizontalHeaderItem(scPDM)->text().toStdString(), "Корр. ярк. %");
    auto* fuel = qobject_cast<QComboBox*>(grid->cellWidget(0, scFuelName));
    ASSERT_NE(fuel, nullptr);
    EXPECT_EQ(fuel->currentText().toStdString(), "АИ-95");
    auto* type = qobject_cast<QComboBox*>(grid->cellWidget(1, scUnitName));
    ASSERT_NE(type, nullptr);
    EXPECT_TRUE(type->currentText().isEmpty());

    frame->SetAllAddressesButton()->click();
    EXPECT_EQ(type->currentText().toStdString(), "Часы");
    EXPECT_EQ(line.UnitAddress(514), 4);

    // Edits reach the texts.
    fuel->setCurrentText("АИ-92");
    grid->item(0, scPDM)->setText("-4");
    grid->item(0, scEkto)->setCheckState(Qt::Checked);
    std::string units, control;
    link->GetParams(units, control);
    EXPECT_EQ(units, "u1:513;a1:3;t1:2;f1:92;e1;ist1:1;u2:514;a2:4;t2:1");
    EXPECT_EQ(control, "bc1:-4;iss1:1");

    // While the modules show their UIDs nothing else runs.
    frame->ShowUidButton()->click();
    ASSERT_TRUE(frame->ShowingUid());
    EXPECT_EQ(frame->ShowUidButton()->text().toStdString(), "Остановить вывод UID");
    EXPECT_FALSE(frame->SetTimeButton()->isEnabled());
    EXPECT_FALSE(frame->ReadBrightnessButton()->isEnabled());
    for (int i = 0; i < 1000; ++i) {
        bool seen = false;
        for (const auto& f : line.Frames())
            seen = seen || f.command == devices::kStellaShowUid;
        if (seen)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The page leaving the sheet releases the button.
    link->StopShowUid();
    EXPECT_FALSE(frame->ShowingUid());
    EXPECT_FALSE(frame->ShowUidButton()->isChecked());
    EXPECT_EQ(frame->ShowUidButton()->text().toStdString(), "Начать вывод UID");
    EXPECT_TRUE(frame->SetTimeButton()->isEnabled());
    bool broadcast = false;
    for (const auto& f : line.Frames())
        broadcast = broadcast || (f.command == devices::kStellaShowUid && f.address == devices::kStellaBroadcast);
    EXPECT_TRUE(broadcast);

    // Brightness read into the grid.
    line.SetBrightness(0x02, 0xFF);
    frame->ReadBrightnessButton()->click();
    EXPECT_EQ(grid->item(1, scBrightness)->text().toStdString(), "100");
    EXPECT_EQ(grid->item(1, scPDM)->text().toStdString(), "2");
    EXPECT_TRUE(grid->isEnabled());
}

}  // namespace
}  // namespace configurator
