// The level meter emulator's logic without a window: rows per driver and
// channel, the modes, empty cells, the timer and edits of the display.
#include "devices/station/tanks/level_meter_emulator.h"

#include <gtest/gtest.h>

#include "core/channels/com_port.h"
#include "devices/station/tanks/tests/tanks_test_support.h"

#include <thread>

namespace devices {
namespace {

// The row key packs channel and driver as channel * 256 + Sequence(): with a sequence of 1,
// channel 3 gets 769, and ShownChannel gets the 3 back from it.
TEST(LevelMeterEmulator, FirstReadCreatesTheRow)
{
    TStrEmuDriver driver;
    LmChannelData data;
    driver.ReadChannel(3, data);
    auto* window = TLevelMeterEmulatorData::Shared();
    ASSERT_NE(window, nullptr);
    auto& sd = window->Data();
    ASSERT_EQ(sd.RecordCount(), 1);
    sd.First();
    const std::int32_t key = sd.FieldByName("TankNo").AsInteger();
    EXPECT_EQ(key, 3 * 256 + driver.Sequence());
    EXPECT_EQ(TLevelMeterEmulatorData::ShownChannel(key), 3);
    EXPECT_EQ(sd.FieldByName("Mode").AsString(), "отпуск");
    EXPECT_EQ(data.Flags, lmfAnswered | lmfLevel | lmfVolume | lmfDensity | lmfWaterLevel | lmfTemperature);
    EXPECT_EQ(data.Level, 1000);
    EXPECT_EQ(data.Volume, 5000);
    EXPECT_EQ(data.Temperature, 20);
    EXPECT_FLOAT_EQ(data.Density, 0.75f);
}

// Both drivers read channel 1, and their differing sequence numbers keep the rows apart.
TEST(LevelMeterEmulator, TwoDriversUseTwoRowsAndShareTheWindow)
{
    TStrEmuDriver first;
    TStrEmuDriver second;
    EXPECT_EQ(second.Sequence(), first.Sequence() + 1);
    LmChannelData data;
    first.ReadChannel(1, data);
    second.ReadChannel(1, data);
    auto& sd = TLevelMeterEmulatorData::Shared()->Data();
    ASSERT_EQ(sd.RecordCount(), 2);
    sd.First();
    EXPECT_EQ(sd.FieldByName("TankNo").AsInteger(), 256 + first.Sequence());
    sd.Next();
    EXPECT_EQ(sd.FieldByName("TankNo").AsInteger(), 256 + second.Sequence());
    first.Close();
    EXPECT_EQ(TLevelMeterEmulatorData::Shared(), nullptr) << "the first to close closes it for all";
    // Cleared first, since the earlier read left its flags in data. Once the window is closed a
    // read adds no flags and throws nothing.
    data = LmChannelData{};
    second.ReadChannel(1, data);
    EXPECT_EQ(data.Flags, 0);
}

// An edit goes from the display's current row to the data that ReadChannel answers from. Clearing
// the level also takes the volume flag away, while clearing density or water costs just its own
// flag.
TEST(LevelMeterEmulator, DisplayEditsReachTheReadings)
{
    struct Case {
        const char* name;
        const char* field;
        const char* text;
        std::uint8_t flags;
    };
    const Case cases[] = {
        {"switched off: nothing answers", "Mode", "выключен", 0},
        {"density cleared: bit 3 goes", "Density", "", lmfAnswered | lmfLevel | lmfVolume | lmfWaterLevel | lmfTemperature},
        {"level cleared: answered only (and the rest)", "Level", "", lmfAnswered | lmfDensity | lmfWaterLevel | lmfTemperature},
        {"water cleared", "WaterLevel", "", lmfAnswered | lmfLevel | lmfVolume | lmfDensity | lmfTemperature},
    };
    for (const Case& c : cases) {
        // A new driver for each pass: the check for exactly one display row relies on the previous
        // pass's row having gone with its driver.
        TStrEmuDriver driver;
        auto* window = TLevelMeterEmulatorData::Shared();
        LmChannelData data;
        driver.ReadChannel(2, data);
        window->Tick([] { return 0.5; });  // the display gets the row
        ASSERT_EQ(window->Display().RecordCount(), 1) << c.name;
        window->EditCurrent(c.field, c.text);
        data = LmChannelData{};
        driver.ReadChannel(2, data);
        EXPECT_EQ(data.Flags, c.flags) << c.name;
    }
    // A value asked of a switched-off row is the driver's error 60.
    TStrEmuDriver driver;
    auto* window = TLevelMeterEmulatorData::Shared();
    // GetValue creates the missing row itself, as ReadChannel does. The tick below has to come
    // before SetCurrentMode, because the display gets the row there.
    EXPECT_EQ(window->GetValue(driver, 9, driver.Sequence(), "Level"), 1000);
    window->Tick([] { return 0.5; });
    window->SetCurrentMode("выключен");
    try {
        window->GetValue(driver, 9, driver.Sequence(), "Level");
        ADD_FAILURE() << "a switched-off row answered";
    } catch (const core::EDriverError& e) {
        EXPECT_EQ(e.ErrorCode(), kLmErrNoSensor);
        EXPECT_STREQ(e.what(), "Демо-Уровнемер: Запрашиваемый датчик отсутсвует.");
    }
}

// The step is (random * 2 - 1) times a range, 30 for inflow and 1 for outflow: inflow at 0.0 gives
// 970, outflow at 0.25 gives 999.5. Stable and switched-off rows stay at 1000. The volume shown is
// level * 5, so 970 shows 4850.
TEST(LevelMeterEmulator, TimerMovesLevelsByMode)
{
    struct Case {
        const char* name;
        const char* mode;
        double random;
        double level;
    };
    const Case cases[] = {
        {"inflow, top of the range", "прием", 0.999, 1000 + (0.999 * 2 - 1) * 30},
        {"inflow, bottom", "прием", 0.0, 970},
        {"outflow", "отпуск", 0.25, 999.5},
        {"stable", "стабилен", 0.9, 1000},
        {"off", "выключен", 0.9, 1000},
    };
    for (const Case& c : cases) {
        TStrEmuDriver driver;
        auto* window = TLevelMeterEmulatorData::Shared();
        LmChannelData data;
        driver.ReadChannel(1, data);
        // A draw of 0.5 makes the step zero, so this tick fills the display and leaves the level
        // at 1000.
        window->Tick([] { return 0.5; });
        window->SetCurrentMode(c.mode);
        int changed = 0;
        // Set after the first tick so that just the second one is counted.
        window->Changed = [&] { ++changed; };
        window->Tick([&] { return c.random; });
        EXPECT_EQ(changed, 1) << c.name;
        window->Data().First();
        EXPECT_NEAR(window->Data().FieldByName("Level").AsFloat(), c.level, 1e-9) << c.name;
        window->Display().First();
        EXPECT_NEAR(window->Display().FieldByName("Volume").AsFloat(), c.level * 5, 1e-6) << c.name;
    }
}

}  // namespace
}  // namespace devices

namespace devices {
namespace {

class ThreadRecordingEmulator : public TStrEmuDriver {
public:
    void ReadChannel(std::int32_t channel, LmChannelData& data) override
    {
        // The vector has no lock. One thread touches it as long as the reads arrive on the main
        // thread, which is what the test checks.
        threads.push_back(std::this_thread::get_id());
        TStrEmuDriver::ReadChannel(channel, data);
    }
    std::vector<std::thread::id> threads;
};

// Polls without pausing, so a stop finds it waiting for the main thread.
class BusyLmThread : public TLmThread {
protected:
    void Wait(std::int32_t) override {}
};

TEST(LevelMeterEmulatorThread, PolledOnTheMainThreadAndStoppedWhileWaitingForIt)
{
    testing::ScopedDispatcher dispatcher;
    ThreadRecordingEmulator driver;
    CreateLmChannelMap();
    // Tank 4 reads driver channel 2 with a delta of 5; Find(4) below goes by the tank number.
    LmChannelMap()->Add(std::make_unique<TLmChannelLocal>(4, &driver, 2, 5));
    {
        // The block ends the thread before the map is released and the driver goes, as the thread
        // uses both.
        BusyLmThread thread;
        EXPECT_EQ(TLmThread::Current(), &thread);
        thread.Start();
        // WaitUntil serves the queued calls while it waits. Five reads also cover the four samples
        // that the level filter needs before GetLevel succeeds.
        ASSERT_TRUE(dispatcher->WaitUntil([&] { return driver.threads.size() >= 5; }, 5000));
        thread.Stop();  // must return although the thread waits in DoInUI
    }
    for (const auto& id : driver.threads) EXPECT_EQ(id, std::this_thread::get_id());
    float level = 0;
    EXPECT_TRUE(LmChannelMap()->Find(4)->GetLevel(level));
    EXPECT_EQ(level, 1000);
    ReleaseLmChannelMap();
    EXPECT_EQ(LmChannelMap(), nullptr);
}

}  // namespace
}  // namespace devices
