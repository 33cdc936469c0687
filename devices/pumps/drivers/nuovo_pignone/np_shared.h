// What the classic and the newer Nuovo Pignone controllers share: the line
// transfer, the connection registry, the per-address state and the parts
// of the controllers' cycle that follow a delivery the same way.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "devices/pumps/drivers/nuovo_pignone/np_frame.h"
#include "devices/pumps/pump_controller_local.h"

namespace core {
class TComChannel;
}

namespace pumps::nuovo_pignone {

// The line transfer both Nuovo Pignone controllers use: 100 ms before
// every request, RTS around the whole frame, the echo checked.
class TNPLine {
public:
    TNPLine(core::TComChannel* port, bool echo, int address) : port_(port), echoExpected_(echo), address_(address) {}
    void Send(const std::string& request);
    // n bytes within the time-out; the old protocol's answers that start
    // with 0x00 are shifted by two bytes.
    std::string Receive(int n, std::int32_t timeoutMs, bool oldProtocol);
    std::string Transfer(const std::string& request, int n, std::int32_t timeoutMs, bool oldProtocol = false)
    {
        Send(request);
        return Receive(n, timeoutMs, oldProtocol);
    }
    void SetPort(core::TComChannel* port) { port_ = port; }
    core::TComChannel* Port() const { return port_; }
    int Address() const { return address_; }
    std::int32_t readTimeoutMs = 300;

protected:
    core::TComChannel* port_;
    bool echoExpected_;
    int address_;
};

// The state of one address that the controllers of its nozzles share.
// Both connections number their preset stages so that 1 and 2 are the
// dispenser starting; what follows differs.
template <int Nozzles>
class TNPConnectionState : public TNPLine {
public:
    // cd: the currency decimals the dispenser counts money in.
    TNPConnectionState(core::TComChannel* port, int cd, bool echo, int address);

    void SetNozzlePrice(int nozzle, Currency price);
    std::int64_t MoneyUnits(Currency money) const;
    bool DispensingUnblocked() const { return !(Status & kNpError) && (Status & kNpOutput) && !(Status & kNpBlocked); }
    void ClearDose()
    {
        DoseNozzle = -1;
        DoseStage = 0;
    }
    int NozzleUp() const { return (Status & kNpNozzleUp) ? LiftedNozzle : 0; }
    std::uint8_t DeviceState() const;

    int ErrorCount = 0;
    int NozzleCount = -1;
    bool PricesLoaded = false;
    std::array<Currency, Nozzles + 1> Prices{};
    bool TotalsRead = false;
    std::array<std::int64_t, Nozzles + 1> Totals{};
    int LiftedNozzle = 0;
    std::uint8_t Status = 0;
    int DoseNozzle = -1;
    int DoseStage = 0;
    bool BlockPending = false;
    int MoneyDivisor = 1;
    int MoneyMultiplier = 1;

protected:
    // Counts a failed cycle: the port is reopened at the fifth; true from
    // the tenth, when the caller forgets what it knew of the dispenser.
    bool CountFailure();
};

// The connections of one kind, keyed by port and address, each freed when
// the last controller using it lets it go.
template <class TConnection>
class TNPConnectionRegistry {
public:
    // The connection of the key, made by make() when there is none yet;
    // an existing one is moved to port.
    template <class Make>
    TConnection* Attach(std::int32_t key, core::TComChannel* port, Make make)
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto& entry = map_[key];
        if (!entry.connection) entry.connection = make();
        else entry.connection->SetPort(port);
        ++entry.users;
        return entry.connection.get();
    }
    TConnection* Find(std::int32_t key)
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = map_.find(key);
        return it == map_.end() ? nullptr : it->second.connection.get();
    }
    void Release(const TConnection* connection)
    {
        if (connection == nullptr) return;
        std::lock_guard<std::mutex> guard(lock_);
        for (auto it = map_.begin(); it != map_.end(); ++it) {
            if (it->second.connection.get() != connection) continue;
            if (--it->second.users <= 0) map_.erase(it);
            return;
        }
    }
    int Count()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return static_cast<int>(map_.size());
    }

private:
    struct Entry {
        std::unique_ptr<TConnection> connection;
        int users = 0;
    };
    std::mutex lock_;
    std::map<std::int32_t, Entry> map_;
};

// What a finished dose logs (with "LogDozes"): an open delivery, an
// overflow and a limited dose; the two controllers word them differently.
struct TNPDoseTexts {
    const char* open;
    const char* overflow;
    const char* limited;
};

// The controller's side of a delivery that both controllers follow alike
// once the dispenser has taken the preset. The connection brings
// FinishTransaction, ReadTransaction, Block, ResetError and its state.
template <class TConnection>
class TNPControllerBase : public TPumpControllerLocal {
public:
    TNPControllerBase(TPumpDriver* driver, const TNPDoseTexts& texts) : TPumpControllerLocal(driver), texts_(texts) {}

    void DoReset() override;
    void DoSetPrice() override;
    void DoAcquireCounter() override;
    void CounterRead() override;
    // Between passes: while a fuelling is under way and the dispenser has
    // not been heard for two seconds (the poller busy with requests or a
    // neighbour's long exchange), a status query keeps it asked.
    void QuickPoll() override;

    int NozzleNumber() const { return Nozzle() == 0 ? 1 : Nozzle(); }
    TConnection* Connection() const { return connection_; }
    int CounterErrors = 0;
    std::int32_t OverflowLimit = 10;

protected:
    virtual void Cycle() = 0;
    // Cycle under the port's access; a driver error counts towards the
    // link's loss.
    void CycleOnPort();
    // An activation or a price change reaches the dispenser with the next
    // price load.
    void TakeNewPrice();
    // The dispenser's error while a delivery may be open; true when the
    // cycle ends here. ds is the state after an error reset.
    bool FollowError(std::uint8_t& ds);
    // A preset the dispenser took and is delivering or has finished.
    void FollowStartedPreset(std::uint8_t ds);
    // The states of a delivery under way, stopping or stopped by an error.
    void FollowDelivery(std::uint8_t ds);
    void FinishOutput(std::uint8_t ds);

    TConnection* connection_ = nullptr;

private:
    TNPDoseTexts texts_;
};

// The status read, then a block the dispenser did not take (a preset left
// unanswered) sent again; false when the dispenser reports an error.
template <class TConnection>
bool NPReadStatusAndPendingBlock(TConnection& c)
{
    c.ReadStatus();
    if (c.Status & kNpError) return false;
    if (!c.BlockPending) return true;
    if (c.Status & kNpBlocked) {
        c.BlockPending = false;
        return true;
    }
    c.Block();
    c.ReadStatus();
    if (c.Status & kNpError) return false;
    if (c.Status & kNpBlocked) c.BlockPending = false;
    return true;
}

// The state's name as the controllers log it; other states stay unnamed.
std::string NPLoggedStateName(std::uint8_t ds);

}  // namespace pumps::nuovo_pignone
