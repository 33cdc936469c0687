// The card terminals' submenu: none, one and two terminals, the closed
// shift, separators, and the credit and refusal checks.
#include <gtest/gtest.h>

#include "station/app/card_terminal_menu.h"

namespace {

using namespace station;

TCardTerminalInfo Full(std::int32_t code, const std::string& name)
{
    TCardTerminalInfo t;
    t.code = code;
    t.name = name;
    t.cardInfo = t.fuelPurseCredit = t.moneyPurseCredit = t.cardNumber = t.fuelRefund = t.refundWithoutCard = true;
    t.pendingOperations = t.manualRefund = t.openShift = t.closeShift = t.collection = t.prices = true;
    t.terminalInfo = t.service = true;
    return t;
}

std::vector<std::string> Captions(const std::vector<TCardMenuItem>& items)
{
    std::vector<std::string> out;
    for (const TCardMenuItem& i : items)
        out.push_back(i.caption);
    return out;
}

TEST(CardTerminalMenu, Terminals)
{
    TCardMenuFacts open;
    open.shiftOpen = true;
    open.products = {{"АИ-92", 1}, {"ДТ", 3}};

    const TCardMenu none = BuildCardTerminalMenu({}, open);
    EXPECT_FALSE(none.visible);
    EXPECT_EQ(CardTerminalMenu().Terminals().size(), 0u) << "no manager: no terminals";

    const TCardMenu one = BuildCardTerminalMenu({Full(12, "ПОС-1")}, open);
    EXPECT_TRUE(one.visible);
    EXPECT_EQ(one.caption, "Терминал ПОС-1");
    EXPECT_EQ(one.tag, 12);
    EXPECT_EQ(Captions(one.items),
              (std::vector<std::string>{"Информация о карте", "-", "Кредитование топливного кошелька",
                                        "Кредитование денежного кошелька", "Возврат на карту",
                                        "Учётный возврат (без карты)", "-", "Отложенные операции по платежным картам",
                                        "Возврат на карту (ручной)", "-", "Открыть смену", "Закрыть смену",
                                        "Инкассировать", "-", "Установка цен", "-", "Информация об устройстве", "-",
                                        "Сервис"}));
    EXPECT_EQ(Captions(one.items[14].items), (std::vector<std::string>{"Все НП", "-", "АИ-92", "ДТ"}));

    const TCardMenu two = BuildCardTerminalMenu({Full(12, "ПОС-1"), Full(13, "ПОС-2")}, open);
    EXPECT_EQ(two.caption, "Терминалы");
    EXPECT_EQ(two.tag, -1);
    EXPECT_EQ(Captions(two.items), (std::vector<std::string>{"ПОС-1", "ПОС-2"}));

    // Shift closed: only the card and device information stay enabled.
    TCardMenuFacts closed = open;
    closed.shiftOpen = false;
    for (const TCardMenuItem& i : BuildCardTerminalMenu({Full(12, "ПОС-1")}, closed).items) {
        SCOPED_TRACE(i.caption);
        if (i.IsSeparator() || !i.items.empty())
            continue;
        EXPECT_EQ(i.enabled, i.tag == cardcmd::kCardInfo || i.tag == cardcmd::kDeviceInfo);
    }

    // Few capabilities: no doubled or trailing separators; a UID reader's
    // driver entries come last.
    TCardTerminalInfo uid;
    uid.code = 5;
    uid.name = "Считыватель";
    uid.terminalInfo = true;
    uid.readsUid = true;
    uid.fuelRefund = uid.cardNumber = uid.prices = true;  // refused for UID readers
    uid.driverEntries = {{"Записать ключ", 3}, {"Стереть ключ", 9}};
    const TCardMenu uidMenu = BuildCardTerminalMenu({uid}, closed);
    EXPECT_EQ(Captions(uidMenu.items),
              (std::vector<std::string>{"Информация об устройстве", "-", "Записать ключ", "Стереть ключ"}));
    // A driver item carries its position and code, and is enabled whatever
    // the shift.
    ASSERT_EQ(uidMenu.items.size(), 4u);
    EXPECT_FALSE(uidMenu.items[0].IsDriverEntry());
    EXPECT_EQ(uidMenu.items[2].entryIndex, 0);
    EXPECT_EQ(uidMenu.items[2].tag, 3);
    EXPECT_EQ(uidMenu.items[3].entryIndex, 1);
    EXPECT_EQ(uidMenu.items[3].tag, 9);
    EXPECT_TRUE(uidMenu.items[2].enabled && uidMenu.items[3].enabled);
    // Credits are off with cash payments disabled.
    TCardMenuFacts noCash = open;
    noCash.DisableCashPayments = true;
    for (const TCardMenuItem& i : BuildCardTerminalMenu({Full(12, "ПОС-1")}, noCash).items)
        EXPECT_NE(i.tag, cardcmd::kFuelPurseCredit) << i.caption;
}

TEST(CardTerminalMenu, Checks)
{
    struct Row {
        const char* name;
        std::int64_t raw;
        bool goOn;
        bool error;
    } credits[] = {
        {"zero does nothing", 0, false, false},
        {"negative refused", -10000, false, true},
        {"positive", 1500000, true, false},
    };
    for (const Row& r : credits) {
        SCOPED_TRACE(r.name);
        std::string error;
        EXPECT_EQ(CheckCreditAmount(rtl::Currency::FromRaw(r.raw), error), r.goOn);
        EXPECT_EQ(error.empty(), !r.error);
    }
    EXPECT_EQ(CardCommandRefusal(cardcmd::kRefundToCard, false), "Нельзя выполнить возврат при закрытой смене");
    EXPECT_EQ(CardCommandRefusal(cardcmd::kService, false), "Смена не открыта!");
    EXPECT_EQ(CardCommandRefusal(cardcmd::kCloseShift, false), "");
    EXPECT_EQ(CardCommandRefusal(cardcmd::kRefundToCard, true), "");
}

}  // namespace
