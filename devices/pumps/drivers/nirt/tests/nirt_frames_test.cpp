// The Nirt command set: requests pinned to literal line bytes, answers read
// field by field, the result codes of a status query, the refusal of
// malformed answers, and the exchange's RTS, echo and waits.
#include "devices/pumps/drivers/nirt/nirt_frames.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nirt_test_support.h"

namespace pumps::nirt {
namespace {

using pumps::testing::Bytes;
using pumps::testing::FakeLineTiming;
using testing::AnswerBytes;
using testing::NirtScriptPort;

// The bytes a request puts on the line.
std::string Sent(TNirtFrame& request, int address)
{
    // ExchangeFrame throws when no answer comes, so a reply has to be queued before the request
    // can be sent. The answer itself is thrown away; what the port recorded as written is the
    // result.
    NirtScriptPort port;
    FakeLineTiming timing;
    // The reply must carry the request's own address, since an answer from another one is refused
    // as bad data and the exchange would throw before Written() is read.
    port.replies.push_back(AnswerBytes(address, kAnsStatus, {0}));
    request.SetAddress(static_cast<std::uint8_t>(address));
    TNirtFrame answer;
    // The false means that no echo of the request is expected on the line, so the next bytes read
    // are taken as the answer.
    ExchangeFrame(port, false, request, answer);
    return port.Written();
}

// The expected bytes run sync 0x11, address, length, command, data, CRC. The length counts the
// command and its data but not the CRC: the short start has 1 + 5 bytes and sends 0x06. The
// literals are written out rather than built by a helper, so a change in any encoder shows up
// here.
TEST(NirtFramesTest, RequestsOnTheLine)
{
    struct Case {
        const char* name;
        std::function<std::string()> build;
        std::string expected;
    };
    const Case cases[] = {
        {"short start for 12,345 ml at 45.67 drops the 5 ml",
         [] {
             // Volume is BCD in tens of ml, low byte first: 12345 / 10 = 1234 gives 34 12 00. The
             // price is four BCD digits of hundredths, 4567 giving 67 45.
             TStartRequestFrame f;
             f.SetDose(12345);
             f.SetPrice(Currency::FromDouble(45.67));
             return Sent(f, 5);
         },
         Bytes({0x11, 0x05, 0x06, 0x01, 0x34, 0x12, 0x00, 0x67, 0x45, 0xBC})},
        {"price 4.567 (45.67 with pm 1, pd 10) goes as 457 units",
         [] {
             // A price with a third decimal is rounded to hundredths, not cut: 4.567 becomes 457
             // and goes out as 57 04, where cutting would give 56 04.
             TStartRequestFrame f;
             f.SetDose(12345);
             f.SetPrice(Currency::FromDouble(4.567));
             return Sent(f, 5);
         },
         Bytes({0x11, 0x05, 0x06, 0x01, 0x34, 0x12, 0x00, 0x57, 0x04, 0x68})},
        {"fill-up limit of 999,000 ml is 99,900 tens of ml",
         [] {
             // 999000 / 10 = 99900, padded to the six digits 099900, goes out as 00 99 09.
             TStartRequestFrame f;
             f.SetDose(999000);
             f.SetPrice(Currency::FromDouble(50.00));
             return Sent(f, 5);
         },
         Bytes({0x11, 0x05, 0x06, 0x01, 0x00, 0x99, 0x09, 0x00, 0x50, 0x3B})},
        {"long start keeps the ml and a 16-bit price",
         [] {
             // The long form is binary instead of BCD, low byte first: 12345 ml is 0x3039 in four
             // bytes, 39 30 00 00, and the price 4567 is 0x11D7, sent as D7 11. No ml are lost
             // here.
             TSetLongDozeRequestFrame f;
             f.SetDose(12345);
             f.SetPrice(Currency::FromDouble(45.67));
             return Sent(f, 5);
         },
         Bytes({0x11, 0x05, 0x07, 0x29, 0x39, 0x30, 0x00, 0x00, 0xD7, 0x11, 0xA7})},
        {"start by amount 100.00 at 50.00",
         [] {
             // The amount takes the place of the volume and is counted in hundredths: 100.00 is
             // 10000, six digits 010000, sent as 00 00 01.
             TStartByCostRequestFrame f;
             f.SetAmount(Currency::FromDouble(100.00));
             f.SetPrice(Currency::FromDouble(50.00));
             return Sent(f, 5);
         },
         Bytes({0x11, 0x05, 0x06, 0x0F, 0x00, 0x00, 0x01, 0x00, 0x50, 0x9D})},
        {"status request of nozzle 2 at device 3 carries 3 + 2 x 32",
         [] {
             // The nozzle travels in the address byte above the device number: 3 + 64 = 67 = 0x43.
             // With no data the length is 1, the command alone.
             TSimpleFrame f(kCmdStatus);
             return Sent(f, 3 + 2 * 32);
         },
         Bytes({0x11, 0x43, 0x01, 0x05, 0x03})},
        {"confirm of transaction 7",
         [] {
             TFrameWithTransNo f(kCmdConfirm);
             f.SetTransNo(7);
             return Sent(f, 5);
         },
         Bytes({0x11, 0x05, 0x02, 0x0E, 0x07, 0x54})},
        {"version request (parameter 0)",
         [] {
             TGetParamFrame f(0);
             return Sent(f, 5);
         },
         Bytes({0x11, 0x05, 0x02, 0x0B, 0x00, 0x21})},
        {"totaliser 1,234,567,890 ml in tens of ml",
         [] {
             // 1234567890 / 10 = 123456789 fills five BCD bytes, low byte first: 89 67 45 23 01.
             TSetMlCounterFrame f;
             f.SetCounter(1234567890LL);
             return Sent(f, 5);
         },
         Bytes({0x11, 0x05, 0x06, 0x06, 0x89, 0x67, 0x45, 0x23, 0x01, 0x8C})},
        {"totaliser 123,456,789 ml in litres",
         [] {
             // This frame has the same command byte 0x06 as the one in tens of ml; the length, 4
             // against 6, tells them apart. Whole litres are sent, so 123456789 ml becomes 123456
             // and the last 789 ml are dropped.
             TSetCounterFrame f;
             f.SetCounter(123456789);
             return Sent(f, 5);
         },
         Bytes({0x11, 0x05, 0x04, 0x06, 0x56, 0x34, 0x12, 0xF6})},
        {"refusal of an order has no data",
         [] {
             TSimpleFrame f(kCmdRefuse);
             return Sent(f, 5);
         },
         Bytes({0x11, 0x05, 0x01, 0x27, 0x78})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.build(), c.expected);
    }
}

// The limits follow from the field widths. Six BCD digits of tens of ml end at 999999, or
// 9,999,990 ml; four price digits end at 99.99; six amount digits at 9999.99; a 16-bit price at
// 65535, or 655.35. The setter itself must throw, before a frame with a wrong dose or price can
// reach the line.
TEST(NirtFramesTest, FieldsOutOfRangeAreRefusedNotCut)
{
    struct Case {
        const char* name;
        std::function<void()> set;
    };
    const Case cases[] = {
        {"short dose above 9,999,990 ml", [] { TStartRequestFrame().SetDose(10000000); }},
        {"negative dose", [] { TStartRequestFrame().SetDose(-10); }},
        {"short price above 99.99", [] { TStartRequestFrame().SetPrice(Currency::FromDouble(100.00)); }},
        {"short amount above 9999.99", [] { TStartByCostRequestFrame().SetAmount(Currency::FromDouble(10000.00)); }},
        {"long price above 655.35", [] { TSetLongDozeRequestFrame().SetPrice(Currency::FromDouble(655.36)); }},
    };
    // The rows sit just past their limits, except the negative dose, so a bound moved up by one
    // step would fail here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.set(), core::EDriverError);
    }
}

// Builds a frame straight from line bytes, without a port, so the checks made by ExchangeFrame on
// CRC, address and length are not run. Bytes beyond the end of Buffer are dropped without an
// error, which keeps the copy inside the array.
TNirtFrame FrameOf(const std::string& bytes)
{
    TNirtFrame f;
    for (size_t i = 0; i < bytes.size() && i < f.Buffer.size(); ++i) f.Buffer[i] = static_cast<std::uint8_t>(bytes[i]);
    return f;
}

// Parses one answer per row and checks where its status byte lies and what result code comes out
// of it. The same status can mean different things in different answers: 0x10 gives 0 in a status
// answer, but finished in a dose answer.
TEST(NirtFramesTest, AnswersAndTheirResults)
{
    struct Case {
        const char* name;
        int command;
        std::vector<int> data;
        // When false, the overflow bit of a dose answer is read as an ordinary end of delivery, as
        // the large-dose row shows with status 0x08.
        bool overflowCounts;
        // Count of data bytes ahead of the first status byte. A dose answer has one byte and three
        // BCD volume bytes, so 4; a long dose has four volume bytes, so 5; a plain status answer
        // has none.
        int headerSize;
        int status;
        // The low three bits hold the state code: 0x12 gives 2, 0x13 gives 3. In a dose answer a
        // code of 0 is resolved further into finished, overflow or fault. That is why 0x0C, which
        // has the 0x08 bit but also code 4, stays 4 and is not an overflow.
        int result;
        std::int64_t dose;  // -1: not a dose answer
    };
    // Doses decode as BCD tens of ml, low byte first: 23 01 00 is 000123, so 1230 ml. The long
    // dose is binary, 3B 30 00 00 = 12347, and is brought down to 12340 so that both forms give
    // whole tens of ml.
    const Case cases[] = {
        {"idle status", kAnsStatus, {0x00}, true, 0, 0x00, 0, -1},
        {"idle with the nozzle up", kAnsStatus, {0x10}, true, 0, 0x10, 0, -1},
        {"lifted and waiting", kAnsStatus, {0x12}, true, 0, 0x12, 2, -1},
        {"delivering 1,230 ml", kAnsDose, {4, 0x23, 0x01, 0x00, 0x13}, true, 4, 0x13, 3, 1230},
        {"finished 2,000 ml", kAnsDose, {4, 0x00, 0x02, 0x00, 0x10}, true, 4, 0x10, kResultFinished, 2000},
        {"beyond the order", kAnsDose, {4, 0x00, 0x02, 0x00, 0x08}, true, 4, 0x08, kResultOverflow, 2000},
        {"beyond the order in the large-dose mode reads as finished", kAnsDose, {4, 0x00, 0x02, 0x00, 0x08}, false, 4,
         0x08, kResultFinished, 2000},
        {"ended by a fault", kAnsDose, {4, 0x00, 0x02, 0x00, 0x20}, true, 4, 0x20, kResultFault, 2000},
        {"overflow bit wins over the fault bit", kAnsDose, {4, 0x00, 0x02, 0x00, 0x28}, true, 4, 0x28, kResultOverflow,
         2000},
        {"paused dose answer keeps its state code", kAnsDose, {4, 0x50, 0x00, 0x00, 0x0C}, true, 4, 0x0C, 4, 500},
        {"long dose 12,347 ml reads 12,340 ml", kAnsLongDose, {9, 0x3B, 0x30, 0x00, 0x00, 0x00}, true, 5, 0x00,
         kResultFinished, 12340},
        {"order by volume", kAnsOrderVolume, {1, 0x00, 0x00, 0x02, 0x10}, true, 4, 0x10, kResultOrder, -1},
        {"error answer keeps the status's code", kAnsError, {0x36, 0x03}, true, 1, 0x03, 3, -1},
        {"totaliser answer", kAnsCounter, {0x00, 0x10, 0x00, 0x00}, true, 3, 0x00, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TNirtFrame frame = FrameOf(AnswerBytes(5, c.command, c.data));
        const auto answer = ResponseFrameFor(frame);
        EXPECT_EQ(answer->HeaderSize(), c.headerSize);
        EXPECT_EQ(answer->StatusByte(), c.status);
        EXPECT_EQ(StatusResult(*answer, answer->StatusByte(), c.overflowCounts), c.result);
        EXPECT_EQ(IsDoseAnswer(*answer), c.dose >= 0);
        // The cast is unchecked, so it may be made only on rows that hold a dose answer; the -1 in
        // the table keeps it away from the others.
        if (c.dose >= 0) {
            EXPECT_EQ(static_cast<const TDozeResponseFrame&>(*answer).GetDose(), c.dose);
        }
    }
}

TEST(NirtFramesTest, MultiNozzleStatusBytes)
{
    // A dose answer of a five-nozzle device: header, then one status a
    // nozzle; an absent nozzle reads 0.
    const TNirtFrame frame = FrameOf(AnswerBytes(3, kAnsDose, {2, 0x00, 0x01, 0x00, 0x03, 0x18, 0x80}));
    // The four header bytes are followed by three statuses, so nozzles 1 to 3 are present and
    // nozzle n is found at header size + n - 1. Nozzle 2, for example, reads data byte 5, which is
    // 0x18.
    const auto answer = ResponseFrameFor(frame, 0);
    struct Case {
        int nozzle;
        bool present;
        int status;
    };
    // Numbering starts at 1, so 0 counts as absent too. An absent nozzle and an idle one both read
    // 0; a caller has to ask HasSideStatus to tell them apart.
    const Case cases[] = {{1, true, 0x03}, {2, true, 0x18}, {3, true, 0x80}, {4, false, 0}, {5, false, 0}, {0, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nozzle);
        EXPECT_EQ(answer->HasSideStatus(c.nozzle), c.present);
        EXPECT_EQ(answer->SideStatus(c.nozzle), c.status);
    }
}

// An order answer puts the nozzle index in its first data byte and three BCD bytes after it; the
// command tells whether they are a volume or an amount. Ordered() changes its unit with that, so
// it means nothing without ByAmount(): 00 00 02 is 20000 tens, returned as 200000 ml, while 00 50
// 01 is 15000 hundredths, returned as it is.
TEST(NirtFramesTest, OrderAnswers)
{
    const TNirtFrame byVolume = FrameOf(AnswerBytes(5, kAnsOrderVolume, {1, 0x00, 0x00, 0x02, 0x10}));
    const TNirtFrame byAmount = FrameOf(AnswerBytes(5, kAnsOrderAmount, {0, 0x00, 0x50, 0x01, 0x00}));
    const auto v = ResponseFrameFor(byVolume);
    const auto a = ResponseFrameFor(byAmount);
    const auto& ov = static_cast<const TRequestDoseResponseFrame&>(*v);
    const auto& oa = static_cast<const TRequestDoseResponseFrame&>(*a);
    EXPECT_EQ(ov.NozzleIndex(), 1);
    EXPECT_FALSE(ov.ByAmount());
    EXPECT_EQ(ov.Ordered(), 200000);  // 20,000 tens of ml
    EXPECT_EQ(oa.NozzleIndex(), 0);
    EXPECT_TRUE(oa.ByAmount());
    EXPECT_EQ(oa.Ordered(), 15000);  // 150.00 in minor units
}

// Refusal happens in two stages. ExchangeFrame rejects what is wrong on the line, such as CRC,
// address, sync or length; ResponseFrameFor rejects a well-formed frame whose command is unknown
// or whose data is too short for its command. Both report through EDriverError, and the code tells
// a caller what kind of failure it was.
TEST(NirtFramesTest, MalformedAnswersAreDriverErrors)
{
    struct Case {
        const char* name;
        std::string reply;
        int code;
    };
    std::string badCrc = AnswerBytes(5, kAnsStatus, {0x00});
    // The CRC is the last byte, so flipping one bit of it leaves the rest of the frame valid and
    // the CRC check as the reason for refusal.
    badCrc.back() = static_cast<char>(badCrc.back() ^ 0x01);
    std::string cut = AnswerBytes(5, kAnsDose, {1, 0x00, 0x02, 0x00, 0x00});
    // With two bytes gone, the length byte promises more than arrives. The read runs out before a
    // CRC can be compared, so the code is no answer and not a CRC error.
    cut.resize(cut.size() - 2);
    const Case cases[] = {
        {"bad CRC", badCrc, core::kDrvErrCrc},
        {"another address", AnswerBytes(6, kAnsStatus, {0x00}), core::kDrvErrBadData},
        {"cut short", cut, core::kDrvErrNoAnswer},
        {"silence", "", core::kDrvErrNoAnswer},
        {"wrong sync byte", Bytes({0x12, 0x05, 0x02, 0x50, 0x00, 0x00}), core::kDrvErrBadData},
        {"length byte 0xFF", Bytes({0x11, 0x05, 0xFF, 0x50}), core::kDrvErrBadData},
        {"length past the buffer", Bytes({0x11, 0x05, 0xFC, 0x50}), core::kDrvErrBadData},
        {"unknown command 0x53", AnswerBytes(5, 0x53, {0x00}), core::kDrvErrBadData},
        {"dose answer without its status", AnswerBytes(5, kAnsDose, {1, 0x00, 0x02, 0x00}), core::kDrvErrBadData},
        {"status answer without data", AnswerBytes(5, kAnsStatus, {}), core::kDrvErrBadData},
        {"error answer without its code", AnswerBytes(5, kAnsError, {}), core::kDrvErrBadData},
        {"long dose answer short of its volume", AnswerBytes(5, kAnsLongDose, {1, 0x00, 0x02, 0x00}), core::kDrvErrBadData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NirtScriptPort port;
        FakeLineTiming timing;
        port.replies.push_back(c.reply);
        TSimpleFrame request(kCmdStatus);
        request.SetAddress(5);
        TNirtFrame answer;
        // Both stages share one try block, since a row may fail in either.
        try {
            ExchangeFrame(port, false, request, answer);
            ResponseFrameFor(answer);
            // Reached only if neither stage threw, which means that a malformed answer was taken
            // as good.
            ADD_FAILURE() << "accepted";
        } catch (const core::EDriverError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code) << e.what();
        }
    }
}

// The low digit of 0x0A is not decimal. Parsing the answer still succeeds, because the digits are
// converted when GetDose is called; code that reads a dose must therefore be ready for the getter
// to throw.
TEST(NirtFramesTest, BadBcdInADoseIsABcdError)
{
    const TNirtFrame frame = FrameOf(AnswerBytes(5, kAnsDose, {1, 0x0A, 0x02, 0x00, 0x13}));
    const auto answer = ResponseFrameFor(frame);
    EXPECT_THROW(static_cast<const TDozeResponseFrame&>(*answer).GetDose(), serial::EBadBcdData);
}

// Follows one status request through the exchange: raise RTS, wait the lead, write, wait for the
// bytes to leave or read their echo, wait the tail, drop RTS, read the answer. The fake timing
// records the waits instead of spending them, so their order and length can be compared exactly.
TEST(NirtFramesTest, ExchangeDirectionAndEcho)
{
    struct Case {
        const char* name;
        // Sets both sides at once: the port mirrors what is written, and ExchangeFrame is told to
        // expect that.
        bool echo;
        bool changedEcho;
        bool shortEcho;
        bool autoDirection;
        int code;                        // 0: the answer arrives
        std::vector<std::int64_t> waits;  // busy waits in order
        std::vector<std::int32_t> sleeps;
        int purges;
    };
    // Five bytes of 10 bits at 9600 baud take 5208 us.
    const Case cases[] = {
        {"without echo: lead, transmit time, tail", false, false, false, false, 0, {1500, 5208, 3000}, {}, 0},
        {"with echo: lead and tail", true, false, false, false, 0, {1500, 3000}, {}, 0},
        {"echo differing in one byte", true, true, false, false, core::kDrvErrCollision, {1500, 3000}, {100}, 1},
        {"echo cut short", true, false, true, false, serial::kFrameErrNoEcho, {1500, 3000}, {}, 0},
        {"port that turns the direction itself", false, false, false, true, 0, {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NirtScriptPort port;
        // The 5208 us in the table holds for this rate alone.
        port.SetBaudRate(9600);
        FakeLineTiming timing;
        port.mirror = c.echo;
        port.autoDirection = c.autoDirection;
        TSimpleFrame request(kCmdStatus);
        request.SetAddress(5);
        const std::string sent = Bytes({0x11, 0x05, 0x01, 0x05, 0x80});
        if (c.changedEcho) {
            port.echoOverridden = true;
            port.echo = sent;
            // Index 3 is the command byte, so the echo comes back as 0x06 in place of 0x05 with
            // its length unchanged. The comparison has to catch it, not the byte count.
            port.echo[3] = 0x06;
        } else if (c.shortEcho) {
            port.echoOverridden = true;
            port.echo = sent.substr(0, 3);
        }
        // For the short echo nothing may follow the three bytes, or the reply's bytes could be
        // read as the rest of the echo.
        if (!c.shortEcho) port.replies.push_back(AnswerBytes(5, kAnsStatus, {0x00}));
        TNirtFrame answer;
        int code = 0;
        try {
            ExchangeFrame(port, c.echo, request, answer);
        } catch (const core::EDriverError& e) {
            code = e.ErrorCode();
        }
        EXPECT_EQ(code, c.code);
        // The request is on the line exactly once even after a failure: ExchangeFrame does not
        // repeat it, so retries are up to the caller.
        EXPECT_EQ(port.Written(), sent);
        EXPECT_EQ(timing.busyWaits, c.waits);
        EXPECT_EQ(timing.sleeps, c.sleeps);
        EXPECT_EQ(port.purges, c.purges);
        EXPECT_EQ(port.rtsRaised, c.autoDirection ? 0 : 1);
        // A collision drops RTS a second time on its way out, after the normal drop. A port that
        // turns the direction itself must see no RTS calls at all.
        EXPECT_EQ(port.rtsDropped, c.autoDirection ? 0 : (c.changedEcho ? 2 : 1));
        if (c.code == 0) {
            EXPECT_EQ(answer.GetCommand(), kAnsStatus);
        }
    }
}

TEST(NirtFramesTest, CustomRequestFramesOnTheLine)
{
    // The frames of the custom requests, at address 5; the CRC comes from
    // the line's own routine (AnswerBytes seals any frame of this form).
    const std::uint64_t stamp = PackDateTime(2024, 3, 15, 13, 45, 30);  // 1E 2D 0D 6F 30 00
    struct Case {
        const char* name;
        std::function<TNirtFrame()> build;
        std::string expected;
    };
    // In the short forms numbers are BCD, low byte first: 12345 ml gives 34 12 00, 567890 gives 90
    // 78 56. The long forms switch just the volume to binary: 123456 is 0x1E240, sent as 40 E2 01
    // 00, while 42 stays BCD as 42 00. The stamp takes six bytes, and the last value of the
    // totaliser frame goes out in binary.
    const Case cases[] = {
        {"start with parameters: 12,345 ml, 1234, 567890", [] { return StartWithParamsFrame(false, 12345, 1234, 567890); },
         AnswerBytes(5, kCmdStartWithParams, {0x34, 0x12, 0x00, 0x34, 0x12, 0x90, 0x78, 0x56})},
        {"long start with parameters: 123,456 ml, 42, 7", [] { return StartWithParamsFrame(true, 123456, 42, 7); },
         AnswerBytes(5, kCmdLongStartWithParams, {0x40, 0xE2, 0x01, 0x00, 0x42, 0x00, 0x07, 0x00, 0x00})},
        {"confirm with stamp: 20 l, transaction 7", [&] { return ConfirmWithStampFrame(false, 20000, 7, stamp); },
         AnswerBytes(5, kCmdConfirmStamp, {0x00, 0x20, 0x00, 0x07, 0x1E, 0x2D, 0x0D, 0x6F, 0x30, 0x00})},
        {"long confirm with stamp", [&] { return ConfirmWithStampFrame(true, 20005, 9, stamp); },
         AnswerBytes(5, kCmdLongConfirmStamp, {0x25, 0x4E, 0x00, 0x00, 0x09, 0x1E, 0x2D, 0x0D, 0x6F, 0x30, 0x00})},
        {"write parameter 9 with two bytes", [] { return SetParamFrame(9, std::string("\x01\x02", 2)); },
         AnswerBytes(5, kCmdSetParam, {0x09, 0x01, 0x02})},
        {"set and report the totaliser 123,456.78 l", [] { return SetAndReportCounterFrame(123456780, 0x01020304); },
         AnswerBytes(5, kCmdSetAndReportCounter, {0x78, 0x56, 0x34, 0x12, 0x00, 0x04, 0x03, 0x02, 0x01})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The builders leave the address open; Sent sets it on the frame, which is why a named,
        // changeable copy is needed.
        TNirtFrame frame = c.build();
        EXPECT_EQ(Sent(frame, 5), c.expected);
    }
}

// The rows exceed six digits of tens of ml, four digits for the first parameter, six for the
// second, a negative volume, 250 data bytes, and ten digits of tens for the totaliser:
// 100,000,000,000 / 10 needs eleven.
TEST(NirtFramesTest, CustomRequestValuesBeyondTheirFieldsAreRefused)
{
    // Cutting a number to its low digits would hand the device another one.
    const std::function<void()> cases[] = {
        [] { StartWithParamsFrame(false, 10000000, 0, 0); },
        [] { StartWithParamsFrame(false, 1000, 10000, 0); },
        [] { StartWithParamsFrame(true, 1000, 0, 1000000); },
        [] { StartWithParamsFrame(false, -10, 0, 0); },
        [] { ConfirmWithStampFrame(false, 10000000, 1, 0); },
        [] { SetParamFrame(1, std::string(251, 'x')); },
        [] { SetAndReportCounterFrame(100000000000LL, 0); },
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_THROW(cases[i](), core::EDriverError);
    }
    // The longest data still accepted, one byte less than the refused row, so the limit is pinned
    // from both sides.
    EXPECT_NO_THROW(SetParamFrame(1, std::string(250, 'x')));
}

TEST(NirtFramesTest, TemperatureAnswers)
{
    // Signed half degrees, truncated toward zero.
    struct Case {
        std::vector<int> data;
        int degrees;
    };
    // The first two bytes are a signed 16-bit number, low byte first; the status after them is
    // optional. 0x0029 = 41 halves gives 20. 0xFFD7 = -41 gives -20, where a shift in place of the
    // division would give -21. 0x8000 checks the lowest value.
    const Case cases[] = {{{0x29, 0x00, 0x00}, 20}, {{0xD7, 0xFF, 0x00}, -20}, {{0x01, 0x00}, 0}, {{0x00, 0x80}, -16384}};
    for (const auto& c : cases) {
        TNirtFrame answer;
        const std::string bytes = AnswerBytes(1, kAnsTemperature, c.data);
        NirtScriptPort port;
        FakeLineTiming timing;
        port.replies.push_back(bytes);
        TSimpleFrame request(kCmdTemperature);
        request.SetAddress(1);
        ExchangeFrame(port, false, request, answer);
        EXPECT_EQ(TemperatureFromAnswer(answer), c.degrees);
    }
    // One answer is a byte short, the other has the right size but belongs to a different command.
    for (const auto& bad : {AnswerBytes(1, kAnsTemperature, {0x29}), AnswerBytes(1, kAnsParam, {0x29, 0x00})}) {
        NirtScriptPort port;
        FakeLineTiming timing;
        port.replies.push_back(bad);
        TSimpleFrame request(kCmdTemperature);
        request.SetAddress(1);
        TNirtFrame answer;
        // The exchange does not compare the answer's command with the request, so both frames get
        // through here and TemperatureFromAnswer has to refuse them. The call stays outside
        // EXPECT_THROW so that an error on the line cannot pass for that refusal.
        ExchangeFrame(port, false, request, answer);
        EXPECT_THROW(TemperatureFromAnswer(answer), core::EDriverError);
    }
}

TEST(NirtFramesTest, PackedDateTime)
{
    // 2024-03-15 13:45:30: year 24 in bits 39..33, month 3 in 32..29, day
    // 15 in 28..24, then hour, minute, second a byte each.
    const std::uint64_t expected = (24ULL << 33) | (3ULL << 29) | (15ULL << 24) | (13ULL << 16) | (45ULL << 8) | 30ULL;
    // In bytes from the low end this is 1E 2D 0D 6F 30: the month's low three bits share a byte
    // with the day, 3 x 32 + 15 = 0x6F, and the year sits one bit up in the next, 24 x 2 = 0x30.
    EXPECT_EQ(PackDateTime(2024, 3, 15, 13, 45, 30), expected);
    // Nothing may spill above bit 39, so the sixth byte of the stamp on the line is zero.
    EXPECT_EQ(PackDateTime(2024, 3, 15, 13, 45, 30) >> 40, 0u);
}

}  // namespace
}  // namespace pumps::nirt
