// Vimo terminal benchmark: the CPU time the driver library takes with eight
// idle terminals (no card, waiting for a client), each on its own simulated
// terminal on a pseudo-terminal, stepped by one driver thread for a minute
// (VIMO_BENCH_SECONDS shortens it).
//
// The peer is the floor: eight bare status exchanges through the same
// connections at the same pace, with no stage logic on top. The difference
// is what the stage machine, the handlers and the log add to the polls.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/channels/com_port.h"
#include "drivers/vimo/simulator/vimo_simulator.h"
#include "drivers/vimo/vimo_driver.h"
#include "platform/os/serial_port.h"

namespace {

constexpr int kTerminals = 8;
constexpr int kFirstCom = 70;

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return s(usage.ru_utime) + s(usage.ru_stime);
}

struct Terminal {
    explicit Terminal(int i) : sim(1, 0x1000 + static_cast<std::uint32_t>(i))
    {
        os::SetComPortDevicePath(kFirstCom + i + 1, sim.SlavePath());
        vimo::TVimoConnection::SetupComPort(port);
        port.Open(kFirstCom + i);
    }
    ~Terminal() { port.Close(); }
    vimo::TVimoSimulator sim;
    core::TComPort port;
    vimo::TVimoConfig config;
};

}  // namespace

int main()
{
    const char* env = std::getenv("VIMO_BENCH_SECONDS");
    const int seconds = env ? std::max(1, std::atoi(env)) : 60;
    std::vector<std::unique_ptr<Terminal>> terminals;
    for (int i = 0; i < kTerminals; ++i) terminals.push_back(std::make_unique<Terminal>(i));

    // Ours: the drivers on one driver thread.
    std::vector<std::unique_ptr<vimo::TVimoDriver>> drivers;
    vimo::TVimoDriverThread thread;
    vimo::TCustomVimoCallback callback;
    for (auto& t : terminals) {
        auto d = std::make_unique<vimo::TVimoDriver>();
        d->InitDriver(&t->port, 1, &t->config, {"vec:07"});
        d->SetCallback(&callback);
        thread.AttachDriver(d.get());
        drivers.push_back(std::move(d));
    }
    long long polls = 0;
    for (auto& t : terminals) t->sim.ClearRequests();
    double cpu = CpuSeconds();
    thread.Resume();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    thread.TerminateAndWait();
    const double oursCpu = CpuSeconds() - cpu;
    for (auto& t : terminals) polls += static_cast<long long>(t->sim.Requests().size());

    // The floor: the same number of status exchanges at the same pace.
    std::vector<std::unique_ptr<vimo::TVimoConnection>> bare;
    for (auto& t : terminals) {
        auto c = std::make_unique<vimo::TVimoConnection>();
        c->Port = &t->port;
        c->DataProtectionKey = t->sim.Key();
        bare.push_back(std::move(c));
    }
    const long long rounds = polls / kTerminals;
    const auto pause = std::chrono::microseconds(rounds > 0 ? seconds * 1'000'000LL / rounds : 1000);
    cpu = CpuSeconds();
    for (long long r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (auto& c : bare) c->ReadState();
        std::this_thread::sleep_until(start + pause);
    }
    const double floorCpu = CpuSeconds() - cpu;
    std::printf("vimo: %d idle terminals for %d s: %lld exchanges, CPU %.3f s (%.1f%% of one core)\n", kTerminals,
                seconds, polls, oursCpu, 100.0 * oursCpu / seconds);
    std::printf("floor: %lld bare status exchanges at the same pace: CPU %.3f s\n", rounds * kTerminals, floorCpu);
    return 0;
}
