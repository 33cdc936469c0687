// The process-wide services a workstation makes over its station database:
// the free database functions, the SQL memory tables and the reports' WSID
// all reach that one connection while they live, and what was set before
// comes back when they end.
#include "data/modules/workstation_globals.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "data/db/desk_db_adapter.h"
#include "data/db/sql_mem_table.h"
#include "data/report/program_values.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/headless_dispatcher.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace {

// Each test gets two database files with the same Products table: the station's holds two rows and
// the other's none, so a count of 2 or 0 tells which database the free functions reached.
class WorkstationGlobals : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The earlier dispatcher is kept so that TearDown can put it back; dispatcher_ dies with
        // the fixture and must not stay installed after it.
        previous_ = rtl::SetUiDispatcher(&dispatcher_);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder carries the running test's name, so the tests of this fixture don't share
        // database files.
        const std::string folder = os::testing::FreshTestFolder(std::string("wsglobals_") + info->name());
        station_ = std::make_unique<db::TSqliteDeskConnection>(folder + "/station.db3");
        station_->Exec("CREATE TABLE \"Products\" (\"Code\" INTEGER PRIMARY KEY, \"Name\" VARCHAR(40))");
        station_->Exec("INSERT INTO \"Products\" VALUES (92, 'АИ-92'), (95, 'АИ-95')");
        other_ = std::make_unique<db::TSqliteDeskConnection>(folder + "/other.db3");
        other_->Exec("CREATE TABLE \"Products\" (\"Code\" INTEGER PRIMARY KEY, \"Name\" VARCHAR(40))");
    }
    void TearDown() override
    {
        // The WSID is a process-wide report value that no test here removes itself, so it is
        // cleared before the next test runs.
        report::ClearProgramReportValues();
        rtl::SetUiDispatcher(previous_);
    }
    // The count goes through whichever adapter is global at the moment of the call, never through
    // station_ directly. With no adapter set the call throws.
    std::int32_t Products() { return dbx::SelectInt("select count(*) from Products", -1); }

    rtl::HeadlessDispatcher dispatcher_;
    rtl::UiDispatcher* previous_ = nullptr;
    // Declared after dispatcher_, so both connections are destroyed before it, though only once
    // TearDown has restored the earlier dispatcher.
    std::unique_ptr<db::TSqliteDeskConnection> station_;
    std::unique_ptr<db::TSqliteDeskConnection> other_;
};

// Gives the message of the exception the call throws, or an empty string when it throws nothing,
// so comparing with an expected message also fails if the call succeeds.
std::string Failure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST_F(WorkstationGlobals, TheStationsConnectionServesTheFreeFunctionsTheMemTablesAndTheReports)
{
    // The checks after the block expect null again, which proves a restore only if the test also
    // started from null.
    ASSERT_EQ(GlobalDbAdapter(), nullptr);
    EXPECT_EQ(Failure([this] { Products(); }), "Адаптер базы данных не задан");
    // Declared outside the block so that the same table can be opened both while the globals live
    // and after they are gone.
    TSqlMemTable names;
    names.SetStatement("select Code, Name from Products order by Code");
    {
        TWorkstationGlobals globals(*station_, 2);
        ASSERT_EQ(GlobalDbAdapter(), &globals.Adapter());
        EXPECT_EQ(globals.Adapter().ClassName(), "TRudDbAdapter");
        EXPECT_EQ(Products(), 2);
        // A write block of the free functions is the station connection's
        // own transaction.
        dbx::StartTransaction();
        dbx::ExecSQL("insert into Products (Code, Name) values (98, 'АИ-98')");
        // The depth is read from station_ itself, which shows that the free functions opened no
        // connection of their own.
        EXPECT_EQ(station_->TransactionDepth(), 1);
        dbx::Rollback();
        EXPECT_EQ(Products(), 2) << "rolled back";
        dbx::ExecSQL("insert into Products (Code, Name) values (100, 'АИ-100')");
        // Two seeded rows plus code 100 make 3, since code 98 was rolled back; the query bypasses
        // the adapter to confirm where the row landed.
        EXPECT_EQ(rtl::VarToInt(station_->Query("SELECT COUNT(*) FROM \"Products\"").Rows[0][0]), 3);

        // A memory table with no provider of its own loads through it.
        EXPECT_EQ(DefaultMemTableDataProvider(), &globals.MemTableProvider());
        names.Open();
        EXPECT_EQ(names.RecordCount(), 3);
        names.First();
        EXPECT_EQ(names.FieldByName("Name").AsString(), "АИ-92");
        // Closed here so that the table is opened afresh after the block, when no default provider
        // is left.
        names.Close();

        const auto wsid = report::ProgramReportVariable(kWsidReportVariable);
        ASSERT_TRUE(wsid.has_value());
        EXPECT_EQ(rtl::VarToInt(*wsid), 2);
    }
    EXPECT_EQ(GlobalDbAdapter(), nullptr) << "taken back at the end";
    EXPECT_EQ(DefaultMemTableDataProvider(), nullptr);
    EXPECT_EQ(Failure([&names] { names.Open(); }), "MemTableDataProvider is not assigned");
}

TEST_F(WorkstationGlobals, WhatWasSetBeforeComesBackAndAHeldProviderKeepsItsRole)
{
    TDeskDbAdapter before(*other_);
    SetGlobalDbAdapter(&before);
    struct TProvider final : TSqlMemTableDataProvider {
        int fills = 0;
        void InitFieldDefs(TSqlMemTable&) override {}
        void FillRecords(TSqlMemTable&) override { ++fills; }
    } held;
    // The role must be taken before the globals are built, because the case under test is a
    // provider they find already in place.
    held.SetDefault(true);
    {
        // Station number 0 is a real value: it must be published like any other, not treated as
        // unset.
        TWorkstationGlobals globals(*station_, 0);
        EXPECT_EQ(GlobalDbAdapter(), &globals.Adapter());
        EXPECT_EQ(Products(), 2) << "the station's rows, not the other database's";
        EXPECT_EQ(DefaultMemTableDataProvider(), &held) << "a provider already in the role keeps it";
        EXPECT_EQ(rtl::VarToInt(*report::ProgramReportVariable("wsid")), 0) << "the main computer's number";
    }
    EXPECT_EQ(GlobalDbAdapter(), &before);
    EXPECT_EQ(Products(), 0) << "the adapter set before reads its own database again";
    EXPECT_EQ(DefaultMemTableDataProvider(), &held);

    // An adapter set meanwhile by someone else is not undone.
    TDeskDbAdapter later(*other_);
    {
        TWorkstationGlobals globals(*station_, 1);
        SetGlobalDbAdapter(&later);
    }
    EXPECT_EQ(GlobalDbAdapter(), &later);
    // The adapters and the provider are locals of this test, so the process-wide pointers to them
    // are dropped before they go out of scope.
    SetGlobalDbAdapter(nullptr);
    held.SetDefault(false);
}

}  // namespace
}  // namespace data
