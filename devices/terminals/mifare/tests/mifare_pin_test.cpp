// Keypad PIN scanning: order, staleness, "#" and "*", the digit limit and
// overflow, and a poll through the simulated reader's keypad.
#include "devices/terminals/mifare/mifare_pin.h"

#include <gtest/gtest.h>

#include <vector>

namespace terminals {
namespace {

using Presses = std::vector<TMifareReaderKeyPressInfo>;

Presses Typed(const char* keys, std::uint32_t start = 1000, std::uint32_t step = 10)
{
    Presses p;
    for (std::uint32_t i = 0; keys[i] != 0; ++i) p.push_back({static_cast<std::uint8_t>(keys[i]), start + i * step});
    return p;
}

TEST(MifarePinTest, ScansPresses)
{
    struct Case {
        const char* name;
        std::uint32_t clock;
        Presses presses;
        std::int64_t value;
        bool done;
        int count;
    };
    Presses unordered = Typed("12#");
    std::swap(unordered[0], unordered[1]);  // the reader may list them out of order
    Presses stale = Typed("9", 1000);
    for (const auto& p : Typed("45#", 40000)) stale.push_back(p);
    const Case cases[] = {
        {"four digits and #", 2000, Typed("1234#"), 1234, true, 4},
        {"a lone * cancels", 2000, Typed("*"), -1, false, 0},
        {"digit, *, digit, #: the * clears", 2000, Typed("1*2#"), 2, true, 1},
        {"# alone is an empty PIN", 2000, Typed("#"), 0, true, 0},
        {"# before any digit clears and goes on", 2000, Typed("#12"), 12, false, 2},
        {"digits without # are not done", 2000, Typed("987"), 987, false, 3},
        {"presses sorted by time", 2000, unordered, 12, true, 2},
        {"a press 30000 units old is skipped", 41000, stale, 45, true, 2},
        {"a press 29999 units old counts", 31000 + 999 - 1000, Typed("7#", 1000), 7, true, 1},
        {"other keys are ignored", 2000, Typed("1A2#"), 12, true, 2},
        {"eleven digits keep the last nine", 2000, Typed("12345678901#"), 345678901, true, 9},
        {"ten digits with leading zeros kept short", 2000, Typed("1000000005#"), 5, true, 1},
        {"clock wrapped past zero", 5, Typed("3#", 0xFFFFFFF0u, 4), 3, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TPinScan s = ScanPinPresses(c.clock, c.presses);
        EXPECT_EQ(s.value, c.value);
        EXPECT_EQ(s.done, c.done);
        EXPECT_EQ(s.count, c.count);
    }
}

TEST(MifarePinTest, DecimalDigits)
{
    const struct {
        std::uint64_t n;
        int digits;
    } cases[] = {{0, 1}, {9, 1}, {10, 2}, {99, 2}, {1000, 4}, {999999999, 9}, {1000000000, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(DecimalDigits(c.n), c.digits);
    }
}

// A reader whose keypad buffer the test fills.
class KeypadReader : public TMifareReader {
public:
    Presses buffer;
    std::uint32_t clock = 2000;
    int clears = 0, beeps = 0;
    void Open(const std::string&) override {}
    void Close() override {}
    void GetInfo(bool&, std::string&) override {}
    bool IsCardPresent() override { return false; }
    std::uint32_t RequestCard(bool, std::uint32_t) override { return 0; }
    std::uint32_t CardUid() override { return 0; }
    void ReleaseCard() override {}
    bool CardSelected() override { return false; }
    std::string CardUidText() override { return {}; }
    bool Authenticate(std::uint8_t, const TMifareKey&, bool) override { return false; }
    void ReadBlock(std::uint8_t, std::uint8_t*) override {}
    void WriteBlock(std::uint8_t, const std::uint8_t*) override {}
    void Beep() override { ++beeps; }
    void ClearKeyboardBuffer(std::uint32_t& c) override
    {
        ++clears;
        buffer.clear();
        c = clock;
    }
    void ReadKeyboardBuffer(std::uint32_t& c, Presses& p) override
    {
        c = clock;
        p = buffer;
    }
};

TEST(MifarePinTest, PollEndsOnHashOrTheDigitLimit)
{
    struct Case {
        const char* name;
        int maxDigits;
        const char* keys;
        bool ends;
        bool entered;
        std::int64_t pin;
    };
    const Case cases[] = {
        {"fourth digit ends a 4-digit entry", 4, "1234", true, true, 1234},
        {"three of four digits wait", 4, "123", false, false, 123},
        {"no limit waits for #", 0, "123456", false, false, 123456},
        {"# ends", 0, "55#", true, true, 55},
        {"* cancels", 4, "*", true, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeypadReader reader;
        reader.buffer = Typed(c.keys);
        TRfrPinReader pin(reader, c.maxDigits);
        EXPECT_EQ(pin.Poll(), c.ends);
        EXPECT_EQ(pin.Entered(), c.entered);
        EXPECT_EQ(pin.Pin(), c.pin);
        EXPECT_EQ(reader.clears, c.entered ? 1 : 0) << "a finished entry empties the buffer";
        EXPECT_EQ(reader.beeps, c.entered ? 1 : 0);
    }
}

}  // namespace
}  // namespace terminals
