// The ends of a start: the station link's port held by another program.
#include <gtest/gtest.h>

#include <string>

#include "station/app/station_link_host.h"
#include "station/forecourt/start/link_port_taken.h"

namespace {

// The port's one message goes to stderr (and the log) and the start ends
// with code 1, never with a box that would wait for somebody.
TEST(StartEnds, ATakenLinkPortEndsWithItsMessageAndCodeOne)
{
    const std::string text = station::LinkPortTakenText(7010);
    testing::internal::CaptureStderr();
    const int code = forecourt::EndOnTakenLinkPort(station::ELinkPortTaken(text));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(err, text + "\n");
}

}  // namespace
