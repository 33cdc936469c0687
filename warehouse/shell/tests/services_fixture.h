// The data services on a real pair of stores: a current trade database
// made from the trade schema source (embedded engine) and the demo
// station's desktop database, reached through the warehouse database
// module as the program reaches them. The store mode, the trade object
// code, the rights and the options are the test's to set.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/db/station_db.h"
#include "data/db/station_demo.h"
#include "data/firebird/tests/fb_fixture.h"
#include "data/modules/tests/dbm_test_env.h"
#include "data/modules/warehouse_dbm.h"
#include "data/tradedb/tests/trade_db_template.h"
#include "platform/db/desk_table.h"
#include "platform/db/field.h"
#include "platform/db/sqlite_desk_connection.h"
#include "warehouse/shell/data_services.h"

namespace warehouse::testing {

class ServicesTest : public data::testing::FirebirdTest {
protected:
    void SetUp() override
    {
        FirebirdTest::SetUp();
        data::tradedb::testing::MakeCurrentTradeDatabase(path_);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        station_ = std::make_unique<data::testing::DbmStation>(std::string("svc_") + info->name());
        const data::stationdb::TDemoStation demo = data::stationdb::BuildDemoStation(station_->root + "/demo/");
        std::filesystem::copy_file(demo.DbPath, data::stationdb::StationDbPath(station_->dbDir),
                                   std::filesystem::copy_options::overwrite_existing);
        station_->firebirdPath = path_;
        station_->thisComputer = "KASSA1";
        dataFolder_ = station_->root + "/data/";
        dbm_ = std::make_unique<data::TWarehouseDbm>(station_->Environment());
        services_ = std::make_unique<TDataServices>(Context());
    }
    void TearDown() override
    {
        services_.reset();
        dbm_.reset();
        FirebirdTest::TearDown();
    }

    TDataServicesContext Context()
    {
        TDataServicesContext c;
        c.Dbm = dbm_.get();
        c.IsMainStore = [this] { return mainStore_; };
        c.TradeObjectCode = [this] { return tradeObjectCode_; };
        c.DataFolder = [this] { return dataFolder_; };
        c.InstallFolder = [this] { return station_->root + "/"; };
        c.CanAccess = [this](const std::string& path, int right) {
            asked_.emplace_back(path, right);
            return granted_.count({path, right}) > 0;
        };
        c.UserIsAdmin = [this] { return admin_; };
        c.AllUsersCanEditDicts = [this] { return allUsersCanEditDicts_; };
        c.DisableEditingStoreDocsFromClosedRelays = [this] { return disableClosedRelays_; };
        c.MainComputerClient = []() -> std::shared_ptr<TSkladarNetworkClient> { return nullptr; };
        return c;
    }

    void Sql(const std::string& sql) { dbm_->ExecSQL(sql); }

    // A structure change, then the module and the services made again (the
    // connection's metadata cache knows the tables as they were).
    void AlterTradeDatabase(const std::string& sql)
    {
        Sql(sql);
        services_.reset();
        dbm_.reset();
        dbm_ = std::make_unique<data::TWarehouseDbm>(station_->Environment());
        services_ = std::make_unique<TDataServices>(Context());
    }

    // The station's shift row, written as the station's programs write it.
    void SetRelay(bool inProgress, bool closing, rtl::TDateTime start, rtl::TDateTime end)
    {
        dbm_->AFSDB().Exec("UPDATE \"Relay\" SET \"InProgress\" = ?, \"Closing\" = ?, \"StartTime\" = ?, "
                           "\"EndTime\" = ? WHERE \"WSID\" = 0",
                           {rtl::Variant(inProgress ? 1 : 0), rtl::Variant(closing ? 1 : 0),
                            db::TDeskTable::ToStored(db::TFieldType::ftDateTime, rtl::Variant(start)),
                            db::TDeskTable::ToStored(db::TFieldType::ftDateTime, rtl::Variant(end))});
    }

    std::unique_ptr<data::testing::DbmStation> station_;
    std::unique_ptr<data::TWarehouseDbm> dbm_;
    std::unique_ptr<TDataServices> services_;
    std::string dataFolder_;
    bool mainStore_ = false;
    std::int32_t tradeObjectCode_ = 7;
    bool admin_ = false;
    bool allUsersCanEditDicts_ = false;
    bool disableClosedRelays_ = false;
    std::set<std::pair<std::string, int>> granted_;
    std::vector<std::pair<std::string, int>> asked_;
};

}  // namespace warehouse::testing
