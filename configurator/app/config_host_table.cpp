// Every entry catches everything: no exception crosses into a library.
#include "configurator/app/config_host_table.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "core/base/runtime/main_thread_calls.h"
#include "core/base/system/install_folders.h"
#include "platform/db/desk_connection.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/ui_dispatcher.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {

namespace {

std::atomic<const TConfigHostServices*> g_services{nullptr};

// The record-set selects' own connection, opened on first use.
std::mutex g_queryLock;
std::unique_ptr<IConfigHostDb> g_queryDb;

const TConfigHostServices& Services()
{
    static const TConfigHostServices none;
    const TConfigHostServices* s = g_services.load();
    return s ? *s : none;
}

std::string Utf8(const char* text) { return text ? rtl::codec::ToUtf8(text) : std::string(); }

IConfigHostDb& StationDb()
{
    if (Services().station == nullptr)
        throw std::runtime_error("База данных станции не открыта");
    return *Services().station;
}

const TConfigShopStorage& Shop()
{
    if (Services().shop == nullptr || Services().shop->db == nullptr)
        throw std::runtime_error("Модуль работы с товарами не проинициализирован");
    return *Services().shop;
}

IConfigHostDb& FrontDb()
{
    if (Services().front == nullptr)
        throw std::runtime_error("База данных front.db3 не открыта");
    return *Services().front;
}

std::string Sql(const char* text)
{
    if (text == nullptr || *text == '\0')
        throw std::runtime_error("Пустой запрос");
    return Utf8(text);
}

// ---- Entries ----

int32_t GetTableFieldValue(const char* table, const char* field, const char* condition, char* buffer,
                           int32_t capacity) noexcept
{
    std::string value;
    try {
        const std::string t = Utf8(table), f = Utf8(field), c = Utf8(condition);
        value = terminals::OnHostMain([&] { return LookupFieldValue(t, f, c); });
    } catch (const std::exception& e) {
        value = std::string("*** EXCEPTION: ") + e.what();
    } catch (...) {
        value = "*** EXCEPTION: ";
    }
    try {
        return terminals::CopyHostText(rtl::codec::FromUtf8(value), buffer, capacity);
    } catch (...) {
        return 0;
    }
}

int32_t ExecStationSQL(const char* statement) noexcept
{
    try {
        const std::string sql = Sql(statement);
        terminals::OnHostMain([&] { StationDb().Exec(sql); });
        return 0;
    } catch (...) {
        return terminals::HostCallFailedCurrent();
    }
}

int32_t GetShopStorageState() noexcept
{
    try {
        return ShopStorageKind();
    } catch (...) {
        return -1;
    }
}

int32_t ShopExecSQL(const char* statement) noexcept
{
    try {
        const std::string sql = Sql(statement);
        terminals::OnHostMain([&] { Shop().db->Exec(sql); });
        return 0;
    } catch (...) {
        return terminals::HostCallFailedCurrent();
    }
}

int32_t GetWorkstationNumber() noexcept { return Services().workstation; }

int32_t StationTableExists(const char* table) noexcept
{
    try {
        const std::string name = Utf8(table);
        return terminals::OnHostMain([&] { return StationDb().HasTable(name); }) ? -1 : 0;
    } catch (...) {
        return 0;
    }
}

// The record-set selects of the caller's thread, on their own connection.
terminals::TQueryTable ThreadQuery(bool shop, const std::string& sql)
{
    if (shop) {
        const TConfigShopStorage& s = Shop();
        if (s.threadDb != nullptr)
            return s.threadDb->Query(sql);
        if (s.onFirebird)
            return terminals::OnHostMain([&] { return s.db->Query(sql); });
    }
    std::lock_guard<std::mutex> lock(g_queryLock);
    if (!g_queryDb) {
        if (!Services().openQueryConnection)
            throw std::runtime_error("База данных станции не открыта");
        g_queryDb = Services().openQueryConnection();
    }
    return g_queryDb->Query(sql);
}

template <bool shop>
int32_t OpenProvider(const NrRecordSet** result, const char* select) noexcept
{
    if (result == nullptr)
        return terminals::HostCallFailed("Не задана переменная результата");
    *result = nullptr;
    try {
        *result = terminals::MakeHostRecordSet(ThreadQuery(shop, Sql(select)));
        return 0;
    } catch (...) {
        return terminals::HostCallFailedCurrent();
    }
}

template <int which>  // 0 station, 1 shop, 2 front
int32_t OpenRows(const NrPropertyList** result, const char* select) noexcept
{
    if (result == nullptr)
        return terminals::HostCallFailed("Не задана переменная результата");
    *result = nullptr;
    try {
        const std::string sql = Sql(select);
        *result = terminals::MakeHostPropertyLists(terminals::OnHostMain([&] {
            IConfigHostDb& db = which == 0 ? StationDb() : which == 1 ? *Shop().db : FrontDb();
            return db.Query(sql);
        }));
        return 0;
    } catch (...) {
        return terminals::HostCallFailedCurrent();
    }
}

int32_t FrontExec(const char* statement) noexcept
{
    try {
        const std::string sql = Sql(statement);
        terminals::OnHostMain([&] { FrontDb().Exec(sql); });
        return 0;
    } catch (...) {
        return terminals::HostCallFailedCurrent();
    }
}

int32_t FrontProvider(const NrRecordSet** result, const char* select) noexcept
{
    if (result == nullptr)
        return terminals::HostCallFailed("Не задана переменная результата");
    *result = nullptr;
    try {
        const std::string sql = Sql(select);
        *result = terminals::MakeHostRecordSet(terminals::OnHostMain([&] { return FrontDb().Query(sql); }));
        return 0;
    } catch (...) {
        return terminals::HostCallFailedCurrent();
    }
}

void GetFrontDbConnection(const NrHostDatabase** database) noexcept
{
    static const NrHostDatabase front = [] {
        NrHostDatabase d{};
        d.header = {sizeof d, 1};
        d.Exec = FrontExec;
        d.OpenQuery = OpenRows<2>;
        d.OpenQueryProvider = FrontProvider;
        return d;
    }();
    if (database == nullptr)
        return;
    *database = Services().workstation == 0 && Services().front != nullptr ? &front : nullptr;
}

void FreeQueryResult(const void* result) noexcept { terminals::FreeHostQueryResult(result); }

int32_t LastError(char* buffer, int32_t capacity) noexcept { return terminals::HostLastError(buffer, capacity); }

}  // namespace

void TDeskHostDb::Exec(const std::string& sql) { connection_.Exec(sql); }

terminals::TQueryTable TDeskHostDb::Query(const std::string& sql)
{
    const db::TDeskRows rows = connection_.Query(sql);
    terminals::TQueryTable table;
    table.fields = rows.Columns;
    table.rows.reserve(rows.Rows.size());
    for (const auto& row : rows.Rows) {
        auto& values = table.rows.emplace_back();
        for (const auto& value : row)
            values.push_back(value.IsNull() || value.IsEmpty() ? std::nullopt
                                                               : std::optional<std::string>(rtl::VarToStr(value)));
    }
    return table;
}

bool TDeskHostDb::HasTable(const std::string& table)
{
    return !connection_
                .Query("select 1 from sqlite_master where type = 'table' and lower(name) = lower(?)",
                       {rtl::Variant(table)})
                .Rows.empty();
}

std::unique_ptr<IConfigHostDb> OpenOwnDeskHostDb(const std::string& path)
{
    struct TOwn final : IConfigHostDb {
        explicit TOwn(const std::string& p) : connection(p, false), db(connection) {}
        void Exec(const std::string& sql) override { db.Exec(sql); }
        terminals::TQueryTable Query(const std::string& sql) override { return db.Query(sql); }
        bool HasTable(const std::string& table) override { return db.HasTable(table); }
        db::TSqliteDeskConnection connection;
        TDeskHostDb db;
    };
    return std::make_unique<TOwn>(path);
}

void SetConfigHostServices(const TConfigHostServices* services)
{
    std::lock_guard<std::mutex> lock(g_queryLock);
    g_services.store(services);
    g_queryDb.reset();
}

std::int32_t ShopStorageKind()
{
    const TConfigShopStorage* shop = Services().shop;
    if (shop == nullptr || shop->db == nullptr)
        return -1;
    return shop->onFirebird ? 1 : 0;
}

std::string LookupFieldValue(const std::string& table, const std::string& field, const std::string& condition)
{
    // A library's table and field become part of the statement: only plain
    // names pass; the condition is the library's own SQL.
    if (!terminals::IsPlainSqlName(table) || !terminals::IsPlainSqlName(field))
        throw std::runtime_error("Неверное имя таблицы или поля: " + table + "." + field);
    std::string sql = "select " + field + " from " + table;
    if (!condition.empty())
        sql += " where " + condition;
    IConfigHostDb* db = &StationDb();
    if (ShopStorageKind() == 1 && Services().shop->db->HasTable(table))
        db = Services().shop->db;
    const terminals::TQueryTable rows = db->Query(sql);
    if (rows.rows.empty() || rows.rows.front().empty() || !rows.rows.front().front())
        return {};
    return *rows.rows.front().front();
}

const NrPluginHost* GetConfigCallbackTable()
{
    static const NrPluginHost table = [] {
        NrPluginHost t{};
        t.header = {sizeof t, NR_PLUGIN_HOST_VERSION};
        t.GetTableFieldValue = GetTableFieldValue;
        t.ExecStationSQL = ExecStationSQL;
        t.GetShopStorageState = GetShopStorageState;
        t.ShopExecSQL = ShopExecSQL;
        t.CallInMainThread = terminals::HostCallInMainThread;
        t.HostRealloc = terminals::HostRealloc;
        t.GetWorkstationNumber = GetWorkstationNumber;
        t.StationTableExists = StationTableExists;
        t.OpenQueryProvider = OpenProvider<false>;
        t.OpenShopQueryProvider = OpenProvider<true>;
        t.OpenQuery = OpenRows<0>;
        t.OpenShopQuery = OpenRows<1>;
        t.GetFrontDbConnection = GetFrontDbConnection;
        t.FreeQueryResult = FreeQueryResult;
        t.LastError = LastError;
        return t;
    }();
    return &table;
}

station::reports::TClientReportHost ConfigClientReportHost(std::string programFolder)
{
    return station::reports::TClientReportHost{std::move(programFolder), [] { return core::RudDbDir(); },
                                               [] { return GetConfigCallbackTable(); }};
}

void ConfigureClientReport(const std::string& programFolder)
{
    static station::reports::TClientReportLibrary library(ConfigClientReportHost(programFolder));
    library.ConfigureClientReport();
}

}  // namespace configurator
