/*
 * Gathers the "afscfg" row, the program options and the command-line switches into one
 * core::TOfficeLinkSettings, with the network option deciding between a network link and a modem.
 * OfficeLinkConfigured runs the same reading and judges its result, so both agree on what the
 * station has. LoadOfficeKey stands apart: it loads the key and warns when that fails.
 */
#include "data/office/office_link_settings.h"

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "core/base/system/cmdline.h"
#include "core/base/system/port_numbers.h"
#include "core/office/modem_control.h"
#include "core/office/office_keys.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace station {

namespace {

constexpr std::uint32_t kOptNetworkOfficeLink = 0x00010000;
constexpr std::uint32_t kOptTcpOfficeLink = 0x10040000;

// An identifier cannot be bound as a query parameter, so the column becomes part of the SQL text;
// the callers pass literals. A table without a row gives an empty string.
std::string ConfigText(db::IDeskConnection& connection, const char* column)
{
    const db::TDeskRows rows = connection.Query(std::string("SELECT \"") + column + "\" FROM \"afscfg\" LIMIT 1");
    return rows.Rows.empty() ? std::string() : rtl::VarToStr(rows.Rows[0][0]);
}

// Blank or non-numeric text gives the fallback, while a stored 0 is kept: an empty ModemTermSpeed
// yields 19200, "0" yields 0.
std::int32_t ConfigInt(db::IDeskConnection& connection, const char* column, std::int32_t fallback)
{
    std::int32_t value = 0;
    return rtl::TryStrToInt(rtl::text::Trim(ConfigText(connection, column)), value) ? value : fallback;
}

}  // namespace

core::TOfficeLinkSettings ReadOfficeLinkSettings(db::IDeskConnection& connection, const std::string& sessionTimeKey)
{
    core::TOfficeLinkSettings settings;
    settings.bindAddress = ConfigText(connection, "OfcLinkBindIP");
    // PeerDebug: this station listens one port up, so that two stations
    // can run on one computer; PeerDebug2: it calls its neighbours there.
    settings.listenPort = static_cast<std::uint16_t>(core::OfficeLinkPort + (core::HasParamStr("PeerDebug") ? 1 : 0));
    settings.peerPort = static_cast<std::uint16_t>(core::OfficeLinkPort + (core::HasParamStr("PeerDebug2") ? 1 : 0));
    settings.sessionTimeKey = sessionTimeKey;
    // The network link without TCP: the office calls in on the named pipe.
    if (core::IsOpt(kOptNetworkOfficeLink) && !core::IsOpt(kOptTcpOfficeLink))
        settings.pipeName = core::HasParamStr("PeerDebug") ? "officelink1" : "officelink";
    const core::TOfficeServerAddress server = core::ParseOfficeServerHostAndPort(
        ConfigText(connection, "OfficeServerAddress"), static_cast<std::uint16_t>(core::OfficeServerLinkPort));
    settings.serverHost = server.host;
    settings.serverPort = server.port;
    settings.dialUpEntry = server.dialUpEntry;
    // Without the network option a modem carries the link: external,
    // null-modem cable, internal, or a modem line by its name.
    const std::int32_t type = ConfigInt(connection, "ModemType", 0);
    // Other types, including the fallback 0, leave the modem fields untouched, and their columns
    // are not queried.
    if (!core::IsOpt(kOptNetworkOfficeLink) && (type == 1 || type == 3 || type == 4 || type == 5)) {
        settings.modemLink = true;
        settings.modem.type = type;
        settings.modemPort = ConfigInt(connection, "ModemComPort", 1);
        settings.modemSpeed = ConfigInt(connection, "ModemTermSpeed", 19200);
        settings.modem.phone = rtl::text::Trim(ConfigText(connection, "ControlCenterPhone"));
        settings.modem.initString = ConfigText(connection, "ModemInitString");
        settings.modem.dontCheckCTS = core::HasParamStr("DontCheckCTS");
        settings.modem.dontCheckDSR = core::HasParamStr("DontCheckDSR");
        settings.modem.dsrRiseTimeMs = core::DsrRiseTimeSwitch();
        if (type == 5) settings.modem.lineName = rtl::text::Trim(ConfigText(connection, "TapiModemName"));
    }
    return settings;
}

bool OfficeLinkConfigured(db::IDeskConnection& connection)
{
    // The session time key plays no part in the answer, so an empty one will do.
    const core::TOfficeLinkSettings settings = ReadOfficeLinkSettings(connection, {});
    // The modem link is set above only without the network option, so network stations are decided
    // by the next line, which asks for a server name even when the named pipe is used.
    if (settings.modemLink) return true;
    return core::IsOpt(kOptNetworkOfficeLink) && !settings.serverHost.empty();
}

// False means that the key did not load and the warning was given; text and caption are the same
// by either route.
bool LoadOfficeKey(core::TOfficeKeyStore& keys,
                   const std::function<void(const std::string& text, const std::string& caption)>& warn)
{
    if (keys.LoadPublicKey()) return true;
    if (warn)
        warn(kMissingOfficeKey, "Предупреждение");
    else
        core::ShowWarning(kMissingOfficeKey, "Предупреждение");
    return false;
}

}  // namespace station
