#include "station/forecourt/start/stop_signal_poll.h"

#include "core/ui/stop_signal_exit.h"
#include "platform/os/stop_signals.h"

namespace forecourt {

void PollStopSignals(QTimer& timer, const sigset_t& stop, std::function<void()> onStop)
{
    // The start's own poll ends here: from now on a stop closes the window.
    core::ui::TStopSignalExit::StopRunning();
    QObject::connect(&timer, &QTimer::timeout, [&stop, onStop = std::move(onStop)] {
        if (os::StopSignalPending(stop))
            onStop();
    });
    timer.start(100);
}

}  // namespace forecourt
