// WaitAndFreeDeviceThread (see front_devices.h).
#pragma once

#include <chrono>

#include "core/base/runtime/log.h"
#include "core/base/time/monotime.h"

namespace devices {

// Asks a device thread to stop, then alternates short waits with serving the form's messages, so a
// worker that needs the main thread can still finish; a null thread counts as stopped, and on
// return the caller's pointer is null.
template <class T>
bool WaitAndFreeDeviceThread(std::unique_ptr<T>& thread, const std::string& name, IStopWaitForm& form,
                             const std::function<std::int64_t()>& clockMs)
{
    if (!thread) return true;
    auto now = [&clockMs] { return clockMs ? clockMs() : core::monotime::Millis(); };
    const std::int64_t noteAt = now() + 30000;
    const std::int64_t giveUpAt = now() + 60000;
    bool noted = false;
    thread->RequestStop();
    for (;;) {
        if (thread->WaitFor(100)) {
            thread.reset();
            return true;
        }
        // Counted from a start at 0, the note comes once after 30000 ms and the wait ends after
        // 60000.
        if (!noted && now() > noteAt) {
            noted = true;
            core::Log(1, "APP", "Ожидание обработчика более тридцати секунд: " + name);
            form.SetMessageText("Ожидание завершения обработчика " + name);
        }
        form.ProcessMessages();
        if (now() > giveUpAt) {
            // Still running: it keeps the object and all it owns.
            (void)thread.release();
            return false;
        }
    }
}

}  // namespace devices
