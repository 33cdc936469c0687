// The card-operations terminal's station over a demo station's data module:
// products with their prices, the register's non-fiscal documents, the end
// of the session after the databases closed, and the halt.
#include "station/app/card_ops_station.h"

#include <gtest/gtest.h>

#include "data/db/station_demo.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"
#include "station/data/tests/demo_workstation_support.h"

namespace station {
namespace {

class RecordingRegister final : public pumps::IFiscalRegister {
public:
    bool PrintNonFiscalDoc(const std::string& title, std::int32_t, const std::vector<std::string>& lines) override
    {
        documents.emplace_back(title, lines);
        return true;
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> documents;
};

class RecordingSession final : public ISessionControl {
public:
    void PowerOff() override { calls.push_back("PowerOff"); }
    void Reboot() override { calls.push_back("Reboot"); }
    void LogOff() override { calls.push_back("LogOff"); }
    std::vector<std::string>& calls;
    explicit RecordingSession(std::vector<std::string>& c) : calls(c) {}
};

TEST(CardOpsStation, TheDataModuleTheRegisterAndTheSessionServeTheTerminal)
{
    rtl::HeadlessDispatcher dispatcher;
    rtl::UiDispatcher* previous = rtl::SetUiDispatcher(&dispatcher);
    const auto demo = data::stationdb::BuildDemoStation(os::testing::FreshTestFolder("CardOpsStation"));
    db::TSqliteDeskConnection connection(demo.DbPath);
    {
        TData data(connection);
        testing::StartDemoData(data);
        RecordingRegister ecr;
        data.Forecourt().services.fiscal = &ecr;
        std::vector<std::string> calls;
        RecordingSession session(calls);
        TCardOpsStationHooks hooks;
        hooks.disconnectDatabases = [&] { calls.push_back("Disconnect"); };
        hooks.flushLogs = [&] { calls.push_back("Flush"); };
        TDataCardOpsStation station(data, hooks, &session);

        const auto products = station.Products();
        ASSERT_FALSE(products.empty());
        EXPECT_FALSE(products[0].name.empty());
        EXPECT_GT(products[0].price.Raw(), 0);
        EXPECT_FALSE(station.OfficeLinkOffersExchange()) << "no office link hook: no exchange";

        station.PrintNonFiscalDoc("Чек терминала", {"PAYMENT", "SUM 500.00"});
        ASSERT_EQ(ecr.documents.size(), 1u);
        EXPECT_EQ(ecr.documents[0].first, "Чек терминала");
        EXPECT_EQ(ecr.documents[0].second.size(), 2u);

        station.EndSession(TCardOpsSessionEnd::Reboot);
        EXPECT_EQ(calls, (std::vector<std::string>{"Disconnect", "Flush", "Reboot"}));
        EXPECT_THROW(station.FatalHalt("Не настроена поддержка топливных карт"), rtl::Exception);
        testing::DetachPollers();
        data.Forecourt().services.fiscal = nullptr;
    }
    rtl::SetUiDispatcher(previous);
}

}  // namespace
}  // namespace station
