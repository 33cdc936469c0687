// The delay of a fuel receipt through the register worker: from the
// queueing call (RegisterFuelSale of the pump jobs' interface) to the
// published EorCheckPrinted, and to WaitForEvent's return in the caller,
// on the demo register (its totals file flushed to the disk once per
// document) and on a register that does nothing. Beside them: a bare
// condition-variable hand-off to another thread and back (the floor of any
// queue between two threads), and the same hand-off to a worker that looks
// at its queue every 50 ms, as a polling worker does.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/station/fiscal/demo_ecr_driver.h"
#include "devices/station/fiscal/ecr_driver_registry.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "platform/rtl/headless_dispatcher.h"

#include "bench_scratch.h"

using namespace devices;
using Clock = std::chrono::steady_clock;

namespace {

// Stamps the moment each event is published.
class StampingEvents : public TEcrEvents {
public:
    std::atomic<std::int64_t> publishedNs{0};
    void Publish(TEcrEventRef* message) override
    {
        publishedNs.store(Clock::now().time_since_epoch().count());
        TEcrEvents::Publish(message);
    }
};

class NullDriver : public TEcrDriver {
public:
    bool PrintLines(const TStringList&) override { return true; }
    void Init(std::int32_t) override {}
    bool RegSale(const TEcrItem&) override { return true; }
    bool RegPumpSale(std::int32_t, TEcrItem) override { return true; }
    bool RegReturn(const TEcrReturnItem&) override { return true; }
    bool CloseCheck(const TCloseCheckParams&) override { return true; }
    void NonFiscalDoc(const TNonFiscalDoc&) override {}
    void OpenCheck(const TOpenCheckParams&) override {}
};

struct Figures {
    double publishedUs = 0, returnedUs = 0;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

Figures RunWorker(std::uint8_t kind, const std::string& dir, int rounds)
{
    StampingEvents events;
    TEcrServices services;
    services.events = &events;
    services.dataDir = dir;
    TEcr ecr(services);
    ecr.Start(1, kind, "", 0, 0);
    if (!ecr.IsPresent()) {
        std::fprintf(stderr, "no register: %s\n", ecr.LastError().c_str());
        std::exit(1);
    }
    pumps::TFuelReceipt receipt;
    receipt.fpNo = 1;
    receipt.productCode = 95;
    receipt.productName = "АИ-95";
    receipt.ecrSection = 1;
    receipt.ml = 20000;
    receipt.price = 52.3;
    receipt.sum = 1046;
    receipt.paidSum = 1046;
    std::vector<double> published, returned;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        pumps::IFiscalRegister& seam = ecr;
        const std::int32_t tid = seam.RegisterFuelSale(receipt);
        const TEcrEventRef event = events.WaitForEvent(tid, 10000);
        const auto end = Clock::now();
        if (!event || event->Result != core::TEcrOperationResult::EorCheckPrinted) {
            std::fprintf(stderr, "receipt %d not printed\n", i);
            std::exit(1);
        }
        const auto startNs = start.time_since_epoch().count();
        published.push_back((events.publishedNs.load() - startNs) / 1000.0);
        returned.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        rtl::CurrentUiDispatcher().ProcessPending();  // the deliveries to (no) subscribers
    }
    ecr.Stop();
    ecr.WaitForThread(10000);
    return {Median(published), Median(returned)};
}

// One item to another thread and an answer back; pollMs 0: the worker is
// woken, else it looks every pollMs.
double HandOff(int rounds, int pollMs)
{
    std::mutex m;
    std::condition_variable cv, done;
    std::deque<int> queue;
    bool answered = false, stop = false;
    std::thread worker([&] {
        std::unique_lock lock(m);
        while (!stop) {
            if (pollMs == 0) {
                cv.wait(lock, [&] { return stop || !queue.empty(); });
            } else {
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
                lock.lock();
            }
            if (!queue.empty()) {
                queue.pop_front();
                answered = true;
                done.notify_one();
            }
        }
    });
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        std::unique_lock lock(m);
        answered = false;
        queue.push_back(i);
        cv.notify_one();
        done.wait(lock, [&] { return answered; });
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    {
        std::lock_guard g(m);
        stop = true;
    }
    cv.notify_one();
    worker.join();
    return Median(times);
}

}  // namespace

int main()
{
    const bench::TScratchRun scratch("fiscal");
    const std::string& dir = scratch.Folder();
    FreeEcrDriverRegistry();
    RegisterEcrDriver(kDemoEcrKind,
                      [](core::TComChannel*, std::string_view p) { return std::make_unique<TDemoEcrDriver>(p); }, true);
    RegisterEcrDriver(17, [](core::TComChannel*, std::string_view) { return std::make_unique<NullDriver>(); }, true);

    const int rounds = 200;
    const Figures demo = RunWorker(kDemoEcrKind, dir, rounds);
    const Figures null = RunWorker(17, dir, rounds);
    const double floor = HandOff(rounds, 0);
    const double poll = HandOff(20, 50);
    std::printf("Fuel receipt through the register worker (median of %d, microseconds)\n", rounds);
    std::printf("  demo register (fsync per document): published %10.1f   WaitForEvent returned %10.1f\n",
                demo.publishedUs, demo.returnedUs);
    std::printf("  null register:                      published %10.1f   WaitForEvent returned %10.1f\n",
                null.publishedUs, null.returnedUs);
    std::printf("  peer: bare condition-variable hand-off and answer: %10.1f\n", floor);
    std::printf("  peer: the same to a worker polling every 50 ms:     %10.1f\n", poll);
    FreeEcrDriverRegistry();
    return 0;
}
