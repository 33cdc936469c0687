// Pending top-ups of card accounts and bonus points that wait in the station
// database (DelayedCardAdds, DelayedBonusAdds) until the card is next at a
// terminal. The host hands them to the driver that asks and deletes what is
// spent or expired. A code that does not decode is logged and kept: a key
// set wrongly on one workstation must not wipe the station's pending
// top-ups (the office re-issues nothing).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace data {
class TDbAdapter;
}

namespace station {

struct TDelayedCardEntry {
    std::int32_t id = 0;         // RecID
    std::int32_t goodsCode = 0;  // the purse code
    double amount = 0;           // whole part plus the fraction of the long form
};

struct TDelayedBonusEntry {
    std::int32_t id = 0;  // RecID
    std::int32_t globalId = 0;
    std::int32_t points = 0;
};

// Main thread. The account's pending card top-ups after lastAppliedId that
// have not expired by now; rows already applied or expired are deleted
// unless the program is closing its database.
std::vector<TDelayedCardEntry> LoadDelayedCardAdditions(data::TDbAdapter& db, std::int32_t accountNumber,
                                                        std::int32_t lastAppliedId, rtl::TDateTime now,
                                                        bool closing);
// Main thread. The account's pending bonus additions whose global id is
// above lastGlobalId or -1 (made here); the others are deleted.
std::vector<TDelayedBonusEntry> LoadDelayedBonusAdditions(data::TDbAdapter& db, std::int32_t accountNumber,
                                                          std::int32_t lastGlobalId, bool closing);
// Deletes the rows by RecID from the table (one of the two above).
void DeleteDelayedRows(data::TDbAdapter& db, const std::string& table, const std::vector<std::int32_t>& ids);

}  // namespace station
