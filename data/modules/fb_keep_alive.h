// The Firebird keep-alive of the database modules: while enabled, every
// minute a "select 1 from rdb$database" in the given read-only transaction
// keeps the attachment (and any network link under it) from being dropped
// as idle. The timer is a timed call on the process's dispatcher, so it
// runs on the main thread and a test drives it with the dispatcher's clock.
//
// A failed ping is swallowed and leaves the keep-alive off until the next
// connection enables it: the next real use of the database reports the
// problem.
#pragma once

#include <cstdint>

#include "platform/rtl/ui_dispatcher.h"

namespace data {

class TibcDatabase;
class TibcTransaction;

inline constexpr std::int32_t kKeepAliveIntervalMs = 60000;

class TFbKeepAlive {
public:
    TFbKeepAlive(TibcDatabase& database, TibcTransaction& transaction)
        : database_(database), transaction_(transaction)
    {
    }
    ~TFbKeepAlive() { Enable(false); }
    TFbKeepAlive(const TFbKeepAlive&) = delete;
    TFbKeepAlive& operator=(const TFbKeepAlive&) = delete;

    void Enable(bool enable);
    bool Enabled() const { return call_ != 0; }
    // Pings sent so far.
    std::int32_t Count() const { return count_; }
    // The timer's handler: pings when the database is connected.
    void Tick();

private:
    TibcDatabase& database_;
    TibcTransaction& transaction_;
    rtl::UiDispatcher::CallId call_ = 0;
    std::int32_t count_ = 0;
    rtl::PostTarget target_;
};

}  // namespace data
