// An X display of a test's own (Xvfb) for the windowed program, and the
// key presses a test gives its boxes there as the operator would. A test
// build announces itself in a box at every windowed start, which the test
// answers before it goes on.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "nr_build_version.h"
#include "station/forecourt/tests/program_test_support.h"

namespace forecourt_testing {

// A display number no X server of this machine holds, and its server
// started on it (Xvfb, installed by scripts/install-deps); -1 when none
// could be started.
struct TDisplay {
    pid_t pid = -1;
    int number = -1;
};

inline TDisplay StartXvfb(const std::string& log)
{
    for (int n = 90 + static_cast<int>(getpid() % 100); n < 400; ++n) {
        struct stat st {};
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        if (stat(socket.c_str(), &st) == 0 || stat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &st) == 0)
            continue;
        const pid_t pid =
            Spawn({"/usr/bin/Xvfb", ":" + std::to_string(n), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {},
                  log);
        if (pid <= 0) return {};
        for (int i = 0; i < 100; ++i) {
            if (stat(socket.c_str(), &st) == 0) return {pid, n};
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) break;  // taken meanwhile: the next number
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            Wait(pid);
            return {};
        }
    }
    return {};
}

struct TXReplyFree {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using TXReply = std::unique_ptr<T, TXReplyFree>;

// The title of the window that has the keyboard on the display, "" when
// none has it.
inline std::string FocusedTitle(xcb_connection_t* c)
{
    TXReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT) return {};
    TXReply<xcb_intern_atom_reply_t> name(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 12, "_NET_WM_NAME"), nullptr));
    TXReply<xcb_intern_atom_reply_t> utf8(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 11, "UTF8_STRING"), nullptr));
    if (!name || !utf8) return {};
    TXReply<xcb_get_property_reply_t> title(xcb_get_property_reply(
        c, xcb_get_property(c, 0, focus->focus, name->atom, utf8->atom, 0, 256), nullptr));
    if (!title) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(title.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(title.get())));
}

// Waits (bounded) until a window whose title starts with `title` (Qt adds
// the program's name) has the keyboard on the display and presses Enter
// there; false when it never came or the key
// could not be pressed.
inline bool PressEnterIn(int display, const std::string& title)
{
    xcb_connection_t* c = xcb_connect((":" + std::to_string(display)).c_str(), nullptr);
    struct TDisconnect {
        xcb_connection_t* c;
        ~TDisconnect() { xcb_disconnect(c); }
    } disconnect{c};
    if (xcb_connection_has_error(c)) return false;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    TXReply<xcb_get_keyboard_mapping_reply_t> map(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr));
    if (!map) return false;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    xcb_keycode_t enter = 0;
    for (int k = 0; k < count && !enter; ++k)
        if (syms[k * map->keysyms_per_keycode] == 0xff0d) enter = static_cast<xcb_keycode_t>(setup->min_keycode + k);
    if (!enter) return false;
    for (int i = 0; i < 600; ++i) {
        if (FocusedTitle(c).rfind(title, 0) == 0) {
            for (const std::uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
                TXReply<xcb_generic_error_t> error(xcb_request_check(
                    c, xcb_test_fake_input_checked(c, type, enter, XCB_CURRENT_TIME, root, 0, 0, 0)));
                if (error) return false;
            }
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The programs of this build carry the debug or pre-release flag.
inline bool TestBuild() { return (NR_BUILD_FILE_FLAGS & (core::kFileFlagDebug | core::kFileFlagPreRelease)) != 0; }

// The echo of the test build's warning box in the program's error stream.
inline const std::string kTestBuildWarningEcho = "Предупреждение: Тестовая версия";

// Waits for the test build's warning in the error stream err and closes
// its box on the display with Enter; false when it never came.
inline bool AnswerTestBuildWarning(const std::string& err, int display)
{
    return Appears(err, kTestBuildWarningEcho) && PressEnterIn(display, "Предупреждение");
}

// Xvfb started for a test, killed at the end of it.
struct TTestDisplay {
    TDisplay display;
    explicit TTestDisplay(const std::string& log) : display(StartXvfb(log)) {}
    ~TTestDisplay()
    {
        if (display.pid > 0) {
            kill(display.pid, SIGKILL);
            Wait(display.pid);
        }
    }
    TTestDisplay(const TTestDisplay&) = delete;
    TTestDisplay& operator=(const TTestDisplay&) = delete;
};

}  // namespace forecourt_testing
