// The created-document notice: which print items it takes over, what its
// items run, and when the memo goes with the window's height.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "warehouse/editors/doc_created_notice.h"

namespace warehouse::editors {
namespace {

// Without a memo the window shrinks to the panel but never grows: the smaller of the two heights
// wins, so 240 and 120 give 120, while 100 and 150 give 100. With a memo the designed height
// stays. An empty text is what hides the memo.
TEST(DocCreatedNotice, TitleTextAndTheMemo)
{
    const struct {
        const char* name;
        std::string title, text;
        bool memo;
        int designed, panel, height;
    } cases[] = {
        {"two texts", "Документ создан.", "Накладная сохранена в файл 1.4", true, 240, 120, 240},
        {"title only", "Возврат поставщику успешно создан", "", false, 240, 120, 120},
        {"panel taller than the window", "Создан", "", false, 100, 150, 100},
        {"memo kept whatever the panel", "Создан", "x", true, 100, 150, 100},
    };
    for (const auto& c : cases) {
        TDocCreatedNotice n;
        n.SetCaption("Документ перемещения");
        n.ShowInfo(c.title, c.text);
        EXPECT_EQ(n.Caption(), "Документ перемещения") << c.name;
        EXPECT_EQ(n.Title(), c.title) << c.name;
        EXPECT_EQ(n.Text(), c.text) << c.name;
        EXPECT_EQ(n.MemoVisible(), c.memo) << c.name;
        EXPECT_EQ(n.WindowHeight(c.designed, c.panel), c.height) << c.name;
    }
}

TEST(DocCreatedNotice, OnlyVisibleItemsAreCopiedAndRunTheirOwnHandler)
{
    std::vector<std::string> ran;
    // The hidden second item is left out, which shifts the later ones: the waybill is third in the
    // menu but has index 1 in the notice. The item without a handler is still copied, and running
    // it just returns false.
    const std::vector<TNoticePrintItem> menu{
        {"Возврат поставщику (внутренний док.)", true, [&ran] { ran.push_back("internal"); }},
        {"ТОРГ-12", false, [&ran] { ran.push_back("torg12"); }},
        {"Накладная на возврат", true, [&ran] { ran.push_back("waybill"); }},
        {"Без обработчика", true, {}},
    };
    TDocCreatedNotice n;
    EXPECT_FALSE(n.PrintMenuPops()) << "nothing copied yet";
    n.CopyMenuItemsFrom(menu);
    ASSERT_EQ(n.PrintItems().size(), 3u);
    EXPECT_EQ(n.PrintItems()[0].caption, "Возврат поставщику (внутренний док.)");
    EXPECT_EQ(n.PrintItems()[1].caption, "Накладная на возврат");
    EXPECT_TRUE(n.PrintMenuPops());
    EXPECT_TRUE(n.RunPrintItem(1));
    EXPECT_TRUE(n.RunPrintItem(0));
    EXPECT_FALSE(n.RunPrintItem(2)) << "an item without a handler";
    EXPECT_FALSE(n.RunPrintItem(3)) << "past the end";
    EXPECT_EQ(ran, (std::vector<std::string>{"waybill", "internal"}));

    // The menu is a temporary, so the notice has to keep its own copies of the handlers. Index 3,
    // past the end a moment ago, now names the added item.
    n.CopyMenuItemsFrom({{"Счёт", true, [&ran] { ran.push_back("bill"); }}});
    ASSERT_EQ(n.PrintItems().size(), 4u) << "a second menu adds to the first";
    EXPECT_TRUE(n.RunPrintItem(3));
    EXPECT_EQ(ran.back(), "bill");
}

}  // namespace
}  // namespace warehouse::editors
