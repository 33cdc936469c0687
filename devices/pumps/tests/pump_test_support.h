// Test seams for the pump code: a monotonic clock the test advances, a
// pacing that moves that clock instead of sleeping, a log capture, and a
// small local driver whose controller records what it was asked to do.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/base/time/monotime.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"
#include "devices/pumps/pump_poller.h"
#include "devices/pumps/pump_wait.h"
#include "core/base/tests/fake_clock.h"

namespace pumps::testing {

// While alive, monotonic time moves only when the test (or the pacing)
// advances it: the tests' one fake clock.
using FakeTime = core::testing::FakeClock;

// Sleeps and wake waits advance the fake clock; a set wake event ends the
// wait at once, as a real one would.
class FakePacing : public PumpPacing {
public:
    FakePacing() { previous_ = SetPumpPacing(this); }
    ~FakePacing() override { SetPumpPacing(previous_); }
    void Sleep(std::uint32_t ms) override { FakeTime::AdvanceMs(ms); }
    bool WaitWake(PumpEvent& wake, std::uint32_t ms) override
    {
        if (wake.WaitFor(0)) return true;
        FakeTime::AdvanceMs(ms);
        return false;
    }

private:
    PumpPacing* previous_;
};

// Collects the log lines while alive, at the given level.
class LogCapture {
public:
    explicit LogCapture(int level = core::kLogLevelExtraLog)
    {
        level_ = core::GetLogLevel();
        core::SetLogLevel(level);
        previous_ = core::SetOnLogLine([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~LogCapture()
    {
        core::SetOnLogLine(previous_);
        core::SetLogLevel(level_);
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    int Count(const std::string& part)
    {
        int n = 0;
        for (const auto& l : Lines()) n += l.find(part) != std::string::npos;
        return n;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
    core::LogLineHook previous_;
    int level_;
};

// A local controller that records the handlers it ran; its device answers
// at once (the base PollDevice), or raises when told to.
// A custom request's record the recording controller answers.
struct EchoRecord : TCustomRequestData {
    int question = 0;
    int answer = 0;
};
struct OtherRecord : TCustomRequestData {};

class RecordingController : public TPumpControllerLocal {
public:
    using TPumpControllerLocal::TPumpControllerLocal;
    std::vector<std::uint8_t> handled;
    int polls = 0;
    bool failPoll = false;
    std::function<void()> onPollDevice;

    void PollDevice() override
    {
        ++polls;
        if (onPollDevice) onPollDevice();
        if (failPoll) throw std::runtime_error("device failure");
        TPumpControllerLocal::PollDevice();
    }
    void DoReset() override { handled.push_back(prReset); TPumpControllerLocal::DoReset(); }
    void DoStart() override { handled.push_back(prStart); TPumpControllerLocal::DoStart(); }
    void DoStop() override { handled.push_back(prStop); TPumpControllerLocal::DoStop(); }
    void DoPause() override { handled.push_back(prPause); TPumpControllerLocal::DoPause(); }
    std::int32_t DoCustomRequest() override
    {
        handled.push_back(prCustomRequest);
        const auto& taken = TakenCustom();
        if (taken.code == 99) throw std::runtime_error("custom failure");
        if (auto* record = dynamic_cast<EchoRecord*>(taken.data)) {
            record->answer = record->question + 1;
            return 0;
        }
        return taken.data != nullptr ? -1 : taken.arg * 2;
    }
};

class RecordingDriver : public TPumpDriver {
public:
    RecordingDriver(core::TComChannel* port, const std::string& params) : TPumpDriver(port, params) {}
    static const PumpDriverClass kClass;
    const PumpDriverClass& Class() const override { return kClass; }
    void Open(int) override {}
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override
    {
        auto c = std::make_unique<RecordingController>(this);
        c->Init(desc);
        c->Capabilities = kCapQuantum10;
        return AddController(std::move(c));
    }
    Millilitres GetMaxDose() override { return Millilitres(999990); }

    RecordingController* Make(int number, int fuelingPoint = 1, int nozzle = 1)
    {
        return static_cast<RecordingController*>(
            NewController(number, fuelingPoint, number, nozzle, 95, rtl::Currency::FromInt(50)));
    }
};

inline std::unique_ptr<TPumpDriver> CreateRecordingDriver(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<RecordingDriver>(port, params);
}
inline const PumpDriverClass RecordingDriver::kClass{"RecordingDriver", &CreateRecordingDriver};

// Runs one Poll step on the caller's thread, as the poller would.
inline void Step(TPumpController& c)
{
    c.Poll();
}

}  // namespace pumps::testing
