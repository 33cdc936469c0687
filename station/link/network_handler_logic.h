// What the station link's network window decides, without the window: the
// requests the answer threads hand to the main thread (through the
// dispatcher), the window's log lines and client count, and what the user
// is shown when the link to the main workstation is lost. The widget
// (station/link/ui) only shows this state. The station's own effects (tank
// captures, price reloads, the emergency stop ...) go through the ports;
// an absent port does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "station/link/link_client.h"
#include "station/link/link_server.h"

namespace station {

struct TNetworkHandlerPorts {
    // The administrator-mode flag of this workstation.
    std::function<bool()> AdminFlag;
    // Capture (true) or release a tank for a workstation; the answer.
    std::function<bool(std::uint8_t tank, std::uint8_t wsid, bool capture)> ControlTankCapture;
    // A notification's effect on the station (prices, limits, stop ...).
    std::function<void(std::uint32_t request, std::uint8_t peer)> Notification;
    // A data message's effect (event records, clock, tank switch ...).
    std::function<void(std::uint8_t peer, const std::string& payload)> DataFromPeer;
    // An event record of a workstation, taken by the main workstation's
    // server (spooled or sent bare).
    std::function<void(std::uint8_t peer, const std::string& record)> RecordEvent;
    // The main workstation's clock as a date-time, on a secondary one.
    std::function<void(double dateTime)> SyncTime;
    // Hour, minute, second and millisecond of now, for the log lines.
    std::function<void(int&, int&, int&, int&)> Clock;
    // Whether this, the main workstation, blocks fuel output now: the
    // secondary ones ask before a pump start.
    std::function<bool()> OutputBlocked;
    // A workstation that is gone holds no lock of the shop storage any more.
    std::function<void(std::uint8_t wsid)> ReleaseWareLocks;
    // A configuration package changed the station's tables (the change
    // mask, never 0): the data module reads them again.
    std::function<void(std::uint32_t mask)> ConfigUpdated;
    // A secondary's shift report: the data module brings the statistics
    // of its reports up to date (on the main workstation this ends with
    // the final cash remainder broadcast to every client).
    std::function<void()> RefreshUserReports;
    // The shift's cash income (and with it the final cash remainder) into
    // this workstation's shift row.
    std::function<void()> SyncCashIncoming;
    // The main workstation's server: every client but the origin brings
    // its final cash remainder up to date. Absent on a secondary.
    std::function<void(std::uint8_t origin)> BroadcastFinalCashRemainder;
};

class TNetworkHandlerLogic : public ILinkHandlers, public IClientLinkHandlers {
public:
    // How the program ends after a lost link.
    enum class TEnding { None, Exit, PowerOff };

    explicit TNetworkHandlerLogic(TNetworkHandlerPorts ports, bool shellMode = false);

    // ---- state the window shows ----
    const std::vector<std::string>& LogLines() const { return logLines_; }
    std::string ClientCountText() const;
    int Clients() const { return clients_; }
    // The error dialog's text after a lost link; empty before, and after
    // the main workstation's order to shut down.
    const std::string& ErrorText() const { return errorText_; }
    TEnding Ending() const { return ending_; }
    // The main workstation ordered this one down (Ending says how).
    bool ShutdownOrdered() const { return shutdownOrdered_; }
    // The wait window of an operation on the main workstation; empty: none.
    const std::string& LockText() const { return lockText_; }
    // The configuration wait window's lines; empty: none.
    const std::vector<std::string>& ConfigWaitLines() const { return configWait_; }
    void SetClosing(bool closing) { closing_ = closing; }
    // Called after every change of the shown state.
    std::function<void()> Changed;

    void AddLogLine(const std::string& text);

    // ---- the server's side ----
    std::string DataExchange(std::uint8_t peer, const std::string& request) override;
    void Notification(std::uint8_t peer, std::uint32_t request) override;
    void DataFromPeer(std::uint8_t peer, const std::string& payload) override;
    void ClientConnected(std::uint8_t wsid, std::uint8_t version) override;
    void ClientDisconnected(std::uint8_t wsid) override;
    void ClientLinkLost(std::uint8_t wsid) override;
    void RecordEvent(std::uint8_t peer, const std::string& record) override;
    bool OutputBlocked() override { return ports_.OutputBlocked && ports_.OutputBlocked(); }
    void Log(const std::string& line) override { AddLogLine(line); }

    // ---- a secondary workstation's side ----
    std::string DataExchange(const std::string& request) override { return DataExchange(0, request); }
    void Notification(std::uint32_t request) override { Notification(0, request); }
    void DataFromPeer(const std::string& payload) override { DataFromPeer(0, payload); }
    void ServerConnected() override;
    void ServerDisconnected() override;
    void LinkLost(const std::string& message) override;
    void LockWorkstation(const std::string& text) override;
    void UnlockWorkstation() override;
    void UpdatingConfig() override;
    void ConfigUpdated(std::uint32_t flags) override;
    void SyncTime(double dateTime) override;
    // The main workstation's order: this workstation ends, powering the
    // computer off with the flag or in shell mode. The link that breaks as
    // the main workstation goes down is no error then.
    void ShutdownWorkstation(bool powerOff, const std::string& text) override;

private:
    void Notify()
    {
        if (Changed) Changed();
    }

    TNetworkHandlerPorts ports_;
    bool shellMode_;
    bool closing_ = false;
    std::vector<std::string> logLines_;
    int clients_ = 0;
    std::string errorText_;
    TEnding ending_ = TEnding::None;
    bool shutdownOrdered_ = false;
    std::string lockText_;
    std::vector<std::string> configWait_;
};

}  // namespace station
