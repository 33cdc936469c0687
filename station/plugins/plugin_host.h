// The host table plug-ins receive at initialisation (and card-reader
// drivers reach through their terminal record): pumps, products, the event
// log, the station database, a call on the main thread, and the port
// services table for serial lines.
//
// What the table reads comes from IPluginHostStation, registered by the
// program at start; without one the table answers "no pumps, no products,
// no database". The database entries and CallInMainThread run on the main
// thread through the process's dispatcher and wait for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/events/event_log_services.h"
#include "devices/terminals/shared/host_query_results.h"
#include "platform/db/desk_connection.h"
#include "platform/abi/host_callbacks_abi.h"

namespace station {

struct TPluginPumpJob {
    std::int32_t pumpId = 0;
    std::int32_t fuelingPoint = 0;
    std::int32_t productCode = 0;
    std::int32_t tankNumber = 0;
    double price = 0;
    bool hasJob = false;
    bool prepaid = false;
    std::int32_t paymentType = 0;
    std::int32_t doseMl = 0;
    double orderedAmount = 0;
    std::int32_t outputMl = 0;
    double outputMoney = 0;
    std::uint8_t discountType = 0;
    double discountValue = 0;
    std::string paymentText;  // UTF-8
    // full form
    bool densityFlag = false;
    std::int32_t rawOutput = 0;
    double density = 0;
    std::string bonusCard;
};

struct TPluginProduct {
    std::int32_t code = 0;
    std::string name;  // UTF-8
    double price = 0;
};

using terminals::TQueryTable;

// The databases a plug-in reaches: the station database, the shop storage
// and the front database (main computer only).
enum class TPluginDb { station, shop, front };

class IPluginHostStation {
public:
    virtual ~IPluginHostStation() = default;
    // Pump ids in list order.
    virtual std::vector<std::int32_t> PumpIds() { return {}; }
    virtual bool PumpJob(std::int32_t /*pumpId*/, TPluginPumpJob& /*job*/) { return false; }
    virtual std::int32_t ActivePumpId() { return -1; }
    virtual std::vector<TPluginProduct> Products() { return {}; }
    // Rows of a select on the station database; raises with the database's
    // message on failure.
    virtual std::vector<data::TDataRow> Query(const std::string& sql);
    virtual void Exec(const std::string& sql);
    virtual bool TableExists(const std::string& /*table*/) { return false; }
    // A select as the plug-in wrote it, run as one statement; raises with
    // the database's message. Without the database: the shop storage
    // "Модуль работы с товарами не проинициализирован", the others "... не
    // открыта".
    virtual TQueryTable QueryTable(TPluginDb db, const std::string& sql);
    // A statement on the front database (station and shop have Exec and
    // the shop storage's own entry).
    virtual void FrontExec(const std::string& sql);
    // Whether this workstation holds the front database (the main computer).
    virtual bool HasFrontDb() { return false; }
    virtual std::int32_t WorkstationNumber() { return 0; }
    virtual void WriteEventInfo(const std::string& /*utf8*/) {}
    virtual void WriteEventException(const std::string& /*utf8*/) {}
};

// A select's rows as the host table hands them out: values in their text
// form, null as nullopt.
TQueryTable QueryTableOf(const db::TDeskRows& rows);

// The station-database half of IPluginHostStation over the station's desk
// connection (its own SQLite file or the station's SQLite server); the
// program derives from it for pumps, products, the event log and the other
// databases.
class TDeskPluginHostStation : public IPluginHostStation {
public:
    explicit TDeskPluginHostStation(db::IDeskConnection& connection) : connection_(connection) {}
    std::vector<data::TDataRow> Query(const std::string& sql) override;
    void Exec(const std::string& sql) override;
    bool TableExists(const std::string& table) override;
    TQueryTable QueryTable(TPluginDb db, const std::string& sql) override;

private:
    db::IDeskConnection& connection_;
};

// The registered station or nullptr; the caller keeps it alive while set.
void SetPluginHostStation(IPluginHostStation* station);

// The table, built on the first call and kept until the process ends.
const NrPluginHost* GetPluginCallbackTable();

// The value of field in the row condition selects (UTF-8 in and out):
// empty when there is none, "*** EXCEPTION: " + message on failure. The
// table and field must be plain names; the condition is the plug-in's SQL.
std::string TableFieldValue(const std::string& table, const std::string& field, const std::string& condition);

// Ports opened through the port table that are still open.
std::size_t OpenPluginPortCount();

}  // namespace station
