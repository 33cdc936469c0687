// The main window's joins of the card and account windows: the accounts and
// buyer data items of the main menu, and the station behind the pump views
// with the workstation's lottery and the buyer's data.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/base/runtime/message_dialogs.h"
#include "data/db/station_demo.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/forecourt_services.h"
#include "devices/pumps/product_state.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"
#include "station/app/menu_registry.h"
#include "station/app/small_windows.h"
#include "station/data/data_timers.h"
#include "station/data/station_data.h"
#include "station/data/tests/demo_workstation_support.h"
#include "station/ui/main_view_station.h"
#include "station/ui/window_menus.h"

namespace station::ui {
namespace {

class WindowJoins : public ::testing::Test {
protected:
    rtl::HeadlessDispatcher dispatcher;
    rtl::UiDispatcher* previous = nullptr;
    std::unique_ptr<db::TSqliteDeskConnection> connection;
    std::unique_ptr<TData> data;

    void SetUp() override
    {
        previous = rtl::SetUiDispatcher(&dispatcher);
        data::stationdb::TDemoStationOptions options;
        options.shiftOpen = true;
        const auto demo = data::stationdb::BuildDemoStation(
            os::testing::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()), options);
        connection = std::make_unique<db::TSqliteDeskConnection>(demo.DbPath);
        connection->Exec("UPDATE \"afscfg\" SET \"LotteryInProgress\" = 1");
        connection->Exec("UPDATE \"Relay\" SET \"NextLotteryTicketNumber\" = 41");
        data = std::make_unique<TData>(*connection);
        station::testing::StartDemoData(*data);
    }
    void TearDown() override
    {
        station::testing::DetachPollers();
        data.reset();
        connection.reset();
        SetBuyerDataWanted(false);
        rtl::SetUiDispatcher(previous);
    }
};

TEST_F(WindowJoins, TheMenuOpensTheAccountsAndSwitchesTheBuyerData)
{
    std::vector<std::uint64_t> reloads;
    {
        TWindowMenuParts parts;
        parts.data = data.get();
        parts.reloadTables = [&](std::uint64_t mask) { reloads.push_back(mask); };
        TWindowMenus menus(parts);
        TMenuRegistry& menu = MenuRegistry();
        ASSERT_TRUE(menu.HasCommand(kAccountsItem));
        const auto station = menu.CommandsOf("&АЗС");
        EXPECT_TRUE(std::any_of(station.begin(), station.end(), [](const TMenuCommand* c) {
            return c->id == kAccountsItem;
        }));
        // The buyer data switch: checked while sales ask for the buyer.
        EXPECT_FALSE(BuyerDataWanted());
        EXPECT_FALSE(menu.Checked(kBuyerDataItem));
        ASSERT_TRUE(menu.Click(kBuyerDataItem));
        EXPECT_TRUE(BuyerDataWanted());
        EXPECT_TRUE(menu.Checked(kBuyerDataItem));
        ASSERT_TRUE(menu.Click(kBuyerDataItem));
        EXPECT_FALSE(BuyerDataWanted());
        EXPECT_FALSE(menu.Checked(kBuyerDataItem));
    }
    EXPECT_FALSE(MenuRegistry().HasCommand(kAccountsItem)) << "the items leave with the menus";
    EXPECT_FALSE(MenuRegistry().HasCommand(kBuyerDataItem));
}

TEST_F(WindowJoins, TheViewsStationIssuesTicketsAndAsksTheBuyer)
{
    TMainViewStation station(*data, nullptr);
    pumppanel::IPumpViewStation& views = station;
    pumps::TProductState* product = data->Forecourt().products.Items().front();
    const auto perTicket = static_cast<std::int32_t>(product->AmountForLotteryTicket);
    EXPECT_EQ(views.IssueLotteryTicket(product->GetProductCode(), 0, 0, perTicket), 41);
    EXPECT_EQ(views.IssueLotteryTicket(product->GetProductCode(), 0, 0, perTicket), 42);
    EXPECT_EQ(views.IssueLotteryTicket(product->GetProductCode(), 0, 0, perTicket - 10), -1);

    EXPECT_FALSE(views.AsksBuyerData());
    SetBuyerDataWanted(true);
    EXPECT_TRUE(views.AsksBuyerData());
    struct Case {
        std::optional<TBuyerInfo> answer;
        bool entered;
        pumps::TBuyer buyer;
    } cases[] = {
        {std::nullopt, false, {}},
        {TBuyerInfo{"+7(900)000-00-00", "", "Иван Петров", "7707083893"}, true,
         {"Иван Петров", "7707083893", "+7(900)000-00-00", ""}},
        {TBuyerInfo{"+7(900)000-00-00", "ivan@example.ru", "", ""}, true, {"", "", "ivan@example.ru", ""}},
    };
    for (const Case& c : cases) {
        station.askBuyer = [&] { return c.answer; };
        pumps::TBuyer buyer;
        EXPECT_EQ(views.EnterBuyerData(buyer), c.entered);
        EXPECT_EQ(buyer, c.buyer);
    }
}

TEST_F(WindowJoins, TheBuyersReceiptIsSentFromTheOrganisationsEmail)
{
    struct Boxes : core::IDialogService {
        std::vector<std::string> boxes;
        int ShowMessage(const core::TMessageDialogRequest& r) override
        {
            boxes.push_back(r.message);
            return 1;
        }
        bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
        bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    } dialogs;
    core::IDialogService* previousDialogs = core::SetDialogService(&dialogs);
    TMainViewStation station(*data, nullptr);
    pumppanel::IPumpViewStation& views = station;
    station.askBuyer = [] { return std::optional<TBuyerInfo>(TBuyerInfo{"", "ivan@example.ru", "Иван", ""}); };
    const std::string wrong = "Неправильный e-mail отправителя. Введите e-mail организации в конфигурации АЗС";
    struct Case {
        const char* name;
        const char* configured;  // nullptr: no e-mail in the configuration row
        std::optional<std::string> typed;  // the input box's answer; nullopt: cancelled
        bool entered;
        const char* sender;
        bool asked, error;
        const char* current;  // the sender of the station's own record
    } cases[] = {
        {"configured", "azs@example.ru", std::nullopt, true, "azs@example.ru", false, false, "azs@example.ru"},
        {"none configured", nullptr, std::nullopt, true, "", false, false, ""},
        {"not an e-mail, the operator types one", "azs at example", "office@example.ru", true, "office@example.ru",
         true, false, ""},
        {"not an e-mail, the operator cancels", "azs at example", std::nullopt, false, "", true, false, ""},
        {"not an e-mail, nor is the typed one", "azs at example", "office", true, "", true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.configured)
            connection->Exec("UPDATE \"afscfg\" SET \"OrganisationEmail\" = ?", {rtl::Variant(std::string(c.configured))});
        else
            connection->Exec("UPDATE \"afscfg\" SET \"OrganisationEmail\" = NULL");
        bool asked = false;
        station.askSender = [&] {
            asked = true;
            return c.typed;
        };
        const std::size_t boxes = dialogs.boxes.size();
        pumps::TBuyer buyer;
        views.CurrentBuyer(buyer);
        EXPECT_EQ(buyer, (pumps::TBuyer{"", "", "", c.current})) << "nobody named; the station's sender";
        asked = false;
        EXPECT_EQ(views.EnterBuyerData(buyer), c.entered);
        EXPECT_EQ(asked, c.asked);
        if (c.entered) {
            EXPECT_EQ(buyer, (pumps::TBuyer{"Иван", "", "ivan@example.ru", c.sender}));
        }
        EXPECT_EQ(dialogs.boxes.size(), boxes + (c.error ? 1u : 0u));
        if (c.error) {
            EXPECT_EQ(dialogs.boxes.back().rfind(wrong, 0), 0u) << dialogs.boxes.back();
        }
    }
    core::SetDialogService(previousDialogs);
}

}  // namespace
}  // namespace station::ui
