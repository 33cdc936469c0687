// The RFR driver through a simulated reader on a pseudo-terminal: version,
// when the session is opened and card data enciphered, retries after
// reselect, protection errors, answer checks, port recovery on a counted
// clock, baud detection, the PIN pad buffer, and a log free of keys.
#include "devices/terminals/mifare/rfr_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/runtime/log.h"
#include "devices/terminals/mifare/tests/rfr_test_support.h"

namespace terminals {
namespace {

using testing::RfrStation;
using testing::Wire;

constexpr std::uint64_t kKeyA = 0xA5A4A3A2A1A0ull;

TMifareSimCard CardWithKey()
{
    TMifareSimCard c = TMifareSimCard::Blank(0x1A2B3C4D);
    const std::uint8_t key[6] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    std::memcpy(c.blocks[7], key, 6);  // sector 1's key A
    for (int i = 0; i < 16; ++i) c.blocks[5][i] = static_cast<std::uint8_t>(0xF0 + i);
    return c;
}

int DriverErrorCode(const std::function<void()>& f, std::string* message = nullptr)
{
    try {
        f();
    } catch (const core::EDriverError& e) {
        if (message) *message = e.what();
        return e.ErrorCode();
    }
    return -1;
}

TEST(RfrDriverTest, VersionIsReadFirstAndParsed)
{
    RfrStation st("rfr_version", 0x101, 0x0C);
    TRfrReaderVersionInfo v;
    EXPECT_EQ(st.driver.GetVersion(v), 0);
    EXPECT_EQ(v.ProtocolVersion, 0x101);
    EXPECT_EQ(v.DeviceCode, 0x1001);
    EXPECT_EQ(v.Identifier, 0x00ABCDEF);
    EXPECT_EQ(v.Name.substr(0, 7), "RFR-SIM");
    EXPECT_TRUE(st.driver.HasPinPadAndIndicator());
    EXPECT_EQ(st.sim.CommandTrail(), "get_version get_version");
    const auto requests = st.sim.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].id, 1);
    EXPECT_EQ(requests[1].id, 2);
}

TEST(RfrDriverTest, SessionOpensOnlyWhenTheModeAndVersionAskForIt)
{
    struct Case {
        const char* name;
        std::int32_t protocol;
        std::uint8_t mode;
        std::string trail;
        bool encrypted;
    };
    const Case cases[] = {
        {"mode 1 at 1.001 opens a session first", 0x101, 1, "get_version authkey auth read", true},
        {"mode 1 at 1.000 sends plain", 0x100, 1, "get_version auth read", false},
        {"mode 0 never encrypts", 0x102, 0, "get_version auth read", false},
        {"mode 2 encrypts even at 1.000", 0x100, 2, "get_version authkey auth read", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RfrStation st("rfr_session", c.protocol);
        st.sim.PresentCard(CardWithKey());
        st.driver.SetEncryptionMode(c.mode);
        std::string uid;
        ASSERT_EQ(st.driver.RequestSelect(uid), 0);
        EXPECT_EQ(uid, "1A2B3C4D");
        st.sim.ClearRequests();
        ASSERT_EQ(st.driver.Auth(0, 1, 1, kKeyA), 0);
        std::uint8_t block[16];
        ASSERT_EQ(st.driver.ReadBlock(1, 1, block), 0);
        EXPECT_EQ(block[0], 0xF0);
        EXPECT_EQ(block[15], 0xFF);
        // The version was read by the select; the trail starts with it only
        // because ClearRequests came after: strip it for the comparison.
        std::string trail = st.sim.CommandTrail();
        EXPECT_EQ("get_version " + trail, c.trail);
        const auto requests = st.sim.Requests();
        ASSERT_FALSE(requests.empty());
        const auto& auth = requests[requests.size() - 2];
        EXPECT_EQ(auth.encrypted, c.encrypted);
        EXPECT_EQ(std::vector<std::uint8_t>(auth.data.begin(), auth.data.begin() + 8),
                  (std::vector<std::uint8_t>{0x02, 0x05, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}));
        EXPECT_EQ(st.driver.SessionOpen(), c.encrypted);
    }
}

TEST(RfrDriverTest, CardCommandsRetryThreeTimesAfterReselect)
{
    struct Case {
        const char* name;
        std::uint8_t command;
        int failures;
        std::int32_t status;
        int reselects;
    };
    const Case cases[] = {
        {"auth refused three times, then accepted", kRfrAuth, 3, 0, 3},
        {"auth refused four times gives the status", kRfrAuth, 4, 8, 3},
        {"read refused once", kRfrRead, 1, 0, 1},
        {"write refused four times", kRfrWrite, 4, 8, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RfrStation st("rfr_retry", 0x100);
        st.sim.PresentCard(CardWithKey());
        std::string uid;
        ASSERT_EQ(st.driver.RequestSelect(uid), 0);
        if (c.command != kRfrAuth) {
            ASSERT_EQ(st.driver.Auth(0, 1, 0, kKeyA), 0);
        }
        st.sim.ClearRequests();
        st.sim.ForceStatus(c.command, 8, c.failures);
        std::uint8_t block[16] = {1, 2, 3};
        std::int32_t status = -1;
        if (c.command == kRfrAuth) status = st.driver.Auth(0, 1, 0, kKeyA);
        if (c.command == kRfrRead) status = st.driver.ReadBlock(1, 1, block);
        if (c.command == kRfrWrite) status = st.driver.WriteBlock(1, 1, block);
        EXPECT_EQ(status, c.status);
        const auto requests = st.sim.Requests();
        int reselects = 0;
        for (const auto& r : requests) reselects += r.command == kRfrRequestReselect;
        EXPECT_EQ(reselects, c.reselects);
        // Every try of the command carries the same packet id.
        for (const auto& r : requests)
            if (r.command == c.command) {
                EXPECT_EQ(r.id, requests.front().id);
            }
    }
}

TEST(RfrDriverTest, ProtectionErrorsReopenTheSessionOnce)
{
    {
        SCOPED_TRACE("reader forgot the key: E10, new session, success");
        RfrStation st("rfr_e10", 0x101);
        st.sim.PresentCard(CardWithKey());
        std::string uid;
        ASSERT_EQ(st.driver.RequestSelect(uid), 0);
        ASSERT_EQ(st.driver.Auth(0, 1, 0, kKeyA), 0);
        st.sim.ForgetSession();
        st.sim.ClearRequests();
        std::uint8_t block[16];
        EXPECT_EQ(st.driver.ReadBlock(1, 1, block), 0);
        EXPECT_EQ(st.sim.CommandTrail(), "read authkey read");
        EXPECT_EQ(st.sim.SessionsOpened(), 2);
    }
    {
        SCOPED_TRACE("E11 twice: reopened once, then the status");
        RfrStation st("rfr_e11", 0x101);
        st.sim.PresentCard(CardWithKey());
        std::string uid;
        ASSERT_EQ(st.driver.RequestSelect(uid), 0);
        st.sim.ForceStatus(kRfrAuth, 11, 2);
        st.sim.ClearRequests();
        EXPECT_EQ(st.driver.Auth(0, 1, 0, kKeyA), 11);
        EXPECT_EQ(st.sim.CommandTrail(), "authkey auth authkey auth");
    }
}

TEST(RfrDriverTest, AnswerChecks)
{
    struct Case {
        const char* name;
        std::string answer;  // to the reset, packet id 3
        int code;            // -1: success
        std::string text;
    };
    const Case cases[] = {
        {"junk before the start marker", Wire({0x00, 0x13, 0xFD, 0x03, 0x2A, 0x55, 0xC3, 0xF2, 0xFE}), -1, ""},
        {"a bad frame before a good one",
         Wire({0xFD, 0x03, 0x2A, 0x55, 0xC3, 0x00, 0xFE, 0xFD, 0x03, 0x2A, 0x55, 0xC3, 0xF2, 0xFE}), -1, ""},
        {"another packet id with a right CRC", Wire({0xFD, 0x09, 0x2A, 0x55, 0xB9, 0x81, 0xFE}), 3,
         "Идентификатор принятого пакета 09 не равен идентификатору отправленного пакета 03"},
        {"command not supported", Wire({0xFD, 0x03, 0x00, 0x2F, 0x25, 0xFE}), 3,
         "Команда 22 не поддерживается данной версией устройства (1.001) или содержит ошибки"},
        {"answer to another command", Wire({0xFD, 0x03, 0x43, 0xB0, 0x55, 0xFE}), 3, "Неправильный отклик (43) на запрос 22"},
        {"only a damaged frame", Wire({0xFD, 0x03, 0x2A, 0x55, 0xC3, 0x00, 0xFE}), 3, "Несоответствие контрольной суммы"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RfrStation st("rfr_answers");
        TRfrReaderVersionInfo v;
        ASSERT_EQ(st.driver.GetVersion(v), 0);
        st.sim.QueueRawAnswer(c.answer);
        std::string message;
        const int code = DriverErrorCode([&] { EXPECT_EQ(st.driver.Reset(), 0); }, &message);
        EXPECT_EQ(code, c.code);
        if (c.code >= 0) {
            EXPECT_EQ(message, "Считыватель карт RFR: " + c.text);
        }
    }
}

TEST(RfrDriverTest, StatusAnswersAndInnerCrc)
{
    RfrStation st("rfr_status");
    std::string uid;
    EXPECT_EQ(st.driver.RequestSelect(uid), 6) << "no card: 0x2A with 0x06";
    EXPECT_EQ(uid, "");
    EXPECT_EQ(RfrStatusText(6), "Карта не обнаружена");
    st.sim.PresentCard(CardWithKey());
    ASSERT_EQ(st.driver.RequestSelect(uid), 0);
    ASSERT_EQ(st.driver.Auth(0, 1, 0, kKeyA), 0);
    st.sim.CorruptNextInnerCrc();
    std::uint8_t block[16];
    std::string message;
    EXPECT_EQ(DriverErrorCode([&] { st.driver.ReadBlock(1, 1, block); }, &message), 3);
    EXPECT_EQ(message, "Считыватель карт RFR: Ошибка защиты 9");
}

TEST(RfrDriverTest, SilentReaderWithoutAutoReopenFailsAtOnce)
{
    RfrStation st("rfr_silent");
    st.sim.SetSilent(true);
    std::string message;
    EXPECT_EQ(DriverErrorCode([&] { st.driver.Reset(); }, &message), 4);
    EXPECT_EQ(message, "Считыватель карт RFR: Нет ответа от устройства");
    EXPECT_TRUE(st.sleeps.empty());
    EXPECT_EQ(st.sim.CommandTrail(), "get_version");
}

TEST(RfrDriverTest, UnpluggedReaderIsTriedSixTimesHalfASecondApart)
{
    RfrStation st("rfr_unplug");
    st.driver.SetAutoReopen(true);
    TRfrReaderVersionInfo v;
    ASSERT_EQ(st.driver.GetVersion(v), 0);
    st.sim.Unplug();
    EXPECT_NE(DriverErrorCode([&] { st.driver.Reset(); }), -1);
    EXPECT_EQ(st.sleeps, (std::vector<std::int32_t>{500, 500, 500, 500, 500}));
}

TEST(RfrDriverTest, ReaderPluggedBackInIsReopenedWithANewSession)
{
    RfrStation st("rfr_replug");
    st.driver.SetAutoReopen(true);
    st.sim.PresentCard(CardWithKey());
    std::string uid;
    ASSERT_EQ(st.driver.RequestSelect(uid), 0);
    ASSERT_EQ(st.driver.Auth(0, 1, 0, kKeyA), 0);
    EXPECT_EQ(st.sim.SessionsOpened(), 1);
    st.sim.Unplug();
    int waits = 0;
    st.onSleep = [&] {
        if (++waits == 2) {
            st.sim.Replug();
            st.Remap();
        }
    };
    st.sim.ClearRequests();
    EXPECT_EQ(st.driver.RequestSelect(uid), 0);
    EXPECT_EQ(st.sleeps.size(), 2u);
    EXPECT_EQ(st.sim.CommandTrail(), "get_version request_select") << "the version is read again after a reopen";
    ASSERT_EQ(st.driver.Auth(0, 1, 0, kKeyA), 0);
    EXPECT_EQ(st.sim.SessionsOpened(), 2);
}

TEST(RfrDriverTest, BaudRateIsFound)
{
    RfrStation st("rfr_baud", 0x101, 0x0C, 19200);
    EXPECT_TRUE(st.driver.DetectBaudRate());
    EXPECT_EQ(st.port.BaudRate(), 19200);
    EXPECT_EQ(st.sleeps, (std::vector<std::int32_t>{250, 250, 250, 250}));
    EXPECT_EQ(st.driver.ReopenAttempts(), 5);
}

TEST(RfrDriverTest, KeyboardBuffer)
{
    RfrStation st("rfr_keys");
    std::uint32_t clock = 0;
    std::vector<TRfrReaderDriverKeyPressInfo> presses;
    st.sim.SetClock(5000);
    EXPECT_EQ(st.driver.ClearKeyboardBuffer(clock), 0);
    EXPECT_EQ(clock, 5000u);
    EXPECT_EQ(st.driver.ReadKeyboardBuffer(clock, presses), 0);
    EXPECT_TRUE(presses.empty());
    st.sim.PressKey('4', 5100);
    st.sim.PressKey('#', 5200);
    st.sim.SetClock(5300);
    EXPECT_EQ(st.driver.ReadKeyboardBuffer(clock, presses), 0);
    EXPECT_EQ(clock, 5300u);
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0].Key, '4');
    EXPECT_EQ(presses[0].Time, 5100u);
    EXPECT_EQ(presses[1].Key, '#');
    EXPECT_EQ(presses[1].Time, 5200u);
    EXPECT_EQ(st.sim.SessionsOpened(), 1) << "read_kbd_buff opens the session at 1.001";
}

TEST(RfrDriverTest, OnlyASerialPortIsAccepted)
{
    class NotAPort : public core::TComChannel {
    public:
        std::string DriverName() const override { return "pipe"; }
        std::int32_t Read(void*, std::int32_t, std::int32_t) override { return 0; }
        std::int32_t Write(const void*, std::int32_t count, std::int32_t) override { return count; }
    } pipe;
    TRfrSerialReaderDriver driver;
    std::string message;
    EXPECT_EQ(DriverErrorCode([&] { driver.SetChannel(&pipe); }, &message), kRfrErrChannelType);
    EXPECT_EQ(message, "Считыватель карт RFR: Данный тип канала не поддерживается");
}

TEST(RfrDriverTest, LogNeverShowsKeysOrKeyHalves)
{
    std::vector<std::string> lines;
    std::mutex m;
    const int level = core::GetLogLevel();
    core::SetLogLevel(core::kLogLevelExtraLog);
    auto previous = core::SetOnLogLine([&](const std::string& line) {
        std::lock_guard<std::mutex> l(m);
        lines.push_back(line);
    });
    {
        RfrStation st("rfr_log");
        st.driver.SetSecretSectors(1u << 2);
        st.sim.PresentCard(CardWithKey());
        std::string uid;
        ASSERT_EQ(st.driver.RequestSelect(uid), 0);
        ASSERT_EQ(st.driver.Auth(0, 1, 0, kKeyA), 0);
        std::uint8_t trailer[16] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0x78, 0x77, 0x88, 0x69,
                                    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};
        ASSERT_EQ(st.driver.WriteBlock(1, 3, trailer), 0);
        std::uint8_t secret[16] = {0x5E, 0xC7, 0xE7, 0x5E, 0xC7, 0xE7, 0x5E, 0xC7, 0xE7};
        ASSERT_EQ(st.driver.Auth(0, 2, 0, 0xFFFFFFFFFFFFull), 0);
        ASSERT_EQ(st.driver.WriteBlock(2, 0, secret), 0);
    }
    core::SetOnLogLine(previous);
    core::SetLogLevel(level);
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    EXPECT_NE(all.find("-> auth @01.00 #0"), std::string::npos) << all;
    EXPECT_NE(all.find("-> write @01.03 ***"), std::string::npos) << all;
    EXPECT_NE(all.find("-> write @02.00 ***"), std::string::npos) << all;
    const char* forbidden[] = {"A0 A1 A2 A3 A4 A5", "B0 B1 B2 B3 B4 B5", "11 22 33 44 55 66 77 88",
                               "C0 C1 C2 C3 C4 C5 C6 C7", "5E C7 E7", "FF FF FF FF FF FF"};
    for (const char* f : forbidden) EXPECT_EQ(all.find(f), std::string::npos) << f << "\n" << all;
}

}  // namespace
}  // namespace terminals
