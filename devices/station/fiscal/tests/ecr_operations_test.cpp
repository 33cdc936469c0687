// The register operations with their wait on a scripted register: the
// brief first wait, the wait window's ticks and its five-minute count-down
// on the test's clock, and what each menu operation queues.
#include <gtest/gtest.h>

#include "core/base/runtime/message_dialogs.h"
#include "devices/station/fiscal/ecr_operations.h"
#include "devices/station/fiscal/tests/ecr_worker_test_support.h"

using namespace devices;
using namespace devices::testing;
using R = core::TEcrOperationResult;

namespace {

// The wait window on the test's clock: each tick moves the clock 250 ms;
// onTick runs before the logic looks (the test opens the register's gate).
class TickingWindow : public IEcrOperationDialogs {
public:
    std::int64_t now = 1000;
    int ticks = 0;
    int shown = 0;
    std::function<void(int tick)> onTick;
    std::vector<std::string> titles;
    rtl::Currency enteredSum;
    bool RunWait(TEcrWaitLogic& logic) override
    {
        ++shown;
        titles.push_back(logic.Title());
        while (true) {
            now += TEcrWaitLogic::kTickMs;
            ++ticks;
            if (onTick)
                onTick(ticks);
            if (logic.Tick(now) != TEcrWaitLogic::TState::Waiting)
                break;
        }
        return logic.State() == TEcrWaitLogic::TState::Succeeded;
    }
    bool EnterSum(rtl::Currency& amount, const std::string&) override
    {
        amount = enteredSum;
        return true;
    }
};

struct ScopedWindow {
    TickingWindow window;
    IEcrOperationDialogs* previous = SetEcrOperationDialogs(&window);
    ~ScopedWindow() { SetEcrOperationDialogs(previous); }
};

// Message dialogs answered with their default button, each one kept.
class DialogLog : public core::IDialogService {
public:
    DialogLog() : previous_(core::SetDialogService(this)) {}
    ~DialogLog() override { core::SetDialogService(previous_); }
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        shown.push_back(r.message);
        return r.defaultIndex + 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    std::vector<std::string> shown;

private:
    core::IDialogService* previous_;
};

}  // namespace

TEST(EcrOperations, FirstWaitThenTheWindowUntilTheOutcomeOrTheCountDown)
{
    struct Row {
        const char* name;
        bool answerInFirstWait;
        int openAtTick;  // 0: never
        bool registerFails;
        bool expected;
        int ticks;
    } rows[] = {
        {"outcome within the first 500 ms: no window", true, 0, false, true, 0},
        {"outcome after three ticks of the window", false, 3, false, true, 3},
        {"failure outcome in the window", false, 2, true, false, 2},
        {"five minutes without an answer", false, 0, false, false, 1200},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        WorkerSide side("operations_wait");
        ScopedWindow scoped;
        TickingWindow& window = scoped.window;
        side.reg->gateAt = "CashIn";
        if (r.registerFails)
            side.reg->failures["CashIn"] = 1;
        side.CloseGate();
        TEcrOperations ops(side.ecr.get());
        ops.ClockMs = [&] { return window.now; };
        std::vector<std::int32_t> firstWaits;
        std::int32_t tid = 0;
        ops.FirstWait = [&](TEcrEvents&, std::int32_t t, std::int32_t ms) -> TEcrEventRef {
            firstWaits.push_back(ms);
            tid = t;
            if (!r.answerInFirstWait)
                return nullptr;
            side.OpenGate();
            return side.Await(t);
        };
        window.onTick = [&](int tick) {
            if (tick == r.openAtTick) {
                side.WaitAtGate();
                side.OpenGate();
                side.Await(tid);
            }
        };
        EXPECT_EQ(ops.CashIn(rtl::Currency::FromInt(100)), r.expected);
        EXPECT_EQ(firstWaits, std::vector<std::int32_t>{500});
        EXPECT_EQ(window.ticks, r.ticks);
        EXPECT_EQ(window.shown, r.answerInFirstWait ? 0 : 1);
        if (window.shown) {
            EXPECT_EQ(window.titles[0], "Внесение денег в ККМ");
        }
        if (r.openAtTick == 0 && !r.answerInFirstWait) {
            EXPECT_FALSE(side.events.Find(tid)) << "the count-down does not abort the transaction";
            side.OpenGate();
            const TEcrEventRef late = side.Await(tid);
            ASSERT_TRUE(late);
            EXPECT_EQ(late->Result, R::EorOperationComplete);
        }
    }
}

TEST(EcrOperations, WhatTheMenuOperationsQueue)
{
    WorkerSide side("operations_menu");
    ScopedWindow scoped;
    DialogLog dialogs;
    TEcrOperations ops(side.ecr.get());
    ops.FirstWait = [&](TEcrEvents&, std::int32_t t, std::int32_t) { return side.Await(t); };

    // The X report is only queued: true whatever its outcome (the scripted
    // register has none and the operator cancels).
    EXPECT_TRUE(ops.PrintReport());
    side.Settle();
    ASSERT_EQ(side.dialogs.messages.size(), 1u);

    struct Row {
        const char* name;
        std::function<bool()> run;
        bool expected;
    } rows[] = {
        {"closing the shift without the report capability queues nothing", [&] { return ops.CloseShift(); }, false},
        {"cash in of 0 does nothing", [&] { return ops.CashIn(rtl::Currency()); }, false},
        {"cash out of a negative amount does nothing",
         [&] { return ops.CashOut("к", rtl::Currency::FromInt(-5)); }, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::size_t before = side.events.StoredCount();
        EXPECT_EQ(r.run(), r.expected);
        side.Settle();
        EXPECT_EQ(side.events.StoredCount(), before) << "nothing was queued";
    }

    // An entered amount of 0 is refused with its amount, and the action stops.
    scoped.window.enteredSum = rtl::Currency();
    EXPECT_THROW(ops.CashInOut(false), rtl::EAbort);
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown.back().rfind("Неправильная сумма: ", 0), 0u) << dialogs.shown.back();

    // A marking-code check whose outcome brought no result: the shop's
    // action stops.
    std::int32_t checkResult = 0;
    EXPECT_THROW(ops.ValidateMarkingCode("0104600439931256215Qbag!", 1, 0, checkResult), rtl::EAbort);
    EXPECT_EQ(checkResult, -1);
}
