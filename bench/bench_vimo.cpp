// Vimo terminal benchmark, two figures.
//
// Idle: the CPU time the driver library takes with eight idle terminals (no
// card, waiting for a client), each on its own simulated terminal on a
// pseudo-terminal, stepped by one driver thread for a minute
// (VIMO_BENCH_SECONDS shortens it). The peer is the floor: eight bare
// status exchanges through the same connections at the same pace, with no
// stage logic on top. The difference is what the stage machine, the
// handlers and the log add to the polls.
//
// Card: the time from a client card laid on the simulated terminal's reader
// to "МОЖЕТЕ ЗАПРАВЛЯТЬСЯ" on its display, with a host that answers the
// card status, the order and its payment at once (VIMO_BENCH_CARDS runs,
// default 5). A full-tank order on the one pump asks the customer nothing,
// so the path is the card's reads, the host's answers and the debit's
// write. The peer is the sum of the waits the protocol fixes in the same
// run: 50 ms between two requests and the 1.5 s after the write.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/channels/com_port.h"
#include "devices/terminals/shared/card_records.h"
#include "devices/terminals/simulators/sample_cards.h"
#include "drivers/vimo/nr_card_control.h"
#include "devices/terminals/simulators/vimo_simulator.h"
#include "drivers/vimo/vimo_driver.h"
#include "drivers/vimo/vimo_nr_card.h"
#include "devices/terminals/vimo/vimo_texts.h"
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

constexpr int kCardCom = 90;
constexpr std::uint64_t kCardKey = 0x0102030405A6ull;
constexpr std::int64_t kDebitPauseMs = 1500;

// A host with nothing to check: no fuelling point data, the product's
// name and price as configured.
class TAtOnceHost : public vimo::IVimoHost {
public:
    bool GetFuelingPointInfo(std::int32_t, terminals::TFuelingPointInfo&) override { return false; }
    std::string GetProductName(std::int32_t) override { return "АИ-95"; }
    rtl::Currency GetProductPrice(std::int32_t) override { return rtl::Currency::FromInt(50); }
    bool QueryCardRefund(const std::string&, std::uint32_t, vimo::TVimoRefundCardParams&) override { return false; }
    void RefundPerformed(const vimo::TVimoRefundCardParams&, std::uint32_t, const std::string&, std::int32_t,
                         std::int32_t, const std::string&) override
    {
    }
};

// A client card of issuer 77 with a 20-litre purse of АИ-95.
vimo::TVimoSimCard ClientCard() { return vimo::testing::PurseCard(0x0A0B0C0D, kCardKey, 95); }

// The index of the first display of the page at or after from, or -1.
long FirstPage(const std::vector<vimo::TVimoSimRequest>& requests, std::size_t from, int page)
{
    for (std::size_t i = from; i < requests.size(); ++i)
        if (requests[i].Command == vimo::kCmdMenu && requests[i].Data.size() >= 2 &&
            requests[i].Data[0] == vimo::kMenuDisplayPage && requests[i].Data[1] == page)
            return static_cast<long>(i);
    return -1;
}

// Waits (bounded by 20 s) until the page is shown after from; its index.
long WaitForPage(vimo::TVimoSimulator& sim, std::size_t from, int page)
{
    for (int i = 0; i < 20000; ++i) {
        const long at = FirstPage(sim.Requests(), from, page);
        if (at >= 0) return at;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

// The card path, run after run; false when a run did not reach the page.
bool CardToFuelling(int runs)
{
    vimo::TVimoSimulator sim(1, 0x2000);
    sim.SetKeySlot(vimo::kClientKeySlot, kCardKey);
    os::SetComPortDevicePath(kCardCom + 1, sim.SlavePath());
    core::TComPort port;
    vimo::TVimoConnection::SetupComPort(port);
    port.Open(kCardCom);
    vimo::TVimoConfig config;
    config.AvailPumps.LoadFromString("1");
    config.KeyMap.AddRecord(1, 95, "АИ-95");
    config.PresetType = vimo::kPresetFullTank;
    config.MaxVolumePreset = 1000;  // a litre a run out of the card's twenty
    TAtOnceHost host;
    vimo::TNrCardControl control;
    vimo::TCustomVimoCallback callback;
    std::int32_t nextOrder = 1;
    callback.OnRequest[vimo::kRequestQueryCardStatus] = [](vimo::TCustomVimoCallback&, vimo::TVimoRequest& r) {
        static_cast<vimo::TVimoRequestQueryCardStatus&>(r).CardStatus = vimo::kCardStatusOk;
    };
    callback.OnRequest[vimo::kRequestOpenOrder] = [&](vimo::TCustomVimoCallback&, vimo::TVimoRequest& r) {
        vimo::TVimoOrder& order = *static_cast<vimo::TVimoOrderRequest&>(r).Order;
        order.Accepted = true;
        order.OrderId = nextOrder++;
        order.Price = rtl::Currency::FromInt(50);
    };
    callback.OnRequest[vimo::kRequestOrderPayed] = [](vimo::TCustomVimoCallback&, vimo::TVimoRequest&) {};
    callback.OnRequest[vimo::kRequestOrderCancelled] = [](vimo::TCustomVimoCallback&, vimo::TVimoRequest&) {};
    vimo::TVimoDriver driver;
    driver.Host = &host;
    driver.Connection.DataProtectionKey = sim.Key();
    driver.InitDriver(&port, 1, &config, {"vec:77"});
    driver.SetCallback(&callback);
    driver.SetNrCardCtl(&control);
    driver.OpenShift();
    vimo::TVimoDriverThread thread;
    thread.AttachDriver(&driver);
    thread.Resume();

    bool ok = WaitForPage(sim, 0, 1) >= 0;
    const vimo::TVimoSimCard blank = ClientCard();
    vimo::TVimoSimCard card = blank;
    double oursTotal = 0, fixedTotal = 0;
    for (int run = 0; ok && run < runs; ++run) {
        const std::size_t from = sim.Requests().size();
        const auto start = std::chrono::steady_clock::now();
        sim.PresentCard(card);
        const long at = WaitForPage(sim, from, 16);
        const double ours =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (at < 0) {
            std::printf("card run %d: \"МОЖЕТЕ ЗАПРАВЛЯТЬСЯ\" not shown\n", run + 1);
            ok = false;
            break;
        }
        const long requests = at - static_cast<long>(from) + 1;
        const double fixed = static_cast<double>(requests - 1) * driver.Connection.RequestInterval + kDebitPauseMs;
        std::printf("card run %d: %.0f ms to \"МОЖЕТЕ ЗАПРАВЛЯТЬСЯ\"; fixed waits %.0f ms (%ld requests, "
                    "%ld x %d ms + %lld ms)\n",
                    run + 1, ours, fixed, requests, requests - 1, driver.Connection.RequestInterval,
                    static_cast<long long>(kDebitPauseMs));
        oursTotal += ours;
        fixedTotal += fixed;
        card = sim.Card();
        const std::size_t mark = sim.Requests().size();
        sim.RemoveCard();
        ok = WaitForPage(sim, mark, 1) >= 0;
    }
    thread.TerminateAndWait();
    port.Close();
    os::SetComPortDevicePath(kCardCom + 1, "");
    if (ok && runs > 0)
        std::printf("card: mean %.0f ms from the card to \"МОЖЕТЕ ЗАПРАВЛЯТЬСЯ\"; fixed waits %.0f ms; the "
                    "rest %.0f ms\n",
                    oursTotal / runs, fixedTotal / runs, (oursTotal - fixedTotal) / runs);
    return ok;
}

}  // namespace

int main()
{
    const char* cards = std::getenv("VIMO_BENCH_CARDS");
    if (!CardToFuelling(cards ? std::max(1, std::atoi(cards)) : 5)) return 1;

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
