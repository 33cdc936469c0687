// The touch menu panel over a real menu bar: what the cells show, going in
// and back out with "..", a command run after the tap once the panel has
// gone, and the 600 s check.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include "platform/ui/touch_button.h"
#include "station/ui/touch_menu_panel.h"

namespace station::ui {
namespace {

TEST(TouchMenuPanel, WalksTheMenuAndRunsACommandAfterTheTap)
{
    QMenuBar bar;
    QMenu* file = bar.addMenu("&Файл");
    QAction* open = file->addAction("&Открыть");
    file->addSeparator();
    file->addAction("Скрытый")->setVisible(false);
    file->addAction("Недоступный")->setEnabled(false);
    QMenu* shift = bar.addMenu("С&мена");
    QMenu* reports = shift->addMenu("Отчёты");
    QAction* x = reports->addAction("X-отчёт");
    bar.addMenu("Пустое");  // a menu without items is a command

    int opened = 0, xReports = 0;
    QObject::connect(open, &QAction::triggered, [&] { ++opened; });
    QObject::connect(x, &QAction::triggered, [&] { ++xReports; });

    TMenuPanel panel;
    panel.resize(600, 300);
    panel.SetMenu(bar.actions());
    panel.Open(1000);
    EXPECT_EQ(panel.Captions(), (std::vector<std::string>{"Файл", "Смена", "Пустое"}));

    panel.CellClicked(1);
    EXPECT_EQ(panel.Captions(), (std::vector<std::string>{"..", "Отчёты"}));
    panel.CellClicked(1);
    EXPECT_EQ(panel.Captions(), (std::vector<std::string>{"..", "X-отчёт"}));
    panel.CellClicked(0);
    EXPECT_EQ(panel.Captions(), (std::vector<std::string>{"..", "Отчёты"})) << "back to the parent";
    panel.CellClicked(0);
    panel.CellClicked(0);
    EXPECT_EQ(panel.Captions(), (std::vector<std::string>{"..", "Открыть"}))
        << "separator, hidden and disabled left out";

    panel.CellClicked(1);
    EXPECT_FALSE(panel.isVisible()) << "the panel goes";
    EXPECT_EQ(opened, 0) << "the command waits until the tap is handled";
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, 1);

    // The check: an emptied list starts again at the top level; a hidden or
    // old panel is closed.
    panel.Open(2000);
    EXPECT_TRUE(panel.Check(2600));
    EXPECT_FALSE(panel.Check(2601)) << "older than 600 s";
    panel.CellClicked(0);  // "Файл"
    panel.CellClicked(1);  // "Открыть", a command
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel.Check(2010)) << "hidden";
    EXPECT_EQ(opened, 2);
}

}  // namespace
}  // namespace station::ui
