// Process, desktop and input helpers (see system_helpers.h).
#include "core/base/system/system_helpers.h"

#include <atomic>

#include "core/base/convert/base_helpers.h"
#include "core/base/system/registry_paths.h"
#include "platform/os/identity.h"
#include "platform/os/last_error.h"
#include "platform/os/process.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace core {

void RaiseOSError(int code)
{
    throw rtl::EOSError("System Error.  Code: " + std::to_string(code) + ".\n" + os::SysErrorMessage(code), code);
}

}  // namespace core

namespace core::sysutil {

namespace {

// Holds a borrowed pointer. Each helper loads it once into a local, so its null test and its call
// use the same object even if the registration changes in between.
std::atomic<DesktopServices*> gDesktop{nullptr};

constexpr std::string_view kShellValuePath = "HKCU\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\Shell";

}  // namespace

void SetDesktopServices(DesktopServices* services) { gDesktop.store(services); }

std::string CurrentUserName() { return rtl::text::Left(os::CurrentUserName(), 1023); }

bool IsAppActive()
{
    DesktopServices* d = gDesktop.load();
    return d && d->IsAppActive();
}

bool IsShellProgram()
{
    std::string shell = rtl::text::Trim(RegReadStrDef(std::string(kShellValuePath), ""));
    if (!shell.empty() && shell[0] == '"')
        shell = rtl::text::TrimLeft(std::string_view(shell).substr(1));
    // An empty path must stop here: its length of 0 would make the comparison below match every
    // registry value.
    const std::string program = os::ExecutablePath();
    if (program.empty())
        return false;
    const size_t chars = rtl::text::Length(program);
    // Only the leading part is compared, so a closing quote and arguments do not matter: with the
    // 14-character path /opt/app/kiosk, the value "/opt/app/kiosk" -full still matches once its
    // opening quote is gone.
    return rtl::text::Length(shell) >= chars && rtl::text::SameText(rtl::text::Left(shell, chars), program);
}

std::int64_t IdleSeconds()
{
    DesktopServices* d = gDesktop.load();
    if (!d)
        return 0;
    const std::int64_t ms = d->IdleMillis();
    // Division drops the fraction, so 1999 ms gives 1; the -1 for unknown becomes 0.
    return ms < 0 ? 0 : ms / 1000;
}

bool IsKeyDown(int virtualKey)
{
    DesktopServices* d = gDesktop.load();
    return d && d->IsKeyDown(virtualKey);
}

int GetShifts()
{
    // The bits add up, so Alt with Shift gives 2 + 1 = 3. Each key is asked for separately.
    int shifts = 0;
    if (IsKeyDown(kVkMenu))
        shifts |= kAlt;
    if (IsKeyDown(kVkControl))
        shifts |= kCtrl;
    if (IsKeyDown(kVkShift))
        shifts |= kShift;
    return shifts;
}

void SpeakerBeep(int frequencyHz, int milliseconds)
{
    if (DesktopServices* d = gDesktop.load())
        d->Beep(frequencyHz, milliseconds);
}

void CheckOSCall(bool result)
{
    // The error code is read only now, so call this directly after the operation, before another
    // call can replace the code.
    if (!result)
        RaiseOSError(os::GetLastError());
}

void DoLongOp(const std::function<void(void*)>& procedure, void* argument)
{
    DesktopServices* d = gDesktop.load();
    const int token = d ? d->ShowBusyCursor() : 0;
    // Keeps the desktop that issued the token, so the cursor is restored on that same object even
    // if another is registered while the procedure runs. It must therefore stay alive until the
    // procedure ends.
    struct Restore {
        DesktopServices* d;
        int token;
        ~Restore()
        {
            if (d)
                d->RestoreCursor(token);
        }
    } restore{d, token};
    procedure(argument);
}

void EnsureInMainThread()
{
    if (!InMainThread())
        throw rtl::Exception("Must be in main thread");
}

std::string SS(std::u16string_view wide) { return rtl::codec::Utf16ToUtf8(wide); }

}  // namespace core::sysutil
