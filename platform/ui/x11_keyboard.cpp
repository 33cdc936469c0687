/*
 * Finds, reads and presses NumLock over one cached X connection. Building that connection looks up
 * the NumLock key code and then the modifier bit it drives; the state is read by testing this bit,
 * and a press is sent as a fake key event for this code. Both public functions hold the same lock
 * for the whole call, because fetching the connection may close it and open another.
 */
#include "platform/ui/x11_keyboard.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

namespace ui {
namespace {

constexpr xcb_keysym_t kNumLockKeysym = 0xff7f;

// Replies from xcb are malloc'ed blocks that the caller owns, so they are released with free and
// not with delete.
struct TReplyFree {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using TReply = std::unique_ptr<T, TReplyFree>;

// A connection to $DISPLAY with NumLock's key and its modifier bit; the
// key 0 when the display has none.
class TDisplay {
public:
    TDisplay() : c_(xcb_connect(nullptr, nullptr))
    {
        // A failed xcb_connect still returns an object carrying the error, never null, so the
        // destructor can disconnect it in every case.
        if (xcb_connection_has_error(c_))
            return;
        const xcb_setup_t* setup = xcb_get_setup(c_);
        root_ = xcb_setup_roots_iterator(setup).data->root;
        const xcb_keycode_t first = setup->min_keycode;
        // Both ends are included: codes 8 to 255 make 248.
        const int count = setup->max_keycode - setup->min_keycode + 1;
        TReply<xcb_get_keyboard_mapping_reply_t> map(
            xcb_get_keyboard_mapping_reply(c_, xcb_get_keyboard_mapping(c_, first, count), nullptr));
        if (!map)
            return;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
        const int per = map->keysyms_per_keycode;
        // The table is flat, per keysyms for each key code. With first 8 and per 7, a match at
        // entry 485 is row 69, so the key code is 77. The first match ends both loops.
        for (int k = 0; k < count && !key_; ++k)
            for (int s = 0; s < per; ++s)
                if (syms[k * per + s] == kNumLockKeysym) {
                    key_ = static_cast<xcb_keycode_t>(first + k);
                    break;
                }
        if (!key_)
            return;
        TReply<xcb_get_modifier_mapping_reply_t> mods(
            xcb_get_modifier_mapping_reply(c_, xcb_get_modifier_mapping(c_), nullptr));
        if (!mods)
            return;
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mods.get());
        const int perMod = mods->keycodes_per_modifier;
        // Row m lists the keys of modifier m, and its bit in a state mask is 1 << m: a key in row
        // 4 gives 0x10. Empty slots hold 0, which is why a key code of 0 must not get this far.
        for (int m = 0; m < 8; ++m)
            for (int i = 0; i < perMod; ++i)
                if (codes[m * perMod + i] == key_)
                    mask_ = static_cast<std::uint16_t>(1u << m);
    }
    ~TDisplay() { xcb_disconnect(c_); }
    TDisplay(const TDisplay&) = delete;
    TDisplay& operator=(const TDisplay&) = delete;

    bool Broken() const { return xcb_connection_has_error(c_) != 0; }
    bool HasNumLock() const { return key_ != 0 && mask_ != 0; }
    std::optional<bool> NumLockOn() const
    {
        if (!HasNumLock())
            return std::nullopt;
        TReply<xcb_query_pointer_reply_t> p(xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr));
        if (!p)
            return std::nullopt;
        // The pointer reply's mask holds the modifiers together with the mouse buttons, so only
        // NumLock's bit is tested.
        return (p->mask & mask_) != 0;
    }
    bool Press() const
    {
        if (!HasNumLock())
            return false;
        // This reply belongs to the connection's cache and must not be freed, hence the plain
        // pointer.
        const xcb_query_extension_reply_t* test = xcb_get_extension_data(c_, &xcb_test_id);
        if (!test || !test->present)
            return false;
        // Each event waited for: the server has taken it when it answers.
        for (const std::uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
            TReply<xcb_generic_error_t> error(xcb_request_check(
                c_, xcb_test_fake_input_checked(c_, type, key_, XCB_CURRENT_TIME, root_, 0, 0, 0)));
            if (error)
                return false;
        }
        return true;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    xcb_keycode_t key_ = 0;
    std::uint16_t mask_ = 0;
};

// The workstation asks every 300 ms: one connection and one look at the
// key map serve as long as $DISPLAY names the same display and the
// connection holds.
TDisplay& Display()
{
    static std::unique_ptr<TDisplay> display;
    static std::string name;
    const char* now = std::getenv("DISPLAY");
    // A connection that failed to open also counts as broken, so the next call tries again. An
    // unset DISPLAY is treated like an empty one.
    if (!display || display->Broken() || name != (now ? now : "")) {
        display.reset();
        display = std::make_unique<TDisplay>();
        name = now ? now : "";
    }
    return *display;
}

std::mutex& DisplayLock()
{
    static std::mutex lock;
    return lock;
}

}  // namespace

std::optional<bool> NumLockOn()
{
    std::lock_guard<std::mutex> hold(DisplayLock());
    return Display().NumLockOn();
}

bool PressNumLock()
{
    std::lock_guard<std::mutex> hold(DisplayLock());
    return Display().Press();
}

}  // namespace ui
