#include "platform/os/stop_signals.h"

#include <pthread.h>

#include <ctime>

namespace os {

sigset_t StopSignals()
{
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTERM);
    sigaddset(&s, SIGINT);
    return s;
}

sigset_t BlockStopSignals()
{
    sigset_t s = StopSignals();
    pthread_sigmask(SIG_BLOCK, &s, nullptr);
    return s;
}

bool StopSignalPending(const sigset_t& stop)
{
    timespec none{0, 0};
    const int sig = sigtimedwait(&stop, nullptr, &none);
    return sig == SIGTERM || sig == SIGINT;
}

bool StopSignalWaiting()
{
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) != 0) return false;
    return sigismember(&pending, SIGTERM) == 1 || sigismember(&pending, SIGINT) == 1;
}

}  // namespace os
