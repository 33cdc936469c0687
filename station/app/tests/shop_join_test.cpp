// The shop storage joins the workstation at start: initialised on the
// station's desktop tables and bound to every port that needs it, unbound
// at the end.
#include <gtest/gtest.h>

#include "data/events/rud_event_log.h"
#include "core/link/nw_link_frame.h"
#include "core/streams/ps_mem_stream.h"
#include "data/events/ware_operations.h"
#include "data/shop/shop_storage.h"
#include "data/shop/ware_messages.h"
#include "station/app/station_services.h"
#include "station/app/tests/services_test_support.h"
#include "station/cards/card_requests.h"
#include "station/data/station_data.h"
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

}  // namespace
