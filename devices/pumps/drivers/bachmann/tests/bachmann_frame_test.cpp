// Adapter frames, parity, the block protocol and the packet texts, with
// the literal bytes of the line.
#include <gtest/gtest.h>

#include <string>

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/drivers/bachmann/bachmann_frame.h"
#include "devices/pumps/drivers/bachmann/bachmann_packet.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/tests/pump_test_support.h"

namespace pumps::bachmann {
namespace {

using pumps::testing::Bytes;
using pumps::testing::FakeLineTiming;
using pumps::testing::LogCapture;

// The scripted port with a purge that only counts (the dispenser side
// purges before every transmission).
class ScriptPort : public pumps::testing::ScriptPort {
public:
    // The base port is not called, so replies already scripted stay readable.
    void PurgeComm() override { ++purges; }
    // The scripted answer is already queued when the clearing comes.
    void ClearInputBuffer() override { ++clears; }
    int purges = 0;
    int clears = 0;
};

// The error code a call raises, 0 for none.
template <typename F>
int CodeOf(F&& f, std::string* message = nullptr)
{
    // Only driver errors are turned into a code. An exception of another type passes through and
    // fails the test, and the message is left untouched when nothing is thrown.
    try {
        f();
    } catch (const core::EDriverError& e) {
        if (message != nullptr) *message = e.what();
        return e.ErrorCode();
    }
    return 0;
}

std::string Even(const std::string& text)
{
    // "0" is 0x30 with two bits set and stays as it is; "1" is 0x31 with three and becomes 0xB1.
    std::string out;
    for (char c : text) out += static_cast<char>(EvenParity(static_cast<std::uint8_t>(c)));
    return out;
}

// A dispenser block as it arrives: STX, text, end, check, even parity.
std::string Block(const std::string& text, std::uint8_t end)
{
    // RawImage adds the block check and the parity, so the text is handed over as plain seven-bit
    // characters.
    std::string raw = std::string(1, '\x02') + text + std::string(1, static_cast<char>(end));
    return RawImage(raw);
}

TEST(BachmannParityTest, BothParitiesOfSevenBitCharacters)
{
    struct Case {
        int in, odd, even;
    };
    // 0x01 has one bit set: it is odd already and needs bit 7 only for even parity, giving 0x81.
    // In the last row 0x83 is first cut to 0x03, whose two bits give 0x83 for odd and 0x03 for
    // even.
    const Case cases[] = {
        {0x00, 0x80, 0x00}, {0x01, 0x01, 0x81}, {0x11, 0x91, 0x11}, {0x30, 0xB0, 0x30},
        {0x31, 0x31, 0xB1}, {0x04, 0x04, 0x84}, {0x10, 0x10, 0x90}, {0x7F, 0x7F, 0xFF},
        // Bit 7 of the input does not count.
        {0x83, 0x83 | 0x80, 0x03},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(OddParity(static_cast<std::uint8_t>(c.in)), c.odd);
        EXPECT_EQ(EvenParity(static_cast<std::uint8_t>(c.in)), c.even);
    }
}

TEST(BachmannAdapterFrameTest, CommandFramesOnTheWire)
{
    struct Case {
        int command, address;
        std::string wire;
    };
    // The frame is sync 0x11, address, length, command and check, with odd parity on the bytes
    // before the check: 0x11 goes out as 0x91, address 5 as 0x85 and address 0x21 as 0xA1. The
    // check is compared as a literal byte.
    const Case cases[] = {
        {kAdapterIdentify, 0, Bytes({0x91, 0x80, 0x01, 0x02, 0x43})},
        {kAdapterOpen, 5, Bytes({0x91, 0x85, 0x01, 0x01, 0x7F})},
        {kAdapterClose, 5, Bytes({0x91, 0x85, 0x01, 0x85, 0x2C})},
        {kAdapterRead, 0x21, Bytes({0x91, 0xA1, 0x01, 0x04, 0xA4})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        TBCommandFrame frame(static_cast<std::uint8_t>(c.command), static_cast<std::uint8_t>(c.address));
        EXPECT_EQ(frame.WireImage(), c.wire);
        ScriptPort port;
        // Sending must put exactly the wire image on the port, with nothing around it.
        frame.send(port);
        EXPECT_EQ(port.Written(), c.wire);
    }
}

// An open answer of adapter 5 with the pulse digits 0 1 2 3 4 (bytes 9..5).
std::string CountAnswer(bool lengthParity)
{
    // Length 7 counts the command, the byte after it and five digits. The digits come lowest
    // first, so 4 3 2 1 0 reads as 01234. The two forms differ only in the parity bits of the
    // header, and as their checks differ too, bit 7 enters the check.
    if (lengthParity) return Bytes({0x91, 0x85, 0x87, 0x81, 0x00, 0x34, 0x33, 0x32, 0x31, 0x30, 0xA2});
    return Bytes({0x11, 0x05, 0x07, 0x01, 0x00, 0x34, 0x33, 0x32, 0x31, 0x30, 0x9B});
}

TEST(BachmannAdapterFrameTest, AnswerWithPulseCount)
{
    // An adapter may answer with or without parity on the header; both forms must decode to the
    // same fields.
    for (bool parity : {false, true}) {
        SCOPED_TRACE(parity);
        FakeLineTiming timing;
        ScriptPort port;
        port.Inject(CountAnswer(parity));
        TBFrame frame;
        frame.Receive(port, 50);
        EXPECT_EQ(frame.GetAddress(), 5);
        EXPECT_EQ(frame.GetLength(), 7);
        EXPECT_EQ(frame.GetCommand(), 1);
        // The count comes in steps of 10 ml, so 1234 becomes 12340 ml.
        EXPECT_EQ(AdapterCount(frame, port), 1234 * 10);
    }
}

TEST(BachmannAdapterFrameTest, MalformedAnswersAreRefused)
{
    struct Case {
        const char* name;
        std::string bytes;
        int code;
        const char* log;
    };
    std::string badCheck = CountAnswer(false);
    // The right check is 0x9B. 0x1C also differs from it in the lower seven bits, which are the
    // ones compared.
    badCheck.back() = static_cast<char>(0x1C);
    std::string checkParityOnly = CountAnswer(false);
    // 0x9B becomes 0x1B, a difference in bit 7 alone, and such an answer is accepted.
    checkParityOnly.back() = static_cast<char>(0x9B ^ 0x80);
    // A wrong sync or length has to be refused from the header alone. The length cases supply only
    // four bytes and still expect bad data; a reader that went on to the body would report no
    // answer instead. The log shows the length without bit 7, so 0xA1 appears as 21.
    const Case cases[] = {
        {"wrong sync", Bytes({0x12, 0x05, 0x01, 0x01, 0x00}), kErrBadData, "bad sync: 12"},
        {"length 0x21", Bytes({0x11, 0x05, 0x21, 0x01}), kErrBadData, "bad len: 21"},
        {"length 0xA1 (bit 7 ignored)", Bytes({0x11, 0x05, 0xA1, 0x01}), kErrBadData, "bad len: 21"},
        {"wrong check", badCheck, kErrCheck, nullptr},
        {"short header", Bytes({0x11, 0x05}), core::kChErrNoAnswer, nullptr},
        {"short body", CountAnswer(false).substr(0, 8), core::kChErrNoAnswer, nullptr},
        {"silence", "", core::kChErrNoAnswer, nullptr},
        {"check differs in bit 7 only", checkParityOnly, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLineTiming timing;
        LogCapture log;
        ScriptPort port;
        port.Inject(c.bytes);
        TBFrame frame;
        EXPECT_EQ(CodeOf([&] { frame.Receive(port, 50); }), c.code);
        if (c.log != nullptr) {
            EXPECT_EQ(log.Count(c.log), 1);
        }
        // A failed read settles 50 ms before passing the error on.
        if (c.code == core::kChErrNoAnswer) {
            EXPECT_EQ(timing.sleeps, std::vector<std::int32_t>{50});
        }
    }
}

TEST(BachmannAdapterFrameTest, ShortCountAnswerIsRefused)
{
    FakeLineTiming timing;
    ScriptPort port;
    // A close answer of length 1 carries no digits.
    TBFrame frame;
    port.Inject(Bytes({0x91, 0x85, 0x01, 0x85, 0x2C}));
    // The frame itself is sound and is received without an error; it is the count reader that must
    // refuse it for having no digits.
    frame.Receive(port, 50);
    EXPECT_EQ(CodeOf([&] { AdapterCount(frame, port); }), kErrBadData);
}

TEST(BachmannAdapterFrameTest, ExchangeRtsAndEcho)
{
    struct Case {
        const char* name;
        bool mirror, autoDirection;
        std::vector<std::int64_t> waits;
        int rtsUp, rtsDown;
    };
    // The busy waits are microseconds around the switching of RTS. On the normal path RTS rises
    // once and is dropped twice, with or without an echo. A port with automatic direction gets
    // neither waits nor RTS changes.
    const Case cases[] = {
        {"rts and echo", true, false, {1500, 3000, 3000}, 1, 2},
        {"rts without echo", false, false, {1500, 3000, 3000}, 1, 2},
        {"automatic direction", true, true, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLineTiming timing;
        ScriptPort port;
        port.mirror = c.mirror;
        port.autoDirection = c.autoDirection;
        // The scripted answer becomes readable once the request has been written, after the echo
        // where there is one.
        port.replies.push_back(CountAnswer(false));
        TBCommandFrame open(kAdapterOpen, 5);
        TBFrame answer;
        AdapterExchange(port, open, &answer, c.mirror);
        EXPECT_EQ(AdapterCount(answer, port), 12340);
        EXPECT_EQ(timing.busyWaits, c.waits);
        EXPECT_EQ(port.rtsRaised, c.rtsUp);
        EXPECT_EQ(port.rtsDropped, c.rtsDown);
        // Without echo the line is cleared of what the adapter heard.
        EXPECT_EQ(port.clears, !c.mirror && !c.autoDirection ? 1 : 0);
    }
}

TEST(BachmannAdapterFrameTest, MissingEchoIsTheE1Error)
{
    FakeLineTiming timing;
    ScriptPort port;
    port.mirror = true;
    port.echoOverridden = true;
    // Two of the request's five bytes come back, as if the line had broken off in the middle of
    // the echo.
    port.echo = Bytes({0x91, 0x85});
    TBCommandFrame open(kAdapterOpen, 5);
    std::string message;
    // No answer frame is passed, so the error can only come from checking the echo.
    EXPECT_EQ(CodeOf([&] { AdapterExchange(port, open, nullptr, true); }, &message), kErrCheck);
    EXPECT_NE(message.find("ОШИБКА E1"), std::string::npos);
    EXPECT_NE(message.find("принято 2 из 5 байт"), std::string::npos);
    // RTS drops even on the error.
    EXPECT_EQ(port.rtsDropped, 1);
}

TEST(BachmannAdapterFrameTest, LateAndForeignAnswersAreRefused)
{
    struct Case {
        const char* name;
        std::string before;  // bytes waiting before the request's echo
        std::string answer;
        int code;
        int clears;
    };
    // Adapter 6 answering an open meant for adapter 5.
    std::string foreign = CountAnswer(false);
    foreign[1] = 0x06;
    // Built with the frame class so that its check is right: the address must be the only reason
    // for the refusal.
    TBFrame f;
    f.SetAddress(6);
    f.SetLength(7);
    f.SetCommand(1);
    for (int i = 4; i <= 9; ++i) f.Buffer[static_cast<size_t>(i)] = 0x30;
    // The late answer lies in front of the echo, so the five bytes read back are 91 85 01 85 2C
    // where 91 85 01 01 7F was sent. That is an echo error, and the input is cleared so that the
    // leftovers do not shift the next exchange too. The foreign answer is read to its end, so
    // nothing is cleared.
    const Case cases[] = {
        {"answer as asked", "", CountAnswer(false), 0, 0},
        {"late answer of an earlier request", Bytes({0x91, 0x85, 0x01, 0x85, 0x2C}), CountAnswer(false), kErrCheck, 1},
        {"another adapter's answer", "", f.WireImage(), kErrBadData, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLineTiming timing;
        ScriptPort port;
        port.mirror = true;
        port.Inject(c.before);
        port.replies.push_back(c.answer);
        TBCommandFrame open(kAdapterOpen, 5);
        TBFrame answer;
        EXPECT_EQ(CodeOf([&] { AdapterExchange(port, open, &answer, true); }), c.code);
        EXPECT_EQ(port.clears, c.clears);
    }
}

TEST(BachmannPacketTest, RequestTextsAsBuilt)
{
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // Taking the volume start apart: channel 01, N(S) 0, N(R) 0, type 0001, ZD (ZC with T10/3),
    // 01, nozzle 02, J with the price 5000, 000200 for 2 litres in steps of 10 ml, then K with
    // kind 1. The RR "0181" is channel 01, an 8 and the number 1.
    const Case cases[] = {
        {"status request", TIPacket(pkStatusRequest, false).Str(), "01000000ZD0100"},
        {"counter request", TIPacket(pkCounterRequest, false).Str(), "01000003ZD0101"},
        {"output data request", TIPacket(pkOutputDataRequest, false).Str(), "01000002ZD0100"},
        {"ident request", TIPacket(pkIdentRequest, false).Str(), "01009999ZD000002"},
        {"master reset, T10/3", TIPacket(pkMasterReset, true).Str(), "01009998ZC0000"},
        {"start by volume", MakeStartOutput(false, 2, 5000, 200, 1, 0, 1)->Str(), "01000001ZD0102J5000000200K1001" "1"},
        {"start by money 12.34", MakeStartOutput(false, 1, 4850, 1234, 2, 0, 0)->Str(), "01000001ZD0101J4850001234K2000" "0"},
        {"stop", MakeControl(false, true, 0)->Str(), "01000004ZD01001000"},
        {"light on", MakeControl(false, false, 1)->Str(), "01000004ZD01000011"},
        {"reset channel request", TUPacket(true, 1).Str(), "01?<00"},
        {"reset ack", TUPacket(false, 2).Str(), "02<600"},
        {"RR", TSpacket(1, 1).Str(), "0181"},
        {"master init T10/3", MakeMasterInit(true, 100)->Str(), "01009997ZC0100A" "00000000000" "010001000100" "000011"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, c.expected);
    }
    const auto init = MakeMasterInit(false, 100);
    EXPECT_EQ(init->Length, 78);
    EXPECT_EQ(init->At(45), 'I');
    // The value 100 as four digits, eight times over; the T10/3 form above carries it three times.
    EXPECT_EQ(init->Str().substr(46, 32), "01000100010001000100010001000100");
}

TEST(BachmannPacketTest, ParsedAnswers)
{
    // After the type and ZD01 come nozzle 02, status 12 and two error characters. The error word
    // is those characters as they stand, "00" being 0x3030 and not zero.
    const std::string status = "01100000ZD01021200";
    auto p = ParsePacket(status.data(), static_cast<int>(status.size()));
    ASSERT_EQ(p->Kind(), pkStatusAnswer);
    // The kind asserted above is what makes this cast valid; it is not checked at run time.
    auto* s = static_cast<TIPacket*>(p.get());
    EXPECT_EQ(s->StatusNozzle(), 2);
    EXPECT_EQ(s->Status(), 12);
    EXPECT_EQ(s->NS(), 1);
    EXPECT_EQ(s->NR(), 0);
    EXPECT_EQ(s->ErrorWord(), 0x3030);

    // Requests and answers share their type numbers, and the parser reads each text as an answer
    // of the dispenser.
    std::string counter = "01000003ZD0101";
    // 21 characters for each nozzle, with the total ending at the eleventh. The digit n is its
    // lowest place, worth 10 ml, so nozzle 3 reads 30.
    for (int n = 1; n <= 3; ++n) counter += "0" + std::string(9, '0') + std::to_string(n) + std::string(10, '0');
    p = ParsePacket(counter.data(), static_cast<int>(counter.size()));
    ASSERT_EQ(p->Kind(), pkCounterAnswer);
    auto* c = static_cast<TIPacket*>(p.get());
    ASSERT_EQ(c->TotalCount(), 3);
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(c->Total(n), n * 10);

    // The digits 1234 are steps of 10 ml and give 12340; the nozzle is the last character of the
    // text.
    std::string output = "01000002ZD01000001234" + std::string(13, '0') + "3";
    p = ParsePacket(output.data(), static_cast<int>(output.size()));
    ASSERT_EQ(p->Kind(), pkOutputDataAnswer);
    EXPECT_EQ(static_cast<TIPacket*>(p.get())->OutputVolume(), 12340);
    EXPECT_EQ(static_cast<TIPacket*>(p.get())->OutputNozzle(), 3);

    struct Kind {
        std::string text;
        int kind;
    };
    // The third character tells the kinds apart: 8, 9 and A are supervisory, ? and < are
    // unnumbered. A reset request is recognised with either < or 4 after the question mark.
    const Kind kinds[] = {{"0181", pkRR}, {"0191", pkReject}, {"01A0", pkRNR}, {"01?<00", pkResetRequest},
                          {"01?400", pkResetRequest}, {"01<600", pkResetAck}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(ParsePacket(k.text.data(), static_cast<int>(k.text.size()))->Kind(), k.kind);
    }
}

TEST(BachmannPacketTest, MalformedTextsParseAsTheBadPacket)
{
    struct Case {
        const char* name;
        std::string text;
        const char* log;
    };
    // The parser reports a text it cannot use through the kind of the packet and does not throw.
    // The answers in the last three rows have a known type but end before the fields that type
    // needs, so they must not pass as an answer whose fields lie beyond the text.
    const Case cases[] = {
        {"empty", "", "длина < 4"},
        {"three characters", "018", "длина < 4"},
        {"other unnumbered", "01<500", nullptr},
        {"other reset text", "01?X00", nullptr},
        {"type not numeric", "0100AB00ZD0100", "Неправильный тип I-Packet"},
        {"type cut off", "010000", "Неправильный тип I-Packet"},
        {"unknown type", "01000007ZD0100", nullptr},
        {"status answer too short", "01000000ZD0102", nullptr},
        {"output data answer too short", "01000002ZD0100000123", nullptr},
        {"ident answer too short", "01009999ZD01", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(ParsePacket(c.text.data(), static_cast<int>(c.text.size()))->Kind(), pkBad);
        if (c.log != nullptr) {
            EXPECT_EQ(log.Count(c.log), 1);
        }
    }
}

TEST(BachmannBlockTest, StatusRequestTransmittedOnTheWire)
{
    FakeLineTiming timing;
    ScriptPort port;
    port.autoDirection = true;
    // The first reply acknowledges the select with DLE 0, the second the block with DLE 1.
    port.replies = {Bytes({0x90, 0x30}), Bytes({0x90, 0xB1})};
    EXPECT_TRUE(Transmit(TIPacket(pkStatusRequest, false), port, false));
    // Select, block, EOT. The check is the XOR of the text and the ETX without the STX: "01000000"
    // gives 01, Z and D give 1E, "0100" gives 01, and with the ETX 03 the result is 1D. It has
    // four bits set, so even parity leaves it unchanged.
    const std::vector<std::string> expected = {
        Bytes({0xB1, 0x05}),
        Bytes({0x82, 0x30, 0xB1, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x5A, 0x44, 0x30, 0xB1, 0x30, 0x30, 0x03, 0x1D}),
        Bytes({0x84}),
    };
    EXPECT_EQ(port.writes, expected);
}

TEST(BachmannBlockTest, LongPacketGoesInThreeBlocks)
{
    FakeLineTiming timing;
    ScriptPort port;
    port.autoDirection = true;
    TPacket packet;
    // 45 characters make blocks of 21, 21 and 3.
    const std::string text = std::string(21, 'A') + std::string(21, 'B') + "CCC";
    std::copy(text.begin(), text.end(), packet.Text.begin());
    // Text is a fixed buffer that was filled directly, so the length has to be set by hand.
    packet.Length = 45;
    // Acknowledgements alternate and start with 1, as 0 belongs to the select. The literals are
    // split because a hex escape would otherwise swallow the digit after it.
    port.replies = {Even("\x10" "1"), Even("\x10" "0"), Even("\x10" "1")};
    bool complete = false;
    const auto answer = SendBlocks(packet, port, false, 0, &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(answer->Kind(), pkAck1);
    ASSERT_EQ(port.writes.size(), 3u);
    // ETB says that more blocks follow; only the last block ends with ETX.
    EXPECT_EQ(port.writes[0], Block(std::string(21, 'A'), kETB));
    EXPECT_EQ(port.writes[1], Block(std::string(21, 'B'), kETB));
    EXPECT_EQ(port.writes[2], Block("CCC", kETX));
}

TEST(BachmannBlockTest, AcknowledgementsOfABlock)
{
    struct Case {
        const char* name;
        std::vector<std::string> replies;
        bool transmitted;
        int sends;  // writes of the block
    };
    // The first reply in each row belongs to the select. A NAK repeats the select or the block up
    // to three times in all, while a wrong acknowledgement or an EOT ends the attempt at once.
    // Without an acknowledged select no block goes out.
    const Case cases[] = {
        {"acknowledged", {Even("\x10" "0"), Even("\x10" "1")}, true, 1},
        {"NAK then acknowledged", {Even("\x10" "0"), Even("\x15"), Even("\x10" "1")}, true, 2},
        {"three NAKs", {Even("\x10" "0"), Even("\x15"), Even("\x15"), Even("\x15")}, false, 3},
        // The acknowledgement of the select repeated says nothing of the
        // block.
        {"the other acknowledgement", {Even("\x10" "0"), Even("\x10" "0")}, false, 1},
        {"EOT to the block", {Even("\x10" "0"), Even("\x04")}, false, 1},
        {"NAK to the select", {Even("\x15"), Even("\x15"), Even("\x15")}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLineTiming timing;
        LogCapture log;
        ScriptPort port;
        port.autoDirection = true;
        port.replies = {c.replies.begin(), c.replies.end()};
        EXPECT_EQ(Transmit(TIPacket(pkStatusRequest, false), port, false), c.transmitted);
        int blockSends = 0;
        // 0x82 is STX with its parity bit, which only the write of a block begins with.
        for (const auto& w : port.writes) blockSends += static_cast<std::uint8_t>(w[0]) == 0x82;
        EXPECT_EQ(blockSends, c.sends);
        // Every transmission ends with EOT.
        EXPECT_EQ(port.writes.back(), Bytes({0x84}));
        if (!c.transmitted) {
            EXPECT_EQ(log.Count("send fail: "), 1);
        }
    }
}

TEST(BachmannBlockTest, BytePacingWithoutEchoOrAutomaticDirection)
{
    FakeLineTiming timing;
    ScriptPort port;
    SendRaw(port, "\x10" "0", false);
    EXPECT_EQ(port.writes, (std::vector<std::string>{Bytes({0x90}), Bytes({0x30})}));
    // 1500 before the first byte, 4170 after each byte and 3000 at the end, in microseconds. One
    // character of ten bits takes about 4167 at 2400 baud, so the wait lets each byte leave the
    // line before the next.
    EXPECT_EQ(timing.busyWaits, (std::vector<std::int64_t>{1500, 4170, 4170, 3000}));
    EXPECT_EQ(timing.sleeps, std::vector<std::int32_t>{10});
}

TEST(BachmannBlockTest, TwoBlockMessageAcknowledgedThenParsed)
{
    FakeLineTiming timing;
    ScriptPort port;
    port.autoDirection = true;
    const std::string text = "01100000ZD01011100";
    // The cut falls after "ZD", so neither part can be parsed alone: the status is found only if
    // the blocks are joined first.
    port.Inject(Block(text.substr(0, 10), kETB));
    port.replies = {Block(text.substr(10), kETX), Even("\x04")};
    const auto p = ReceiveRaw(port, false);
    ASSERT_EQ(p->Kind(), pkStatusAnswer);
    EXPECT_EQ(static_cast<TIPacket*>(p.get())->Status(), 11);
    // One acknowledgement for each block, DLE 0 and then DLE 1. The second one brings the EOT that
    // ends the message.
    EXPECT_EQ(port.writes, (std::vector<std::string>{Even("\x10" "0"), Even("\x10" "1")}));
}

TEST(BachmannBlockTest, MalformedDispenserAnswers)
{
    struct Case {
        const char* name;
        std::string first;  // before any acknowledgement
        std::vector<std::string> replies;
        int code;
        const char* text;
        int acks;
        int kind;
    };
    std::string badBcc = Block("0181", kETX);
    // One bit of the check is flipped and the parity then made right again, so the refusal comes
    // from the block check and not from the parity test.
    badBcc.back() = static_cast<char>(EvenParity(static_cast<std::uint8_t>((badBcc.back() & 0x7F) ^ 0x01)));
    // One block of 200 characters fits into the 260 and is acknowledged; the second would make 400
    // and is refused, hence the single acknowledgement.
    const std::string tooLong = Block(std::string(200, '0'), kETB);
    // Bytes that break the protocol raise an error, whereas EOT and NAK are valid answers and come
    // back as packets. In the last block case the message was already acknowledged when something
    // other than EOT arrives, so the result is a bad packet without an error.
    const Case cases[] = {
        {"first byte 0x41", Even("A"), {}, kErrCheck, "ОШИБКА E8: НЕПРАВИЛЬНЫЙ ОТВЕТ ТРК (41)", 0, 0},
        {"wrong parity", Bytes({0x83}), {}, kErrCheck, "ОШИБКА E7: НЕПРАВИЛЬНАЯ ЧЕТНОСТЬ (83)", 0, 0},
        {"DLE and a foreign byte", Even("\x10" "2"), {}, kErrCheck, "(32)", 0, 0},
        {"block check wrong", badBcc, {}, kErrCheck, nullptr, 0, 0},
        {"silence", "", {}, core::kChErrNoAnswer, nullptr, 0, 0},
        {"cut inside a block", Block("0181", kETX).substr(0, 3), {}, core::kChErrNoAnswer, nullptr, 0, 0},
        {"longer than 260", tooLong, {tooLong}, kErrBadData, "260", 1, 0},
        {"no EOT after the block", Block("0181", kETX), {Even("A")}, 0, nullptr, 1, pkBad},
        {"EOT", Even("\x04"), {}, 0, nullptr, 0, pkEot},
        {"NAK", Even("\x15"), {}, 0, nullptr, 0, pkNak},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLineTiming timing;
        ScriptPort port;
        port.autoDirection = true;
        port.Inject(c.first);
        port.replies = {c.replies.begin(), c.replies.end()};
        std::string message;
        PacketPtr p;
        EXPECT_EQ(CodeOf([&] { p = ReceiveRaw(port, false); }, &message), c.code);
        if (c.text != nullptr) {
            EXPECT_NE(message.find(c.text), std::string::npos) << message;
        }
        // Receiving writes nothing but acknowledgements, so the number of writes shows how many
        // blocks were accepted.
        EXPECT_EQ(static_cast<int>(port.writes.size()), c.acks);
        if (c.code == 0) {
            ASSERT_TRUE(p);
            EXPECT_EQ(p->Kind(), c.kind);
        }
    }
}

TEST(BachmannBlockTest, PollAnsweredWithEotReadsNoMore)
{
    FakeLineTiming timing;
    ScriptPort port;
    port.autoDirection = true;
    // Both EOTs arrive together, so reading one byte too many would not be noticed by a timeout.
    port.replies = {Even("\x04") + Even("\x04")};
    const auto p = PollDispenser(port, false);
    EXPECT_EQ(p->Kind(), pkEot);
    // A poll is "0" and ENQ, where the select before a transmission is "1" and ENQ.
    EXPECT_EQ(port.writes, std::vector<std::string>{Bytes({0x30, 0x05})});
    // The second EOT stays unread.
    char rest = 0;
    // Exactly one byte must be left, without waiting for it.
    EXPECT_EQ(port.Read(&rest, 1, 0), 1);
}

TEST(BachmannPacketTest, Descriptions)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    // The class name in the text follows the parsed kind, and the error word is printed as the
    // hexadecimal value of its two characters.
    const Case cases[] = {
        {"01100000ZD01021200", "TStatusAnswerPacket(chn: 1): status answer, status = 12 error = 0x3030 [N(S): 1, N(R): 0]"},
        {"0281", "TSpacket(chn: 2): RR [AN: 1]"},
        {"01?<00", "TUPacket(chn: 1): reset channel request"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParsePacket(c.text.data(), static_cast<int>(c.text.size()))->DescribeFull(), c.expected);
    }
    // The line characters have no text of their own to parse, so their packets come from functions
    // of their own and describe themselves by a short name.
    EXPECT_EQ(EotPacket()->Describe(), "<eot>");
    EXPECT_EQ(Ack1Packet()->Describe(), "<dl1>");
}

}  // namespace
}  // namespace pumps::bachmann
