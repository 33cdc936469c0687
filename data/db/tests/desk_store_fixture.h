// A station database in a fresh test folder with the desktop adapter over
// it as the global adapter, and a headless main loop so that tests can
// call the adapter from worker threads.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "data/db/desk_db_adapter.h"
#include "data/db/station_db.h"
#include "platform/db/desk_sql.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"
#include "platform/rtl/variant_convert.h"

namespace data::testing {

class DeskStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = os::testing::FreshTestFolder(std::string(info->test_suite_name()) + "_" + info->name());
        connection = std::make_unique<db::TSqliteDeskConnection>(stationdb::StationDbPath(folder));
        previousDispatcher = rtl::SetUiDispatcher(&dispatcher);
        MakeAdapter();
        previousAdapter = GlobalDbAdapter();
        SetGlobalDbAdapter(adapter.get());
    }

    void TearDown() override
    {
        SetGlobalDbAdapter(previousAdapter);
        adapter.reset();
        rtl::SetUiDispatcher(previousDispatcher);
        connection.reset();
    }

    virtual void MakeAdapter() { adapter = std::make_unique<TDeskDbAdapter>(*connection); }

    void Exec(const std::string& desktopSql) { db::DeskSql::Execute(*connection, desktopSql); }

    int Count(const std::string& table)
    {
        return rtl::VarToInt(connection->Query("SELECT count(*) FROM " + db::QuoteIdent(table)).Rows[0][0]);
    }

    // Runs body in a worker while this (the main) thread serves the calls
    // it carries over; an exception of the body is raised here.
    template <class Body>
    void InWorker(Body body)
    {
        std::atomic<bool> finished{false};
        std::exception_ptr error;
        std::thread worker([&] {
            try {
                body();
            } catch (...) {
                error = std::current_exception();
            }
            finished = true;
            dispatcher.Wake();
        });
        EXPECT_TRUE(dispatcher.WaitUntil([&] { return finished.load(); }));
        worker.join();
        if (error)
            std::rethrow_exception(error);
    }

    std::string folder;
    std::unique_ptr<db::TSqliteDeskConnection> connection;
    rtl::HeadlessDispatcher dispatcher;
    rtl::UiDispatcher* previousDispatcher = nullptr;
    std::unique_ptr<TDeskDbAdapter> adapter;
    TDbAdapter* previousAdapter = nullptr;
};

}  // namespace data::testing
