// The card stop list: card numbers the station refuses, and those it asks
// the operator to seize. A number matches itself and its UID form (the
// number shifted up a byte with a check byte below), so a card read by
// its chip's UID is caught like one read by its number.
//
// Rules a reader must know:
//  1. A number in both sets is refused, not seized.
//  2. Read from worker threads, reloaded from the main thread, both under
//     one lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

namespace db {
class IDeskConnection;
}

namespace station {

class TNrCardStopList {
public:
    // One row of table StopList: the card number and ShouldBeArrested.
    using Row = std::pair<std::int32_t, bool>;
    void Load(const std::vector<Row>& rows);
    // 0 free, 1 refused, 2 to be seized.
    int Check(std::int32_t number);

private:
    std::mutex lock_;
    std::unordered_set<std::int32_t> seize_;
    std::unordered_set<std::int32_t> refuse_;
};

// The card error of a check: 0, -10 (refused) or -11 (to be seized).
std::int32_t StopListError(int check);

// The rows of table StopList.
std::vector<TNrCardStopList::Row> ReadStopList(db::IDeskConnection& connection);

}  // namespace station
