/*
 * Checks the table of receipt items, the editing of their check boxes and the way they are saved
 * in a terminal's parameter string. The bit number ties these together: it is the index into
 * ReceiptItems, the argument of SetItem and the position in the saved pcf word. TCheckParamsLogic
 * works directly on the caller's items, so Store sees the edits without a copying step, and Shown
 * has to be called before editing for Cancel to have a state to return to.
 */
#include "configurator/app/check_params_logic.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "configurator/app/mifare_reader_config.h"

namespace configurator {
namespace {

TEST(CheckParams, TheItemsByBitInTheirGroups)
{
    const struct {
        int bit;
        const char* group;
        const char* subHeading;
        const char* caption;
    } cases[] = {
        {0, "Объем заказа", "", "Объем"},
        {5, "Сумма заказа", "", "Итого"},
        {8, "Сумма кредита", "", "Итого пополнено"},
        {9, "Информация по карте", "Суточное ограничение продаж, руб:", "Величина"},
        {13, "Информация по карте", "Бонусы", "Прошл. месяц"},
        {15, "Информация по карте", "Бонусы", "Остаток"},
        {16, "Информация по кошельку", "", "Тип"},
        {19, "Информация по кошельку", "Суточный лимит", "Превышение"},
        {23, "Информация по кошельку", "Месячный лимит", "Остаток"},
        {24, "Информация по кошельку", "Дебетовый кошелек", "Остаток"},
        {25, "Информация по карте", "Бонусы", "К начислению/снятию"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bit);
        // The table is indexed by bit, so an entry inserted in the wrong place would shift the
        // ones after it; comparing item.bit catches that.
        const TReceiptItem& item = ReceiptItems()[static_cast<std::size_t>(c.bit)];
        EXPECT_EQ(item.bit, c.bit);
        EXPECT_STREQ(item.group, c.group);
        EXPECT_STREQ(item.subHeading, c.subHeading);
        EXPECT_STREQ(item.caption, c.caption);
    }
    // Every bit once in the shown order, and each group's items together.
    std::set<int> seen;
    // Holds the groups already left behind. When the group changes, the new one must not be among
    // them. Bit 25, for example, belongs to the card group and has to be shown before the wallet
    // items 16 to 24.
    std::set<std::string> closed;
    std::string group;
    for (int bit : ReceiptItemOrder()) {
        EXPECT_TRUE(seen.insert(bit).second) << bit;
        const std::string g = ReceiptItems()[static_cast<std::size_t>(bit)].group;
        if (g != group) {
            EXPECT_FALSE(closed.count(g)) << g << " is split";
            closed.insert(group);
            group = g;
        }
    }
    EXPECT_EQ(seen.size(), 26u);
    EXPECT_EQ(ReceiptItemOrder()[16], 25) << "after the other bonus items";
}

TEST(CheckParams, CancelReturnsToWhatWasShown)
{
    terminals::TTermOptions items{};
    items.fill(true);
    TCheckParamsLogic logic(items);
    // Made before Shown, this change is part of the snapshot. The two changes after it are what
    // Cancel undoes.
    logic.SetItem(3, false);
    logic.Shown();
    logic.SetItem(13, false);
    logic.SetItem(3, true);
    EXPECT_FALSE(items[13]) << "the boxes edit the items in place";
    logic.Cancel();
    EXPECT_TRUE(items[13]);
    EXPECT_FALSE(items[3]) << "back to the snapshot taken when shown";
}

// The receipt items travel in the terminal's parameter string: unchecking
// only "Прошл. месяц" writes pmb:0 and the word FFFFDFFF; an untouched
// string gets none of the receipt keys back.
TEST(CheckParams, TheItemsInTheTerminalsString)
{
    // The pcf word has one bit for each item, set while it is checked. Clearing bit 0 of FFFFFFFF
    // gives FFFFFFFE, and clearing bit 15, worth 8000 hex, gives FFFF7FFF. The baud and wct keys
    // are added even when nothing was edited.
    const struct {
        const char* name;
        const char* params;
        int uncheck;  // -1 none
        const char* stored;
    } cases[] = {
        {"no receipt keys", "drv:RFR;com:3", -1, "drv:RFR;com:3;baud:57600;wct:15"},
        {"previous month off", "drv:RFR;com:3", 13, "drv:RFR;com:3;baud:57600;wct:15;pmb:0;pcf:FFFFDFFF"},
        {"volume off", "drv:RFR;com:3", 0, "drv:RFR;com:3;baud:57600;wct:15;pcf:FFFFFFFE"},
        {"balance off", "drv:RFR;com:3", 15, "drv:RFR;com:3;baud:57600;wct:15;tb;pcf:FFFF7FFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMifareReaderConfig config;
        config.Load(c.params, true);
        // The logic is given the receipt items inside config, so unchecking a box changes what
        // Store writes.
        TCheckParamsLogic logic(config.options.receipt);
        for (int bit = 0; bit < terminals::kTermOptionCount; ++bit)
            EXPECT_TRUE(logic.Item(bit)) << "every item checked without the keys: " << bit;
        logic.Shown();
        if (c.uncheck >= 0)
            logic.SetItem(c.uncheck, false);
        std::string out;
        // Store returns an error text, and the string is worth comparing only if that text is
        // empty.
        ASSERT_EQ(config.Store(out), "");
        EXPECT_EQ(out, c.stored);
    }
}

}  // namespace
}  // namespace configurator
