// The installer of revaluations due by the clock: revaluations stored with
// a commencement in the future (and, for a temporary price, an expiry) are
// stored unposted; the check, which the programs run from their revaluation
// timers, posts those whose commencement has come and unposts the posted
// ones whose expiry has passed, so that prices change on time without a
// user. Every moment is the database server's (current_timestamp), the
// validity checks of the postings included, never the workstation's clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace data {

inline constexpr char kRevaluationWaitMessage[] = "Подождите, пожалуйста. Происходит переоценка товаров.";

// The fixed selects of the check.
inline constexpr char kExpiredRevaluations[] =
    "select code from wareOps where opType = 2 and isComplete = 1 and "
    "(expiry_date is not null and expiry_date < current_timestamp)";
inline constexpr char kDueRevaluations[] =
    "select code from wareOps where opType = 2 and isComplete <> 1 and "
    "(date_of_commencement is not null and date_of_commencement < current_timestamp) and "
    "(expiry_date is null or expiry_date > current_timestamp)";

// Runs the work under the wait message (the wait window of the program);
// none: the work runs at once.
using TModalOperation = std::function<void(const std::string& message, const std::function<void()>& work)>;

class TRevaluationInstaller {
public:
    // Reads both sets (in the order the server returns them).
    void Select();
    bool HasWork() const { return !expired_.empty() || !due_.empty(); }
    // Unposts every expired one, then posts every due one, each loaded
    // afresh; an error stops the work there (what was done stays done and
    // is counted) and passes on.
    void DoRevaluationsDocs();

    std::int32_t Ended() const { return ended_; }
    std::int32_t Started() const { return started_; }

private:
    std::vector<std::int32_t> expired_, due_;
    std::int32_t ended_ = 0, started_ = 0;
};

// The check: true when a revaluation was started or ended. With nothing
// due the wait message is not shown.
bool CheckWareRevaluations(const TModalOperation& modal = {});

}  // namespace data
