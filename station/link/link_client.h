// The station link's client on a secondary workstation: its one connection
// to the main workstation's server, through which every remote operation
// of the workstation goes, and the answer port on which the main
// workstation's back-connection delivers what it pushes (pump states,
// notifications, clock, locks).
//
// What a reader must know before changing this:
//  1. Lock serialises the requests of the main thread, the poll timer and
//     the pump controllers on the one connection; a request and its answer
//     are read under the same Lock.
//  2. A fault while sending means the link is lost: LinkLost resets every
//     remote pump controller and tells the window, which ends the program.
//  3. The answer port takes only a peer that proves the station key, so a
//     stranger cannot push pump states or clock changes into this
//     workstation.
//  4. The answer thread hands everything to the main thread through the
//     dispatcher; it never waits for the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/link/connection_status.h"
#include "core/link/nw_link_comm.h"
#include "data/events/event_log_services.h"
#include "devices/pumps/forecourt_services.h"
#include "platform/rtl/ui_dispatcher.h"
#include "station/link/pump_controller_remote.h"
#include "station/link/record_spool.h"

namespace core {
class TServerSocket;
}

namespace station {

// The main thread's side of a secondary workstation's link: the network
// window. Every call runs in the main thread.
class IClientLinkHandlers {
public:
    virtual ~IClientLinkHandlers() = default;
    virtual void Notification(std::uint32_t request) {}
    virtual void DataFromPeer(const std::string& payload) {}
    // ncDataExchange from the main workstation: the answer's bytes.
    virtual std::string DataExchange(const std::string& request) { return {}; }
    virtual void LmStates(const std::string& payload) {}
    virtual void CcdStates(const std::string& payload) {}
    virtual void ConfigUpdated(std::uint32_t flags) {}
    virtual void UpdatingConfig() {}
    virtual void SyncTime(double dateTime) {}
    virtual void LockWorkstation(const std::string& text) {}
    virtual void UnlockWorkstation() {}
    virtual void ShutdownWorkstation(bool flag, const std::string& text) {}
    virtual void ServerConnected() {}
    virtual void ServerDisconnected() {}
    // The link is lost with this message (the program then ends).
    virtual void LinkLost(const std::string& message) {}
};

struct TRudClientSettings {
    std::string Host;
    std::uint16_t ServerPort = 0;
    // Where the answer port listens; 0 any free port (tests).
    std::string AnswerBindAddress;
    std::uint16_t AnswerPort = 0;
    std::string Key;
    std::uint8_t Wsid = 0;
    std::uint8_t WorkstationType = 0;
    std::int32_t ConnectMs = 30000;
    // The waits before the next connection attempt: after a busy answer,
    // after a failed attempt.
    std::int32_t BusyPauseMs = 3000;
    std::int32_t FailurePauseMs = 5000;
    // The connection attempts' lines ("Соединение с компьютером ...",
    // "ОШИБКА: ...") as the link window shows them; none when empty.
    std::function<void(const std::string&)> Status;
    // The status window's state while ConnectToMainComputer runs (not
    // owned, looked at only then); none: no window.
    core::TConnectionStatus* Window = nullptr;
    // Asked while waiting for the next attempt: true gives the connection
    // up. Empty: the attempts go on until one is taken.
    std::function<bool()> Cancelled;
    // This workstation's program folder, which must be the main
    // workstation's; empty: not compared.
    std::string LocalRudPath;
    core::TLinkLimits Limits;
    // Trace lines (command names and lengths) of the requests and of the
    // answer port; none when empty.
    core::TLinkTrace RequestTrace;
    core::TLinkTrace AnswerTrace;
};

class TClientAnswerThread;

// What a remote operation raises once the link is lost.
inline constexpr char kNoLinkToMainText[] = "Нет связи с главным компьютером";

// The fatal text when this workstation's program folder is not the main
// workstation's (case and a closing slash aside); empty when it is.
std::string RudPathMismatchText(const std::string& local, const std::string& server);

class TRudClient : public core::TNetworkRequestor,
                   public IPumpRequestHandler,
                   public pumps::IForecourtLink,
                   public data::IStationLinkClient {
public:
    TRudClient(TRudClientSettings settings, IClientLinkHandlers& handlers, rtl::UiDispatcher& dispatcher);
    ~TRudClient() override;

    // Opens the answer port, connects and runs the keyed handshake, again
    // after a pause while the server is busy or an attempt fails; raises a
    // silent abort with the rejection message when the server refuses, and
    // "Соединие с главным рабочим местом отменено" when the wait is given
    // up. Returns this workstation's WSID.
    std::uint8_t ConnectToMainComputer();
    std::uint16_t AnswerPort() const;
    // The remote controllers the back-connection's pump states reach.
    void AddPump(TPumpControllerRemote* controller);

    void Lock() override { lock_.lock(); }
    void Unlock() override { lock_.unlock(); }
    void LinkLost(int errorCode, const std::string& text) override;
    void Disconnect() override;

    // Records go through this spool (kept by the caller) when set.
    void SetSpool(TRecordSpool* spool) { spool_ = spool; }
    // The event log's record: spooled durably, then delivered.
    void RecordEvent(const void* record, std::size_t size) override;
    // Sends the spool's records in order, each removed once acknowledged;
    // stops at the first that is not (it goes again next time).
    void DeliverSpool();

    // ---- remote operations ----
    std::uint8_t GetAdminFlag();
    void UpdateFinalCashRemainder();
    void UpdateAllTables();
    std::string GetStats();
    void RequestAllStates(std::int64_t nowMs);
    bool GetOutputBlockStatus();
    void NotifyConfigUpdated(std::uint32_t flags);
    void SendDeviceData(const std::string& text);
    void EmergencyStop() { Notify(core::arEmergencyStop); }
    void SetPumpLight(bool on) { Notify(on ? core::arPumpLightOn : core::arPumpLightOff); }
    void NotifyTankSwitched(std::uint8_t pump);
    void NotifyTankLimitsChanged() { Notify(core::arUpdateTankLimits); }
    void NotifyTankMeasuringEntered() { Notify(core::arTankMeasuringEntered); }
    std::uint8_t SetValveState(std::uint16_t valve, std::uint8_t state);
    // The ware operations' messages pass through as bytes (kind, message).
    std::string WareExchange(std::uint8_t kind, const std::string& message);
    bool LockWareSells(std::uint32_t value, const std::string& text, std::string& refusal);
    bool UnlockWareSells();

    // IForecourtLink
    bool CaptureTank(std::int32_t tankNo, std::int32_t wsid) override;
    void ReleaseTank(std::int32_t tankNo, std::int32_t wsid) override;
    void SelectPump(std::int32_t pumpNo) override { SelectPump(pumpNo, 0); }
    void SelectPump(std::int32_t pumpNo, std::uint8_t flag);
    void StopAllPumps() override { EmergencyStop(); }
    void UnpinPump(std::int32_t pumpNo) override;

    // IPumpRequestHandler
    std::optional<std::string> PumpRequest(const std::string& record) override;
    std::optional<std::string> Capture(std::int32_t pump) override;
    void Release(std::int32_t pump) override;
    bool GetTemperature(std::int32_t pump, double& value) override;

    std::uint8_t Wsid() const { return wsid_; }
    // The back-connection's pump state for a pump (answer thread).
    void PumpStateArrived(const std::string& record);

private:
    // Sends under the lock; a fault loses the link and passes on.
    template <class F>
    auto Guarded(F&& f);
    void Notify(core::TAppRequest request);
    // Raises kNoLinkToMainText once the link is lost.
    void RequireLink() const;
    std::optional<std::string> Exchange(const std::string& payload);
    // Whether another workstation holds the pump here.
    bool HeldElsewhere(std::int32_t pump);

    TRudClientSettings settings_;
    IClientLinkHandlers& handlers_;
    rtl::UiDispatcher& dispatcher_;
    std::recursive_mutex lock_;
    std::uint8_t wsid_ = 0;
    TRecordSpool* spool_ = nullptr;
    std::int64_t lastPumpStates_ = 0, lastLmStates_ = 0, lastCcdStates_ = 0;
    std::mutex pumpsLock_;
    std::map<std::uint8_t, TPumpControllerRemote*> pumps_;
    std::unique_ptr<core::TServerSocket> answerListener_;
    std::unique_ptr<TClientAnswerThread> answerThread_;
    std::thread answerAccept_;
    std::atomic<bool> stopping_{false};
};

}  // namespace station
