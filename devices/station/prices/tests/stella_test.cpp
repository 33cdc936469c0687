// The price sign: unit parameters, price texts and wire bytes, the answer
// receiver on malformed input, and the request thread on a simulated line
// (kinds, fill patterns, the echo of a repeated CRC byte, retries, query);
// the unit texts written back, and the unit programming steps on the line.
#include "devices/station/prices/stella.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/base/runtime/main_thread_calls.h"
#include "core/channels/com_port.h"
#include "core/channels/tests/byte_feed.h"
#include "devices/station/prices/tests/prices_test_support.h"
#include "platform/rtl/tests/scoped_dispatcher.h"
#include "platform/rtl/tests/watchdog.h"

namespace devices {
namespace {

using testing::ComTable;
using testing::FramesAtLeast;
using Bytes = std::vector<std::uint8_t>;

// The port number under which ComTable lists the simulator's slave path, so that opening this port
// reaches the simulated line.
constexpr int kStellaCom = 44;

using testing::Money;

// An address of 0 drops only its own unit and reading goes on with the next index. A missing type,
// or a type 2 unit without a fuel, ends the list instead, so complete units after it are lost as
// well: with a2 but no t2, the full unit a3 is not returned.
TEST(StellaUnits, ParsingStopsSkipsAndReadsFlags)
{
    struct Case {
        const char* name;
        const char* units;
        const char* control;
        // The expected units in order; an empty list means that not even the first unit was
        // accepted.
        std::vector<std::pair<int, int>> addressAndType;
    };
    const Case cases[] = {
        {"price and clock", "a1:3;t1:2;f1:95;a2:4;t2:1", "", {{3, 2}, {4, 1}}},
        {"address 0 skipped", "a1:0;t1:2;f1:95;a2:5;t2:1", "", {{5, 1}}},
        {"price unit without fuel ends", "a1:3;t1:2;a2:4;t2:1", "", {}},
        {"missing type ends", "a1:3;t1:2;f1:92;a2:4;a3:5;t3:1", "", {{3, 2}}},
        {"control text joined", "a1:3;t1:2;f1:92", "bc1:7", {{3, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto units = ParseStellaUnits(c.units, c.control);
        // The loop indexes the expected list by the size of the result, so a longer result must
        // stop the test here rather than read past the end.
        ASSERT_EQ(units.size(), c.addressAndType.size());
        for (std::size_t i = 0; i < units.size(); ++i) {
            EXPECT_EQ(units[i].address, c.addressAndType[i].first);
            EXPECT_EQ(units[i].type, c.addressAndType[i].second);
        }
    }
    // The table compares only address and type; this line shows that bc1 from the control text
    // reaches unit 1 of the units text.
    EXPECT_EQ(ParseStellaUnits("a1:3;t1:2;f1:92", "bc1:7")[0].bc, 7);
}

// The low bit follows the e or fst flags and the high bit comes with fss 1. With e1 and iss1:1 the
// byte is 0x01; adding ist1:2 brings it back to 0x00, so ist decides over e when it is present.
// With fst1:2 the value of fss picks the bit: 2 gives 0x01 and 1 gives 0x80.
TEST(StellaUnits, AttributeByte)
{
    struct Case {
        const char* name;
        const char* params;
        std::uint8_t attribute;
    };
    const Case cases[] = {
        {"nothing", "a1:1;t1:2;f1:1", 0x00},
        {"e with iss 1", "a1:1;t1:2;f1:1;e1;iss1:1", 0x01},
        {"ist replaces e", "a1:1;t1:2;f1:1;e1;ist1:2;iss1:1", 0x00},
        {"fst 2 fss 2", "a1:1;t1:2;f1:1;fst1:2;fss1:2", 0x01},
        {"fst 1 fss 1", "a1:1;t1:2;f1:1;fst1:1;fss1:1", 0x80},
        {"fst 2 fss 1", "a1:1;t1:2;f1:1;fst1:2;fss1:1", 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each parameter text names a fuel, since a type 2 unit without one would not be parsed;
        // at(0) then throws on an empty list instead of reading outside it.
        EXPECT_EQ(ParseStellaUnits(c.params, "").at(0).Attribute(), c.attribute);
    }
}

// A price text is five characters wide whatever the number. Short prices are padded, further
// decimals are cut off (7.499 gives 7.49) and a long price loses its end: 1234.50 becomes "1234.".
// The fill texts have the same width, so either kind fits behind the attribute byte in six data
// bytes.
TEST(StellaWire, PriceTextsFillsAndTheRepeatedCrc)
{
    struct Case {
        const char* name;
        double price;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {"two decimals", 45.60, 2, "45.60"},
        {"one digit padded", 7.5, 2, " 7.50"},
        {"below one", 0.5, 2, " 0.50"},
        {"truncated, not rounded", 7.499, 2, " 7.49"},
        {"no decimals", 45, 0, "  45 "},
        {"one decimal", 45.6, 1, " 45.6"},
        {"four digits cut to five characters", 1234.5, 2, "1234."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StellaPriceText(Money(c.price), c.decimals), c.text);
    }
    EXPECT_EQ(StellaFillText(1), "-- --");
    EXPECT_EQ(StellaFillText(3), "__ __");

    TMyFrame f;
    f.SetAddress(3);
    f.SetCommand(kStellaShowPrice);
    f.SetDataLength(6);
    const Bytes odd = StellaWireBytes(f);
    // Sync, address, length, command, six data bytes and the CRC make 11 bytes; the repeated CRC
    // makes 12. The clock frame below, with three data bytes, goes out as 8 with nothing repeated.
    ASSERT_EQ(odd.size(), 12u);
    EXPECT_EQ(odd[10], odd[11]);
    // The CRC leaves out the sync byte: it starts at index 1 and covers address, length, command
    // and the six data bytes, nine in all.
    EXPECT_EQ(odd[10], serial::CalcCRC8(odd.data() + 1, 9));
    f.SetCommand(kStellaSetClock);
    f.SetDataLength(3);
    EXPECT_EQ(StellaWireBytes(f).size(), 8u);
}

// Builds the bytes of a well-formed answer with a single CRC. SetCRC comes last because it covers
// the fields set before it. The length field counts the command and the data, so four more bytes
// (sync, address, length and CRC) complete the frame: two data bytes give length 3 and 7 bytes in
// all.
Bytes Sealed(std::uint8_t address, std::uint8_t command, Bytes data)
{
    TMyFrame f;
    f.SetAddress(address);
    f.SetCommand(command);
    f.SetDataLength(static_cast<std::int32_t>(data.size()));
    for (std::size_t i = 0; i < data.size(); ++i) f.SetDataByteAt(static_cast<std::int32_t>(i), data[i]);
    f.SetCRC();
    return Bytes(f.Buffer.begin(), f.Buffer.begin() + f.GetLength() + 4);
}

// The error code tells the kinds of fault apart: too few bytes count as no answer, an impossible
// length or a wrong sync byte as bad data, and only a complete frame can fail on its CRC.
TEST(StellaAnswer, MalformedInput)
{
    Bytes badCrc = Sealed(3, 0x23, {1, 0xFF});
    // XOR with a nonzero value is sure to change the CRC byte, and the rest of the frame stays
    // well formed, so the CRC check alone can refuse it.
    badCrc.back() ^= 0x5A;
    Bytes wrongSync = Sealed(3, 0x01, {});
    // The sync byte is outside the CRC, so the CRC still matches and the refusal has to come from
    // the sync check.
    wrongSync[0] = 0x11;
    struct Case {
        const char* name;
        Bytes line;
        std::int32_t code;
        const char* message;
    };
    // The two length cases hold only four bytes, yet they end as bad data and not as no answer:
    // the length is judged before the bytes it promises are waited for. "cut short" has a valid
    // length of 3 and stops after the command, so it does end as no answer.
    const Case cases[] = {
        {"silence", {}, core::kDrvErrNoAnswer, "Нет ответа от устройства"},
        {"two bytes", {0x13, 0x03}, core::kDrvErrNoAnswer, "Нет ответа от устройства"},
        {"length FF", {0x13, 0x03, 0xFF, 0x00}, core::kDrvErrBadData, "Некорректная длина ответа: 255"},
        {"length beyond the buffer", {0x13, 0x03, 0xFC, 0x00}, core::kDrvErrBadData, "Некорректная длина ответа: 252"},
        {"wrong sync read on", wrongSync, core::kDrvErrBadData, "Приняты некорректные данные: 11 03 01 01"},
        {"cut short", Bytes{0x13, 0x03, 0x03, 0x23}, core::kDrvErrNoAnswer, "Нет ответа от устройства"},
        {"bad CRC", badCrc, core::kDrvErrCrc, "Ошибка CRC"},
    };
    TStellaTiming timing;
    timing.firstByteMs = 20;
    timing.nextByteMs = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::testing::FeedChannel channel(
            core::testing::ByteFeed(std::string_view(reinterpret_cast<const char*>(c.line.data()), c.line.size())));
        TMyFrame answer;
        try {
            ReceiveStellaAnswer(channel, answer, timing, nullptr);
            // Without this a receiver that accepted the bytes would pass the case unnoticed, as
            // the checks stand only in the handler.
            ADD_FAILURE() << "no error";
        } catch (const core::EDriverError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// These frames are intact, so the receiver passes all of them and the refusal is left to
// ParseBrightnessAnswer. It wants command 0x23 and two data bytes, the mode and then the level,
// where 0xFF reads as 100 percent and 0x80 as 50.
TEST(StellaAnswer, BrightnessAnswers)
{
    struct Case {
        const char* name;
        Bytes line;
        bool ok;
        std::int32_t mode;
        std::int32_t percent;
    };
    const Case cases[] = {
        {"full", Sealed(3, 0x23, {1, 0xFF}), true, 1, 100},
        {"half rounds up", Sealed(3, 0x23, {0, 0x80}), true, 0, 50},
        {"dark", Sealed(3, 0x23, {2, 0x00}), true, 2, 0},
        {"other command", Sealed(3, 0x22, {1, 0xFF}), false, 0, 0},
        {"data too short", Sealed(3, 0x23, {1}), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::testing::FeedChannel channel(
            core::testing::ByteFeed(std::string_view(reinterpret_cast<const char*>(c.line.data()), c.line.size())));
        TMyFrame answer;
        // Received outside the try block, so that an error raised here fails the test and is not
        // mistaken for the parser's refusal.
        ReceiveStellaAnswer(channel, answer, TStellaTiming{}, nullptr);
        std::int32_t mode = -1;
        std::int32_t percent = -1;
        if (c.ok) {
            ParseBrightnessAnswer(answer, mode, percent);
            EXPECT_EQ(mode, c.mode);
            EXPECT_EQ(percent, c.percent);
        } else {
            try {
                ParseBrightnessAnswer(answer, mode, percent);
                ADD_FAILURE() << "no error";
            } catch (const core::EDriverError& e) {
                // The refusal carries kDrvErrCrc although the CRC of the frame matched, while
                // ParseSetAddressAnswer refuses with kDrvErrBadData; a caller that tells errors
                // apart by code has to know both.
                EXPECT_EQ(e.ErrorCode(), core::kDrvErrCrc);
                EXPECT_NE(std::string(e.what()).find("Неправильный отклик на команду 0x22: 13 03"), std::string::npos);
            }
        }
    }
}

// Reading and writing sort the keys into two texts: u, a, t, f, e, ist and fst belong to the
// units, bc, ht, iss and fss to the control text. Keys that belong to no accepted unit are
// dropped.
TEST(StellaUnits, WrittenTextsReadBackTheSame)
{
    struct Case {
        const char* name;
        const char* units;
        const char* control;
        const char* writtenUnits;
        const char* writtenControl;
    };
    // In the case with a2:x the address is not a number, so there is no unit 2 and its ist2
    // disappears, while unit 1 keeps its own flags. Index 2 missing altogether likewise ends the
    // list, and unit 3 is not written.
    const Case cases[] = {
        {"price and clock", "u1:513;a1:3;t1:2;f1:95;e1;a2:4;t2:1", "bc1:-5;ht1:1", "u1:513;a1:3;t1:2;f1:95;e1;a2:4;t2:1",
         "bc1:-5;ht1:1"},
        {"sections", "a1:3;t1:2;f1:92;ist1:1;fst1:2", "iss1:1;fss1:2", "a1:3;t1:2;f1:92;ist1:1;fst1:2",
         "iss1:1;fss1:2"},
        // A clock has no fuel and no icon flag to write.
        {"clock with a fuel", "a1:4;t1:1;f1:95;e1", "", "a1:4;t1:1", ""},
        {"stops at an empty unit", "a1:3;t1:1;a3:5;t3:1", "", "a1:3;t1:1", ""},
        {"a unit named by no number is none", "a1:3;t1:2;f1:92;ist2:1;fst1:2", "iss1:1;fss1:2;a2:x",
         "a1:3;t1:2;f1:92;fst1:2", "iss1:1;fss1:2"},
        {"a fuel alone names no unit", "f1:92;ist1:1", "iss1:1", "", ""},
        {"nothing", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = ReadStellaUnitTexts(c.units, c.control);
        std::string units, control;
        WriteStellaUnitTexts(read, units, control);
        EXPECT_EQ(units, c.writtenUnits);
        EXPECT_EQ(control, c.writtenControl);
        // The written texts have to be a fixed point: reading and writing them once more changes
        // nothing, so repeated saving cannot alter the settings.
        std::string again, againControl;
        WriteStellaUnitTexts(ReadStellaUnitTexts(units, control), again, againControl);
        EXPECT_EQ(again, units);
        EXPECT_EQ(againControl, control);
    }
}

// The first data byte is the type of the unit that took the address. Further data is ignored, but
// an answer without data is refused, since there is no type to return.
TEST(StellaAnswer, SetAddressAnswers)
{
    struct Case {
        const char* name;
        Bytes line;
        std::int32_t type;  // -1: refused
    };
    const Case cases[] = {
        {"clock", Sealed(7, 0x20, {1}), 1},
        {"price with more data", Sealed(7, 0x20, {2, 9}), 2},
        {"no data", Sealed(7, 0x20, {}), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::testing::FeedChannel channel(
            core::testing::ByteFeed(std::string_view(reinterpret_cast<const char*>(c.line.data()), c.line.size())));
        TMyFrame answer;
        ReceiveStellaAnswer(channel, answer, TStellaTiming{}, nullptr);
        if (c.type >= 0) {
            EXPECT_EQ(ParseSetAddressAnswer(answer), c.type);
            continue;
        }
        try {
            ParseSetAddressAnswer(answer);
            ADD_FAILURE() << "no error";
        } catch (const core::EDriverError& e) {
            EXPECT_EQ(e.ErrorCode(), core::kDrvErrBadData);
            // The message quotes the received frame from its start: sync byte 0x13, then address
            // 7.
            EXPECT_NE(std::string(e.what()).find("Неправильный отклик на команду 0x20: 13 07"), std::string::npos);
        }
    }
}

// Drives TStellaConnection directly, without the request thread, so each call maps to known frames
// on the line and its result can be checked at once.
TEST(StellaProgramming, StepsOnTheLine)
{
    TPriceLineSimulator line;
    ComTable table("stella_programming", kStellaCom, line.SlavePath());
    line.AddUnit(0x0201, 2);
    // The answer bytes are chosen to show both conversions: 0xFB read as a signed byte is 251 -
    // 256 = -5, and 0x80 is 50 percent.
    line.SetBrightness(0xFB, 0x80);
    core::TComPort port;
    TStellaThread::OpenPort(port, kStellaCom);
    TStellaTiming timing;
    // The pauses are dropped to keep the test quick, but the receive timeouts stay long because
    // the answers come from the simulator and not at once.
    timing.gapMs = 0;
    timing.retryPauseMs = 0;
    timing.showUidPauseMs = 0;
    timing.firstByteMs = 400;
    timing.nextByteMs = 200;
    TStellaConnection unit(port, 9, timing);
    EXPECT_EQ(unit.SetAddress(0x0201, 9), 2);
    EXPECT_EQ(line.UnitAddress(0x0201), 9);
    unit.SetTime(14, 5, 9);
    unit.SetPrice(0x81, Money(45.60));
    std::int32_t correction = 0, percent = 0;
    unit.Brightness(kStellaBrightnessQuery, correction, percent);
    EXPECT_EQ(correction, -5);
    EXPECT_EQ(percent, 50);
    unit.ShowUid();
    // A UID nobody has goes unanswered.
    EXPECT_THROW(unit.SetAddress(0x0303, 4), core::EDriverError);
    // Taken after the refused SetAddress, whose own frames come last. The calls before it make
    // nine: address, time, price and brightness with one each, then five for ShowUid; hence the
    // check for at least nine.
    const auto frames = line.Frames();
    ASSERT_GE(frames.size(), 9u);
    EXPECT_EQ(frames[0].address, kStellaBroadcast);
    EXPECT_EQ(frames[0].command, kStellaSetAddress);
    // The UID travels high byte first, 0x0201 as 02 01, followed by the new address. The frame is
    // a broadcast because the unit is picked by its UID.
    EXPECT_EQ(frames[0].data, (Bytes{0x02, 0x01, 9}));
    EXPECT_EQ(frames[1].address, 9);
    EXPECT_EQ(frames[1].data, (Bytes{14, 5, 9}));
    EXPECT_EQ(frames[2].command, kStellaShowPrice);
    EXPECT_EQ(frames[2].data[0], 0x81);
    EXPECT_EQ(frames[3].data, (Bytes{kStellaBrightnessQuery}));
    // One ShowUid call repeats its empty broadcast frame, which fills the indexes 4 to 8.
    for (std::size_t i = 4; i < 9; ++i) {
        EXPECT_EQ(frames[i].address, kStellaBroadcast);
        EXPECT_EQ(frames[i].command, kStellaShowUid);
        EXPECT_TRUE(frames[i].data.empty());
    }
}

// The address is copied out of the unit, so a record stays readable after the sign and its units
// are gone.
struct Progress {
    std::int32_t address;
    std::int32_t status;
    std::string error;
};

// The sign's request thread calls this panel while the test thread polls the finished count, hence
// the lock. The tests read the lists without it once Run has returned, when no request is pending.
class RecordingPanel : public IStellaPanel {
public:
    void UnitProgress(const TStellaUnit& unit, const std::string& error, std::int32_t status) override
    {
        std::lock_guard<std::mutex> guard(lock);
        units.push_back({unit.address, status, error});
    }
    void QueryProgress(const TStellaUnit& unit, const std::string& error, const TStellaQueryEntry& entry,
                       std::int32_t status) override
    {
        std::lock_guard<std::mutex> guard(lock);
        queries.push_back({unit.address, status, error});
        lastEntry = entry;
    }
    void RequestFinished() override
    {
        std::lock_guard<std::mutex> guard(lock);
        ++finished;
    }
    std::mutex lock;
    std::vector<Progress> units;
    std::vector<Progress> queries;
    TStellaQueryEntry lastEntry;
    int finished = 0;
};

class SignLine : public ::testing::Test {
protected:
    SignLine() : table_("stella", kStellaCom, line.SlavePath()) {}

    // Starts a sign on the simulated line. The echo setting goes to the simulator and to the port
    // alike: if they disagreed, echoed bytes would be read as an answer or an echo awaited that
    // never comes. Runner, panel and clock are set before a request is posted, because the request
    // thread uses them.
    void Start(const std::string& units, bool echo = false)
    {
        line.SetEcho(echo);
        TStellaTiming timing;
        timing.paceMs = 0;
        timing.gapMs = 0;
        timing.retryPauseMs = 0;
        // Room for a loaded machine; silent cases wait this long an attempt.
        timing.firstByteMs = 400;
        timing.nextByteMs = 200;
        // The echo comes back through the simulator's thread, not the wire.
        timing.echoMs = 1000;
        auto port = std::make_unique<core::TComPort>();
        port->SetHasMirror(echo);
        sign = std::make_unique<TStellaThread>(std::move(port), units, "", timing);
        // Runs events right on the calling thread, so most tests need no main thread to serve
        // them.
        sign->SetEventRunner([](const std::function<void()>& event) { event(); });
        sign->SetPanel(&panel);
        // The fixed time makes clock frames predictable: their data is 14, 5, 9.
        sign->Clock = testing::FixedNow;
        sign->OpenPort(kStellaCom);
    }
    // Posts the request and waits (bounded) until it is done.
    void Run(std::unique_ptr<TStellaRequest> request)
    {
        // Counted before posting, as a quick request could otherwise finish before the count is
        // taken and the wait would run to its limit of 2000 steps of 5 ms, about 10 seconds.
        const int before = Finished();
        sign->PostRequest(std::move(request));
        for (int i = 0; i < 2000 && Finished() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GT(Finished(), before);
        EXPECT_FALSE(sign->IsRequestPending());
    }
    int Finished()
    {
        std::lock_guard<std::mutex> guard(panel.lock);
        return panel.finished;
    }
    // Codes and prices run in parallel, one price for each code, all 45.60 so that one expected
    // frame serves every test. The kinds used here are 0 for a full update, 1 for clocks, 2 for
    // the brightness query, 3 for settings and 4 for prices only.
    static std::unique_ptr<TStellaRequest> Prices(std::int32_t kind, std::vector<std::int32_t> codes)
    {
        auto r = std::make_unique<TStellaRequest>();
        r->kind = kind;
        for (std::int32_t code : codes) {
            r->codes.push_back(code);
            r->prices.push_back(Money(45.60));
        }
        return r;
    }

    // The order of the members matters: table_ needs the slave path of the line when it is built,
    // and sign, declared last, is destroyed first, so its thread ends while the panel and the line
    // still exist.
    TPriceLineSimulator line;
    ComTable table_;
    RecordingPanel panel;
    std::unique_ptr<TStellaThread> sign;
};

// Code 92 belongs to no unit and is passed over. The full update repeats the price frame but sends
// the clock once, three frames for two units.
TEST_F(SignLine, FullUpdateSendsPriceTwiceAndTheClock)
{
    Start("a1:3;t1:2;f1:95;a2:4;t2:1");
    Run(Prices(0, {92, 95}));
    const auto frames = line.Frames();
    ASSERT_EQ(frames.size(), 3u);
    const Bytes price{0x00, '4', '5', '.', '6', '0'};
    EXPECT_EQ(frames[0].address, 3);
    EXPECT_EQ(frames[0].command, kStellaShowPrice);
    EXPECT_EQ(frames[0].data, price);
    EXPECT_TRUE(frames[0].crcRepeated);
    EXPECT_EQ(frames[1].data, price);
    EXPECT_EQ(frames[2].address, 4);
    EXPECT_EQ(frames[2].command, kStellaSetClock);
    EXPECT_EQ(frames[2].data, (Bytes{14, 5, 9}));
    // Each unit reports twice, status 0 at its start and 1 on success. The repeated price frame
    // adds no report, so two units give four entries.
    ASSERT_EQ(panel.units.size(), 4u);
    EXPECT_EQ(panel.units[0].status, 0);
    EXPECT_EQ(panel.units[1].status, 1);
    EXPECT_EQ(panel.units[3].address, 4);
    EXPECT_EQ(panel.units[3].status, 1);
}

// The sign ends from the main thread while an event of its request waits
// there: the end serves it, so the event runs and both threads end.
TEST_F(SignLine, EndingWhileAnEventWaitsForTheMainThread)
{
    rtl::testing::ScopedDispatcher dispatcher;
    {
        rtl::testing::Watchdog watchdog("price sign");
        Start("a1:3;t1:2;f1:95");
        std::atomic<bool> handing{false}, ran{false};
        // Replaces the direct runner from Start and must be in place before the request is posted.
        // It captures locals by reference, so the sign has to end before they go out of scope.
        sign->SetEventRunner([&](const std::function<void()>& event) {
            handing = true;
            core::DoInUI([&] {
                event();
                ran = true;
            });
        });
        sign->PostRequest(Prices(0, {95}));
        while (!handing) std::this_thread::yield();
        // The flag seen by the loop above is set just before the event is handed over, so the
        // thread is at or about to enter DoInUI when the sign ends. An end that merely joined the
        // thread would wait for it forever.
        sign.reset();
        EXPECT_TRUE(ran.load());
    }
}

// Kind 4 sends a price once where kind 0 sends it twice. With ht1:1 the full update sends the fill
// once in place of the price, and kind 4 sends that unit nothing. A bc value goes out ahead of the
// price, but only in the full update here.
TEST_F(SignLine, KindsPickWhatEachUnitGets)
{
    struct Case {
        const char* name;
        const char* units;
        std::int32_t kind;
        std::vector<std::int32_t> codes;
        std::vector<Bytes> data;  // of the frames, in order
        // Two reports for each unit that was sent something; a unit with nothing to send makes
        // none, not even a start.
        std::size_t progress;
    };
    const Bytes price{0x00, '4', '5', '.', '6', '0'};
    const Case cases[] = {
        {"prices only, fuel absent: nothing", "a1:3;t1:2;f1:95", 4, {92}, {}, 0},
        {"prices only", "a1:3;t1:2;f1:95;a2:4;t2:1", 4, {95}, {price}, 2},
        {"clocks only", "a1:3;t1:2;f1:95;a2:4;t2:1", 1, {}, {{14, 5, 9}}, 2},
        {"fill instead of price, full", "a1:3;t1:2;f1:95;ht1:1", 0, {95}, {{0x00, '-', '-', ' ', '-', '-'}}, 2},
        {"fill: prices only sends nothing", "a1:3;t1:2;f1:95;ht1:1", 4, {95}, {}, 0},
        {"brightness first", "a1:3;t1:2;f1:95;bc1:9", 0, {95}, {{9}, price, price}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        line.Clear();
        panel.units.clear();
        Start(c.units);
        Run(Prices(c.kind, c.codes));
        const auto frames = line.Frames();
        ASSERT_EQ(frames.size(), c.data.size());
        for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].data, c.data[i]);
        EXPECT_EQ(panel.units.size(), c.progress);
        // Ends the thread before the next case clears the line and the panel's list, which are
        // shared by all cases.
        sign.reset();
    }
}

// Only the unit named by an entry is touched: address 6 gets no frame although a price for its
// fuel is in the request. The iss and fss lists run parallel to the entries.
TEST_F(SignLine, SettingsRequestAppliesTheEntry)
{
    Start("a1:3;t1:2;f1:95;e1;a2:6;t2:2;f2:92");
    auto r = Prices(3, {95, 92});
    TStellaQueryEntry entry;
    entry.address = 3;
    entry.bc = 4;
    entry.ht = 0;
    r->entries.push_back(entry);
    r->iss.push_back(1);
    r->fss.push_back(-1);
    Run(std::move(r));
    const auto frames = line.Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].command, kStellaBrightness);
    EXPECT_EQ(frames[0].data, (Bytes{4}));
    // The leading 0x01 comes from e1 together with the iss value 1 of the request; the fss value
    // -1 sets no bit. As ht is 0, the price is sent and not a fill.
    EXPECT_EQ(frames[1].data, (Bytes{0x01, '4', '5', '.', '6', '0'}));
    // The brightness value is kept in the sign's own unit as well, not just sent.
    EXPECT_EQ(sign->Units()[0].bc, 4);
}

// The repeated CRC byte is echoed like the others. Left in the input, it would be read as the
// first byte of the answer and fail the sync check. One frame and no log line prove that no retry
// hid such a failure.
TEST_F(SignLine, EchoOfTheRepeatedCrcByteIsNotTakenForTheAnswer)
{
    testing::LogCatcher log(2);
    Start("a1:3;t1:2;f1:95", true);
    Run(Prices(4, {95}));
    ASSERT_EQ(line.Frames().size(), 1u);
    EXPECT_TRUE(line.Frames()[0].crcRepeated);
    ASSERT_EQ(panel.units.size(), 2u);
    EXPECT_EQ(panel.units[1].status, 1) << panel.units[1].error;
    EXPECT_EQ(log.Count("STL"), 0);
}

// A unit gets four attempts. With three silences the fourth succeeds, so unit 3 takes four frames
// and unit 4 one, five in all, with a log line for each failed attempt. With four silences unit 3
// ends with status 2 and the last error, and unit 4 is still served.
TEST_F(SignLine, ThreeFailedAttemptsThenSuccessAndAFailingUnitDoesNotStopTheOthers)
{
    testing::LogCatcher log(2);
    Start("a1:3;t1:2;f1:95;a2:4;t2:2;f2:95");
    line.KeepSilent(3);
    Run(Prices(4, {95}));
    EXPECT_EQ(line.Frames().size(), 5u);
    EXPECT_EQ(log.Count("STL"), 3);
    ASSERT_EQ(panel.units.size(), 4u);
    EXPECT_EQ(panel.units[1].status, 1);

    panel.units.clear();
    line.Clear();
    line.KeepSilent(4);
    Run(Prices(4, {95}));
    ASSERT_EQ(panel.units.size(), 4u);
    EXPECT_EQ(panel.units[1].address, 3);
    EXPECT_EQ(panel.units[1].status, 2);
    EXPECT_NE(panel.units[1].error.find("Нет ответа от устройства"), std::string::npos);
    EXPECT_EQ(panel.units[3].address, 4);
    EXPECT_EQ(panel.units[3].status, 1);
}

// Only the entry with a known address leads to a frame; its two reports are the start and the
// success. The entry handed to the panel carries the mode and the percentage from the answer.
TEST_F(SignLine, BrightnessQueryFillsTheEntry)
{
    Start("a1:3;t1:2;f1:95;a2:4;t2:1");
    line.SetBrightness(1, 0x80);
    auto r = std::make_unique<TStellaRequest>();
    r->kind = 2;
    TStellaQueryEntry e;
    e.address = 4;
    r->entries.push_back(e);
    e.address = 7;  // no such unit: skipped
    r->entries.push_back(e);
    Run(std::move(r));
    ASSERT_EQ(line.Frames().size(), 1u);
    EXPECT_EQ(line.Frames()[0].data, (Bytes{kStellaBrightnessQuery}));
    ASSERT_EQ(panel.queries.size(), 2u);
    EXPECT_EQ(panel.queries[1].status, 1);
    EXPECT_EQ(panel.lastEntry.mode, 1);
    EXPECT_EQ(panel.lastEntry.percent, 50);
}

// With the line silent, unit 3 alone would spend four attempts of 400 ms, which leaves ample time
// to abort during them. The test does not rule out frames to the second unit, only to the third,
// whose address is 5.
TEST_F(SignLine, AbortEndsTheRequestAtTheNextCheck)
{
    Start("a1:3;t1:2;f1:95;a2:4;t2:2;f2:95;a3:5;t3:2;f3:95");
    line.KeepSilent(1000);
    sign->PostRequest(Prices(4, {95}));
    // Waits for the first frame, so that the abort meets a request already running and not one
    // still queued.
    for (int i = 0; i < 400 && line.Frames().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sign->AbortRequest();
    // The request is no longer pending before its end is told: wait for both.
    for (int i = 0; i < 2000 && (sign->IsRequestPending() || Finished() == 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(sign->IsRequestPending());
    // Unit 3 was never reached.
    for (const auto& f : line.Frames()) EXPECT_NE(f.address, 5);
    // An aborted request still tells its end, and only once, so a panel waiting for it is
    // released.
    EXPECT_EQ(Finished(), 1);
}

}  // namespace
}  // namespace devices
