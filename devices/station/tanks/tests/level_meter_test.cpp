// Level meter channels: the level filter, presence counters, density
// bounds, the state record and the station broadcast byte for byte, the
// remote side with its malformed records, the type table, and one thread
// cycle delivering to the sink.
#include "devices/station/tanks/level_meter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "core/streams/ps_mem_stream.h"

namespace devices {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The flags tell Apply which fields hold a reading, so to a channel this is an answer that has a
// level and lacks the other values.
LmChannelData LevelOnly(float level)
{
    LmChannelData d;
    d.Flags = lmfAnswered | lmfLevel;
    d.Level = level;
    return d;
}

Bytes Written(TLmChannelLocal& channel)
{
    core::TpsMemStream stream;
    channel.WriteState(stream);
    return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

// The filter needs four samples. State 0 means too few, 1 stable, 2 moving and 3 unstable, here
// with a delta of 5. After a stable 1002, a reading of 1010 is 8 away: the state becomes 2 and
// GetLevel keeps giving 1002. Inside the delta, the stable level moves when two readings in a row
// lie on the same side of it: 998 and 997 move 1000 to 997, while 998 and 1002 leave it.
TEST(LevelFilter, Readings)
{
    struct Case {
        const char* name;
        std::vector<float> readings;
        std::uint8_t state;
        bool levelPresent;
        float level;
    };
    const Case cases[] = {
        {"four close readings: stable at the last", {1000, 1001, 1003, 1002}, 1, true, 1002},
        {"stable, then 1010: moving", {1000, 1001, 1003, 1002, 1010}, 2, true, 1002},
        {"a jump among four: unstable", {1000, 1020, 1001, 1002}, 3, false, 0},
        {"unstable until the jump leaves the samples", {1000, 1020, 1001, 1002, 1003, 1001}, 1, true, 1001},
        {"two below move the stable level", {1000, 1000, 1000, 1000, 998, 997}, 1, true, 997},
        {"one each side leaves it", {1000, 1000, 1000, 1000, 998, 1002}, 1, true, 1000},
        {"two above move it", {1000, 1000, 1000, 1000, 1003, 1004}, 1, true, 1004},
        {"three readings: not yet known", {1000, 1000, 1000}, 0, false, 0},
    };
    for (const Case& c : cases) {
        TLmChannelLocal channel(1, nullptr, 1, 5);
        for (float r : c.readings) channel.Apply(LevelOnly(r));
        EXPECT_EQ(channel.GetState(), c.state) << c.name;
        float level = 0;
        EXPECT_EQ(channel.GetLevel(level), c.levelPresent) << c.name;
        if (c.levelPresent) {
            EXPECT_EQ(level, c.level) << c.name;
        }
        // The raw level is the latest reading in all four states, also where GetLevel refuses.
        EXPECT_EQ(channel.RawLevel(), c.readings.back()) << c.name;
    }
}

// State 3 does not start the sampling over. Two more readings bring the channel to stable here,
// where an emptied filter would need four.
TEST(LevelFilter, UnstableKeepsTheLastThreeSamples)
{
    TLmChannelLocal channel(1, nullptr, 1, 5);
    for (float r : {1000.f, 1020.f, 1001.f, 1002.f}) channel.Apply(LevelOnly(r));
    ASSERT_EQ(channel.GetState(), 3);
    // 1020, 1001, 1002 are kept: 1003 still spreads; then the 1020 drops.
    channel.Apply(LevelOnly(1003));
    EXPECT_EQ(channel.GetState(), 3);
    channel.Apply(LevelOnly(1001));
    EXPECT_EQ(channel.GetState(), 1);
}

// The readings spread over exactly 2, which shows both that the delta of 0 was raised and that a
// spread equal to the delta still counts as stable.
TEST(LevelFilter, DeltaBelowTwoBecomesTwo)
{
    TLmChannelLocal channel(1, nullptr, 1, 0);
    EXPECT_EQ(channel.Delta(), 2);
    for (float r : {1000.f, 1002.f, 1001.f, 1000.f}) channel.Apply(LevelOnly(r));
    EXPECT_EQ(channel.GetState(), 1);
}

// A value survives two polls without it and goes on the third; the four good polls beforehand buy
// no extra time. The state is held one poll longer, so for that poll it still reads 1 while
// GetLevel already fails.
TEST(LevelMeterPresence, ValuesGoOnTheThirdMissedPoll)
{
    TLmChannelLocal channel(1, nullptr, 1, 5);
    LmChannelData full = LevelOnly(1000);
    full.Flags |= lmfTemperature | lmfVolume | lmfWaterLevel;
    full.Temperature = 12.5f;
    full.Volume = 5000;
    full.WaterLevel = 3;
    // Four polls, because the level is not given out before the filter is stable.
    for (int i = 0; i < 4; ++i) channel.Apply(full);
    float value = 0;
    for (int missed = 1; missed <= 3; ++missed) {
        channel.Apply(LmChannelData{});
        EXPECT_EQ(channel.GetTemperature(value), missed < 3) << missed << " missed";
        EXPECT_EQ(channel.GetVolume(value), missed < 3) << missed << " missed";
        EXPECT_EQ(channel.GetLevel(value), missed < 3) << missed << " missed";
    }
    EXPECT_EQ(channel.GetState(), 1) << "the state goes to 0 only below 0";
    channel.Apply(LmChannelData{});
    EXPECT_EQ(channel.GetState(), 0);
}

// Both bounds are inclusive, and a density outside them is dropped and logged with the tank
// number. A bound of 0 or 0.001 counts as not set: with 0.001 as the minimum, 0.0005 is still
// stored.
TEST(LevelMeterDensity, Bounds)
{
    struct Case {
        const char* name;
        float min, max, density;
        bool stored;
    };
    const Case cases[] = {
        {"inside", 0.7f, 0.8f, 0.75f, true},
        {"equal to the maximum", 0.7f, 0.8f, 0.8f, true},
        {"equal to the minimum", 0.7f, 0.8f, 0.7f, true},
        {"above the maximum", 0.7f, 0.8f, 0.81f, false},
        {"below the minimum", 0.7f, 0.8f, 0.5f, false},
        {"no bounds", 0, 0, 12.0f, true},
        {"0.001 is no bound", 0.001f, 0.001f, 0.0005f, true},
    };
    std::vector<std::string> lines;
    const int level = core::GetLogLevel();
    core::SetLogLevel(core::kLogLevelLog);
    // The callback outlives a single case and refers to the local vector, so the previous callback
    // and log level are put back at the end.
    auto previous = core::SetOnLogLine([&](const std::string& line) { lines.push_back(line); });
    for (const Case& c : cases) {
        lines.clear();
        TLmChannelLocal channel(7, nullptr, 1, 5, c.min, c.max);
        LmChannelData d;
        d.Flags = lmfAnswered | lmfDensity;
        d.Density = c.density;
        channel.Apply(d);
        float value = 0;
        EXPECT_EQ(channel.GetDensity(value), c.stored) << c.name;
        if (c.stored) {
            EXPECT_EQ(value, c.density) << c.name;
            EXPECT_TRUE(lines.empty()) << c.name;
        } else {
            ASSERT_EQ(lines.size(), 1u) << c.name;
            EXPECT_NE(lines[0].find("7: плотность"), std::string::npos) << c.name << ": " << lines[0];
        }
    }
    core::SetOnLogLine(previous);
    core::SetLogLevel(level);
}

// The record is a version byte, the state, a flag byte and then little-endian floats for the
// flagged values. 0x09 is level (0x01) plus temperature (0x08). A level takes two floats, stable
// then raw, so the first record has 3 + 3 * 4 = 15 bytes. 1002 is 0x447A8000 and is written 00 80
// 7A 44.
TEST(LevelMeterState, RecordBytes)
{
    TLmChannelLocal channel(3, nullptr, 1, 5);
    LmChannelData d = LevelOnly(1002);
    d.Flags |= lmfTemperature;
    d.Temperature = 20;
    // Three samples are not enough for a stable level; the 1002 that follows is the fourth and
    // becomes it.
    for (float r : {1001.f, 1001.f, 1001.f}) {
        d.Level = r;
        channel.Apply(d);
    }
    d.Level = 1002;
    channel.Apply(d);
    // The stable level is the fourth reading; the raw level is the same.
    EXPECT_EQ(Written(channel),
              (Bytes{0x02, 0x01, 0x09, 0x00, 0x80, 0x7A, 0x44, 0x00, 0x80, 0x7A, 0x44, 0x00, 0x00, 0xA0, 0x41}));
    LmChannelData all = d;
    // The reading's flags are not the record's: 0x3F includes the answered flag, and the record
    // carries 0x1F for the five values.
    all.Flags = 0x3F;
    all.Level = 1001;
    all.Volume = 1.5f;
    all.Density = 0.75f;
    all.WaterLevel = 2;
    all.Temperature = -1;
    // One reading below 1002 does not move the stable level, so the two level floats differ in
    // this record.
    channel.Apply(all);
    EXPECT_EQ(Written(channel), (Bytes{0x02, 0x01, 0x1F,
                                       0x00, 0x80, 0x7A, 0x44,   // stable 1002
                                       0x00, 0x40, 0x7A, 0x44,   // raw 1001
                                       0x00, 0x00, 0x40, 0x3F,   // density 0.75
                                       0x00, 0x00, 0x00, 0x40,   // water 2
                                       0x00, 0x00, 0x80, 0xBF,   // temperature -1
                                       0x00, 0x00, 0xC0, 0x3F})); // volume 1.5
    // A channel without a reading still writes its three-byte header, with state and flags 0.
    TLmChannelLocal empty(4, nullptr, 1, 5);
    EXPECT_EQ(Written(empty), (Bytes{0x02, 0x00, 0x00}));
}

// The broadcast is a count, followed by tank number and record for each local channel. Remote
// channel 9 is neither counted nor written. Tank 5 has no reading and takes four bytes, its number
// and a bare header.
TEST(LevelMeterState, StationBroadcast)
{
    TLmChannelMap map;
    auto a = std::make_unique<TLmChannelLocal>(2, nullptr, 1, 5);
    for (int i = 0; i < 4; ++i) a->Apply(LevelOnly(1000));
    map.Add(std::move(a));
    map.Add(std::make_unique<TLmChannelLocal>(5, nullptr, 2, 5));
    map.Add(std::make_unique<TLmChannelRemote>(9));
    core::TpsMemStream stream;
    map.WriteStates(stream);
    EXPECT_EQ(Bytes(stream.Memory(), stream.Memory() + stream.Size()),
              (Bytes{0x02,                                                             // two local channels
                     0x02, 0x02, 0x01, 0x01, 0x00, 0x00, 0x7A, 0x44, 0x00, 0x00, 0x7A, 0x44,  // tank 2
                     0x05, 0x02, 0x00, 0x00}));                                        // tank 5
}

// The version decides whether flag 0x10 brings a volume. Version 2 reads it, 3 + 8 + 4 = 15 bytes;
// version 1 stops after 3 + 8 = 11 and leaves 0xAA in the stream. Of the two level floats GetLevel
// returns the first, 1002, and not the raw 1001.
TEST(LevelMeterState, RemoteReads)
{
    struct Case {
        const char* name;
        Bytes record;
        std::uint8_t state;
        bool level, volume, temperature;
        float levelValue, volumeValue;
        std::size_t consumed;
    };
    const Case cases[] = {
        {"version 2 with volume", {0x02, 0x01, 0x11, 0x00, 0x80, 0x7A, 0x44, 0x00, 0x40, 0x7A, 0x44, 0x00, 0x00, 0xC0, 0x3F},
         1, true, true, false, 1002, 1.5f, 15},
        {"version 1 with bit 4: no volume", {0x01, 0x02, 0x11, 0x00, 0x80, 0x7A, 0x44, 0x00, 0x40, 0x7A, 0x44, 0xAA},
         2, true, false, false, 1002, 0, 11},
        {"temperature only", {0x02, 0x00, 0x08, 0x00, 0x00, 0xA0, 0x41}, 0, false, false, true, 0, 0, 7},
    };
    for (const Case& c : cases) {
        TLmChannelRemote channel(1);
        core::TReadOnlyMemStream stream(c.record.data(), std::int64_t(c.record.size()));
        channel.ReadState(stream);
        EXPECT_EQ(stream.Position(), std::int64_t(c.consumed)) << c.name;
        EXPECT_EQ(channel.GetState(), c.state) << c.name;
        float v = 0;
        EXPECT_EQ(channel.GetLevel(v), c.level) << c.name;
        if (c.level) {
            EXPECT_EQ(v, c.levelValue) << c.name;
        }
        EXPECT_EQ(channel.GetVolume(v), c.volume) << c.name;
        if (c.volume) {
            EXPECT_EQ(v, c.volumeValue) << c.name;
        }
        EXPECT_EQ(channel.GetTemperature(v), c.temperature) << c.name;
        // A second stream over the same bytes, since ReadState has moved the first one on.
        core::TReadOnlyMemStream skipped(c.record.data(), std::int64_t(c.record.size()));
        SkipLmState(skipped);
        // Skipping counts the volume whatever the version (the record's
        // own flags decide), so a version 1 record with bit 4 skips 4 more.
        EXPECT_EQ(skipped.Position(), std::int64_t(c.record[2] & 0x10 ? 15 : c.consumed)) << c.name;
    }
}

// ReadState must take in the whole record before it changes the channel. Four of the cut records
// carry state 1, so finding state 3 and temperature 20 afterwards shows that nothing was stored
// halfway.
TEST(LevelMeterState, MalformedRemoteRecordsLeaveTheChannel)
{
    struct Case {
        const char* name;
        Bytes record;
    };
    const Case cases[] = {
        {"empty", {}},
        {"header only two bytes", {0x02, 0x01}},
        {"level flagged, no floats", {0x02, 0x01, 0x01}},
        {"level flagged, raw level cut", {0x02, 0x01, 0x01, 0x00, 0x80, 0x7A, 0x44, 0x00}},
        {"volume flagged, cut", {0x02, 0x01, 0x10, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        TLmChannelRemote channel(1);
        const Bytes good{0x02, 0x03, 0x08, 0x00, 0x00, 0xA0, 0x41};
        core::TReadOnlyMemStream first(good.data(), std::int64_t(good.size()));
        channel.ReadState(first);
        core::TReadOnlyMemStream stream(c.record.data(), std::int64_t(c.record.size()));
        EXPECT_ANY_THROW(channel.ReadState(stream)) << c.name;
        float t = 0;
        EXPECT_EQ(channel.GetState(), 3) << c.name;
        EXPECT_TRUE(channel.GetTemperature(t)) << c.name;
        EXPECT_EQ(t, 20) << c.name;
    }
}

// Type 13 has a name and is still refused. That name starts with a zero character, so it is put
// together from a std::string; as a plain literal it would end before its first letter. Type 18 is
// past the table and gets an empty name.
TEST(LevelMeterTypes, Table)
{
    EXPECT_EQ(LevelMeterTypeName(1), "<Эмуляция>");
    EXPECT_EQ(LevelMeterTypeName(17), "Omnicomm LLS");
    EXPECT_EQ(LevelMeterTypeName(13), std::string(1, '\0') + "Струна 2");
    EXPECT_EQ(LevelMeterTypeName(18), "");
    for (int type = -1; type <= 18; ++type)
        EXPECT_EQ(IsLevelMeterTypeAccepted(type), type >= 1 && type <= 17 && type != 13) << type;
}

class ScriptLevelMeter : public TLevelMeterDriver {
public:
    ScriptLevelMeter() : TLevelMeterDriver(nullptr, "") {}
    std::string DriverName() const override { return "script"; }
    void Open(std::int32_t) override {}
    void ReadChannel(std::int32_t channel, LmChannelData& data) override
    {
        // Recorded before the failure, so a read that throws counts as well; data is then left as
        // the caller passed it.
        reads.push_back(channel);
        if (fail) RaiseException(kLmErrNoLink);
        data = LevelOnly(1000);
    }
    std::vector<std::int32_t> reads;
    bool fail = false;
};

class RecordingSink : public ILevelMeterSink {
public:
    void LevelMeterMeasured(std::int32_t tankNo, const TLevelMeterReading& reading) override
    {
        tanks.push_back(tankNo);
        states.push_back(reading.State);
    }
    std::vector<std::int32_t> tanks;
    std::vector<std::uint8_t> states;
};

class NoWaitThread : public TLmThread {
public:
    std::vector<std::int32_t> waits;

protected:
    // Notes the pause and returns at once, so a cycle can run on the test's own thread without
    // taking real time.
    void Wait(std::int32_t ms) override { waits.push_back(ms); }
};

// Four cycles over two local channels give the sink eight readings; the remote channel is asked
// through its callback and adds none. The waits in a cycle are two of 50 ms, matching the two
// local channels, and ten of 100 ms, 1.1 s together.
TEST(LevelMeterThread, CycleAndSink)
{
    ScriptLevelMeter driver;
    TLmChannelMap map;
    map.Add(std::make_unique<TLmChannelLocal>(1, &driver, 11, 5));
    map.Add(std::make_unique<TLmChannelLocal>(2, &driver, 12, 5));
    int remotePolls = 0;
    map.Add(std::make_unique<TLmChannelRemote>(3, [&](TLmChannelRemote&) { ++remotePolls; }));
    RecordingSink sink;
    SetLevelMeterSink(&sink);
    NoWaitThread thread;
    for (int i = 0; i < 4; ++i) thread.RunCycle(map);
    EXPECT_EQ(driver.reads, (std::vector<std::int32_t>{11, 12, 11, 12, 11, 12, 11, 12}));
    EXPECT_EQ(remotePolls, 4);
    ASSERT_EQ(sink.tanks.size(), 8u);
    EXPECT_EQ(sink.states.back(), 1);
    EXPECT_EQ(thread.waits, (std::vector<std::int32_t>{50, 50, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,
                                                       50, 50, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,
                                                       50, 50, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,
                                                       50, 50, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100}));
    // A driver error is a missed reading, not the end of the cycle.
    driver.fail = true;
    // The third missed poll takes the level away and the fourth sets the state to 0. The remote
    // count of 8 shows that the cycle went on past the failing channels.
    for (int i = 0; i < 4; ++i) thread.RunCycle(map);
    float level = 0;
    EXPECT_FALSE(map.Find(1)->GetLevel(level));
    EXPECT_EQ(map.Find(1)->GetState(), 0);
    EXPECT_EQ(remotePolls, 8);
    // The sink is registered by pointer and this one is a local, so it is taken out before the
    // test returns.
    SetLevelMeterSink(nullptr);
    EXPECT_EQ(std::string(driver.StrError(kLmErrNoLink)), "Нет связи с уровнемером.");
}

// A tank's refresh request: the one channel is read at once and its reading
// handed to the sink as a cycle would, without the cycle's waits; a remote
// channel asks through its callback; a failing driver is a missed reading.
TEST(LevelMeterThread, RefreshReadsOneChannelAtOnce)
{
    ScriptLevelMeter driver;
    TLmChannelMap map;
    map.Add(std::make_unique<TLmChannelLocal>(1, &driver, 11, 5));
    map.Add(std::make_unique<TLmChannelLocal>(2, &driver, 12, 5));
    int remotePolls = 0;
    map.Add(std::make_unique<TLmChannelRemote>(3, [&](TLmChannelRemote&) { ++remotePolls; }));
    RecordingSink sink;
    SetLevelMeterSink(&sink);
    NoWaitThread thread;
    // Four times, because the filter needs four samples before the state can be 1.
    for (int i = 0; i < 4; ++i) thread.Refresh(*map.Find(2));
    EXPECT_EQ(driver.reads, (std::vector<std::int32_t>{12, 12, 12, 12})) << "only the asked channel";
    EXPECT_EQ(sink.tanks, (std::vector<std::int32_t>{2, 2, 2, 2}));
    EXPECT_EQ(sink.states.back(), 1) << "four readings within the delta are stable";
    EXPECT_TRUE(thread.waits.empty());
    thread.Refresh(*map.Find(3));
    EXPECT_EQ(remotePolls, 1);
    driver.fail = true;
    // The driver's error stays inside Refresh. Tank 1 has had no reading in this test, so there is
    // no level to give out.
    EXPECT_NO_THROW(thread.Refresh(*map.Find(1)));
    float level = 0;
    EXPECT_FALSE(map.Find(1)->GetLevel(level));
    SetLevelMeterSink(nullptr);
}

}  // namespace
}  // namespace devices
