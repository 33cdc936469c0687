// The process-wide port numbers and their start-up set-up (see
// port_numbers.h).
#include "core/base/system/port_numbers.h"

#include <arpa/inet.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/base/system/cmdline.h"
#include "core/base/system/file_utils.h"
#include "core/base/system/install_folders.h"
#include "platform/os/file_share.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace core {

std::int32_t OfficeLinkPort = 4321;
std::int32_t WplBasePort = 50000;
std::int32_t ServerBroadcastPort = 39546;
std::int32_t ClientBroadcastPort = 39547;
std::int32_t OfficeServerLinkPort = 4322;
std::int32_t RudInfoBcastPort = 4350;
std::int32_t VadOfficeLinkPort = 4329;
std::int32_t VadOfficeServerLinkPort = 4330;
std::int32_t VadStateServerPort = 4331;
std::int32_t SqliteServerPort = 0;

namespace {

constexpr std::int32_t kShopWplBasePort = 50100;
constexpr std::int32_t kStationWplBasePort = 50000;
constexpr std::int32_t kShopBroadcastShift = 200;
constexpr std::int32_t kSecondInstanceShift = 100;

// ApplyPortsFile writes through these pointers. A new port needs its variable, a row here and a
// larger kPortMapSize together, because a row left out would be an empty name with a null pointer.
const TPortMapRec kPortMap[kPortMapSize] = {
    {"OfficeLinkPort", &OfficeLinkPort},
    {"WplBasePort", &WplBasePort},
    {"ServerBroadcastPort", &ServerBroadcastPort},
    {"ClientBroadcastPort", &ClientBroadcastPort},
    {"OfficeServerLinkPort", &OfficeServerLinkPort},
    {"RudInfoBcastPort", &RudInfoBcastPort},
    {"VadOfficeLinkPort", &VadOfficeLinkPort},
    {"VadOfficeServerLinkPort", &VadOfficeServerLinkPort},
    {"VadStateServerPort", &VadStateServerPort},
    {"SqliteServerPort", &SqliteServerPort},
};

// The file's bytes; a file too big to be a ports file is refused before
// anything is allocated for it.
std::string ReadPortsFile(std::string_view fileName)
{
    // The size is asked for so that the refusal can state it.
    std::int64_t size = 0;
    if (auto bytes = sysutil::ReadSmallFile(fileName, os::fmShareDenyWrite, kPortsFileMaxBytes, &size))
        return std::move(*bytes);
    throw rtl::EReadError("Файл портов \"" + std::string(fileName) + "\" слишком велик: " + std::to_string(size) +
                          " байт");
}

// The text's lines (code page 1251 bytes), line ends CR LF, LF or a lone CR.
std::vector<std::string> SplitLines(std::string_view bytes)
{
    // Converted before splitting, so the lines and the names compared with them are both UTF-8.
    const std::string text = rtl::codec::ToUtf8(bytes);
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            // CR LF is one line end; without the skip, every such line would be followed by an
            // empty one.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    // A last line without a line end still counts, while a text that ends in one adds no empty
    // line.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// The value of the first line "name=..." (name compared ignoring case), as
// a list of lines gives it; found false when there is none.
std::string ValueOf(const std::vector<std::string>& lines, std::string_view name, bool& found)
{
    for (const std::string& line : lines) {
        // The first '=' splits the line, so the value may contain more of them. The name is not
        // trimmed: a blank before '=' keeps the line from matching.
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos && rtl::text::SameText(std::string_view(line).substr(0, eq), name)) {
            found = true;
            return line.substr(eq + 1);
        }
    }
    found = false;
    return {};
}

// A decimal integer (leading blanks, an optional sign, digits only), else -1.
std::int32_t DecimalOrMinusOne(std::string_view text)
{
    // The text "-1" gives the same answer as unreadable text. ApplyPortsFile need not tell them
    // apart, as it refuses both.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Empty text, blanks alone and a lone sign all end here.
    if (i == text.size())
        return -1;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so value cannot outgrow 64 bits however long the text is.
        // 2147483648 itself passes because it is valid with a minus sign; without one it is
        // refused below.
        if (value > 2147483648LL)
            return -1;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        return -1;
    return static_cast<std::int32_t>(value);
}

}  // namespace

const TPortMapRec (&PortMap())[kPortMapSize] { return kPortMap; }

// The answer ports are worked out at each call, so they follow any shift or override of
// WplBasePort.
std::int32_t RudWplClientAnswerPort() { return WplBasePort + 1; }
std::int32_t SkladarWplClientAnswerPort() { return WplBasePort + 2; }
std::int32_t ThirdWplClientAnswerPort() { return WplBasePort + 3; }

// Meant to run once: the broadcast and second-instance shifts add to the current values, so
// another call would add them again.
void InitPortNums(std::string_view fileName, std::string_view serverType, bool secondInstance)
{
    const std::string type = rtl::text::Upper(rtl::text::Trim(serverType));
    // The ForShop switch outranks the server type: with type "RUD" and the switch given, the shop
    // branch is taken.
    if (type == "SHOP" || type == "МАГАЗИН" || HasParamStr("ForShop")) {
        WplBasePort = kShopWplBasePort;
        ServerBroadcastPort += kShopBroadcastShift;
        ClientBroadcastPort += kShopBroadcastShift;
    } else if (type == "АЗС" || type == "RUD") {
        WplBasePort = kStationWplBasePort;
    }
    // Comes after the type branches because they assign WplBasePort outright and would wipe out
    // this shift. A shop's second instance goes from 50000 to 50100 and then 50200.
    if (secondInstance) {
        WplBasePort += kSecondInstanceShift;
        ServerBroadcastPort += kSecondInstanceShift;
        ClientBroadcastPort += kSecondInstanceShift;
    }
    // The file comes last, so its numbers are final and get no shift. Without a file the shifted
    // defaults stand.
    if (!os::FileExists(fileName))
        return;
    ApplyPortsFile(ReadPortsFile(fileName));
}

void ApplyPortsFile(std::string_view bytes)
{
    const std::vector<std::string> lines = SplitLines(bytes);
    // The table is walked, not the file, so unknown names are ignored. Of duplicate lines only the
    // first is looked at, even when its value is then refused.
    for (const TPortMapRec& row : kPortMap) {
        bool found = false;
        const std::string value = ValueOf(lines, row.name, found);
        const std::int32_t port = found ? DecimalOrMinusOne(value) : -1;
        // Both bounds are exclusive: 1001 and 65535 pass, 1000 and 65536 do not. A missing name
        // arrives as -1 and fails the same test, leaving the variable at its default or shifted
        // value.
        if (port > 1000 && port < 65536)
            *row.port = port;
    }
}

std::string LinkBindAddress(const std::vector<std::string>& portsLines)
{
    const std::string value = rtl::text::Trim(IniLinesValue(portsLines, "WplBindAddress"));
    in_addr address{};
    // inet_pton accepts only a full dotted IPv4 address, so a host name or a shortened address is
    // refused.
    if (value.empty() || ::inet_pton(AF_INET, value.c_str(), &address) != 1) {
        // Only a value that was given and not understood is logged; a missing setting is the
        // ordinary case.
        if (!value.empty())
            core::Log("APP", "Адрес сервера связи станции не понят, сервер слушает все адреса: " + value);
        return {};
    }
    return value;
}

std::vector<std::string> PortsFileLines(const std::string& path)
{
    std::vector<std::string> lines;
    // Lines gathered before a failure are dropped, so callers see either the whole file or
    // nothing.
    if (!ReadIniLinesFile(path, lines))
        lines.clear();
    return lines;
}

}  // namespace core
