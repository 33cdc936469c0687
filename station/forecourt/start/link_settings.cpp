#include "station/forecourt/start/link_settings.h"

#include <exception>
#include <memory>

#include "core/base/runtime/log.h"
#include "core/base/runtime/log_file.h"
#include "core/base/system/base_paths.h"
#include "core/base/system/cmdline.h"
#include "core/base/system/install_folders.h"
#include "core/base/system/port_numbers.h"
#include "platform/rtl/codec.h"
#include "station/app/station_link_host.h"

namespace forecourt {

void LogWindowLines(station::TNetworkHandlerLogic& window)
{
    auto logged = std::make_shared<std::size_t>(0);
    window.Changed = [&window, logged] {
        const std::vector<std::string>& lines = window.LogLines();
        for (; *logged < lines.size(); ++*logged)
            core::Log("NWK", lines[*logged]);
    };
}

core::TLinkTrace LinkTraceFile(const char* name)
{
    if (!core::HasParamStr("NwkLog") && core::GetLogLevel() <= core::kLogLevelLog)
        return {};
    try {
        std::shared_ptr<core::TLogFile> file = core::TLogFile::Open(name, 0x8000000, true, true, true);
        return [file](const std::string& line) { file->Log("", line); };
    } catch (const std::exception& e) {
        core::Log("APP", std::string("Файл трассировки связи не открыт: ") + e.what());
        return {};
    }
}

std::vector<std::string> PortsFileLinesOf(const std::string& path)
{
    return core::PortsFileLines(path);
}

core::TDiscoverySettings DiscoverySettings(std::uint16_t station, std::uint16_t wsid)
{
    core::TDiscoverySettings d;
    d.ServerPort = core::ServerBroadcastPort;
    d.ClientPort = core::ClientBroadcastPort;
    d.BroadcastAddress = station::LinkBroadcastAddress(PortsFileLines());
    d.Station = station;
    d.Wsid = wsid;
    d.ComputerName = rtl::codec::FromUtf8(core::ThisComputerName());
    return d;
}

std::vector<std::string> PortsFileLines()
{
    return PortsFileLinesOf(core::RudPath() + "RudPorts.ini");
}

}  // namespace forecourt
