// One DART dispenser on its line: polls it, acknowledges what it sends,
// reads the transactions in its data (pump status, filled volume, nozzle,
// alarm, totals), keeps the last values, sends the station's commands and
// tracks which command still waits for the dispenser to react. All
// controllers of one dispenser (one per nozzle) share its connection.
//
// One poll cycle (Exchange):
//   POLL -> EOT: ask for the status when it is over 5 s old or unknown
//        -> DATA: ACK it, read its transactions, then in order: unknown
//           status or nozzle -> ask; first contact -> stop a running
//           filling or reset a finished one; settle the pending command;
//           reset timer; status options; prices when changed.
// A reply (to a POLL or to DATA) whose address byte is not this
// dispenser's is refused and counted (ForeignFrames) as a failed cycle;
// nothing in it is read or acknowledged.
// The connection counts failed cycles in a row (Errors) and re-raises the
// error; after ten it forgets status and nozzle, so it is not ready again
// until both came back. The controller decides on reopening the port and
// on link loss.
//
// Pending commands (Pending) and what settles them:
//   2 reset -> status 1; 3 authorisation -> status 2; 4 stop -> any status
//   but 4, 2, 8; 5 suspend -> any but 4; 6 resume -> any but 8;
//   8 closing -> the filled volume came in; 1 status request -> a status.
//
// Callers hold the port's access around every call that touches the line;
// the connection has no lock of its own.
//
// The Meksan flavour differs in a few rules (see the Meksan flag below):
// its closing waits for a volume in place of -1, every failed cycle
// forgets the status, and its frame log is terser.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/dart/dart_frame.h"
#include "platform/rtl/currency.h"

namespace core {
class TComChannel;
}

namespace pumps::dart {

class TWayneDresserPumpController;

constexpr int kMaxNozzle = 10;
constexpr std::uint8_t kUnknownStatus = 0x80;

// Pump status values.
constexpr std::uint8_t kStatusNoPrices = 0;
constexpr std::uint8_t kStatusReset = 1;
constexpr std::uint8_t kStatusAuthorised = 2;
constexpr std::uint8_t kStatusFilling = 4;
constexpr std::uint8_t kStatusCompleted = 5;
constexpr std::uint8_t kStatusLimit = 6;
constexpr std::uint8_t kStatusOff = 7;
constexpr std::uint8_t kStatusSuspended = 8;

// Pending commands.
constexpr std::uint8_t kPendingNone = 0;
constexpr std::uint8_t kPendingStatus = 1;
constexpr std::uint8_t kPendingReset = 2;
constexpr std::uint8_t kPendingAuthorise = 3;
constexpr std::uint8_t kPendingStop = 4;
constexpr std::uint8_t kPendingSuspend = 5;
constexpr std::uint8_t kPendingResume = 6;
constexpr std::uint8_t kPendingClose = 8;

// Failed cycles in a row after which status and nozzle count as unknown.
constexpr int kForgetAfterErrors = 10;

// A time-out on the line clock (paused keeps its elapsed time; an expired
// one stays expired).
class TLineTimeout {
public:
    void Start(std::int64_t ms);
    void Stop() { state_ = 0; paused_ = false; }
    void Pause();
    bool IsPaused() const { return paused_; }
    bool Expired() const;

private:
    int state_ = 0;
    bool paused_ = false;
    bool expiredAtPause_ = false;
    std::int64_t deadline_ = 0;
};

class TWDConnection {
public:
    TWDConnection(int address, core::TComChannel* port, bool meksan = false);
    ~TWDConnection();
    TWDConnection(const TWDConnection&) = delete;
    TWDConnection& operator=(const TWDConnection&) = delete;

    void Exchange();
    void SendData();
    void RequestStatus();
    void SendReset();
    void SendStop();
    void SendSuspend();
    void SendResume();
    void ResetOnce();
    void StopOnce();
    void SuspendOnce();
    void ResumeOnce();
    void StopOnOverflow();
    // Volume in ml, amount as money; the preset goes by money when byMoney.
    void Authorise(int nozzle, int satellite, bool byMoney, rtl::Currency amount, std::int32_t volume);
    bool CloseTransaction();
    void SendPrices();
    void RequestTotal(int nozzle);
    void SetNozzlePrice(int nozzle, rtl::Currency price);
    void ClearTotals(int nozzle, int satellite);
    bool GetTotal(int nozzle, int satellite, std::int64_t& total) const;
    void ResetAlarm();
    bool IsReady() const;
    std::int32_t GetVolume() const { return VolumeStale ? 0 : Volume; }
    void MarkVolumeStale()
    {
        VolumeStale = true;
        Volume = 0;
    }
    void SetPort(core::TComChannel* port) { Port = port; }
    int MaxNozzle() const;
    // The log line "<address>: text" under "WD" at the level.
    void Log(int level, const std::string& text) const;

    core::TComChannel* Port;
    int Address;
    bool Meksan;
    std::vector<TWayneDresserPumpController*> Controllers;

    std::array<rtl::Currency, kMaxNozzle + 1> Prices{};
    bool PricesChanged = false;
    bool PricesSent = false;
    std::array<std::int64_t, kMaxNozzle + 1> Totals{};
    std::array<bool, kMaxNozzle + 1> TotalReceived{};
    int TotalsOffset = 3;
    int TotalsRequestCode = 101;
    int TotalsAnswerCode = 101;
    int PriceCount = 5;

    TWDFrame PollFrame;
    TWDFrame AckFrame;
    TWDFrame DataFrame;
    TWDFrame ReplyFrame;
    int NextSeq = 0;
    int Errors = 0;
    // Replies of another address refused since the connection began.
    int ForeignFrames = 0;
    std::uint8_t Pending = kPendingNone;
    std::uint8_t PumpStatus = kUnknownStatus;
    int Nozzle = -1;
    int TxnNozzle = -1;
    std::int32_t Volume = 0;
    bool Closed = false;
    bool VolumeReceived = false;
    std::uint8_t Alarm = 0;
    bool Alarm10Latched = false;
    bool Alarm1Latched = false;
    bool VolumeStale = false;
    bool GoldStarStopped = false;
    std::int64_t StatusDeadline = 0;
    int LastLiftedNozzle = 0;
    TLineTimeout ResetTimer;
    int ResetTime = 0;

    bool NoStatusRequest = false;
    bool StopBeforePrices = false;
    int FillingType = 1;
    int StatusOption = 0;
    int PriceOptions = 0;
    bool SendNozzles = true;
    int NozzleList = 255;
    int PollDelay = 0;
    int DataDelay = 0;
    bool PricesWithStart = false;
    bool PresetApart = false;
    bool StopAfterClose = false;

private:
    void Command(const char* logText, std::uint8_t command);
    void ReadTransactions();
    void CountFailure(const std::exception& e);
    void LogFrame(const TWDFrame& frame, const char* direction) const;
    void SendFrame(const TWDFrame& frame, int delayMs);
    void ReceiveReply();
    // A reply of another address: counted in ForeignFrames and raised as a
    // bad answer (code 3), so that nothing of it is read.
    void RefuseForeignReply();
    void AddPrices();
};

// BCD bytes of a frame's data as a number (nibbles above 9 count as
// their value, as the dispenser's own arithmetic would).
std::int64_t ReadBcd(const TWDFrame& frame, int from, int bytes);

// The process-wide registries of connections by line and address, owning
// them: one for the DART controllers, one for the Meksan ones.
TWDConnection* FindConnection(bool meksan, std::int32_t key);
TWDConnection* AddConnection(bool meksan, std::int32_t key, std::unique_ptr<TWDConnection> connection);
// Frees the connections on the port that no controller uses any more
// (the DART registry when a driver goes).
void FreeIdleConnections(bool meksan, const core::TComChannel* port);
int ConnectionCount(bool meksan);
// Empties a registry (program end; tests).
void ClearConnections(bool meksan);

}  // namespace pumps::dart
