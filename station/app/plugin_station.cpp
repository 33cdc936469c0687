/*
 * Answers plug-in calls from the live forecourt objects and routes their SQL to one of two
 * databases. Statements for the front database go through Front(), which opens the connection once
 * and reuses it; selects on any other database are left to the base class. Pump and product
 * answers are built anew on each call, so they show the state at that moment.
 */
#include "station/app/plugin_station.h"

#include <stdexcept>

#include "data/events/event_log.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/pump.h"
#include "platform/db/desk_connection.h"
#include "station/data/station_data.h"
#include "station/data/station_log_view.h"
#include "data/sqlite/sq_desk_connection.h"
#include "data/sqlite/sq_local_connection.h"

namespace station {

TPluginStation::TPluginStation(TData& data, data::TEventLog* log)
    : TDeskPluginHostStation(data.Connection()), data_(data), log_(log)
{
}

db::IDeskConnection& TPluginStation::Front()
{
    // Once the connection is open the file name is no longer looked at, so SetFrontDbFile has to
    // come before the first front statement to have an effect.
    if (front_)
        return *front_;
    if (frontFile_.empty())
        throw std::runtime_error("База данных front.db3 не открыта");
    try {
        auto connection = std::make_unique<data::TSqLocalConnection>();
        data::TUriComponents uri;
        uri.Schema = "file";
        uri.Path = frontFile_;
        connection->Open(uri);
        // Stored only after Open has succeeded: a failed attempt leaves front_ null, and the next
        // call tries again from the start.
        front_ = std::make_unique<data::TSqDeskConnection>(std::move(connection));
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("База данных front.db3 не открыта: ") + e.what());
    }
    return *front_;
}

void TPluginStation::FrontExec(const std::string& sql) { Front().Exec(sql); }

TQueryTable TPluginStation::QueryTable(TPluginDb db, const std::string& sql)
{
    if (db == TPluginDb::front)
        return QueryTableOf(Front().Query(sql));
    return TDeskPluginHostStation::QueryTable(db, sql);
}

std::int32_t TPluginStation::ActivePumpId() { return activePumpId ? activePumpId() : -1; }

std::vector<std::int32_t> TPluginStation::PumpIds()
{
    std::vector<std::int32_t> ids;
    for (pumps::TPump* pump : data_.Forecourt().pumps.Items())
        ids.push_back(pump->ID());
    return ids;
}

// Looks the pump up by its ID. When none matches, the result is false and the caller's job is left
// untouched.
bool TPluginStation::PumpJob(std::int32_t pumpId, TPluginPumpJob& job)
{
    for (pumps::TPump* pump : data_.Forecourt().pumps.Items()) {
        if (pump->ID() != pumpId)
            continue;
        // Cleared first, so that nothing from the caller's earlier use survives in the fields that
        // are skipped below.
        job = {};
        job.pumpId = pump->ID();
        job.fuelingPoint = pump->FpID();
        job.tankNumber = pump->TankNo();
        // A pump may have no product state; the product code and the price then keep their
        // defaults.
        if (pumps::TProductState* product = pump->ProductState()) {
            job.productCode = product->Code32();
            job.price = product->GetPrice().ToDouble();
        }
        job.hasJob = pump->HasJob();
        // The order and output figures are read only while the pump has a job. Otherwise they stay
        // at their defaults, and hasJob tells the caller so.
        if (job.hasJob) {
            job.prepaid = pump->IsPrepaid();
            job.paymentType = pump->Job.PaymentKind;
            job.doseMl = pump->GetOrderedDose();
            job.orderedAmount = pump->GetOrderedAmount();
            job.outputMl = pump->GetJobOutput();
            job.outputMoney = pump->GetJobOutputAmount().ToDouble();
            job.paymentText = pump->PaymentText;
        }
        return true;
    }
    return false;
}

std::vector<TPluginProduct> TPluginStation::Products()
{
    std::vector<TPluginProduct> list;
    for (pumps::TProductState* p : data_.Forecourt().products.Items())
        list.push_back({p->Code32(), p->ProductName, p->GetPrice().ToDouble()});
    return list;
}

std::int32_t TPluginStation::WorkstationNumber() { return data_.Wsid(); }

void TPluginStation::WriteEventInfo(const std::string& utf8)
{
    if (log_)
        log_->LogInfo(utf8);
}

void TPluginStation::WriteEventException(const std::string& utf8)
{
    if (log_)
        log_->LogException(utf8, "");
}

}  // namespace station
