// A station database at the current schema in a fresh test folder, with
// a shop storage initialised on its desktop tables and a small catalogue:
// group 0 (section NULL) with group 2 under it, units "шт" (piece) and
// "кг", and the wares
//   10 "Чай"    group 2, unit 1, amount 2,  price 50, cost 30
//   11 "Кофе"   group 2, unit 2, amount 10, price 80, cost 5
//   12 "Мойка"  service, group 0, no unit
//   13 "Соль"   group 2, unit 1, amount -2, cost 4
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/db/station_schema.h"
#include "data/shop/shop_storage.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"

namespace data::testing {

struct TShopOptionsStub {
    bool dontControl = false;
    bool enableNegative = false;
    bool reserving = false;
};

class ShopStorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = os::testing::FreshTestFolder(std::string(info->test_suite_name()) + "_" + info->name());
        connection = std::make_unique<db::TSqliteDeskConnection>(folder + "/station.db3");
        stationdb::CreateStationSchema(*connection);
        TShopServices services;
        services.dontControlWareRemainders = [this] { return options.dontControl; };
        services.enableNegativeWareRemainders = [this] { return options.enableNegative; };
        services.reservingWareEnabled = [this] { return options.reserving; };
        storage = std::make_unique<TShopStorage>(
            [this] { return std::make_unique<TDeskShopStorageAdapter>(*connection); }, nullptr, services);
        std::string error;
        ASSERT_TRUE(storage->Init(true, error)) << error;
        Seed();
    }

    void Seed()
    {
        Exec("INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (0, '<Без группы>', NULL)");
        Exec("INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (2, 'Напитки', 0)");
        Exec("INSERT INTO UnitDict (Code, Name, IsPiece) VALUES (1, 'шт', 1), (2, 'кг', 0)");
        Exec("INSERT INTO Wares (Code, Name, GroupCode, Units, NDS, IsService, Price, AvgSelfPrice, Amount, "
             "InitialRemainder, Income, Discard) VALUES "
             "(10, 'Чай', 2, 1, 20, 0, 50, 30, 2, 0, 0, 0), "
             "(11, 'Кофе', 2, 2, NULL, 0, 80, 5, 10, 0, 0, 0), "
             "(12, 'Мойка', 0, NULL, NULL, 1, 300, 0, 0, 0, 0, 0), "
             "(13, 'Соль', 2, 1, NULL, 0, 10, 4, -2, 0, 0, 0)");
    }

    void Exec(const std::string& sql) { connection->Exec(sql); }
    rtl::Variant Value(const std::string& sql)
    {
        const auto r = connection->Query(sql);
        return r.Rows.empty() ? rtl::Variant() : r.Rows[0][0];
    }
    double Amount(std::int32_t code)
    {
        return rtl::VarToDouble(Value("SELECT Amount FROM Wares WHERE Code = " + std::to_string(code)));
    }

    std::string folder;
    std::unique_ptr<db::TSqliteDeskConnection> connection;
    TShopOptionsStub options;
    std::unique_ptr<TShopStorage> storage;
};

}  // namespace data::testing
