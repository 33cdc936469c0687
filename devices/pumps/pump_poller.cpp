// The pump poller thread and the program-wide list of pollers; see the
// header for the loop.
#include "devices/pumps/pump_poller.h"

#include <atomic>
#include <algorithm>
#include <mutex>

#include <pthread.h>
#include <sched.h>

#include "core/base/runtime/log.h"
#include "core/base/time/monotime.h"
#include "devices/pumps/pump_controller_local.h"

namespace pumps {

namespace {

// Polls the dispensers on one thread per line key and keeps the pollers in a list shared by the
// whole program. Controllers are added first; Resume then starts Execute, which attaches the wake
// handlers, repeats RunOnce with a wait between passes and detaches at the end. Stopping is a
// request, not a kill: Terminate sets a flag that the loop checks between controllers, and
// WaitPumpPollers later empties the list and joins the threads.
std::atomic<bool> g_emergencyExit{false};

struct PollerList {
    std::mutex mutex;
    std::vector<std::unique_ptr<TPumpPoller>> pollers;
};

PollerList& Pollers()
{
    static PollerList list;
    return list;
}

// Set once the pollers are told to end (the program's stop): no counter or
// state comes any more, and a wait for one gives up.
std::atomic<bool> gPollersEnded{false};

bool IsQuiet(std::uint8_t state)
{
    return state == psInactive || state == psDisabled;
}

}  // namespace

void SetPumpEmergencyExit(bool value)
{
    g_emergencyExit = value;
}

bool PumpEmergencyExit()
{
    return g_emergencyExit;
}

// Port 3 with channel 2 gives 3, while port 3 with channel 5 gives 3 + 5 * 256 = 1283. Keys stay
// distinct as long as port numbers are below 256.
int PumpPollerKey(int portNumber, int channel)
{
    return channel > 3 ? portNumber + (channel << 8) : portNumber;
}

TPumpPoller::TPumpPoller(int key) : key_(key) {}

// Waits without limit, since destroying a std::thread that is still joinable ends the program.
TPumpPoller::~TPumpPoller()
{
    Terminate();
    if (thread_.joinable()) thread_.join();
}

void TPumpPoller::AddController(TPumpControllerLocal* controller)
{
    controllers_.push_back(controller);
}

void TPumpPoller::Resume()
{
    if (thread_.joinable()) return;
    thread_ = std::thread([this] { Execute(); });
}

void TPumpPoller::Terminate()
{
    terminated_ = true;
    wake_.Set();
}

bool TPumpPoller::WaitFor(std::int32_t timeoutMs)
{
    if (!thread_.joinable()) return true;
    // On a timeout the thread is left joinable and the call can be repeated. Once finished_ is
    // set, Execute has nothing left to do, so the join returns promptly.
    if (!finished_.WaitFor(timeoutMs)) return false;
    thread_.join();
    return true;
}

void TPumpPoller::RaisePriority()
{
    highPriority_ = true;
    if (!thread_.joinable()) return;  // applied when the thread starts
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_RR);
    if (pthread_setschedparam(thread_.native_handle(), SCHED_RR, &param) != 0) {
        core::Log(core::kLogLevelLog, "PUMP", "не удалось повысить приоритет опроса ТРК");
    }
}

void TPumpPoller::Wake()
{
    wake_.Set();
}

bool TPumpPoller::IsStopping() const
{
    return terminated_ || PumpEmergencyExit();
}

void TPumpPoller::Attach()
{
    for (TPumpControllerLocal* c : controllers_) {
        c->SetOnRequest([this](TPumpControllerLocal&) { Wake(); });
    }
}

void TPumpPoller::Detach()
{
    if (!PumpEmergencyExit()) {
        // Up to three rounds, each over all controllers, also those already disabled; one failure
        // is enough for another round.
        for (int round = 0; round < 3; ++round) {
            bool failed = false;
            for (TPumpControllerLocal* c : controllers_) {
                try {
                    c->Disable();
                } catch (...) {
                    failed = true;
                }
            }
            if (!failed) break;
        }
    }
    // Cleared even when disabling failed: the handlers hold a pointer to this poller and must not
    // outlive it.
    for (TPumpControllerLocal* c : controllers_) c->SetOnRequest(nullptr);
}

void TPumpPoller::Execute()
{
    if (highPriority_) {
        sched_param param{};
        param.sched_priority = sched_get_priority_max(SCHED_RR);
        if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) != 0) {
            core::Log(core::kLogLevelLog, "PUMP", "не удалось повысить приоритет опроса ТРК");
        }
    }
    Attach();
    while (!IsStopping()) {
        RunOnce();
        if (IsStopping()) break;
        PumpWaitWake(wake_, 100);
    }
    Detach();
    finished_.Set();
}

void TPumpPoller::ServeRequests()
{
    bool again;
    // Another pass picks up a request posted to an earlier controller while a later one was
    // polled. A Poll that throws doesn't set the flag, so a controller that keeps failing with its
    // request pending can't hold the loop here by itself.
    do {
        again = false;
        for (TPumpControllerLocal* c : controllers_) {
            if (IsStopping()) return;
            try {
                if (c->HasRequest()) {
                    c->Poll();
                    PumpSleep(20);
                    again = true;
                }
            } catch (...) {
                // A failing controller must not hold up the others.
            }
        }
    } while (again);
    for (TPumpControllerLocal* c : controllers_) {
        try {
            c->QuickPoll();
        } catch (...) {
        }
    }
}

void TPumpPoller::RunOnce()
{
    ServeRequests();
    if (IsStopping()) return;
    const std::int64_t now = core::monotime::Millis();
    // Measured from the end of the last round: if it ended at 5000, a wake at 5060 serves requests
    // only and a pass at 5100 polls again.
    if (!firstRound_ && now - lastRoundMs_ < 100) return;
    bool first = true;
    for (TPumpControllerLocal* c : controllers_) {
        if (!first) {
            ServeRequests();
        }
        first = false;
        if (IsStopping()) return;
        try {
            c->Poll();
        } catch (...) {
        }
        if (!IsQuiet(c->State)) PumpSleep(10);
    }
    firstRound_ = false;
    lastRoundMs_ = core::monotime::Millis();
}

void AddPumpToPoller(int portNumber, int channel, TPumpControllerLocal* controller)
{
    const int key = PumpPollerKey(portNumber, channel);
    gPollersEnded.store(false);
    PollerList& list = Pollers();
    // Held over both search and insert, so two callers with one key can't create two pollers.
    std::lock_guard<std::mutex> lock(list.mutex);
    auto it = std::find_if(list.pollers.begin(), list.pollers.end(),
                           [&](const std::unique_ptr<TPumpPoller>& p) { return p->Key() == key; });
    if (it == list.pollers.end()) {
        list.pollers.push_back(std::make_unique<TPumpPoller>(key));
        it = list.pollers.end() - 1;
    }
    (*it)->AddController(controller);
}

void ResumePumpPollers()
{
    gPollersEnded.store(false);
    for (TPumpPoller* p : PumpPollers()) p->Resume();
}

void TerminatePumpPollers()
{
    gPollersEnded.store(true);
    for (TPumpPoller* p : PumpPollers()) p->Terminate();
}

bool PumpPollersEnded() { return gPollersEnded.load(); }

void WaitPumpPollers(std::int32_t timeoutMs)
{
    const std::int64_t deadline = timeoutMs < 0 ? core::monotime::kNever : core::monotime::AfterMillis(timeoutMs);
    std::vector<std::unique_ptr<TPumpPoller>> pollers;
    {
        // The list is emptied under the lock and waited for outside it, so PumpPollers stays
        // callable meanwhile.
        PollerList& list = Pollers();
        std::lock_guard<std::mutex> lock(list.mutex);
        pollers.swap(list.pollers);
    }
    for (auto& p : pollers) {
        p->Terminate();
        bool ended;
        if (timeoutMs < 0) {
            ended = p->WaitFor(-1);
        } else {
            const std::int64_t left = core::monotime::MillisRemains(deadline);
            // All pollers share the deadline: of 1000 ms, a first one that takes 700 leaves about
            // 300 for the next. With the time used up, WaitFor(0) still joins a thread that has
            // already finished.
            ended = left > 1 && p->WaitFor(static_cast<std::int32_t>(left));
            if (!ended) ended = p->WaitFor(0);
        }
        if (!ended) {
            core::Logf(core::kLogLevelLog, "PUMP", "опрос ТРК %d не завершился вовремя", {p->Key()});
            (void)p.release();  // its thread still runs in it
        }
    }
}

void RaisePumpPollerPriority()
{
    for (TPumpPoller* p : PumpPollers()) p->RaisePriority();
}

// The lock covers the copying only; the pointers stay good until WaitPumpPollers takes the pollers
// away.
std::vector<TPumpPoller*> PumpPollers()
{
    PollerList& list = Pollers();
    std::lock_guard<std::mutex> lock(list.mutex);
    std::vector<TPumpPoller*> out;
    for (auto& p : list.pollers) out.push_back(p.get());
    return out;
}

}  // namespace pumps
