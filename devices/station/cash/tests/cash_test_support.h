// Test seams of the bill acceptors: a headless dispatcher for the test's
// life, the registry scope mapping a COM number to a simulator's
// pseudo-terminal, and a handler that keeps copies of the events it got
// with the thread it ran on.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "devices/station/cash/bill_acceptor.h"
#include "platform/os/tests/com_table.h"
#include "platform/rtl/tests/scoped_dispatcher.h"

namespace devices::testing {

using os::testing::ComTable;
using rtl::testing::ScopedDispatcher;

struct SeenEvent {
    std::string what;  // "stacked", "state", "cassette"
    std::int32_t value = 0;
    std::string text;
    std::uint8_t kind = 0;
    bool removed = false;
    rtl::TDateTime removalTime{};
    std::thread::id thread;
};

struct EventLog {
    std::vector<SeenEvent> events;
    TBillAcceptorEventHandler Handler()
    {
        return [this](const TBillAcceptorEvent& e) {
            SeenEvent seen;
            seen.thread = std::this_thread::get_id();
            if (auto* s = dynamic_cast<const TBillStackedEvent*>(&e)) {
                seen.what = "stacked";
                seen.value = s->Value;
            } else if (auto* st = dynamic_cast<const TStateInfoEvent*>(&e)) {
                seen.what = "state";
                seen.text = st->Text;
                seen.kind = st->Kind;
            } else if (auto* c = dynamic_cast<const TDropCassetteEvent*>(&e)) {
                seen.what = "cassette";
                seen.removed = c->Removed;
                seen.removalTime = c->RemovalTime;
            }
            events.push_back(seen);
        };
    }
};

}  // namespace devices::testing
