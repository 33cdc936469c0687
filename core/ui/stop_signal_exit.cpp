#include "core/ui/stop_signal_exit.h"

#include <cstdio>
#include <cstdlib>

#include "core/base/runtime/log.h"
#include "platform/os/stop_signals.h"

namespace core::ui {

namespace {

constexpr int kPollMs = 200;

// The one that polls; main thread only.
TStopSignalExit* g_running = nullptr;
// Runs that hold the end; main thread only.
int g_holds = 0;

}  // namespace

TStopSignalExit::TStopSignalExit(const sigset_t& stop, std::string tag, std::string line, std::function<void()> end)
    : stop_(stop), tag_(std::move(tag)), line_(std::move(line)), end_(std::move(end))
{
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(kPollMs);
    g_running = this;
}

TStopSignalExit::~TStopSignalExit() { Stop(); }

void TStopSignalExit::Stop()
{
    timer_.stop();
    if (g_running == this)
        g_running = nullptr;
}

void TStopSignalExit::StopRunning()
{
    if (g_running)
        g_running->Stop();
}

void TStopSignalExit::Poll()
{
    // A held run keeps the signal pending until it is over.
    if (g_holds > 0 || !os::StopSignalPending(stop_))
        return;
    core::Log(tag_, line_);
    std::fprintf(stderr, "%s\n", line_.c_str());
    std::fflush(stderr);
    if (end_) {
        Stop();
        end_();
        return;
    }
    core::FinalizeLogFiles();
    std::_Exit(1);
}

TStopSignalHold::TStopSignalHold() { ++g_holds; }

TStopSignalHold::~TStopSignalHold() { --g_holds; }

bool TStopSignalHold::Held() { return g_holds > 0; }

}  // namespace core::ui
