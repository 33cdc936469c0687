// Process, desktop and input helpers every program carries: the user's name,
// whether the program is the shell or has the foreground, idle time and key
// state, the speaker beep, the busy cursor around long work, raising the
// last operating-system error, and freeing lists of owned objects.
//
// This library never touches the display. What needs it (foreground window,
// input idle time, key state, beep, busy cursor) goes through
// DesktopServices, which the window layer registers at start-up. Without a
// registration the answers are those of a process that has no desktop: not
// active, idle time unknown (0), no key down, no beep, no cursor change.
// Window-only helpers that take widgets (form transparency, tab pages, text
// extents) live with the windows, not here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// Raises rtl::EOSError "System Error.  Code: <code>.\n<system text>".
[[noreturn]] void RaiseOSError(int code);

}  // namespace core

namespace core::sysutil {

// Shift state bits.
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;

// Virtual-key codes the helpers ask about (Windows numbering, which stored
// key settings use).
constexpr int kVkShift = 0x10;
constexpr int kVkControl = 0x11;
constexpr int kVkMenu = 0x12;  // Alt

class DesktopServices {
public:
    virtual ~DesktopServices() = default;
    // The focused top-level window belongs to this process.
    virtual bool IsAppActive() = 0;
    // Milliseconds since the user's last keyboard or mouse input; -1 unknown.
    virtual std::int64_t IdleMillis() = 0;
    virtual bool IsKeyDown(int virtualKey) = 0;
    virtual void Beep(int frequencyHz, int milliseconds) = 0;
    // Shows the busy cursor and returns a token for RestoreCursor, which puts
    // back whatever cursor was shown before.
    virtual int ShowBusyCursor() = 0;
    virtual void RestoreCursor(int token) = 0;
};

// Registers the desktop (nullptr removes it); the caller keeps ownership and
// keeps the object alive until it is removed.
void SetDesktopServices(DesktopServices* services);

// The logged-on user's name (at most 1023 characters).
std::string CurrentUserName();
bool IsAppActive();
// The registry value
// "HKCU\Software\Microsoft\Windows NT\CurrentVersion\Winlogon\Shell"
// (trimmed; a leading double quote and the blanks after it dropped) starts
// with this program's full path, ignoring case. The kiosk session set-up
// writes that value when it makes a program the shell.
bool IsShellProgram();
// Whole seconds since the last input; 0 when that cannot be told.
std::int64_t IdleSeconds();
bool IsKeyDown(int virtualKey);
// kAlt, kCtrl and kShift for the keys held down now.
int GetShifts();
void SpeakerBeep(int frequencyHz, int milliseconds);
// Raises the last operating-system error (os::GetLastError) when the result
// is false.
void CheckOSCall(bool result);
// Runs the procedure with the busy cursor shown, restoring the previous
// cursor afterwards, also when the procedure throws.
void DoLongOp(const std::function<void(void*)>& procedure, void* argument);
// Raises rtl::Exception "Must be in main thread" on any other thread.
void EnsureInMainThread();
// A wide (UTF-16) text as our 8-bit text (UTF-8 inside).
std::string SS(std::u16string_view wide);

// Frees every object of the list, last first, removing each entry before
// freeing it; nothing for a missing list.
template <class T>
void FreeListObjects(std::vector<T*>* list)
{
    if (!list)
        return;
    while (!list->empty()) {
        T* object = list->back();
        list->pop_back();
        delete object;
    }
}

// FreeListObjects, then frees the list and clears the reference.
template <class T>
void FreeListWithObjects(std::vector<T*>*& list)
{
    FreeListObjects(list);
    delete list;
    list = nullptr;
}

}  // namespace core::sysutil
