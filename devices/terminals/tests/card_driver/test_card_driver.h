// Control exports of the scripted test card driver. A test opens the
// library a second time with dlopen (the same instance as the manager's)
// and finds these by name.
#pragma once

#include <stdint.h>

extern "C" {
enum TestCardMode { kTestCardReturn = 0, kTestCardThrow = 1, kTestCardHang = 2, kTestCardOmit = 3 };
// Back to: every entry present, code 0, no text, no delay, no hang.
typedef void (*TestCardResetFunc)(void);
// What the named entry does next: its code, its text (an out text, the card
// number, the error buffer's text), a delay before returning and the mode.
typedef void (*TestCardScriptFunc)(const char* entry, int32_t code, const char* text, int32_t delayMs,
                                   int32_t mode);
// The driver's name, version and initialise-in-main-thread answer.
typedef void (*TestCardInfoFunc)(const char* name, int32_t version, int32_t initInMainThread);
// Lets every hanging entry return.
typedef void (*TestCardReleaseFunc)(void);
// The calls so far, "Entry(args)" separated by ";"; returns the length.
typedef int32_t (*TestCardCallsFunc)(char* buffer, int32_t capacity);
// Blocks until an entry hangs (so a test knows the worker is inside it).
typedef void (*TestCardWaitHangingFunc)(void);
}
