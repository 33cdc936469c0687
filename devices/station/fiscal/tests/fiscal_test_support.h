// Test support for the register tests: a fresh folder under NR_TEST_TMP, a
// driver that records what the base hands it, and the hooks that let the
// demo register run without waiting or reading the real clock.
#pragma once

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "devices/station/fiscal/demo_ecr_driver.h"
#include "devices/station/fiscal/ecr_driver.h"
#include "platform/os/folders.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/headless_dispatcher.h"

namespace devices::testing {

inline std::string FreshFolder(const std::string& name)
{
    const char* base = std::getenv("NR_TEST_TMP");
    if (!base || !*base)
        throw std::runtime_error("NR_TEST_TMP is not set");
    const std::string dir = std::string(base) + "/fiscal/" + name;
    os::RemoveTree(dir);
    if (!os::ForceFolders(dir))
        throw std::runtime_error("cannot create " + dir);
    return dir;
}

// A register that only records: the base's own behaviour is what is tested.
class RecordingEcrDriver : public TEcrDriver {
public:
    std::int32_t width = 40;
    std::vector<TStringList> printed;
    std::vector<TNonFiscalDoc> docs;
    std::vector<TEcrItem> sales;
    std::vector<TEcrReturnItem> returns;
    std::vector<std::string> zReports;

    bool PrintLines(const TStringList& lines) override
    {
        printed.push_back(lines);
        return true;
    }
    void Init(std::int32_t) override {}
    bool RegSale(const TEcrItem& item) override
    {
        sales.push_back(item);
        return true;
    }
    bool RegReturn(const TEcrReturnItem& item) override
    {
        returns.push_back(item);
        return true;
    }
    bool CloseCheck(const TCloseCheckParams&) override { return true; }
    void NonFiscalDoc(const TNonFiscalDoc& doc) override { docs.push_back(doc); }
    std::int32_t LineWidth() const override { return width; }
};

// A headless dispatcher for the test's life, the previous one put back after.
class ScopedDispatcher {
public:
    ScopedDispatcher() : previous_(rtl::SetUiDispatcher(&dispatcher_)) {}
    ~ScopedDispatcher() { rtl::SetUiDispatcher(previous_); }
    rtl::HeadlessDispatcher* operator->() { return &dispatcher_; }

private:
    rtl::HeadlessDispatcher dispatcher_;
    rtl::UiDispatcher* previous_;
};

// 2024-01-31 09:15 unless the test moves it; sleeps are only counted.
struct FakeTime {
    rtl::TDateTime now = rtl::EncodeDateTime(2024, 1, 31, 9, 15, 0, 0);
    std::vector<std::int32_t> sleeps;
    // Called on every sleep (the hang-up test clears the box from here).
    std::function<void()> onSleep;

    TDemoEcrHooks Hooks()
    {
        TDemoEcrHooks hooks;
        hooks.Now = [this] { return now; };
        hooks.Sleep = [this](std::int32_t ms) {
            sleeps.push_back(ms);
            if (onSleep)
                onSleep();
        };
        return hooks;
    }
};

}  // namespace devices::testing
