// Level meters (tank gauges): the driver model, the per-tank channels with
// the level filter, the state record the station link carries, the
// process-wide channel map and the thread that polls it.
//
// A local channel (main computer) polls its driver once a cycle; a remote
// channel (other workstations) asks the main computer through its poll
// callback. Both sit in the map keyed by tank number.
//
// Level filter (new reading r, tolerance d = delta, at least 2 mm):
//   state 1 stable:  |stable - r| <= d with the level present -> collect r;
//                    two collected on the same side of the stable level
//                    move it to r; else -> state 2 with samples [r]
//   other states:    collect r; with 4 samples, all pairs within d ->
//                    state 1 at r; else state 3 (0 and 2 become 3), the
//                    oldest sample dropped
// A value stays present for two missed polls and goes with the third.
//
// State record (version 2, little-endian, fields only when flagged):
//   version u8 (2) | state u8 | flags u8 (bit 0 level, 1 density, 2 water,
//   3 temperature, 4 volume) | level f32, raw level f32 (bit 0) | density
//   (bit 1) | water level (bit 2) | temperature (bit 3) | volume (bit 4)
// Example: stable (1) at 1002 mm, raw 1001, temperature 20 and nothing
// else: 02 01 09 | 00 80 7A 44 | 00 40 7A 44 | 00 00 A0 41.
// A version 1 record has no volume even when bit 4 is set.
// The station broadcast: channel count u8, then per channel the tank
// number u8 and its record.
//
// What a reader must know before changing this:
//  1. Every channel field is read and written under the channel's lock;
//     the station link writes records from its own thread while the level
//     meter thread polls.
//  2. A density outside the product's bounds is logged ("LMCHN", level 2)
//     and not stored: it counts as a missed reading.
//  3. The emulator reads a window, so a channel whose driver needs the main
//     thread is polled there (DoInUI); stopping the thread from the main
//     thread therefore keeps serving the dispatcher while it waits.
//  4. Readings reach the tanks through ILevelMeterSink (none by default),
//     one record per polled local channel.
//  5. A tank that needs a fresh reading now (its gauge attached, a start,
//     a delivery's readings) asks the thread (TLmThread::Refresh): the
//     channel is polled at once in the caller, one poll of a driver at a
//     time with the thread's own, so a driver never serves two readers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/system/named_mutex.h"
#include "core/channels/com_port.h"
#include "core/drivers/nirt_driver.h"
#include "platform/rtl/served_thread.h"
#include "platform/rtl/stream.h"


namespace devices {

// ---- Types ----

constexpr std::int32_t kLevelMeterTypeCount = 18;
// The stored name of a type (type 13 begins with a zero character); empty
// outside 0..17.
std::string LevelMeterTypeName(std::int32_t type);
// Types 1..17 whose name does not begin with a zero character.
bool IsLevelMeterTypeAccepted(std::int32_t type);

// Flags of LmChannelData.
enum : std::uint8_t {
    lmfAnswered = 0x01,
    lmfLevel = 0x02,
    lmfVolume = 0x04,
    lmfDensity = 0x08,
    lmfWaterLevel = 0x10,
    lmfTemperature = 0x20,
};

struct LmChannelData {
    std::uint8_t Flags = 0;
    float Level = 0;        // mm
    float Volume = 0;       // litres
    float Density = 0;      // kg/l
    float WaterLevel = 0;   // mm
    float Temperature = 0;  // °C
};

// Driver error codes of level meters.
constexpr std::int32_t kLmErrNoSensor = 60;
constexpr std::int32_t kLmErrBadChannel = 61;
constexpr std::int32_t kLmErrChannelFault = 62;
constexpr std::int32_t kLmErrNoLink = 63;
constexpr std::int32_t kLmErrNotInitialised = 64;

class TLevelMeterDriver : public core::TNirtDriver {
public:
    // port may be null (drivers that need none); it is owned.
    TLevelMeterDriver(std::unique_ptr<core::TComPort> port, std::string params);
    ~TLevelMeterDriver() override;

    std::string StrError(std::int32_t code) const override;

    virtual bool ExecuteCommand(std::int32_t, std::int32_t) { return false; }
    virtual bool NeedsNoPort() const { return false; }
    virtual void Open(std::int32_t portNumber) = 0;
    virtual bool IsOpen() const;
    virtual void Close();
    virtual void ReadChannel(std::int32_t channel, LmChannelData& data) = 0;
    virtual void ReadChannelMasked(std::int32_t channel, LmChannelData& data, std::uint8_t mask);
    virtual bool ReadLevel(std::int32_t channel, float& level);
    virtual bool CanReadAll() const { return false; }
    virtual void ReadAllChannels(const std::vector<std::int32_t>& channels, LmChannelData (&records)[32]);
    virtual bool CanExecute() const { return false; }
    virtual bool ExecuteCommandLocked(std::int32_t a, std::int32_t b);
    virtual void ReadChannels(const std::vector<std::int32_t>& channels, std::uint8_t mask,
                              std::vector<LmChannelData>& records);
    // The driver reads a window: its channels are polled on the main thread.
    virtual bool NeedsMainThread() const { return false; }

    void Lock() { mutex_.Enter(-1); }
    void Unlock() { mutex_.Leave(); }
    // Set by the start-up to the level meter thread's "terminated" test.
    std::function<bool()> AbortCallback;

protected:
    core::TComPort* Port() const { return port_.get(); }
    const std::string& Params() const { return params_; }

private:
    std::unique_ptr<core::TComPort> port_;
    std::string params_;
    core::TMutex mutex_;
};

// ---- Channels ----

class TLmChannel {
public:
    explicit TLmChannel(std::int32_t tankNo) : tankNo_(tankNo) {}
    virtual ~TLmChannel() = default;
    std::int32_t TankNo() const { return tankNo_; }

    virtual std::uint8_t GetState();
    virtual bool GetLevel(float& value);
    virtual bool GetVolume(float& value);
    virtual bool GetWaterLevel(float& value);
    virtual bool GetDensity(float& value);
    virtual bool GetTemperature(float& value);
    virtual void Poll() {}
    virtual bool IsLocal() const { return false; }
    virtual bool IsRemote() const { return false; }

protected:
    std::mutex lock_;

private:
    std::int32_t tankNo_;
};

// What a local channel knows after a poll, for the tanks.
struct TLevelMeterReading {
    std::uint8_t State = 0;
    bool HasLevel = false, HasVolume = false, HasWaterLevel = false, HasDensity = false, HasTemperature = false;
    float Level = 0, RawLevel = -1, Volume = 0, WaterLevel = 0, Density = 0, Temperature = 0;
};

class TLmChannelLocal : public TLmChannel {
public:
    // driver is not owned.
    TLmChannelLocal(std::int32_t tankNo, TLevelMeterDriver* driver, std::int32_t driverChannel, std::int32_t delta,
                    float minDensity = 0, float maxDensity = 0);

    std::uint8_t GetState() override;
    bool GetLevel(float& value) override;
    bool GetVolume(float& value) override;
    bool GetWaterLevel(float& value) override;
    bool GetDensity(float& value) override;
    bool GetTemperature(float& value) override;
    void Poll() override;
    bool IsLocal() const override { return true; }

    // Runs the level filter and the counters on one driver record (Poll's
    // second half; tests feed records through it).
    void Apply(const LmChannelData& data);
    void WriteState(rtl::TStream& stream);
    TLevelMeterReading Reading();
    float RawLevel();
    std::int32_t Delta() const { return delta_; }
    TLevelMeterDriver* Driver() const { return driver_; }

private:
    void FilterLevel(float reading);

    float stableLevel_ = 0;
    float rawLevel_ = -1;
    float volume_ = 0, waterLevel_ = 0, density_ = 0, temperature_ = 0;
    float minDensity_, maxDensity_;
    std::uint8_t state_ = 0;
    TLevelMeterDriver* driver_;
    std::int32_t driverChannel_;
    float samples_[4] = {};
    std::int32_t sampleCount_ = 0;
    std::int32_t levelCount_ = 0, volumeCount_ = 0, waterCount_ = 0, densityCount_ = 0, temperatureCount_ = 0;
    std::int32_t delta_;
};

class TLmChannelRemote : public TLmChannel {
public:
    using PollCallback = std::function<void(TLmChannelRemote&)>;
    explicit TLmChannelRemote(std::int32_t tankNo, PollCallback callback = {})
        : TLmChannel(tankNo), callback_(std::move(callback))
    {
    }

    std::uint8_t GetState() override;
    bool GetLevel(float& value) override;
    bool GetVolume(float& value) override;
    bool GetWaterLevel(float& value) override;
    bool GetDensity(float& value) override;
    bool GetTemperature(float& value) override;
    // Calls the poll callback when one is set (the station link's request
    // to the main computer; none by default).
    void Poll() override;
    bool IsRemote() const override { return true; }
    void ReadState(rtl::TStream& stream);
    float RawLevel();

private:
    // The stored value and whether the last record announced it.
    bool Flagged(std::uint8_t bit, const float& stored, float& value);

    PollCallback callback_;
    std::uint8_t state_ = 0, flags_ = 0;
    float level_ = 0, rawLevel_ = 0, volume_ = 0, waterLevel_ = 0, density_ = 0, temperature_ = 0;
};

// Skips one state record.
void SkipLmState(rtl::TStream& stream);

// ---- Map ----

class TLmChannelMap {
public:
    // Takes the channel; a second channel for a tank replaces the first.
    void Add(std::unique_ptr<TLmChannel> channel);
    TLmChannel* Find(std::int32_t tankNo);
    std::int32_t Count();
    // By index in tank order; nullptr outside.
    TLmChannel* At(std::int32_t index);
    // The station broadcast: count, then tank number and record per local
    // channel (remote channels have nothing to tell).
    void WriteStates(rtl::TStream& stream);

    void AddRef() { ++refs_; }
    // Frees the map when the count reaches 0.
    void Release();

private:
    std::mutex lock_;
    std::map<std::int32_t, std::unique_ptr<TLmChannel>> channels_;
    std::atomic<std::int32_t> refs_{0};
};

// The process-wide map: created with one reference by CreateLmChannelMap,
// released by ReleaseLmChannelMap at program end.
TLmChannelMap* LmChannelMap();
void CreateLmChannelMap();
void ReleaseLmChannelMap();

// ---- Seams the station fills ----

// Where the level meter thread delivers what each local channel measured;
// the tanks of the forecourt model take it. None by default.
class ILevelMeterSink {
public:
    virtual ~ILevelMeterSink() = default;
    virtual void LevelMeterMeasured(std::int32_t tankNo, const TLevelMeterReading& reading) = 0;
};
void SetLevelMeterSink(ILevelMeterSink* sink);

// The workstation's shutdown flag: device threads stop polling once it is
// set. None by default (never shutting down).
class IApplicationShutdown {
public:
    virtual ~IApplicationShutdown() = default;
    virtual bool ShuttingDown() const = 0;
};
void SetApplicationShutdown(const IApplicationShutdown* flag);
const IApplicationShutdown* ApplicationShutdownFlag();
bool ApplicationShuttingDown();

// The workstation's level meter check timer, enabled when level meters
// exist. None by default.
class ILevelMeterCheckTimer {
public:
    virtual ~ILevelMeterCheckTimer() = default;
    virtual void SetEnabled(bool enabled) = 0;
};
void SetLevelMeterCheckTimer(ILevelMeterCheckTimer* timer);
ILevelMeterCheckTimer* LevelMeterCheckTimer();

// ---- Thread ----

class TLmThread {
public:
    TLmThread();
    virtual ~TLmThread();
    TLmThread(const TLmThread&) = delete;
    TLmThread& operator=(const TLmThread&) = delete;

    void Start();
    // Tells the thread to stop and waits for it; from the main thread the
    // dispatcher keeps serving while it waits (see the top of the file).
    void Stop();
    bool Terminated() const { return terminated_; }
    // One cycle over the map (the thread runs it; tests call it).
    void RunCycle(TLmChannelMap& map);
    // Polls the channel now, between the thread's own polls, and hands a
    // local channel's reading to the sink as a cycle does. A channel whose
    // driver needs the main thread is polled there.
    void Refresh(TLmChannel& channel);
    // The process-wide level meter thread, or nullptr.
    static TLmThread* Current();

protected:
    // The waits between channels (50 ms) and cycles (10 x 100 ms); they end
    // early when the thread is told to stop.
    virtual void Wait(std::int32_t ms);

private:
    void Execute();
    void PollChannel(TLmChannel& channel);

    std::atomic<bool> terminated_{false};
    // Held over a poll that runs off the main thread; a main-thread poll
    // is kept apart by the main thread itself.
    std::mutex pollLock_;
    std::mutex waitLock_;
    std::condition_variable wake_;
    rtl::TServedThread thread_;
};

}  // namespace devices
