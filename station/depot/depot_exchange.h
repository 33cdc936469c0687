// The loading point's side of the office's depot exchange: the office's
// order queue, the customers' remainders and limits applied in one
// transaction, the reply holding the unsent supplies and the reply order
// queue. Called on the link thread; the work runs on the main thread.
//
// The office acknowledges a reply with a package that holds no order
// queue; only the supplies and finished orders that went out in the last
// reply are then marked sent, so a supply saved or an order finished
// between the two exchanges stays unsent (the shift opening deletes what
// is marked sent) and goes out with the next reply.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "core/office/office_session.h"
#include "platform/rtl/datetime.h"

namespace depot {

class TDepotExchange : public core::IDepotExchange {
public:
    // The received queue changed local orders: the orders window reloads.
    std::function<void()> OnFwsQueue;
    // The clock of the expiry rule; none: rtl::Now.
    std::function<rtl::TDateTime()> now;

    std::string ExchangePsdData(const std::string& request) override;

    struct TReply {
        std::string text;  // the typed text of the reply
        bool ordersChanged = false;
    };
    // On the main thread; raises to refuse (the transaction is undone).
    TReply Exchange(const std::string& request);

private:
    std::set<std::int32_t> sentSupplies_, sentOrders_;
};

}  // namespace depot
