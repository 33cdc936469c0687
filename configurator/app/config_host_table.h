// The host table the configurator hands the libraries it loads (card-reader
// drivers through SetupTerm2, the client report library when it configures
// a report): the plug-in host table of platform/abi with the configurator's
// entries filled and every other entry NULL. The table keeps the natural
// layout and level of that header (level 20), not the old 32-bit block.
//
// Thread rule: the field value, the statements, the property-list selects
// and the table test run on the main thread through the dispatcher and the
// calling library waits; the two record-set selects (OpenQueryProvider and
// OpenShopQueryProvider) run on the caller's thread. Those two read through
// a connection of their own, so a driver thread's select never runs on the
// window's connection while it is inside a statement of its own.
#pragma once

#include "data/reports/client_report.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "devices/terminals/shared/host_query_results.h"
#include "platform/abi/host_callbacks_abi.h"

namespace db {
class IDeskConnection;
}

namespace configurator {

// A database the table reaches: statements and selects (UTF-8).
class IConfigHostDb {
public:
    virtual ~IConfigHostDb() = default;
    virtual void Exec(const std::string& sql) = 0;
    virtual terminals::TQueryTable Query(const std::string& sql) = 0;
    virtual bool HasTable(const std::string& table) = 0;
};

// A desk connection as such a database.
class TDeskHostDb final : public IConfigHostDb {
public:
    explicit TDeskHostDb(db::IDeskConnection& connection) : connection_(connection) {}
    void Exec(const std::string& sql) override;
    terminals::TQueryTable Query(const std::string& sql) override;
    bool HasTable(const std::string& table) override;

private:
    db::IDeskConnection& connection_;
};

// A connection of its own on the station database file, for the
// record-set selects of driver threads.
std::unique_ptr<IConfigHostDb> OpenOwnDeskHostDb(const std::string& path);

// The shop storage: over Firebird or over the station's own tables.
struct TConfigShopStorage {
    bool onFirebird = false;
    IConfigHostDb* db = nullptr;  // the window's side, on the main thread
    // The record-set selects of other threads; absent: the main thread's.
    IConfigHostDb* threadDb = nullptr;
};

struct TConfigHostServices {
    IConfigHostDb* station = nullptr;  // the window's connection
    // Opens the connection the record-set selects read through; called
    // once, on the first such select. Absent: those selects fail.
    std::function<std::unique_ptr<IConfigHostDb>()> openQueryConnection;
    // Absent: the shop storage is not initialised.
    const TConfigShopStorage* shop = nullptr;
    // The front database (the configurator runs as the main computer).
    IConfigHostDb* front = nullptr;
    std::int32_t workstation = 0;
};

// The caller keeps the services alive while set; nullptr removes them
// (and drops the query connection).
void SetConfigHostServices(const TConfigHostServices* services);

// The table, built on the first call and kept until the process ends.
const NrPluginHost* GetConfigCallbackTable();

// The host of the client report library as the configurator gives it: the
// library from the program's folder, the station database folder for an
// interface-1 library and this table for an interface-2 one.
station::reports::TClientReportHost ConfigClientReportHost(std::string programFolder);
// "Параметры..." of the client report: the library's own settings, the
// library bound on the first use and kept. Its failure to load is shown
// and ends in the silent abort.
void ConfigureClientReport(const std::string& programFolder);

// The value of field in the row the condition selects, as text (empty for
// null or no row): from the shop storage when it works over Firebird and
// has the table, else from the station database. Raises on failure.
std::string LookupFieldValue(const std::string& table, const std::string& field, const std::string& condition);

// -1 the shop storage is not initialised, 1 over Firebird, 0 over the
// station's tables.
std::int32_t ShopStorageKind();

}  // namespace configurator
