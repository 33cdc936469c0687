/*
 * Pins down how the mode number and two flags decide between attended and unattended operation,
 * and how a change of mode reaches its followers. The mode and the flags are process-wide state
 * behind free functions, so the fixture puts them back after each test. A change travels through
 * the event hub, which has to exist before the mode is set for a follower to hear of it. The last
 * test feeds altered bit sets to the validator, where bit n stands for mode n.
 */
#include "station/data/app_mode.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/tests/scoped_dispatcher.h"
#include "station/data/evts.h"

namespace {

class AppMode : public ::testing::Test {
protected:
    void TearDown() override
    {
        station::SetAppMode(0);
        station::SetAutomaticMode(false);
        station::SetPaymentTerminalServiceMenu(false);
    }
    rtl::testing::ScopedDispatcher dispatcher_;
};

TEST_F(AppMode, AttendedAndUnattended)
{
    // In these rows a flag outranks the mode: mode 7 is neither on its own, yet automatic makes it
    // unattended and the service menu makes it attended. No row sets both flags, so their
    // precedence is left open.
    struct Case {
        const char* name;
        std::uint8_t mode;
        bool automatic;
        bool serviceMenu;
        bool attended;
        bool unattended;
    } cases[] = {
        {"classic workstation", 0, false, false, true, false},
        {"classic with the screen shield up", 0, true, false, false, true},
        {"manager's workplace", 2, false, false, true, false},
        {"payment terminal", 3, false, false, false, true},
        {"payment terminal with its service menu", 3, false, true, true, false},
        {"card terminal", 4, false, false, false, true},
        {"mode 7 belongs to neither", 7, false, false, false, false},
        {"mode 7 in automatic mode", 7, true, false, false, true},
        {"mode 7 with the service menu", 7, false, true, true, false},
        {"mode 9 belongs to neither", 9, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        station::SetAppMode(c.mode);
        station::SetAutomaticMode(c.automatic);
        station::SetPaymentTerminalServiceMenu(c.serviceMenu);
        EXPECT_EQ(station::IsAttendedMode(), c.attended);
        EXPECT_EQ(station::IsUnattendedMode(), c.unattended);
        EXPECT_EQ(station::IsPaymentTerminalAppMode(), c.mode == 3);
        EXPECT_EQ(station::IsCardTerminalAppMode(), c.mode == 4);
    }
}

TEST_F(AppMode, ChangeIsSignalledOnceAndOnlyWhenTheModeChanges)
{
    station::SetAppMode(0);  // before the hub: nothing to signal
    station::TEvts hub;
    EXPECT_EQ(station::Evts(), &hub);
    int signals = 0;
    core::TDependent follower;
    follower.OnUpdate = [&](core::TDependent*, void*) { ++signals; };
    follower.SetModel(&hub.AppModeChanged);

    struct Step {
        const char* name;
        std::uint8_t mode;
        // Running total, not a count per step: 0 after repeating mode 0, 1 after moving to 3,
        // still 1 after repeating 3, 2 after moving to 4.
        int signalsAfter;
    } steps[] = {
        {"same mode again", 0, 0},
        {"to the payment terminal", 3, 1},
        {"payment terminal again", 3, 1},
        {"to the card terminal", 4, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        station::SetAppMode(s.mode);
        EXPECT_EQ(station::GetAppMode(), s.mode);
        EXPECT_EQ(signals, s.signalsAfter);
    }
    EXPECT_THROW(station::TEvts second, rtl::Exception);
}

TEST_F(AppMode, SetsMustClassifyEveryMode)
{
    EXPECT_NO_THROW(station::ValidateAppModeSets());
    // Each row spoils one bit of the attended set: clearing 1u << 6 leaves mode 6 unclassified,
    // and setting 1u << 3 claims mode 3, which the unattended set already holds.
    struct Case {
        const char* name;
        std::uint8_t attended;
        std::uint8_t unattended;
    } cases[] = {
        {"mode 6 in no set", station::kAttendedModes & ~(1u << 6), station::kUnattendedModes},
        {"mode 3 in both sets", station::kAttendedModes | (1u << 3), station::kUnattendedModes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            station::ValidateAppModeSets(c.attended, c.unattended);
            ADD_FAILURE() << "accepted";
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(e.Message(), "erraneous classified app mode");
        }
    }
}

}  // namespace
