// Transaction ids and the small helpers over the register's event data.
#include "devices/station/fiscal/ecr_transaction.h"

#include <atomic>

namespace devices {

namespace {

// Transaction ids come from one atomic counter shared by all threads, and two helpers read receipt
// data out of events: one adds up the line amounts, the other fills the numbers for the pumps.
std::atomic<std::uint32_t> g_tidCounter{0};

}  // namespace

std::int32_t NextEcrTid()
{
    while (true) {
        // fetch_add returns the old value, hence the + 1. After 4294967295 the counter wraps to 0,
        // which is skipped because waits treat it as no transaction, and 1 follows. Values above
        // 2147483647 become negative ids, so test a tid against 0, not for being positive.
        const std::uint32_t value = g_tidCounter.fetch_add(1) + 1;
        if (value != 0)
            return static_cast<std::int32_t>(value);
    }
}

void SetEcrTidCounterForTest(std::uint32_t value) { g_tidCounter.store(value); }

double TotalOfPrintedCheck(const TEtnCheckPrinted* notification)
{
    double total = 0;
    if (notification)
        for (const TEtnCheckLine& line : notification->Lines)
            total += line.Amount;
    return total;
}

bool ReceiptEventForPumps(const TEcrEvent& event, std::int32_t& tid, bool& printed, std::int32_t numbers[4])
{
    using R = core::TEcrOperationResult;
    // For other results the output arguments are left unchanged.
    if (event.Result != R::EorCheckPrinted && event.Result != R::EorCheckAborted &&
        event.Result != R::EorTicketPrinted && event.Result != R::EorTicketAborted)
        return false;
    tid = event.Tid;
    printed = event.Result == R::EorCheckPrinted || event.Result == R::EorTicketPrinted;
    for (int i = 0; i < 4; ++i)
        numbers[i] = 0;
    // Without receipt data all four numbers stay 0; numbers[1] is 0 in either case.
    if (const auto* check = dynamic_cast<const TEtnCheckPrinted*>(event.Data.get())) {
        numbers[0] = check->DocumentNumber;
        numbers[2] = check->FiscalDocNumber;
        numbers[3] = static_cast<std::int32_t>(check->FiscalSign);
    }
    return true;
}

}  // namespace devices
