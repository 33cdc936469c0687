// The main menu offscreen: only registered, shown items appear, in their
// submenu; a click runs the command; shortcut-only items sit on the window.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/exceptions.h"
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

// The submenus of a build go with the next one, and the keys of their items
// with them: only the items on the bar answer a key. They had stayed
// alive, and the bar's overflow menu still reached an item taken off it.
TEST(MainMenuBar, ARebuildLeavesNoOldItemsBehind)
{
    TMenuRegistry registry;
    QWidget window;
    registry.Register({"X-&Отчет", "&ККМ", "X-&Отчет", "Ctrl+A", false, [] {}});
    registry.Register({"miExit", "&АЗС", "Выйти из программы", "Alt+F4", false, [] {}});
    station::ui::TMainMenuBar bar(registry, &window);
    bar.setParent(&window);
    auto itemsWithKey = [&window](const char* key) {
        int n = 0;
        for (QAction* a : window.findChildren<QAction*>())
            n += a->shortcut() == QKeySequence(key);
        return n;
    };
    for (int i = 0; i < 5; ++i) registry.SetCaption("miExit", "Выход " + std::to_string(i));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(itemsWithKey("Ctrl+A"), 1) << "five builds, one item";
    EXPECT_TRUE(bar.AnswersKey(QKeySequence("Ctrl+A")));
    registry.Unregister("X-&Отчет");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(itemsWithKey("Ctrl+A"), 0);
    EXPECT_FALSE(bar.AnswersKey(QKeySequence("Ctrl+A")));
    EXPECT_TRUE(bar.AnswersKey(QKeySequence("Alt+F4")));
    registry.SetEnabled("miExit", false);
    EXPECT_FALSE(bar.AnswersKey(QKeySequence("Alt+F4"))) << "an item that is off answers no key";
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

// What a command lets escape ends at the program's top-level handler: the
// refusal that said its own word ("Смены должны быть закрыты на всех
// дополнительных местах.", "Неправильная сумма: 0,00 р.") ends with the
// silent abort and no second box; any other error is shown once.
TEST(MainMenuBar, ACommandThatRaises)
{
    struct Boxes final : core::IDialogService {
        std::vector<std::string> shown;
        int ShowMessage(const core::TMessageDialogRequest& r) override
        {
            shown.push_back(r.caption + " / " + r.message);
            return r.defaultIndex + 1;
        }
        bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
        bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    };
    const struct {
        const char* name;
        std::function<void()> raise;
        std::vector<std::string> shown;
    } cases[] = {
        {"the refusal's silent abort",
         [] { core::ErrAbort("Смены должны быть закрыты на всех дополнительных местах", "Ошибка"); },
         {"Ошибка / Смены должны быть закрыты на всех дополнительных местах."}},
        {"a bare silent abort", [] { throw rtl::EAbort(); }, {}},
        {"another error", [] { throw rtl::Exception("Нет связи с ККМ"); }, {"Ошибка / Нет связи с ККМ."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Boxes boxes;
        core::IDialogService* previous = core::SetDialogService(&boxes);
        TMenuRegistry registry;
        QWidget window;
        registry.Register({"miCloseRelay", "&АЗС", "Закрыть смену", "Ctrl+Y", false, c.raise});
        registry.Register({"miCashIn", "<Дополнительно>", "Внесение денег", "Ctrl+D", true, c.raise});
        station::ui::TMainMenuBar bar(registry, &window);
        for (const char* id : {"miCloseRelay", "miCashIn"}) {
            SCOPED_TRACE(id);
            boxes.shown.clear();
            ASSERT_NE(bar.ActionOf(id), nullptr);
            bar.ActionOf(id)->trigger();
            EXPECT_EQ(boxes.shown, c.shown);
        }
        core::SetDialogService(previous);
    }
}

}  // namespace
