// The wrapper: the pause between calls on a test clock, the emulator's
// answers through scripted dialogs, and card data kept out of the log.
#include "devices/terminals/bank/pilot_wrapper.h"

#include <gtest/gtest.h>

#include "devices/terminals/bank/pilot_emulator.h"
#include "devices/terminals/bank/tests/bank_test_support.h"
#include "platform/os/tests/build_paths.h"

namespace terminals {
namespace {

using testing::ClockSleeper;
using testing::LogCapture;
using testing::ScriptedDialogs;

TEST(PilotWrapper, InterCallDelayBounds)
{
    const std::pair<int, int> cases[] = {{-5, 0}, {7000, 5000}, {1000, 1000}, {0, 0}, {5000, 5000}};
    for (auto [given, kept] : cases) EXPECT_EQ(TPilotNTWrapper("1", true, given, false).InterCallDelay(), kept) << given;
}

TEST(PilotWrapper, PacingOnATestClock)
{
    struct Case {
        const char* name;
        std::int32_t delay;
        std::int64_t sinceLastMs;
        std::vector<std::int64_t> pauses;
    };
    const Case cases[] = {
        {"call ended 400 ms ago", 1000, 400, {600}},
        {"10 ms left: no wait", 1000, 990, {}},
        {"11 ms left: waits", 1000, 989, {11}},
        {"pause over", 1000, 1500, {}},
        {"no pause configured", 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClockSleeper sleeper;
        TPilotNTWrapper w("1", true, c.delay, false);
        w.LoadLibrary("", nullptr);
        w.GetVer();
        sleeper.pauses.clear();
        core::testing::FakeClock::AdvanceMs(c.sinceLastMs);
        EXPECT_EQ(w.GetVer(), 0);
        EXPECT_EQ(sleeper.pauses, c.pauses);
    }
}

TEST(PilotWrapper, LibraryThroughTheWrapper)
{
    ClockSleeper sleeper;
    TPilotNTWrapper w("7", false, 0, false);
    w.LoadLibrary(TEST_PILOT_LIB_full, nullptr);
    EXPECT_EQ(w.GetVersionText(), "1.2.3");
    EXPECT_EQ(w.GetTerminalID(), "87654321");
    std::string card = "old", hash = "old";
    EXPECT_EQ(w.ReadCard(card, hash), 0);
    EXPECT_EQ(card, "4321");
    EXPECT_EQ(hash, "ABCDEF") << "a leading H is dropped";
}

TEST(PilotWrapper, CardDataStayOutOfTheLog)
{
    ClockSleeper sleeper;
    LogCapture log(core::kLogLevelFullLog);
    TPilotNTWrapper w("7", false, 0, false);
    w.LoadLibrary(TEST_PILOT_LIB_full, nullptr);
    NrPilotAuthRecord12 r;
    InitPilotAuthRecord12(r, NR_PILOT_REFUND, 100);
    SetPilotField(r.RRN, sizeof r.RRN, "998877665544");
    SetPilotField(r.Hash, sizeof r.Hash, "FEDCBA9876");
    EXPECT_EQ(w.CardAuthorize(std::string("HFEDCBA9876"), r), 0);
    FreePilotCheck(r.base);
    std::string card, hash;
    w.ReadCard(card, hash);
    const std::string text = log.Text();
    EXPECT_NE(text.find("7: calling card_authorize12..."), std::string::npos);
    EXPECT_NE(text.find("  TType:    3 (Отмена оплаты/возврат)"), std::string::npos);
    EXPECT_NE(text.find("result: 0"), std::string::npos);
    for (const char* secret : {"998877665544", "FEDCBA9876", "4321", "000111222333", "ABCDEF"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

TEST(PilotEmulator, Payments)
{
    struct Case {
        const char* name;
        std::optional<std::string> track;
        bool loyaltyChecked;
        std::int32_t returnCode;
        bool cancel;
        std::int32_t expected;
        bool loyaltyBoxShown;
    };
    const Case cases[] = {
        {"loyalty checked, code 0", std::nullopt, true, 0, false, 4353, true},
        {"by card hash: no loyalty box", std::string("HABC123"), true, 0, false, 0, false},
        {"loyalty off", std::nullopt, false, 0, false, 0, true},
        {"refused by the operator's code", std::nullopt, true, 4100, false, 4100, true},
        {"cancelled", std::nullopt, false, 0, true, 2000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClockSleeper sleeper;
        ScriptedDialogs dialogs;
        dialogs.answer = [&](std::vector<TInputState>& s) {
            s[4].checked = c.loyaltyChecked;
            s[5].text = std::to_string(c.returnCode);
            return !c.cancel;
        };
        TPilotNTWrapper w("1", true, 0, false);
        w.LoadLibrary("", nullptr);
        NrPilotAuthRecord12 r;
        InitPilotAuthRecord12(r, NR_PILOT_PAYMENT, 12345);
        EXPECT_EQ(w.CardAuthorize(c.track, r), c.expected);
        EXPECT_EQ(r.ErrorCode, c.expected);
        ASSERT_EQ(dialogs.dialogs.size(), 1u);
        EXPECT_EQ(dialogs.dialogs[0].title.rfind("Оплата по карте ", 0), 0u);
        EXPECT_EQ(dialogs.dialogs[0].captions[4].empty(), !c.loyaltyBoxShown);
        if (c.cancel) {
            EXPECT_EQ(PilotField(r.base.RCode, 3), "99");
            EXPECT_EQ(PilotField(r.base.AMessage, 16), "Отмена");
            EXPECT_EQ(r.base.Check, nullptr);
            continue;
        }
        EXPECT_EQ(PilotField(r.CardID, sizeof r.CardID), "************1234");
        EXPECT_EQ(PilotField(r.RRN, sizeof r.RRN), "123456789012");
        EXPECT_EQ(PilotField(r.Hash, sizeof r.Hash), c.track ? "ABC123" : GetPilotEmulatorDefaults().cardHash);
        EXPECT_EQ(r.SberOwn, 1);
        const std::string receipt = GetPilotCheckText(r.base);
        EXPECT_EQ(receipt.rfind("ЭМУЛЯТОР ТЕРМИНАЛА \"СБЕРБАНК\"\r\n", 0), 0u);
        EXPECT_NE(receipt.find("\r\nОПЛАТА\r\nКарта №1234\r\nСумма: "), std::string::npos);
        EXPECT_NE(receipt.find("\r\nРРН: 123456789012"), std::string::npos);
        FreePilotCheck(r.base);
    }
}

TEST(PilotEmulator, Refunds)
{
    struct Case {
        const char* name;
        std::optional<std::string> track;
        std::string rrn;
        bool cancel;
        std::int32_t expected;
        std::size_t dialogs;
        std::string title;
    };
    const Case cases[] = {
        {"without card and RRN: no dialog", std::string("QSELECT"), "", false, -1000, 0, ""},
        {"without card by RRN", std::string("QSELECT"), "123", false, 0, 1, "Возврат без карты. Сумма: 12.34 руб"},
        {"with card", std::nullopt, "", false, 0, 1, "Возврат. Сумма: 12.34 руб"},
        {"cancelled", std::nullopt, "", true, 99, 1, "Возврат. Сумма: 12.34 руб"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClockSleeper sleeper;
        ScriptedDialogs dialogs;
        dialogs.answer = [&](std::vector<TInputState>&) { return !c.cancel; };
        TPilotNTWrapper w("1", true, 0, false);
        w.LoadLibrary("", nullptr);
        NrPilotAuthRecord12 r;
        InitPilotAuthRecord12(r, NR_PILOT_REFUND, 1234);
        SetPilotField(r.RRN, sizeof r.RRN, c.rrn);
        EXPECT_EQ(w.CardAuthorize(c.track, r), c.expected);
        ASSERT_EQ(dialogs.dialogs.size(), c.dialogs);
        if (c.dialogs) {
            std::string title = dialogs.dialogs[0].title;
            for (auto& ch : title)
                if (ch == ',') ch = '.';
            EXPECT_EQ(title, c.title);
        }
        if (c.expected == 0) {
            EXPECT_NE(GetPilotCheckText(r.base).find("ВОЗВРАТ"), std::string::npos);
        }
        FreePilotCheck(r.base);
    }
}

TEST(PilotEmulator, PinPadPromptsPacedOnTheClock)
{
    ClockSleeper sleeper;
    ScriptedDialogs dialogs;
    static std::vector<std::pair<int, std::string>> events;
    events.clear();
    TPilotNTWrapper w("1", true, 0, false);
    w.LoadLibrary("", [](std::int32_t kind, const char* text, std::int32_t) {
        events.emplace_back(kind, text ? text : "");
    });
    NrPilotAuthRecord12 r;
    InitPilotAuthRecord12(r, NR_PILOT_PAYMENT, 100);
    w.CardAuthorize(std::nullopt, r);
    FreePilotCheck(r.base);
    SetPilotEmulatorGuiCallback(nullptr);
    EXPECT_EQ(sleeper.pauses, (std::vector<std::int64_t>{200, 1000, 1000, 200, 1000, 1000, 1000, 2000}));
    ASSERT_EQ(events.size(), 10u);
    EXPECT_EQ(events[2].first, 1);
    EXPECT_EQ(events[9].first, 1);
}

TEST(PilotEmulator, ReadCardAndDayClose)
{
    ClockSleeper sleeper;
    ScriptedDialogs dialogs;
    bool sberCard = true;
    dialogs.answer = [&](std::vector<TInputState>& s) {
        s[0].checked = sberCard;
        s[1].text = "9876";
        return true;
    };
    TPilotNTWrapper w("1", true, 0, false);
    w.LoadLibrary("", nullptr);
    std::string card, hash;
    EXPECT_EQ(w.ReadCard(card, hash), 0);
    EXPECT_EQ(card, "9876");
    sberCard = false;
    EXPECT_EQ(w.ReadCard(card, hash), 4180);
    EXPECT_EQ(card, "9876") << "another bank's card is read too";
    EXPECT_EQ(w.GetTerminalID(), kPilotEmulatorTerminalId);
    NrPilotAuthRecord r;
    InitPilotAuthRecord(r, 7, 0);
    EXPECT_EQ(w.CloseDay(r), 0);
    EXPECT_EQ(GetPilotCheckText(r).rfind("Эмулятор терминал \"Сбербанк\"\r\nСмена закрыта ", 0), 0u);
    FreePilotCheck(r);
}

}  // namespace
}  // namespace terminals
