// What the workstation program makes process-wide over its station database
// while it runs (in a program with a TDBM, that module does the same):
//   - a TRudDbAdapter over the station connection becomes the global
//     adapter, on which the free database functions (dbx::), the persistent
//     objects (the loading point's orders, fuel supplies, client limits) and
//     the SQL commands of table references run;
//   - a provider over the global adapter becomes the default data provider
//     of SQL memory tables, unless another provider already holds that role;
//   - the workstation number becomes the report variable "WSID".
// forecourt keeps its station connection itself and has no TDBM, so its
// services make one of these at their start; without it every dbx:: call
// failed with "Адаптер базы данных не задан" and a loading point could
// neither open nor close a shift.
//
// Destroying it takes the adapter and the provider back; a global adapter
// that was set before is restored when the global one is still this one's.
// Main thread: the desktop adapter's own thread rule applies.
#pragma once

#include <cstdint>
#include <memory>

#include "data/db/db_adapter.h"
#include "data/modules/rud_db_adapter.h"
#include "platform/db/desk_connection.h"

namespace data {

// The report variable that carries the workstation number (0 on the main
// computer), set by every database module's SetWSID.
inline constexpr const char* kWsidReportVariable = "WSID";
void PublishWorkstationNumber(std::uint8_t wsid);

class TWorkstationGlobals {
public:
    TWorkstationGlobals(db::IDeskConnection& connection, std::uint8_t wsid);
    ~TWorkstationGlobals();
    TWorkstationGlobals(const TWorkstationGlobals&) = delete;
    TWorkstationGlobals& operator=(const TWorkstationGlobals&) = delete;

    TRudDbAdapter& Adapter() { return *adapter_; }
    TDbiMemTableDataProvider& MemTableProvider() { return provider_; }

private:
    std::unique_ptr<TRudDbAdapter> adapter_;
    TDbiMemTableDataProvider provider_;
    TDbAdapter* previous_ = nullptr;
};

}  // namespace data
