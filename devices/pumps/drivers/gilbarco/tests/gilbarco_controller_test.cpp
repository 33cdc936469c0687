// The Gilbarco controller against a scripted port: the bytes it writes, the
// pauses it takes on the line clock, the answers it refuses, and the rules
// of its states (ownership of a side, overflow, underflow, money presets,
// hang-up end, postpay hand-over, error counting).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/drivers/gilbarco/gilbarco_controller.h"
#include "devices/pumps/testing/line_seams.h"
#include "platform/rtl/format_settings.h"

namespace pumps::gilbarco {
namespace {

using pumps::testing::Bytes;
using pumps::testing::FakeLineTiming;
using pumps::testing::ScriptPort;

std::string Status(int status, int address)
{
    return std::string(1, static_cast<char>((status << 4) | address));
}

std::string TransactionAnswer(int nozzle, std::int64_t volume)
{
    std::string t(kTransactionLength, static_cast<char>(0xE0));
    t[9] = static_cast<char>(0xE0 | (nozzle - 1));
    for (int i = 0; i < 6; ++i) {
        t[static_cast<size_t>(17 + i)] = static_cast<char>(0xE0 | (volume % 10));
        volume /= 10;
    }
    t[31] = static_cast<char>(CheckWord(reinterpret_cast<const std::uint8_t*>(t.data()), 31));
    return t;
}

std::string Running(std::int64_t value)
{
    std::string r(kRunningAmountLength, static_cast<char>(0xE0));
    for (int i = 0; i < kRunningAmountLength; ++i) {
        r[static_cast<size_t>(i)] = static_cast<char>(0xE0 | (value % 10));
        value /= 10;
    }
    return r;
}

// A scripted port that counts as closed while the driver sets it up (its
// time-outs then wait for the opening, as on a real port before Open).
class LinePort : public ScriptPort {
public:
    bool IsOpened() const override { return opened; }
    bool opened = false;
};

// A driver on a scripted port with controllers of the nozzles at one
// address; the prices count as sent unless a test changes them.
class Line {
public:
    Line(const std::string& params, int address = 5, std::vector<int> nozzles = {1}, double price = 50.0)
    {
        ClearSideStates();
        driver_ = std::make_unique<TGilbarcoPumpDriver>(&port, params);
        int number = 1;
        for (int n : nozzles) {
            PumpControllerDesc desc;
            desc.number = number;
            desc.fuelingPoint = number++;
            desc.address = address;
            desc.nozzle = n;
            desc.price = rtl::Currency::FromDouble(price);
            controllers.push_back(dynamic_cast<TGilbarcoPumpController*>(driver_->CreateController(desc)));
        }
        port.opened = true;
        TGilbarcoSideState& side = controllers[0]->Side();
        side.pricesChanged = false;
        side.sentPrices = side.gradePrices;
        for (auto* c : controllers) c->SetState(psIdle);
    }
    ~Line()
    {
        driver_.reset();
        ClearSideStates();
    }
    TGilbarcoPumpController& C(size_t i = 0) { return *controllers.at(i); }
    // Whatever the controller wrote, as one string.
    std::string Written() const { return port.Written(); }

    FakeLineTiming timing;
    LinePort port;
    std::vector<TGilbarcoPumpController*> controllers;

private:
    std::unique_ptr<TGilbarcoPumpDriver> driver_;
};

TEST(GilbarcoControllerTest, RejectedDataNextIsCountedAndTheEleventhSetsTheError)
{
    Line line("es:0");
    TGilbarcoPumpController& c = line.C();
    for (int i = 1; i <= 11; ++i) {
        SCOPED_TRACE(i);
        line.port.replies.push_back(Status(0x9, 5));
        try {
            c.DataNext();
            FAIL() << "accepted";
        } catch (const core::EDriverError& e) {
            EXPECT_STREQ(e.what(), "команда 20 отвергнута (90)");
            EXPECT_EQ(e.ErrorCode(), -1);
        }
        EXPECT_EQ(c.RejectCount, i);
        EXPECT_EQ(c.State, i <= 10 ? psIdle : psError);
    }
    EXPECT_EQ(c.GetErrorText(), "GBR-90");
    line.port.replies.push_back(Status(0xD, 5));
    EXPECT_EQ(c.SendCommand(kCmdDataNext, true), 0xD0);
    EXPECT_EQ(c.RejectCount, 0);
}

TEST(GilbarcoControllerTest, MalformedAnswersAreRefusedAndCounted)
{
    struct Case {
        const char* name;
        std::vector<std::string> replies;
        bool mirror;
        int code;
    };
    std::string badCheck = TransactionAnswer(1, 4000);
    badCheck[31] = static_cast<char>(badCheck[31] ^ 0x01);
    std::string nonDigit = Running(1234);
    nonDigit[2] = static_cast<char>(0xEB);
    const Case cases[] = {
        {"a status nibble that is not the address", {Status(0x9, 6)}, false, core::kDrvErrBadData},
        {"a valid status of the address 0", {Status(0x6, 0)}, false, core::kDrvErrBadData},
        {"silence", {}, false, core::kChErrNoAnswer},
        {"a running amount with a nibble that is no digit", {Status(0x9, 5), nonDigit}, false, core::kDrvErrBadData},
        {"a running amount cut short", {Status(0x9, 5) + Running(1234).substr(0, 3)}, false, core::kDrvErrNoAnswer},
        {"transaction data with a wrong check word", {Status(0xA, 5), badCheck}, false, core::kDrvErrCrc},
        {"transaction data cut short", {Status(0xA, 5), TransactionAnswer(1, 4000).substr(0, 12)}, false,
         core::kChErrNoAnswer},
        {"an echo that differs", {Status(0x9, 5)}, true, core::kDrvErrCollision},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int pass = 0; pass < 2; ++pass) {
            Line line("es:0");
            TGilbarcoPumpController& gb = line.C();
            gb.SetState(psOutput);
            gb.Limited = true;
            gb.Dose = 10000;
            gb.Dispensed = 1000;
            line.port.mirror = c.mirror;
            if (c.mirror) {
                line.port.echoOverridden = true;
                line.port.echo = Bytes({0x15});
            }
            for (const auto& r : c.replies) line.port.replies.push_back(r);
            if (pass == 0) {
                // The step itself raises the error's code.
                try {
                    gb.PollPrepaid();
                    ADD_FAILURE() << "accepted";
                } catch (const core::EDriverError& e) {
                    EXPECT_EQ(e.ErrorCode(), c.code) << e.what();
                }
            } else {
                // The poll counts it and takes nothing as data.
                gb.PollDevice();
                EXPECT_EQ(gb.Side().errorCount, 1);
                EXPECT_EQ(gb.State, psOutput);
                EXPECT_EQ(gb.Dispensed, 1000);
            }
        }
    }
}

TEST(GilbarcoControllerTest, FailuresReopenAtTheFifthAndLoseTheLinkFromTheEleventh)
{
    Line line("es:0");
    TGilbarcoPumpController& c = line.C();
    c.SetState(psOutput);
    for (int i = 1; i <= 12; ++i) {
        SCOPED_TRACE(i);
        c.PollDevice();
        EXPECT_EQ(c.Side().errorCount, i);
        EXPECT_EQ(line.port.reopens, i >= 5 ? 1 : 0);
        EXPECT_EQ(c.State, i <= 10 ? psOutput : psLinkLoss);
    }
    EXPECT_EQ(c.SavedState, psOutput);
    // A good answer brings the filling back and clears the count.
    line.port.replies.push_back(Status(0x9, 5));
    line.port.replies.push_back(Running(1500 * 5000 / 1000));
    c.PollDevice();
    EXPECT_EQ(c.State, psOutput);
    EXPECT_EQ(c.Side().errorCount, 0);
}

TEST(GilbarcoControllerTest, PricesAreSentAsBlocksWithTheirPauses)
{
    // t3 = 15: every byte of a block alone, 15 ms after each; 500 ms after
    // each price block.
    Line line("es:0;t1:0;t3:15;sp1:0");
    TGilbarcoPumpController& c = line.C();
    c.Side().pricesChanged = true;
    c.Side().gradePrices[1] = rtl::Currency::FromDouble(12.34);
    // One reply a write: the blocks go byte by byte.
    line.port.replies = {Status(0x6, 5), Status(0xD, 5)};
    for (int i = 0; i < 13; ++i) line.port.replies.push_back("");
    line.port.replies.push_back(Status(0xD, 5));
    c.PollDevice();
    ASSERT_EQ(c.Side().errorCount, 0);
    EXPECT_FALSE(c.Side().pricesChanged);
    const std::string priceBlock = Bytes({0xFF, 0xE5, 0xF5, 0xF6, 0xE0, 0xF7, 0xE4, 0xE3, 0xE2, 0xE1, 0xFB, 0xE5, 0xF0});
    const std::string levelBlock = Bytes({0xFF, 0xEC, 0xF5, 0xFB, 0xE5, 0xF0});
    EXPECT_EQ(line.Written(), Bytes({0x05, 0x25}) + priceBlock + Bytes({0x25}) + levelBlock);
    // The writes: status, data next, thirteen single bytes, data next, six.
    ASSERT_EQ(line.port.writes.size(), 2u + 13u + 1u + 6u);
    for (size_t i = 2; i < 15; ++i) EXPECT_EQ(line.port.writes[i].size(), 1u);
    std::vector<std::int64_t> expected = {10000};
    for (int i = 0; i < 13; ++i) expected.push_back(15000);
    expected.push_back(500000);
    expected.push_back(10000);
    for (int i = 0; i < 6; ++i) expected.push_back(15000);
    EXPECT_EQ(line.timing.busyWaits, expected);
}

TEST(GilbarcoControllerTest, APriceTooWideForItsDigitsIsRefusedNotCut)
{
    struct Case {
        const char* name;
        std::string params;
        double price;
        bool sent;
    };
    const Case cases[] = {
        {"123.45 times 10 would be cut to 9999", "es:0;zs", 123.45, false},
        {"100.00 is 10000 minor units", "es:0", 100.00, false},
        {"99.99 fits", "es:0", 99.99, true},
        {"123.45 divided by 10 fits", "es:0;pd:10", 123.45, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line(c.params);
        TGilbarcoPumpController& gb = line.C();
        gb.Side().pricesChanged = true;
        gb.Side().gradePrices[1] = rtl::Currency::FromDouble(c.price);
        line.port.replies = {Status(0x6, 5), Status(0xD, 5), "", Status(0xD, 5), "", Status(0xD, 5), ""};
        gb.PollDevice();
        if (c.sent) {
            EXPECT_GT(line.port.writes.size(), 1u);
            EXPECT_EQ(gb.State, psIdle);
            EXPECT_FALSE(gb.Side().pricesChanged);
        } else {
            // Only the status request went out; the nozzle shows the error
            // and the price stays pending.
            EXPECT_EQ(line.Written(), Bytes({0x05}));
            EXPECT_EQ(gb.State, psError);
            EXPECT_EQ(gb.GetErrorText(), "GB-PRICE");
            EXPECT_TRUE(gb.Side().pricesChanged);
        }
    }
}

TEST(GilbarcoControllerTest, UnitPricesFollowTheProcessCurrencyDecimals)
{
    struct Case {
        const char* name;
        int decimals;
        double price;
        std::string digits;
    };
    const Case cases[] = {
        {"two decimals", 2, 50.0, Bytes({0xE0, 0xE0, 0xE0, 0xE5})},
        {"no decimals", 0, 50.0, Bytes({0xE0, 0xE5, 0xE0, 0xE0})},
    };
    rtl::FormatSettings& fs = rtl::DefaultFormatSettings();
    const int saved = fs.currencyDecimals;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs.currencyDecimals = c.decimals;
        Line line("es:0;sp1:0");
        line.port.replies = {Status(0xD, 5), "", Status(0xD, 5), ""};
        EXPECT_TRUE(line.C().SetGradePrice(1, rtl::Currency::FromDouble(c.price)));
        ASSERT_GE(line.port.writes.size(), 2u);
        EXPECT_EQ(line.port.writes[1].substr(6, 4), c.digits);
    }
    fs.currencyDecimals = saved;
}

TEST(GilbarcoControllerTest, RunningAmountsAsVolume)
{
    struct Case {
        const char* name;
        std::string params;
        double price;
        std::int64_t raw;
        std::int32_t ml;
    };
    const Case cases[] = {
        {"money, 432.10 at 50.00 is 8642 ml, rounded to tens", "", 50.0, 43210, 8640},
        {"money in hundredths", "mpd3", 50.0, 43210, 860},
        {"money with a price divider of 10", "pd:10", 5.0, 43210, 8640},
        {"volume", "dd:d", 50.0, 1234, 1234},
        {"volume times 10", "dd:d*10", 50.0, 1234, 12340},
        {"volume divided by 2", "dd:d/2", 50.0, 1235, 618},
        {"a divider of 0 is refused and 1 kept", "pd:0", 50.0, 43210, 8640},
        {"a negative divider is refused", "md:-10", 50.0, 43210, 8640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line(c.params, 5, {1}, c.price);
        const std::string raw = Running(c.raw);
        EXPECT_EQ(line.C().ConvertRunningAmount(reinterpret_cast<const std::uint8_t*>(raw.data())), c.ml);
    }
}

// Drives a busy poll with the running volume v (running amounts as
// volume: "dd:d").
void BusyPoll(Line& line, std::int32_t v)
{
    line.port.replies.push_back(Status(0x9, 5));
    line.port.replies.push_back(Running(v));
    line.C().PollDevice();
}

TEST(GilbarcoControllerTest, OverflowOfAVolumeOrder)
{
    struct Case {
        const char* name;
        std::string params;
        std::uint8_t state;
        std::int32_t volume;
        std::int32_t overflow;
        bool stopSent;
    };
    const Case cases[] = {
        {"reported on the second reading", "es:0;dd:d;mo:10", psPendingOverflow, 20000, 15, false},
        {"with do the pump is stopped instead", "es:0;dd:d;mo:10;do", psOutput, 15000, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line(c.params);
        TGilbarcoPumpController& gb = line.C();
        gb.SetState(psOutput);
        gb.Limited = true;
        gb.Dose = 20000;
        BusyPoll(line, 15000);
        BusyPoll(line, 20015);
        // The first reading over the dose is only noticed.
        EXPECT_EQ(gb.State, psOutput);
        EXPECT_EQ(gb.Dispensed, 15000);
        line.port.writes.clear();
        BusyPoll(line, 20015);
        EXPECT_EQ(gb.State, c.state);
        EXPECT_EQ(gb.Dispensed, c.volume);
        EXPECT_EQ(gb.OverflowVolume, c.overflow);
        EXPECT_EQ(line.Written().find(static_cast<char>(0x35)) != std::string::npos, c.stopSent);
    }
}

TEST(GilbarcoControllerTest, EndStateByTheUnderflowThreshold)
{
    struct Case {
        const char* name;
        std::string params;
        std::int32_t final;
        std::uint8_t state;
    };
    const Case cases[] = {
        {"20 ml short of 30 l is stopped", "es:0;mu:10", 29980, psStopped},
        {"10 ml short is complete", "es:0;mu:10", 29990, psOutputComplete},
        {"the transaction volume is rounded to tens", "es:0;mu:10", 29985, psOutputComplete},
        {"with hrz the filling waits for the hang-up", "es:0;hrz", 29990, psOutput},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line(c.params);
        TGilbarcoPumpController& gb = line.C();
        gb.SetState(psOutput);
        gb.Limited = true;
        gb.Dose = 30000;
        line.port.replies = {Status(0xA, 5), TransactionAnswer(1, c.final)};
        gb.PollDevice();
        EXPECT_EQ(gb.State, c.state);
        EXPECT_EQ(gb.Dispensed, RoundToTens(c.final));
    }
    // hrz: the hang-up ends it.
    Line line("es:0;hrz");
    TGilbarcoPumpController& gb = line.C();
    gb.SetState(psOutput);
    gb.Limited = true;
    gb.Dose = 30000;
    line.port.replies = {Status(0xA, 5), TransactionAnswer(1, 29995), Status(0x6, 5)};
    gb.PollDevice();
    gb.PollDevice();
    EXPECT_EQ(gb.State, psOutputComplete);
}

TEST(GilbarcoControllerTest, MoneyPresets)
{
    struct Case {
        const char* name;
        std::string params;
        double price;
        PumpDose dose;
        std::string words;
    };
    PumpDose unlimited;
    unlimited.limited = false;
    const Case cases[] = {
        {"500.00 at 45.50: five digits", "es:0", 45.50, PumpDose::OfMoney(rtl::Currency::FromDouble(500.0)),
         Bytes({0xE6, 0xF2, 0xF8, 0xE0, 0xE0, 0xE0, 0xE0, 0xE5})},
        {"an unlimited order by money: 999 l at 45.50, capped", "es:0;ac:1", 45.50, unlimited,
         Bytes({0xE6, 0xF2, 0xF8, 0xE9, 0xE9, 0xE9, 0xE9, 0xE9})},
        {"an unlimited order by money at 1.00, six digits", "es:0;ac:1;6c", 1.00, unlimited,
         Bytes({0xE5, 0xF2, 0xF8, 0xE0, 0xE0, 0xE9, 0xE9, 0xE9, 0xE0})},
        {"an unlimited order by money, six digits, capped", "es:0;ac:1;6c", 45.50, unlimited,
         Bytes({0xE5, 0xF2, 0xF8, 0xE9, 0xE9, 0xE9, 0xE9, 0xE9, 0xE9})},
        {"ad forces volume", "es:0;ad", 45.50, PumpDose::OfMoney(rtl::Currency::FromDouble(500.0)),
         Bytes({0xE2, 0xF1, 0xF4, 0xF6, 0xE1, 0xE3, 0xF8, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line(c.params, 5, {1}, c.price);
        TGilbarcoPumpController& gb = line.C();
        gb.SetState(psStarting);
        gb.Limited = c.dose.limited;
        gb.ByMoney = c.dose.byMoney;
        gb.DoseAmount = c.dose.money;
        gb.Dose = 0;
        line.port.replies = {Status(0x7, 5), Status(0xD, 5), "", ""};
        gb.PollDevice();
        EXPECT_EQ(line.Written(), Bytes({0x05, 0x25}) + FrameBlock(Words(c.words.begin(), c.words.end())) + Bytes({0x15}));
        EXPECT_EQ(gb.State, psStarting);
    }
}

TEST(GilbarcoControllerTest, AnotherNozzleOwnsTheSide)
{
    Line line("es:0", 5, {1, 2});
    TGilbarcoPumpController& first = line.C(0);
    TGilbarcoPumpController& second = line.C(1);
    first.SetState(psStarting);
    first.Limited = true;
    first.Dose = 5000;
    line.port.replies = {Status(0x6, 5)};
    first.PollDevice();
    EXPECT_EQ(first.Side().owner, &first);
    first.SetState(psOutput);
    line.port.writes.clear();
    second.PollDevice();
    EXPECT_TRUE(line.port.writes.empty());
    second.SetState(psStarting);
    second.PollDevice();
    EXPECT_TRUE(line.port.writes.empty());
    EXPECT_EQ(second.State, psStoppedDueError);
    EXPECT_EQ(second.GetErrorText(), "GB-NA");
    // The owner's reset gives the side up.
    first.DoReset();
    EXPECT_EQ(first.Side().owner, nullptr);
}

TEST(GilbarcoControllerTest, PostpayHandsTheTransactionToItsNozzle)
{
    Line line("pp;es:0", 5, {1, 2});
    TGilbarcoPumpController& first = line.C(0);
    TGilbarcoPumpController& second = line.C(1);
    EXPECT_TRUE(first.Capabilities & 0x1400);
    line.port.replies = {Status(0x9, 5), Running(1500 * 5000 / 1000)};
    first.PollDevice();
    EXPECT_EQ(first.State, psOutput);
    // The end of nozzle 2's transaction, seen by the first controller.
    line.port.replies = {Status(0xA, 5), TransactionAnswer(2, 7000)};
    first.PollDevice();
    EXPECT_EQ(first.State, psInactive);
    EXPECT_EQ(first.Dispensed, 0);
    EXPECT_EQ(second.State, psResetting);
    EXPECT_EQ(second.Side().phase, 9);
    // Nozzle 2's controller reports it at the next status.
    line.port.replies = {Status(0x6, 5)};
    second.PollDevice();
    EXPECT_EQ(second.State, psOutputComplete);
    EXPECT_EQ(second.Dispensed, 7000);
}

TEST(GilbarcoControllerTest, StopWithBusyWhileStoppingGoesOutOnce)
{
    // ds90 (type 51's default): busy statuses while stopping update the
    // volume, and the stop itself is sent once.
    Line line("es:0;dd:d;ds90:1");
    TGilbarcoPumpController& gb = line.C();
    gb.SetState(psStopping);
    gb.Limited = true;
    gb.Dose = 9000;
    BusyPoll(line, 1000);
    BusyPoll(line, 1200);
    EXPECT_EQ(gb.Dispensed, 1200);
    const std::string w = line.Written();
    EXPECT_EQ(std::count(w.begin(), w.end(), static_cast<char>(0x35)), 1);
}

TEST(GilbarcoControllerTest, AMoneyRunningAmountWithoutAPriceIsRefused)
{
    Line line("es:0", 5, {1}, 0.0);
    const std::string raw = Running(43210);
    try {
        line.C().ConvertRunningAmount(reinterpret_cast<const std::uint8_t*>(raw.data()));
        FAIL() << "converted";
    } catch (const core::EDriverError& e) {
        EXPECT_EQ(e.ErrorCode(), core::kDrvErrBadData);
    }
}

TEST(GilbarcoControllerTest, AGoneControllerNoLongerOwnsItsSide)
{
    LinePort port;
    FakeLineTiming timing;
    ClearSideStates();
    {
        TGilbarcoPumpDriver driver(&port, "es:0");
        PumpControllerDesc desc;
        desc.address = 5;
        desc.nozzle = 1;
        auto* c = dynamic_cast<TGilbarcoPumpController*>(driver.CreateController(desc));
        c->Side().owner = c;
    }
    EXPECT_EQ(FindSideState(&port, 5).owner, nullptr);
    ClearSideStates();
}

TEST(GilbarcoControllerTest, ADispenserNotReadyForEverFailsThePoll)
{
    Line line("es:0");
    TGilbarcoPumpController& gb = line.C();
    for (int i = 0; i < 40; ++i) line.port.replies.push_back(Status(0x0, 5));
    gb.PollDevice();
    EXPECT_EQ(gb.Side().errorCount, 1);
    EXPECT_LT(line.port.writes.size(), 40u);
}

}  // namespace
}  // namespace pumps::gilbarco
