// The main menu offscreen: only registered, shown items appear, in their
// submenu; a click runs the command; shortcut-only items sit on the window.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QWidget>

#include "station/ui/main_menu_bar.h"

namespace {

using namespace station;

TEST(MainMenuBar, ItemsFromTheRegistry)
{
    TMenuRegistry registry;
    QWidget window;
    int exits = 0, logs = 0;
    registry.Register({"miExit", "&АЗС", "Выйти из программы", "Alt+F4", false, [&] { ++exits; }});
    registry.Register({"hidden", "&АЗС", "Скрытый", "", false, [] {}});
    registry.SetShown("hidden", false);
    registry.SetShown("&Цены", true);  // wanted, but nobody registered it
    registry.Register({"ShowLogForm", "<Дополнительно>", "Show log form", "Ctrl+Alt+L", true, [&] { ++logs; }});
    station::ui::TMainMenuBar bar(registry, &window);
    bar.setParent(&window);

    ASSERT_NE(bar.ActionOf("miExit"), nullptr);
    EXPECT_EQ(bar.ActionOf("hidden"), nullptr);
    EXPECT_EQ(bar.ActionOf("&Цены"), nullptr);
    EXPECT_EQ(bar.actions().size(), 1) << "only the submenu with a shown item";
    bar.ActionOf("miExit")->trigger();
    EXPECT_EQ(exits, 1);
    ASSERT_NE(bar.ActionOf("ShowLogForm"), nullptr);
    bar.ActionOf("ShowLogForm")->trigger();
    EXPECT_EQ(logs, 1);

    // A caption change rebuilds the menu.
    registry.SetCaption("miExit", "Выход");
    EXPECT_EQ(bar.ActionOf("miExit")->text(), "Выход");
}

TEST(MainMenuBar, ASubmenuDecidesItsItemsAsItOpens)
{
    station::TMenuRegistry registry;
    registry.Register({"card:3:41", "Картридер&ы", "Отложенные операции", "", false, [] {}});
    bool pending = false;
    registry.SetOpenHandler("Картридер&ы", [&] { registry.SetEnabled("card:3:41", pending); });
    QWidget host;
    station::ui::TMainMenuBar bar(registry, &host);
    QAction* item = bar.ActionOf("card:3:41");
    ASSERT_NE(item, nullptr);
    QMenu* submenu = qobject_cast<QMenu*>(item->parent());
    ASSERT_NE(submenu, nullptr);
    for (bool value : {false, true}) {
        pending = value;
        emit submenu->aboutToShow();
        EXPECT_EQ(bar.ActionOf("card:3:41"), item) << "read in place, not rebuilt";
        EXPECT_EQ(item->isEnabled(), value);
    }
    registry.SetOpenHandler("Картридер&ы", nullptr);
}

}  // namespace
