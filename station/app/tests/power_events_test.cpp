// Power, temperature and key notices through a fake monitor block: the
// codes logged, the dispensing lock, the emergency shutdown, the exit key;
// a missing or untrusted block gives no notices and no errors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/os/tests/test_folder.h"
#include "station/app/power_events.h"
#include "station/app/power_monitor.h"
#include "station/data/station_data.h"

namespace {

using namespace station;

struct TPowerFixture {
    std::vector<std::string> log;
    std::vector<int> shutdowns;
    std::uint8_t lock = 0;
    bool terminating = false;
    std::string pane = "-";
    int exits = 0;
    std::vector<std::uint64_t> keys;
    TPowerEventHooks Hooks()
    {
        TPowerEventHooks h;
        h.terminating = [this] { return terminating; };
        h.logPowerChange = [this](std::uint8_t a, std::uint8_t b) {
            log.push_back("power " + std::to_string(a) + ">" + std::to_string(b));
        };
        h.logTemperatureChange = [this](std::uint8_t a, std::uint8_t b) {
            log.push_back("temp " + std::to_string(a) + ">" + std::to_string(b));
        };
        h.shutdownMainComputer = [this](int r) { shutdowns.push_back(r); };
        h.getLock = [this] { return lock; };
        h.setLock = [this](std::uint8_t r) { lock = r; };
        h.monitorControl = [this](int c) { log.push_back("control " + std::to_string(c)); };
        h.exitByKey = [this] { ++exits; };
        h.showKeyPane = [this](const std::string& t) { pane = t; };
        h.employeeKeyPresented = [this](std::uint64_t id) { keys.push_back(id); };
        return h;
    }
};

TEST(PowerEvents, PowerAndTemperature)
{
    struct Row {
        const char* name;
        bool temperature;
        std::uint32_t first;
        std::int32_t second;
        std::vector<int> shutdowns;
        std::uint8_t lock;
    } rows[] = {
        {"backup power, 299 999 ms left: shutdown reason 0 at once", false, 3, 299999, {0}, 0},
        {"backup power, 20 minutes left: lock, no shutdown", false, 2, 1200000, {}, kDispenseLockPower},
        {"backup power, 30 minutes left: nothing yet", false, 2, 1800000, {}, 0},
        {"high bits of the power state ignored", false, 0xF2, 1200000, {}, kDispenseLockPower},
        {"temperature critical, 60 s left: lock", true, 2 | (71 << 8), 60, {}, kDispenseLockPower},
        {"temperature critical, 15 s left: shutdown reason 3", true, 3 | (80 << 8), 15, {3}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TPowerFixture f;
        TPowerEvents events(f.Hooks());
        if (r.temperature)
            events.TemperatureStateMessage(r.first, r.second);
        else
            events.PowerStateMessage(r.first, r.second);
        EXPECT_EQ(f.shutdowns, r.shutdowns);
        EXPECT_EQ(f.lock, r.lock);
    }
    // The lock clears when the state recovers; codes follow the table.
    TPowerFixture f;
    TPowerEvents events(f.Hooks());
    events.PowerStateMessage(2, 1200000);
    events.PowerStateMessage(4, 0);
    EXPECT_EQ(f.lock, 0);
    events.TemperatureStateMessage(2 | (70 << 8), 60);
    EXPECT_EQ(events.Temperature(), 70);
    events.TemperatureStateMessage(1, 0);
    EXPECT_EQ(f.lock, 0);
    EXPECT_EQ(f.log, (std::vector<std::string>{"power 0>3", "power 3>2", "temp 0>2", "temp 2>1"}));
    // While terminating: ignored.
    f.terminating = true;
    events.PowerStateMessage(3, 0);
    EXPECT_TRUE(f.shutdowns.empty());
}

TEST(PowerEvents, Keys)
{
    TPowerFixture f;
    TPowerEvents events(f.Hooks());
    events.KeyMessage(0x12, 0x34567890);
    EXPECT_EQ(f.keys, std::vector<std::uint64_t>{0x1234567890ull});
    events.KeyMessage(0x1000000, 12000);
    EXPECT_EQ(f.pane, "Для выхода продолжайте удерживать ключ еще 2 сек");
    EXPECT_EQ(f.exits, 0);
    events.KeyMessage(0x1000000, 9999);
    EXPECT_EQ(f.exits, 1);
    EXPECT_EQ(f.log, std::vector<std::string>{"control 135"});
    EXPECT_EQ(f.pane, "Для выхода продолжайте удерживать ключ");
    events.KeyMessage(0x2000000, 0);
    EXPECT_EQ(f.pane, "");
    // Held again while terminating: no second exit.
    f.terminating = true;
    events.KeyMessage(0x1000000, 5000);
    EXPECT_EQ(f.exits, 1);
}

std::vector<std::uint8_t> Block(std::initializer_list<std::tuple<std::uint8_t, std::string, std::uint32_t, std::uint32_t>> slots)
{
    std::vector<std::uint8_t> b(kMonitorBlockSize, 1);
    std::size_t i = 0;
    for (const auto& [state, name, first, second] : slots) {
        std::uint8_t* s = b.data() + i++ * kMonitorSlotSize;
        s[0] = state;
        s[1] = static_cast<std::uint8_t>(name.size());
        std::memcpy(s + 2, name.data(), name.size());
        std::memset(s + 260, 0, 4);
        for (int k = 0; k < 4; ++k) {
            s[264 + k] = static_cast<std::uint8_t>(first >> (8 * k));
            s[268 + k] = static_cast<std::uint8_t>(second >> (8 * k));
        }
    }
    return b;
}

TEST(PowerMonitorBlock, SlotsAndMalformedBlocks)
{
    struct Row {
        const char* name;
        std::vector<std::uint8_t> block;
        std::vector<TMonitorNotice> notices;
        bool changed;
    } rows[] = {
        {"three waiting notices in slot order",
         Block({{0, "WM_NR_POWER_NOTIFY", 2, 1200000}, {0, "WM_NR_IBUTTON_NOTIFY", 0x1000000, 12000},
                {0, "WM_NR_TEMPERATURE_NOTIFY", 0x4602, 60}}),
         {{TMonitorMessage::Power, 2, 1200000}, {TMonitorMessage::Key, 0x1000000, 12000},
          {TMonitorMessage::Temperature, 0x4602, 60}},
         true},
        {"relayed slots are skipped", Block({{1, "WM_NR_POWER_NOTIFY", 2, 5}}), {}, false},
        {"an unknown name is dropped but marked", Block({{0, "WM_OTHER", 2, 5}}), {}, true},
        {"a name longer than its length byte says is cut",
         Block({{0, "WM_NR_POWER_NOTIFYX", 2, 5}}), {}, true},
        {"a short block gives nothing", std::vector<std::uint8_t>(100, 0), {}, false},
        {"a long block gives nothing", std::vector<std::uint8_t>(kMonitorBlockSize + 1, 0), {}, false},
        {"an all-zero block: empty names", std::vector<std::uint8_t>(kMonitorBlockSize, 0), {}, true},
        {"length 255 over the padding", [] {
             std::vector<std::uint8_t> b(kMonitorBlockSize, 1);
             b[0] = 0;
             b[1] = 255;
             return b;
         }(), {}, true},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<TMonitorNotice> out;
        EXPECT_EQ(TakeMonitorNotices(r.block, out), r.changed);
        EXPECT_EQ(out, r.notices);
        std::vector<TMonitorNotice> again;
        TakeMonitorNotices(r.block, again);
        EXPECT_TRUE(again.empty());
    }
}

TEST(PowerMonitorBlock, OnlyATrustedSegmentIsRead)
{
    struct Owner {
        const char* name;
        uid_t owner;
        mode_t mode;
        bool trusted;
    } owners[] = {
        {"root", 0, 0600, true},
        {"the monitor's user", 500, 0644, true},
        {"another user", 501, 0600, false},
        {"root but writable by the group", 0, 0620, false},
        {"the monitor's but writable by anyone", 500, 0602, false},
    };
    for (const Owner& o : owners) {
        SCOPED_TRACE(o.name);
        EXPECT_EQ(MonitorSegmentTrusted(o.owner, o.mode, 500), o.trusted);
    }

    const std::string folder = os::testing::FreshTestFolder("power_monitor") + "/";
    // No block: quiet.
    {
        TPowerMonitorBlock none("nrpm", geteuid(), folder);
        EXPECT_TRUE(none.Poll().empty());
        EXPECT_FALSE(none.Open());
    }
    struct Row {
        const char* name;
        mode_t mode;
        uid_t monitorUid;
        bool read;
    } rows[] = {
        {"ours, private", 0600, geteuid(), true},
        {"writable by the group", 0660, geteuid(), false},
        {"writable by anyone", 0666, geteuid(), false},
        {"readable by all, written by the owner only", 0644, geteuid(), true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::vector<std::uint8_t> b = Block({{0, "WM_NR_POWER_NOTIFY", 3, 299999}});
        const std::string path = folder + "nrpm";
        std::filesystem::remove(path);
        const int fd = open(path.c_str(), O_CREAT | O_RDWR, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, b.data(), b.size()), static_cast<ssize_t>(b.size()));
        fchmod(fd, r.mode);
        close(fd);
        TPowerMonitorBlock block("nrpm", r.monitorUid, folder);
        const auto notices = block.Poll();
        EXPECT_EQ(notices.size(), r.read ? 1u : 0u);
        EXPECT_TRUE(block.Poll().empty());
    }
}

TEST(PowerMonitorBlock, NoticesReachTheApplicationObject)
{
    // A fake monitor writes its block; each poll relays the waiting slots.
    const std::string folder = os::testing::FreshTestFolder("power_monitor_flow") + "/";
    const std::string path = folder + "nrpm";
    auto put = [&](const std::vector<std::uint8_t>& b) {
        const int fd = open(path.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, b.data(), b.size()), static_cast<ssize_t>(b.size()));
        close(fd);
    };
    TPowerFixture f;
    TPowerEvents events(f.Hooks());
    TPowerMonitorBlock block("nrpm", geteuid(), folder);
    auto relay = [&] {
        for (const TMonitorNotice& n : block.Poll()) {
            if (n.message == TMonitorMessage::Power)
                events.PowerStateMessage(n.first, static_cast<std::int32_t>(n.second));
            else if (n.message == TMonitorMessage::Temperature)
                events.TemperatureStateMessage(n.first, static_cast<std::int32_t>(n.second));
            else
                events.KeyMessage(n.first, n.second);
        }
    };
    put(Block({{0, "WM_NR_POWER_NOTIFY", 2, 1200000}, {0, "WM_NR_IBUTTON_NOTIFY", 0x05, 0x11},
                 {0, "WM_NR_TEMPERATURE_NOTIFY", 2 | (70 << 8), 60}}));
    relay();
    EXPECT_EQ(f.lock, kDispenseLockPower);
    EXPECT_EQ(f.keys, std::vector<std::uint64_t>{0x500000011ull});
    EXPECT_EQ(events.Temperature(), 70);
    relay();  // the slots are relayed: nothing twice
    EXPECT_EQ(f.keys.size(), 1u);
    // The block is the same file: the monitor reuses a slot for the exit key.
    {
        const int fd = open(path.c_str(), O_RDWR);
        const auto b = Block({{0, "WM_NR_IBUTTON_NOTIFY", 0x1000000, 9000}});
        ASSERT_EQ(pwrite(fd, b.data(), kMonitorSlotSize, 0), static_cast<ssize_t>(kMonitorSlotSize));
        close(fd);
    }
    relay();
    EXPECT_EQ(f.exits, 1);
    EXPECT_TRUE(f.shutdowns.empty());
}

}  // namespace
