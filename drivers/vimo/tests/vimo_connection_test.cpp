// The terminal connection against the simulated terminal on a
// pseudo-terminal: operations, error answers and their texts, retries of
// line failures with the channel released after every attempt, the busy
// wait on a counted clock, secured exchanges and a log free of secrets.
#include "drivers/vimo/vimo_connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/drivers/nirt_driver.h"
#include "drivers/vimo/tests/vimo_station_p.h"
#include "devices/terminals/vimo/vimo_payload.h"

namespace vimo {
namespace {

using testing::VimoStation;

const std::array<std::uint8_t, 16> kKey = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38,
                                           0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48};

// The message of the EVimoError the action raises, "" when none.
std::string VimoErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EVimoError& e) {
        return e.what();
    }
    return {};
}

TEST(VimoConnectionTest, OperationsOnTheTerminal)
{
    VimoStation st("vimo_operations");
    st.sim.SetDeviceInfo(7, 2, 0x01000203, 0x02010000, "ТРК-терминал");
    st.sim.SetVersions(0x00010002, 0x0A0B0C0D, 0x00000305);
    st.sim.SetTemperature(-12, true);
    st.sim.SetStatus(0x20, 4, 3, 5, 1);
    st.sim.SetEMarine(2);
    TVimoConnection& c = st.connection;

    EXPECT_EQ(c.GetUID(), 0x12345678u);
    EXPECT_EQ(c.ReadProtocolVersion(), 0x00010002u);
    EXPECT_EQ(c.GetAddress(0x12345678), 1);
    const TVimoDeviceInfo info = c.ReadDeviceInfo();
    EXPECT_EQ(info.Type, 7);
    EXPECT_EQ(info.Model, 2);
    EXPECT_EQ(VersionStr(info.HardwareVersion), "1.0.2.3");
    EXPECT_EQ(VersionStr(info.SoftwareVersion), "2.1.0.0");
    EXPECT_EQ(info.Text, "ТРК-терминал");
    EXPECT_EQ(c.MenuConnection->ReadVersion(), 0x0A0B0C0Du);
    EXPECT_EQ(c.SoundConnection->ReadVersion(), 0x00000305u);
    const TVimoHeatingInfo heating = c.ReadHeatingInfo();
    EXPECT_EQ(heating.Temperature, -12);
    EXPECT_TRUE(heating.HeatingOn);

    TVimoStatus s = c.ReadState();
    EXPECT_TRUE(s.PowerOn());
    EXPECT_FALSE(s.Busy());
    EXPECT_EQ(s.Mifare, 4);
    EXPECT_EQ(s.Sound, 3);
    EXPECT_EQ(s.Menu, 5);
    EXPECT_EQ(s.Keyboard, 1);
    EXPECT_EQ(s.EMarine, 2);
    c.ResetPowerOnFlag();
    EXPECT_FALSE(c.ReadState().PowerOn());

    std::vector<std::uint8_t> host(48);
    for (int i = 0; i < 48; ++i) host[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);
    c.WriteHostData(host.data(), 48);
    EXPECT_EQ(c.ReadHostData(), host) << "exactly 48 bytes are accepted";
    c.WriteHostData(host.data(), 3);
    std::vector<std::uint8_t> three(48, 0);
    three[0] = 1, three[1] = 2, three[2] = 3;
    EXPECT_EQ(st.sim.HostData(), three) << "shorter host data go out zero-filled";

    c.SetAddress(0x12345678, 9);
    EXPECT_EQ(st.sim.Address(), 9);
    const auto requests = st.sim.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().Address, 0) << "node address commands go to address 0";
    EXPECT_EQ(requests.back().Data, (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78, 9}));
    EXPECT_EQ(st.port.claims, st.port.releases);
}

TEST(VimoConnectionTest, FullInfoReport)
{
    VimoStation st("vimo_full_info");
    st.sim.SetStatus(0, 1, 2, 3, 255);
    st.sim.SetTemperature(21, false);
    std::vector<std::string> lines;
    st.connection.ReadFullInfo(lines);
    const std::vector<std::string> expected = {
        "Адрес:               1",
        "UID:                 12.34.56.78",
        "",
        "Тип:                 3",
        "Модель:              1",
        "Версия оборудования: 1.2.3.4",
        "Версия ПО:           2.0.1.5",
        "Дополнительно:       VIMO-SIM",
        "",
        "Версия пртокола: 1.0.2.0",
        "Версия меню:     0.0.0.1",
        "Версия звуков:   0.0.0.2",
        "",
        "Температура:     21",
        "Подогрев:        Выключен",
        "",
        "Статусы:",
        "  Меню:         3 (Ввод данных)",
        "  Звук:         2 (Свободно)",
        "  Клавиатура: 255 (Не предоставляется данной версией терминала)",
        "  Ридеры:",
        "    MIFARE:     1 (Ожидание карты)",
        "    E-MARINE:  -1 ()",
    };
    EXPECT_EQ(lines, expected);
}

TEST(VimoConnectionTest, ErrorsAndTheirTexts)
{
    struct Case {
        const char* name;
        std::function<void(VimoStation&)> script;
        std::function<void(TVimoConnection&)> action;
        std::string message;
        std::size_t requestsSent;
    };
    std::vector<std::uint8_t> host49(49, 1);
    const Case cases[] = {
        {"error answer 0302", [](VimoStation& st) { st.sim.ErrorAnswerNext(0x0302); },
         [](TVimoConnection& c) { c.MenuConnection->EndStore(); },
         "Ошибка терминала\r\nОшибка 0302 (Запрашиваемая cтраница не существует)", 1},
        {"GET_NODE_ADDR answered with B3", [](VimoStation& st) { st.sim.ForeignAnswerNext(0xB3); },
         [](TVimoConnection& c) { c.GetAddress(0x12345678); },
         "Ошибка протокола\r\nНеверный отклик (B3:[00]) на запрос 31:[12]", 1},
        {"49 bytes of host data are refused before anything is sent", [](VimoStation&) {},
         [&](TVimoConnection& c) { c.WriteHostData(host49.data(), 49); },
         "Заданная длина данных хоста больше допустимой", 0},
        {"menu version FFFFFFFF is refused", [](VimoStation&) {},
         [](TVimoConnection& c) { c.MenuConnection->StartStore(0xFFFFFFFF); },
         "Задано недопустимое значение версии меню (0xFFFFFFFF)", 0},
        {"a terminal busy for longer than the limit",
         [](VimoStation& st) {
             st.connection.BusyTimeout = 500;
             st.sim.BusyNext(1000);
         },
         [](TVimoConnection& c) { c.ReadState(); }, "Ошибка протокола\r\nПревышено допустимое время занятости", 0},
        {"an unknown command", [](VimoStation&) {},
         [](TVimoConnection& c) {
             c.NewRequest(0x5A);
             c.DoRequest();
         },
         "Ошибка терминала\r\nОшибка 0101 (Команда не поддерживается)", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VimoStation st("vimo_errors");
        c.script(st);
        EXPECT_EQ(VimoErrorOf([&] { c.action(st.connection); }), c.message);
        if (c.requestsSent > 0) {
            EXPECT_EQ(st.sim.Requests().size(), c.requestsSent) << "terminal errors are not retried";
        }
        if (std::string(c.name).find("refused") != std::string::npos) {
            EXPECT_TRUE(st.sim.Requests().empty());
        }
        EXPECT_EQ(st.port.held, 0) << "the channel is released";
    }
}

TEST(VimoConnectionTest, BusyTerminalIsPolledAtItsOwnAddress)
{
    VimoStation st("vimo_busy", 7);
    st.connection.BusyTimeout = 1000;
    st.sim.BusyNext(3);
    const TVimoStatus s = st.connection.ReadState();
    EXPECT_FALSE(s.Busy());
    const auto requests = st.sim.Requests();
    ASSERT_EQ(requests.size(), 4u);
    for (const auto& r : requests) {
        EXPECT_EQ(r.Address, 7) << "a poll to address 0 reaches no terminal in particular on a shared line";
        EXPECT_EQ(r.Command, kCmdGetExStatus);
    }

    VimoStation longer("vimo_busy_long", 7);
    longer.connection.BusyTimeout = 1000;
    longer.sim.BusyNext(100000);
    EXPECT_EQ(VimoErrorOf([&] { longer.connection.ReadState(); }),
              "Ошибка протокола\r\nПревышено допустимое время занятости");
    const std::size_t polls = longer.sim.Requests().size();
    EXPECT_GE(polls, 20u) << "polls at 50 ms for a second";
    EXPECT_LE(polls, 23u);
}

TEST(VimoConnectionTest, LineFailuresAreRetriedFiveTimesWithTheChannelReleased)
{
    struct Case {
        const char* name;
        std::function<void(TVimoSimulator&, int)> fault;
        int faults;
        bool succeeds;
        std::int32_t code;
        std::int32_t foreignAnswers = 0;
    };
    const auto silence = [](TVimoSimulator& s, int n) { s.SilenceNext(n); };
    const auto crc = [](TVimoSimulator& s, int n) { s.CorruptCrcNext(n); };
    const auto noise = [](TVimoSimulator& s, int n) { s.NoiseBeforeNext(n); };
    const auto foreign = [](TVimoSimulator& s, int n) { s.ForeignAddressNext(n); };
    const Case cases[] = {
        {"one silence", silence, 1, true, 0},
        {"four silences: the fifth attempt answers", silence, 4, true, 0},
        {"five silences", silence, 5, false, core::kChErrNoAnswer},
        {"four bad CRCs", crc, 4, true, 0},
        {"five bad CRCs", crc, 5, false, core::kDrvErrCrc},
        {"five noisy answers", noise, 5, false, core::kDrvErrNoAnswer},
        // Regression: an answer of another terminal was read as this one's.
        {"four answers of another terminal", foreign, 4, true, 0, 4},
        {"five answers of another terminal", foreign, 5, false, core::kDrvErrBadData, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VimoStation st("vimo_retries");
        // Each silent attempt costs this long in real time.
        st.connection.AnswerTimeout = 150;
        c.fault(st.sim, c.faults);
        try {
            EXPECT_EQ(st.connection.GetUID(), 0x12345678u);
            EXPECT_TRUE(c.succeeds);
        } catch (const core::EDriverError& e) {
            EXPECT_FALSE(c.succeeds);
            EXPECT_EQ(e.ErrorCode(), c.code);
        }
        const int attempts = c.succeeds ? c.faults + 1 : 5;
        EXPECT_EQ(static_cast<int>(st.sim.Requests().size()), attempts);
        EXPECT_EQ(st.port.claims, attempts) << "one claim per attempt";
        EXPECT_EQ(st.port.releases, attempts) << "released after every attempt";
        EXPECT_EQ(st.port.held, 0);
        EXPECT_EQ(st.connection.ForeignAnswers, c.foreignAnswers);
    }
}

TEST(VimoConnectionTest, KeysAndSecuredInput)
{
    VimoStation st("vimo_secured");
    st.connection.WriteDataProtectionKey(std::string("ABCDE"));
    std::array<std::uint8_t, 16> expected{};
    const std::string padded = "ABCDE00000000000";
    std::copy(padded.begin(), padded.end(), expected.begin());
    EXPECT_EQ(st.sim.Key(), expected) << "five characters and eleven zeros";
    EXPECT_EQ(st.connection.DataProtectionKey, expected);

    st.log.clear();
    st.connection.WriteDataProtectionKey(kKey.data());
    EXPECT_EQ(st.sim.Key(), kKey);
    // Key bytes never reach the log.
    const auto sent = st.LogWith(">>");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "VMO 3 01: >> 18 01 12 41 01 ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** **");
    EXPECT_EQ(st.LogWith("SET_DATA_KEY").size(), 1u);

    struct Case {
        const char* name;
        std::string typed;
        bool secured;
        bool visibleInLog;
    };
    const Case cases[] = {
        {"plain input is logged", "42", false, true},
        {"secured PIN digits never reach the log", "9137", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        st.log.clear();
        st.sim.SetInput(c.typed, c.secured);
        EXPECT_EQ(st.connection.MenuConnection->ReadInput(c.secured), c.typed);
        EXPECT_EQ(st.connection.DecodeMethod, 0) << "the method is restored";
        std::string digits;
        for (char ch : c.typed) digits += rtl::Format(" %.2X", {static_cast<unsigned>(static_cast<unsigned char>(ch))});
        const auto lines = st.LogWith("<<");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].find(digits) != std::string::npos, c.visibleInLog) << lines[0];
    }

    // An answer enciphered under another key is a protection error, not
    // retried, and the method is restored on failure too.
    st.sim.SetKey({});
    st.sim.SetInput("1234", true);
    st.sim.ClearRequests();
    EXPECT_EQ(VimoErrorOf([&] { st.connection.MenuConnection->ReadInput(true); }),
              "Ошибка защиты данных\r\nОшибка защиты данных 2");
    EXPECT_EQ(st.sim.Requests().size(), 1u);
    EXPECT_EQ(st.connection.DecodeMethod, 0);
}

TEST(VimoConnectionTest, FramesAndCommandsInTheLog)
{
    VimoStation st("vimo_log");
    st.connection.ReadState();
    EXPECT_EQ(st.log.at(0), "VMO 3 01: GET_EX_STATUS");
    EXPECT_EQ(st.log.at(1), "VMO 3 01: >> 18 01 01 35");
    EXPECT_EQ(st.log.at(2), "VMO 3 01: << 18 01 06 B5 00 01 02 02 01");
    st.log.clear();
    st.connection.LogFrames = false;
    st.connection.LogCommands = false;
    st.connection.ReadState();
    EXPECT_TRUE(st.log.empty());
}

TEST(VimoConnectionTest, DisplayPageRequest)
{
    VimoStation st("vimo_page");
    const std::uint8_t keys[] = {0x30, 0x31, 0x0D};
    st.connection.MenuConnection->ShowPage(5, 255, keys, 3, 2, 0x01, "Ок");
    const auto requests = st.sim.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Command, kCmdMenu);
    // "Ок" is two bytes of code page 1251: CE EA.
    EXPECT_EQ(requests[0].Data, (std::vector<std::uint8_t>{0x30, 5, 255, 2, 0xCE, 0xEA, 0x01, 2, 3, 0x30, 0x31, 0x0D}));
}

TEST(VimoConnectionTest, ShowUidGoesToAllTerminalsWithoutAnAnswer)
{
    VimoStation st("vimo_show_uid");
    st.connection.ShowUID();
    // No answer comes to mark the request's arrival: wait for the terminal
    // to have read it before the next claim purges the line.
    for (int i = 0; i < 400 && st.sim.Requests().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    st.connection.ReadState();
    const auto requests = st.sim.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Address, 255);
    EXPECT_EQ(requests[0].Command, kCmdShowDeviceUid);
    EXPECT_EQ(st.port.held, 0);
}

}  // namespace
}  // namespace vimo
