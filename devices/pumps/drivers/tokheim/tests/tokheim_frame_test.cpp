// Tokheim line bytes: commands pinned to literal bytes, the number rules
// of the status and totals answers, the counter scale, and the refusal of
// malformed answers.
#include "devices/pumps/drivers/tokheim/tokheim_frame.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "devices/pumps/testing/line_seams.h"

namespace pumps::tokheim {
namespace {

using pumps::testing::Bytes;

// Views the string's bytes as unsigned without copying them. The pointer is good only while the
// string lives unchanged, so the tests pass named strings or fields of a case, never a temporary.
const std::uint8_t* U(const std::string& s)
{
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

// Addresses go in counted from zero: address 1 is sent as 0 and address 16 as 15. On the line each
// byte is followed by its complement, so the head 0xF0 is followed by 0x0F and the two always add
// up to 0xFF.
TEST(TokheimFrameTest, CommandsOnTheLine)
{
    struct Case {
        const char* name;
        // Building is put off to the loop, so each frame is made under the trace of its own case
        // and not while the table is filled.
        std::function<std::string()> build;
        std::string expected;
    };
    // The preset, traced: the unit of 10 ml is 0x0A; 4850 in two bytes goes low byte first as 50
    // 48; 24250 in three as 50 42 02; 500 units as 00 05 00. The figures agree, since 5 litres at
    // 48.50 cost 242.50. Bcd and BcdHighFirst return plain bytes; it is Command that adds the
    // complements.
    const Case cases[] = {
        {"status byte request to address 1", [] { return Command(kNibbleDispenser, 0, kCmdStatusByte); },
         Bytes({0xF0, 0x0F, 0xA2, 0x5D})},
        {"lifted nozzle of address 16", [] { return Command(kNibbleNozzle, 15, kCmdStatus); },
         Bytes({0xCF, 0x30, 0xA1, 0x5E})},
        {"head keeps only the low four address bits", [] { return Command(kNibbleDispenser, 0x13, kCmdStop); },
         Bytes({0xF3, 0x0C, 0xA3, 0x5C})},
        {"preset of 5000 ml in 10 ml units at 48.50 and money 242.50",
         [] { return Command(kNibbleDispenser, 1, kCmdPreset, Bytes({10}) + Bcd(4850, 2) + Bcd(24250, 3) + Bcd(500, 3)); },
         Bytes({0xF1, 0x0E, 0xA5, 0x5A, 0x0A, 0xF5, 0x50, 0xAF, 0x48, 0xB7, 0x50, 0xAF, 0x42, 0xBD, 0x02, 0xFD,
                0x00, 0xFF, 0x05, 0xFA, 0x00, 0xFF})},
        {"fill-up fields", [] { return Bcd(999999, 3) + Bcd(999999, 3); }, Bytes({0x99, 0x99, 0x99, 0x99, 0x99, 0x99})},
        {"nozzle price travels high byte first", [] { return BcdHighFirst(4850, 2); }, Bytes({0x48, 0x50})},
        {"absent nozzle price", [] { return BcdHighFirst(kAbsentPrice, 2); }, Bytes({0x99, 0x99})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.build(), c.expected);
    }
}

// Two packed bytes hold four digits, up to 9999, and three hold six, up to 999999. The first two
// cases are one step beyond. A dropped leading digit would turn a price of 100.00 into 00.00, so
// the encoder has to raise instead of cutting.
TEST(TokheimFrameTest, NumbersBeyondTheirFieldRaise)
{
    struct Case {
        const char* name;
        std::int64_t value;
        int count;
    };
    const Case cases[] = {{"price 100.00", 10000, 2}, {"volume 1000000 units", 1000000, 3}, {"negative", -1, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_ANY_THROW(Bcd(c.value, c.count));
    }
}

// The answer has nine bytes once the pairs are removed: two of price, three of money, three of
// volume, all low byte first, then the status. In the idle reading 50 48 is 4850, 50 42 02 is
// 24250 and 00 05 00 is 500.
TEST(TokheimFrameTest, StatusAnswers)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::int64_t price, money, volume;
        int status, statusClass;
    };
    // The all-eights pattern reads as zero only when all three fields show it. With 87 as the
    // first byte the price is 8887, and the money and volume of 888888 then stand as real figures.
    const Case cases[] = {
        {"idle reading", Bytes({0x50, 0x48, 0x50, 0x42, 0x02, 0x00, 0x05, 0x00, 0x20}), 4850, 24250, 500, 0x20, 2},
        {"display test pattern reads as zero", Bytes({0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0xA1}), 0, 0, 0, 0xA1, 2},
        {"only the volume 888888 is a reading", Bytes({0x87, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0xD0}), 8887, 888888, 888888, 0xD0, 4},
        {"largest fields", Bytes({0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9C}), 9999, 999999, 999999, 0x9C, 7},
        {"restart", Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0x2F}), 0, 0, 0, 0x2F, 1},
        {"delivery starting", Bytes({0, 0, 0, 0, 0, 0x23, 0x01, 0, 0x90}), 0, 0, 123, 0x90, 3},
        {"interrupted", Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0x98}), 0, 0, 0, 0x98, 6},
        {"ended", Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0x9D}), 0, 0, 0, 0x9D, 8},
        {"unknown status", Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0x11}), 0, 0, 0, 0x11, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStatusAnswer a;
        ASSERT_TRUE(DecodeStatusAnswer(U(c.bytes), static_cast<int>(c.bytes.size()), a));
        EXPECT_EQ(a.price, c.price);
        EXPECT_EQ(a.money, c.money);
        EXPECT_EQ(a.volume, c.volume);
        EXPECT_EQ(a.status, c.status);
        // The class is worked out apart from the decoding: the unknown status 0x11 still decodes
        // and merely gets class 0. None of these statuses gives class 5, which the newer
        // controller stores by itself while an ended delivery runs down.
        EXPECT_EQ(StatusClass(a.status), c.statusClass);
    }
}

// The field is multiplied by its scale first and cut to whole tens afterwards: 1237 x 1 gives
// 1230, 123 x 10 is 1230 already, and 9 ml vanish altogether.
TEST(TokheimFrameTest, VolumesRoundDownToTenMillilitres)
{
    struct Case {
        std::int64_t field;
        int scale;
        std::int64_t ml;
    };
    const Case cases[] = {{1237, 1, 1230}, {123, 10, 1230}, {500, 10, 5000}, {9, 1, 0}, {999999, 10, 9999990}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(VolumeMl(c.field, c.scale), c.ml);
    }
}

// Refusal has two stages: Unpair checks the count and the complements, then DecodeStatusAnswer
// checks the length and the digits. An empty line has no pair fault, so only the second stage
// refuses it.
TEST(TokheimFrameTest, MalformedAnswersAreRefused)
{
    struct Case {
        const char* name;
        std::string line;  // as received, pairs included
        PairFault pairs;
        bool status;  // a status answer after the pairs
    };
    const Case cases[] = {
        {"empty", "", PairFault::None, false},
        {"odd count", Bytes({0x20, 0xDF, 0x20}), PairFault::Odd, false},
        {"wrong complement", Bytes({0x20, 0xDE}), PairFault::Complement, false},
        {"complement of the byte itself", Bytes({0x20, 0x20}), PairFault::Complement, false},
        {"eight of nine bytes", Paired(Bytes({0, 0, 0, 0, 0, 0, 0, 0})), PairFault::None, false},
        {"price digit above 9", Paired(Bytes({0x0A, 0, 0, 0, 0, 0, 0, 0, 0x20})), PairFault::None, false},
        {"money digit above 9", Paired(Bytes({0, 0, 0, 0xA0, 0, 0, 0, 0, 0x20})), PairFault::None, false},
        {"volume digit above 9", Paired(Bytes({0, 0, 0, 0, 0, 0, 0, 0xF0, 0x20})), PairFault::None, false},
        {"well formed", Paired(Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0x20})), PairFault::None, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string plain;
        EXPECT_EQ(Unpair(U(c.line), static_cast<int>(c.line.size()), plain), c.pairs);
        TStatusAnswer a;
        // A mark that no case sends as its status. The bad-digit cases end in a proper 0x20, so a
        // decoder that stored the status before it had checked the digits would show here.
        a.status = 0x77;
        // Decoding is tried after a pair fault too: what Unpair leaves of two or three received
        // bytes must not pass for a reading.
        EXPECT_EQ(DecodeStatusAnswer(U(plain), static_cast<int>(plain.size()), a), c.status);
        if (!c.status) {
            EXPECT_EQ(a.status, 0x77) << "a refused answer leaves the reading alone";
        }
    }
}

// Running totals ask with 0x40 for nozzle 1 and 0x42 for nozzle 2; the shift totals of nozzle 1
// use the 0x41 between them. Kind 3 sends no data byte.
TEST(TokheimFrameTest, TotalsRequestsAndAnswers)
{
    struct Case {
        const char* name;
        int kind;
        int nozzle;
        std::string answer;
        bool known;
        std::string data;
        bool decoded;
        std::int64_t count;
    };
    const std::string eleven = Bytes({0x45, 0x23, 0x01, 0x00, 0x00, 0, 0, 0, 0, 0, 0});
    // Only the first four bytes count here: 45 23 01 99, low byte first, is 99012345. The 0x77
    // behind them would give 7799012345 if a fifth byte were read, as it is for the eleven-byte
    // answers.
    const std::string seventeen = Bytes({0x45, 0x23, 0x01, 0x99, 0x77, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const Case cases[] = {
        {"running totals of nozzle 2", 1, 2, eleven, true, Bytes({0x42}), true, 12345},
        {"shift totals of nozzle 1", 2, 1, eleven, true, Bytes({0x41}), true, 12345},
        {"SPD reads four bytes of seventeen", 3, 1, seventeen, true, "", true, 99012345},
        {"running totals cut at ten bytes", 1, 1, eleven.substr(0, 10), true, Bytes({0x40}), false, 0},
        {"SPD cut at eleven bytes", 3, 1, eleven, true, "", false, 0},
        {"bad digit", 1, 1, Bytes({0x4A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), true, Bytes({0x40}), false, 0},
        {"empty answer", 2, 1, "", true, Bytes({0x41}), false, 0},
        {"unknown kind", 4, 1, seventeen, false, "", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string data;
        int length = 0;
        int countBytes = 0;
        EXPECT_EQ(TotalsRequest(c.kind, c.nozzle, data, length, countBytes), c.known);
        if (c.known) {
            EXPECT_EQ(data, c.data);
        }
        // No count can be negative, so -1 still standing afterwards proves that a refused answer
        // wrote nothing.
        std::int64_t value = -1;
        EXPECT_EQ(DecodeTotals(c.kind, U(c.answer), static_cast<int>(c.answer.size()), value), c.decoded);
        EXPECT_EQ(value, c.decoded ? c.count : -1);
    }
}

// The scale is a whole multiplier over a whole divisor, one of them always 1, and both are powers
// of ten. A value between two powers moves to the next one away from 1: 0.5 becomes 1/10 and 20
// becomes 100. A decimal comma is taken like a point. Positive numbers can be refused as well,
// when they are as extreme as 1e-12 or 1e30.
TEST(TokheimFrameTest, CounterScaleOfTheMultiplier)
{
    struct Case {
        const char* text;
        bool ok;
        std::int64_t multiplier, divisor;
    };
    const Case cases[] = {
        {"1", true, 1, 1},         {"0.01", true, 1, 100},  {"0,01", true, 1, 100}, {"100", true, 100, 1},
        {"10000", true, 10000, 1}, {"0.0001", true, 1, 10000}, {"0.5", true, 1, 10}, {"20", true, 100, 1},
        {"0", false, 0, 0},        {"-10", false, 0, 0},    {"abc", false, 0, 0},   {"", false, 0, 0},
        {"1e-12", false, 0, 0},    {"1e30", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::int64_t m = 0;
        std::int64_t d = 0;
        std::string error;
        EXPECT_EQ(CounterScale(c.text, m, d, error), c.ok);
        EXPECT_EQ(m, c.multiplier);
        EXPECT_EQ(d, c.divisor);
        // The error text is filled exactly when the text is refused, and the scale then reads 0
        // and 0.
        EXPECT_EQ(error.empty(), c.ok);
    }
}

}  // namespace
}  // namespace pumps::tokheim
