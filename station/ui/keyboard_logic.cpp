// On-screen keyboard rules (see keyboard_logic.h).
#include "station/ui/keyboard_logic.h"

#include <algorithm>
#include <cstdlib>

#include "platform/rtl/codec.h"

namespace station::ui {

namespace {

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Three decimal digits at pos, or -1.
int ThreeDigits(const std::string& s, std::size_t pos)
{
    if (pos + 3 > s.size()) return -1;
    int v = 0;
    for (std::size_t i = pos; i < pos + 3; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

std::string Char1251(int code)
{
    if (code <= 0 || code > 255) return {};
    const char c = static_cast<char>(code);
    return rtl::codec::ToUtf8(std::string_view(&c, 1));
}

std::string Part(const std::string& name, const std::string& upper, const char* tag)
{
    const auto at = upper.find(tag);
    if (at == std::string::npos) return {};
    return Char1251(ThreeDigits(name, at + std::char_traits<char>::length(tag)));
}

}  // namespace

std::optional<TKeyName> ParseKeyName(const std::string& componentName)
{
    const std::string upper = Upper(componentName);
    const auto at = upper.find("VK_");
    if (at == std::string::npos) return std::nullopt;
    const int vk = ThreeDigits(componentName, at + 3);
    if (vk < 0) return std::nullopt;
    TKeyName k;
    k.vk = vk;
    k.caption = Part(componentName, upper, "CPT_");
    k.shifted = Part(componentName, upper, "SH_");
    k.russian = Part(componentName, upper, "RU_");
    return k;
}

std::optional<std::string> KeyCaption(const TKeyName& key, bool russian, bool shift)
{
    switch (key.vk) {
        case 8:
        case 9:
        case 13:
        case 16:
        case 17:
        case 18:
        case 20:
        case 32:
        case 37:
        case 38:
        case 39:
        case 40:
            return std::nullopt;
        default:
            break;
    }
    if (russian && !key.russian.empty()) return key.russian;
    if (shift && !key.shifted.empty()) return key.shifted;
    if (!key.caption.empty()) return key.caption;
    return Char1251(key.vk);
}

// ---- TKeyQueue ----

TKeyQueue::TKeyQueue()
{
    free_.reserve(kPoolSize);
    for (std::size_t i = kPoolSize; i-- > 0;) free_.push_back(i);
}

bool TKeyQueue::AddKeyEvent(std::int32_t vk, bool press, bool release)
{
    const TKeyEvent e{vk, release, press};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!free_.empty()) {
            const std::size_t r = free_.back();
            free_.pop_back();
            records_[r] = e;
            ring_[(head_ + count_) % kPoolSize] = r;
            ++count_;
            return true;
        }
    }
    if (OnDropped) OnDropped(e);
    return false;
}

bool TKeyQueue::Step()
{
    TKeyEvent e;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (count_ == 0) return false;
        const std::size_t r = ring_[head_];
        head_ = (head_ + 1) % kPoolSize;
        --count_;
        e = records_[r];
        free_.push_back(r);
    }
    if (e.vk == kCloseKeyboardCode) {
        if (OnClose) OnClose();
    } else if (OnInject) {
        OnInject(e);
    }
    return true;
}

std::size_t TKeyQueue::Pending() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

std::size_t TKeyQueue::Free() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return free_.size();
}

// ---- TKeyHandler ----

bool TKeyHandler::IsDown(int vk) const
{
    switch (vk) {
        case kVkShift:
            return shift_;
        case kVkControl:
            return ctrl_;
        case kVkMenu:
            return alt_;
        default:
            return false;
    }
}

void TKeyHandler::Queue(const std::vector<TKeyEvent>& strokes)
{
    EnterSendsShiftEnter = false;
    for (const TKeyEvent& e : strokes) queue_.AddKeyEvent(e.vk, e.press, e.release);
}

void TKeyHandler::KeyClicked(int vk)
{
    const bool shiftEnter = EnterSendsShiftEnter;
    EnterSendsShiftEnter = false;
    if (vk == kVkShift || vk == kVkControl || vk == kVkMenu) {
        bool& down = vk == kVkShift ? shift_ : vk == kVkControl ? ctrl_ : alt_;
        queue_.AddKeyEvent(vk, !down, down);
        down = !down;
        return;
    }
    if (vk == kVkCapital) caps_ = !caps_;
    if (vk == kVkReturn && shiftEnter) {
        queue_.AddKeyEvent(kVkShift, true, false);
        queue_.AddKeyEvent(kVkReturn, true, true);
        queue_.AddKeyEvent(kVkShift, false, true);
        return;
    }
    queue_.AddKeyEvent(vk, true, true);
}

std::vector<TKeyEvent> TransferKeys(int pointNo)
{
    std::vector<TKeyEvent> keys{{kVkBack, true, true}};
    if (pointNo < 1 || pointNo > 30) return keys;
    const int f = 111 + ((pointNo - 1) % 10 + 1);  // F1 = 112
    std::vector<int> held;
    if (pointNo > 10) held.push_back(kVkControl);
    if (pointNo > 20) held.push_back(kVkShift);
    for (int h : held) keys.push_back({h, false, true});
    keys.push_back({f, true, true});
    for (auto it = held.rbegin(); it != held.rend(); ++it) keys.push_back({*it, true, false});
    return keys;
}

std::vector<TKeyEvent> QuickListKeys(const std::string& cellText)
{
    // The last five characters are the unit (" Лит." or " Руб.").
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < cellText.size();) {
        std::size_t n = 1;
        const auto c = static_cast<unsigned char>(cellText[i]);
        if (c >= 0xF0)
            n = 4;
        else if (c >= 0xE0)
            n = 3;
        else if (c >= 0xC0)
            n = 2;
        chars.push_back(cellText.substr(i, n));
        i += n;
    }
    chars.resize(chars.size() > 5 ? chars.size() - 5 : 0);
    std::vector<TKeyEvent> keys;
    for (const std::string& c : chars) {
        if (c.size() != 1) continue;
        const char ch = c[0];
        int vk = 0;
        if (ch >= '0' && ch <= '9')
            vk = ch;
        else if (ch == ',' || ch == '.')
            vk = 110;  // the keypad's decimal key
        else if (ch == '-')
            vk = 109;
        if (vk) keys.push_back({vk, true, true});
    }
    return keys;
}

TDragResult DragKeyboard(int left, int top, int width, int height, int fromX, int fromY, int x, int y, int screenLeft,
                         int screenTop, int screenWidth, int screenHeight)
{
    const int dx = x - fromX, dy = y - fromY;
    if (std::abs(dx) <= 5 && std::abs(dy) <= 5) return {left, top, false};
    // At least a third of the keyboard stays on the screen each way.
    const int minLeft = screenLeft - width + width / 3, maxLeft = screenLeft + screenWidth - width / 3;
    const int minTop = screenTop - height + height / 3, maxTop = screenTop + screenHeight - height / 3;
    return {std::clamp(left + dx, minLeft, std::max(minLeft, maxLeft)),
            std::clamp(top + dy, minTop, std::max(minTop, maxTop)), true};
}

void TEnterSwipe::Press(bool onEnter, int x, bool& flag)
{
    if (!onEnter) flag = false;
    tracking_ = onEnter;
    toggled_ = false;
    startX_ = x;
}

bool TEnterSwipe::Move(int x, bool& flag)
{
    if (!tracking_ || toggled_ || x - startX_ <= 79) return false;
    toggled_ = true;
    flag = !flag;
    return true;
}

void TStripSwipe::Press(bool inStrip, int x, int y)
{
    tracking_ = inStrip;
    swipe_ = false;
    startX_ = x;
    startY_ = y;
}

bool TStripSwipe::Move(int x, int y)
{
    if (!tracking_ || swipe_) return false;
    if (std::abs(x - startX_) <= 29 && std::abs(y - startY_) <= 29) return false;
    swipe_ = true;
    return true;
}

bool TStripSwipe::Release()
{
    const bool swapped = tracking_ && swipe_;
    if (swapped) switchShown_ = !switchShown_;
    tracking_ = swipe_ = false;
    return swapped;
}

int PadRowHeight(int pageHeight, int rows)
{
    if (rows <= 0) return 52;
    const int candidate = std::min(52, pageHeight / rows - 2);
    return rows * 52 < pageHeight - 52 ? 52 : candidate;
}

}  // namespace station::ui
