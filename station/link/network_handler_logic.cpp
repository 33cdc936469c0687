#include "station/link/network_handler_logic.h"

#include <cstdio>

#include "core/link/nw_link_frame.h"

namespace station {

using namespace core;

TNetworkHandlerLogic::TNetworkHandlerLogic(TNetworkHandlerPorts ports, bool shellMode)
    : ports_(std::move(ports)), shellMode_(shellMode)
{
}

std::string TNetworkHandlerLogic::ClientCountText() const
{
    if (clients_ <= 0) return {};
    return " Подключено клиентов: " + std::to_string(clients_);
}

void TNetworkHandlerLogic::AddLogLine(const std::string& text)
{
    if (closing_) return;
    int h = 0, m = 0, s = 0, ms = 0;
    if (ports_.Clock) ports_.Clock(h, m, s, ms);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%d:%.2d:%.2d.%.3d ", h, m, s, ms);
    logLines_.push_back(stamp + text);
    Notify();
}

std::string TNetworkHandlerLogic::DataExchange(std::uint8_t peer, const std::string& request)
{
    if (request.empty()) return {};
    // Bit 7 of the request byte is not part of the request.
    const std::uint8_t kind = static_cast<std::uint8_t>(request[0]) & 0x7F;
    switch (kind) {
    case arGetAdminFlag:
        return std::string(1, ports_.AdminFlag && ports_.AdminFlag() ? 1 : 0);
    case arUpdateAllTables:
        if (ports_.RefreshUserReports) ports_.RefreshUserReports();
        return {};
    case arUpdateFinalCashRemainder:
        if (ports_.SyncCashIncoming) ports_.SyncCashIncoming();
        if (ports_.BroadcastFinalCashRemainder) ports_.BroadcastFinalCashRemainder(peer);
        return {};
    case arControlTankCapture: {
        if (request.size() < 3) return std::string(1, 0);
        const bool ok = ports_.ControlTankCapture &&
                        ports_.ControlTankCapture(static_cast<std::uint8_t>(request[1]), peer, request[2] == 1);
        return std::string(1, ok ? 1 : 0);
    }
    default:
        return {};
    }
}

void TNetworkHandlerLogic::Notification(std::uint8_t peer, std::uint32_t request)
{
    if (ports_.Notification) ports_.Notification(request, peer);
}

void TNetworkHandlerLogic::DataFromPeer(std::uint8_t peer, const std::string& payload)
{
    if (payload.empty()) {
        AddLogLine("!!! received empty data from peer");
        return;
    }
    if (ports_.DataFromPeer) ports_.DataFromPeer(peer, payload);
}

void TNetworkHandlerLogic::RecordEvent(std::uint8_t peer, const std::string& record)
{
    if (ports_.RecordEvent) ports_.RecordEvent(peer, record);
}

void TNetworkHandlerLogic::SyncTime(double dateTime)
{
    if (ports_.SyncTime) ports_.SyncTime(dateTime);
}

void TNetworkHandlerLogic::ClientConnected(std::uint8_t wsid, std::uint8_t version)
{
    ++clients_;
    AddLogLine("Подключен клиент " + std::to_string(wsid) + " (протокол: " + std::to_string(version) + ")");
}

void TNetworkHandlerLogic::ClientDisconnected(std::uint8_t wsid)
{
    if (clients_ > 0) --clients_;
    AddLogLine("Отключен клиент " + std::to_string(wsid));
    if (ports_.ReleaseWareLocks) ports_.ReleaseWareLocks(wsid);
}

void TNetworkHandlerLogic::ClientLinkLost(std::uint8_t wsid)
{
    if (clients_ > 0) --clients_;
    AddLogLine("Потеря связи с клиентом " + std::to_string(wsid));
    // A workstation whose link broke mid-sale would hold the station's
    // ware-sale lock until the main workstation's restart.
    if (ports_.ReleaseWareLocks) ports_.ReleaseWareLocks(wsid);
}

void TNetworkHandlerLogic::ServerConnected() { AddLogLine("Клиент подключен к главному компьютеру"); }

void TNetworkHandlerLogic::ServerDisconnected() { AddLogLine("Клиент отключен от главного компьютера"); }

void TNetworkHandlerLogic::LinkLost(const std::string& message)
{
    AddLogLine("ПОТЕРЯ СВЯЗИ С ГЛАВНЫМ КОМПЬЮТЕРОМ");
    if (shutdownOrdered_) return;
    errorText_ = "Потеря связи с главным компьютером" + (message.empty() ? std::string(".") : ": " + message);
    ending_ = shellMode_ ? TEnding::PowerOff : TEnding::Exit;
    Notify();
}

void TNetworkHandlerLogic::LockWorkstation(const std::string& text)
{
    lockText_ = text.empty() ? "Дождитесь, пожалуйста, завершения операции на сервере"
                             : "Подождите, пожалуйста. На сервере производится операция \"" + text + "\"";
    Notify();
}

void TNetworkHandlerLogic::UnlockWorkstation()
{
    lockText_.clear();
    Notify();
}

void TNetworkHandlerLogic::UpdatingConfig()
{
    configWait_ = {"Подождите, пожалуйста. Происходит обновление конфигурации.", "НЕ ВЫКЛЮЧАЙТЕ КОМПЬЮТЕР!"};
    Notify();
}

void TNetworkHandlerLogic::ConfigUpdated(std::uint32_t flags)
{
    configWait_.clear();
    Notify();
    if (flags != 0 && ports_.ConfigUpdated) ports_.ConfigUpdated(flags);
}

void TNetworkHandlerLogic::ShutdownWorkstation(bool powerOff, const std::string& text)
{
    AddLogLine("Завершение работы по команде главного компьютера" + (text.empty() ? std::string() : ": " + text));
    shutdownOrdered_ = true;
    errorText_.clear();
    ending_ = powerOff || shellMode_ ? TEnding::PowerOff : TEnding::Exit;
    Notify();
}

}  // namespace station
