// The AZT 1.0 controller and the exchange on a scripted port: the
// configuration table, digit fields, the start rules of the nozzle, the
// overflow margin, the final volume, the RTS pacing, the echo check, and
// the counting of failed exchanges.
#include "devices/pumps/drivers/azt/azt_controller.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/azt/tests/azt_test_port.h"
#include "devices/pumps/testing/line_seams.h"

namespace pumps::azt {
namespace {

using pumps::testing::Bytes;
using pumps::testing::FakeLineTiming;
using pumps::azt::testing::AztPort;
using pumps::azt::testing::kAckByte;
using pumps::azt::testing::PlainPort;
using pumps::azt::testing::Text;

// One controller for unit 1 on a scripted port, left in psNoLink so that its first poll asks for
// the configuration. Most tests spend that first poll on reaching psIdle and sending the price,
// then set a state and the answers and examine the next one.
struct Line {
    explicit Line(const std::string& params = "nm", char config = 'A') : driver(&port, params)
    {
        PumpControllerDesc desc;
        desc.number = 1;
        desc.address = 1;
        desc.nozzle = 1;
        desc.price = Currency::FromDouble(45.50);
        controller = static_cast<TAZTPumpController*>(driver.CreateController(desc));
        // Answers are filed under the command letter. A test replaces single entries and keeps the
        // rest, so the "0" status (nozzle hung up) holds until it is overwritten.
        port.answers['7'] = {Text(std::string(1, config))};
        port.answers['1'] = {Text("0")};
        controller->SetState(psNoLink);
    }
    // A poll; returns the commands it sent.
    std::vector<std::string> Poll()
    {
        // Cleared first, so the result holds this poll's commands only.
        port.sent.clear();
        controller->PollDevice();
        return port.sent;
    }
    // Puts the controller where a start has been ordered but nothing has gone to the unit yet.
    // With byMoney the amount is what gets sent, otherwise the dose.
    void Starting(std::int32_t doseMl, bool byMoney = false, double money = 0)
    {
        controller->SetState(psStarting);
        controller->Dose = doseMl;
        controller->Limited = true;
        controller->ByMoney = byMoney;
        controller->DoseAmount = Currency::FromDouble(money);
    }

    FakeLineTiming timing;
    // The driver is given the port's address at construction, so the port has to be declared
    // before it.
    AztPort port;
    TAZTPumpDriver driver;
    TAZTPumpController* controller;
};

// Compares whole commands with their data: "2" is the start and does not match "T00200".
bool Has(const std::vector<std::string>& sent, const std::string& command)
{
    for (const auto& s : sent) {
        if (s == command) return true;
    }
    return false;
}

// A space follows the last command too, hence the trailing space in the expected texts.
std::string Joined(const std::vector<std::string>& sent)
{
    std::string out;
    for (const auto& s : sent) out += s + " ";
    return out;
}

TEST(AztControllerTest, ConfigurationChoosesTheDigits)
{
    struct Case {
        char config;
        bool turkish;
        int volume, price, money;
    };
    const Case cases[] = {
        {'A', false, 6, 4, 6}, {'B', false, 6, 6, 8}, {'H', false, 5, 4, 7}, {':', false, 6, 4, 6},
        {'@', false, 6, 6, 8}, {'C', true, 5, 4, 5},  {'G', true, 5, 5, 7},  {'F', true, 5, 4, 7},
    };
    // The accepted characters run from ':' (3A) to 'H' (48). Both ends are in the table, and their
    // neighbours '9' and 'I' are refused below.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.config) + (c.turkish ? " turkish" : ""));
        TAztConfig config;
        ASSERT_TRUE(AztConfigOf(c.config, c.turkish, config));
        EXPECT_EQ(config.volumeDigits, c.volume);
        EXPECT_EQ(config.priceDigits, c.price);
        EXPECT_EQ(config.moneyDigits, c.money);
    }
    TAztConfig config;
    // Printed as a number, since the zero character would not show in a failure message.
    for (char bad : {'I', '9', 'a', '\0'}) EXPECT_FALSE(AztConfigOf(bad, false, config)) << int(bad);
    // 'H' is accepted in the table above without the flag, so whether a character is valid depends
    // on the flag too.
    EXPECT_FALSE(AztConfigOf('H', true, config));
}

TEST(AztControllerTest, UnknownConfigurationIsAnError)
{
    Line line("nm", 'Z');
    line.controller->SetState(psNoLink);
    const auto sent = line.Poll();
    EXPECT_EQ(line.controller->State, psError);
    EXPECT_EQ(line.controller->GetErrorText(), "PT?");
    // The poll ends at the unknown character: neither a status request nor a price follows, as
    // their digit counts would be unknown.
    EXPECT_EQ(Joined(sent), "7 ");
    // The whole frame of "7" to unit 1. Its check byte is 21 XOR 37 = 16, XOR 03 = 15, OR 40 = 55.
    EXPECT_EQ(line.port.Written().substr(0, 9), Bytes({0x7F, 0x02, 0x21, 0x5E, 0x37, 0x48, 0x03, 0x03, 0x55}));
}

TEST(AztControllerTest, PriceGoesWithTheConfiguredDigits)
{
    struct Case {
        char config;
        std::string expected;
    };
    // 45.50 is 4550 hundredths: four price digits under 'A', and six, padded with zeros, under
    // 'B'.
    for (const Case& c : {Case{'A', "Q4550"}, Case{'B', "Q004550"}}) {
        Line line("nm", c.config);
        line.controller->SetState(psNoLink);
        const auto sent = line.Poll();
        EXPECT_EQ(line.controller->State, psIdle);
        EXPECT_TRUE(Has(sent, c.expected)) << Joined(sent);
        // Once sent, the price stays until it changes.
        EXPECT_FALSE(Has(line.Poll(), c.expected));
        // The price itself is the same; the note alone makes the controller send it again.
        line.controller->NotePriceChanged();
        EXPECT_TRUE(Has(line.Poll(), c.expected));
    }
}

TEST(AztControllerTest, PresetsGoWithTheirFields)
{
    struct Case {
        const char* name;
        bool byMoney;
        std::int32_t dose;
        double money;
        std::string expected;
    };
    const Case cases[] = {
        {"volume 2 l", false, 2000, 0, "T00200"},
        {"money 100.00", true, 2000, 100.0, "S010000"},
        {"fill-up", false, 0, 0, "T99900"},
    };
    // 2000 ml is 200 tens of millilitres in five digits, and 100.00 is 10000 hundredths in the six
    // money digits of 'A'. The fill-up has no dose, so 99900 goes out, which is 999 litres.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line;
        line.Poll();
        line.Starting(c.dose, c.byMoney, c.money);
        // Starting marks the dose as limited; a fill-up must not be.
        if (c.dose == 0) line.controller->Limited = false;
        const auto sent = line.Poll();
        // Reset before the start, the preset, the start.
        EXPECT_EQ(Joined(sent), "1 3 " + c.expected + " 2 ");
        EXPECT_FALSE(line.controller->resetPending);
        // The port's timing is recorded from the first poll on, so this also shows that the only
        // sleep is the one in the start.
        EXPECT_EQ(line.timing.sleeps, std::vector<std::int32_t>{100});
    }
}

TEST(AztControllerTest, TooWideMoneyPresetSendsNothingAndKeepsTheReset)
{
    Line line;
    line.Poll();
    // 1234567.89 is 123456789 hundredths, nine digits for a field of six. The number is refused
    // before a preset is sent, so neither a cut amount nor the start may follow the reset.
    line.Starting(2000, true, 1234567.89);
    auto sent = line.Poll();
    EXPECT_EQ(Joined(sent), "1 3 ");
    // The mark stays set because the start did not go through. The state stays psStarting, so the
    // next poll tries again.
    EXPECT_TRUE(line.controller->resetPending);
    EXPECT_EQ(line.controller->State, psStarting);
    // The next poll sends the pending reset before anything else.
    line.controller->ByMoney = false;
    sent = line.Poll();
    // Stops the test here, since front() of an empty list is undefined.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), "3");
    EXPECT_TRUE(Has(sent, "T00200")) << Joined(sent);
}

TEST(AztControllerTest, NozzlePositionAndTheStart)
{
    struct Case {
        const char* params;
        const char* status;
        bool starts;
        std::uint8_t state;
    };
    const Case cases[] = {
        {"nm", "0", true, psStarting},
        {"nm", "1", false, psCantStart},
        {"nm;r", "0", false, psStarting},
        {"nm;r", "1", true, psStarting},
        {"nm;t", "1", true, psStarting},
        {"nm;n42", "1", true, psStarting},
        {"nm;rbs:0", "0", true, psStarting},
    };
    // Without further parameters a start needs the nozzle hung up. With "r" it needs it lifted
    // and, unlike the plain case, waits in psStarting instead of psCantStart. "rbs:0" starts with
    // the nozzle hung up, so it must not be taken for "r".
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.params) + " status " + c.status);
        Line line(c.params);
        line.Poll();
        line.port.answers['1'] = {Text(c.status)};
        line.Starting(2000);
        const auto sent = line.Poll();
        EXPECT_EQ(Has(sent, "2"), c.starts) << Joined(sent);
        // The reset goes out only together with a start, and "rbs:0" leaves it out.
        EXPECT_EQ(Has(sent, "3"), c.starts && std::string(c.params).find("rbs:0") == std::string::npos) << Joined(sent);
        EXPECT_EQ(line.controller->State, c.state);
    }
    // A blocked start waits for the nozzle to be hung up.
    Line line;
    line.Poll();
    line.port.answers['1'] = {Text("1")};
    line.Starting(2000);
    line.Poll();
    ASSERT_EQ(line.controller->State, psCantStart);
    EXPECT_EQ(line.controller->NozzlePosition, nsMustDown);
    line.port.answers['1'] = {Text("0")};
    // Nothing orders the start a second time: hanging up the nozzle is enough for the blocked one
    // to go on, with the same dose.
    const auto sent = line.Poll();
    EXPECT_TRUE(Has(sent, "T00200")) << Joined(sent);
    EXPECT_EQ(line.controller->State, psStarting);
}

TEST(AztControllerTest, OverflowMarginOfTenMillilitres)
{
    struct Case {
        std::string running;  // tens of ml
        std::uint8_t state;
        std::int32_t overflow;
        bool reset;
    };
    const Case cases[] = {
        {"002003", psPendingOverflow, 30, true},
        {"002001", psOutput, 0, false},
        {"001500", psOutput, 0, false},
    };
    // The dose is 20000 ml. "002003" is 20030 ml, 30 over, and ends the filling; "002001" is 20010
    // ml, exactly 10 over, and is still accepted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.running);
        Line line;
        line.Poll();
        line.controller->SetState(psOutput);
        line.controller->Dose = 20000;
        line.controller->Limited = true;
        line.port.answers['1'] = {Text("3")};
        line.port.answers['4'] = {Text(c.running)};
        const auto sent = line.Poll();
        EXPECT_EQ(line.controller->State, c.state);
        EXPECT_EQ(line.controller->OverflowVolume, c.overflow);
        EXPECT_EQ(Has(sent, "3"), c.reset) << Joined(sent);
        // On overflow the volume is held at the dose and the excess is kept apart. Otherwise the
        // unit's figure stands, even 20010. stoi reads decimal, so the leading zeros do no harm.
        EXPECT_EQ(line.controller->Dispensed, c.overflow ? 20000 : std::stoi(c.running) * 10);
    }
}

TEST(AztControllerTest, FinalVolumeTakesTheVolumeDigits)
{
    Line line;
    line.Poll();
    line.controller->SetState(psOutput);
    line.controller->Dose = 12340;
    line.controller->Dispensed = 12000;
    line.port.answers['1'] = {Text("4")};
    // Under 'A' the first six digits are the volume: "001234" is 1234 x 10 = 12340 ml, just the
    // dose. The other two must not be read as volume.
    line.port.answers['5'] = {Text("00123456")};
    const auto sent = line.Poll();
    EXPECT_EQ(line.controller->Dispensed, 12340);
    EXPECT_EQ(line.controller->State, psOutputComplete);
    EXPECT_TRUE(Has(sent, "8")) << Joined(sent);
    // An early end pauses the filling, unconfirmed, for a resume.
    Line early;
    early.Poll();
    early.controller->SetState(psOutput);
    // The same 12340 ml falls short of 20000. Confirming with "8" would clear the filling in the
    // unit, and nothing would be left to resume.
    early.controller->Dose = 20000;
    early.port.answers['1'] = {Text("4")};
    early.port.answers['5'] = {Text("00123456")};
    const auto earlySent = early.Poll();
    EXPECT_EQ(early.controller->State, psPaused);
    EXPECT_FALSE(Has(earlySent, "8")) << Joined(earlySent);
}

TEST(AztControllerTest, BadAnswersAreCountedNotTaken)
{
    struct Case {
        const char* name;
        std::string answer;
    };
    std::string badCheck = Text("002003");
    // One changed bit leaves the pairs intact, so only the check byte can give the fault away.
    badCheck.back() = static_cast<char>(badCheck.back() ^ 0x01);
    std::string brokenPair = Text("002003");
    // Index 0 is the STX and 1 the first character, so 2 is that character's mate.
    brokenPair[2] = static_cast<char>(brokenPair[2] ^ 0x01);
    const Case cases[] = {
        {"wrong check byte", badCheck},
        {"broken pair", brokenPair},
        {"ACK for a volume", kAckByte},
        {"NAK", Bytes({0x15})},
        {"CAN", Bytes({0x18})},
        {"short", Text("002003").substr(0, 5)},
        {"silence", ""},
        {"not a number", Text("00A003")},
    };
    // The status request succeeds in each case and only the volume request fails, so the last good
    // volume and the state must survive. "short" stops after the STX and two pairs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line;
        line.Poll();
        line.controller->SetState(psOutput);
        line.controller->Dose = 20000;
        line.controller->Dispensed = 5000;
        line.port.answers['1'] = {Text("3")};
        line.port.answers['4'] = {c.answer};
        line.Poll();
        EXPECT_EQ(line.controller->Dispensed, 5000);
        EXPECT_EQ(line.controller->State, psOutput);
        // "00A003" is a perfectly framed answer, so the exchange counts as good and the count
        // stays 0; the text is refused later, as a number.
        EXPECT_EQ(line.controller->Link.errorCount, std::string(c.name) == "not a number" ? 0 : 1);
    }
}

TEST(AztControllerTest, SilenceReopensAtTenAndLosesTheLinkAboveTwenty)
{
    Line line;
    line.Poll();
    line.controller->SetState(psOutput);
    line.controller->Dose = 20000;
    line.port.answers.clear();
    // An empty answer is silence. The status request is the only exchange that fails in a poll, so
    // i equals the number of failures in a row.
    line.port.answers['1'] = {""};
    for (int i = 1; i <= 21; ++i) {
        line.Poll();
        // Stays 1 after the tenth failure: the port is reopened at exactly ten and not at each
        // failure beyond it.
        EXPECT_EQ(line.port.reopens, i >= 10 ? 1 : 0) << i;
        // Twenty failures still keep the filling's state; the twenty-first loses the link.
        EXPECT_EQ(line.controller->State, i > 20 ? psLinkLoss : psOutput) << i;
    }
    // Back with the first answer.
    line.port.answers['1'] = {Text("3")};
    line.port.answers['4'] = {Text("000100")};
    line.Poll();
    EXPECT_EQ(line.controller->State, psOutput);
    EXPECT_EQ(line.controller->Link.errorCount, 0);
}

TEST(AztControllerTest, RtsPacingOfTheFrame)
{
    struct Case {
        const char* name;
        bool autoDirection;
        int rts;
        std::vector<std::int64_t> waits;
        size_t writes;
    };
    // One wait before the frame, one for each of its nine bytes and a closing one, eleven in all.
    // With automatic direction there are none, and the frame goes out in a single write.
    std::vector<std::int64_t> manual{1500};
    for (int i = 0; i < 9; ++i) manual.push_back(2388);
    manual.push_back(3000);
    const Case cases[] = {
        {"RTS by the driver", false, 1, manual, 9},
        {"automatic direction", true, 0, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLineTiming timing;
        PlainPort port;
        port.autoDirection = c.autoDirection;
        port.replies.push_back(Text("0"));
        TAztLink link(kAzt10);
        EXPECT_EQ(link.Exchange(port, false, 1, TAztAsk{}), "0");
        EXPECT_EQ(port.Written(), Bytes({0x7F, 0x02, 0x21, 0x5E, 0x31, 0x4E, 0x03, 0x03, 0x53}));
        EXPECT_EQ(port.writes.size(), c.writes);
        EXPECT_EQ(port.rtsRaised, c.rts);
        EXPECT_EQ(port.rtsDropped, c.rts);
        // Compares the whole list, so a wait that is missing, extra or out of order fails as well.
        EXPECT_EQ(timing.busyWaits, c.waits);
    }
    // RTS drops also when the echo fails.
    FakeLineTiming timing;
    PlainPort port;
    port.mirror = true;
    // The echo is replaced by the port's unset echo text, so the request does not come back and
    // the exchange has to raise.
    port.echoOverridden = true;
    TAztLink link(kAzt10);
    EXPECT_ANY_THROW(link.Exchange(port, true, 1, TAztAsk{}));
    EXPECT_EQ(port.rtsRaised, 1);
    // RTS left raised after an error would keep the line in sending direction and shut out the
    // units' answers.
    EXPECT_EQ(port.rtsDropped, 1);
    EXPECT_EQ(timing.busyWaits.back(), 3000);
}

TEST(AztControllerTest, EchoFaults)
{
    const std::string frame = Bytes({0x7F, 0x02, 0x21, 0x5E, 0x31, 0x4E, 0x03, 0x03, 0x53});
    std::string changed = frame;
    // Index 4 is the command character, '1' turned into '2'. The length stays nine, so only
    // comparing the bytes can find it.
    changed[4] = 0x32;
    struct Case {
        const char* name;
        const TAztVersion& version;
        std::string echo;
        std::string text;
        std::int32_t code;
    };
    const Case cases[] = {
        {"no echo", kAzt10, "", "ОШИБКА - нет зеркала", -1},
        {"part of the echo", kAzt10, frame.substr(0, 6), "ОШИБКА - не принято 3 из 9 байт зеркала", -1},
        {"collision", kAzt10, changed, "ОШИБКА - несовпадение зеркала (коллизия на линии)", -1},
        {"collision, 2.0", kAzt20, changed, "1: ОШИБКА - несовпадение зеркала (коллизия на линии)", 2},
    };
    // Six of nine bytes leave three missing in the text. The same collision under 2.0 gets the
    // unit's number in front and the version's own code.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLineTiming timing;
        PlainPort port;
        port.autoDirection = true;
        port.mirror = true;
        port.echoOverridden = true;
        port.echo = c.echo;
        TAztLink link(c.version);
        try {
            link.Exchange(port, true, 1, TAztAsk{});
            // Reached only if the exchange returns without raising.
            ADD_FAILURE() << "no error";
        } catch (const core::EDriverError& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
            EXPECT_EQ(e.ErrorCode(), c.code);
        }
        // A failed echo counts as a failed exchange, although the unit's answer was never read.
        EXPECT_EQ(link.errorCount, 1);
    }
}

TEST(AztControllerTest, EndlessNoiseEndsTheRead)
{
    FakeLineTiming timing;
    PlainPort port;
    port.autoDirection = true;
    // None of these bytes is an STX, ACK, NAK or CAN, so no answer ever begins. The read has to
    // give up by itself, and with a length error rather than a time-out, because bytes keep
    // coming.
    port.replies.push_back(std::string(4000, 'x'));
    TAztLink link(kAzt10);
    try {
        link.Exchange(port, false, 1, TAztAsk{});
        ADD_FAILURE() << "no error";
    } catch (const core::EDriverError& e) {
        EXPECT_EQ(std::string(e.what()), "ОШИБКА - неправильная длина ответа");
    }
}

}  // namespace
}  // namespace pumps::azt
