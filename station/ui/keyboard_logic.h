// What the on-screen keyboards decide, without a window: the key names that
// carry a key's code and captions, the captions shown for the layout and
// Shift, the sticky Shift, Ctrl and Alt, the queue of strokes that the
// key-press thread paces (a pool of 100 records, one stroke every 50 ms),
// and how far the floating keyboard may be dragged.
//
// Keys are injected inside the program only: a stroke becomes a key event
// for the focused widget, built by the keyboard window from KeyStroke. The
// RU/EN layout is the program's own state, not the system's.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace station::ui {

// ---- key names ----
// "Vk_186Cpt_059Sh_058Ru_198": the key 186 with the captions ";" (":" with
// Shift, "Ж" in Russian). The characters are 1251 codes; here as UTF-8.
struct TKeyName {
    int vk = 0;
    std::string caption, shifted, russian;  // empty: none given
    bool operator==(const TKeyName&) const = default;
};
// nullopt for a name without "VK_" (compared ignoring case) and three digits.
std::optional<TKeyName> ParseKeyName(const std::string& componentName);

// The caption a key shows, or nullopt for the keys whose captions never
// change (Backspace, Tab, Enter, Shift, Ctrl, Alt, Caps, space, arrows).
std::optional<std::string> KeyCaption(const TKeyName& key, bool russian, bool shift);

inline constexpr int kVkBack = 8, kVkTab = 9, kVkReturn = 13, kVkShift = 16, kVkControl = 17, kVkMenu = 18,
                     kVkCapital = 20, kVkEscape = 27, kVkSpace = 32;
// The stroke that closes the floating keyboard after the strokes before it.
inline constexpr std::int32_t kCloseKeyboardCode = 2147483647;

struct TKeyEvent {
    std::int32_t vk = 0;
    bool release = false, press = false;
    bool operator==(const TKeyEvent&) const = default;
};

// ---- the stroke queue ----
// AddKeyEvent never waits and never allocates; a stroke that finds no free
// record is dropped, logged and answered with a beep, never lost silently.
class TKeyQueue {
public:
    static constexpr std::size_t kPoolSize = 100;
    static constexpr int kStepMs = 50;  // at most 20 strokes a second

    TKeyQueue();
    std::function<void(const TKeyEvent&)> OnInject;   // a stroke's turn came
    std::function<void()> OnClose;                    // the close stroke's turn
    std::function<void(const TKeyEvent&)> OnDropped;  // logged and beeped

    bool AddKeyEvent(std::int32_t vk, bool press, bool release);
    // One step of the key-press thread: injects the oldest stroke; false
    // when none waited.
    bool Step();
    std::size_t Pending() const;
    std::size_t Free() const;

private:
    mutable std::mutex mutex_;
    std::array<TKeyEvent, kPoolSize> records_{};
    std::vector<std::size_t> free_;              // indexes of free records (capacity reserved)
    std::array<std::size_t, kPoolSize> ring_{};  // pending indexes, oldest first
    std::size_t head_ = 0, count_ = 0;
};

// ---- the keys ----
// What a key button queues. Shift, Ctrl and Alt stay down until touched
// again; the others are pressed and released. The Enter-sends-Shift+Enter
// flag (set by a swipe on the pad's Enter) turns the next Enter into
// Shift+Enter and is switched off by any stroke.
class TKeyHandler {
public:
    explicit TKeyHandler(TKeyQueue& queue) : queue_(queue) {}
    void KeyClicked(int vk);
    bool IsDown(int vk) const;
    bool ShiftDown() const { return IsDown(kVkShift); }
    bool CapsOn() const { return caps_; }
    bool EnterSendsShiftEnter = false;
    // Queues a sequence as it stands (Alt+Enter, Ctrl+S, F-keys ...).
    void Queue(const std::vector<TKeyEvent>& strokes);

private:
    TKeyQueue& queue_;
    bool shift_ = false, ctrl_ = false, alt_ = false, caps_ = false;
};

// The keys a fuelling point number N (1..30) is reached by: F(N), Ctrl+F(N-10)
// or Ctrl+Shift+F(N-20), with Backspace first.
std::vector<TKeyEvent> TransferKeys(int pointNo);
// The key events that type the text (digits, separator) from a quick list
// cell less its last five characters (" Лит.", " Руб.").
std::vector<TKeyEvent> QuickListKeys(const std::string& cellText);

// ---- dragging the floating keyboard ----
struct TDragResult {
    int left = 0, top = 0;
    bool moved = false;
};
// The finger moved from (fromX, fromY) to (x, y): beyond 5 pixels the
// keyboard follows, each way only as far as a third of it stays on screen.
TDragResult DragKeyboard(int left, int top, int width, int height, int fromX, int fromY, int x, int y, int screenLeft,
                         int screenTop, int screenWidth, int screenHeight);

// ---- Enter with Shift ----
// A touch that starts on the pad's Enter key and moves more than 79 pixels
// to the right while pressed toggles Enter-sends-Shift+Enter, once per
// touch; a touch that goes down on any other control switches it off.
class TEnterSwipe {
public:
    void Press(bool onEnter, int x, bool& flag);
    // True when this move toggled the flag.
    bool Move(int x, bool& flag);
    void Release() { tracking_ = false; }

private:
    bool tracking_ = false, toggled_ = false;
    int startX_ = 0;
};

// ---- the strip above the pad ----
// The characters "/", "*", "-" and the switch strip (the full keyboard and
// TAB) share one place above the pad. A touch that starts there and moves
// more than 29 pixels across, up or down while pressed is a swipe; when the
// finger is lifted the other strip takes the place. A swipe presses no key.
// The strip shown stays until the next swipe: the pad's periodic layout
// keeps it rather than bringing the characters straight back.
class TStripSwipe {
public:
    void Press(bool inStrip, int x, int y);
    // True when this move made the touch a swipe.
    bool Move(int x, int y);
    // True when the touch that ends was a swipe: the strips have swapped.
    bool Release();
    bool SwitchShown() const { return switchShown_; }

private:
    bool tracking_ = false, swipe_ = false, switchShown_ = false;
    int startX_ = 0, startY_ = 0;
};

// ---- the pad ----
// Row height of the pad page: rows = the sum of the visible panels' row
// weights; 52 when they fit with a row to spare, else the page height
// divided by the rows, less 2, at most 52.
int PadRowHeight(int pageHeight, int rows);

}  // namespace station::ui
