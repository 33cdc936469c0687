// Channel controllers: the shared channel set, the local controllers with
// their polling threads, and the workstation's mirror.
#include "devices/station/channels/ccd.h"

#include <chrono>

#include "core/base/runtime/log.h"
#include "core/base/time/monotime.h"
#include "core/channels/com_port.h"
#include "core/drivers/parameters_string.h"
#include "core/streams/ps_mem_stream.h"
#include "devices/pumps/drivers/valves/valve_units.h"
#include "devices/serial/port_address.h"
#include "platform/rtl/exceptions.h"

namespace devices {
namespace {

// Reads and switches numbered channels, either on devices of this machine or through a link to
// another one. TCCDLocal maps a channel to a controller and an output and builds the controller on
// first use; its TCcdThread polls the driver, and other threads reach that driver only through
// WithDriver, under the same lock. TCCDRemote has no device: it passes requests on and answers
// from a table that LoadStates and SetStateValue fill. TCCD collects errors and waits for both
// kinds through GetChannelState. The driver factory and the link port are shared by the whole
// process.
std::mutex g_factoryLock;
CcdDriverFactory g_factory;
// Not owned: whoever sets the port keeps it alive for as long as it is set.
std::atomic<IChannelLinkPort*> g_linkPort{nullptr};

// A valve-control unit as a controller's driver; the state codes are the
// same on both sides.
class TValveUnitDriver : public ICcdDriver {
public:
    explicit TValveUnitDriver(std::unique_ptr<pumps::valves::TCCDDriver> unit) : unit_(std::move(unit)) {}
    void Init(std::int32_t portNumber) override { unit_->OpenPort(portNumber); }
    void Poll() override { unit_->Poll(); }
    bool HasPendingWork() override { return unit_->HasPendingChanges(); }
    std::uint8_t State(std::int32_t output) override { return unit_->GetValveState(output); }
    void SetChannel(std::int32_t output, bool on) override { unit_->SetValve(output, on); }
    std::string Error(std::int32_t output) override { return unit_->GetErrorText(output); }
    std::uint8_t InletStatus(std::int32_t output) override { return unit_->GetInletStatus(output); }

private:
    std::unique_ptr<pumps::valves::TCCDDriver> unit_;
};

void Sleep(std::int32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

std::string CcdStateName(std::uint8_t state)
{
    static const char* const kNames[] = {"Не проинициализирован", "Выкл",      "Вкл",       "Не включается",
                                         "Не выключается",        "Включение", "Выключение", "Нет связи"};
    // The top bit is masked off before the lookup, so 0x82 reads as state 2. A value past the
    // table, such as 9, comes back as its number.
    const std::uint8_t s = state & 0x7F;
    return s < 8 ? kNames[s] : std::to_string(s);
}

std::string CcdChannelName(std::string_view text)
{
    // Without a semicolon find gives npos, and substr then takes the whole text.
    return std::string(text.substr(0, text.find(';')));
}

// Returns what stands between the first and the second semicolon: "a;3;x" gives "3", and so does
// "a;3". With no semicolon the result is empty.
std::string CcdChannelParam(std::string_view text)
{
    const auto first = text.find(';');
    if (first == std::string_view::npos) return {};
    const std::string_view rest = text.substr(first + 1);
    return std::string(rest.substr(0, rest.find(';')));
}

CcdDriverFactory SetCcdDriverFactory(CcdDriverFactory factory)
{
    std::lock_guard<std::mutex> guard(g_factoryLock);
    // After the swap the parameter holds the former factory, which is returned so that the caller
    // can put it back.
    std::swap(g_factory, factory);
    return factory;
}

std::unique_ptr<ICcdDriver> CreateCcdDriver(std::int32_t kind, core::TComPort& channel, const std::string& params,
                                            std::int32_t address)
{
    // Copied under the lock and called outside it, so a factory that is slow, or that itself sets
    // the factory, does not block others or deadlock.
    CcdDriverFactory factory;
    {
        std::lock_guard<std::mutex> guard(g_factoryLock);
        factory = g_factory;
    }
    if (factory) return factory(kind, channel, params, address);
    return CreateValveUnitDriver(kind, channel, params, address);
}

std::unique_ptr<ICcdDriver> CreateValveUnitDriver(std::int32_t kind, core::TComPort& channel, const std::string& params,
                                                  std::int32_t address)
{
    // The unit takes its kind as one byte; without this check 256 would turn into 0 and could pick
    // a different unit.
    if (kind < 0 || kind > 255) return nullptr;
    auto unit = pumps::valves::TCCDDriver::CreateCCDDriver(static_cast<std::uint8_t>(kind), &channel, address, params);
    if (!unit) return nullptr;
    return std::make_unique<TValveUnitDriver>(std::move(unit));
}

// ---- TCCD ----

void TCCD::LoadStates(core::TpsMemStream&)
{
    // Only a class that keeps a table of received states, as TCCDRemote does, can load them; a
    // call that ends up in the base throws.
    throw rtl::Exception("SHOULD NOT REACH HERE!");
}

void TCCD::SetStateValue(std::int32_t, std::uint8_t)
{
    throw rtl::Exception("SHOULD NOT REACH HERE!");
}

void TCCD::RegisterChannel(std::int32_t channel)
{
    std::lock_guard<std::mutex> guard(setLock_);
    channels_.insert(channel);
}

std::vector<std::int32_t> TCCD::Channels() const
{
    std::lock_guard<std::mutex> guard(setLock_);
    // A copy, so that callers can go through the channels without holding the lock while they ask
    // devices for states.
    return {channels_.begin(), channels_.end()};
}

// Adds to the list without clearing it; the result tells whether this call added anything.
bool TCCD::CollectErrors(std::vector<std::string>& list)
{
    bool added = false;
    for (std::int32_t ch : Channels()) {
        const std::uint8_t state = GetChannelState(ch);
        std::string message;
        // Set for the states where the controller may have a text of its own to append.
        bool withError = false;
        switch (state) {
        case kCcdUnknown: message = "Не удалось установить состояние канала."; withError = true; break;
        case kCcdCantOn: message = "Не удалось включить канал."; withError = true; break;
        case kCcdCantOff: message = "Не удалось выключить канал."; withError = true; break;
        // A channel still on its way counts as an error here, so this belongs after
        // WaitForChannels; called earlier, it reports changes that are merely in progress.
        case kCcdOpening: message = "Не удалось включить канал. Нет реакции ответной части"; break;
        case kCcdClosing: message = "Не удалось выключить канал. Нет реакции ответной части"; break;
        case kCcdNoLink: message = "Нет связи с управляющим устройством."; break;
        default: continue;
        }
        if (withError) {
            std::string error;
            GetChannelError(ch, error);
            if (!error.empty()) message += " Ошибка: " + error;
        }
        list.push_back("Канал " + std::to_string(ch) + ": " + message);
        added = true;
    }
    return added;
}

// True means that no channel is unknown, opening or closing, not that the switching succeeded: a
// failed channel or a lost link counts as settled too. With no channels it returns true at once.
// The states are read before the deadline is checked, so even a timeout of 0 gets one look.
bool TCCD::WaitForChannels(std::int32_t timeoutMs)
{
    if (core::WillLog(core::kLogLevelLog)) core::Log(core::kLogLevelLog, "ccd", "start wait");
    const std::int64_t deadline = core::monotime::AfterMillis(timeoutMs);
    for (;;) {
        bool settled = true;
        for (std::int32_t ch : Channels()) {
            const std::uint8_t s = GetChannelState(ch);
            if (s == kCcdUnknown || s == kCcdOpening || s == kCcdClosing) {
                settled = false;
                break;
            }
        }
        if (settled) return true;
        if (core::monotime::MillisRemainsInt(deadline) <= 0) return false;
        Sleep(50);
    }
}

// ---- Controller thread ----

TCcdThread::TCcdThread(std::unique_ptr<ICcdDriver> driver) : driver_(std::move(driver)) {}

TCcdThread::~TCcdThread()
{
    // The flag goes first, or the join would not end. The thread sees it after a sleep of at most
    // 10 ms, or once a poll in progress has finished.
    stop_ = true;
    if (worker_.joinable()) worker_.join();
}

void TCcdThread::Start()
{
    // Without a driver there is nothing to poll and no thread is started; a second call leaves the
    // running one alone.
    if (driver_ && !worker_.joinable()) worker_ = std::thread([this] { Run(); });
}

// Runs f under the lock that Poll also holds, so it may wait for a whole poll, and f must not call
// WithDriver on the same object again. False means that there is no driver and f did not run. An
// exception from f goes to the caller with the lock released.
bool TCcdThread::WithDriver(const std::function<void(ICcdDriver&)>& f)
{
    if (!driver_) return false;
    std::lock_guard<std::mutex> guard(lock_);
    f(*driver_);
    return true;
}

void TCcdThread::Run()
{
    while (!stop_) {
        try {
            // Up to five pauses of IdleMs separate two polls. Pending work is looked for before
            // each pause, so a switch request waits for about one pause at most, not for all five.
            for (int look = 0; look < 5 && !stop_; ++look) {
                bool pending = false;
                {
                    // Held for the question only, not during the pauses, so that other threads can
                    // reach the driver between polls.
                    std::lock_guard<std::mutex> guard(lock_);
                    pending = driver_->HasPendingWork();
                }
                if (pending) break;
                for (std::int32_t slept = 0; slept < IdleMs && !stop_; slept += 10) Sleep(std::min(10, IdleMs));
            }
            if (stop_) break;
            std::lock_guard<std::mutex> guard(lock_);
            driver_->Poll();
        } catch (const std::exception& e) {
            // A failed poll is logged and the loop goes on; an exception that left the thread
            // function would end the program.
            if (core::WillLog(core::kLogLevelLog)) core::Log(core::kLogLevelLog, "ccd", e.what());
        }
    }
}

// ---- Local controllers ----

TCCDLocal::TCCDLocal(std::int32_t kind, std::int32_t portNumber, std::int32_t baseChannel, std::string params,
                     PortMaker makePort)
    : kind_(kind),
      portNumber_(portNumber),
      baseChannel_(baseChannel),
      params_(std::move(params)),
      makePort_(std::move(makePort))
{
    oneChannel_ = core::TParametersString(params_).HasParam("oa");
    if (!makePort_)
        makePort_ = [](std::int32_t port, std::int32_t channel) {
            return serial::CreateChannelPort(port, channel, false);
        };
}

TCCDLocal::~TCCDLocal()
{
    // Threads go first: their drivers work on these ports by reference, and joining makes sure
    // that no poll is running when a port is destroyed.
    threads_.clear();
    ports_.clear();
}

// Finds the controller of a channel or builds it. A failed build is kept as well, as a thread
// object without a driver, so it is not tried again on each call and the channel's state reads as
// 0.
TCcdThread& TCCDLocal::ControllerOf(std::int32_t channel)
{
    if (channel < 1) throw rtl::Exception("Неправильный номер канала: " + std::to_string(channel));
    // Channels count from 1: channels 1 to kCcdOutputs belong to controller 0, and channel
    // kCcdOutputs + 1 is output 1 of controller 1.
    const auto k = static_cast<std::size_t>((channel - 1) / kCcdOutputs);
    // Channels may come in any order, so the slots skipped here stay null until they are needed.
    if (threads_.size() < k + 1) threads_.resize(k + 1);
    if (threads_[k]) return *threads_[k];
    std::unique_ptr<ICcdDriver> driver;
    try {
        // With the "oa" parameter all controllers share the port stored under key 0; otherwise
        // each has its own.
        const std::int32_t key = oneChannel_ ? 0 : static_cast<std::int32_t>(k);
        auto& port = ports_[key];
        if (!port) port = makePort_(portNumber_, baseChannel_ + static_cast<std::int32_t>(k));
        // Unit addresses start at 1, while k starts at 0.
        driver = CreateCcdDriver(kind_, *port, params_, static_cast<std::int32_t>(k) + 1);
        if (driver) driver->Init(portNumber_);
    } catch (const std::exception& e) {
        if (core::WillLog(core::kLogLevelLog)) core::Log(core::kLogLevelLog, "ccd", e.what());
        // Init may have failed after the driver was made; a half-opened driver must not reach the
        // polling thread.
        driver.reset();
    }
    threads_[k] = std::make_unique<TCcdThread>(std::move(driver));
    threads_[k]->Start();
    return *threads_[k];
}

std::uint8_t TCCDLocal::GetChannelState(std::int32_t channel)
{
    // Stays 0 when the controller has no driver, since WithDriver then skips the lambda.
    std::uint8_t state = 0;
    ControllerOf(channel).WithDriver(
        [&](ICcdDriver& d) { state = d.State((channel - 1) % kCcdOutputs + 1); });
    return state;
}

void TCCDLocal::SetChannel(std::int32_t channel, bool on)
{
    ControllerOf(channel).WithDriver([&](ICcdDriver& d) { d.SetChannel((channel - 1) % kCcdOutputs + 1, on); });
}

void TCCDLocal::GetChannelError(std::int32_t channel, std::string& text)
{
    text.clear();
    ControllerOf(channel).WithDriver([&](ICcdDriver& d) { text = d.Error((channel - 1) % kCcdOutputs + 1); });
}

std::uint8_t TCCDLocal::GetInletStatus(std::int32_t channel)
{
    std::uint8_t status = 0;
    ControllerOf(channel).WithDriver(
        [&](ICcdDriver& d) { status = d.InletStatus((channel - 1) % kCcdOutputs + 1); });
    return status;
}

// Polls in the caller's thread, taking turns with the polling threads through each controller's
// lock. An exception from one controller is logged and the rest are still polled.
void TCCDLocal::PollNow()
{
    for (const std::unique_ptr<TCcdThread>& thread : threads_) {
        if (!thread) continue;
        try {
            thread->WithDriver([](ICcdDriver& d) { d.Poll(); });
        } catch (const std::exception& e) {
            if (core::WillLog(core::kLogLevelLog)) core::Log(core::kLogLevelLog, "ccd", e.what());
        }
    }
}

void TCCDLocal::RegisterChannel(std::int32_t channel)
{
    TCCD::RegisterChannel(channel);
    // Builds the controller now, so that polling has begun before the first state is asked for.
    ControllerOf(channel);
}

// ---- Remote mirror ----

IChannelLinkPort* ChannelLinkPort()
{
    return g_linkPort.load();
}

void SetChannelLinkPort(IChannelLinkPort* port)
{
    g_linkPort.store(port);
}

std::vector<std::uint8_t> EncodeChannelRequest(std::int32_t channel, bool on)
{
    // Low byte first, then the flag: channel 300 switched on gives 0x2C, 0x01, 0x01. Only the low
    // 16 bits of the number are sent.
    return {static_cast<std::uint8_t>(channel & 0xFF), static_cast<std::uint8_t>((channel >> 8) & 0xFF),
            static_cast<std::uint8_t>(on ? 1 : 0)};
}

TCCDRemote::TCCDRemote(RequestHandler request) : request_(std::move(request)) {}

std::uint8_t TCCDRemote::GetChannelState(std::int32_t channel)
{
    std::lock_guard<std::mutex> guard(lock_);
    // A number outside the table reads as state 0 here, while the local controllers throw for a
    // number below 1.
    return Valid(channel) ? entries_[channel].state : 0;
}

void TCCDRemote::GetChannelError(std::int32_t channel, std::string& text)
{
    std::lock_guard<std::mutex> guard(lock_);
    text = Valid(channel) ? entries_[channel].error : std::string();
}

std::uint8_t TCCDRemote::GetInletStatus(std::int32_t)
{
    throw rtl::Exception("TCCDRemote.GetInletStatus is not supported");
}

void TCCDRemote::SetStateValue(std::int32_t channel, std::uint8_t state)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (Valid(channel)) entries_[channel].state = state;
}

void TCCDRemote::LoadStates(core::TpsMemStream& stream)
{
    while (stream.Position() < stream.Size()) {
        // A record is a word for the channel, a state byte and an error text. All three are read
        // before the channel is checked, so that a record with a bad channel is skipped and the
        // next one still starts in the right place.
        const std::int32_t channel = stream.GetWord();
        const std::uint8_t state = stream.GetByte();
        std::string text = stream.GetStr();
        // Locked for one record at a time, so a reader may see the table partly updated.
        std::lock_guard<std::mutex> guard(lock_);
        if (!Valid(channel)) continue;
        entries_[channel].state = state;
        entries_[channel].error = std::move(text);
    }
}

void TCCDRemote::SetChannel(std::int32_t channel, bool on)
{
    if (!Valid(channel)) return;
    const std::uint8_t r = on ? 2 : 1;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A request equal to the last one is not sent again; only a change of direction goes out.
        if (entries_[channel].requested == r) return;
    }
    // Called without the lock, so that the handler may be slow or read states from this object.
    // The request is noted only afterwards, so if the handler throws, the same call can be
    // repeated.
    if (request_) request_(channel, on);
    std::lock_guard<std::mutex> guard(lock_);
    TEntry& e = entries_[channel];
    e.requested = r;
    // Shows the change as under way at once, which keeps WaitForChannels waiting until a received
    // state replaces it. Other states, such as a lost link, are left as they are.
    if (on && e.state == kCcdOff) e.state = kCcdOpening;
    if (!on && e.state == kCcdOn) e.state = kCcdClosing;
}

std::unique_ptr<TCCDLocal> CreateLocalChannelController(std::int32_t kind, std::int32_t portNumber,
                                                        std::int32_t baseChannel, const std::string& params)
{
    return std::make_unique<TCCDLocal>(kind, portNumber, baseChannel, params);
}

std::unique_ptr<TCCDRemote> CreateRemoteChannelController()
{
    return std::make_unique<TCCDRemote>([](std::int32_t channel, bool on) {
        // The port is looked up for each request rather than captured, so it may be set or
        // replaced after the controller is made.
        if (IChannelLinkPort* port = ChannelLinkPort()) port->RequestChannel(channel, on);
    });
}

}  // namespace devices
