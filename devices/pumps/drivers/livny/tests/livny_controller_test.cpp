// The Livny controller on a scripted port: the keys, the bytes of a poll,
// the presets in their digits, the controller type the first answer
// settles, the status table, the НД-0 and dose + 10 ml rules, the 'B'
// answer drained, and the link limits.
#include "devices/pumps/drivers/livny/livny_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/rtl/format.h"

namespace pumps::livny {
namespace {

using pumps::testing::Bytes;
using pumps::testing::FakeLineTiming;
using pumps::testing::LogCapture;

// Counts purges, so that the collision test can tell whether the driver emptied the line after a
// bad echo.
class LivnyPort : public pumps::testing::ScriptPort {
public:
    void PurgeComm() override { ++purges; }
    int purges = 0;
};

// Builds a whole query answer. The check is summed here and not by Checksum, so a fault in the
// codec's sum makes the polls fail instead of cancelling out.
std::string Answer(int addressByte, char letter, int status, const std::string& data)
{
    std::string body = "H";
    body += static_cast<char>(addressByte);
    body += letter;
    body += static_cast<char>(status);
    body += data;
    unsigned sum = 0x45;
    for (char c : body) sum += static_cast<std::uint8_t>(c);
    return "A" + body + static_cast<char>(sum & 0xFF) + "E";
}

// A current-volume answer of address 3 under the station's command.
std::string Volume(int code, std::int64_t units, bool up = false, int addressByte = 3)
{
    // The units are in the controller's own quantum: 150 means 1500 ml at the 10 ml of a ТРК and
    // 150 litres for an АСН.
    return Answer(addressByte, 'D', 0x80 | code | (up ? 0x10 : 0), EncodeDigits(units, 6));
}

// One driver and one controller at address 3 on a scripted port. The default "drv" skips the
// firmware read, so a first poll sends the price and reads the volume.
struct Line {
    explicit Line(const std::string& params = "drv") : driver(kLivnyPumpDriverClass.create(&port, params))
    {
        PumpControllerDesc desc;
        desc.number = 1;
        desc.address = 3;
        desc.nozzle = 1;
        // This price goes out as the digits 4850.
        desc.price = Currency::FromDouble(48.50);
        c = static_cast<TLivnyPumpController*>(driver->CreateController(desc));
    }
    // One poll with the replies in order; the command letters written.
    std::string Poll(std::vector<std::string> replies)
    {
        // Writes of earlier polls are dropped, so the returned letters belong to this poll alone.
        port.writes.clear();
        for (auto& r : replies) port.replies.push_back(r);
        c->PollDevice();
        // Replies the poll did not use are dropped, or the next poll would read them as its own.
        port.replies.clear();
        std::string letters;
        // The letter is the third byte of a request, after 'H' and the address; a shorter write
        // shows as '?'.
        for (const auto& w : port.writes) letters += w.size() > 2 ? w[2] : '?';
        return letters;
    }
    // The price sent and the line idle.
    void Prime(int addressByte = 3)
    {
        // With the type set by the "asn" key the poll reads two flag bytes and sends no price, so
        // it needs two 'X' answers where the others need one 'A'. An АСН that is known just from
        // its address byte still takes the other branch.
        if (Conn().ControllerType == 176)
            Poll({Answer(addressByte, 'X', 0x81, "00"), Answer(addressByte, 'X', 0x81, "00"), Volume(1, 0, false, addressByte)});
        else
            Poll({"A", Volume(1, 0, false, addressByte)});
        // The state is forced whatever the poll made of it, so each test begins from idle.
        c->SetState(psIdle);
    }
    // Asks for a delivery as the station would; the dose goes out at the next poll that finds the
    // controller idle. A dose of 0 means no limit.
    void Start(std::int32_t dose)
    {
        c->SetState(psStarting);
        c->Limited = dose > 0;
        c->Dose = dose;
    }
    TLivnyPumpConnection& Conn() { return c->Connection(); }

    // Members are destroyed in reverse order, so the port must stand before the driver that holds
    // its address. The timing stands first and outlasts both.
    FakeLineTiming timing;
    LivnyPort port;
    std::unique_ptr<TPumpDriver> driver;
    TLivnyPumpController* c = nullptr;
};

TEST(LivnyControllerTest, KeysSettleTheController)
{
    // In type and doseQuantum, -1 means not settled yet: the first answer decides. An expected
    // maxDose is the largest number the dose digits hold, times the quantum, with 10 ml standing
    // in while the quantum is open.
    struct Case {
        const char* params;
        int type, doseDigits, doseQuantum;
        std::int32_t maxDose, minDose;
        double priceMul, moneyMul;
        std::uint32_t caps;
    };
    // Maximum doses: five digits at 10 ml give 999990, "kup47" 999999 x 1000, "md:100" 99999 x
    // 100, "pvd:4;pvq:20" 9999 x 20. "mnd" is in litres and takes a decimal comma, so 0,5 is 500
    // ml; an unreadable value gives 10 ml, not the default 2000. "pm" sets both multipliers unless
    // "cm" gives the money its own. Of two type keys in "gnk_kg;asn" the first one holds here.
    const Case cases[] = {
        {"", -1, 5, -1, 999990, 2000, 1, 1, 0x7D},
        {"trk", 0, 5, -1, 999990, 2000, 1, 1, 0x7D},
        {"gnk_l", 160, 5, -1, 999990, 2000, 1, 1, 0x7D},
        {"gnk_kg;asn", 224, 5, -1, 999990, 2000, 1, 1, 0x7D},
        {"asn", 176, 5, -1, 999990, 2000, 1, 1, 0x7D},
        {"kup47", 0, 6, 1000, 999999000, 2000, 1, 1, 0x7D},
        {"md:100", -1, 5, 100, 9999900, 2000, 1, 1, 0x7D},
        {"pvd:4;pvq:20", -1, 4, 20, 199980, 2000, 1, 1, 0x7D},
        {"mnd:0,5", -1, 5, -1, 999990, 500, 1, 1, 0x7D},
        {"mnd:x", -1, 5, -1, 999990, 10, 1, 1, 0x7D},
        {"pm:10", -1, 5, -1, 999990, 2000, 10, 10, 0x7D},
        {"pm:10;cm:2.5", -1, 5, -1, 999990, 2000, 10, 2.5, 0x7D},
        {"am;cfo:0;np", -1, 5, -1, 999990, 2000, 1, 1, 0x231},
        {"cfo:1", -1, 5, -1, 999990, 2000, 1, 1, 0x7D},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.params);
        Line line(k.params);
        EXPECT_EQ(line.Conn().ControllerType, k.type);
        EXPECT_EQ(line.Conn().DoseDigits, k.doseDigits);
        EXPECT_EQ(line.Conn().DoseQuantum, k.doseQuantum);
        EXPECT_EQ(line.c->GetMaxDose().ToInt32(), k.maxDose);
        EXPECT_EQ(line.c->GetMinDose().ToInt32(), k.minDose);
        EXPECT_DOUBLE_EQ(line.c->PriceMultiplier, k.priceMul);
        EXPECT_DOUBLE_EQ(line.c->MoneyMultiplier, k.moneyMul);
        EXPECT_EQ(line.c->Capabilities, k.caps);
    }
    // Every switch is moved away from its default in one string. "pnu" and "spa" work in reverse:
    // 0 turns the start refusal on and the automatic price off.
    Line flags("nd0:50;pnu:0;ii:2;spa:0;in:1;fbr;ins;tls;hit;drv;mt:30;rt:40");
    EXPECT_TRUE(flags.c->CheckVolumeDrop);
    EXPECT_EQ(flags.c->VolumeDropTolerance, 50);
    EXPECT_TRUE(flags.c->NoStartWithNozzleUp);
    EXPECT_EQ(flags.c->Bit7Gate, TLivnyPumpController::TBit7Gate::Always);
    EXPECT_FALSE(flags.c->AutoPrice);
    EXPECT_TRUE(flags.c->InvertNozzle && flags.c->ResumeByR && flags.c->NozzleFromState && flags.c->PublishAsnFlags &&
                flags.c->ResetImpulseTimeout && flags.Conn().SkipVersion);
    EXPECT_EQ(flags.Conn().EchoTimeout, 30);
    EXPECT_EQ(flags.Conn().AnswerTimeout, 40);
    // Keys that are present can also spell out "off". The unreadable "mt" leaves the echo timeout
    // at its default of 200, and without "rt" the answer timeout stays at 800.
    Line plain("ii:0;pnu:1;in:0;mt:x");
    EXPECT_EQ(plain.c->Bit7Gate, TLivnyPumpController::TBit7Gate::Never);
    EXPECT_FALSE(plain.c->NoStartWithNozzleUp || plain.c->InvertNozzle || plain.c->CheckVolumeDrop || plain.Conn().SkipVersion);
    EXPECT_EQ(plain.Conn().EchoTimeout, 200);
    EXPECT_EQ(plain.Conn().AnswerTimeout, 800);
}

TEST(LivnyControllerTest, FirstPollReadsVersionSendsPriceAndReadsVolume)
{
    // Without "drv" the firmware byte is read, so the first poll has three exchanges.
    Line line("");
    EXPECT_EQ(line.Poll({Answer(0x03, 'X', 0x81, "17"), "A", Volume(1, 0)}), "XcD");
    // The data 39 35 is the memory address 0x95; the check is 0x45 + 0x48 + 0x03 + 0x58 + 0x39 +
    // 0x35 = 0x156, cut to 56.
    EXPECT_EQ(line.port.writes[0], Bytes({0x48, 0x03, 0x58, 0x39, 0x35, 0x56, 0x45}));
    EXPECT_EQ(line.port.writes[1], EncodeRequest(3, 'c', "4850"));
    EXPECT_EQ(line.port.writes[2], Bytes({0x48, 0x03, 0x44, 0xD4, 0x45}));
    EXPECT_EQ(line.Conn().Version, 0x17);
    EXPECT_EQ(line.Conn().ControllerType, 0);
    // No key set a type or quantum: address byte 0x03 has bit 7 clear, which means type 0 and 10
    // ml units.
    EXPECT_EQ(line.Conn().VolumeQuantum, 10);
    // A line under manual direction: RTS up and down around every frame.
    EXPECT_EQ(line.port.rtsRaised, 3);
    EXPECT_EQ(line.port.rtsDropped, 3);
    // Each of the three frames has two waits, 1500 and then 3000.
    EXPECT_EQ(line.timing.busyWaits, (std::vector<std::int64_t>{1500, 3000, 1500, 3000, 1500, 3000}));
    // Version and price are not asked again.
    EXPECT_EQ(line.Poll({Volume(1, 0)}), "D");
}

TEST(LivnyControllerTest, AnAsnAddressByteSettlesTypeAndQuanta)
{
    Line line("drv");
    // The 'A' that answers the price carries no address byte, so the volume answer is the first to
    // tell the type. That is why a price still goes out here. 0xB3 is address 3 and type 176.
    line.Poll({"A", Volume(1, 2, false, 0xB3)});
    EXPECT_EQ(line.Conn().ControllerType, 176);
    EXPECT_EQ(line.Conn().DoseQuantum, 1000);
    EXPECT_EQ(line.Conn().VolumeQuantum, 1000);
    EXPECT_EQ(line.Conn().TotalQuantum, 1000);
    // The two units of this same answer are already scaled by the new quantum: 2 x 1000 ml.
    EXPECT_EQ(line.Conn().CurrentVolume, 2000);
    // A quantum set by a key stays.
    Line keyed("drv;pvq:100");
    // "pvq" fixes the dose quantum alone; the volume quantum still follows the type.
    keyed.Poll({"A", Volume(1, 0, false, 0xB3)});
    EXPECT_EQ(keyed.Conn().DoseQuantum, 100);
    EXPECT_EQ(keyed.Conn().VolumeQuantum, 1000);
}

// Follows a volume dose from ml to the digits on the wire, for limited and unlimited doses in each
// quantum.
TEST(LivnyControllerTest, PresetsGoInTheirDigits)
{
    struct Case {
        const char* params;
        int addressByte;
        std::int32_t dose;
        const char* digits;
    };
    // A dose is divided by the quantum and the rest is dropped: 1234 / 10 gives 123. Dose 0 sends
    // the largest preset, 999990 ml: 99999 units of 10 ml, or 999 units of a litre, in six digits
    // for "kup47". 25000 ml is 25 litres.
    const Case cases[] = {
        {"drv", 0x03, 1234, "00123"},
        {"drv", 0x03, 0, "99999"},
        {"drv;asn", 0xB3, 0, "00999"},
        {"drv;kup47", 0x03, 0, "000999"},
        {"drv;kup47", 0x03, 25000, "000025"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(rtl::Format("%s %d", {std::string(k.params), k.dose}));
        Line line(k.params);
        line.Prime(k.addressByte);
        line.Start(k.dose);
        // АСН: its flags first, no price.
        std::vector<std::string> replies;
        // The two flag reads come before the volume in each АСН poll, so their answers must lead
        // the queue.
        if (line.Conn().ControllerType == 176)
            replies = {Answer(0xB3, 'X', 0x81, "00"), Answer(0xB3, 'X', 0x81, "00")};
        replies.push_back(Volume(1, 0, false, k.addressByte));
        replies.push_back("A");
        replies.push_back(Volume(32, 0, false, k.addressByte));
        const std::string letters = line.Poll(replies);
        EXPECT_NE(letters.find("dD"), std::string::npos) << letters;
        // The dose is the last write but one, because the driver reads the volume again right
        // after it.
        const std::string& dose = line.port.writes[line.port.writes.size() - 2];
        // Strips 'H', address and letter in front, check and 'E' behind.
        EXPECT_EQ(dose.substr(3, dose.size() - 5), k.digits);
        // LastDose keeps the ml asked for, not what the digits could carry: 1234 stays 1234
        // although 1230 goes out.
        EXPECT_EQ(line.Conn().LastDose, k.dose > 0 ? k.dose : 999990);
        // Code 32 means authorised with nothing flowing yet, so the state waits in psStarting.
        EXPECT_EQ(line.c->State, psStarting);
    }
}

TEST(LivnyControllerTest, MoneyPresetInHundredths)
{
    // The money multiplier is applied before the digits are made: 123.45 x 2 = 246.90, sent as
    // 24690.
    Line line("drv;cm:2");
    line.Prime();
    line.Start(2000);
    line.c->ByMoney = true;
    line.c->DoseAmount = Currency::FromDouble(123.45);
    EXPECT_EQ(line.Poll({Volume(1, 0), "A", Volume(32, 0)}), "DeD");
    EXPECT_EQ(line.port.writes[1], EncodeRequest(3, 'e', "24690"));
}

TEST(LivnyControllerTest, MoneyPresetBeyondFiveDigitsIsRefusedNotCut)
{
    Line line("drv");
    line.Prime();
    line.Start(30000);
    line.c->ByMoney = true;
    // 1500.00 is 150000 hundredths, six digits; cut to five it would preset 500.00.
    line.c->DoseAmount = Currency::FromDouble(1500.00);
    // The refusal falls after the idle answer and before any preset, so the volume query is the
    // sole write.
    EXPECT_EQ(line.Poll({Volume(1, 0)}), "D");
    EXPECT_EQ(line.c->State, psStoppedDueError);
    EXPECT_EQ(line.c->GetErrorText(), kMoneyDoseTooLarge);
    // A refused dose is no failed exchange and must not push the connection towards a reopen.
    EXPECT_EQ(line.Conn().ErrorCount, 0);
    // 1000.00 is the first amount past 99999 hundredths. The connection refuses it by itself as
    // well, so a caller that skips MoneyDoseFits still sends nothing.
    EXPECT_THROW(line.Conn().SetMoneyDose(Currency::FromDouble(1000.00)), core::EDriverError);
    EXPECT_TRUE(line.port.writes.size() == 1);
}

TEST(LivnyControllerTest, PriceBeyondFourDigitsIsRefusedNotCut)
{
    // 48.50 times ten: 485.00 would reach the dispenser as 85.00.
    Line line("drv;pm:10");
    EXPECT_EQ(line.Poll({Volume(1, 0)}), "D") << "no price goes out";
    EXPECT_EQ(line.Poll({Volume(1, 0)}), "D") << "nor at the next poll";
    // The start is tried from idle with a volume dose: with no price accepted by the dispenser,
    // even a dose that fits must be held back.
    line.c->SetState(psIdle);
    line.Start(2000);
    EXPECT_EQ(line.Poll({Volume(1, 0)}), "D") << "no dose either";
    EXPECT_EQ(line.c->State, psStoppedDueError);
    EXPECT_EQ(line.c->GetErrorText(), kPriceTooLarge);
    EXPECT_EQ(line.Conn().ErrorCount, 0);

    line.port.writes.clear();
    // The two sides of the limit: 100.00 is 10000, five digits, and is refused without a write;
    // 99.99 is the largest that goes out.
    EXPECT_FALSE(line.Conn().SetPrice(Currency::FromDouble(100.00)));
    EXPECT_TRUE(line.port.writes.empty());
    line.port.replies.push_back("A");
    EXPECT_TRUE(line.Conn().SetPrice(Currency::FromDouble(99.99)));
    ASSERT_EQ(line.port.writes.size(), 1u);
    EXPECT_EQ(line.port.writes[0], EncodeRequest(3, 'c', "9999"));
}

// One poll for each pair of station state and controller code, checking the next state, the
// commands sent and the volume taken over.
TEST(LivnyControllerTest, StatusTable)
{
    // Units are 10 ml, so 150 reads as 1500 ml. An expected volume of 1000 with another reading
    // means the poll did not take the reading over. In letters, 's' is the stop and 'u' the resume
    // that follow the volume query. The two "done" rows differ just in the reading: 1800 of 2000
    // ml ends as psStopped, 2000 as psOutputComplete.
    struct Case {
        const char* what;
        std::uint8_t from;
        int code;
        bool up;
        std::int64_t units;
        std::uint8_t to;
        const char* letters;
        std::int32_t volume;
    };
    // Tracking on, a limited dose of 2000 ml, 1000 ml so far.
    const Case cases[] = {
        {"idle stays idle", psIdle, 1, false, 0, psIdle, "D", 1000},
        {"reset ends idle", psResetting, 1, false, 0, psIdle, "D", 1000},
        {"authorised waits", psStarting, 32, false, 0, psStarting, "D", 1000},
        {"authorised while idle is stopped", psIdle, 32, false, 0, psIdle, "Ds", 1000},
        {"delivering starts output", psStarting, 34, true, 10, psOutput, "D", 100},
        {"delivering updates the volume", psOutput, 34, true, 150, psOutput, "D", 1500},
        {"delivering while stopping is stopped", psStopping, 34, true, 150, psStopping, "Ds", 1500},
        {"delivering while idle is stopped", psIdle, 34, true, 150, psIdle, "Ds", 1000},
        {"done short of the dose", psOutput, 1, true, 180, psStopped, "D", 1800},
        {"done at the dose", psOutput, 1, true, 200, psOutputComplete, "D", 2000},
        {"halted in output pauses a limited dose", psOutput, 8, true, 120, psPaused, "D", 1200},
        {"halted while stopping is stopped", psStopping, 8, true, 120, psStopping, "Ds", 1200},
        {"halted while pausing pauses", psPausing, 8, true, 120, psPaused, "D", 1200},
        {"halted while resuming resumes", psResuming, 8, true, 120, psResuming, "Du", 1200},
        {"no pulses while paused waits", psPaused, 12, true, 120, psPaused, "D", 1200},
        {"waiting release in output is stopped", psOutput, 96, true, 120, psOutput, "Ds", 1200},
        {"waiting release while resuming", psResuming, 96, true, 120, psResuming, "D", 1200},
        {"unknown code does nothing", psOutput, 64, true, 120, psOutput, "D", 1000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Line line("drv");
        line.Prime();
        // Set after Prime, which would put the state back to idle.
        line.c->SetState(k.from);
        line.c->Limited = true;
        line.c->Dose = 2000;
        line.c->Dispensed = 1000;
        line.c->VolumeTracking = true;
        std::vector<std::string> replies = {Volume(k.code, k.units, k.up)};
        // A second expected letter is a write and needs its 'A'; without it the poll would end in
        // a failed exchange.
        if (std::string(k.letters).size() > 1) replies.push_back("A");
        EXPECT_EQ(line.Poll(replies), k.letters);
        EXPECT_EQ(line.c->State, k.to);
        EXPECT_EQ(line.c->Dispensed, k.volume);
    }
}

TEST(LivnyControllerTest, StatusWithBit7ClearIsOnlyWatched)
{
    // Outside idle nothing is commanded; in idle the price goes out again.
    Line line("drv");
    line.Prime();
    line.c->SetState(psOutput);
    line.c->VolumeTracking = true;
    // Status 34 without 0x80: the reading of 100 ml is not taken over, although tracking is on.
    EXPECT_EQ(line.Poll({Answer(3, 'D', 34, "000010")}), "D");
    EXPECT_EQ(line.c->Dispensed, 0);
    line.c->SetState(psIdle);
    // In idle the default gate does not hold commands back. The clear bit makes the driver send
    // the price again and read the volume once more, and the authorisation nobody asked for is
    // then stopped.
    EXPECT_EQ(line.Poll({Answer(3, 'D', 32, "000000"), "A", Answer(3, 'D', 32, "000000"), "A"}), "DcDs");
    // "ii:2" closes the gate in idle too: the price still goes out, but the stop does not.
    Line gated("drv;ii:2");
    gated.Prime();
    EXPECT_EQ(gated.Poll({Answer(3, 'D', 32, "000000"), "A", Answer(3, 'D', 32, "000000")}), "DcD");
    // Bit 7 set: the stop goes at every poll of status 32 in idle.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(line.Poll({Volume(32, 0), "A"}), "Ds");
}

// Checks how far a falling reading is tolerated and when a reading beyond the dose becomes an
// overflow.
TEST(LivnyControllerTest, VolumeDropAndOverflowRules)
{
    struct Case {
        const char* params;
        std::int32_t dose, before;
        std::int64_t reading;
        std::uint8_t to;
        std::int32_t volume, overflow;
    };
    // With "nd0:50" a fall from 1000 to 940 is 60 ml, over the tolerance: the delivery ends in
    // error and keeps 1000. A fall of 40 is followed down to 960, and without the key so is the
    // fall to 940. Past a dose of 1000, 1010 is still plain output; 1011 is over dose + 10, so the
    // volume is held at 1000 and 11 goes to the overflow.
    const Case cases[] = {
        {"drv;nd0:50", 5000, 1000, 940, psStoppedDueError, 1000, 0},
        {"drv;nd0:50", 5000, 1000, 960, psOutput, 960, 0},
        {"drv", 5000, 1000, 940, psOutput, 940, 0},
        {"drv", 1000, 900, 1011, psPendingOverflow, 1000, 11},
        {"drv", 1000, 900, 1010, psOutput, 1010, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(rtl::Format("%s %d", {std::string(k.params), int(k.reading)}));
        Line line(k.params);
        // Set before Prime, because the first answer settles just a quantum that is still open. At
        // 1 ml a unit the readings can sit right on the limits.
        line.Conn().VolumeQuantum = 1;
        line.Prime();
        line.c->SetState(psOutput);
        line.c->Limited = true;
        line.c->Dose = k.dose;
        line.c->Dispensed = k.before;
        line.c->VolumeTracking = true;
        // The 'A' is there for a command the row may cause; Poll drops it if unused.
        line.Poll({Volume(34, k.reading, true), "A"});
        EXPECT_EQ(line.c->State, k.to);
        EXPECT_EQ(line.c->Dispensed, k.volume);
        EXPECT_EQ(line.c->OverflowVolume, k.overflow);
        if (k.to == psStoppedDueError) {
            EXPECT_EQ(line.c->GetErrorText(), "НД-0");
        }
    }
}

TEST(LivnyControllerTest, CheckErrorAnswerIsDrainedAndLogged)
{
    // The frame bytes are looked up in the log, so capture runs at the full log level.
    LogCapture capture(core::kLogLevelFullLog);
    Line line("drv");
    line.Prime();
    // Three more bytes follow the 'B'. The driver must read them off, or they would be taken for
    // the start of the next answer; the log of all four shows that it did.
    line.port.replies.push_back("BAHx");
    line.c->PollDevice();
    EXPECT_EQ(line.Conn().ErrorCount, 1);
    EXPECT_EQ(capture.Count("03: << 42 41 48 78"), 1);
    EXPECT_EQ(capture.Count("Не удалось передать запрос: Ошибка контрольной суммы"), 1);
    // A write refused for its check.
    line.c->SetState(psStopping);
    line.Poll({Volume(8, 0, true), "B"});
    // Still 1, not 2: the good volume answer cleared the count before the refused stop raised it
    // again.
    EXPECT_EQ(line.Conn().ErrorCount, 1);
    // The search text is also the start of the earlier "42 41 48 78" entry, so the two entries
    // make 2.
    EXPECT_EQ(capture.Count("03: << 42"), 2);
}

// Each fault CheckAnswer can find, seen as the driver's error: code 1 for a wrong check, 3 for a
// wrong byte, 4 for silence or a frame cut short.
TEST(LivnyControllerTest, AnswerFaultsRaiseTheirCodes)
{
    struct Case {
        const char* what;
        std::string reply;
        std::int32_t code;
        const char* text;
    };
    std::string badSum = Volume(1, 0);
    // Just the check byte is off, so every earlier test passes and the sum alone fails.
    badSum[badSum.size() - 2] = static_cast<char>(badSum[badSum.size() - 2] + 1);
    std::string noEnd = Volume(1, 0);
    noEnd.back() = 'Z';
    // The expected texts show bytes in hex: 'Q' is 51, 'Z' is 5A. The 'S' answer has six data
    // bytes instead of eight, which does not matter because the letter is compared before the
    // length. The cut frame has 8 of 13 bytes and no wrong one, so it runs into the timeout like
    // silence.
    const Case cases[] = {
        {"silence", "", 4, "Нет ответа от устройства"},
        {"unknown first byte", "\x15", 3, "Неизвестный ПП: 15"},
        {"no H", "AQ", 3, "Вместо НП получен 51"},
        {"another address", Volume(1, 0, false, 4), 3, "На запрос по адресу 03 получен ответ с адресом 04"},
        {"another letter", Answer(3, 'S', 0x81, "000000"), 3, "На команду D получен ответ с кодом S"},
        {"cut short", Volume(1, 0).substr(0, 8), 4, "Нет ответа от устройства"},
        {"no end byte", noEnd, 3, "Вместо КП получен 5A"},
        {"wrong check", badSum, 1, "Несоответствие контрольной суммы"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Line line("drv");
        line.Prime();
        line.port.replies.push_back(k.reply);
        try {
            // Called on the connection itself, where the error can be caught; PollDevice turns it
            // into a count.
            line.Conn().ReadCurrentVolume();
            ADD_FAILURE() << "no error";
        } catch (const core::EDriverError& e) {
            EXPECT_EQ(e.ErrorCode(), k.code);
            // Searched as a part, since the message may hold more than this text.
            EXPECT_NE(std::string(e.what()).find(k.text), std::string::npos) << e.what();
        }
    }
}

TEST(LivnyControllerTest, EchoIsCheckedAndACollisionPurges)
{
    Line line("drv");
    // The port now returns each sent frame ahead of the answer, as a line that hears itself does;
    // the clean Prime shows that the echo is taken off first.
    line.port.mirror = true;
    line.Prime();
    EXPECT_EQ(line.Conn().ErrorCount, 0);
    line.port.echoOverridden = true;
    // The echo differs from the sent frame in its check byte alone, D5 for D4. The good answer
    // queued behind it must not be accepted.
    line.port.echo = Bytes({0x48, 0x03, 0x44, 0xD5, 0x45});
    line.port.replies.push_back(Volume(1, 0));
    try {
        line.Conn().ReadCurrentVolume();
        ADD_FAILURE() << "no error";
    } catch (const core::EDriverError& e) {
        EXPECT_EQ(e.ErrorCode(), 2);
        EXPECT_NE(std::string(e.what()).find("Несовпадение зеркала (коллизия на линии)"), std::string::npos);
    }
    EXPECT_EQ(line.port.purges, 1);
    EXPECT_EQ(line.timing.sleeps, std::vector<std::int32_t>{100});
    // RTS must drop on the error path too, or the line would stay held for sending.
    EXPECT_EQ(line.port.rtsRaised, line.port.rtsDropped);
}

// Follows the error count through a long silence, a recovery and a second silence.
TEST(LivnyControllerTest, ReopenAtTheFifthFailureLinkLostFromTheTenth)
{
    Line line("drv");
    line.Prime();
    line.c->SetState(psOutput);
    for (int i = 1; i <= 12; ++i) {
        // No replies at all: one failed exchange a poll.
        line.Poll({});
        // The reopen comes once, at the fifth failure, and is not repeated while the count climbs
        // on to 12.
        EXPECT_EQ(line.port.reopens, i >= 5 ? 1 : 0) << i;
        EXPECT_EQ(line.c->State, i >= 10 ? psLinkLoss : psOutput) << i;
    }
    // One good exchange restores the link and clears the count.
    line.c->VolumeTracking = true;
    // One good answer with code 34 must both end the link loss and put the delivery back to
    // psOutput.
    line.Poll({Volume(34, 50, true)});
    EXPECT_EQ(line.c->State, psOutput);
    EXPECT_EQ(line.Conn().ErrorCount, 0);
    // Four failures after the recovery do not reopen and the fifth does, so the count really began
    // again from zero.
    for (int i = 0; i < 4; ++i) line.Poll({});
    EXPECT_EQ(line.port.reopens, 1);
    line.Poll({});
    EXPECT_EQ(line.port.reopens, 2);
}

TEST(LivnyControllerTest, TotalsInTheirQuantum)
{
    Line line("drv");
    line.Prime();
    line.port.replies.push_back(Answer(3, 'S', 0x81, "00123456"));
    line.c->CounterRead();
    // 123456 units of 10 ml.
    EXPECT_EQ(line.c->Totaliser, 1234560);
    EXPECT_EQ(line.c->CounterState, pcsReady);
    // No reply is queued this time. A failed read of the total marks the counter alone as
    // unavailable; the pump stays idle.
    line.c->CounterRead();
    EXPECT_EQ(line.c->CounterState, pcsUnavailable);
    EXPECT_EQ(line.c->State, psIdle);
}

TEST(LivnyControllerTest, ImpulseTimeoutResetStopsAndWaits)
{
    Line line("drv;hit");
    line.Prime();
    line.Start(2000);
    // Clears the sleeps gathered so far, so the one expected belongs to this poll.
    line.timing.sleeps.clear();
    // Code 12 is a halt for lack of pulses. With "hit" a second stop and a sleep of 1000 are added
    // to the single stop that the plain controller below sends.
    EXPECT_EQ(line.Poll({Volume(12, 0), "A", "A"}), "Dss");
    EXPECT_EQ(line.timing.sleeps, std::vector<std::int32_t>{1000});
    Line plain("drv");
    plain.Prime();
    plain.Start(2000);
    EXPECT_EQ(plain.Poll({Volume(12, 0), "A"}), "Ds");
    EXPECT_TRUE(plain.timing.sleeps.empty());
}

TEST(LivnyControllerTest, NozzleUpRefusesTheStartWithPnu)
{
    // "pnu:0" turns the refusal on, and "trk" fixes the type before the first answer.
    Line line("drv;trk;pnu:0");
    line.Prime();
    line.Start(2000);
    // No 'd' follows the volume query: the idle answer has the nozzle bit set, so the dose is held
    // back.
    EXPECT_EQ(line.Poll({Volume(1, 0, true)}), "D");
    EXPECT_EQ(line.c->State, psCantStart);
    EXPECT_EQ(line.c->NozzlePosition, nsMustDown);
    // The request is kept through psCantStart: once the nozzle is down, the next poll sends the
    // dose without a new Start.
    EXPECT_EQ(line.Poll({Volume(1, 0, false), "A", Volume(32, 0)}), "DdD");
    EXPECT_EQ(line.c->State, psStarting);
}

}  // namespace
}  // namespace pumps::livny
