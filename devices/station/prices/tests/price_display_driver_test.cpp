// Price display drivers: the position texts and segment codes of the own
// modules, the TKC-2 line mapping, and both protocols' frames and retries
// on a simulated line.
#include "devices/station/prices/price_display_driver.h"

#include <gtest/gtest.h>

#include "core/channels/com_port.h"
#include "devices/station/prices/tests/prices_test_support.h"
#include "platform/rtl/exceptions.h"

namespace devices {
namespace {

using testing::ComTable;
using testing::FramesAtLeast;
using testing::Kind;
using testing::Price;
using Bytes = std::vector<std::uint8_t>;

// COM number that ComTable maps to the pseudo-terminal of the simulator or device in these tests.
constexpr int kDisplayCom = 43;

// Copies exactly five characters, one per digit place, without the terminating zero; a shorter
// text would be read past its end.
Bytes Chars(const char* text)
{
    return Bytes(text, text + 5);
}

TEST(NrPositions, TextsAndSegmentsByKind)
{
    struct Case {
        const char* name;
        PriceDisplayItem item;
        int decimals;
        std::uint8_t command;
        Bytes shown;
        std::uint8_t last;
    };
    // Command 1 carries characters and command 7 carries segment codes. Price(45.6) with two
    // decimals is 45.60, sent as "45-60"; Price(7.5) gains a leading zero to fill five places.
    // Kind(3, 123) keeps 23, so its last two codes differ from those of Kind(3, 7), which has one
    // digit after the same prefix.
    const Case cases[] = {
        {"price 45.6, separator becomes a dash", Price(45.6), 2, 1, Chars("45-60"), 0},
        {"price below 0.009 is dashes", Price(0.005), 2, 1, Chars("-----"), 0},
        {"price 7.5 padded with zeros", Price(7.5), 2, 1, Chars("07-50"), 0},
        {"price without decimals", Price(45), 0, 1, Chars("00045"), 0},
        {"plain number", Kind(5, 12), 2, 1, Chars("00012"), 0},
        {"blank", Kind(1), 2, 1, Bytes(5, 0x20), 0},
        {"prefix and one digit", Kind(3, 7), 2, 7, {0xEC, 0xCE, 0xCE, 0xFC, 0xE0}, 3},
        {"prefix keeps the last two digits", Kind(3, 123), 2, 7, {0xEC, 0xCE, 0xCE, 0xDA, 0xF2}, 3},
        {"word of kind 4", Kind(4), 2, 7, {0xEC, 0x9E, 0xCE, 0x9E, 0xCE}, 0},
        {"word of kind 6", Kind(6), 2, 7, {0xEC, 0x9E, 0xCE, 0x9E, 0x9C}, 0},
        {"unknown kind is dark", Kind(9), 2, 7, Bytes(5, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The position index is 1 but the module is 4, so data[0] shows which of the two addresses
        // the frame. The five places follow in data[1] to data[5], and data[6] is checked
        // separately as last.
        const auto f = TNrPriceDisplayDriver::BuildPosition(1, 4, &c.item, c.decimals);
        EXPECT_EQ(f.command, c.command);
        EXPECT_EQ(f.data[0], 4);
        EXPECT_EQ(Bytes(f.data.begin() + 1, f.data.begin() + 6), c.shown);
        EXPECT_EQ(f.data[6], c.last);
    }
}

// A position with nothing to show is addressed by its index plus one, not by the module it was
// given: index 2 yields 3 even where module 4 is passed. All six remaining bytes are zero, which
// darkens the position.
TEST(NrPositions, EmptyPositionsCarryTheirOwnNumber)
{
    const PriceDisplayItem nothing = Kind(0);
    struct Case {
        const char* name;
        const PriceDisplayItem* item;
        std::int32_t module;
    };
    const PriceDisplayItem price = Price(10);
    const Case cases[] = {
        {"past the highest index", nullptr, 4},
        {"kind 0", &nothing, 4},
        {"module 0", &price, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = TNrPriceDisplayDriver::BuildPosition(2, c.module, c.item, 2);
        EXPECT_EQ(f.command, 7);
        EXPECT_EQ(f.data[0], 3);
        EXPECT_EQ(Bytes(f.data.begin() + 1, f.data.end()), Bytes(6, 0));
    }
}

TEST(NrPositions, SegmentCodesAfterUpperCase)
{
    // Lower and upper case must give the same code, since the lookup works on the upper-case
    // letter. A character without a code, such as the Latin X, comes back as 0.
    EXPECT_EQ(SegmentCode(U'п'), SegmentCode(U'П'));
    EXPECT_EQ(SegmentCode(U'с'), 0x9C);
    EXPECT_EQ(SegmentCode(U'8'), 0xFE);
    EXPECT_EQ(SegmentCode(U'X'), 0x00);
}

TEST(NrModules, ParameterNamesTheItemOfAModuleAsTheEditorWritesIt)
{
    // "n<group>:<position>": the module of group 3 shows item 1. Read the
    // other way round a rotation of three would show every price on the
    // wrong module (a swapped pair reads the same both ways).
    struct Case {
        const char* name;
        const char* params;
        std::vector<std::int32_t> modules;  // of positions 0..2
    };
    const Case cases[] = {
        {"none", "", {1, 2, 3}},
        {"swapped pair", "n1:2;n2:1", {2, 1, 3}},
        {"rotation", "n3:1;n1:2;n2:3", {3, 1, 2}},
        {"first group wins", "n4:1;n5:1", {4, 2, 3}},
        {"unreadable value ignored", "n1:x", {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The port is null because only the parsed parameters are examined; nothing is sent.
        TNrPriceDisplayDriver d(1, nullptr, c.params);
        // Positions count from 0 while the items in the parameter count from 1. In the rotation,
        // "n3:1" gives position 0 module 3. With "n4:1;n5:1" both groups claim item 1 and the
        // first, 4, is kept; positions nobody claims fall back to their own number, 2 and 3.
        for (int p = 0; p < 3; ++p) EXPECT_EQ(d.ModuleNumber(p), c.modules[p]);
    }
}

TEST(Tkc2Lines, ParameterNamesTheItemOfALine)
{
    struct Case {
        const char* name;
        const char* params;
        std::vector<std::int32_t> lines;  // of items 1..3
    };
    const Case cases[] = {
        {"identity", "ТКЦ2", {1, 2, 3}},
        {"swapped pair", "n2:1;n1:2", {2, 1, 3}},
        {"first line wins", "n5:3;n7:3", {1, 2, 5}},
        {"unreadable value ignored", "n1:x", {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTKC2PriceDisplayDriver d(1, nullptr, c.params);
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(d.LineOfItem(k), c.lines[k - 1]);
    }
    // The star and timeout settings share one semicolon-separated string, and a star on 2 must not
    // spread to 1.
    TTKC2PriceDisplayDriver d(1, nullptr, "*2;rt:120");
    EXPECT_TRUE(d.Starred(2));
    EXPECT_FALSE(d.Starred(1));
    EXPECT_EQ(d.AnswerTimeout(), 120);
}

// Fixture joining a simulated line to the display COM number. Members are built in declaration
// order, so line has to stay above table_: the constructor asks it for the path that table_
// registers.
class DisplayLine : public ::testing::Test {
protected:
    DisplayLine() : table_("price_display", kDisplayCom, line.SlavePath()) {}

    // Opens a driver of the wanted type over a real TComPort. The Quick wrapper supplies the fixed
    // clock and records delays instead of sleeping, which makes the clock frame and the pauses
    // comparable.
    template <class Driver>
    std::unique_ptr<testing::Quick<Driver>> Open(const std::string& params, std::int32_t address = 9)
    {
        auto d = std::make_unique<testing::Quick<Driver>>(address, std::make_unique<core::TComPort>(), params);
        d->Open(kDisplayCom);
        return d;
    }

    TPriceLineSimulator line;
    ComTable table_;
};

TEST_F(DisplayLine, OwnModulesClearTheLineSetTheClockAndFillFivePositions)
{
    auto d = Open<TNrPriceDisplayDriver>("n1:2;n2:1");
    // The second argument is the highest item index to show, so Price(50) at index 2 is left out
    // and position 3 goes dark like 4 and 5.
    d->ShowPrices({Price(45.6), Price(7.5), Price(50)}, 1);
    const auto frames = line.Frames();
    EXPECT_EQ(line.ClearingBytes(), 8);
    // One clock frame plus five positions; all five are written even though two have prices.
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[0].command, 3);
    // The fixed time 14:05 on 17.12 is sent as digits readable in hex, followed by the year modulo
    // 4: 2026 gives 2.
    EXPECT_EQ(frames[0].data, (Bytes{0x14, 0x05, 0x17, 0x12, 0x02, 0, 0}));
    // "n2:1" sends the first price, 45.60, to module 2, and "n1:2" sends the second to module 1.
    // Frames keep position order, so module 2 comes first.
    const Bytes expected[] = {
        {2, '4', '5', '-', '6', '0', 0},
        {1, '0', '7', '-', '5', '0', 0},
        {3, 0, 0, 0, 0, 0, 0},
        {4, 0, 0, 0, 0, 0, 0},
        {5, 0, 0, 0, 0, 0, 0},
    };
    for (int p = 0; p < 5; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(frames[1 + p].address, 9);
        EXPECT_EQ(frames[1 + p].command, p < 2 ? 1 : 7);
        EXPECT_EQ(frames[1 + p].data, expected[p]);
    }
    // Six delays for six frames, the first longer than the rest. They are requested values, not
    // measured time.
    EXPECT_EQ(d->delays, (std::vector<std::int32_t>{100, 50, 50, 50, 50, 50}));
}

TEST_F(DisplayLine, OwnModulesFailOrGoOnByTheIgnoreFlag)
{
    struct Case {
        const char* name;
        const char* params;
        bool raises;
        std::size_t frames;
    };
    // A silent line: the clock tries three times (no answer), the first
    // position three times; "ia" goes through all five.
    const Case cases[] = {
        {"answer errors raise", "", true, 3 + 3},
        {"ia goes on", "ia", false, 3 + 5 * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Frames of the previous case are dropped, so the count below belongs to this case alone.
        line.Clear();
        line.KeepSilent(1000);
        auto d = Open<TNrPriceDisplayDriver>(c.params);
        // Replaces the one-second timeout set by Quick; with 18 unanswered attempts the "ia" case
        // would otherwise take many seconds.
        d->SetAnswerTimeout(20);
        if (c.raises)
            EXPECT_THROW(d->ShowPrices({Price(1)}, 0), core::EDriverError);
        else
            EXPECT_NO_THROW(d->ShowPrices({Price(1)}, 0));
        EXPECT_EQ(line.Frames().size(), c.frames);
        line.KeepSilent(0);
    }
}

TEST_F(DisplayLine, Tkc2SendsMappedLinesStarsGradesAndAtMostTenItems)
{
    auto d = Open<TTKC2PriceDisplayDriver>("ТКЦ2;n2:1;n1:2;*2;rt:1000");
    PriceDisplayItems items{Price(45.60, 2), Price(9.99), Kind(7), Kind(1)};
    // Brings the list to twelve items, two more than the driver sends.
    for (int i = 0; i < 8; ++i) items.push_back(Price(10 + i));
    d->ShowPrices(items, 11);
    const auto frames = line.Frames();
    // Clock, items 1..3 (item 4 is a blank: nothing), items 5..10.
    ASSERT_EQ(frames.size(), 1u + 3 + 6);
    EXPECT_EQ(frames[0].command, 3);
    EXPECT_EQ(frames[1].command, 8);
    EXPECT_EQ(frames[1].data, (Bytes{2, 1, '2', '4', '5', '6', '0', 2, 0}));
    EXPECT_EQ(frames[2].data, (Bytes{1, 0, ' ', '0', '9', '9', '9', 2, 0}));
    EXPECT_EQ(frames[3].data, (Bytes{3, 0, ' ', '-', '-', '-', '-', 2, 0}));
    // The last frame is for item 10; items 11 and 12 were dropped.
    EXPECT_EQ(frames.back().data[0], 10);

    // The first driver is destroyed before another one opens the same COM number.
    d.reset();
    line.Clear();
    auto noClock = Open<TTKC2PriceDisplayDriver>("ndt;rt:1000");
    noClock->ShowPrices({Price(1)}, 0);
    ASSERT_EQ(line.Frames().size(), 1u);
    // With "ndt" the clock frame is gone and the item is the first thing sent.
    EXPECT_EQ(line.Frames()[0].command, 8);
}

TEST_F(DisplayLine, Tkc2SkipsASilentItemUnlessLineErrorsRaise)
{
    line.KeepSilent(1000);
    auto d = Open<TTKC2PriceDisplayDriver>("ndt;rt:20");
    EXPECT_NO_THROW(d->ShowPrices({Price(1), Price(2)}, 1));
    EXPECT_EQ(line.Frames().size(), 6u);  // three attempts per item

    d.reset();
    line.Clear();
    auto strict = Open<TTKC2PriceDisplayDriver>("ndt;rt:20;rle");
    EXPECT_THROW(strict->ShowPrices({Price(1), Price(2)}, 1), core::EDriverError);
    // With "rle" the first unanswered attempt raises: no retries and no second item, hence one
    // frame instead of six.
    EXPECT_EQ(line.Frames().size(), 1u);
}

TEST_F(DisplayLine, ConcurrentOutputsNeverInterleave)
{
    auto d = Open<TNrPriceDisplayDriver>("");
    // Both threads share one driver and the test takes no lock, so the ordering has to come from
    // ShowPrices itself.
    std::thread a([&] { d->ShowPrices({Price(1)}, 0); });
    std::thread b([&] { d->ShowPrices({Price(2)}, 0); });
    a.join();
    b.join();
    const auto frames = line.Frames();
    ASSERT_EQ(frames.size(), 12u);
    // Each output is its clock and then positions 1..5, never mixed.
    for (int out = 0; out < 2; ++out) {
        EXPECT_EQ(frames[out * 6].command, 3);
        for (int p = 1; p < 6; ++p) EXPECT_EQ(frames[out * 6 + p].data[0], p) << "output " << out;
    }
    // Each output clears the line with 8 bytes, so two outputs give 16.
    EXPECT_EQ(line.ClearingBytes(), 16);
}

TEST(FrameLog, AddressDirectionCommandAndData)
{
    TMyFrame f;
    f.SetAddress(0x0A);
    f.SetCommand(0x08);
    f.SetDataLength(2);
    f.SetDataByteAt(0, 0x01);
    f.SetDataByteAt(1, 0xFE);
    // The flag only switches the arrows: true gives "<<", false ">>". Address, command and data
    // are two-digit hex.
    EXPECT_EQ(PriceDisplayFrameLog(f, true), "0A: <<08,2 01 FE");
    EXPECT_EQ(PriceDisplayFrameLog(f, false), "0A: >>08,2 01 FE");
}

TEST(QrDisplay, TypesAndTextLines)
{
    // The "none" type yields a null pointer, so a caller has to test the result before using it.
    EXPECT_EQ(CreateQrDisplay(kQrDisplayNone, 1, ""), nullptr);
    EXPECT_EQ(QrDisplayTypeName(kQrDisplayNone), "<Нет>");
    EXPECT_EQ(QrDisplayTypeName(kQrDisplayTelemetron), "Telemetron");
    serial::TPtyDevice device;
    std::mutex lock;
    std::string got;
    device.Start([&](const std::string& bytes) {
        // The lock guards got, which the callback appends to while the test polls it below.
        std::lock_guard<std::mutex> guard(lock);
        got += bytes;
    });
    ComTable table("qr_display", kDisplayCom, device.SlavePath());
    auto qr = CreateQrDisplay(kQrDisplayTelemetron, kDisplayCom, "");
    ASSERT_NE(qr, nullptr);
    qr->ShowQr("t=20261217T1405&s=45.60");
    qr->Clear();
    // Clear is expected as an empty "img=" line; both commands end in CR LF.
    const std::string expected = "qr=t=20261217T1405&s=45.60\r\nimg=\r\n";
    // Polls for at most 400 times 5 ms, about two seconds. The inner block releases the lock
    // before sleeping so the callback can append.
    for (int i = 0; i < 400; ++i) {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (got.size() >= expected.size()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    device.Stop();
    // The loop stops at the expected length or beyond, so surplus bytes fail here too. The device
    // is stopped first, since got is read without the lock.
    EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace devices
