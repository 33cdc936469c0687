/*
 * Turns named database events into plain callbacks. Listen builds and keeps one alerter for each
 * call, Ready polls them, and Stop, which the destructor also runs, cancels the queued ones and
 * drops them all.
 */
#include "warehouse/shell/trade_db_events.h"

#include <utility>

#include "data/firebird/ib_database.h"
#include "data/firebird/ib_event_alerter.h"

namespace warehouse {

TTradeDbEvents::TTradeDbEvents(data::TibcDatabase& database) : database_(database) {}

TTradeDbEvents::~TTradeDbEvents() { Stop(); }

void TTradeDbEvents::Listen(const std::string& name, std::function<void()> handler)
{
    auto alerter = std::make_unique<data::TibcEventAlerter>();
    alerter->SetEventName(name);
    alerter->SetDatabase(&database_);
    alerter->AutoQueue = true;
    // An empty handler is accepted: the alert is then ignored.
    alerter->OnAlert = [handler = std::move(handler)](data::TibcEventAlerter&, std::int32_t) {
        if (handler)
            handler();
    };
    if (database_.Connected())
        alerter->SetQueued(true);
    alerters_.push_back(std::move(alerter));
}

bool TTradeDbEvents::Ready() const
{
    for (const auto& alerter : alerters_)
        if (!alerter->Queued() || alerter->AwaitingFirstDelivery())
            return false;
    // With no alerters there is nothing to wait for, so the answer is true.
    return true;
}

void TTradeDbEvents::Stop()
{
    for (auto& alerter : alerters_) {
        if (alerter->Queued())
            alerter->InternalCancel(false);
        alerter->SetDatabase(nullptr);
    }
    alerters_.clear();
}

}  // namespace warehouse
