// The Firebird keep-alive.
#include "data/modules/fb_keep_alive.h"

#include "data/firebird/ib_database.h"
#include "data/firebird/ib_statement.h"
#include "data/firebird/ib_transaction.h"

namespace data {

// Any pending call is cancelled first, so at most one is outstanding and a repeated Enable(true)
// restarts the 60000 ms wait. Without a dispatcher the keep-alive stays off.
void TFbKeepAlive::Enable(bool enable)
{
    rtl::UiDispatcher* dispatcher = rtl::UiDispatcherOrNull();
    if (call_ != 0) {
        if (dispatcher)
            dispatcher->Cancel(call_);
        call_ = 0;
    }
    if (enable && dispatcher)
        call_ = dispatcher->Post(
            target_,
            [this] {
                // This call has already fired, so its id is cleared before Tick, whose
                // Enable(false) would otherwise cancel a spent id.
                call_ = 0;
                Tick();
            },
            kKeepAliveIntervalMs);
}

void TFbKeepAlive::Tick()
{
    if (!database_.Connected())
        return;
    Enable(false);
    try {
        TibcStatement ping;
        ping.SetDatabase(&database_);
        ping.SetTransaction(&transaction_);
        ping.ExecuteSQL("select 1 from rdb$database");
        ping.UnPrepare(false);
        ++count_;
        // Rearmed only after a successful ping.
        Enable(true);
    } catch (...) {
        // Off until the next connection (see the header).
    }
}

}  // namespace data
