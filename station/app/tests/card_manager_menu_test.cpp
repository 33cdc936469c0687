// The card terminal submenu on the real card manager, with the scripted test
// card driver: what a terminal offers, and each command from the operator's
// question to the driver's call and the window its result opens.
#include "station/app/card_manager_menu.h"

#include <gtest/gtest.h>

#include <any>
#include <optional>

#include "data/db/station_demo.h"
#include "devices/terminals/tests/card_driver/test_card_control.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"
#include "station/cards/card_reader_manager.h"
#include "station/cards/tests/card_test_doubles.h"

namespace {

namespace t = terminals;
using station::cardcmd::kCardInfo;

// The windows the commands open, recorded.
class FakeStation final : public station::ICardMenuStation {
public:
    bool AskAmount(const std::string& caption, const std::string& prompt, rtl::Currency& value) override
    {
        asked.push_back(caption + " / " + prompt);
        if (!answer)
            return false;
        value = *answer;
        return true;
    }
    void ShowInformation(std::int32_t term, const std::string& name, bool withCard,
                         const t::TFormattedInfo& info) override
    {
        shown.push_back(std::to_string(term) + " " + name + (withCard ? " card: " : " device: ") + info.Text);
    }
    std::vector<station::TCardProductPrice> ProductPrices() override
    {
        return {{0x101, "АИ-92", rtl::Currency::FromDouble(50.5)}, {0x102, "ДТ", rtl::Currency::FromDouble(60)}};
    }
    std::optional<rtl::Currency> answer;
    std::vector<std::string> asked, shown;
};

class CardManagerMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousDispatcher_ = rtl::SetUiDispatcher(&dispatcher);
        previousDialogs_ = core::SetDialogService(&boxes);
        dispatcher.Publisher().Subscribe(station::kMsgCardTerminalAdded, [this](const rtl::UiMessage&) { ++added; });
        folder = os::testutil::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        demo = data::stationdb::BuildDemoStation(folder + "/station");
        db = std::make_unique<db::TSqliteDeskConnection>(demo.DbPath);
        // Entries offered only when scripted; CloseShift is left out.
        for (const char* entry : {"QueryCardInfo", "QueryTermInfo", "QueryCardNumber", "ServiceCommand",
                                  "ManualRefund", "SetProductPrices", "MakeCollection"})
            driver.Script(entry, 0);
        driver.Script("QueryCardInfo", 0, "Card 7788: 120 l");  // the driver speaks 1251
        driver.Script("QueryTermInfo", 0, "Terminal v2");
        driver.Script("QueryCardNumber", 0, "7788");
        t::TCardTermDescriptor d;
        d.termID = 3;
        d.termName = "T3";
        d.userTermName = "Касса";
        d.driverFile = NR_TEST_CARD_DRIVER;
        d.flags = 0x5F;
        drivers.Load({d}, "");
        t::SetCardDriverManager(&drivers);
        manager = std::make_unique<station::TCardReaderManager>(dispatcher);
        station::TCardManagerStart start;
        start.dbFolder = folder;
        start.hostFolder = folder;
        start.relayId = 1;
        manager->Init(&eventLog, start);
        ASSERT_TRUE(dispatcher.WaitUntil([&] { return added >= 1; }, 20000));
        station::TCardMenuHooks hooks;
        hooks.confirm = [this](const std::string& q) {
            questions.push_back(q);
            return agree;
        };
        hooks.error = [this](const std::string& text) { errors.push_back(text); };
        hooks.shiftOpen = [this] { return shiftOpen; };
        menu = std::make_unique<station::TCardManagerMenu>(*manager, *db, 0, dispatcher, hooks);
        station::SetCardMenuStation(&station);
    }
    void TearDown() override
    {
        station::SetCardMenuStation(nullptr);
        menu.reset();
        driver.Release();
        dispatcher.ProcessPending();
        manager.reset();
        t::SetCardDriverManager(nullptr);
        core::SetDialogService(previousDialogs_);
        rtl::SetUiDispatcher(previousDispatcher_);
    }
    // Runs the command and waits for every result it queued.
    void Run(int code, std::int32_t product = 0)
    {
        station::TCardCommand c;
        c.terminal = 3;
        c.code = code;
        c.product = product;
        menu->Run(c);
        EXPECT_TRUE(dispatcher.WaitUntil([&] { return menu->Pending() == 0; }, 20000));
        dispatcher.ProcessPending();
    }
    // "terminal text" of each operation of the kind the menu registered.
    std::vector<std::string> Registered(std::uint8_t kind)
    {
        std::vector<std::string> found;
        manager->Operations().Any([&](const station::TCardOperation& op) {
            if (op.Kind() == kind)
                found.push_back(std::to_string(op.TermID()) + " " + op.FormattedInfo().Text);
            return false;
        });
        return found;
    }
    // The driver calls of the last command, without the worker's own.
    std::string CallsSince(const std::string& before)
    {
        const std::string all = driver.Calls();
        return all.substr(std::min(before.size(), all.size()));
    }

    rtl::HeadlessDispatcher dispatcher;
    station::testing::Boxes boxes;
    station::testing::NullShopLog eventLog;
    t::testing::TestCardDriver driver{NR_TEST_CARD_DRIVER};
    t::TCardReaderDriverManager drivers;
    std::unique_ptr<station::TCardReaderManager> manager;
    std::string folder;
    data::stationdb::TDemoStation demo;
    std::unique_ptr<db::TSqliteDeskConnection> db;
    std::unique_ptr<station::TCardManagerMenu> menu;
    FakeStation station;
    int added = 0;
    bool shiftOpen = true;
    bool agree = true;
    std::vector<std::string> questions, errors;

private:
    rtl::UiDispatcher* previousDispatcher_ = nullptr;
    core::IDialogService* previousDialogs_ = nullptr;
};

TEST_F(CardManagerMenu, TheTerminalOffersWhatItsDriverHas)
{
    const auto terminals = menu->Terminals();
    ASSERT_EQ(terminals.size(), 1u);
    const station::TCardTerminalInfo& i = terminals[0];
    EXPECT_EQ(i.code, 3);
    struct Row {
        const char* name;
        bool offered, expected;
    } rows[] = {
        {"card information", i.cardInfo, true},
        {"device information", i.terminalInfo, true},
        {"money purse credit", i.moneyPurseCredit, true},
        {"card number for a refund", i.cardNumber, true},
        {"fuel refund", i.fuelRefund, true},
        {"manual refund", i.manualRefund, true},
        {"prices", i.prices, true},
        {"service", i.service, true},
        {"open shift", i.openShift, true},
        {"close shift: not in the driver", i.closeShift, false},
        {"collection", i.collection, true},
        {"fuel purse credit: its sale is not registered yet", i.fuelPurseCredit, false},
        {"refund without card: not joined", i.refundWithoutCard, false},
        {"pending operations: not joined", i.pendingOperations, false},
    };
    for (const Row& r : rows) EXPECT_EQ(r.offered, r.expected) << r.name;
}

// The menu queues and registers; the data module settles what comes back
// (its windows, receipts and refunds), so the registered operation carries
// what the terminal answered.
TEST_F(CardManagerMenu, InformationIsQueuedAlsoWithTheShiftClosed)
{
    shiftOpen = false;
    Run(kCardInfo);
    Run(station::cardcmd::kDeviceInfo);
    EXPECT_EQ(Registered(kCardInfo), (std::vector<std::string>{"3 Card 7788: 120 l"}));
    EXPECT_EQ(Registered(station::cardcmd::kDeviceInfo), (std::vector<std::string>{"3 Terminal v2"}));
    EXPECT_TRUE(station.shown.empty()) << "the menu opens no window of its own";
    EXPECT_TRUE(boxes.shown.empty());

    station::SetCardMenuStation(nullptr);
    const std::string before = driver.Calls();
    Run(kCardInfo);
    EXPECT_EQ(CallsSince(before).find("QueryCardInfo"), std::string::npos) << "without its window: not asked";
}

TEST_F(CardManagerMenu, AmountsOfCreditsAndManualRefunds)
{
    struct Row {
        const char* name;
        int code;
        std::optional<double> amount;
        std::string call;   // "" none
        std::string error;  // "" none
    } rows[] = {
        {"credit cancelled", station::cardcmd::kMoneyPurseCredit, std::nullopt, "", ""},
        {"credit of 0: nothing", station::cardcmd::kMoneyPurseCredit, 0.0, "", ""},
        {"negative credit refused", station::cardcmd::kMoneyPurseCredit, -5.0, "", "Неправильная сумма к кредитованию"},
        {"credit", station::cardcmd::kMoneyPurseCredit, 150.5, "CreditFuelCardByMoney(", ""},
        {"manual refund of 0: nothing", station::cardcmd::kManualRefund, 0.0, "", ""},
        {"manual refund", station::cardcmd::kManualRefund, 20.0, "ManualRefund(", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        errors.clear();
        station.asked.clear();
        station.answer = r.amount ? std::optional(rtl::Currency::FromDouble(*r.amount)) : std::nullopt;
        const std::string before = driver.Calls();
        Run(r.code);
        ASSERT_EQ(station.asked.size(), 1u);
        EXPECT_EQ(station.asked[0], r.code == station::cardcmd::kMoneyPurseCredit
                                        ? "Кредитование карты / Введите сумму кредита"
                                        : "Введите сумму возврата / Сумма возврата:");
        const std::string calls = CallsSince(before);
        if (r.call.empty()) {
            EXPECT_EQ(calls.find("CreditFuelCardByMoney"), std::string::npos) << calls;
            EXPECT_EQ(calls.find("ManualRefund"), std::string::npos) << calls;
        } else
            EXPECT_NE(calls.find(r.call), std::string::npos) << calls;
        EXPECT_EQ(errors.empty() ? std::string() : errors[0], r.error);
    }
    EXPECT_NE(driver.Calls().find("ManualRefund("), std::string::npos);
    EXPECT_NE(driver.Calls().find(",sum=20"), std::string::npos) << driver.Calls();
}

TEST_F(CardManagerMenu, RefundToCardReadsTheCardFirst)
{
    shiftOpen = false;
    Run(station::cardcmd::kRefundToCard);
    EXPECT_EQ(errors, std::vector<std::string>{"Нельзя выполнить возврат при закрытой смене"});
    EXPECT_TRUE(questions.empty());

    shiftOpen = true;
    agree = false;
    std::string before = driver.Calls();
    Run(station::cardcmd::kRefundToCard);
    EXPECT_EQ(questions, std::vector<std::string>{"Произвести возврат на карту в терминале Касса?"});
    EXPECT_EQ(CallsSince(before).find("QueryCardNumber"), std::string::npos) << "refused: nothing read";

    agree = true;
    before = driver.Calls();
    Run(station::cardcmd::kRefundToCard);
    EXPECT_NE(CallsSince(before).find("QueryCardNumber("), std::string::npos);
    // The card number query waits for the data module, which starts the
    // refund of that card; the menu starts none itself.
    EXPECT_TRUE(manager->Operations().Any([](const station::TCardOperation& op) {
        return op.Kind() == 32 && op.FollowKind() == station::cardcmd::kRefundToCard &&
               op.Params().CardNumber == "7788";
    }));
    EXPECT_EQ(CallsSince(before).find("Refund"), std::string::npos) << CallsSince(before);
}

TEST_F(CardManagerMenu, ServiceAndPrices)
{
    shiftOpen = false;
    Run(station::cardcmd::kService);
    EXPECT_EQ(errors, std::vector<std::string>{"Смена не открыта!"});
    std::string before = driver.Calls();
    Run(station::cardcmd::kPrices, 0);
    EXPECT_EQ(CallsSince(before).find("SetProductPrices"), std::string::npos) << "prices only in an open shift";

    shiftOpen = true;
    before = driver.Calls();
    Run(station::cardcmd::kService);
    EXPECT_NE(CallsSince(before).find("ServiceCommand("), std::string::npos);

    before = driver.Calls();
    Run(station::cardcmd::kPrices, 0);
    EXPECT_TRUE(dispatcher.WaitUntil([&] { return CallsSince(before).find("SetProductPrices") != std::string::npos; }, 20000));
    EXPECT_NE(CallsSince(before).find(",2:1/257/"), std::string::npos) << "every product: " << CallsSince(before);

    before = driver.Calls();
    Run(station::cardcmd::kPrices, 0x02);
    EXPECT_TRUE(dispatcher.WaitUntil([&] { return CallsSince(before).find("SetProductPrices") != std::string::npos; }, 20000));
    EXPECT_NE(CallsSince(before).find(",1:1/258/"), std::string::npos) << "the item's product: " << CallsSince(before);
}

TEST(CardPriceList, AllOrTheItemsProduct)
{
    const std::vector<station::TCardProductPrice> prices{{0x101, "АИ-92", {}}, {0x102, "ДТ", {}}};
    EXPECT_EQ(station::PriceListOf(prices, 0).size(), 2u);
    ASSERT_EQ(station::PriceListOf(prices, 0x02).size(), 1u);
    EXPECT_EQ(station::PriceListOf(prices, 0x02)[0].productCode, 0x102);
    EXPECT_EQ(station::PriceListOf(prices, 0x302)[0].productCode, 0x102) << "low bytes compared";
    EXPECT_TRUE(station::PriceListOf(prices, 0x05).empty());
}

}  // namespace
