// The polling thread of one multiplexer link (a COM port at 57600 baud for
// VEXA4, a TCP connection for VEXA7). It exists while at least one port is
// attached to one of its 32 channels: the first port creates and starts it,
// the last one stops and frees it.
//
// Each sweep (at most every 5 ms) visits every channel that has ports:
//
//   not initialised --InitChannel (version, line settings, purge)--> ready
//   ready: poll (command 1) -> received bytes into the channel's buffer
//          -> a data frame (command 2, or 6 with a speed divisor) of at most
//             the reported free space minus one byte
//   a write time-out, ten failed answers in a row, or the last port leaving
//   -> not initialised again (attempts at least 2 s apart)
//
// Locks, always in this order: the thread list lock, MuxLock (a channel's
// poll, purge, counter calls, add and remove), a channel's ChannelLock (its
// record). Frames travel without ChannelLock, so drivers post reads and
// writes meanwhile; drivers wait on the channel's event outside every lock.
// A port's AccessLock is taken before any of them.
//
// Time-outs and retry times read core::monotime, so tests move them with an
// injected clock; the pause between the attempts at a channel's line
// settings goes through the serial line waits; only the 5 ms pause between
// sweeps is a real sleep.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/channels/com_channel.h"
#include "devices/serial/nirt_frame.h"

namespace serial {

class TVexa4Port;
class TVexa7Port;

constexpr std::int32_t kMuxChannels = 32;
constexpr std::int32_t kMuxRxBufferSize = 4096;

// The line settings a channel carries in its data frames.
struct TVexaLineMode {
    std::uint8_t ModeByte = 0;
    bool Extended = false;
    std::uint8_t Divisor[2] = {0, 0};
};
TVexaLineMode BuildVexaLineMode(const core::TComPort& port);

// How long a serial multiplexer link waits for each answer frame: 50 ms.
// Tests on a loaded machine give their simulators more.
void SetVexa4AnswerTimeout(std::int32_t ms);

class TVexa4Thread {
public:
    ~TVexa4Thread();
    TVexa4Thread(const TVexa4Thread&) = delete;
    TVexa4Thread& operator=(const TVexa4Thread&) = delete;

    // Finds or starts the thread of the port's link and attaches the port.
    static void AttachPortToThread(TVexa4Port& port, std::int32_t comNumber);
    // Detaches; the last port stops and frees the thread.
    static void RemovePort(TVexa4Port& port);
    // The first port attached to that channel of a running multiplexer.
    static TVexa4Port* FindVexa4ChannelPort(std::int32_t comNumber, std::int32_t channelNumber);
    static TVexa4Port* FindVexa7ChannelPort(const std::string& host, std::int32_t channelNumber);
    // Running multiplexer threads (diagnostics and tests).
    static int RunningCount();
    // A multiplexer on a link the caller made and opened, outside the
    // thread list and with no thread: the caller adds its ports (AddPort)
    // and runs the sweeps (Sweep) itself; the last port removed frees it,
    // as it frees a running one. The fuzz target of the multiplexer's
    // answers runs one over a port fed from its input.
    static TVexa4Thread* OverLink(std::unique_ptr<core::TComPort> link, const std::string& name);
    void AddPort(TVexa4Port& port);
    // One visit of every channel that has ports, on the calling thread (the
    // thread's loop runs one every 5 ms).
    void Sweep();

    std::int32_t PortRead(TVexa4Port& port, void* buffer, std::int32_t count, std::int32_t timeout);
    std::int32_t PortWrite(TVexa4Port& port, const void* buffer, std::int32_t count, std::int32_t timeout);
    void PortPurge(TVexa4Port& port);
    void PortAcquireAccess(TVexa4Port& port, bool purge);
    void PortReleaseAccess(TVexa4Port& port);
    void UpdateParams(TVexa4Port& port);
    std::int32_t ChannelReadImpulseCounter(std::int32_t address);
    void ChannelClearImpulseCounter(std::int32_t address);
    std::int32_t GetChannelVersion(std::int32_t address);
    bool IsComOpened() const;
    // The link's COM number, -1 for a network link.
    std::int32_t ComNumber() const;
    const std::string& Name() const { return name_; }

private:
    struct Channel;

    TVexa4Thread();
    void InitLink(bool network);
    void OpenSocket(const std::string& host, std::uint16_t tcpPort);
    void OpenCom(std::int32_t comNumber);
    // Removes the port; true when no channel has a port any more.
    bool DetachPort(TVexa4Port& port);
    void Start();
    void Stop();

    void Execute();
    void HandleChannel(std::int32_t address);
    void InitChannel(std::int32_t address);
    void SendPurge(std::int32_t address);
    void SendFrame(TNirtFrame& frame);
    void ReceiveFrame(TNirtFrame& request, TNirtFrame& answer);
    void SendAndReceive(TNirtFrame& request, TNirtFrame& answer);
    void ReconnectSocket(bool graceful, std::int32_t channelNumber);
    void PurgeChannelBuffers(std::int32_t address);
    void TransferReceivedData(std::int32_t address);
    std::int32_t ImpulseCounter(std::int32_t address, bool clear);
    std::string FrameString(const TNirtFrame& frame, bool outgoing) const;
    void LogLine(int level, const std::string& text) const;
    [[noreturn]] void RaiseThroughLink(std::int32_t code, const std::string& message = {}) const;
    Channel& ChannelAt(std::int32_t address);
    void Shutdown();

    bool network_ = false;
    std::string host_;
    std::uint16_t tcpPort_ = 0;
    std::string name_;
    std::unique_ptr<core::TComChannel> link_;
    std::recursive_mutex muxLock_;
    std::unique_ptr<Channel[]> channels_;  // index address - 1
    TNirtFrame request_, answer_, counterAnswer_;
    std::int32_t receiveErrors_ = 0;
    std::atomic<bool> terminated_{false};
    std::thread worker_;
};

}  // namespace serial
