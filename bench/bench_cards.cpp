// Card terminal worker latency: the delay from queueing a transaction to
// the driver's entry, and from the entry's return to the result event in
// the main thread, beside the floor (a bare condition-variable hand-off to
// a thread and back) and the old worker's 100 ms queue poll (a thread that
// looks at its queue every 100 ms).
//
// Each row hands one item at a time to an idle thread and waits for the
// answer; medians and 99th percentiles in microseconds.
//
//   bench_cards [transactions]   (default 2000; the poll row runs 20)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/rtl/headless_dispatcher.h"
#include "platform/rtl/ui_publisher.h"
#include "station/cards/card_reader_wrapper.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<std::int64_t> gEntered{0};
std::atomic<std::int64_t> gReturned{0};

std::int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

int32_t Credit(NrCardInterface*, int32_t, double, const char** card)
{
    gEntered = Now();
    *card = nullptr;
    gReturned = Now();
    return 0;
}

int32_t InitTerm(int32_t, NrCardInterface* t, const char*, char*, int32_t)
{
    t->CreditFuelCardByMoney = Credit;
    return 0;
}

class Host final : public station::ICardWorkerHost {
public:
    Host() : debits("/dev/null", station::DiskCardFileOpener()) {}
    std::int32_t NewTranID() override { return ++id; }
    station::TCardDebitRegister& Debits() override { return debits; }
    std::atomic<std::int32_t> id{0};
    station::TCardDebitRegister debits;
};

// Lets the consumer go back to sleep, so each row measures waking an idle
// thread rather than catching it still busy with the previous item.
void Settle()
{
    std::this_thread::sleep_for(std::chrono::microseconds(300));
}

struct Stats {
    double medianUs = 0;
    double p99Us = 0;
};

Stats Summarise(std::vector<double> us)
{
    std::sort(us.begin(), us.end());
    if (us.empty()) return {};
    return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]};
}

void Print(const char* name, const Stats& to, const Stats& back)
{
    std::printf("%-34s %12.1f %10.1f %14.1f %10.1f\n", name, to.medianUs, to.p99Us, back.medianUs, back.p99Us);
}

// A queue whose consumer is woken by a condition variable (waitMs < 0) or
// looks every waitMs milliseconds; the consumer answers through a second
// hand-off of the same kind.
void HandOff(int count, int pollMs, std::vector<double>& to, std::vector<double>& back)
{
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::int64_t> queue;
    std::deque<std::int64_t> answers;
    bool stop = false;
    std::thread consumer([&] {
        std::unique_lock lock(m);
        for (;;) {
            if (pollMs < 0)
                cv.wait(lock, [&] { return stop || !queue.empty(); });
            else
                while (!stop && queue.empty()) {
                    lock.unlock();
                    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
                    lock.lock();
                }
            if (stop) return;
            const std::int64_t queued = queue.front();
            queue.pop_front();
            to.push_back((Now() - queued) / 1000.0);
            answers.push_back(Now());
            cv.notify_all();
        }
    });
    for (int i = 0; i < count; ++i) {
        Settle();
        std::unique_lock lock(m);
        queue.push_back(Now());
        cv.notify_all();
        cv.wait(lock, [&] { return !answers.empty(); });
        back.push_back((Now() - answers.front()) / 1000.0);
        answers.pop_front();
    }
    {
        std::lock_guard lock(m);
        stop = true;
    }
    cv.notify_all();
    consumer.join();
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    rtl::HeadlessDispatcher dispatcher;
    rtl::SetUiDispatcher(&dispatcher);
    Host host;
    terminals::TCardDriverDescriptor driver;
    driver.name = "bench";
    driver.InitTerm = InitTerm;
    std::vector<double> toEntry, toEvent;
    std::atomic<std::int64_t> delivered{0};
    std::atomic<int> events{0};
    dispatcher.Publisher().Subscribe(station::kMsgCardTranResult, [&](const rtl::UiMessage&) {
        delivered = Now();
        ++events;
    });
    bool ready = false;
    dispatcher.Publisher().Subscribe(station::kMsgCardTerminalAdded, [&](const rtl::UiMessage&) { ready = true; });
    {
        station::TCardReaderWrapper worker(1, nullptr, &driver, host, dispatcher);
        worker.StartTerminal();
        dispatcher.WaitUntil([&] { return ready; }, 10000);
        terminals::TOpData op;
        for (int i = 0; i < count; ++i) {
            Settle();
            const int before = events;
            const std::int64_t queued = Now();
            worker.TermCreditFuelCardByMoney(host.NewTranID(), &op);
            dispatcher.WaitUntil([&] { return events > before; }, 10000);
            toEntry.push_back((gEntered - queued) / 1000.0);
            toEvent.push_back((delivered - gReturned) / 1000.0);
        }
        worker.Stop();
    }
    std::vector<double> floorTo, floorBack, pollTo, pollBack;
    HandOff(count, -1, floorTo, floorBack);
    HandOff(20, 100, pollTo, pollBack);
    std::printf("%-34s %12s %10s %14s %10s   (microseconds)\n", "", "queue->entry", "p99", "return->event",
                "p99");
    Print("card worker (condition variable)", Summarise(toEntry), Summarise(toEvent));
    Print("bare condition-variable hand-off", Summarise(floorTo), Summarise(floorBack));
    Print("100 ms queue poll", Summarise(pollTo), Summarise(pollBack));
    rtl::SetUiDispatcher(nullptr);
    return 0;
}
