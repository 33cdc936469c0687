// The event log of the journal benchmarks: records go to a memory stream,
// stamped with a clock the benchmark moves itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/events/event_log.h"
#include "platform/rtl/stream.h"

namespace bench {

class TStreamLog final : public data::TEventLog {
public:
    TStreamLog(rtl::TMemoryStream& target, rtl::TDateTime start) : TEventLog(1), now(start), target_(target) {}
    void StoreDataRec(const void* record, std::size_t size) override
    {
        target_.WriteBuffer(record, static_cast<std::int64_t>(size));
    }
    rtl::TDateTime NowDT() override { return now; }
    rtl::TDateTime now;

private:
    rtl::TMemoryStream& target_;
};

}  // namespace bench
