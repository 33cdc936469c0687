// The program starts of the process tests: a start that ends before its
// listening line is tried again on other ports instead of being waited out,
// and a wait for one of several lines ends at the first that comes.
#include "station/forecourt/tests/program_test_support.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <signal.h>

#include "platform/os/tests/test_folder.h"

namespace forecourt_testing {
namespace {

TEST(ProgramTestSupport, AStartThatEndsBeforeListeningIsTriedAgainOnOtherPorts)
{
    struct Row {
        const char* name;
        int endingStarts;  // starts that end at once, as on a taken port
        int starts;        // starts made in all
        bool started;
    } rows[] = {
        {"listens at the first start", 0, 1, true},
        {"its port taken twice", 2, 3, true},
        {"taken at every attempt", 99, 5, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string dir = os::testing::FreshTestFolder("start_on_free_ports");
        const std::string log = dir + "/program.log";
        std::vector<int> written;
        int starts = 0;
        const auto began = std::chrono::steady_clock::now();
        const TListeningProgram program = StartOnFreePorts(
            2, log, [&](int port) { written.push_back(port); },
            [&] {
                ++starts;
                const std::string script =
                    starts <= r.endingStarts
                        ? std::string("exit 1")
                        : "echo 'listening on " + std::to_string(written.back()) + "' >>'" + log + "'; exec sleep 60";
                return Spawn({"/bin/sh", "-c", script}, {}, "", dir + "/err");
            },
            [](int port) { return "listening on " + std::to_string(port); });
        EXPECT_EQ(starts, r.starts);
        EXPECT_EQ(written.size(), static_cast<std::size_t>(r.starts)) << "each start names its ports first";
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30)) << "no start waited out";
        for (int port : written) {
            EXPECT_GE(port, 1024);
            EXPECT_LT(port + 1, 65536);
        }
        if (!r.started) {
            EXPECT_EQ(program.pid, -1);
            EXPECT_EQ(program.port, 0);
            continue;
        }
        ASSERT_GT(program.pid, 0);
        EXPECT_EQ(program.port, written.back());
        kill(program.pid, SIGTERM);
        Wait(program.pid);
    }
}

TEST(ProgramTestSupport, TheFirstLineToAppearAfterTheStartIsTheAnswer)
{
    struct Row {
        const char* name;
        const char* before;  // already in the file when the wait starts
        const char* after;   // written later
        int expected;
    } rows[] = {
        {"the listening line", "", "started\n", 0},
        {"the refusal", "", "refused: bind: Address already in use\n", 1},
        {"the earlier of the two", "", "refused\nstarted\n", 1},
        {"an old line is not taken", "refused\n", "started\n", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string dir = os::testing::FreshTestFolder("first_to_appear");
        const std::string log = dir + "/program.log";
        std::ofstream(log) << r.before;
        const std::size_t from = FileSizeNow(log);
        std::ofstream(log, std::ios::app) << r.after;
        EXPECT_EQ(FirstToAppear(log, {"started", "refused"}, from), r.expected);
    }
}

// Where a listener is bound, as the tests of a program's ports read it.
TEST(ProgramTestSupport, ListeningAddressesOfAPort)
{
    struct Row {
        const char* name;
        const char* bind;
        std::vector<std::string> seen;
    } rows[] = {
        {"loopback", "127.0.0.1", {"127.0.0.1"}},
        {"every address", "0.0.0.0", {"0.0.0.0"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const int port = os::testing::FreeLocalPorts(1);
        ASSERT_GT(port, 0);
        EXPECT_TRUE(ListeningAddresses(port).empty()) << "nobody yet";
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, r.bind, &a.sin_addr);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(::listen(fd, 1), 0);
        EXPECT_EQ(ListeningAddresses(port), r.seen);
        ::close(fd);
    }
}

}  // namespace
}  // namespace forecourt_testing
