// The CCNET driver against the validator simulator on a pseudo-terminal:
// initialisation, the bill-type bitmaps, a stacked note with its ACK, NAK on
// a bad CRC, the state table, and the hang rule.
#include "devices/station/cash/ccnet_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/base/time/monotime.h"
#include "core/channels/com_port.h"
#include "devices/station/cash/ccnet_frame.h"
#include "devices/station/cash/ccnet_simulator.h"
#include "devices/station/cash/tests/cash_test_support.h"
#include "platform/rtl/exceptions.h"

namespace devices {
namespace {

// Drives the CCNET driver over a pseudo-terminal and checks both ends: the bytes the simulated
// validator received and the events the driver raised. The fixture maps COM 41 to the simulator's
// slave path, builds the driver on that number and sends its events into a log. A line test queues
// a poll state or sets a fault, calls the driver, then reads the recorded requests. Events reach
// the log only once Deliver has run the main thread's queue, so checks on them come after it. The
// parameter test needs no line and reads the bitmaps straight from the driver.
constexpr int kCom = 41;
using Bytes = std::vector<std::uint8_t>;

// Records the delays the driver asks for instead of sleeping, so that a busy answer can be checked
// by its number without slowing the test.
class RecordingDriver : public TCCNETBillAcceptorDriver {
public:
    using TCCNETBillAcceptorDriver::TCCNETBillAcceptorDriver;
    std::vector<std::int32_t> delays;

protected:
    void Delay(std::int32_t ms) override { delays.push_back(ms); }
};

class CcnetLine : public ::testing::Test {
protected:
    // The table takes the simulator's path, so validator has to be constructed before table_; the
    // member order below sees to that, not this list.
    explicit CcnetLine(const std::string& params = "")
        : table_("ccnet_driver", kCom, validator.SlavePath()),
          driver(std::make_unique<core::TComPort>(), kCom, params)
    {
        // The notes are created first and the bsN parameters are then applied to them.
        driver.CreateDenominations();
        driver.ApplyDenominationParams();
        driver.SetEventHandler(log.Handler());
    }
    // Runs the events the driver handed to the main thread.
    void Deliver() { dispatcher->ProcessPending(); }
    // The validator sees a request once the line is quiet after it: wait
    // (bounded) for requests the driver sent without awaiting an answer.
    std::vector<TCcnetSimulator::Request> RequestsAtLeast(std::size_t count)
    {
        // 200 turns of 10 ms bound the wait at about two seconds. On a timeout the shorter list is
        // returned, and the caller's size check reports it.
        for (int i = 0; i < 200 && validator.Requests().size() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return validator.Requests();
    }
    Bytes Raw(std::size_t index)
    {
        const auto requests = validator.Requests();
        // at() throws for a request that was not recorded, so a missing frame fails the test
        // instead of reading past the end.
        const std::string& raw = requests.at(index).raw;
        return Bytes(raw.begin(), raw.end());
    }

    // Members are built in this order and destroyed in reverse: the dispatcher is there before the
    // driver that queues events to it, and the driver is gone before the table, the simulator and
    // the dispatcher.
    testing::ScopedDispatcher dispatcher;
    TCcnetSimulator validator;
    testing::ComTable table_;
    RecordingDriver driver;
    testing::EventLog log;
};

TEST_F(CcnetLine, InitializeIdentifiesResetsAndDisables)
{
    driver.Initialize();
    EXPECT_TRUE(driver.Ready);
    EXPECT_EQ(driver.ModelName(), "SM-RU1353");
    EXPECT_EQ(driver.DeviceNumber(), "41K012345678");
    const auto requests = validator.Requests();
    ASSERT_EQ(requests.size(), 4u);
    // Identification, reset and poll, in this order. Each is a bare frame of six bytes, hence 0x06
    // in the third byte, and ends with its CRC, low byte first.
    EXPECT_EQ(Raw(0), (Bytes{0x02, 0x03, 0x06, 0x37, 0xFE, 0xC7}));
    EXPECT_EQ(Raw(1), (Bytes{0x02, 0x03, 0x06, 0x30, 0x41, 0xB3}));
    EXPECT_EQ(Raw(2), (Bytes{0x02, 0x03, 0x06, 0x33, 0xDA, 0x81}));
    EXPECT_EQ(requests[3].command, kCcnetEnableBillTypes);
    // Six zero bytes enable no bill type, so after initialisation no note is taken until
    // EnableAcceptance sends a real bitmap.
    EXPECT_EQ(requests[3].data, Bytes(6, 0));
    std::string description;
    driver.GetDescription(description);
    EXPECT_EQ(description, "Bill acceptor, protocol: CCNET; Model name: SM-RU1353; Device number: 41K012345678;");
    driver.Finalize();
    EXPECT_FALSE(driver.Ready);
}

TEST_F(CcnetLine, SilentDeviceIsNotReady)
{
    validator.SetFault(TCcnetSimulator::Fault::Silent);
    // A try block rather than EXPECT_THROW, because the message has to be checked as well as the
    // type. The text says that the bill acceptor does not answer.
    try {
        driver.Initialize();
        ADD_FAILURE() << "initialised without a device";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Купюроприемник не отвечает");
    }
    EXPECT_FALSE(driver.Ready);
}

class CcnetLineWithoutHighNotes : public CcnetLine {
protected:
    // Value 0 switches a note off; 6 and 7 are the last two of the eight notes, numbered from 0.
    CcnetLineWithoutHighNotes() : CcnetLine("bs6:0;bs7:0") {}
};

TEST_F(CcnetLineWithoutHighNotes, EnableSendsTheBitmaps)
{
    driver.Initialize();
    // Drops the initialisation traffic, so that index 0 below is the enable request.
    validator.ClearRequests();
    driver.EnableAcceptance();
    EXPECT_TRUE(driver.AcceptanceEnabled);
    // Notes 0 to 5 sit in bits 2 to 7, which gives 0xFC in the third byte. Notes 6 and 7 would be
    // bits 12 and 13, 0x30 in the second byte, and are off here.
    EXPECT_EQ(validator.EnabledTypes(), (Bytes{0x00, 0x00, 0xFC, 0x00, 0x00, 0x00}));
    EXPECT_EQ(validator.Security(), (Bytes{0x00, 0x00, 0xFC}));
    EXPECT_EQ(Raw(0), EncodeCcnetRequest(kCcnetEnableBillTypes, {0x00, 0x00, 0xFC, 0x00, 0x00, 0x00}));
}

TEST(CcnetParams, BillSettings)
{
    struct Case {
        const char* name;
        const char* params;
        // Three bytes each, highest first. In the second row bs0:1 keeps bit 2 enabled but takes
        // it out of security, 0xFC to 0xF8, and bs7:0 takes bit 13 out of both, 0x30 to 0x10. In
        // the third row bs6:5 acts like 1: bit 12 stays enabled and leaves security, 0x30 to 0x20.
        Bytes enabled, security;
    };
    const Case cases[] = {
        {"all absent: every note with high security", "", {0x00, 0x30, 0xFC}, {0x00, 0x30, 0xFC}},
        {"1 enables without high security", "bs0:1;bs7:0", {0x00, 0x10, 0xFC}, {0x00, 0x10, 0xF8}},
        {"2 enables with high security, -1 disables", "bs2:2;bs3:-1;bs6:5", {0x00, 0x30, 0xDC}, {0x00, 0x20, 0xDC}},
    };
    for (const Case& c : cases) {
        TCCNETBillAcceptorDriver driver(std::make_unique<core::TComPort>(), 0, c.params);
        driver.CreateDenominations();
        driver.ApplyDenominationParams();
        std::uint8_t enabled[3], security[3];
        driver.EnabledBitmap(enabled);
        driver.SecurityBitmap(security);
        EXPECT_EQ(Bytes(enabled, enabled + 3), c.enabled) << c.name;
        EXPECT_EQ(Bytes(security, security + 3), c.security) << c.name;
    }
    // A malformed note setting is refused by Make, while a malformed baud rate quietly falls back
    // to 9600.
    EXPECT_THROW(TCCNETBillAcceptorDriver::Make(std::make_unique<core::TComPort>(), 0, "bs1:x"), rtl::Exception);
    EXPECT_EQ(TCCNETBillAcceptorDriver(std::make_unique<core::TComPort>(), 0, "baud:abc").BaudRate(), 9600);
    EXPECT_EQ(TCCNETBillAcceptorDriver(std::make_unique<core::TComPort>(), 0, "baud:19200").BaudRate(), 19200);
    TCCNETBillAcceptorDriver driver(std::make_unique<core::TComPort>(), 0, "");
    // Notes are numbered 0 to 7, so 8 is the first number out of range.
    EXPECT_THROW(driver.CreateDenomination(8), rtl::Exception);
}

TEST_F(CcnetLine, StackedNoteGivesEventAndAck)
{
    driver.Initialize();
    validator.ClearRequests();
    // 0x81 is the stacked state and the second byte is the bill type: type 4 comes out as a value
    // of 100, and type 5 in the next test as 500.
    validator.QueuePollState(0x81, 0x04);
    driver.Poll(true);
    const auto requests = RequestsAtLeast(2);
    ASSERT_EQ(requests.size(), 2u);
    // The poll is request 0; the ACK follows it and gets no answer of its own, hence the wait
    // above.
    EXPECT_EQ(Raw(1), (Bytes{0x02, 0x03, 0x06, 0x00, 0xC2, 0x82}));
    EXPECT_TRUE(log.events.empty()) << "events run on the main thread's turn, not in the poll";
    Deliver();
    // Nothing was delivered before this point, so the log holds every event since construction:
    // the cash box reported in place, then the note.
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[0].what, "cassette");
    EXPECT_FALSE(log.events[0].removed);
    EXPECT_EQ(log.events[1].what, "stacked");
    EXPECT_EQ(log.events[1].value, 100);
    EXPECT_EQ(log.events[1].thread, std::this_thread::get_id());
}

TEST_F(CcnetLine, ANoteStackedInTheDisablingPollIsAcknowledgedAndCounted)
{
    driver.Initialize();
    driver.EnableAcceptance();
    // Flushes the events of initialisation and enabling, so that the log holds only what the
    // disabling raises.
    Deliver();
    log.events.clear();
    validator.ClearRequests();
    validator.QueuePollState(0x81, 0x05);
    // Disabling polls once before it sends the zero bitmap. A note that reaches the stacker at
    // that moment must still get its ACK and its event, or the money would be taken without being
    // counted.
    driver.DisableAcceptance();
    EXPECT_FALSE(driver.AcceptanceEnabled);
    const auto requests = RequestsAtLeast(3);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].command, kCcnetPoll);
    EXPECT_EQ(requests[1].command, kCcnetAck);
    EXPECT_EQ(requests[2].command, kCcnetEnableBillTypes);
    EXPECT_EQ(requests[2].data, Bytes(6, 0));
    Deliver();
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.back().what, "stacked");
    EXPECT_EQ(log.events.back().value, 500);
}

TEST_F(CcnetLine, BadAnswers)
{
    struct Case {
        const char* name;
        TCcnetSimulator::Fault fault;
        const char* error;
        // NAK answers only a frame of sufficient length whose CRC is wrong; a cut answer or
        // silence gets no reply.
        bool nak;
    };
    const Case cases[] = {
        {"bad CRC: NAK", TCcnetSimulator::Fault::BadCrc, "Неверный CRC ответа", true},
        {"five bytes: no NAK", TCcnetSimulator::Fault::FiveBytes, "Неполный ответ", false},
        {"silence: no NAK", TCcnetSimulator::Fault::Silent, "Неполный ответ", false},
    };
    driver.Initialize();
    for (const Case& c : cases) {
        validator.ClearRequests();
        validator.SetFault(c.fault, 1);
        try {
            driver.Exchange(kCcnetPoll);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const rtl::Exception& e) {
            EXPECT_STREQ(e.what(), c.error) << c.name;
        }
        const auto requests = RequestsAtLeast(c.nak ? 2 : 1);
        ASSERT_EQ(requests.size(), c.nak ? 2u : 1u) << c.name;
        if (c.nak) {
            EXPECT_EQ(Raw(1), (Bytes{0x02, 0x03, 0x06, 0xFF, 0xBA, 0x8D})) << c.name;
        }
    }
    // Poll replaces the frame's error with its own text, so its callers do not see the CRC message
    // that Exchange throws.
    validator.SetFault(TCcnetSimulator::Fault::BadCrc, 1);
    try {
        driver.Poll(false);
        ADD_FAILURE() << "poll accepted a bad answer";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Failed to poll bill acceptor");
    }
}

TEST_F(CcnetLine, PollStates)
{
    struct Case {
        const char* name;
        // The second byte of the answer picks the text in the rejecting and failure rows: 0x65
        // gives its own text and kind 5, while the unknown 0x6B gives kind 1 and the code in hex.
        std::uint8_t state, subCode;
        // Passed to Poll. A missing cash box, 0x42, marks the cassette as removed either way, but
        // is reported as an error only while accepting.
        bool accepting;
        const char* report;  // nullptr: no state event
        std::uint8_t kind;
        // Not the same as having a report: power up with a bill is reported and asks for a reset
        // without setting this flag, and the unknown state 0x99 is reported without it too.
        bool errorActive;
        bool removed;
        bool needsReset;
    };
    const Case cases[] = {
        {"idling", 0x14, 0, true, nullptr, 0, false, false, false},
        {"power up with bill", 0x11, 0, false, "Включение питания с купюрой в приемнике или ящике", 3, false, false, true},
        {"rejecting: not recognised", 0x1C, 0x65, true, "Ошибка определения купюры", 5, true, false, false},
        {"rejecting: unknown sub-code", 0x1C, 0x6B, true, "Неизвестная ошибка с кодом: 6B", 1, true, false, false},
        {"cash box full", 0x41, 0, true, "Денежный ящик полон", 8, true, false, false},
        {"cash box out, not accepting", 0x42, 0, false, nullptr, 0, false, true, false},
        {"cash box out, accepting", 0x42, 0, true, "Обнаружено отсутствие денежного ящика", 9, true, true, false},
        {"jammed", 0x43, 0, true, "Произошло замятие купюры", 10, true, false, false},
        {"cheated", 0x45, 0, true,
         "Обнаружена попытка мошенничества с купюроприемником со стороны пользователя", 11, true, false, false},
        {"failure: motor", 0x47, 0x50, true, "Ошибка: сбой мотора денежного ящика", 12, true, false, false},
        {"unknown state", 0x99, 0x01, true, "Неизвестная ошибка с кодом: 99", 1, false, false, false},
    };
    driver.Initialize();
    for (const Case& c : cases) {
        // All rows share one driver, so the flags and the log are cleared by hand; otherwise the
        // error of one row would show up in the next.
        driver.ErrorActive = false;
        driver.NeedsReset = false;
        log.events.clear();
        validator.QueuePollState(c.state, c.subCode);
        driver.Poll(c.accepting);
        Deliver();
        std::vector<testing::SeenEvent> states;
        // A change of the cash box adds a cassette event to the same log, so only the state events
        // are counted.
        for (const auto& e : log.events)
            if (e.what == "state") states.push_back(e);
        if (c.report) {
            ASSERT_EQ(states.size(), 1u) << c.name;
            EXPECT_EQ(states[0].text, c.report) << c.name;
            EXPECT_EQ(states[0].kind, c.kind) << c.name;
        } else {
            EXPECT_TRUE(states.empty()) << c.name;
        }
        EXPECT_EQ(driver.ErrorActive, c.errorActive) << c.name;
        // The cassette state is not reset between rows: the jammed row follows two rows with the
        // box out and expects it in place, so the poll itself must restore it.
        EXPECT_EQ(driver.CassetteState(), c.removed ? csRemoved : csInPlace) << c.name;
        EXPECT_EQ(driver.NeedsReset, c.needsReset) << c.name;
    }
}

TEST_F(CcnetLine, BusyDelaysThePoll)
{
    driver.Initialize();
    // 0x1B is the busy state and its second byte counts units of 100 ms: 5 asks for a delay of
    // 500.
    validator.QueuePollState(0x1B, 5);
    driver.Poll(true);
    EXPECT_EQ(driver.delays, std::vector<std::int32_t>{500});
}

TEST_F(CcnetLine, ErrorHangingOverFiveSecondsAsksForReset)
{
    driver.Initialize();
    validator.QueuePollState(0x43);
    driver.Poll(true);
    validator.QueuePollState(0x43);
    driver.Poll(true);
    EXPECT_FALSE(driver.NeedsReset) << "the error is fresh";
    // Moves the stamp of the last state into the past instead of sleeping; 5001 ms is just over
    // the limit of 5000.
    driver.BackdateLastState(core::monotime::FromMillis(5001));
    validator.QueuePollState(0x43);
    driver.Poll(true);
    // The jam is reported again, and the stamp it set is fresh: only the
    // report before it decides.
    EXPECT_FALSE(driver.NeedsReset);
    driver.BackdateLastState(core::monotime::FromMillis(5001));
    // Idling brings no report of its own, so the jam's old stamp stands and the hang rule fires.
    validator.QueuePollState(0x14);
    log.events.clear();
    driver.Poll(true);
    Deliver();
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.back().text, "Купюроприемник не отвечает более 5000 миллисекунд");
    EXPECT_EQ(log.events.back().kind, 2);
    EXPECT_TRUE(driver.NeedsReset);
    driver.Reset();
    EXPECT_FALSE(driver.NeedsReset);
    EXPECT_FALSE(driver.ErrorActive);
}

}  // namespace
}  // namespace devices
