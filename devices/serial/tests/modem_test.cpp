#include "devices/serial/modem.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <thread>

#include "core/channels/tests/byte_feed.h"
#include "devices/serial/tests/frame_test_support.h"
#include "devices/serial/tests/mux_simulator.h"

namespace serial {
namespace {

// How one scripted modem behaves at one speed.
struct ModemScript {
    bool opens = true;
    // Bursts handed out after "at": each read returns the next byte of the
    // current burst; an empty read ends a burst.
    std::vector<std::string> bursts;
};

struct Journal {
    std::vector<std::pair<int, int>> opens;  // COM number, speed
};

class ScriptedModemPort : public core::testing::FeedPort {
public:
    ScriptedModemPort(std::map<std::pair<int, int>, ModemScript>& scripts, Journal& journal)
        : scripts_(scripts), journal_(journal)
    {
    }
    void Open(std::int32_t comNumber) override
    {
        journal_.opens.push_back({comNumber, BaudRate()});
        auto it = scripts_.find({comNumber, BaudRate()});
        if (it == scripts_.end() || !it->second.opens)
            RaiseException(core::kChErrOpen);
        script_ = &it->second;
        open_ = true;
        feed_.Reset({});
    }
    std::int32_t Write(const void* buffer, std::int32_t count, std::int32_t) override
    {
        if (std::string(static_cast<const char*>(buffer), static_cast<std::size_t>(count)) == "at\r")
            feed_.Reset(std::deque<std::string>(script_->bursts.begin(), script_->bursts.end()));
        return count;
    }

private:
    std::map<std::pair<int, int>, ModemScript>& scripts_;
    Journal& journal_;
    const ModemScript* script_ = nullptr;
};

struct DetectCase {
    const char* name;
    std::vector<int> present;
    std::map<std::pair<int, int>, ModemScript> scripts;
    TModemFound expected;
    std::vector<std::pair<int, int>> opens;
};

TEST(ModemTest, DetectTable)
{
    const std::vector<DetectCase> rows = {
        {"no port answers: every present port at four speeds",
         {0, 2},
         {{{0, 115200}, {}}, {{0, 57600}, {}}, {{0, 33600}, {}}, {{0, 9600}, {}},
          {{2, 115200}, {}}, {{2, 57600}, {}}, {{2, 33600}, {}}, {{2, 9600}, {}}},
         {-1, -1},
         {{0, 115200}, {0, 57600}, {0, 33600}, {0, 9600}, {2, 115200}, {2, 57600}, {2, 33600}, {2, 9600}}},
        {"echo and OK in one burst",
         {1},
         {{{1, 115200}, {true, {"at\r\r\nOK\r\n"}}}},
         {1, 115200},
         {{1, 115200}}},
        {"echo first, OK after a pause: found by the second read",
         {1},
         {{{1, 115200}, {true, {"at\r", "\r\nOK\r\n"}}}},
         {1, 115200},
         {{1, 115200}}},
        {"modem without echo at a lower speed",
         {3},
         {{{3, 115200}, {true, {"garbage"}}}, {{3, 57600}, {true, {"\r\nOK\r\n"}}}},
         {3, 57600},
         {{3, 115200}, {3, 57600}}},
        {"a port that does not open at 115200 is not tried lower",
         {0, 4},
         {{{0, 115200}, {false, {}}}, {{0, 57600}, {true, {"OK"}}}, {{4, 115200}, {true, {"OK"}}}},
         {4, 115200},
         {{0, 115200}, {4, 115200}}},
    };
    for (const DetectCase& row : rows) {
        SCOPED_TRACE(row.name);
        auto scripts = row.scripts;
        Journal journal;
        TModem modem;
        modem.SetPortMaker([&] { return std::make_unique<ScriptedModemPort>(scripts, journal); });
        modem.SetPortProbe([&](std::int32_t n) {
            return std::find(row.present.begin(), row.present.end(), n) != row.present.end();
        });
        modem.SetSleeper([](std::int32_t) {});
        const TModemFound found = modem.Detect();
        EXPECT_EQ(found.ComNumber, row.expected.ComNumber);
        EXPECT_EQ(found.BaudRate, row.expected.BaudRate);
        EXPECT_EQ(journal.opens, row.opens);
    }
}

// A port that never falls silent: noise, or a device that is no modem.
class BabblingPort : public core::testing::FeedPort {
public:
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t) override
    {
        // A reader that does not stop is caught here instead of hanging.
        if (count < 1 || ++reads > 1'000'000)
            return 0;
        *static_cast<char*>(buffer) = "OK\r\n"[reads % 4];
        return 1;
    }
    long reads = 0;
};

TEST(ModemTest, ALineThatNeverFallsSilentEndsEachAnswer)
{
    BabblingPort* port = nullptr;
    TModem modem;
    modem.SetPortMaker([&] {
        auto made = std::make_unique<BabblingPort>();
        port = made.get();
        return made;
    });
    modem.SetSleeper([](std::int32_t) {});
    ASSERT_TRUE(modem.OpenAt(0, 9600, core::kStopBitsOne, 8, core::kParityNone));
    const std::string answer = modem.ReadAnswer(10, 10);
    EXPECT_EQ(answer.size(), 4096u);
    EXPECT_LT(port->reads, 1'000'000);
    // The probe itself ends too, three answers later.
    EXPECT_TRUE(modem.Probe());
    EXPECT_LT(port->reads, 1'000'000);
}

TEST(ModemTest, ModemOnPseudoTerminal)
{
    core::testing::RegistryScope registry("modem_pty");
    // Only COM6 leads anywhere.
    for (int n = 1; n <= 32; ++n)
        ASSERT_TRUE(os::SetComPortDevicePath(n, "/nonexistent/tty" + std::to_string(n)));
    testing::MuxPty pty(5);
    std::atomic<bool> stop{false};
    std::thread modem([&] {
        std::string heard;
        while (!stop) {
            pollfd p{pty.Master(), POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            char buffer[64];
            const ssize_t n = ::read(pty.Master(), buffer, sizeof buffer);
            if (n <= 0)
                continue;
            heard.append(buffer, static_cast<std::size_t>(n));
            if (heard.find("at\r") != std::string::npos) {
                heard.clear();
                const std::string reply = "at\r\r\nOK\r\n";
                if (::write(pty.Master(), reply.data(), reply.size()) < 0)
                    break;
            }
        }
    });
    TModem probe;
    probe.SetSleeper([](std::int32_t) {});
    const TModemFound found = probe.Detect();
    stop = true;
    modem.join();
    EXPECT_EQ(found.ComNumber, 5);
    EXPECT_EQ(found.BaudRate, 115200);
}

}  // namespace
}  // namespace serial
