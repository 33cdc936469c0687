// PIN entry on the reader's keypad. The reader keeps a buffer of key
// presses with its own clock; a poll reads the buffer and decides whether
// the PIN is complete, cancelled or still being typed.
//
//  - Presses are taken in time order; a press 30000 clock units or older
//    (unsigned difference) is stale and skipped.
//  - "#" ends the entry when digits were typed or when it is the last
//    press (an empty PIN); otherwise it clears what was typed.
//  - "*" alone cancels (-1); among other presses it clears what was typed.
//  - Digits append; the value is kept below 10^9, and the count of a value
//    that overflowed is the digit count of what is kept.
#pragma once

#include <cstdint>
#include <vector>

#include "devices/terminals/mifare/mifare_reader.h"

namespace terminals {

constexpr std::uint32_t kPinPressMaxAge = 30000;

// The number of decimal digits of n (1 for 0..9).
int DecimalDigits(std::uint64_t n);

struct TPinScan {
    std::int64_t value = 0;  // -1: cancelled
    bool done = false;
    int count = 0;
};

TPinScan ScanPinPresses(std::uint32_t clock, std::vector<TMifareReaderKeyPressInfo> presses);

class TRfrPinReader {
public:
    TRfrPinReader(TMifareReader& reader, int maxDigits) : reader_(reader), maxDigits_(maxDigits) {}

    // Reads the keypad; true ends the wait (Entered tells how).
    bool Poll();
    std::int64_t Pin() const { return pin_; }
    bool Entered() const { return entered_; }

private:
    TMifareReader& reader_;
    int maxDigits_;
    std::int64_t pin_ = 0;
    bool entered_ = false;
};

}  // namespace terminals
