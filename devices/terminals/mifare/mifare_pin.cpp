// Keypad PIN entry.
#include "devices/terminals/mifare/mifare_pin.h"

#include <algorithm>

namespace terminals {

int DecimalDigits(std::uint64_t n)
{
    int digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

TPinScan ScanPinPresses(std::uint32_t clock, std::vector<TMifareReaderKeyPressInfo> presses)
{
    TPinScan scan;
    // The sort is stable, so presses with equal times keep the order in which the reader stored
    // them.
    std::stable_sort(presses.begin(), presses.end(),
                     [](const TMifareReaderKeyPressInfo& a, const TMifareReaderKeyPressInfo& b) { return a.Time < b.Time; });
    bool overflow = false;
    for (std::size_t i = 0; i < presses.size(); ++i) {
        const auto& p = presses[i];
        // Unsigned subtraction keeps the age right when the reader's clock wraps: clock 5 and a
        // press at 0xFFFFFFFB give 10. A press stamped later than the clock gets a huge age and is
        // skipped as stale.
        if (static_cast<std::uint32_t>(clock - p.Time) >= kPinPressMaxAge) continue;
        if (p.Key == '#') {
            if (scan.count > 0 || i + 1 == presses.size()) {
                scan.done = true;
                break;
            }
            scan.value = 0;
            scan.count = 0;
            overflow = false;
        } else if (p.Key == '*') {
            if (presses.size() == 1) return TPinScan{-1, false, 0};
            scan.value = 0;
            scan.count = 0;
            overflow = false;
        } else if (p.Key >= '0' && p.Key <= '9') {
            scan.done = false;
            scan.value = scan.value * 10 + (p.Key - '0');
            ++scan.count;
            // Keep the value bounded while typing; only its last nine
            // digits count.
            if (scan.value >= 1000000000) {
                // Typing 1234567890 leaves 234567890 here, and the count of ten becomes nine once
                // the loop ends.
                scan.value %= 1000000000;
                overflow = true;
            }
        }
    }
    if (overflow) scan.count = DecimalDigits(static_cast<std::uint64_t>(scan.value));
    return scan;
}

bool TRfrPinReader::Poll()
{
    std::uint32_t clock = 0;
    std::vector<TMifareReaderKeyPressInfo> presses;
    reader_.ReadKeyboardBuffer(clock, presses);
    // The reader keeps every press until its buffer is cleared, so each
    // poll sees the whole entry.
    const TPinScan scan = ScanPinPresses(clock, std::move(presses));
    // The value is stored on every poll, so Pin() may show a half-typed number. It counts only
    // after Poll has returned true and Entered() is true.
    pin_ = scan.value;
    if (scan.value == -1) {
        entered_ = false;
        return true;
    }
    // A limit of 0 or less means no limit, and then only "#" completes the entry.
    if (scan.done || (maxDigits_ > 0 && scan.count >= maxDigits_)) {
        std::uint32_t ignored = 0;
        // The buffer must be emptied here, or the next entry would start with the digits of this
        // one.
        reader_.ClearKeyboardBuffer(ignored);
        reader_.Beep();
        entered_ = true;
        return true;
    }
    return false;
}

}  // namespace terminals
