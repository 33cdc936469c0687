// The depot's rules over its records: the reply order queue of an office
// exchange, the clean-up of finished records at a shift opening, the
// remainder moves of a fuel supply and the loading points a user names.
// All run on the main thread; those that write several rows run inside
// the caller's transaction.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace depot {

class TFwsQueue;
class TProductQtyList;
class TProductQtyDetail;

struct TFwsSendQueue {
    std::unique_ptr<TFwsQueue> queue;
    // The received queue wrote, deleted, expired or purged a local order.
    bool changed = false;
};
// The local orders to send back after the office's queue was applied to
// them (written, withdrawn, expired, rejected ones purged).
TFwsSendQueue BuildFwsSendQueue(const TFwsQueue& received, rtl::TDateTime now);

// At a depot shift opening: acknowledged finished orders and expired ones
// go, unacknowledged finished ones and every supply left are archived,
// acknowledged supplies go.
void CleanupFuelWholesales(rtl::TDateTime now);

// Moves the remainders of a supply's firm and owner by its details: old
// details none for a new supply, new details none for a deleted one.
void ApplySupplyToRemainders(std::int32_t firm, std::int32_t client, const TProductQtyList* oldDetails,
                             const TProductQtyList* newDetails, std::int32_t oldClient, std::int32_t oldFirm);
void AdjustSupplyRemainder(std::int32_t firm, std::int32_t client, const TProductQtyDetail* newDetail,
                           const TProductQtyDetail* oldDetail);

// A row of a lookup list: a code and its name.
struct TDepotLookup {
    std::int32_t code = 0;
    std::string name;
};
// The first two columns of the statement's rows as code and name.
std::vector<TDepotLookup> LookupRows(const std::string& sql);

// Asks the user for a name: caption, prompt, the answer; false on cancel.
using TAskName = std::function<bool(const std::string& caption, const std::string& prompt, std::string& answer)>;

struct TLoadingPointFound {
    std::int32_t id = -1;
    bool existed = false;
    bool cancelled = false;
};
// The client's loading point of that name (found whatever the letter
// case), or a new one in the station's block of IDs marked for the office.
// An empty name asks through ask; an empty answer gives -1.
TLoadingPointFound FindOrAddLoadingPoint(const std::string& name, std::int32_t client, bool unloading, bool railway,
                                         std::int32_t rudId, const TAskName& ask);

}  // namespace depot
