// What the warehouse program reads of the main computer's bytes, each
// reader on its own over malformed input: the pushed data (logged and kept
// from the shell when it does not read), the operation name of a
// workstation lock, the server's clock and the refusal text of a lock.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/link/nw_link_frame.h"
#include "data/events/event_record.h"
#include "data/events/tests/event_test_support.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "warehouse/exchange/network_handler.h"
#include "warehouse/exchange/skladar_link.h"

namespace warehouse {
namespace push_readers_test {
namespace {

using namespace core;

// The cast keeps the low eight bits, so Byte(200) is the single raw byte 0xC8 even where char is
// signed.
std::string Byte(int b) { return std::string(1, static_cast<char>(b)); }

// Gives the eight bytes of a double as they lie in memory, the form in which ServerClock is handed
// a clock value; tests shorten or lengthen the result to spoil it.
std::string Clock(double value)
{
    std::string s(8, '\0');
    std::memcpy(s.data(), &value, 8);
    return s;
}

// Counts the three notifications in one counter, so a single comparison with zero proves that
// nothing got through, whichever way it might have gone.
class CountingShell : public IWarehouseShell {
public:
    void ForeignEventNotification(std::uint8_t, const data::TDataRec&) override { ++calls; }
    void BarCodeReady(const std::string&) override { ++calls; }
    void RefreshTable(const std::string&) override { ++calls; }
    int calls = 0;
};

struct PushCase {
    const char* what;
    std::string payload;
    bool logged;  // refused with the exception line
};

// Gives each payload its own shell and its own handler, so a log line or a shell call can come
// from that one payload alone.
TEST(StationPushReaders, MalformedPushedDataIsLoggedAndReachesNoShell)
{
    const std::string record = data::testing::Frame(3, std::string("\x03\x01\x5F\x00", 4), 0, 7, 10);
    // The payloads break off at different depths: no bytes, a kind with nothing after it, a record
    // cut to nine bytes, a barcode announced as 40 characters with four present. The last two are
    // passed over without a log line, as their flag says.
    const std::vector<PushCase> cases = {
        {"nothing at all", "", true},
        {"an event without its kind", Byte(arDataEventNotification), true},
        {"an event record cut short", Byte(arDataEventNotification) + Byte(5) + record.substr(0, 9), true},
        {"an event record of garbage", Byte(arDataEventNotification) + Byte(5) + std::string(40, '\xAA'), true},
        {"device data without the device", Byte(arDeviceData), true},
        {"a barcode running past the end", Byte(arDeviceData) + Byte(0) + Byte(40) + "4600", true},
        {"a barcode length of too many bits", Byte(arDeviceData) + Byte(0) + std::string(6, '\xFF'), true},
        {"a table name without its length", Byte(arUpdateTable), true},
        {"a table name beyond the link's limit", Byte(arUpdateTable) + std::string(4, '\xFF') + Byte(0x7F), true},
        {"an unknown request", Byte(200) + "whatever", false},
        {"another device's data", Byte(arDeviceData) + Byte(1) + Byte(40), false},
    };
    for (const PushCase& c : cases) {
        CountingShell shell;
        IWarehouseShell* previous = SetWarehouseShell(&shell);
        // A clock fixed at zero makes the time stamp predictable: the log line has to begin with
        // "0:00:00.000".
        TNetworkHandler handler([](int& h, int& m, int& s, int& ms) { h = m = s = ms = 0; });
        EXPECT_NO_THROW(handler.DataFromPeer(c.payload)) << c.what;
        // The local shell is taken out before the checks below, because a failing ASSERT leaves
        // the test at once and would otherwise leave a pointer to a destroyed object installed.
        SetWarehouseShell(previous);
        EXPECT_EQ(shell.calls, 0) << c.what;
        ASSERT_EQ(handler.LogLines().size(), c.logged ? 1u : 0u) << c.what;
        if (c.logged) {
            // With a start position of 0, rfind can match only at the very beginning, so this
            // tests the prefix and leaves the exception's own text after it open.
            EXPECT_EQ(handler.LogLines()[0].rfind("0:00:00.000 Исключительная ситуация во время обработки данных от сервера: ", 0),
                      0u)
                << c.what << ": " << handler.LogLines()[0];
        }
    }
}

TEST(StationPushReaders, ALockNameReadsOrIsRefused)
{
    EXPECT_EQ(LockedOperationName(EncodeStreamString(rtl::codec::FromUtf8("Пересчёт"))), "Пересчёт");
    EXPECT_EQ(LockedOperationName(EncodeStreamString("")), "");
    // Bytes no code page maps still come out as UTF-8.
    EXPECT_TRUE(rtl::codec::IsValidUtf8(LockedOperationName(EncodeStreamString("\x98\xFF"))));
    // Four unreadable forms: no length at all, nine characters announced with three present, and
    // two lengths built from 0xFF bytes. Each has to throw, not return a partial name.
    for (const std::string& bad : {std::string(), Byte(9) + "abc", std::string(6, '\xFF'),
                                   std::string("\xFF\xFF\xFF\xFF\x7F", 5)})
        EXPECT_THROW(LockedOperationName(bad), rtl::Exception) << rtl::codec::ToUtf8(bad);
}

TEST(StationPushReaders, OnlyAClockValueAClockCanTakeIsTaken)
{
    // The value is dereferenced next, so its presence is asserted first. The "tail" case shows
    // that bytes after the first eight do not matter.
    ASSERT_TRUE(ServerClock(Clock(46385.5)).has_value());
    EXPECT_DOUBLE_EQ(ServerClock(Clock(46385.5) + "tail")->Value(), 46385.5);
    // Seven bytes are one short of a double. NaN needs its own case because it compares false with
    // every bound, so a test for too small or too large does not catch it.
    for (const std::string& bad : {std::string(), Clock(1.0).substr(0, 7), Clock(0.5), Clock(-3), Clock(2958466),
                                   Clock(5.6e93), Clock(std::numeric_limits<double>::quiet_NaN()),
                                   Clock(std::numeric_limits<double>::infinity())})
        EXPECT_FALSE(ServerClock(bad).has_value()) << bad.size();
}

// The text follows one leading byte. Unlike the lock name, a text that cannot be read gives an
// empty string and no exception.
TEST(StationPushReaders, ARefusalTextThatDoesNotReadIsEmpty)
{
    EXPECT_EQ(LockRefusalText(Byte(0) + EncodeStreamString(rtl::codec::FromUtf8("Идёт инвентаризация"))),
              "Идёт инвентаризация");
    for (const std::string& bad : {std::string(), Byte(0), Byte(0) + Byte(30) + "short", Byte(0) + std::string(6, '\xFF')})
        EXPECT_EQ(LockRefusalText(bad), "") << bad.size();
}

}  // namespace
}  // namespace push_readers_test
}  // namespace warehouse
