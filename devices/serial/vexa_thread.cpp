// The multiplexer polling thread (see the header).
#include "devices/serial/vexa_thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <vector>

#include "core/base/convert/byte_dump.h"
#include "core/base/system/cmdline.h"
#include "core/base/runtime/log.h"
#include "core/base/time/monotime.h"
#include "core/channels/com_port.h"
#include "core/channels/tcp_channel.h"
#include "devices/serial/line_waits.h"
#include "devices/serial/mux_answers.h"
#include "devices/serial/vexa_port.h"
#include "platform/rtl/format.h"

namespace serial {

namespace {

// Shares one multiplexer link among many ports by polling each channel in use from a single worker
// thread. For transfers, PortRead and PortWrite leave a request in the Channel and wait on its
// dataEvent, which the worker sets once enough bytes have arrived, the output has drained, or a
// deadline or error has ended the request. Purge and counter calls use the link from the driver's
// own thread, under muxLock_. Locks nest in the order ListLock, muxLock_, channelLock. A txBufSize
// of -1 marks a channel that must go through InitChannel before it carries data.
constexpr std::int32_t kLinkBaudRate = 57600;
constexpr std::int32_t kLinkReadTimeoutMs = 50;
constexpr std::int32_t kConnectTimeoutMs = 1000;
constexpr std::int64_t kSweepNanos = 5'000'000;
constexpr std::int32_t kDefaultWriteTimeoutMs = 3000;
std::atomic<std::int32_t> g_answerTimeoutMs{50};
constexpr std::int32_t kDrainByteTimeoutMs = 500;
// An honest multiplexer sends one frame; a line that keeps sending after a
// wrong address is drained this far and no further, so it cannot hold the
// multiplexer lock for ever.
constexpr std::int32_t kMaxDrainBytes = 4096;
// How long a waiting driver sleeps between looks at the clock.
constexpr auto kWaitSlice = std::chrono::milliseconds(5);

// A manual-reset event.
class Event {
public:
    void Set()
    {
        std::lock_guard<std::mutex> l(lock_);
        set_ = true;
        cv_.notify_all();
    }
    void Reset()
    {
        std::lock_guard<std::mutex> l(lock_);
        set_ = false;
    }
    // Waits until set or the deadline (monotonic nanoseconds) passes.
    bool WaitUntil(std::int64_t deadline)
    {
        std::unique_lock<std::mutex> l(lock_);
        // A Set that came before the wait is seen at once, so a request finished between the
        // driver's unlock and its wait is not lost.
        while (!set_) {
            if (core::monotime::Reached(deadline))
                return false;
            cv_.wait_for(l, kWaitSlice);
        }
        return true;
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    bool set_ = false;
};

// Guards ThreadList. It has to be recursive: when opening a link fails in AttachPortToThread, the
// new object is destroyed under this lock and its Shutdown takes the lock again.
std::recursive_mutex& ListLock()
{
    static std::recursive_mutex lock;
    return lock;
}

std::vector<TVexa4Thread*>& ThreadList()
{
    static std::vector<TVexa4Thread*> list;
    return list;
}

bool Vs7SwitchOn()
{
    return core::GetParamStrValue("vs7", "0") == "1";
}

}  // namespace

// State of one device line, shared by the worker and the drivers. The transfer state and mode
// belong to channelLock, ports to muxLock_, and accessCount to accessLock, which a driver may hold
// across several calls while polling goes on.
struct TVexa4Thread::Channel {
    std::vector<TVexa4Port*> ports;
    TVexaLineMode mode;
    Event dataEvent;
    std::recursive_mutex channelLock;
    std::int32_t accessCount = 0;
    std::recursive_mutex accessLock;
    std::int32_t version = -1;
    // Points into the caller's buffer, which is why PortWrite does not return while this is set.
    // It stays non-null after the last byte is handed over: with writeCount 0 it means the
    // multiplexer is still sending.
    const std::uint8_t* writePos = nullptr;
    std::int32_t writeCount = 0;
    std::int32_t txBufSize = -1;
    bool writeFailed = false;
    std::int64_t nextInitTime = 0;  // monotonic nanoseconds, 0 none
    std::int32_t readTimeout = -1;
    std::int64_t readDeadline = 0;  // 0 not yet set
    std::int32_t readWanted = 0;
    std::int32_t rxReadPos = 0;
    std::int32_t rxWritePos = 0;
    std::uint8_t rxBuffer[kMuxRxBufferSize];

    std::int32_t Buffered() const { return rxWritePos - rxReadPos; }
    std::int32_t TakeBuffered(std::uint8_t* out, std::int32_t wanted)
    {
        const std::int32_t n = std::min(wanted, Buffered());
        if (n > 0)
            std::memcpy(out, rxBuffer + rxReadPos, static_cast<std::size_t>(n));
        rxReadPos += n;
        if (rxReadPos == rxWritePos)
            rxReadPos = rxWritePos = 0;
        return n;
    }
    bool Append(const std::uint8_t* bytes, std::int32_t n)
    {
        // Slides the unread bytes to the front only when the tail is too short. With positions 40
        // and 100, the 60 bytes move to 0 and the write position becomes 60.
        if (rxWritePos + n > kMuxRxBufferSize && rxReadPos > 0) {
            std::memmove(rxBuffer, rxBuffer + rxReadPos, static_cast<std::size_t>(Buffered()));
            rxWritePos -= rxReadPos;
            rxReadPos = 0;
        }
        if (rxWritePos + n > kMuxRxBufferSize)
            return false;
        std::memcpy(rxBuffer + rxWritePos, bytes, static_cast<std::size_t>(n));
        rxWritePos += n;
        return true;
    }
};

void SetVexa4AnswerTimeout(std::int32_t ms)
{
    g_answerTimeoutMs = ms;
}

// Translates the port's settings into a mode byte, plus a divisor for speeds without a code of
// their own. The speed switch assigns the byte and so comes first; later steps only add bits. For
// 9600 baud, even parity, two stop bits and 7 data bits, with the line mode flag off, it is 0x04 |
// 0x10 | 0x80 = 0x94.
TVexaLineMode BuildVexaLineMode(const core::TComPort& port)
{
    TVexaLineMode mode;
    switch (port.BaudRate()) {
    case 1200: mode.ModeByte = 0x03; break;
    case 2400: mode.ModeByte = 0x02; break;
    case 4800: mode.ModeByte = 0x01; break;
    case 9600: mode.ModeByte = 0x00; break;
    case 5907: mode.ModeByte = 0x20; break;
    default: {
        mode.Extended = true;
        // A port without a speed gets divisor 0 instead of a division by zero.
        const std::int32_t baud = port.BaudRate();
        // The divisor goes out negated in 16 bits, low byte first. For 19200 baud: 10000000 /
        // 19200 = 520, minus 32 is 488, divided by 8 is 61, and -61 is 0xFFC3, sent as C3 FF.
        const std::int32_t d = baud > 0 ? (10'000'000 / baud - 32) / 8 : 0;
        const auto negated = static_cast<std::uint16_t>(-d);
        mode.Divisor[0] = static_cast<std::uint8_t>(negated & 0xFF);
        mode.Divisor[1] = static_cast<std::uint8_t>(negated >> 8);
        break;
    }
    }
    switch (port.Parity()) {
    case core::kParityEven: mode.ModeByte |= 0x04; break;
    case core::kParitySpace: mode.ModeByte |= 0x08; break;
    case core::kParityOdd: mode.ModeByte |= 0x0C; break;
    default: break;
    }
    if (port.StopBits() == core::kStopBitsTwo)
        mode.ModeByte |= 0x10;
    if (port.LineModeFlag())
        mode.ModeByte |= 0x40;
    if (port.DataBits() == 7)
        mode.ModeByte |= 0x80;
    return mode;
}

TVexa4Thread::TVexa4Thread() : channels_(new Channel[kMuxChannels]) {}

TVexa4Thread::~TVexa4Thread()
{
    Stop();
}

TVexa4Thread::Channel& TVexa4Thread::ChannelAt(std::int32_t address)
{
    if (address < 1 || address > kMuxChannels)
        core::Raise(core::EDriverError(
            rtl::Format("Задан неправильный номер канала коммутатора (%d)", {address + 3}), core::kChErrBadComNumber));
    return channels_[static_cast<std::size_t>(address - 1)];
}

void TVexa4Thread::LogLine(int level, const std::string& text) const
{
    core::Log(level, network_ ? "V7" : "V4", text);
}

void TVexa4Thread::RaiseThroughLink(std::int32_t code, const std::string& message) const
{
    if (link_)
        link_->RaiseException(code, message);
    core::Raise(core::EDriverError(message, code));
}

// ---- the thread list ----------------------------------------------------

void TVexa4Thread::AttachPortToThread(TVexa4Port& port, std::int32_t comNumber)
{
    // Refuse channels the multiplexer does not have before any thread or
    // link is made for them.
    if (port.GetChannelNumber() < kFirstMuxChannel || port.GetChannelNumber() > kLastMuxChannel)
        core::Raise(core::EDriverError(
            rtl::Format("Задан неправильный номер канала коммутатора (%d)", {port.GetChannelNumber()}),
            core::kChErrBadComNumber));
    auto* net = dynamic_cast<TVexa7Port*>(&port);
    // Held through both the search and the opening, so two ports opened at the same time cannot
    // each make a thread for one multiplexer.
    std::lock_guard<std::recursive_mutex> listLock(ListLock());
    for (TVexa4Thread* thread : ThreadList()) {
        // Network threads are matched by host alone, so the first port opened settles the TCP
        // port.
        const bool same = net ? thread->network_ && thread->host_ == net->Host()
                              : !thread->network_ && thread->ComNumber() == comNumber;
        if (same) {
            thread->AddPort(port);
            return;
        }
    }
    auto thread = std::unique_ptr<TVexa4Thread>(new TVexa4Thread());
    thread->InitLink(net != nullptr);
    thread->AddPort(port);
    try {
        if (net)
            thread->OpenSocket(net->Host(), net->TcpPort());
        else
            thread->OpenCom(comNumber);
    } catch (const std::exception& e) {
        thread->LogLine(1, "Ошибка открытия COM" + std::to_string(comNumber + 1) + ": " + e.what());
        // The port was added before the link opened, so a failure has to take it out again, or it
        // would point to a thread about to be destroyed.
        thread->DetachPort(port);
        port.thread_ = nullptr;
        throw;
    }
    thread->Start();
    ThreadList().push_back(thread.release());
}

// Detaches the port and deletes the thread along with its last port. An unattached port is
// ignored, so Close may be repeated. The thread leaves the list first, so that no other port can
// join it before the delete.
void TVexa4Thread::RemovePort(TVexa4Port& port)
{
    TVexa4Thread* thread = port.thread_;
    if (!thread)
        return;
    bool last = false;
    {
        std::lock_guard<std::recursive_mutex> listLock(ListLock());
        last = thread->DetachPort(port);
        port.thread_ = nullptr;
        if (last) {
            auto& list = ThreadList();
            list.erase(std::remove(list.begin(), list.end(), thread), list.end());
        }
    }
    // Deleting under ListLock would deadlock: the join waits for the worker, whose Shutdown takes
    // the same lock.
    if (last)
        delete thread;  // stops and joins outside every lock
}

// Gives the channel's longest attached port, or null. The range is checked first because ChannelAt
// raises for a bad address. The locks end with the call, so the caller must keep the port attached
// while using the pointer.
TVexa4Port* TVexa4Thread::FindVexa4ChannelPort(std::int32_t comNumber, std::int32_t channelNumber)
{
    std::lock_guard<std::recursive_mutex> listLock(ListLock());
    for (TVexa4Thread* thread : ThreadList()) {
        if (thread->network_ || thread->ComNumber() != comNumber)
            continue;
        std::lock_guard<std::recursive_mutex> mux(thread->muxLock_);
        const std::int32_t address = channelNumber - 3;
        if (address >= 1 && address <= kMuxChannels && !thread->ChannelAt(address).ports.empty())
            return thread->ChannelAt(address).ports.front();
    }
    return nullptr;
}

TVexa4Port* TVexa4Thread::FindVexa7ChannelPort(const std::string& host, std::int32_t channelNumber)
{
    std::lock_guard<std::recursive_mutex> listLock(ListLock());
    for (TVexa4Thread* thread : ThreadList()) {
        if (!thread->network_ || thread->host_ != host)
            continue;
        std::lock_guard<std::recursive_mutex> mux(thread->muxLock_);
        const std::int32_t address = channelNumber - 3;
        if (address >= 1 && address <= kMuxChannels && !thread->ChannelAt(address).ports.empty())
            return thread->ChannelAt(address).ports.front();
    }
    return nullptr;
}

int TVexa4Thread::RunningCount()
{
    std::lock_guard<std::recursive_mutex> listLock(ListLock());
    return static_cast<int>(ThreadList().size());
}

// The returned thread is neither started nor put in ThreadList: the caller owns it, and
// AttachPortToThread will not find it.
TVexa4Thread* TVexa4Thread::OverLink(std::unique_ptr<core::TComPort> link, const std::string& name)
{
    auto* thread = new TVexa4Thread();
    thread->network_ = false;
    thread->name_ = name;
    thread->link_ = std::move(link);
    return thread;
}

// ---- link ---------------------------------------------------------------

void TVexa4Thread::InitLink(bool network)
{
    network_ = network;
    if (network)
        link_ = std::make_unique<core::TClientSocket>();
    else
        link_ = std::make_unique<core::TComPort>();
}

// Needs InitLink(true) first, because link_ is cast without a check. A tcpPort of 0 means 3000,
// and name_ shows the port only when it differs, as in host:3001.
void TVexa4Thread::OpenSocket(const std::string& host, std::uint16_t tcpPort)
{
    host_ = host;
    tcpPort_ = tcpPort == 0 ? kVexa7DefaultTcpPort : tcpPort;
    name_ = host_;
    if (tcpPort_ != kVexa7DefaultTcpPort)
        name_ += ":" + std::to_string(tcpPort_);
    try {
        static_cast<core::TClientSocket&>(*link_).connect(host_, tcpPort_, kConnectTimeoutMs);
    } catch (const std::exception& e) {
        LogLine(1, rtl::Format("Ошибка открытия соединения с ВЕКСА7 %s: %s", {host_, std::string(e.what())}));
        throw;
    }
}

void TVexa4Thread::OpenCom(std::int32_t comNumber)
{
    name_ = "COM" + std::to_string(comNumber + 1);
    auto& port = static_cast<core::TComPort&>(*link_);
    port.SetBaudRate(kLinkBaudRate);
    port.SetReadTotalTimeout(kLinkReadTimeoutMs);
    port.Open(comNumber);
}

bool TVexa4Thread::IsComOpened() const
{
    return link_ && link_->IsOpened();
}

std::int32_t TVexa4Thread::ComNumber() const
{
    if (network_ || !link_)
        return -1;
    return static_cast<const core::TComPort&>(*link_).ComNumber();
}

// Takes muxLock_ because the worker may be in the middle of a sweep. Only a channel's first port
// resets it: txBufSize -1 asks for InitChannel and nextInitTime 0 allows it at once. Later ports
// must not drop the buffered bytes of a running channel.
void TVexa4Thread::AddPort(TVexa4Port& port)
{
    LogLine(2, rtl::Format("Add channel %d", {port.GetChannelNumber()}));
    std::lock_guard<std::recursive_mutex> mux(muxLock_);
    Channel& ch = ChannelAt(port.ChannelAddress());
    ch.ports.push_back(&port);
    port.thread_ = this;
    if (ch.ports.size() == 1) {
        std::lock_guard<std::recursive_mutex> l(ch.channelLock);
        ch.txBufSize = -1;
        ch.version = -1;
        ch.nextInitTime = 0;
        ch.rxReadPos = ch.rxWritePos = 0;
        ch.mode = BuildVexaLineMode(port);
    }
}

// Returns true when no channel has a port left, which tells RemovePort to end the thread. The
// channel number must be the one the port was added with, because the channel is looked up from it
// again.
bool TVexa4Thread::DetachPort(TVexa4Port& port)
{
    LogLine(2, rtl::Format("Delete channel %d", {port.GetChannelNumber()}));
    std::lock_guard<std::recursive_mutex> mux(muxLock_);
    Channel& ch = ChannelAt(port.ChannelAddress());
    ch.ports.erase(std::remove(ch.ports.begin(), ch.ports.end(), &port), ch.ports.end());
    if (ch.ports.empty()) {
        std::lock_guard<std::recursive_mutex> l(ch.channelLock);
        ch.txBufSize = -1;
        ch.version = -1;
    }
    for (std::int32_t a = 1; a <= kMuxChannels; ++a)
        if (!ChannelAt(a).ports.empty())
            return false;
    return true;
}

// Must not be called while worker_ is still joinable: assigning over a joinable std::thread
// terminates the process.
void TVexa4Thread::Start()
{
    worker_ = std::thread([this] { Execute(); });
}

// The worker notices terminated_ between channels, not during an exchange, and closes the link
// itself on its way out. Without a worker, as after a failed open, the caller does that here.
void TVexa4Thread::Stop()
{
    terminated_ = true;
    if (worker_.joinable())
        worker_.join();
    else
        Shutdown();
}

void TVexa4Thread::Shutdown()
{
    {
        std::lock_guard<std::recursive_mutex> listLock(ListLock());
        auto& list = ThreadList();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    // ListLock is already released at this point. Holding muxLock_ keeps the link from closing
    // under a purge or counter call that is using it.
    std::lock_guard<std::recursive_mutex> mux(muxLock_);
    if (link_) {
        link_->Close();
        link_.reset();
    }
}

// ---- the poll loop (thread) ---------------------------------------------

void TVexa4Thread::Execute()
{
    while (!terminated_) {
        const std::int64_t start = core::monotime::Nanos();
        Sweep();
        const std::int64_t spent = core::monotime::Nanos() - start;
        // Sweeps start at least 5 ms apart: a 2 ms sweep is followed by a 3 ms sleep, a 7 ms one
        // by none. A negative span, from a clock set back, must not turn into a long sleep.
        if (spent >= 0 && spent < kSweepNanos)
            std::this_thread::sleep_for(std::chrono::nanoseconds(kSweepNanos - spent));
    }
    Shutdown();
}

void TVexa4Thread::Sweep()
{
    for (std::int32_t address = 1; address <= kMuxChannels && !terminated_; ++address) {
        // Taken anew for each channel, so that drivers waiting to attach, purge or read a counter
        // can get in between channels instead of after the whole sweep.
        std::lock_guard<std::recursive_mutex> mux(muxLock_);
        if (!ChannelAt(address).ports.empty())
            HandleChannel(address);
    }
}

void TVexa4Thread::SendAndReceive(TNirtFrame& request, TNirtFrame& answer)
{
    SendFrame(request);
    ReceiveFrame(request, answer);
}

// Appends the bytes carried by answer_ even when no read is waiting, for a later PortRead. If a
// read lacks 10 bytes and 6 arrive, readWanted becomes 4; 5 more make it -1, the reader wakes,
// takes its 10 and leaves 1 buffered.
void TVexa4Thread::TransferReceivedData(std::int32_t address)
{
    Channel& ch = ChannelAt(address);
    std::lock_guard<std::recursive_mutex> l(ch.channelLock);
    if (core::WillLog(4))
        LogLine(4, FrameString(answer_, false));
    const TMuxPollAnswer poll = ReadMuxPollAnswer(answer_);
    const auto n = static_cast<std::int32_t>(poll.received.size());
    if (n < 1)
        return;
    ch.Append(reinterpret_cast<const std::uint8_t*>(poll.received.data()), n);
    if (ch.readWanted > 0) {
        ch.readWanted -= n;
        if (ch.readWanted <= 0)
            ch.dataEvent.Set();
    }
}

// Serves a channel once: initialise if due, poll, send one block of pending output, then end an
// overdue read. The caller holds muxLock_, which guards request_ and answer_; channelLock is
// dropped around each exchange so that drivers do not wait on the link. Errors end here, so a dead
// channel does not stop the sweep.
void TVexa4Thread::HandleChannel(std::int32_t address)
{
    Channel& ch = ChannelAt(address);
    try {
        bool initialise = false;
        {
            std::lock_guard<std::recursive_mutex> l(ch.channelLock);
            if (ch.txBufSize == -1) {
                if (ch.nextInitTime != 0 && !core::monotime::Reached(ch.nextInitTime))
                    return;
                // Set before the attempt, so a failed one is already paced. The address spreads
                // the retries: address 1 waits 2004 ms, address 32 waits 2066 ms.
                ch.nextInitTime = core::monotime::AfterMillis(2000 + 2 * (address + 1));
                initialise = true;
            }
        }
        if (initialise)
            InitChannel(address);

        request_.SetAddress(static_cast<std::uint8_t>(address));
        request_.SetCommand(1);
        request_.SetDataLength(0);
        SendAndReceive(request_, answer_);
        {
            std::lock_guard<std::recursive_mutex> l(ch.channelLock);
            // The read time-out starts here, after an answered poll, so time spent waiting for the
            // channel's turn does not use it up. The test for 0 keeps later sweeps from pushing
            // the deadline on.
            if (ch.readWanted > 0 && ch.readDeadline == 0)
                ch.readDeadline = ch.readTimeout == -1 ? core::monotime::kNever
                                                       : core::monotime::AfterMillis(ch.readTimeout);
        }
        TransferReceivedData(address);

        bool sendData = false;
        {
            std::lock_guard<std::recursive_mutex> l(ch.channelLock);
            // answer_ still holds the poll answer here; the data exchange below overwrites it.
            const std::int32_t freeSpace = ReadMuxPollAnswer(answer_).freeSpace;
            if (ch.writeCount < 1) {
                // Every byte is handed over and the free space is back at the size the purge
                // answer reported, so the transmit buffer is empty and the write counts as done.
                if (ch.writePos && freeSpace == ch.txBufSize) {
                    ch.writePos = nullptr;
                    ch.dataEvent.Set();
                }
            } else if (freeSpace != 0) {
                const std::int32_t header = ch.mode.Extended ? 3 : 1;
                // Never more than the frame buffer carries.
                const std::int32_t room = kMaxFrameLength - 1 - header;
                // One byte of the free space is left unused. With 64 free, 100 to write and enough
                // room in the frame, 63 bytes go now and 37 wait for a later sweep.
                const std::int32_t n = std::min({freeSpace - 1, ch.writeCount, room});
                request_.SetAddress(static_cast<std::uint8_t>(address));
                request_.SetCommand(ch.mode.Extended ? 6 : 2);
                request_.SetDataLength(header + n);
                request_.SetDataByteAt(0, ch.mode.ModeByte);
                if (ch.mode.Extended) {
                    request_.SetDataByteAt(1, ch.mode.Divisor[0]);
                    request_.SetDataByteAt(2, ch.mode.Divisor[1]);
                }
                if (n > 0)
                    std::memcpy(request_.GetDataPtr(header), ch.writePos, static_cast<std::size_t>(n));
                ch.writePos += n;
                ch.writeCount -= n;
                sendData = true;
            }
        }
        if (sendData) {
            if (core::WillLog(4))
                LogLine(4, FrameString(request_, true));
            SendAndReceive(request_, answer_);
            if (answer_.GetCommand() != 0x51)
                core::Raise(core::EDriverError(rtl::Format("Не удалось передать данные (ответ: %x)",
                                                           {static_cast<int>(answer_.GetDataByteAt(0))}),
                                               core::kDrvErrBadData));
            TransferReceivedData(address);
        }
        {
            std::lock_guard<std::recursive_mutex> l(ch.channelLock);
            // Tested after both transfers, so bytes that came in this pass still count. PortRead
            // then returns what is buffered, possibly fewer bytes than asked.
            if (ch.readWanted > 0 && ch.readDeadline != 0 && core::monotime::Reached(ch.readDeadline)) {
                ch.readWanted = 0;
                ch.dataEvent.Set();
            }
        }
    } catch (const std::exception& e) {
        std::lock_guard<std::recursive_mutex> l(ch.channelLock);
        // A write in progress fails on any error. A waiting read is ended only when the channel
        // has lost its initialisation or the deadline has passed; otherwise it outlives the bad
        // exchange and goes on with the next sweep.
        if (ch.writePos) {
            ch.writeFailed = true;
            ch.writeCount = 0;
            ch.writePos = nullptr;
            ch.dataEvent.Set();
        } else if (ch.readWanted > 0 &&
                   (ch.txBufSize == -1 || (ch.readDeadline != 0 && core::monotime::Reached(ch.readDeadline)))) {
            ch.readWanted = 0;
            ch.dataEvent.Set();
        }
        LogLine(2, rtl::Format("%s/%d: %s", {name_, address + 3, std::string(e.what())}));
    }
}

// Asks for the version, sends the line mode above version 5, then purges. The purge comes last
// because its answer supplies txBufSize, which marks the channel as ready; an exception before
// that leaves it at -1 for another try. The caller holds muxLock_.
void TVexa4Thread::InitChannel(std::int32_t address)
{
    Channel& ch = ChannelAt(address);
    const std::int32_t number = address + 3;
    LogLine(2, rtl::Format("%s: Init channel %d", {name_, number}));
    request_.SetAddress(static_cast<std::uint8_t>(address));
    request_.SetCommand(3);
    request_.SetDataLength(0);
    SendAndReceive(request_, answer_);
    const std::int32_t version = ReadMuxVersionAnswer(answer_);
    TVexaLineMode mode;
    {
        std::lock_guard<std::recursive_mutex> l(ch.channelLock);
        ch.version = version;
        mode = ch.mode;
    }
    LogLine(2, rtl::Format("%s/%d: ver: %d", {name_, number, version}));
    if (version > 5) {
        request_.SetAddress(static_cast<std::uint8_t>(address));
        request_.SetCommand(mode.Extended ? 6 : 2);
        request_.SetDataLength(mode.Extended ? 3 : 1);
        request_.SetDataByteAt(0, mode.ModeByte);
        if (mode.Extended) {
            request_.SetDataByteAt(1, mode.Divisor[0]);
            request_.SetDataByteAt(2, mode.Divisor[1]);
        }
        SendFrame(request_);
        bool done = false;
        // The frame is sent once but its answer awaited up to three times, with a pause after each
        // failure. Going on without one is tolerable because each data frame carries the mode
        // again.
        for (int attempt = 0; attempt < 3 && !done; ++attempt) {
            try {
                ReceiveFrame(request_, answer_);
                done = true;
            } catch (const core::EDriverError&) {
                CurrentLineWaits().SleepMs(50);
            }
        }
        LogLine(2, done ? rtl::Format("%s/%d: params initialized", {name_, number})
                        : rtl::Format("%s/%d: unable to initialize params, continue anyway", {name_, number}));
    }
    SendPurge(address);
    std::int32_t txBufSize;
    {
        std::lock_guard<std::recursive_mutex> l(ch.channelLock);
        txBufSize = ch.txBufSize;
    }
    LogLine(2, rtl::Format("%s/%d: channel initialized, ver %d, txbuf %d", {name_, number, version, txBufSize}));
}

void TVexa4Thread::SendPurge(std::int32_t address)
{
    request_.SetAddress(static_cast<std::uint8_t>(address));
    request_.SetCommand(4);
    request_.SetDataLength(0);
    SendAndReceive(request_, answer_);
    Channel& ch = ChannelAt(address);
    {
        std::lock_guard<std::recursive_mutex> l(ch.channelLock);
        ch.txBufSize = ReadMuxPurgeAnswer(answer_);
    }
    LogLine(2, rtl::Format("%s/%d: initial purge sent", {name_, address + 3}));
}

// Repairs a network connection on the way: a closed socket is reconnected first, and a failed send
// is repeated once on a fresh connection. A second failure, or a failure on a COM link, goes to
// the caller.
void TVexa4Thread::SendFrame(TNirtFrame& frame)
{
    auto* socket = network_ ? static_cast<core::TClientSocket*>(link_.get()) : nullptr;
    if (socket && !socket->IsConnected())
        ReconnectSocket(false, frame.GetAddress() + 3);
    if (socket && socket->IsConnected() && Vs7SwitchOn()) {
        std::uint8_t junk[256];
        // Time-out 0 takes only what is already waiting, so that a late answer to an earlier
        // request is not read as the answer to this one.
        const std::int32_t n = socket->Read(junk, sizeof junk, 0);
        if (n > 0 && core::GetLogLevel() > 3)
            LogLine(4, rtl::Format("%s/%d: junk: %s",
                                   {name_, frame.GetAddress() + 3, core::BytesToHex(junk, n, 2, true)}));
    }
    if (!link_)
        RaiseThroughLink(core::kChErrNotOpened);
    try {
        frame.send(*link_);
    } catch (const core::EDriverError& e) {
        if (!socket)
            throw;
        core::Log(2, "V7", rtl::Format("%s/%d: Ошибка передачи запроса: %s",
                                       {name_, frame.GetAddress() + 3, std::string(e.what())}));
        ReconnectSocket(true, frame.GetAddress() + 3);
        if (!socket->IsConnected())
            RaiseThroughLink(core::kChErrNotOpened, rtl::Format("%s: Не удалось переоткрыть сокет", {name_}));
        frame.send(*link_);
    }
}

void TVexa4Thread::ReconnectSocket(bool graceful, std::int32_t channelNumber)
{
    auto& socket = static_cast<core::TClientSocket&>(*link_);
    core::Log(2, "V7", rtl::Format("%s/%d: Переоткрытие сокета", {name_, channelNumber}));
    if (graceful)
        socket.CloseGracefully(1);
    socket.connect(host_, tcpPort_, kConnectTimeoutMs, {}, true);
    core::Log(2, "V7", rtl::Format("%s/%d: Сокет переоткрыт", {name_, channelNumber}));
}

// Accepts an answer only from the address that was asked. receiveErrors_ counts failures in a row
// over all channels and returns to 0 with a good answer; after the recovery steps the error is
// passed on to the caller.
void TVexa4Thread::ReceiveFrame(TNirtFrame& request, TNirtFrame& answer)
{
    std::int32_t timeout = g_answerTimeoutMs.load();
    if (network_) {
        const std::int32_t address = request.GetAddress();
        if (address >= 1 && address <= kMuxChannels && !ChannelAt(address).ports.empty())
            if (auto* net = dynamic_cast<TVexa7Port*>(ChannelAt(address).ports.front()))
                timeout = net->RcvTimeout();
    }
    try {
        if (!link_)
            RaiseThroughLink(core::kChErrNotOpened);
        answer.Receive(*link_, timeout);
        if (answer.GetAddress() != request.GetAddress()) {
            std::uint8_t dropped = 0;
            // Reads until the line stays silent for 500 ms, so that the rest of the wrong answer
            // is not taken for the start of the next one.
            for (std::int32_t i = 0; i < kMaxDrainBytes; ++i)
                if (link_->Read(&dropped, 1, kDrainByteTimeoutMs) < 1)
                    break;
            LogLine(2, rtl::Format("%s: ОШИБКА: на запрос с адресом %d пришел ответ с адресом %d",
                                   {name_, request.GetAddress() + 3, answer.GetAddress() + 3}));
            RaiseThroughLink(core::kDrvErrBadData,
                             rtl::Format("%s: Неверный ответный адрес %d на запрос по адресу %d",
                                         {name_, answer.GetAddress() + 3, request.GetAddress() + 3}));
        }
        receiveErrors_ = 0;
    } catch (...) {
        ++receiveErrors_;
        // Only the first five failures in a row reopen the COM port; a lost socket is left to
        // SendFrame, which reconnects it.
        if (receiveErrors_ <= 5 && !network_ && link_) {
            try {
                static_cast<core::TComPort&>(*link_).Reopen();
            } catch (const std::exception& e) {
                LogLine(2, rtl::Format("%s: %s", {name_, std::string(e.what())}));
            }
        }
        // Testing for equality makes this run once in a series of failures. Each channel in use
        // goes back to initialisation and its waiting drivers are released.
        if (receiveErrors_ == 10) {
            for (std::int32_t a = 1; a <= kMuxChannels; ++a) {
                Channel& ch = ChannelAt(a);
                if (ch.ports.empty())
                    continue;
                {
                    std::lock_guard<std::recursive_mutex> l(ch.channelLock);
                    ch.txBufSize = -1;
                    ch.version = -1;
                }
                PurgeChannelBuffers(a);
            }
        }
        throw;
    }
}

// Clears the channel's state on this side only; nothing is sent. Waiting drivers must be woken: a
// pending read returns what it has already copied, and a pending write is marked failed so that
// PortWrite raises.
void TVexa4Thread::PurgeChannelBuffers(std::int32_t address)
{
    Channel& ch = ChannelAt(address);
    std::lock_guard<std::recursive_mutex> l(ch.channelLock);
    ch.rxReadPos = ch.rxWritePos = 0;
    ch.readDeadline = 0;
    if (ch.readWanted > 0) {
        ch.readWanted = 0;
        ch.dataEvent.Set();
    }
    ch.writeCount = 0;
    if (ch.writePos) {
        ch.writeFailed = true;
        ch.writePos = nullptr;
        ch.dataEvent.Set();
    }
}

std::string TVexa4Thread::FrameString(const TNirtFrame& frame, bool outgoing) const
{
    return (core::GetLogLevel() > 3 ? name_ + "/" : std::string()) + MuxFrameText(frame, outgoing);
}

// ---- driver side ------------------------------------------------------

std::int32_t TVexa4Thread::PortRead(TVexa4Port& port, void* buffer, std::int32_t count, std::int32_t timeout)
{
    // Takes buffered bytes first and leaves the rest to the worker. Asked for 10 with 4 buffered,
    // it copies 4 and posts readWanted 6. A timeout of 0 returns at once with whatever was there.
    Channel& ch = ChannelAt(port.ChannelAddress());
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::int32_t copied = 0;
    {
        std::lock_guard<std::recursive_mutex> l(ch.channelLock);
        if (ch.txBufSize == -1)
            RaiseThroughLink(core::kChErrNotInitialized);
        if (count <= 0)
            return 0;
        copied = ch.TakeBuffered(out, count);
        if (copied == count || timeout == 0)
            return copied;
        ch.readWanted = count - copied;
        ch.readTimeout = timeout;
        ch.readDeadline = 0;
        // Reset under channelLock together with the new request, so that a leftover Set is gone
        // and a Set meant for this request cannot be wiped out.
        ch.dataEvent.Reset();
    }
    // No deadline is given here because the worker keeps the time-out through readDeadline and
    // sets the event when it passes.
    ch.dataEvent.WaitUntil(core::monotime::kNever);
    std::lock_guard<std::recursive_mutex> l(ch.channelLock);
    copied += ch.TakeBuffered(out + copied, count - copied);
    ch.readWanted = 0;
    ch.readDeadline = 0;
    return copied;
}

// Lends the caller's buffer to the worker and waits until the multiplexer has sent every byte, not
// just accepted it. The mode is rebuilt for each write, since ports sharing the channel may differ
// in settings. A failed or late write raises instead of returning a smaller count.
std::int32_t TVexa4Thread::PortWrite(TVexa4Port& port, const void* buffer, std::int32_t count, std::int32_t timeout)
{
    Channel& ch = ChannelAt(port.ChannelAddress());
    {
        std::lock_guard<std::recursive_mutex> l(ch.channelLock);
        if (ch.txBufSize == -1)
            RaiseThroughLink(core::kChErrNotInitialized);
        ch.mode = BuildVexaLineMode(port);
        ch.writePos = static_cast<const std::uint8_t*>(buffer);
        ch.writeCount = count;
        ch.writeFailed = false;
        ch.dataEvent.Reset();
    }
    const std::int32_t wait = timeout == -1 ? kDefaultWriteTimeoutMs : timeout;
    ch.dataEvent.WaitUntil(core::monotime::DeadlineAfterMillis(wait));
    bool timedOut = false;
    {
        std::lock_guard<std::recursive_mutex> l(ch.channelLock);
        if (ch.writeFailed) {
            ch.writeFailed = false;
            RaiseThroughLink(core::kChErrWrite);
        }
        if (ch.writePos) {
            // The caller's buffer is not touched once this returns.
            timedOut = true;
            ch.writePos = nullptr;
            ch.writeCount = 0;
            // The multiplexer may still hold part of the data, so the channel has to be
            // initialised again before the next transfer.
            ch.txBufSize = -1;
            ch.version = -1;
        }
    }
    if (timedOut) {
        LogLine(2, rtl::Format("%d: Таймаут передачи", {port.GetChannelNumber()}));
        // Called after channelLock is released: PortPurge takes muxLock_, and the worker takes
        // channelLock while holding muxLock_, so the opposite order could deadlock.
        PortPurge(port);
        RaiseThroughLink(core::kChErrTransfer);
    }
    return count;
}

// Clears this side, then purges the multiplexer, or initialises the channel when that is due,
// which includes a purge. After three failed attempts it returns without raising, so a return does
// not prove that the multiplexer answered.
void TVexa4Thread::PortPurge(TVexa4Port& port)
{
    const std::int32_t address = port.ChannelAddress();
    std::lock_guard<std::recursive_mutex> mux(muxLock_);
    PurgeChannelBuffers(address);
    if (!IsComOpened())
        return;
    Channel& ch = ChannelAt(address);
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            bool initialised;
            {
                std::lock_guard<std::recursive_mutex> l(ch.channelLock);
                initialised = ch.txBufSize != -1;
            }
            if (!initialised) {
                InitChannel(address);
            } else {
                request_.SetAddress(static_cast<std::uint8_t>(address));
                request_.SetCommand(4);
                request_.SetDataLength(0);
                SendAndReceive(request_, answer_);
            }
            return;
        } catch (const std::exception& e) {
            LogLine(2, rtl::Format("%d: purge error: %s", {port.GetChannelNumber(), std::string(e.what())}));
        }
    }
}

// A thread may nest its calls; only the outermost one sets this port's mode. PortRead and
// PortWrite do not take accessLock, so drivers sharing a channel must bracket their exchanges with
// it themselves.
void TVexa4Thread::PortAcquireAccess(TVexa4Port& port, bool purge)
{
    Channel& ch = ChannelAt(port.ChannelAddress());
    ch.accessLock.lock();
    if (ch.accessCount++ == 0)
        UpdateParams(port);
    if (purge)
        PortPurge(port);
}

// Has to run on the thread that acquired the access, since only the owner may unlock a recursive
// mutex. The count drops first, while it is still protected.
void TVexa4Thread::PortReleaseAccess(TVexa4Port& port)
{
    Channel& ch = ChannelAt(port.ChannelAddress());
    if (ch.accessCount <= 0)
        core::Raise(rtl::Exception("Lock count violation"));
    --ch.accessCount;
    ch.accessLock.unlock();
}

// Sends nothing: the new mode goes out with the next data frame or initialisation.
void TVexa4Thread::UpdateParams(TVexa4Port& port)
{
    Channel& ch = ChannelAt(port.ChannelAddress());
    std::lock_guard<std::recursive_mutex> l(ch.channelLock);
    ch.mode = BuildVexaLineMode(port);
}

// Runs on the driver's thread and holds muxLock_ throughout, because request_ and the link are
// shared with the worker. Errors go straight to the caller.
std::int32_t TVexa4Thread::ImpulseCounter(std::int32_t address, bool clear)
{
    std::lock_guard<std::recursive_mutex> mux(muxLock_);
    if (!network_ && link_)
        static_cast<core::TComPort&>(*link_).PurgeComm();
    if (clear)
        LogLine(4, rtl::Format("%d >> Сброс счетчика импульсов", {address + 3}));
    request_.SetAddress(static_cast<std::uint8_t>(address));
    request_.SetCommand(clear ? 11 : 10);
    request_.SetDataLength(0);
    SendFrame(request_);
    ReceiveFrame(request_, counterAnswer_);
    const std::uint32_t counter =
        ReadMuxCounterAnswer(counterAnswer_, clear, request_.GetCommand(), FrameString(counterAnswer_, false));
    const std::int32_t length = counterAnswer_.GetDataLength();
    if (!clear)
        LogLine(4, " << cnt: " + core::BytesToHex(counterAnswer_.Buffer.data(), length + 4, 2, true));
    return static_cast<std::int32_t>(counter);
}

std::int32_t TVexa4Thread::ChannelReadImpulseCounter(std::int32_t address)
{
    return ImpulseCounter(address, false);
}

void TVexa4Thread::ChannelClearImpulseCounter(std::int32_t address)
{
    ImpulseCounter(address, true);
}

// Gives the version stored by InitChannel without asking the device, or -1 while the channel has
// none.
std::int32_t TVexa4Thread::GetChannelVersion(std::int32_t address)
{
    Channel& ch = ChannelAt(address);
    std::lock_guard<std::recursive_mutex> l(ch.channelLock);
    return ch.version;
}

}  // namespace serial
