/*
 * Answers one exchange request: the text is turned into objects, these are applied to the database
 * in a single transaction, and a serialized reply goes back. A request with an order queue
 * receives the unsent supplies and the rebuilt queue, and the IDs that will need marking are kept
 * in the object. A later request without a queue acts as the confirmation: the kept IDs are marked
 * as sent and forgotten. The order of the two kinds of request therefore matters, and the state
 * between them is held in memory.
 */
#include "station/depot/depot_exchange.h"

#include <memory>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/base/runtime/main_thread_calls.h"
#include "core/streams/text_serialization.h"
#include "data/db/db_adapter.h"
#include "data/db/record_set.h"
#include "data/db/sql_builder.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant_convert.h"
#include "station/depot/fws_records.h"
#include "station/depot/fws_rules.h"

namespace depot {

using rtl::Variant;

namespace {

// Gives "3, 7, 12" for the set {12, 3, 7}. An empty set gives an empty string, which would leave
// an invalid "in ()", so callers check for that first.
std::string IdList(const std::set<std::int32_t>& ids)
{
    std::string out;
    for (std::int32_t id : ids) out += (out.empty() ? "" : ", ") + std::to_string(id);
    return out;
}

// The received list replaces the whole table, so an empty list empties it. Call it inside a
// transaction: a failed Insert must bring the deleted rows back. Items of another type are
// skipped.
template <class T>
void ReplaceRows(const core::TAutoFreeSerializableObjectList& list, const char* table)
{
    data::dbx::ExecSQL(std::string("delete from ") + table);
    for (int i = 0; i < list.Count(); ++i)
        if (auto* row = dynamic_cast<T*>(list.Items(i))) row->Insert();
}

}  // namespace

std::string TDepotExchange::ExchangePsdData(const std::string& request)
{
    return core::DoInUI([&] {
        TReply reply = Exchange(request);
        if (reply.ordersChanged && OnFwsQueue) {
            // The exchange is committed: a failing window refresh must not
            // turn it into a refusal.
            try {
                OnFwsQueue();
            } catch (const std::exception& e) {
                core::Log("APP", std::string("Ошибка при обновлении нарядов: ") + e.what());
            }
        }
        return reply.text;
    });
}

TDepotExchange::TReply TDepotExchange::Exchange(const std::string& request)
{
    // Registration has to come before deserialization, which creates the received objects by
    // class.
    RegisterFwsClasses();
    rtl::TMemoryStream in(request);
    std::unique_ptr<rtl::TObject> object = core::DeserializeObject(in);
    auto* received = dynamic_cast<TPsdExchangeData*>(object.get());
    if (received == nullptr) throw rtl::Exception("Неправильный формат данных: ожидались данные обмена нефтебазы");

    auto reply = std::make_unique<TPsdExchangeData>();
    // Called by hand, since make_unique runs just the constructor.
    reply->AfterConstruction();
    TFwsSendQueue sendQueue;
    std::set<std::int32_t> supplies, orders;
    const rtl::TDateTime time = now ? now() : rtl::Now();

    data::dbx::StartTransaction();
    try {
        for (int i = 0; i < received->Count(); ++i) {
            rtl::TObject* item = received->Items(i);
            if (auto* queue = dynamic_cast<TFwsQueue*>(item)) {
                // If a request holds several queues, the last one decides the reply.
                sendQueue = BuildFwsSendQueue(*queue, time);
            } else if (auto* remainders = dynamic_cast<TClientFuelRemainders*>(item)) {
                ReplaceRows<TClientFuelRemainder>(*remainders, "ClientFuelRemainders");
            } else if (auto* limits = dynamic_cast<TClientFuelLimits*>(item)) {
                ReplaceRows<TClientFuelLimit>(*limits, "ClientFuelLimits");
            }
        }
        if (sendQueue.queue) {
            auto rs = data::dbx::OpenRecordSet("select ID from FuelSupplies where Sent is null or Sent = false");
            rs->Rewind();
            while (rs->FetchNext()) {
                auto supply = data::TSimplePersistent::New<TFuelSupply>();
                supply->Load(rtl::VarToInt(rs->GetFieldValue(Variant(0))));
                // The ID is taken before release() hands the supply over to the reply.
                supplies.insert(supply->ID());
                reply->Add(std::unique_ptr<rtl::TObject>(supply.release()));
            }
            for (int i = 0; i < sendQueue.queue->Count(); ++i) {
                const TFwsIdAndStatus* order = sendQueue.queue->GetItem(i);
                // Orders in other statuses still go out with the queue but are not remembered, so
                // a confirmation does not mark them.
                if (order->Status() == fsComplete || order->Status() == fsRejected) orders.insert(order->ID());
            }
        } else {
            // The status is tested again in the update, so an order that has left these two
            // statuses since the reply is not marked as sent.
            if (!sentOrders_.empty())
                data::dbx::ExecSQL("update FuelWholesales set Sent = true where " +
                                   data::FormatSQL("Status in (%d, %d)", {static_cast<int>(fsComplete),
                                                                          static_cast<int>(fsRejected)}) +
                                   " and ID in (" + IdList(sentOrders_) + ")");
            if (!sentSupplies_.empty())
                data::dbx::ExecSQL("update FuelSupplies set Sent = true where ID in (" + IdList(sentSupplies_) + ")");
        }
        data::dbx::Commit();
    } catch (...) {
        // The member sets have not been touched yet, so after a failed confirmation the same IDs
        // can be confirmed again.
        data::dbx::Rollback();
        throw;
    }
    if (sendQueue.queue) {
        // Replaced after the commit, and not added to: a new queue request drops the IDs of an
        // unconfirmed one, whose supplies are still unsent and were selected again.
        sentSupplies_ = std::move(supplies);
        sentOrders_ = std::move(orders);
        reply->Add(std::unique_ptr<rtl::TObject>(sendQueue.queue.release()));
    } else {
        // A repeated confirmation finds empty sets and updates nothing.
        sentSupplies_.clear();
        sentOrders_.clear();
    }
    rtl::TMemoryStream out;
    core::SerializeObject(*reply, out);
    return {out.TakeData(), sendQueue.changed};
}

}  // namespace depot
