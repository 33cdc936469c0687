// The TCP and UDP port numbers of every network service of the system (the
// workstation link, its discovery and information broadcasts, the office
// links, the SQLite server, the Vad services), kept in one set of
// process-wide variables.
//
// Every station computer and the office must agree on these numbers, so the
// defaults and the shifts below are part of the system's outside interface:
//
//   setting                  default  shop    second instance
//   OfficeLinkPort           4321
//   WplBasePort              50000    50100   +100
//   ServerBroadcastPort      39546    +200    +100
//   ClientBroadcastPort      39547    +200    +100
//   OfficeServerLinkPort     4322
//   RudInfoBcastPort         4350
//   VadOfficeLinkPort        4329
//   VadOfficeServerLinkPort  4330
//   VadStateServerPort       4331
//   SqliteServerPort         0 (the SQLite server's own default)
//
// A shop started as the second instance thus uses 50200, 39846 and 39847.
// The optional ports file (name=value lines) overrides any of them after the
// shifts, taking only values from 1001 to 65535.
//
// The variables are set once at start-up (InitPortNums) and only read after
// that; nothing here is locked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

extern std::int32_t OfficeLinkPort;
extern std::int32_t WplBasePort;
extern std::int32_t ServerBroadcastPort;
extern std::int32_t ClientBroadcastPort;
extern std::int32_t OfficeServerLinkPort;
extern std::int32_t RudInfoBcastPort;
extern std::int32_t VadOfficeLinkPort;
extern std::int32_t VadOfficeServerLinkPort;
extern std::int32_t VadStateServerPort;
extern std::int32_t SqliteServerPort;

// One row of the ports file's table: the setting name and its variable.
struct TPortMapRec {
    std::string_view name;
    std::int32_t* port;
};
constexpr int kPortMapSize = 10;
// The ten rows in the order the file is applied.
const TPortMapRec (&PortMap())[kPortMapSize];

// Answer ports, from the current WplBasePort.
std::int32_t RudWplClientAnswerPort();      // + 1: station workstation clients
std::int32_t SkladarWplClientAnswerPort();  // + 2: warehouse-program clients
std::int32_t ThirdWplClientAnswerPort();    // + 3

// Shifts the ports for a shop installation (server type "SHOP" or
// "МАГАЗИН", any letter case, or the command-line switch "ForShop") or a
// station one ("АЗС", "RUD"), then for a second instance, then applies the
// ports file when it exists. An unreadable file raises EFOpenError, one
// larger than kPortsFileMaxBytes EReadError naming the file.
void InitPortNums(std::string_view fileName, std::string_view serverType, bool secondInstance);

// A ports file is a handful of short lines; anything bigger is not one.
constexpr std::int64_t kPortsFileMaxBytes = 64 * 1024;
// Applies the overrides of a ports file's bytes (code page 1251) to the
// variables. Bad lines and values are skipped; nothing raises.
void ApplyPortsFile(std::string_view bytes);

// The address every listener of the station link binds to (the main
// workstation's server, a secondary's or a local store's answer port):
// "WplBindAddress" of the ports file's lines (name=value), a dotted IPv4
// address; empty (every interface) when there is none or it is no such
// address (logged), so that a mistyped setting leaves the link working.
std::string LinkBindAddress(const std::vector<std::string>& portsLines);
// The ports file's lines (none when it is missing or too big for one).
std::vector<std::string> PortsFileLines(const std::string& path);

}  // namespace core
