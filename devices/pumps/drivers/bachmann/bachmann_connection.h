// One Scheidt&Bachmann dispenser behind its protocol adapter (or directly
// on the line): the link state that all controllers of its nozzles share.
//
// One Exchange: open the adapter channel (its answer brings the pulse
// count), poll the dispenser, act on the answer, close the channel.
//
//   answer        action
//   EOT           the pending request's time ran out: send it again (three
//                 sends in all, then drop it); output data when a filling
//                 ended; the RR every 5 s; 30 s without news: link down and
//                 a reset channel request; else ask for counters or status
//   reset req.    reset ack; channel 1 brings the link up, another channel
//                 takes it down and starts the identification
//   RR (ch. 1)    with the link down: ask for the status
//   reject        the pending request again after 200 ms (three in all)
//   ident answer  totals; master init
//   status        8: link state 2; 9 or channel 0: identify again; other:
//                 link up, counters first, output data after a filling
//   output data   the filled volume of the fuelling nozzle
//   counters      the totals, then a status request
//
// At most one request is pending; an information answer on its channel
// settles it. V(S) and V(R) are one bit each.
//
// Failed exchanges count in Errors (reset by the next good answer); the
// fifth in a row reopens the port. A failure is counted once, also when
// the channel's opening already logged it.
//
// All callers run on the poller thread: the connection has no lock of its
// own; the port's access lock serialises the line.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "devices/pumps/drivers/bachmann/bachmann_frame.h"
#include "devices/pumps/drivers/bachmann/bachmann_packet.h"
#include "platform/rtl/currency.h"

namespace core {
class TComChannel;
}

namespace pumps::bachmann {

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min();
constexpr int kMaxNozzles = 8;
constexpr std::int32_t kMaxPresetMl = 999990;

enum LinkState { lsDown = 0, lsUp = 1, lsStatus8 = 2 };

class TBachmannPumpConnection {
public:
    TBachmannPumpConnection(core::TComChannel* port, bool variant, bool mirror, int address);

    // False when a status answer, an output data answer or a link reset
    // came.
    bool Exchange();
    void OpenChannel(bool& opened);
    void CloseChannel();
    void SendPending(std::int32_t timeoutMs);
    bool SendReset(const TPacket& packet);
    void RequestStatus();
    void RequestCounters();
    // volume in ml; money and price as money (the divisor applies).
    void StartOutput(int nozzle, std::int32_t volume, int flag, bool noPreset, bool byMoney, rtl::Currency money,
                     rtl::Currency price);
    void SendStop();
    void SetLight(bool on);
    void ReadPulses();
    void PrepareStart(std::int32_t expected, int nozzle);
    bool ShouldReadPulses() const;
    void NoteError();

    bool LinkUp() const { return Link == lsUp; }
    int DispenserStatus() const { return LinkUp() ? Status : -1; }
    int ReportedNozzle() const { return LinkUp() ? Nozzle : 0; }
    void SetPort(core::TComChannel* port) { Port = port; }

    // Configuration.
    core::TComChannel* Port;
    int Address;
    bool Variant;
    bool Mirror;
    bool Direct = false;
    double PulseFactor = 1.0;
    // Fixed point, four decimals.
    std::int64_t PriceDivisor = 10000;

    // Link.
    int VS = 0;
    int VR = 0;
    int Link = lsDown;
    int Status = -1;
    int Nozzle = 0;
    bool StatusValid = false;
    std::unique_ptr<TIPacket> Pending;
    std::int64_t SendTime = kNever;
    std::int32_t PendingTimeout = 0;
    int Repetitions = 0;
    std::int64_t HoldOff = kNever;
    std::int64_t LastAnswer = kNever;
    std::unique_ptr<TSpacket> Ack;
    std::int64_t AckTime = kNever;
    std::int64_t NextStart = kNever;
    std::int64_t NextStop = kNever;
    int Errors = 0;

    // Fuelling.
    std::int32_t Pulses = 0;
    std::int64_t PulseTime = kNever;
    std::int32_t Expected = 0;
    bool ClearPending = false;
    std::int32_t OutputVolume = -1;
    int FuellingNozzle = 0;
    bool OutputDataReceived = false;
    bool Accounted = true;
    int Light = 0;
    std::array<std::int64_t, kMaxNozzles + 1> LocalTotals{};
    std::array<std::int64_t, kMaxNozzles + 1> DispenserTotals{};
    bool TotalsKnown = false;
    bool CountersValid = false;
    bool CountersRequested = false;
    bool Rs485i = false;

private:
    void Queue(std::unique_ptr<TIPacket> packet, std::int32_t timeoutMs, bool send);
    void ApplyIdent(const TIPacket& answer);
    void OnEot(bool& result);
    void OnResetRequest(const TPacket& answer, bool& result);
    void OnStatus(const TIPacket& answer);
    void LogPumpError(const std::exception& e) const;
    void LogAdapterError(const std::exception& e) const;
    void Log(int level, const std::string& text) const;
    // Runs f with the port's access and the channel open.
    template <typename F>
    void WithChannel(F&& f);

    bool rs485iLogged_ = false;
    TBCommandFrame open_;
    TBCommandFrame close_;
    TBCommandFrame clear_;
    TBCommandFrame read_;
    TBCommandFrame identify_;
    TBFrame answer_;
};

// The process-wide registry by line key; connections live until the
// registry is cleared (program end; tests).
TBachmannPumpConnection* FindConnection(std::int32_t key);
TBachmannPumpConnection* AddConnection(std::int32_t key, std::unique_ptr<TBachmannPumpConnection> connection);
void ClearConnections();

}  // namespace pumps::bachmann
