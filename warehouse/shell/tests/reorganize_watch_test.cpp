/*
 * Puts fakes into a chosen state, calls the watch and reads back the AttemptReorganize timer, the
 * banners, the posted events and the number of re-postings. The usual path is a check that arms
 * the timer, followed by AttemptTick called by hand, so no test waits for a clock. The view, the
 * data and the timer board go in through the constructor. The slice state does not, so one
 * TFakeSlices serves every watch a test builds. The watch keeps state between calls, seen in
 * TimeRuleArmed, so the order of calls inside a test matters.
 */
#include <gtest/gtest.h>

#include "main_window_fakes.h"
#include "warehouse/shell/reorganize_watch.h"

namespace warehouse {
namespace {

using testing::TFakeData;
using testing::TFakeSlices;
using testing::TFakeView;

class ReorganizeWatchTest : public ::testing::Test {
protected:
    TFakeView view_;
    TFakeData data_;
    TFakeSlices slices_;
    // The board takes the view and the watch takes all three members above it, so this declaration
    // order has to stay: members are constructed from top to bottom.
    TTimerBoard timers_{view_};
    TReorganizeWatch watch_{view_, data_, timers_};
};

// One watch runs through all rows, so each row also shows that the check clears what the row
// before it left. "time rule" ends with TimeRuleArmed true, and the next row, without the right,
// must bring it back to false and show the banner instead.
TEST_F(ReorganizeWatchTest, WhenTheAttemptTimerIsArmed)
{
    struct Case {
        const char* name;
        bool shiftJustClosed, onRelayClosing, autoSlice, allowed, warning;
        bool armed, timeRule, banner;
    };
    const Case cases[] = {
        {"nothing due", false, false, false, true, false, false, false, false},
        {"shift closed with slices tied to it", true, true, false, true, false, true, false, false},
        {"slices tied to closing, no shift closed", false, true, false, true, false, false, false, false},
        {"time rule", false, false, true, true, false, true, true, false},
        {"time rule without the right", false, false, true, false, true, false, false, true},
        {"warning only", false, false, false, true, true, false, false, true},
        {"shift closed beats the time rule", true, true, true, true, false, true, false, false},
    };
    for (const Case& c : cases) {
        slices_.onRelayClosing = c.onRelayClosing;
        slices_.autoSlice = c.autoSlice;
        slices_.warning = c.warning;
        data_.allowedToReorganize = c.allowed;
        // Armed beforehand so that a row expecting false proves the check stops a running timer,
        // not merely that it leaves an idle one alone.
        timers_.Set(TMainTimer::AttemptReorganize, true);
        watch_.CheckSMReorganizing(c.shiftJustClosed);
        EXPECT_EQ(timers_.Active(TMainTimer::AttemptReorganize), c.armed) << c.name;
        EXPECT_EQ(watch_.TimeRuleArmed(), c.timeRule) << c.name;
        EXPECT_EQ(view_.sliceBanner, c.banner) << c.name;
    }
}

TEST_F(ReorganizeWatchTest, TheTimersAndTheRelayEventWaitWhileLocked)
{
    slices_.onRelayClosing = true;
    data_.locked = true;
    watch_.RelayClosed();
    EXPECT_FALSE(timers_.Active(TMainTimer::AttemptReorganize));
    data_.locked = false;
    watch_.RelayClosed();
    EXPECT_TRUE(timers_.Active(TMainTimer::AttemptReorganize));

    slices_.onRelayClosing = false;
    slices_.autoSlice = true;
    // The first half left the timer armed. Without this reset the locked tick could not be seen to
    // do nothing, nor the free one to arm it.
    timers_.Set(TMainTimer::AttemptReorganize, false);
    data_.locked = true;
    watch_.SMReorganizingTick();
    EXPECT_FALSE(timers_.Active(TMainTimer::AttemptReorganize));
    data_.locked = false;
    watch_.SMReorganizingTick();
    EXPECT_TRUE(timers_.Active(TMainTimer::AttemptReorganize));
}

TEST_F(ReorganizeWatchTest, AnAttemptRepostsBetweenTheLockEvents)
{
    slices_.autoSlice = true;
    watch_.CheckSMReorganizing(false);
    // The expectation runs from inside the re-posting, where the lock event is already out and the
    // unlock is not. Looking at the list after the tick could not tell when the work itself
    // happened.
    slices_.during = [&] {
        EXPECT_EQ(data_.posted, (std::vector<std::string>{"FDBLocked", "SMReorganizeTrapped"}));
    };
    watch_.AttemptTick();
    EXPECT_EQ(slices_.reorganized, 1);
    EXPECT_EQ(data_.posted, (std::vector<std::string>{"FDBLocked", "SMReorganizeTrapped", "FDBUnLocked"}));
    EXPECT_FALSE(timers_.Active(TMainTimer::AttemptReorganize));
}

// The exception leaves AttemptTick, yet the unlock event is posted and the timer is stopped, so a
// failure neither keeps the others locked nor starts the attempt again by itself.
TEST_F(ReorganizeWatchTest, AFailedRepostingStillUnlocks)
{
    slices_.autoSlice = true;
    slices_.fails = true;
    watch_.CheckSMReorganizing(false);
    EXPECT_THROW(watch_.AttemptTick(), rtl::Exception);
    EXPECT_EQ(data_.posted, (std::vector<std::string>{"FDBLocked", "SMReorganizeTrapped", "FDBUnLocked"}));
    EXPECT_FALSE(timers_.Active(TMainTimer::AttemptReorganize));
}

// The first and the last row both find nothing due, but only the first was armed by the time rule:
// there the tick stops the timer, while in the last row it leaves the timer running.
TEST_F(ReorganizeWatchTest, AttemptOutcomes)
{
    struct Case {
        const char* name;
        bool timeRule;  // armed through the time rule first
        bool autoSlice, onRelayClosing, warning, locked;
        int reorganized;
        bool timerAfter, banner;
    };
    const Case cases[] = {
        {"the time window closed", true, false, false, false, false, 0, false, false},
        {"locked elsewhere: keep trying", false, false, true, false, true, 0, true, false},
        {"locked with the warning: the banner", false, false, true, true, true, 0, false, true},
        {"tied to closing, free", false, false, true, false, false, 1, false, false},
        {"nothing due at all", false, false, false, false, false, 0, true, false},
    };
    for (const Case& c : cases) {
        TFakeView view;
        TFakeData data;
        TTimerBoard timers(view);
        TReorganizeWatch watch(view, data, timers);
        // The view, data, timers and watch are new for each row, but slices_ belongs to the
        // fixture, so its counter and flags are set back by hand.
        slices_.reorganized = 0;
        slices_.autoSlice = c.timeRule;
        slices_.onRelayClosing = false;
        slices_.warning = false;
        watch.CheckSMReorganizing(false);
        // For rows without the time rule the check above has just stopped the timer, so it is
        // armed again here to give every row the same start.
        timers.Set(TMainTimer::AttemptReorganize, true);
        slices_.autoSlice = c.autoSlice;
        slices_.onRelayClosing = c.onRelayClosing;
        slices_.warning = c.warning;
        data.locked = c.locked;
        watch.AttemptTick();
        EXPECT_EQ(slices_.reorganized, c.reorganized) << c.name;
        EXPECT_EQ(timers.Active(TMainTimer::AttemptReorganize), c.timerAfter) << c.name;
        EXPECT_EQ(view.sliceBanner, c.banner) << c.name;
    }
}

TEST_F(ReorganizeWatchTest, TrappedStopsTheAttempt)
{
    slices_.autoSlice = true;
    watch_.CheckSMReorganizing(false);
    watch_.ReorganizeTrapped();
    EXPECT_FALSE(timers_.Active(TMainTimer::AttemptReorganize));
    // Stopping the timer does not prevent a direct call. The tick must find by itself that the
    // attempt is over, so no SMReorganizeTrapped appears between the lock and the unlock.
    watch_.AttemptTick();
    EXPECT_EQ(data_.posted, (std::vector<std::string>{"FDBLocked", "FDBUnLocked"}))
        << "a stopped attempt does not re-post";
    EXPECT_EQ(slices_.reorganized, 0);
}

TEST_F(ReorganizeWatchTest, TheReorgBannerFollowsTheNeed)
{
    // Starts with the banner shown, so the first check has to hide it actively.
    view_.reorgBanner = true;
    watch_.CheckReorganizingNeeded();
    EXPECT_FALSE(view_.reorgBanner);
    slices_.reorganizingNeeded = true;
    watch_.CheckReorganizingNeeded();
    EXPECT_TRUE(view_.reorgBanner);
}

// Only a strictly newer slice moves the action time: 46000.4 against 46000.3 does, an equal
// 46000.3 does not. The new value, 46000.5, is not the slice's own time. The failing row has the
// same times as the first, so the failure alone keeps 46000.3 in place.
TEST_F(ReorganizeWatchTest, UpdateSlicesMovesTheLastActionTime)
{
    struct Case {
        const char* name;
        double created, action;
        bool fails;
        double actionAfter;
        bool error;
    };
    const Case cases[] = {
        {"a newer slice", 46000.4, 46000.3, false, 46000.5, false},
        {"no newer slice", 46000.2, 46000.3, false, 46000.3, false},
        {"the same moment", 46000.3, 46000.3, false, 46000.3, false},
        {"a failing read", 46000.4, 46000.3, true, 46000.3, true},
    };
    for (const Case& c : cases) {
        TFakeView view;
        TFakeData data;
        TTimerBoard timers(view);
        TReorganizeWatch watch(view, data, timers);
        data.sliceCreated = rtl::TDateTime(c.created);
        data.actionTime = rtl::TDateTime(c.action);
        data.actionTimeFails = c.fails;
        watch.UpdateSlices();
        EXPECT_EQ(data.actionTime.Value(), c.actionAfter) << c.name;
        if (c.error)
            EXPECT_EQ(view.errors, std::vector<std::string>{"Ошибка: Ошибка при обновлении времени последней операции"})
                << c.name;
        else
            EXPECT_TRUE(view.errors.empty()) << c.name;
        // The config has to be read again as the first traced step, and just in the rows where the
        // action time moved. The emptiness test guards the index.
        const bool reread = !data.trace.empty() && data.trace[0] == "reread trade config";
        EXPECT_EQ(reread, c.actionAfter != c.action) << c.name;
    }
}

}  // namespace
}  // namespace warehouse
