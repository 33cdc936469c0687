// Two copies of the program in one test: each listens on its own socket in
// a private folder; one finds the other and selects a pump there, asks it
// to come to the front, and finds nobody when the other copy is gone or
// does not answer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/os/socket.h"
#include "platform/os/tests/test_folder.h"
#include "station/app/peer_link.h"

namespace {

using namespace station;

TEST(PeerLink, SecondCopyTakesTheMessages)
{
    const std::string folder = os::testing::FreshTestFolder("peer_link");
    ::chmod(folder.c_str(), 0700);
    TPeerLink a("C:|AZS1|NiRtFORECOURT.mux", folder);
    ASSERT_TRUE(a.Listen());
    EXPECT_TRUE(a.FindPeer(50).empty()) << "alone";
    EXPECT_FALSE(a.SelectPumpInPeer(3));

    auto b = std::make_unique<TPeerLink>("C:|AZS2|NiRtFORECOURT.mux", folder);
    ASSERT_TRUE(b->Listen());
    EXPECT_NE(a.Path(), b->Path()) << "one socket per instance lock";
    std::vector<std::string> got;
    b->onSelectPump = [&](std::int32_t n) { got.push_back("pump " + std::to_string(n)); };
    b->onComeToFront = [&](const std::string& sender) { got.push_back("front " + sender); };
    std::atomic<bool> stop{false};
    std::thread serve([&] {
        while (!stop) {
            b->Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const std::string peer = a.FindPeer();
    EXPECT_EQ(peer, b->Path());
    EXPECT_TRUE(a.SelectPumpInPeer(7));
    EXPECT_TRUE(a.Post(peer, kMsgComeToFront, 0));
    for (int i = 0; i < 2000 && got.size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    serve.join();
    EXPECT_EQ(got, (std::vector<std::string>{"pump 7", "front " + a.Path()}));

    // A copy that hangs: its socket accepts but nobody answers.
    b.reset();
    const int hung = os::ListenUnix(PeerSocketPath(folder, "hung"), true, 4);
    ASSERT_GE(hung, 0);
    EXPECT_TRUE(a.FindPeer(50).empty()) << "a hung copy is given up";
    os::CloseSocket(hung);
    os::RemoveUnixSocketFile(PeerSocketPath(folder, "hung"));
}

}  // namespace
