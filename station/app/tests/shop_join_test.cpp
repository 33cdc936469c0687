// The shop storage joins the workstation at start: initialised on the
// station's desktop tables and bound to every port that needs it, unbound
// at the end.
#include <gtest/gtest.h>

#include "core/base/runtime/program_options.h"
#include "data/events/rud_event_log.h"
#include "data/report/report_expr.h"
#include "data/reports/report_functions.h"
#include "core/link/nw_link_frame.h"
#include "core/streams/ps_mem_stream.h"
#include "data/events/ware_operations.h"
#include "data/shop/shop_storage.h"
#include "data/shop/ware_messages.h"
#include "platform/abi/host_callbacks_abi.h"
#include "platform/rtl/codec.h"
#include "station/app/station_services.h"
#include "station/app/tests/services_test_support.h"
#include "station/cards/card_requests.h"
#include "station/cards/host_callbacks.h"
#include "station/data/cash_state.h"
#include "station/data/station_data.h"
#include "station/evview/station_report_services.h"
#include "station/shop/shop_ports.h"

namespace {

class ShopJoin : public station::testing::ServicesFixture {};

TEST_F(ShopJoin, TheStartInitialisesTheShopAndBindsItsPorts)
{
    ASSERT_NE(services->Shop(), nullptr);
    EXPECT_TRUE(services->Shop()->IsInitialized());
    EXPECT_TRUE(services->Shop()->UsesBDE());
    station::TShopPorts* ports = services->ShopPorts();
    EXPECT_EQ(data->Notices().wareLocks, ports);
    EXPECT_EQ(station::CardRequests().Context().shop, ports);
    EXPECT_EQ(services->EventLog().Services().shopStorage, ports);
    // Coupon sections come from the station's coupon kinds.
    connection->Exec("INSERT INTO \"Coupons\" (\"ID\", \"Name\", \"EcrSection\") VALUES (5, 'Талон', 6)");
    EXPECT_EQ(services->Shop()->WareEcrSection(1, 5), 1) << "the desktop tables take the default section";
    services->End();
    EXPECT_EQ(data->Notices().wareLocks, nullptr);
    EXPECT_EQ(station::CardRequests().Context().shop, nullptr);
}

// A change of the main workstation's wares goes to the other workstations
// through the link server (the local store refreshes its catalogue); with
// no server running nobody is told.
TEST_F(ShopJoin, AChangeOfTheWaresIsToldToTheOtherWorkstations)
{
    struct TServer final : station::IStationLinkNotices {
        bool running = true;
        std::vector<std::string> told;
        bool ServerRunning() override { return running; }
        void TableUpdatedToClients(const std::string& table, std::int32_t origin) override
        {
            told.push_back(table + " " + std::to_string(origin));
        }
    } server;
    station::IStationLinkNotices* previousLink = data->Notices().link;
    data->Notices().link = &server;
    data::TWareDesc ware;
    ware.code = 101;  // the demo's water
    ware.name = "Вода питьевая 0,5 л";
    ware.unitCode = 1;
    ware.groupCode = 1;
    ware.vatRate = 20;
    EXPECT_TRUE(services->Shop()->SyncWare(ware).ok);
    server.running = false;
    ware.name = "Вода питьевая 0,6 л";
    EXPECT_TRUE(services->Shop()->SyncWare(ware).ok);
    data->Notices().link = previousLink;
    EXPECT_EQ(server.told, (std::vector<std::string>{"Wares 0"}));
}

// A card driver asks the host table for wares (their units and VAT for the
// terminal receipt): the running workstation answers from its started shop,
// and a code the shop does not have is "not found", never an error.
TEST_F(ShopJoin, CardDriversAskTheStartedShopForWares)
{
    connection->Exec("INSERT INTO \"Wares\" (\"Code\", \"Name\", \"GroupCode\", \"IsService\", \"Price\", \"Amount\") "
                     "VALUES (7, 'Чай', 0, 1, 50, 5)");
    NrWareInfo items[2] = {};
    items[0].code = 7;
    items[1].code = 9999;
    items[1].found = 1;
    station::GetRudTermInterface()->callbacks->GetWareInfo(items, 2);
    EXPECT_EQ(items[0].found, 1);
    EXPECT_EQ(rtl::codec::ToUtf8(items[0].name), "Чай");
    EXPECT_EQ(items[0].price, 50.0);
    EXPECT_EQ(items[0].isService, 1);
    EXPECT_EQ(items[1].found, 0) << "a ware the shop does not have";
}

TEST_F(ShopJoin, TheLinkPortPerformsWareOperationsOnTheStartedStorage)
{
    data::IWareOperations* port = services->WareOperations();
    ASSERT_NE(port, nullptr);
    connection->Exec("INSERT INTO \"Wares\" (\"Code\", \"Name\", \"GroupCode\", \"IsService\", \"Price\", \"Amount\") "
                     "VALUES (7, 'Чай', 0, 0, 50, 5)");
    data::TWareOp op(data::wokQuantityChange, data::WareOpFlag(data::wofQuantity));
    data::TWareForOp& line = op.Add();
    line.code = 7;
    line.quantity = -2;
    core::TpsMemStream request;
    op.ExportToStream(request);
    const std::string answer =
        port->Perform(core::seePerformOp, std::string(request.Memory(), static_cast<std::size_t>(request.Size())), 3);
    core::TReadOnlyMemStream in(answer.data(), static_cast<std::int64_t>(answer.size()));
    const data::TWareOpResult result = data::TWareOpResult::CreateFromStream(in);
    EXPECT_TRUE(result.ok) << result.errorText;
    EXPECT_DOUBLE_EQ(services->Shop()->GetCurrentQuantity(7), 3);
    services->End();
    EXPECT_EQ(services->WareOperations(), nullptr) << "unbound at the end";
}

// The shift's shop cash is in the drawer again after a restart: the state
// reloaded from the tables takes the cash kinds of the shop's lines, a
// return negative, a card sale not at all.
TEST_F(ShopJoin, TheShopsCashOfTheShiftComesBackWithTheShiftsState)
{
    data::TShopStorage& shop = *services->Shop();
    connection->Exec("INSERT INTO \"Wares\" (\"Code\", \"Name\", \"GroupCode\", \"IsService\", \"Price\", \"Amount\") "
                     "VALUES (7, 'Чай', 0, 0, 50, 5)");
    struct Sale {
        std::int32_t wsid, paymentId;
        bool isReturn;
        double cost;
    } sales[] = {
        {data->Wsid(), 0, false, 120},          // cash
        {data->Wsid(), -3, false, 30},          // cash with a discount
        {data->Wsid(), 0, true, 50},            // a cash return
        {data->Wsid(), 0x40000001, false, 80},  // a card payment
        {data->Wsid() + 1, 0, false, 200},      // another workstation's cash
    };
    for (const Sale& sale : sales) {
        data::TCheckRecord check;
        check.wsid = sale.wsid;
        check.isReturn = sale.isReturn;
        check.checkTime = rtl::Now();
        check.checkTotal = check.paidSum = rtl::Currency::FromDouble(sale.cost);
        check.paymentId = sale.paymentId;
        data::TSellRecord line;
        line.wsid = sale.wsid;
        line.checkId = shop.RecordCheck(check);
        line.timeStamp = check.checkTime;
        line.isReturn = sale.isReturn;
        line.wareCode = 7;
        line.amount = 1;
        line.price = line.cost = sale.cost;
        shop.RecordSell(line);
    }
    const rtl::Currency drawerBefore = data->OwnCash().GetCashInDrawer();
    for (int restart = 0; restart < 2; ++restart) {
        SCOPED_TRACE(restart);
        data->LoadRelayState();
        EXPECT_EQ(data->OwnCash().shopCashSales, rtl::Currency::FromInt(100)) << "120 + 30 - 50, the card sale not";
        EXPECT_EQ(data->OwnCash().GetCashInDrawer(), drawerBefore + rtl::Currency::FromInt(100)) << "counted once";
        ASSERT_TRUE(data->StationCash()) << "the demo station's main workstation";
        EXPECT_EQ(data->StationCash()->shopCashSales, rtl::Currency::FromInt(300)) << "with the other's 200";
    }

    // The next shift starts without them: the opening clears the shop's
    // sales, so neither its drawer nor a restart counts them again.
    data->CloseRelay();
    SettleRegister();
    ASSERT_FALSE(data->IsRelayInProgress());
    data->OpenRelay();
    SettleRegister();
    ASSERT_TRUE(data->IsRelayInProgress());
    EXPECT_FALSE(shop.HasWareSell());
    data->LoadRelayState();
    EXPECT_EQ(data->OwnCash().shopCashSales, rtl::Currency());
    EXPECT_EQ(data->StationCash()->shopCashSales, rtl::Currency());
}

class ShopJoinFirebird : public station::testing::ServicesFixture {
protected:
    void Options(station::TStationServicesOptions& o) override
    {
        o.firebirdShop = []() -> std::unique_ptr<data::TShopStorageAdapter> {
            throw data::EShopStorageError("unused");
        };
        o.warn = [this](const std::string& text, const std::string&) { warnings.push_back(text); };
    }
    std::vector<std::string> warnings;
};

TEST_F(ShopJoinFirebird, WithoutFirebirdSettingsTheDesktopTablesServeAndNothingIsShown)
{
    EXPECT_TRUE(services->Shop()->IsInitialized());
    EXPECT_TRUE(warnings.empty());
}

// A receipt printed again from the sale journal carries the prices of a
// non-cash sale, unless the station registers such sales at zero price.
TEST_F(ShopJoin, ANonCashSaleGoesToTheRegisterWithItsPrices)
{
    connection->Exec("INSERT INTO \"Wares\" (\"Code\", \"Name\", \"GroupCode\", \"IsService\", \"Price\", \"Amount\") "
                     "VALUES (7, 'Чай', 0, 0, 50, 5)");
    const bool zeroPriceBefore = core::PrintZeroPriceCashlessReceipts();
    const struct {
        const char* name;
        std::int32_t paymentType;
        bool zeroPriceOption;
        double price;
    } rows[] = {
        {"cash", 0, true, 45},
        {"a list account", 0x20000001, false, 45},
        {"a list account, zero-price receipts", 0x20000001, true, 0},
        {"a coupon kind, zero-price receipts", 3, true, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        core::SetProgOpt(0x18000000, row.zeroPriceOption);
        data::TWareCheck check;
        check.paymentId = row.paymentType;
        data::TWareCheckPos& pos = check.positions.emplace_back();
        pos.wareCode = 7;
        pos.amount = 1;
        pos.price = 45;
        pos.priceBeforeDiscount = rtl::Currency::FromDouble(50);
        const std::vector<data::TCheckEcrLine> lines = services->Shop()->BuildEcrWareList(check);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_DOUBLE_EQ(lines[0].item.price, row.price);
        EXPECT_DOUBLE_EQ(lines[0].item.pricedsc, row.price == 0 ? 0 : 5);
    }
    core::SetProgOpt(0x18000000, zeroPriceBefore);
}

// The arguments of a report function call as a template gives them: a
// number or a quoted text.
class TLiteralArguments final : public report::IReportFunctionContext {
public:
    rtl::Variant Evaluate(const std::string& text) override
    {
        if (text.size() >= 2 && text.front() == '\'')
            return rtl::Variant(text.substr(1, text.size() - 2));
        return rtl::Variant(std::stoi(text));
    }
};

// The workstation's report functions read a ware's properties from the
// started shop storage and the ware gain from the shift's shop cash sales.
TEST_F(ShopJoin, TheReportFunctionsReadTheWarePropertiesAndTheWareGain)
{
    connection->Exec("INSERT INTO \"Wares\" (\"Code\", \"Name\", \"GroupCode\", \"IsService\", \"Price\", \"Amount\") "
                     "VALUES (7, 'Чай', 0, 0, 50, 5)");
    services->Shop()->AddWareProp(7, 3, "зелёный");
    station::ev::TRudFrFunctionLibrary library(station::ev::StationReportServices(*data, nullptr, services->Shop()));
    library.Register();
    TLiteralArguments context;
    const report::TReportFunction prop = report::FindReportFunction("GETWAREPROP");
    const report::TReportFunction gain = report::FindReportFunction("HASWAREGAIN");
    ASSERT_TRUE(prop && gain);
    const struct {
        std::vector<std::string> args;
        const char* value;
    } rows[] = {
        {{"7", "3", "'нет'"}, "зелёный"},
        {{"7", "4", "'нет'"}, "нет"},  // no such property of the ware
        {{"8", "3", "'нет'"}, "нет"},  // no such ware
    };
    for (const auto& row : rows)
        EXPECT_EQ(rtl::VarToStr(prop(context, row.args)), row.value) << row.args[0] << "/" << row.args[1];
    data->OwnCash().shopCashSales = rtl::Currency();
    EXPECT_FALSE(rtl::VarToBool(gain(context, {})));
    data->OwnCash().shopCashSales = rtl::Currency::FromDouble(120);
    EXPECT_TRUE(rtl::VarToBool(gain(context, {})));
    data->OwnCash().shopCashSales = rtl::Currency();
}

}  // namespace
