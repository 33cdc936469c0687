// Tests of code that hands work to the main thread: a headless dispatcher
// installed for the scope, the previous one put back after.
#pragma once

#include <utility>

#include "platform/rtl/headless_dispatcher.h"

namespace rtl::testing {

class ScopedDispatcher {
public:
    // A clock of the test's own, or the system's (headless_dispatcher.h).
    explicit ScopedDispatcher(rtl::HeadlessDispatcher::Clock clock = {})
        : dispatcher_(std::move(clock)), previous_(rtl::SetUiDispatcher(&dispatcher_))
    {
    }
    ~ScopedDispatcher() { rtl::SetUiDispatcher(previous_); }
    ScopedDispatcher(const ScopedDispatcher&) = delete;
    ScopedDispatcher& operator=(const ScopedDispatcher&) = delete;
    rtl::HeadlessDispatcher* operator->() { return &dispatcher_; }

private:
    rtl::HeadlessDispatcher dispatcher_;
    rtl::UiDispatcher* previous_;
};

}  // namespace rtl::testing
