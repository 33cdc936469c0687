// The pylon frame's logic: the modules from and into the two texts, the
// grid's cells, and the programming batches against the simulated pylon
// line: addresses by UID with the type from the answer, time to the clocks
// only, prices with their section byte, the brightness read and set, the
// question after a failed selected module, and the show-UID broadcasts
// until stopped.
#include "configurator/app/stella_frame_logic.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/base/money/ucy.h"
#include "devices/station/prices/price_line_simulator.h"
#include "platform/os/tests/com_table.h"
#include "platform/rtl/format.h"

namespace configurator {
namespace {

using StellaBytes = std::vector<std::uint8_t>;

// The number after the letters is the module and the value follows the colon, so "a1:3" gives
// module 1 the address 3. Module 3 has no entries, which ends the list: module 4 is never reached
// although its address and type are given.
TEST(StellaFrameLogic, ParamsBothWays)
{
    TStellaFrameLogic frame;
    // A module without UID, address, type and fuel ends the list.
    frame.SetParams("u1:513;a1:3;t1:2;f1:95;e1;u2:514;a2:4;t2:1;a4:7;t4:1", "bc1:-5;ht1:1");
    ASSERT_EQ(frame.Rows.size(), 2u);
    const devices::TStellaUnitRow& price = frame.Rows[0];
    EXPECT_EQ(price.uid, 513);
    EXPECT_EQ(price.addr, 3);
    EXPECT_EQ(price.fuelCode, 95);
    EXPECT_EQ(price.pdm, -5);
    EXPECT_EQ(price.hideType, 1);
    // An old "e" without "ist": icon section type 1 in state 1, shown on.
    EXPECT_EQ(price.iconSectionType, 1);
    EXPECT_EQ(price.iconSectionState, 1);
    EXPECT_TRUE(price.ekto);
    EXPECT_FALSE(frame.Rows[1].ekto);
    std::string units, control;
    // The lone "e1" is written back in full, with "ist1:1" in the units text and "iss1:1" in the
    // control text, so the first save differs from the input.
    frame.GetParams(units, control);
    EXPECT_EQ(units, "u1:513;a1:3;t1:2;f1:95;e1;ist1:1;u2:514;a2:4;t2:1");
    EXPECT_EQ(control, "bc1:-5;ht1:1;iss1:1");
    // From then on the texts must be stable: reading the saved form and saving again changes
    // nothing.
    TStellaFrameLogic again;
    again.SetParams(units, control);
    std::string units2, control2;
    again.GetParams(units2, control2);
    EXPECT_EQ(units2, units);
    EXPECT_EQ(control2, control);
    EXPECT_FALSE(frame.Loading());
}

TEST(StellaFrameLogic, CellsFromTypedText)
{
    // The lookup list is deliberately short, so a fuel missing from it can be refused by name.
    const std::vector<TLookupRow> fuels{{92, "АИ-92"}, {95, "АИ-95"}};
    struct Case {
        std::size_t column;
        const char* text;
        bool ok;
        std::string shown;
    };
    // Built with the formatting function instead of a literal, so the expected text follows the
    // decimal separator in use. Both "45.60" and "45,60" must lead to it.
    const std::string price = rtl::CurrToStrF(rtl::Currency::FromDouble(45.6), rtl::FloatFormat::Fixed, 2);
    // A refused text must leave the cell as it was, so the expected text is then the starting
    // value: "70000" leaves UID 1 and "256" leaves address 3. A unit type is accepted by name or
    // by number, and an empty UID clears the cell.
    const Case cases[] = {
        {scUID, "513", true, "513"},
        {scUID, "70000", false, "1"},
        {scUID, "", true, ""},
        {scAddr, "12", true, "12"},
        {scAddr, "256", false, "3"},
        {scAddr, "три", false, "3"},
        {scUnitName, "Часы", true, "Часы"},
        {scUnitName, "2", true, "Ценник"},
        {scUnitName, "Табло", false, "Ценник"},
        {scFuelName, "АИ-95", true, "АИ-95"},
        {scFuelName, "ДТ", false, "АИ-92"},
        {scFuelCode, "95", true, "95"},
        {scFuelPrice, "45.60", true, price},
        {scFuelPrice, "45,60", true, price},
        {scFuelPrice, "-1", false, ""},
        {scFuelPrice, "дорого", false, ""},
        {scPDM, "-10", true, "-10"},
        {scPDM, "200", false, ""},
        {scHideTypeName, "Прочерки", true, "Прочерки"},
        {scBrightness, "50", false, ""},
    };
    for (const Case& c : cases) {
        devices::TStellaUnitRow row;
        row.uid = 1;
        row.addr = 3;
        row.unitType = 2;
        row.fuelCode = 92;
        const auto error = SetStellaCell(row, c.column, c.text, fuels);
        // The returned error is empty on success, hence the negation.
        EXPECT_EQ(!error, c.ok) << c.column << " " << c.text;
        EXPECT_EQ(StellaCell(row, c.column, fuels), c.shown) << c.column << " " << c.text;
    }
    EXPECT_STREQ(StellaColumnCaption(scHideTypeName), "Показывать");
}

TEST(StellaFrameLogic, IconSectionSwitchReadsBackTheSame)
{
    struct Case {
        const char* units;
        const char* control;
        bool on;
    };
    // Each case turns the switch the other way from its starting texts, including a row with no
    // icon section at all and one whose section type is 2. A switch that changes only the flag in
    // memory would be lost in the saved texts.
    const Case cases[] = {
        {"a1:3;t1:2;f1:95", "", true},
        {"a1:3;t1:2;f1:95;e1", "", false},
        {"a1:3;t1:2;f1:95;ist1:1", "iss1:1", false},
        {"a1:3;t1:2;f1:95;ist1:2", "iss1:0", true},
    };
    for (const Case& c : cases) {
        TStellaFrameLogic frame;
        frame.SetParams(c.units, c.control);
        ASSERT_FALSE(SetStellaCell(frame.Rows[0], scEkto, c.on ? "1" : "0", {}));
        std::string units, control;
        frame.GetParams(units, control);
        TStellaFrameLogic back;
        back.SetParams(units, control);
        EXPECT_EQ(back.Rows[0].ekto, c.on) << c.units << " -> " << units << " / " << control;
    }
}

// Gives each test a frame wired to a simulated line with one price module and one clock. The hooks
// stand for the window: port, channel, clock and question are plain functions the tests control.
class StellaFrameLine : public ::testing::Test {
protected:
    StellaFrameLine() : table_("stella_frame_line", 51, line_.SlavePath())
    {
        frame_.PortText = [] { return std::string("52"); };
        frame_.Channel = [] { return 0; };
        // The pauses between frames are cut to zero to keep the batches quick; the waits for an
        // answer below stay above zero, since the simulator needs time to reply.
        frame_.Timing.gapMs = 0;
        frame_.Timing.retryPauseMs = 0;
        frame_.Timing.showUidPauseMs = 0;
        frame_.Timing.firstByteMs = 300;
        frame_.Timing.nextByteMs = 200;
        // A fixed 14:05:09 lets the bytes sent to the clock be compared exactly.
        frame_.Clock = [] {
            std::tm t{};
            t.tm_hour = 14;
            t.tm_min = 5;
            t.tm_sec = 9;
            return t;
        };
        frame_.AskContinue = [this](const std::string& question) {
            questions_.push_back(question);
            return answer_;
        };
        // A price module and a clock.
        frame_.SetParams("u1:513;a1:3;t1:2;f1:95;fst1:1;u2:514;a2:4;t2:1", "fss1:1;bc2:-3");
        // The simulator holds the type each module reports, 2 for the price module and 1 for the
        // clock, apart from what the frame's rows claim.
        line_.AddUnit(513, 2);
        line_.AddUnit(514, 1);
    }

    // Filters the recorded frames by command and keeps their order, so tests can match them to
    // rows by index. It returns copies, which stay valid after the line is cleared.
    std::vector<devices::TPriceLineSimulator::Frame> Frames(std::uint8_t command)
    {
        std::vector<devices::TPriceLineSimulator::Frame> out;
        for (const auto& f : line_.Frames())
            if (f.command == command)
                out.push_back(f);
        return out;
    }

    // Declared before the port table, whose constructor takes this line's path; swapping the two
    // would use the line before it is built.
    devices::TPriceLineSimulator line_;
    os::testing::ComTable table_;
    TStellaFrameLogic frame_;
    std::vector<std::string> questions_;
    bool answer_ = true;
};

TEST_F(StellaFrameLine, AddressesOfAllRowsTakeTheTypeFromTheAnswer)
{
    // One type is missing and the other wrong, so the values expected afterwards can only come
    // from the modules' answers.
    frame_.Rows[0].unitType.reset();
    frame_.Rows[1].unitType = 2;
    frame_.SetAllAddresses();
    EXPECT_EQ(frame_.Rows[0].unitType, 2);
    EXPECT_EQ(frame_.Rows[1].unitType, 1);
    EXPECT_EQ(line_.UnitAddress(513), 3);
    EXPECT_EQ(line_.UnitAddress(514), 4);
    const auto sent = Frames(devices::kStellaSetAddress);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].address, devices::kStellaBroadcast);
    // The UID goes high byte first, then the new address: 513 is 0x0201, sent as 02 01 03. It is
    // broadcast because a module can't be reached by an address it has not yet been given.
    EXPECT_EQ(sent[0].data, (StellaBytes{0x02, 0x01, 3}));
    EXPECT_EQ(sent[1].data, (StellaBytes{0x02, 0x02, 4}));

    // A row without UID ends the batch with the field named.
    frame_.Rows[0].uid.reset();
    line_.Clear();
    try {
        frame_.SetAllAddresses();
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Не задано значение параметра \"UID\"");
    }
    // The missing UID is found before anything is sent, so the second row isn't programmed either.
    EXPECT_TRUE(line_.Frames().empty());
}

TEST_F(StellaFrameLine, TimeToClocksAndPricesToPriceModules)
{
    frame_.Rows[0].fuelPrice = rtl::Currency::FromDouble(45.6).Raw();
    // Both rows are selected for both commands. A row of the wrong type is skipped quietly,
    // without an error or a question.
    frame_.RunOnRows(&TStellaFrameLogic::SetTime, {0, 1}, std::nullopt);
    frame_.RunOnRows(&TStellaFrameLogic::SetPrice, {0, 1}, std::nullopt);
    EXPECT_TRUE(questions_.empty());
    const auto clocks = Frames(devices::kStellaSetClock);
    ASSERT_EQ(clocks.size(), 1u);
    EXPECT_EQ(clocks[0].address, 4);
    EXPECT_EQ(clocks[0].data, (StellaBytes{14, 5, 9}));
    const auto prices = Frames(devices::kStellaShowPrice);
    ASSERT_EQ(prices.size(), 1u);
    EXPECT_EQ(prices[0].address, 3);
    // A fuel section of type 1 in state 1 sets bit 7.
    ASSERT_EQ(prices[0].data.size(), 6u);
    EXPECT_EQ(prices[0].data[0], 0x80);
    // The price text follows the section byte, so the six bytes are one of flags and five of text.
    EXPECT_EQ(std::string(prices[0].data.begin() + 1, prices[0].data.end()),
              devices::StellaPriceText(rtl::Currency::FromDouble(45.6), core::ucy::CurrencyDecimals()));
}

TEST(StellaFrameLogic, SectionFlags)
{
    struct Case {
        std::optional<std::int32_t> ist, iss, fst, fss;
        std::uint8_t flags;
    };
    // The columns are icon type, icon state, fuel type, fuel state. The icon section contributes
    // only bit 0; the fuel section gives bit 7 in state 1 and bit 0 in state 2. Both can combine,
    // as in 0x81, while icon type 2 and fuel type 3 add nothing.
    const Case cases[] = {
        {1, 1, {}, {}, 0x01}, {1, 0, {}, {}, 0x00}, {{}, {}, 2, 2, 0x01}, {{}, {}, 1, 1, 0x80},
        {{}, {}, 2, 1, 0x80}, {1, 1, 1, 1, 0x81}, {2, 1, 3, 1, 0x00},   {{}, {}, {}, {}, 0x00},
    };
    for (const Case& c : cases) {
        devices::TStellaUnitRow row;
        row.iconSectionType = c.ist;
        row.iconSectionState = c.iss;
        row.fuelSectionType = c.fst;
        row.fuelSectionState = c.fss;
        EXPECT_EQ(devices::StellaSectionFlags(row), c.flags);
    }
}

TEST_F(StellaFrameLine, BrightnessReadAndSet)
{
    // The correction is a signed byte, so 0xFE reads as -2. The brightness 0x80 is 128, half of
    // the byte's range, and is shown as 50 percent.
    line_.SetBrightness(0xFE, 0x80);
    frame_.RunOnAll(&TStellaFrameLogic::ReadBrightness);
    EXPECT_EQ(frame_.Rows[0].pdm, -2);
    EXPECT_EQ(frame_.Rows[0].brightness, 50);
    EXPECT_EQ(frame_.Rows[1].brightness, 50);
    line_.Clear();
    frame_.Rows[0].pdm = 7;
    frame_.Rows[1].pdm = -3;
    frame_.RunOnAll(&TStellaFrameLogic::SetBrightness);
    const auto sent = Frames(devices::kStellaBrightness);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].data, (StellaBytes{7}));
    // A negative correction goes out as its two's complement byte: 256 - 3 = 253 = 0xFD.
    EXPECT_EQ(sent[1].data, (StellaBytes{0xFD}));
    // The first error ends the batch: a module without correction stops it
    // before the second is sent.
    line_.Clear();
    frame_.Rows[0].pdm.reset();
    EXPECT_THROW(frame_.RunOnAll(&TStellaFrameLogic::SetBrightness), rtl::Exception);
    EXPECT_TRUE(line_.Frames().empty());
}

TEST_F(StellaFrameLine, AFailedSelectedRowAsksToGoOn)
{
    // This row is a price module, which SetTime would skip, yet its missing address is still
    // reported: the address is checked before the type.
    frame_.Rows[0].addr.reset();
    answer_ = true;
    frame_.RunOnRows(&TStellaFrameLogic::SetTime, {0, 1}, std::nullopt);
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(questions_[0], std::string("Не задано значение параметра \"Адрес\"\r\n") + kStellaContinueQuestion);
    EXPECT_EQ(Frames(devices::kStellaSetClock).size(), 1u);
    // No ends the batch.
    line_.Clear();
    answer_ = false;
    // Adds a second row without an address ahead of the clock. If the batch went on after "no", a
    // third question would be recorded.
    frame_.Rows.insert(frame_.Rows.begin(), frame_.Rows[0]);
    frame_.RunOnRows(&TStellaFrameLogic::SetTime, {0, 1, 2}, std::nullopt);
    EXPECT_EQ(questions_.size(), 2u);
    EXPECT_TRUE(Frames(devices::kStellaSetClock).empty());
    // Without a selection the current row's error is raised.
    EXPECT_THROW(frame_.RunOnRows(&TStellaFrameLogic::SetTime, {}, 0), rtl::Exception);
    // The count has not moved: with no rows selected the error goes to the caller and nobody is
    // asked.
    EXPECT_EQ(questions_.size(), 2u);
    // Row 2 is the clock after the insertion, so the same call on a sound current row sends its
    // one frame.
    frame_.RunOnRows(&TStellaFrameLogic::SetTime, {}, 2);
    EXPECT_EQ(Frames(devices::kStellaSetClock).size(), 1u);
}

TEST_F(StellaFrameLine, NoPortNoChannel)
{
    // A new frame without hooks, given only the rows, so that the port and the channel can be
    // missing one at a time.
    TStellaFrameLogic frame;
    frame.Rows = frame_.Rows;
    try {
        frame.SetAllAddresses();
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), kStellaNoPort);
    }
    frame.PortText = [] { return std::string("52"); };
    try {
        frame.RunOnAll(&TStellaFrameLogic::ReadBrightness);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), kStellaNoChannel);
    }
    // A port function that returns an empty text has to fail as well, even with the channel now
    // set.
    frame.PortText = [] { return std::string(); };
    frame.Channel = [] { return 0; };
    EXPECT_THROW(frame.SetAllAddresses(), rtl::Exception);
    EXPECT_TRUE(line_.Frames().empty());
}

TEST_F(StellaFrameLine, ShowUidUntilStopped)
{
    TStellaShowUid show;
    ASSERT_TRUE(show.Start("52", 0, frame_.Timing, 20));
    EXPECT_TRUE(show.Running());
    TStellaShowUid second;
    // The line is held by the first sender, so a second start on the same port is turned down with
    // false, not queued.
    EXPECT_FALSE(second.Start("52", 0, frame_.Timing, 20));
    // Waits at most 1000 * 5 ms, about five seconds plus overhead, so a sender that never sends
    // ends in the failed check below, not in a hang.
    for (int i = 0; i < 1000 && Frames(devices::kStellaShowUid).size() < 10; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    show.Stop();
    EXPECT_FALSE(show.Running());
    const auto sent = Frames(devices::kStellaShowUid);
    ASSERT_GE(sent.size(), 10u);
    // Frames go out in groups of five, and stopping must not cut a group short. Ten frames are
    // therefore two full attempts, which the check of Attempts relies on.
    EXPECT_EQ(sent.size() % 5, 0u);
    for (const auto& f : sent) {
        EXPECT_EQ(f.address, devices::kStellaBroadcast);
        EXPECT_TRUE(f.data.empty());
    }
    EXPECT_GE(show.Attempts(), 2);
    // Released, another may start.
    EXPECT_TRUE(second.Start("52", 0, frame_.Timing, 20));
    // Stopped before the test ends, because the fixture's line must outlive the background
    // sending.
    second.Stop();
}

}  // namespace
}  // namespace configurator
