/*
 * Gives each suitable tank a gauge that reads a level meter channel. Start reads the tank rows,
 * builds a local channel with a driver on the main computer or a remote one elsewhere, puts it
 * into the process's channel map and attaches a gauge to the tank. Readings then go from the tank
 * through the gauge to the channel, and refreshes go through the polling thread when there is one.
 * Gauges refer to channels and local channels to drivers, so Stop halts the thread first and then
 * takes things down in that order.
 */
#include "station/app/station_level_meters.h"

#include "core/base/runtime/log.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/tank.h"
#include "devices/station/tanks/level_meter_emulator.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/desk_row.h"

namespace station {

namespace {

// The emulator drives every configured level meter.
constexpr std::int32_t kDrivenType = 1;

// The column name becomes part of the SQL text, so it must be a fixed name from the code; the
// product code is bound as a parameter. A missing product, a null value and a failed query all
// give 0, so one absent column does not keep the tank from getting its channel.
float ProductDensity(db::IDeskConnection& c, const char* column, std::int32_t productCode)
{
    // A station whose products carry no density bounds has none (0).
    try {
        const db::TDeskRows r = c.Query(std::string("SELECT \"") + column +
                                            "\" FROM \"products\" WHERE \"ProductCode\" = ?",
                                        {rtl::Variant(productCode)});
        if (r.Rows.empty() || r.Rows[0][0].IsNull() || r.Rows[0][0].IsEmpty())
            return 0;
        return static_cast<float>(rtl::VarToDouble(r.Rows[0][0]));
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

// A channel of the map as the tank reads it. A refresh goes through the
// level meter thread when this computer polls (so the driver is read by one
// caller at a time); a remote channel, or one with no thread, polls itself.
class TStationLevelMeters::TGauge final : public pumps::ILevelGauge {
public:
    // Holds plain references: the channel belongs to the channel map and the owner holds this
    // gauge, so a gauge must not outlive either of them.
    TGauge(devices::TLmChannel& channel, TStationLevelMeters& owner) : channel_(channel), owner_(owner) {}
    void Refresh() override
    {
        try {
            // The thread is looked up at each refresh, not stored, because Start may create it and
            // Stop destroys it.
            if (devices::TLmThread* thread = owner_.Thread())
                thread->Refresh(channel_);
            else
                channel_.Poll();
        } catch (const std::exception& e) {
            // A failed refresh is a missed reading: the tank reads the last one.
            core::Log(core::kLogLevelLog, "LMCHN",
                      std::to_string(channel_.TankNo()) + ": " + e.what());
        }
    }
    std::uint8_t State() override { return channel_.GetState(); }
    bool Level(double& mm) override { return Read(&devices::TLmChannel::GetLevel, mm); }
    bool Volume(double& litres) override { return Read(&devices::TLmChannel::GetVolume, litres); }
    bool WaterLevel(double& mm) override { return Read(&devices::TLmChannel::GetWaterLevel, mm); }
    bool Density(double& value) override { return Read(&devices::TLmChannel::GetDensity, value); }
    bool Temperature(double& celsius) override { return Read(&devices::TLmChannel::GetTemperature, celsius); }

private:
    // One helper for all five readings: the channel delivers float, the gauge interface wants
    // double. Without a reading the output is set to 0, so callers must look at the result to tell
    // a real zero from a missing value.
    bool Read(bool (devices::TLmChannel::*get)(float&), double& out)
    {
        float v = 0;
        const bool has = (channel_.*get)(v);
        out = has ? v : 0;
        return has;
    }
    devices::TLmChannel& channel_;
    TStationLevelMeters& owner_;
};

TStationLevelMeters::TStationLevelMeters() = default;

TStationLevelMeters::~TStationLevelMeters() { Stop(); }

devices::TLevelMeterDriver* TStationLevelMeters::Driver(std::int32_t type, std::int32_t port, std::int32_t channel,
                                                        const std::string& params)
{
    if (!devices::IsLevelMeterTypeAccepted(type))
        return nullptr;
    // All four values must match for a driver to be shared. Two tanks on port 1, channel 0 with
    // different parameter texts get two drivers.
    for (TDriverSlot& s : drivers_)
        if (s.type == type && s.port == port && s.channel == channel && s.params == params)
            return s.driver.get();
    // The driver sits behind a unique_ptr, so pointers returned earlier stay valid when the vector
    // grows. If the constructor throws, no slot is added.
    TDriverSlot slot{type, port, channel, params, std::make_unique<devices::TStrEmuDriver>(nullptr, params)};
    drivers_.push_back(std::move(slot));
    return drivers_.back().driver.get();
}

int TStationLevelMeters::Start(const TContext& context)
{
    // A repeated start begins from nothing; otherwise old gauges and drivers would mix with the
    // new ones. The context's forecourt and db must be set, as both are dereferenced below.
    Stop();
    context_ = context;
    pumps::TForecourt& fc = *context_.forecourt;
    // mapTaken_ records that the map was created here, so Stop releases only a map of its own
    // making.
    if (!devices::LmChannelMap()) {
        devices::CreateLmChannelMap();
        mapTaken_ = true;
    }
    devices::TLmChannelMap& map = *devices::LmChannelMap();
    const db::TDeskRows rows = context_.db->Query("SELECT * FROM \"tanks\" ORDER BY \"TankNo\"");
    int started = 0;
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        const TRowView r(rows, i);
        // Only the low byte of LmType tells whether there is a meter: 259 leaves 3 and is used,
        // 256 leaves 0 and is skipped.
        if (r.IntOr("TankType", 0) != 0 || (r.IntOr("LmType", 0) & 0xFF) == 0)
            continue;
        const std::int32_t tankNo = r.IntOr("TankNo", 0);
        pumps::TTank* tank = fc.tanks.Find(tankNo);
        if (!tank)
            continue;
        std::unique_ptr<devices::TLmChannel> channel;
        if (context_.mainComputer) {
            devices::TLevelMeterDriver* driver = nullptr;
            try {
                driver = Driver(kDrivenType, r.IntOr("LmComNumber", 0), r.IntOr("LmComChannel", 0), r.Text("LmParams"));
            } catch (const std::exception& e) {
                if (context_.reportError)
                    context_.reportError("Не удалось проинициализировать драйвер уровнемера", e);
            }
            if (!driver)
                continue;
            // A shared driver may already have been opened for an earlier tank, so it is opened
            // only once. If opening fails, just this tank goes without a gauge and the loop goes
            // on.
            if (!driver->IsOpen() && driver->NeedsNoPort() == false) {
                try {
                    driver->Open(r.IntOr("LmComNumber", 0));
                } catch (const std::exception& e) {
                    if (context_.reportError)
                        context_.reportError("Не удалось проинициализировать уровнемер " +
                                                 devices::LevelMeterTypeName(kDrivenType),
                                             e);
                    continue;
                }
            }
            // Created with the first local channel but started only after the loop. On a
            // workstation with remote channels it stays null, which makes the gauges poll
            // directly.
            if (!thread_)
                thread_ = std::make_unique<devices::TLmThread>();
            devices::TLmThread* thread = thread_.get();
            // The callback keeps a raw pointer to the thread; thread_ is not replaced until Stop
            // has ended the polling.
            driver->AbortCallback = [thread] { return thread->Terminated(); };
            const std::int32_t product = r.IntOr("ProductCode", 0);
            // Without a channel number the tank's own number is used, and the delta defaults to 5.
            channel = std::make_unique<devices::TLmChannelLocal>(
                tankNo, driver, r.IntOr("LmChannelNo", tankNo), r.IntOr("LmDelta", 5),
                ProductDensity(*context_.db, "minDensity", product), ProductDensity(*context_.db, "maxDensity", product));
        } else {
            // The main computer measures; its states come with the link.
            channel = std::make_unique<devices::TLmChannelRemote>(tankNo);
        }
        // The reference is taken before the pointer is moved into the map; the channel object
        // itself stays at the same address.
        devices::TLmChannel& added = *channel;
        map.Add(std::move(channel));
        // The gauge is stored and this object registered before AttachGauge runs, so a lookup
        // through ChannelForTank already finds it.
        gauges_[tankNo] = std::make_unique<TGauge>(added, *this);
        fc.services.gauges = this;
        tank->AttachGauge();
        ++started;
    }
    // Timer and thread start only after all channels have been added, so polling does not run
    // alongside the setup. With no gauge at all, neither is started.
    if (started > 0) {
        if (devices::ILevelMeterCheckTimer* timer = devices::LevelMeterCheckTimer())
            timer->SetEnabled(true);
        if (thread_)
            thread_->Start();
    }
    return started;
}

void TStationLevelMeters::Stop()
{
    // Must come first: a running poll could otherwise use channels and drivers that are being
    // freed below.
    if (thread_)
        thread_->Stop();
    if (context_.forecourt) {
        for (const auto& [tankNo, gauge] : gauges_)
            if (pumps::TTank* tank = context_.forecourt->tanks.Find(tankNo))
                tank->DetachGauge();
        // Cleared only if it still points here, so another provider registered since then is left
        // alone.
        if (context_.forecourt->services.gauges == this)
            context_.forecourt->services.gauges = nullptr;
    }
    // Tested before gauges_ is cleared, since a filled map is the sign that Start had switched the
    // timer on.
    if (!gauges_.empty())
        if (devices::ILevelMeterCheckTimer* timer = devices::LevelMeterCheckTimer())
            timer->SetEnabled(false);
    gauges_.clear();
    thread_.reset();
    if (mapTaken_) {
        devices::ReleaseLmChannelMap();
        mapTaken_ = false;
    }
    // The drivers go after the channel map is released, because local channels hold raw pointers
    // to them. With context_ reset as well, a second Stop finds nothing left to do.
    drivers_.clear();
    context_ = {};
}

// Null for a tank without a gauge. The pointer stays owned here and is valid only until the next
// Stop or Start.
pumps::ILevelGauge* TStationLevelMeters::ChannelForTank(std::int32_t tankNo)
{
    const auto it = gauges_.find(tankNo);
    return it == gauges_.end() ? nullptr : it->second.get();
}

}  // namespace station
