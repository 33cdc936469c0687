// Fuzz target for schedule descriptors (LinkSched.ini and its kind): any
// bytes either raise a conversion error and leave no lines, or give lines
// whose days fit the week; the scheduler answers for any moment.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/base/time/time_schedule.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    core::TTimeSchedule schedule;
    try {
        schedule.SetDescriptor(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const rtl::EConvertError&) {
        if (!schedule.IsEmpty()) std::abort();
        return 0;
    }
    const auto& lines = schedule.Lines();
    for (const core::TScheduleRecord& r : lines)
        if (r.days > 0x7F && r.days != 0xFF) std::abort();
    const core::TTimeScheduler scheduler(schedule);
    scheduler.ItIsActionTime(rtl::EncodeDateTime(2026, 12, 14, 8, 0, 0, 0), rtl::EncodeDateTime(2026, 12, 14, 9, 30, 0, 0));
    return 0;
}
