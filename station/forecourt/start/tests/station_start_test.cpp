// The station before its start and after a start that never came: nothing
// to take down, no link to lose.
#include <gtest/gtest.h>

#include "station/forecourt/start/station_start.h"

namespace {

TEST(StationStart, AStationNotStartedHasNothingToStopAndNoLinkToLose)
{
    forecourt::TStation st;
    EXPECT_FALSE(st.LinkLost());
    EXPECT_FALSE(st.adminMode);
    // The take-down runs again in the destructor: twice is harmless.
    st.StopLink();
    st.StopLink();
    EXPECT_FALSE(st.link);
    EXPECT_FALSE(st.client);
    EXPECT_FALSE(st.office);
    EXPECT_FALSE(st.discovery);
    EXPECT_FALSE(st.infoBroadcaster);
    // No feed: the data module's poll of the broadcast does nothing.
    st.PollInfoBroadcast();
}

}  // namespace
