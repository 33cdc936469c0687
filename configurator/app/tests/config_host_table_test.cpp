// The configurator's host table as a driver library loaded with dlopen
// sees it: handed over by the driver manager's set-up, the buffer contract
// of the field value, selects from a driver thread while the window is in
// the middle of an edit, and the shop storage kind.
#include "configurator/app/config_host_table.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "devices/terminals/card_driver_manager.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/build_paths.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/variant_convert.h"
#include "platform/rtl/tests/scoped_dispatcher.h"

namespace configurator {
namespace {

using FieldValueFn = int32_t (*)(const char*, const char*, const char*, char*, int32_t);
using SelectFn = int32_t (*)(const char*, char*, int32_t);
using IntFn = int32_t (*)();
using ExecFn = int32_t (*)(const char*);

class ConfigHostTable : public ::testing::Test {
protected:
    ConfigHostTable()
    {
        folder = os::testing::FreshTestFolder("config_host_table");
        path = folder + "/station.db3";
        window = std::make_unique<db::TSqliteDeskConnection>(path);
        window->Exec("create table products (ProductCode integer, ProductName varchar(40))");
        window->Exec("insert into products values (1, 'Аи-92 экто'), (2, 'ДТ')");
        window->Exec("create table wares (Code integer, Name varchar(40))");
        window->Exec("insert into wares values (7, 'Масло в станции')");
        station = std::make_unique<TDeskHostDb>(*window);
        services.station = station.get();
        services.openQueryConnection = [this] {
            ++queryConnectionsOpened;
            return OpenOwnDeskHostDb(path);
        };
        SetConfigHostServices(&services);
        // The driver receives the table the way the page's set-up gives it.
        drivers.SetBuiltinDrivers({});
        EXPECT_EQ(drivers.LoadDriverFile(nr_testing::BuildPath("NR_TEST_HOST_DRIVER_A")), "");
        terminals::TCardTermDescriptor t;
        t.termID = 1;
        t.termName = "Альфа";
        drivers.SetTerminals({t});
        terminals::TCardDriverPrompts prompts;
        prompts.dbServices = GetConfigCallbackTable();
        EXPECT_TRUE(drivers.SetupTerminal(folder, 1, prompts));
        lib = drivers.GetDriver(0).handle;
    }
    ~ConfigHostTable() override { SetConfigHostServices(nullptr); }

    template <class F>
    F Entry(const char* name)
    {
        auto f = reinterpret_cast<F>(dlsym(lib, name));
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    std::string FieldValue(const char* table, const char* field, const char* condition, int capacity, int& result)
    {
        std::string buffer(static_cast<std::size_t>(capacity) + 8, '#');
        result = Entry<FieldValueFn>("ProbeFieldValue")(table, field, condition, capacity ? buffer.data() : nullptr,
                                                         capacity);
        return capacity ? rtl::codec::ToUtf8(buffer.c_str()) : std::string();
    }

    std::string folder, path;
    std::unique_ptr<db::TSqliteDeskConnection> window;
    std::unique_ptr<TDeskHostDb> station;
    TConfigHostServices services;
    std::atomic<int> queryConnectionsOpened{0};
    terminals::TCardReaderDriverManager drivers;
    void* lib = nullptr;
};

TEST_F(ConfigHostTable, FieldValueKeepsTheBufferContract)
{
    // "Аи-92 экто" is ten characters in 1251.
    struct Case {
        const char* name;
        const char* field;
        const char* condition;
        int capacity;
        int result;
        std::string text;
    } cases[] = {
        {"cut to three and a zero", "ProductName", "ProductCode = 1", 4, 7, "Аи-"},
        {"exactly fits", "ProductName", "ProductCode = 1", 11, 0, "Аи-92 экто"},
        {"size only", "ProductName", "ProductCode = 1", 0, 11, ""},
        {"no row", "ProductName", "ProductCode = 9", 16, 0, ""},
        {"a field the table lacks", "Price", "ProductCode = 1", 200, 0, "*** EXCEPTION: "},
        {"a field that is a statement", "ProductName from products; drop table products; --", "", 200, 0,
         "*** EXCEPTION: Неверное имя таблицы или поля"},
    };
    for (const Case& c : cases) {
        int result = -5;
        const std::string text = FieldValue("products", c.field, c.condition, c.capacity, result);
        if (c.text.rfind("*** EXCEPTION: ", 0) == 0) {
            EXPECT_EQ(text.rfind(c.text, 0), 0u) << c.name << ": " << text;
        } else {
            EXPECT_EQ(text, c.text) << c.name;
            EXPECT_EQ(result, c.result) << c.name;
        }
    }
    EXPECT_EQ(rtl::VarToStr(window->Query("select count(*) from products").Rows.at(0).at(0)), "2");
}

TEST_F(ConfigHostTable, ADriverThreadsSelectIsAnsweredWhileTheWindowEdits)
{
    rtl::testing::ScopedDispatcher dispatcher;
    // The window is inside an edit of its own: a row written, not committed.
    window->BeginTransaction();
    window->Exec("insert into products values (3, 'Газ')");
    char buffer[256];
    // The record-set select runs on the driver's thread through its own
    // connection: it needs nothing of the main thread and sees what is
    // committed.
    auto provider = std::async(std::launch::async, [&] {
        return Entry<SelectFn>("ProbeStationProvider")("select count(*) from products", buffer, sizeof buffer);
    });
    ASSERT_EQ(provider.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(provider.get(), 1);
    EXPECT_STREQ(buffer, "2");
    EXPECT_EQ(queryConnectionsOpened.load(), 1);
    // The property-list select is carried to the main thread and waits for
    // it: answered once the main thread serves its queue, in the window's
    // own view of the edit.
    char rows[256];
    auto onMain = std::async(std::launch::async, [&] {
        return Entry<SelectFn>("ProbeStationRows")("select ProductName from products order by ProductCode desc",
                                                    rows, sizeof rows);
    });
    while (onMain.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        dispatcher->ProcessPending();
    EXPECT_EQ(onMain.get(), 3);
    EXPECT_EQ(rtl::codec::ToUtf8(rows), "Газ");
    window->Commit();
    // A failing select hands its message to LastError.
    auto bad = std::async(std::launch::async, [&] {
        return Entry<SelectFn>("ProbeStationProvider")("select * from nowhere", buffer, sizeof buffer);
    });
    EXPECT_EQ(bad.get(), -1);
    EXPECT_NE(rtl::codec::ToUtf8(buffer).find("nowhere"), std::string::npos) << buffer;
    EXPECT_EQ(queryConnectionsOpened.load(), 1) << "one connection for every record-set select";
    EXPECT_EQ(terminals::HostQueryResultCount(), 0u);
}

TEST_F(ConfigHostTable, ShopStorageKindAndWhereAFieldValueComesFrom)
{
    // A "Firebird" shop storage of its own file, holding the wares.
    db::TSqliteDeskConnection fbFile(folder + "/shop.db3");
    fbFile.Exec("create table wares (Code integer, Name varchar(40))");
    fbFile.Exec("insert into wares values (7, 'Масло в магазине')");
    TDeskHostDb fb(fbFile);
    TConfigShopStorage firebird{true, &fb, &fb};
    TConfigShopStorage desk{false, station.get(), nullptr};
    struct Case {
        const char* name;
        const TConfigShopStorage* shop;
        int kind;
        std::string ware;      // the field value of wares
        std::string product;   // products are the station's in every case
        int shopRows;          // rows of the shop's record-set select
    } cases[] = {
        {"not initialised", nullptr, -1, "Масло в станции", "ДТ", -1},
        {"over the station's tables", &desk, 0, "Масло в станции", "ДТ", 1},
        {"over Firebird", &firebird, 1, "Масло в магазине", "ДТ", 1},
    };
    for (const Case& c : cases) {
        services.shop = c.shop;
        EXPECT_EQ(Entry<IntFn>("ProbeShopKind")(), c.kind) << c.name;
        int result = 0;
        EXPECT_EQ(FieldValue("wares", "Name", "Code = 7", 64, result), c.ware) << c.name;
        EXPECT_EQ(FieldValue("products", "ProductName", "ProductCode = 2", 64, result), c.product) << c.name;
        char buffer[128];
        EXPECT_EQ(Entry<SelectFn>("ProbeShopProvider")("select Name from wares", buffer, sizeof buffer), c.shopRows)
            << c.name;
    }
    services.shop = nullptr;
}

TEST_F(ConfigHostTable, OnlyTheConfiguratorsEntriesAreFilled)
{
    const NrPluginHost* table = GetConfigCallbackTable();
    EXPECT_EQ(table, GetConfigCallbackTable()) << "one table for the process";
    EXPECT_EQ(table->header.level, NR_PLUGIN_HOST_VERSION);
    EXPECT_EQ(Entry<IntFn>("ProbeWorkstationEntriesEmpty")(), 1);
    EXPECT_EQ(table->GetWorkstationNumber(), 0) << "the configurator is workstation 0";
    EXPECT_EQ(table->CallInMainThread([](int32_t a) { return a * 2; }, 21), 42);
    void* block = table->HostRealloc(nullptr, 16);
    ASSERT_NE(block, nullptr);
    block = table->HostRealloc(block, 4096);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(table->HostRealloc(block, 0), nullptr);
    EXPECT_EQ(table->StationTableExists("PRODUCTS"), -1);
    EXPECT_EQ(table->StationTableExists("nowhere"), 0);
    EXPECT_EQ(Entry<ExecFn>("ProbeExec")(
                  rtl::codec::FromUtf8("update products set ProductName = 'ДТ-З' where ProductCode = 2").c_str()), 0);
    EXPECT_EQ(rtl::VarToStr(window->Query("select ProductName from products where ProductCode = 2").Rows.at(0).at(0)),
              "ДТ-З");
    EXPECT_EQ(Entry<ExecFn>("ProbeExec")("update nowhere set x = 1"), -1);
    // The front database: given while the configurator holds it.
    const NrHostDatabase* front = reinterpret_cast<const NrHostDatabase*>(1);
    table->GetFrontDbConnection(&front);
    EXPECT_EQ(front, nullptr);
    db::TSqliteDeskConnection frontFile(folder + "/front.db3");
    TDeskHostDb frontDb(frontFile);
    services.front = &frontDb;
    table->GetFrontDbConnection(&front);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->Exec("create table pt_jobs (id integer)"), 0);
    const NrRecordSet* set = nullptr;
    ASSERT_EQ(front->OpenQueryProvider(&set, "select count(*) from pt_jobs"), 0);
    EXPECT_STREQ(set->values[0], "0");
    table->FreeQueryResult(set);
    table->FreeQueryResult(set);  // a second free does no harm
    services.front = nullptr;
}

}  // namespace
}  // namespace configurator

namespace configurator {
namespace {

// A client report library of interface 2 in this test: its entries record
// what the settings call got.
std::int32_t configuredInterface = -1;
const NrPluginHost* configuredHost = nullptr;
extern "C" void TestShowReport(std::int32_t, const NrPluginHost*, const char*) {}
extern "C" std::int32_t TestPrintReport(std::int32_t, const NrPluginHost*) { return 0; }
extern "C" void TestConfigureReport(std::int32_t interfaceVersion, const NrPluginHost* host)
{
    configuredInterface = interfaceVersion;
    configuredHost = host;
}

class TInlineCustRep2 final : public station::reports::IClientReportLoader {
public:
    std::vector<std::string> opened;
    void* Open(const std::string& path) override
    {
        opened.push_back(path);
        return path.ends_with("/libCustRep2.so") ? this : nullptr;
    }
    void* Entry(void*, const char* name) override
    {
        const std::string n = name;
        if (n == "ShowReport")
            return reinterpret_cast<void*>(&TestShowReport);
        if (n == "PrintReport")
            return reinterpret_cast<void*>(&TestPrintReport);
        if (n == "ConfigureReport")
            return reinterpret_cast<void*>(&TestConfigureReport);
        return nullptr;
    }
    void Close(void*) override {}
};

// "Параметры..." of the client report hands an interface-2 library the
// configurator's own host table, from the program's folder.
TEST(ConfigClientReport, TheSettingsGetTheConfiguratorsHostTable)
{
    TInlineCustRep2 loader;
    station::reports::TClientReportHost host = ConfigClientReportHost("/opt/nr/bin");
    // The station's folders are not set up in this test.
    host.databaseFolder = [] { return std::string("/st/db/"); };
    station::reports::TClientReportLibrary library(std::move(host), loader);
    library.ConfigureClientReport();
    EXPECT_EQ(loader.opened, (std::vector<std::string>{"/opt/nr/bin/libCustRep2.so"}));
    EXPECT_EQ(configuredInterface, 2);
    EXPECT_EQ(configuredHost, GetConfigCallbackTable());
    ASSERT_NE(configuredHost, nullptr);
    EXPECT_EQ(configuredHost->header.level, NR_PLUGIN_HOST_VERSION);
}

}  // namespace
}  // namespace configurator
