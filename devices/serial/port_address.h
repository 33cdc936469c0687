// Port and channel texts of a device's line, parsed into a port description
// with the error texts the setup dialogs show, and the factories that make
// the right port object for them.
//
// Port text (blanks removed first; letter case ignored):
//   n or COMn         COM port n (1..256)
//   tcp:host:port     serial device behind a TCP converter (port required)
//   v7prog            the network multiplexer's programming endpoint
//   address[:port]    network multiplexer (IPv4 only; TCP port 3000)
// Channel text: a number; empty, "0" or "Выделенный" for a line of its own;
// "V3-n" or "V4-n" (digits up to the first non-digit).
//
//   COM port, channel 0      core::TComPort
//   COM port, channel 1..3   core::TSharedComPort (channel 1 echoes)
//   COM port, channel 4..35  TVexa4Port
//   tcp:                     core::TComPortClientSocket
//   multiplexer address      TVexa7Port (channel 4..35)
//
// Network multiplexers are also known by identifier (0x1000000..0x1FFFFFF,
// the low byte their number) through a process-wide registry filled at
// start-up from the station database.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/channels/com_port.h"

namespace serial {

enum class TPortClass { None, ComPort, SharedComPort, Vexa4Port, Vexa7Port, ClientSocket };

struct TComPortParams {
    TPortClass PortClass = TPortClass::None;
    bool IsCom = false;
    bool IsTcp = false;
    bool IsVexa7 = false;
    bool IsVexa7Prog = false;
    std::int32_t ComNumber = -1;  // zero-based
    std::int32_t Channel = -1;
    std::string Host;
    std::int32_t TcpPort = 0;
    std::string ErrorText;
};

struct TComPortInfo {
    std::string DeviceName;  // the device path
    std::string PortName;    // "COM3"
    std::int32_t Number = 0;
};

constexpr std::int32_t kVexa7IdFirst = 0x1000000;
constexpr std::int32_t kVexa7IdLast = 0x1FFFFFF;
constexpr std::uint16_t kVexa7ProgTcpPort = 3200;

// The factory address of the network multiplexer's programming endpoint.
std::string Vexa7FactoryAddress();
void SetVexa7FactoryAddress(std::string address);

// True with the description filled; false with ErrorText. Raises only for a
// TCP client text without a port.
bool ExtractComPortParams(std::string_view portText, std::string_view channelText, TComPortParams& params);
// A new, unopened port; a rejected text raises rtl::Exception with its text.
std::unique_ptr<core::TComPort> CreateComPort(std::string_view portText, std::string_view channelText);
std::unique_ptr<core::TComPort> CreateComPort(std::string_view portText, std::int32_t channel);
// A new, unopened port for a COM number (zero-based) or a network
// multiplexer identifier and a channel; the caller passes the COM number to
// Open.
std::unique_ptr<core::TComPort> CreateChannelPort(std::int32_t comNumberOrId, std::int32_t channel,
                                                  bool useComPort4);
// CreateChannelPort without the second multiplexer kind, with the
// multiplexer mode flag set (fiscal registers, price pylon, barcode reader).
std::unique_ptr<core::TComPort> CreateDriverComPort(std::int32_t comNumberOrId, std::int32_t channel);

// The serial channel over the older multiplexer driver lives with the
// station devices; they register its constructor here at start-up.
using ComPort4Creator = std::function<std::unique_ptr<core::TComPort>()>;
void RegisterComPort4Creator(ComPort4Creator creator);

// The port object is of the described class on the same line.
bool PortMatchesParams(const core::TComPort& port, const TComPortParams& params);

bool CheckComNumber(std::int32_t n, std::string* errorText = nullptr);
bool CheckIpAddress(std::string_view text, bool resolve);
bool CheckTcpPort(std::string_view text);
std::string DelBlanks(std::string_view text);
// n is 1-based.
bool IsComPortExists(std::int32_t n);
// Each serial port present, by number, until the callback returns false;
// the number of ports reported.
std::int32_t EnumComPorts(const std::function<bool(const TComPortInfo&)>& callback);
void GetComPortNames(std::vector<std::int32_t>& list);

bool GetVexa7Switch(std::int32_t id, std::string& host, std::int32_t& receiveTimeout);
// The first registration of an identifier wins.
void RegisterVexa7Switch(std::int32_t id, std::string_view host, std::int32_t receiveTimeout);
void FreeVexa7List();
// The workstation program's names for the same registry.
inline void RegisterDodi7Switch(std::int32_t key, std::string_view host, std::int32_t receiveTimeout)
{
    RegisterVexa7Switch(key, host, receiveTimeout);
}
inline bool GetDodi7Switch(std::int32_t key, std::string& host, std::int32_t& receiveTimeout)
{
    return GetVexa7Switch(key, host, receiveTimeout);
}

}  // namespace serial
