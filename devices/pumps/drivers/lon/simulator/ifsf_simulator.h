// A simulated LON network for the IFSF drivers' tests and the bench: the
// station's adapter as the adapter thread talks to it (reset answers,
// node-mode and domain answers, a completion for every message sent, in
// order), and IFSF dispensers on subnet 1, each one fuelling point with its
// nozzles, that answer reads and writes, acknowledge, send heartbeats and
// report FP_State, Log_Noz_State and their transactions unsolicited.
//
// The adapter class "SIMLON" reaches the network installed last
// (TIfsfNetwork::Install); a test's drv key names it. Time is the
// monotonic clock (the tests' fake one): Tick sends the heartbeats that
// are due and moves the fuellings on by their flow.
//
// A dispenser: CLOSED until Open_FP; a lift makes an idle point CALLING,
// Release_FP authorises it, and with the nozzle up it is STARTED, then
// FUELLING at the first tick; it ends at the preset (volume, or amount at
// the price written for its fuelling mode), overshooting by Overshoot ml,
// or when terminated or hung up: a payable transaction is made, reported
// (unless ReportTransactions is off) and the point goes IDLE, the nozzle
// as it was. Clear_Transaction marks a transaction cleared (reported) and
// drops it from the buffers.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "devices/pumps/ifsf_value.h"
#include "devices/pumps/lon_adapter.h"
#include "devices/serial/pty_device.h"

namespace pumps::lon::testing {

using Bytes = std::vector<std::uint8_t>;

struct TSimWrite {
    std::string address;  // "21 20 00 01"
    int id = 0;
    TIfsfValue value;
};

struct TSimTransaction {
    int state = 2;
    std::int64_t volume = 0;  // ml
};

class TIfsfNetwork;

class TIfsfDispenserSim {
public:
    TIfsfDispenserSim(TIfsfNetwork& network, int node, int nozzles);

    // Settings (before traffic, or under the test's own pacing).
    int HeartbeatSeconds = 5;
    int MaxBlock = 128;
    int FuellingModes = 2;
    bool ReportTransactions = true;
    std::int64_t Overshoot = 0;  // ml beyond the preset
    // The number of its last transaction; Transaction_Sequnce_Nb answers
    // the next one.
    int LastSequence = 0;
    // Identifiers a write to the fuelling point refuses, with their data
    // acknowledge.
    std::map<int, int> Refused;

    // Changes the settings under the network's lock.
    void With(const std::function<void(TIfsfDispenserSim&)>& change);

    // The far end's controls (any thread).
    void Lift(int nozzle);
    void Hang();
    void SetFlow(std::int64_t mlPerTick);
    // The running volume as the dispenser shows it (a meter that corrects
    // itself may show less than before).
    void SetVolume(std::int64_t ml);
    void SetSilent(bool silent);
    void SetHeartbeats(bool on);
    void AddTransaction(int sequence, int state, std::int64_t volume);
    void SetTotal(int nozzle, std::int64_t ml);
    // A value the dispenser holds (before traffic, or inside With).
    void Store(const TIfsfDbAddress& address, int id, const TIfsfValue& value);

    // What the station did.
    int FpState();
    std::int64_t Volume();
    std::int64_t Total(int nozzle);
    double Price(int mode);
    std::vector<TSimWrite> Writes();
    std::vector<int> Cleared();
    std::map<int, TSimTransaction> Transactions();
    int Reads();

private:
    friend class TIfsfNetwork;
    // Under the network's lock.
    void OnFrame(const Bytes& frame);
    void OnMessage(const Bytes& message);
    void OnRead(const TIfsfDbAddress& address, const std::vector<int>& ids);
    void OnWrite(const TIfsfDbAddress& address, const Bytes& elements);
    void Apply(const TIfsfDbAddress& address, int id, const std::uint8_t* data, int length, int type);
    void Tick(std::int64_t now);
    void Report(const TIfsfDbAddress& address, const std::vector<int>& ids);
    void SetFp(int state);
    void End();
    std::int64_t Limit();
    bool Value(const TIfsfDbAddress& address, int id, TIfsfValue& value, int& type);
    void Send(const Bytes& message);
    Bytes Frame(int type, const TIfsfDbAddress& address, const Bytes& data) const;

    TIfsfNetwork& net_;
    int node_;
    int nozzles_;
    bool silent_ = false;
    bool heartbeats_ = true;
    std::int64_t lastBeat_ = -1;
    int fpState_ = 2;
    int mask_ = 0;
    int lifted_ = 0;
    int fuellingNozzle_ = 0;
    std::int64_t flow_ = 0;
    std::int64_t volume_ = 0;
    std::int64_t presetVolume_ = 0;  // ml; 0: none
    double presetAmount_ = 0;
    int mode_ = 1;
    std::map<int, std::int64_t> totals_;
    std::map<int, TSimTransaction> transactions_;
    std::map<std::string, std::map<int, TIfsfValue>> stored_;
    std::vector<TSimWrite> writes_;
    std::vector<int> cleared_;
    int reads_ = 0;
    Bytes partial_;
};

class TIfsfNetwork {
public:
    TIfsfNetwork();
    ~TIfsfNetwork();
    TIfsfNetwork(const TIfsfNetwork&) = delete;
    TIfsfNetwork& operator=(const TIfsfNetwork&) = delete;

    TIfsfDispenserSim& AddDispenser(int node, int nozzles = 2);
    TIfsfDispenserSim& Dispenser(int node);
    // Heartbeats due and fuelling progress.
    void Tick();

    // The adapter side (the adapter thread).
    std::int32_t Read(std::uint8_t* buffer, std::int32_t size);
    std::int32_t Write(const std::uint8_t* buffer, std::int32_t length);
    // Interface frames the station wrote, all of them.
    std::vector<Bytes> Written();

    // The network "SIMLON" adapters reach; the last installed (the
    // constructor installs).
    static TIfsfNetwork* Current();

private:
    friend class TIfsfDispenserSim;
    void Incoming(int node, const Bytes& message);

    std::mutex lock_;
    std::map<int, std::unique_ptr<TIfsfDispenserSim>> dispensers_;
    std::deque<Bytes> outbox_;
    std::vector<Bytes> written_;
    TIfsfNetwork* previous_;
};

// The adapter over the simulated network; tests shorten its passes.
class TSimLonAdapter : public TPcltaDriver {
public:
    TSimLonAdapter();
    ~TSimLonAdapter() override;
    std::string TypeName() const override { return "SIMLON"; }
    std::int32_t OpenDevice(const std::string& name, std::int32_t& handle) override;
    std::int32_t CloseDevice() override;
    std::int32_t ReadMsg(std::uint8_t* buffer, std::int32_t size) override;
    std::int32_t WriteMsg(const std::uint8_t* buffer, std::int32_t length) override;
};

// Registers the adapter class "SIMLON" (once).
void RegisterSimLonAdapter();

// The network behind a pseudo-terminal: an adapter library at the slave
// (the tests' libwldv32.so) writes every interface frame behind its length
// in two bytes, and reads the network's frames the same way.
class TLonPtyFarEnd {
public:
    explicit TLonPtyFarEnd(TIfsfNetwork& network);
    ~TLonPtyFarEnd();
    TLonPtyFarEnd(const TLonPtyFarEnd&) = delete;
    TLonPtyFarEnd& operator=(const TLonPtyFarEnd&) = delete;

    const std::string& SlavePath() const { return pty_.SlavePath(); }
    // Frames carried each way.
    int FramesIn() const { return in_; }
    int FramesOut() const { return out_; }

private:
    void OnChunk(const std::string& chunk);
    void Pump();

    TIfsfNetwork& net_;
    serial::TPtyDevice pty_;
    std::string pending_;
    std::atomic<bool> stop_{false};
    std::atomic<int> in_{0};
    std::atomic<int> out_{0};
    std::thread pump_;
};

}  // namespace pumps::lon::testing
