// Pump poller benchmark: 1, 16 and 64 demo pumps fuelling at once on one
// poller. Two figures per size:
//   - CPU time of the poller thread per second of fuelling;
//   - the delay from a posted request to the controller taking it, with
//     requests posted at random moments while the line is busy.
// The peer is a plain round-robin loop over the same controllers (every
// controller polled in turn, requests taken only at the controller's own
// turn), measured in the same run. Time runs on a clock the benchmark
// advances by the poller's own pauses, so the pumps fuel in simulated
// seconds while the CPU figure is real.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "core/base/time/monotime.h"
#include "devices/pumps/demo_controller_panel.h"
#include "devices/pumps/demo_pump.h"
#include "devices/pumps/pump_poller.h"
#include "devices/pumps/pump_wait.h"

namespace {

std::atomic<std::int64_t> g_now{0};
std::int64_t ReadClock()
{
    return g_now.load();
}
void Advance(std::int64_t ms)
{
    g_now += ms * 1000000;
}
std::int64_t NowMs()
{
    return core::monotime::Millis();
}

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Pauses move the clock; while the line is busy a request is posted to a
// random pump now and then, and its delay is taken when it is gone.
class BenchPacing : public pumps::PumpPacing {
public:
    std::vector<pumps::TPumpControllerLocal*> pumps;
    std::mt19937 random{7};
    pumps::TPumpControllerLocal* pending = nullptr;
    std::int64_t postedAt = 0;
    std::vector<std::int64_t> delays;
    bool posting = false;
    bool woken = false;

    void Sleep(std::uint32_t ms) override
    {
        Advance(ms);
        Check();
    }
    bool WaitWake(pumps::PumpEvent& wake, std::uint32_t ms) override
    {
        if (wake.WaitFor(0)) return true;
        Advance(ms);
        Check();
        return false;
    }
    void Check()
    {
        if (pending != nullptr && !pending->HasRequest()) {
            delays.push_back(NowMs() - postedAt);
            pending = nullptr;
        }
        if (posting && pending == nullptr && random() % 4 == 0) {
            pending = pumps[random() % pumps.size()];
            postedAt = NowMs();
            pending->PostCustomRequest(2, 0);  // harmless: clears a customer order
            pending->NotifyRequest();          // as a waiting poster does
        }
    }
};

struct Result {
    double cpuMsPerFuellingSecond = 0;
    double meanDelayMs = 0;
    std::int64_t maxDelayMs = 0;
};

Result Run(int count, bool roundRobin)
{
    BenchPacing pacing;
    pumps::SetPumpPacing(&pacing);
    pumps::TDemoPumpDriver driver(nullptr, "");
    pumps::TPumpPoller poller(0);
    for (int i = 1; i <= count; ++i) {
        auto* c = driver.NewController(i, (i + 1) / 2, i, (i % 2) + 1, 95, rtl::Currency::FromInt(50));
        poller.AddController(c);
        pacing.pumps.push_back(c);
    }
    poller.Attach();
    // The poller's wake, seen by the loop below in place of its event wait.
    for (auto* c : pacing.pumps) c->SetOnRequest([&](pumps::TPumpControllerLocal&) { pacing.woken = true; });
    const auto pass = [&] {
        if (roundRobin) {
            for (auto* c : pacing.pumps) {
                c->Poll();
                pacing.Sleep(10);
            }
            pacing.Sleep(100);
        } else {
            poller.RunOnce();
            if (pacing.woken) pacing.woken = false;
            else pacing.Sleep(100);
        }
    };
    const auto all = [&](std::uint8_t state) {
        pumps::PumpStatus s;
        return std::all_of(pacing.pumps.begin(), pacing.pumps.end(),
                           [&](pumps::TPumpControllerLocal* c) { return c->GetStatus(s) == state; });
    };
    for (auto* c : pacing.pumps) c->PostActivate(rtl::Currency::FromInt(50));
    while (!all(pumps::psIdle)) pass();
    const std::int64_t start = NowMs();
    const double cpu0 = ThreadCpuMs();
    const auto dose = pumps::PumpDose::OfVolume(pumps::Millilitres(30000));  // 30 litres each
    for (auto* c : pacing.pumps) c->PostStart(1, dose);
    // The measured requests begin once every start was taken: a request on
    // top of an untaken one replaces it.
    while (std::any_of(pacing.pumps.begin(), pacing.pumps.end(),
                       [](pumps::TPumpControllerLocal* c) { return c->HasRequest(); })) {
        pass();
    }
    pacing.posting = true;
    while (!all(pumps::psOutputComplete)) pass();
    pacing.posting = false;
    const double cpu = ThreadCpuMs() - cpu0;
    const double seconds = (NowMs() - start) / 1000.0;
    poller.Detach();
    pumps::SetPumpPacing(nullptr);

    Result r;
    r.cpuMsPerFuellingSecond = cpu / seconds;
    std::int64_t sum = 0;
    for (auto d : pacing.delays) {
        sum += d;
        r.maxDelayMs = std::max(r.maxDelayMs, d);
    }
    r.meanDelayMs = pacing.delays.empty() ? 0 : double(sum) / pacing.delays.size();
    return r;
}

}  // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    g_now = core::monotime::NanosSinceOsStart();
    core::monotime::SetClockSource(&ReadClock);
    std::printf("demo pumps fuelling 30 l each on one poller (simulated time; CPU is real)\n");
    std::printf("%6s | %22s %22s | %26s %26s\n", "pumps", "poller CPU ms/s fuel", "round-robin CPU ms/s",
                "poller delay mean/max ms", "round-robin delay mean/max");
    for (int count : {1, 16, 64}) {
        const Result ours = Run(count, false);
        const Result peer = Run(count, true);
        std::printf("%6d | %22.3f %22.3f | %15.1f / %8lld %15.1f / %8lld\n", count, ours.cpuMsPerFuellingSecond,
                    peer.cpuMsPerFuellingSecond, ours.meanDelayMs, static_cast<long long>(ours.maxDelayMs),
                    peer.meanDelayMs, static_cast<long long>(peer.maxDelayMs));
        pumps::FreeDemoControllerForm();
    }
    core::monotime::SetClockSource(nullptr);
    return 0;
}
