// Level meter drivers, channels, map and thread; see level_meter.h.
#include "devices/station/tanks/level_meter.h"

#include <cmath>
#include <cstdio>

#include "core/base/runtime/log.h"
#include "core/base/runtime/main_thread_calls.h"
#include "core/channels/com_port.h"

namespace devices {

namespace {

// The position in the array is the stored type number, so new names go at the end together with a
// larger kLevelMeterTypeCount. The null at 13 is deliberate: LevelMeterTypeName builds that name
// itself, and an entry left out of the initialiser would also be null and get the same name.
const char* const kTypeNames[kLevelMeterTypeCount] = {
    "<Нет>",      "<Эмуляция>",  "Струна",   "Резервуар-1", "Veeder Root",  "ПМП-200",
    "Игла",       "ПМП-061",     "PetroVend", "Auto/Stik",  "ПМП-118",      "MCU-3 GAMMA",
    "ПМП-201",    nullptr,       "PetroVend4D", "Промавтоматика (ModBus)", "Струна+ (ModBus)", "Omnicomm LLS",
};

constexpr std::int32_t kPresentPolls = 3;
constexpr std::int32_t kBetweenChannelsMs = 50;
constexpr std::int32_t kCycleSteps = 10;
constexpr std::int32_t kCycleStepMs = 100;

// Record flags of the state record.
enum : std::uint8_t {
    // These bits belong to the state record and differ from the lmf flags of a driver record
    // (level is 0x01 here and 0x02 there), so the two sets cannot be mixed.
    rfLevel = 0x01,
    rfDensity = 0x02,
    rfWaterLevel = 0x04,
    rfTemperature = 0x08,
    rfVolume = 0x10,
};

// The objects registered here are not owned: whoever sets a pointer keeps the object alive until
// it is cleared. They are atomic because the level meter thread reads them while other threads may
// set them.
std::atomic<ILevelMeterSink*> gSink{nullptr};
std::atomic<const IApplicationShutdown*> gShutdown{nullptr};
std::atomic<ILevelMeterCheckTimer*> gCheckTimer{nullptr};
std::atomic<TLmChannelMap*> gMap{nullptr};
std::atomic<TLmThread*> gThread{nullptr};

// Ages one measured value. A reading sets the counter to 3, and misses take it to 2, 1 and 0;
// Present reports the value while the counter is above zero, so the third miss in a row hides it.
// The stored number itself is kept through the misses. The caller holds the channel's lock.
void Count(bool present, float value, float& store, std::int32_t& counter)
{
    if (present) {
        store = value;
        counter = kPresentPolls;
    } else {
        --counter;
    }
}

// Writes the stored value out even when it is no longer present, so a caller has to test the
// result before using it.
bool Present(std::int32_t counter, float stored, float& value)
{
    value = stored;
    return counter > 0;
}

}  // namespace

std::string LevelMeterTypeName(std::int32_t type)
{
    if (type < 0 || type >= kLevelMeterTypeCount) return {};
    // The zero character is added as a counted string, because building a std::string from a char
    // pointer would stop at it and give an empty name.
    if (!kTypeNames[type]) return std::string(1, '\0') + "Струна 2";
    return kTypeNames[type];
}

// Type 0 falls to the range test and type 13 to the leading zero character, so a type can be
// withdrawn from use while its stored name stays readable.
bool IsLevelMeterTypeAccepted(std::int32_t type)
{
    if (type < 1 || type >= kLevelMeterTypeCount) return false;
    const std::string name = LevelMeterTypeName(type);
    return !name.empty() && name[0] != '\0';
}

// ---- Driver ----

TLevelMeterDriver::TLevelMeterDriver(std::unique_ptr<core::TComPort> port, std::string params)
    : port_(std::move(port)), params_(std::move(params))
{
}

TLevelMeterDriver::~TLevelMeterDriver() = default;

// Codes outside the level meter's own 60 to 64 go on to the base driver's texts.
std::string TLevelMeterDriver::StrError(std::int32_t code) const
{
    switch (code) {
    case kLmErrNoSensor: return "Запрашиваемый датчик отсутсвует.";
    case kLmErrBadChannel: return "Неправильный номер измерительного канала.";
    case kLmErrChannelFault: return "Измерительный канал неисправен.";
    case kLmErrNoLink: return "Нет связи с уровнемером.";
    case kLmErrNotInitialised: return "Уровнемер еще не проинициализирован.";
    default: return TNirtDriver::StrError(code);
    }
}

bool TLevelMeterDriver::IsOpen() const
{
    return port_ && port_->IsOpened();
}

void TLevelMeterDriver::Close()
{
    if (port_) port_->Close();
}

// The default ignores the mask and reads everything, so a caller may get more fields than it asked
// for and must go by the record's Flags. A driver that can read fields separately overrides this.
void TLevelMeterDriver::ReadChannelMasked(std::int32_t channel, LmChannelData& data, std::uint8_t)
{
    ReadChannel(channel, data);
}

// Leaves level untouched and returns false when the driver answers without a level; an exception
// from the driver passes through to the caller.
bool TLevelMeterDriver::ReadLevel(std::int32_t channel, float& level)
{
    LmChannelData data;
    ReadChannelMasked(channel, data, lmfLevel);
    if (!(data.Flags & lmfLevel)) return false;
    level = data.Level;
    return true;
}

// The default reads nothing and only clears the flags, which marks all 32 records as empty; their
// numeric fields keep what they held.
void TLevelMeterDriver::ReadAllChannels(const std::vector<std::int32_t>&, LmChannelData (&records)[32])
{
    for (auto& r : records) r.Flags = 0;
}

// Holds the same mutex as Lock and Unlock around the command. The mutex is entered and left by
// hand, so both the normal and the throwing path have to leave it, or the next user of the driver
// would block.
bool TLevelMeterDriver::ExecuteCommandLocked(std::int32_t a, std::int32_t b)
{
    mutex_.Enter(-1);
    try {
        const bool result = ExecuteCommand(a, b);
        mutex_.Leave();
        return result;
    } catch (...) {
        mutex_.Leave();
        throw;
    }
}

// records[i] answers channels[i]. Each record is reset before its read so that values from an
// earlier call cannot pass for new ones. If a channel throws, the loop ends there and the later
// records are not refreshed.
void TLevelMeterDriver::ReadChannels(const std::vector<std::int32_t>& channels, std::uint8_t mask,
                                     std::vector<LmChannelData>& records)
{
    records.resize(channels.size());
    for (std::size_t i = 0; i < channels.size(); ++i) {
        records[i] = LmChannelData{};
        ReadChannelMasked(channels[i], records[i], mask);
    }
}

// ---- Channels ----

std::uint8_t TLmChannel::GetState()
{
    return 0;
}
bool TLmChannel::GetLevel(float&)
{
    return false;
}
bool TLmChannel::GetVolume(float&)
{
    return false;
}
bool TLmChannel::GetWaterLevel(float&)
{
    return false;
}
bool TLmChannel::GetDensity(float&)
{
    return false;
}
bool TLmChannel::GetTemperature(float&)
{
    return false;
}

TLmChannelLocal::TLmChannelLocal(std::int32_t tankNo, TLevelMeterDriver* driver, std::int32_t driverChannel,
                                 std::int32_t delta, float minDensity, float maxDensity)
    : TLmChannel(tankNo),
      minDensity_(minDensity),
      maxDensity_(maxDensity),
      driver_(driver),
      driverChannel_(driverChannel),
      delta_(delta < 2 ? 2 : delta)
{
}

std::uint8_t TLmChannelLocal::GetState()
{
    std::lock_guard<std::mutex> guard(lock_);
    return state_;
}

bool TLmChannelLocal::GetLevel(float& value)
{
    std::lock_guard<std::mutex> guard(lock_);
    return Present(levelCount_, stableLevel_, value);
}

bool TLmChannelLocal::GetVolume(float& value)
{
    std::lock_guard<std::mutex> guard(lock_);
    return Present(volumeCount_, volume_, value);
}

bool TLmChannelLocal::GetWaterLevel(float& value)
{
    std::lock_guard<std::mutex> guard(lock_);
    return Present(waterCount_, waterLevel_, value);
}

bool TLmChannelLocal::GetDensity(float& value)
{
    std::lock_guard<std::mutex> guard(lock_);
    return Present(densityCount_, density_, value);
}

bool TLmChannelLocal::GetTemperature(float& value)
{
    std::lock_guard<std::mutex> guard(lock_);
    return Present(temperatureCount_, temperature_, value);
}

float TLmChannelLocal::RawLevel()
{
    std::lock_guard<std::mutex> guard(lock_);
    return rawLevel_;
}

// The driver is read into a local record before the channel's lock is taken, so a slow device does
// not hold up the getters. No driver or a failed read leaves an empty record, which Apply counts
// as a miss for every value.
void TLmChannelLocal::Poll()
{
    LmChannelData data;
    try {
        if (driver_) driver_->ReadChannel(driverChannel_, data);
    } catch (const std::exception&) {
        data = LmChannelData{};
    }
    Apply(data);
}

// Updates all values under one lock, so Reading and WriteState see the result of a whole record
// and not a part of it.
void TLmChannelLocal::Apply(const LmChannelData& data)
{
    std::lock_guard<std::mutex> guard(lock_);
    Count(data.Flags & lmfVolume, data.Volume, volume_, volumeCount_);
    Count(data.Flags & lmfWaterLevel, data.WaterLevel, waterLevel_, waterCount_);
    Count(data.Flags & lmfTemperature, data.Temperature, temperature_, temperatureCount_);
    if (data.Flags & lmfDensity) {
        const float d = data.Density;
        // A bound of 0.001 or less means no bound on that side. With 0.72 and 0.775, a density of
        // 0.80 is refused and 0.75 is stored; with 0 and 0 both are stored.
        const bool inBounds = (minDensity_ <= 0.001f || d >= minDensity_) && (maxDensity_ <= 0.001f || d <= maxDensity_);
        if (inBounds) {
            density_ = d;
            densityCount_ = kPresentPolls;
        } else {
            --densityCount_;
            if (core::WillLog(core::kLogLevelLog)) {
                char text[64];
                std::snprintf(text, sizeof text, "%d: плотность %g", TankNo(), double(d));
                core::Log(core::kLogLevelLog, "LMCHN", text);
            }
        }
    } else {
        --densityCount_;
    }
    if (data.Flags & lmfLevel) {
        FilterLevel(data.Level);
    } else {
        --levelCount_;
        // A gap drops the collected samples, so the filter decides on consecutive readings. The
        // state falls to 0 when the counter goes below zero: from a full 3 that is the fourth miss
        // in a row, one after the level stops being present.
        sampleCount_ = 0;
        if (levelCount_ < 0) state_ = 0;
    }
}

// Called with the lock held. The sample count stays within the array: state 1 empties it at two
// samples, and the other states bring it back to 3 or 0 once it reaches four.
void TLmChannelLocal::FilterLevel(float r)
{
    const float d = float(delta_);
    // The raw level follows each reading at once, even while the filter still reports the older
    // stable level.
    rawLevel_ = r;
    if (state_ == 1) {
        if (levelCount_ >= 1 && std::fabs(stableLevel_ - r) <= d) {
            samples_[sampleCount_++] = r;
            if (sampleCount_ >= 2) {
                sampleCount_ = 0;
                // Both samples must lie strictly on one side of the stable level, which keeps it
                // still under small swings. With stable 1000 and tolerance 2, readings 1001 and
                // 1002 move it to 1002, while 1001 and 999 leave it at 1000.
                const bool below = samples_[0] < stableLevel_ && samples_[1] < stableLevel_;
                const bool above = samples_[0] > stableLevel_ && samples_[1] > stableLevel_;
                if (below || above) {
                    stableLevel_ = r;
                    levelCount_ = kPresentPolls;
                }
            }
        } else {
            // The jumping reading becomes the first of four samples. The old stable level is still
            // reported meanwhile, since readings that carry a level do not lower its counter. With
            // stable 1000 and tolerance 2, 1003 lands here, and 1003, 1004, 1003 after it settle
            // the level at 1003.
            state_ = 2;
            samples_[0] = r;
            sampleCount_ = 1;
        }
        return;
    }
    samples_[sampleCount_++] = r;
    if (sampleCount_ < 4) return;
    // Every pair is compared, not just neighbours, so a slow drift does not pass as stable: 1000,
    // 1002, 1004, 1006 with tolerance 2 differ by 2 at each step but by 6 overall.
    bool spread = false;
    for (int i = 0; i < 4 && !spread; ++i)
        for (int j = i + 1; j < 4; ++j)
            if (std::fabs(samples_[i] - samples_[j]) > d) {
                spread = true;
                break;
            }
    if (spread) {
        if (state_ == 2 || state_ == 0) state_ = 3;
        // Dropping the oldest sample makes a sliding window, so each further reading gives a new
        // decision. After 1010, 1003, 1004, 1003 the 1010 goes, and a following 1004 settles the
        // level at 1004.
        samples_[0] = samples_[1];
        samples_[1] = samples_[2];
        samples_[2] = samples_[3];
        sampleCount_ = 3;
    } else {
        state_ = 1;
        stableLevel_ = r;
        levelCount_ = kPresentPolls;
        sampleCount_ = 0;
    }
}

// The flags and the values come from one locked view, so a flag cannot disagree with the fields
// that follow. The field order is fixed by ReadState, which reads in the same sequence; level and
// raw level share one flag and travel together.
void TLmChannelLocal::WriteState(rtl::TStream& stream)
{
    std::lock_guard<std::mutex> guard(lock_);
    std::uint8_t flags = 0;
    if (levelCount_ > 0) flags |= rfLevel;
    if (densityCount_ > 0) flags |= rfDensity;
    if (waterCount_ > 0) flags |= rfWaterLevel;
    if (temperatureCount_ > 0) flags |= rfTemperature;
    if (volumeCount_ > 0) flags |= rfVolume;
    stream.WriteU8(2);
    stream.WriteU8(state_);
    stream.WriteU8(flags);
    if (flags & rfLevel) {
        stream.WriteFloat(stableLevel_);
        stream.WriteFloat(rawLevel_);
    }
    if (flags & rfDensity) stream.WriteFloat(density_);
    if (flags & rfWaterLevel) stream.WriteFloat(waterLevel_);
    if (flags & rfTemperature) stream.WriteFloat(temperature_);
    if (flags & rfVolume) stream.WriteFloat(volume_);
}

TLevelMeterReading TLmChannelLocal::Reading()
{
    std::lock_guard<std::mutex> guard(lock_);
    TLevelMeterReading r;
    r.State = state_;
    r.HasLevel = Present(levelCount_, stableLevel_, r.Level);
    r.RawLevel = rawLevel_;
    r.HasVolume = Present(volumeCount_, volume_, r.Volume);
    r.HasWaterLevel = Present(waterCount_, waterLevel_, r.WaterLevel);
    r.HasDensity = Present(densityCount_, density_, r.Density);
    r.HasTemperature = Present(temperatureCount_, temperature_, r.Temperature);
    return r;
}

// The stored value comes by reference so that it is read inside the lock; passed by value, it
// would be copied before the lock is taken.
bool TLmChannelRemote::Flagged(std::uint8_t bit, const float& stored, float& value)
{
    std::lock_guard<std::mutex> guard(lock_);
    value = stored;
    return flags_ & bit;
}

std::uint8_t TLmChannelRemote::GetState()
{
    std::lock_guard<std::mutex> guard(lock_);
    return state_;
}

bool TLmChannelRemote::GetLevel(float& value)
{
    return Flagged(rfLevel, level_, value);
}

bool TLmChannelRemote::GetVolume(float& value)
{
    return Flagged(rfVolume, volume_, value);
}

bool TLmChannelRemote::GetWaterLevel(float& value)
{
    return Flagged(rfWaterLevel, waterLevel_, value);
}

bool TLmChannelRemote::GetDensity(float& value)
{
    return Flagged(rfDensity, density_, value);
}

bool TLmChannelRemote::GetTemperature(float& value)
{
    return Flagged(rfTemperature, temperature_, value);
}

float TLmChannelRemote::RawLevel()
{
    std::lock_guard<std::mutex> guard(lock_);
    return rawLevel_;
}

void TLmChannelRemote::Poll()
{
    if (callback_) callback_(*this);
}

void TLmChannelRemote::ReadState(rtl::TStream& stream)
{
    // Read whole before anything is stored: a short record leaves the
    // channel as it was instead of half updated.
    const std::uint8_t version = stream.ReadU8();
    const std::uint8_t state = stream.ReadU8();
    std::uint8_t flags = stream.ReadU8();
    float level = 0, raw = 0, density = 0, water = 0, temperature = 0, volume = 0;
    if (flags & rfLevel) {
        level = stream.ReadFloat();
        raw = stream.ReadFloat();
    }
    if (flags & rfDensity) density = stream.ReadFloat();
    if (flags & rfWaterLevel) water = stream.ReadFloat();
    if (flags & rfTemperature) temperature = stream.ReadFloat();
    if (version > 1 && (flags & rfVolume)) volume = stream.ReadFloat();
    // Clearing the bit keeps GetVolume from reporting a volume the record did not carry: version 1
    // flags of 0x19 are stored as 0x09.
    if (version <= 1) flags &= static_cast<std::uint8_t>(~rfVolume);
    std::lock_guard<std::mutex> guard(lock_);
    state_ = state;
    flags_ = flags;
    level_ = level;
    rawLevel_ = raw;
    density_ = density;
    waterLevel_ = water;
    temperature_ = temperature;
    volume_ = volume;
}

void SkipLmState(rtl::TStream& stream)
{
    stream.ReadU8();
    stream.ReadU8();
    const std::uint8_t flags = stream.ReadU8();
    std::int64_t skip = 0;
    // The level flag stands for two floats, the level and the raw level. Flags of 0x09 therefore
    // skip 12 bytes: 8 for these and 4 for the temperature.
    if (flags & rfLevel) skip += 8;
    for (std::uint8_t bit : {rfDensity, rfWaterLevel, rfTemperature, rfVolume})
        if (flags & bit) skip += 4;
    stream.Seek(skip, rtl::SeekOrigin::Current);
}

// ---- Map ----

void TLmChannelMap::Add(std::unique_ptr<TLmChannel> channel)
{
    std::lock_guard<std::mutex> guard(lock_);
    const std::int32_t tankNo = channel->TankNo();
    // Replacing an entry destroys the earlier channel, so pointers to it from Find or At end their
    // life here.
    channels_[tankNo] = std::move(channel);
}

TLmChannel* TLmChannelMap::Find(std::int32_t tankNo)
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = channels_.find(tankNo);
    return it == channels_.end() ? nullptr : it->second.get();
}

std::int32_t TLmChannelMap::Count()
{
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<std::int32_t>(channels_.size());
}

// The index is a position in ascending tank order, not a tank number, and it shifts when a channel
// for a lower tank is added.
TLmChannel* TLmChannelMap::At(std::int32_t index)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (index < 0 || index >= std::int32_t(channels_.size())) return nullptr;
    auto it = channels_.begin();
    std::advance(it, index);
    return it->second.get();
}

void TLmChannelMap::WriteStates(rtl::TStream& stream)
{
    // The channels are chosen before anything is written because the count goes first and must
    // match the records that follow. Count and tank number are single bytes, hence the limits of
    // 255. The map's lock is released before the stream is used, and each channel then takes its
    // own.
    std::vector<TLmChannelLocal*> locals;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (auto& [tankNo, channel] : channels_)
            if (channel->IsLocal() && tankNo >= 0 && tankNo <= 255 && locals.size() < 255)
                locals.push_back(static_cast<TLmChannelLocal*>(channel.get()));
    }
    stream.WriteU8(static_cast<std::uint8_t>(locals.size()));
    for (TLmChannelLocal* channel : locals) {
        stream.WriteU8(static_cast<std::uint8_t>(channel->TankNo()));
        channel->WriteState(stream);
    }
}

void TLmChannelMap::Release()
{
    // The decrement is atomic, so a single caller sees zero. The map has to come from new, as in
    // CreateLmChannelMap, and a caller must not touch it after giving up its reference.
    if (--refs_ == 0) delete this;
}

TLmChannelMap* LmChannelMap()
{
    return gMap;
}

void CreateLmChannelMap()
{
    if (gMap) return;
    auto* map = new TLmChannelMap;
    // The first reference is taken before the map is published, so no one can find it with a count
    // of zero.
    map->AddRef();
    gMap = map;
}

void ReleaseLmChannelMap()
{
    // The global pointer is cleared before the reference is dropped, so a second call does
    // nothing. The map itself lives on while the level meter thread still holds its own reference.
    if (TLmChannelMap* map = gMap.exchange(nullptr)) map->Release();
}

// ---- Seams ----

void SetLevelMeterSink(ILevelMeterSink* sink)
{
    gSink = sink;
}

void SetApplicationShutdown(const IApplicationShutdown* flag)
{
    gShutdown = flag;
}

const IApplicationShutdown* ApplicationShutdownFlag()
{
    return gShutdown;
}

bool ApplicationShuttingDown()
{
    // The pointer is loaded once, so the null test and the call use the same object even if the
    // flag is changed in between.
    const IApplicationShutdown* flag = gShutdown;
    return flag && flag->ShuttingDown();
}

void SetLevelMeterCheckTimer(ILevelMeterCheckTimer* timer)
{
    gCheckTimer = timer;
}

ILevelMeterCheckTimer* LevelMeterCheckTimer()
{
    return gCheckTimer;
}

// ---- Thread ----

TLmThread::TLmThread()
{
    gThread = this;
}

TLmThread::~TLmThread()
{
    Stop();
    // The registration is cleared only if it still names this object, so destroying an older
    // thread does not unregister a newer one. The local copy is needed because a failed exchange
    // writes the current pointer into it.
    TLmThread* self = this;
    gThread.compare_exchange_strong(self, nullptr);
}

TLmThread* TLmThread::Current()
{
    return gThread;
}

void TLmThread::Start()
{
    // A second Start on a thread not yet joined does nothing. Resetting the flag below lets a
    // stopped thread start again.
    if (thread_.Joinable()) return;
    terminated_ = false;
    thread_.Start([this] { Execute(); });
}

void TLmThread::Stop()
{
    terminated_ = true;
    wake_.notify_all();
    // A poll of an emulator channel waits for the main thread, which the
    // join keeps serving.
    thread_.Join();
}

void TLmThread::Wait(std::int32_t ms)
{
    std::unique_lock<std::mutex> guard(waitLock_);
    // The flag is the wait's predicate, so a wait begun after Stop returns at once and a stray
    // wake-up does not shorten the pause.
    wake_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return bool(terminated_); });
}

void TLmThread::PollChannel(TLmChannel& channel)
{
    if (channel.IsLocal()) {
        auto& local = static_cast<TLmChannelLocal&>(channel);
        if (local.Driver() && local.Driver()->NeedsMainThread()) {
            if (terminated_) return;
            core::DoInUI([&local, this] {
                // The flag is tested again on the main thread, because Stop may have come while
                // the call was waiting its turn there.
                if (!terminated_) local.Poll();
            });
        } else {
            // Refresh takes the same lock, so a requested poll and the cycle's poll cannot enter a
            // driver together.
            std::lock_guard<std::mutex> guard(pollLock_);
            local.Poll();
        }
        if (ILevelMeterSink* sink = gSink) sink->LevelMeterMeasured(local.TankNo(), local.Reading());
        return;
    }
    // A remote channel asks the main computer through the link.
    channel.Poll();
}

// Unlike PollChannel this does not look at the terminated flag, so it also works when the thread
// is not running. Exceptions outside the local poll, such as from the sink or a remote callback,
// reach the caller.
void TLmThread::Refresh(TLmChannel& channel)
{
    if (channel.IsLocal()) {
        auto& local = static_cast<TLmChannelLocal&>(channel);
        if (local.Driver() && local.Driver()->NeedsMainThread()) {
            // Already on the main thread the poll runs here; from another
            // thread it waits for the main thread like the cycle's.
            core::DoInUI([&local] { local.Poll(); });
        } else {
            std::lock_guard<std::mutex> guard(pollLock_);
            local.Poll();
        }
        if (ILevelMeterSink* sink = gSink) sink->LevelMeterMeasured(local.TankNo(), local.Reading());
        return;
    }
    // A remote channel asks the main computer through the link.
    channel.Poll();
}

// Exceptions are caught at two levels: one channel's failure skips just that channel, while any
// other is logged and ends the cycle, not the thread. Three channels take two pauses of 50 ms and
// a closing 1000 ms, so about 1.1 s plus the polls.
void TLmThread::RunCycle(TLmChannelMap& map)
{
    try {
        const std::int32_t count = map.Count();
        for (std::int32_t i = 0; i < count && !terminated_; ++i) {
            if (i > 0) Wait(kBetweenChannelsMs);
            // The count was taken at the start and the map is looked up again for each index, so a
            // channel may be missing here.
            TLmChannel* channel = map.At(i);
            if (!channel) continue;
            try {
                PollChannel(*channel);
            } catch (const std::exception&) {
                // A failed poll is a missed reading; the next channel goes on.
            }
        }
        for (std::int32_t step = 0; step < kCycleSteps && !terminated_; ++step) Wait(kCycleStepMs);
    } catch (const std::exception& e) {
        if (core::WillLog(core::kLogLevelLog))
            core::Log(core::kLogLevelLog, "LMCHN", std::string("Ошибка в потоке обработчика уровнемера: ") + e.what());
    }
}

void TLmThread::Execute()
{
    // The map must exist and hold a channel before Start; otherwise the thread ends at once and
    // channels added later are not polled. The extra reference keeps the map alive if
    // ReleaseLmChannelMap runs during a cycle.
    TLmChannelMap* map = gMap;
    if (map && map->Count() > 0) {
        map->AddRef();
        while (!terminated_ && !ApplicationShuttingDown()) RunCycle(*map);
        map->Release();
    }
}

}  // namespace devices
