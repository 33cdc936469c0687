// Appending to a shared text file that other programs of the station read
// and write too ("ltrans.csv", "UsedCoupons.dat"): the file is created when
// missing, opened for reading and writing with an exclusive lock (no other
// writer at the same time), and tried again after a pause while someone
// else holds it. The bytes go to the end and to the disk before the lock
// is let go.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace station {

struct TExclusiveRetry {
    int tries = 6;
    int waitMs = 10;
};

// False when the file stayed locked for every try (or cannot be opened);
// the reason in *error when given.
bool AppendExclusive(const std::string& path, std::string_view bytes, TExclusiveRetry retry,
                     std::string* error = nullptr);

// The pause between tries; a sleep by default (tests count instead).
using TRetryWait = std::function<void(int ms)>;
TRetryWait SetRetryWait(TRetryWait wait);

}  // namespace station
