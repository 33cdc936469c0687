// Port address texts and port factories (see the header).
#include "devices/serial/port_address.h"

#include <arpa/inet.h>

#include <map>
#include <mutex>

#include "core/base/system/crash_trace.h"
#include "core/channels/shared_com_port.h"
#include "core/channels/network_channel.h"
#include "core/channels/tcp_serial_port.h"
#include "devices/serial/vexa_port.h"
#include "platform/os/serial_port.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace serial {

namespace {

// Limits both the accepted COM numbers and the scan in EnumComPorts.
constexpr std::int32_t kMaxComNumber = 256;
// Used when a registry entry carries no readable timeout.
constexpr std::int32_t kDefaultSwitchTimeoutMs = 50;

// Process-wide state behind one mutex. Every function here that touches a field takes the lock
// first and copies out what it needs, so no reference leaves the locked section.
struct Settings {
    std::mutex lock;
    std::string factoryAddress = "192.168.1.250";
    // Each value is a single text, "host;timeout", written by RegisterVexa7Switch and split again
    // by GetVexa7Switch.
    std::map<std::int32_t, std::string> switches;
    ComPort4Creator comPort4;
};

// The object is built on the first call, so registrations made during static initialisation find
// it ready.
Settings& Shared()
{
    static Settings settings;
    return settings;
}

// Accepts an optional sign and decimal digits, nothing else. On failure out keeps its old value,
// so callers can preset a default.
bool ParseInt(std::string_view text, std::int32_t& out)
{
    if (text.empty())
        return false;
    std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    // A sign without digits is no number.
    if (i == text.size())
        return false;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so the 64-bit sum can't overflow on a long text. The limit
        // applies to the magnitude: -2147483647 is accepted, -2147483648 is not.
        if (value > 0x7FFFFFFF)
            return false;
    }
    out = static_cast<std::int32_t>(text[0] == '-' ? -value : value);
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && rtl::text::SameText(text.substr(0, prefix.size()), prefix);
}

bool IsMuxClass(TPortClass c)
{
    return c == TPortClass::Vexa4Port || c == TPortClass::Vexa7Port;
}

}  // namespace

std::string Vexa7FactoryAddress()
{
    std::lock_guard<std::mutex> l(Shared().lock);
    return Shared().factoryAddress;
}

void SetVexa7FactoryAddress(std::string address)
{
    std::lock_guard<std::mutex> l(Shared().lock);
    Shared().factoryAddress = std::move(address);
}

// Removes blanks inside the text too, so "COM 3" becomes "COM3". Only space, tab, CR and LF count.
std::string DelBlanks(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            out += c;
    return out;
}

// Expects the 1-based number the user typed, before it is made zero-based. errorText is written
// only on refusal.
bool CheckComNumber(std::int32_t n, std::string* errorText)
{
    if (n >= 1 && n <= kMaxComNumber)
        return true;
    if (errorText)
        *errorText = "Неправильный номер СОМ-порта";
    return false;
}

// A numeric IPv4 address is accepted straight away. A host name gets a chance only with resolve
// set, and then counts as valid if StrToIP doesn't raise EDriverError.
bool CheckIpAddress(std::string_view text, bool resolve)
{
    // inet_pton needs a terminated string, which a string_view doesn't guarantee.
    const std::string host(text);
    in_addr address{};
    if (::inet_pton(AF_INET, host.c_str(), &address) == 1)
        return true;
    if (!resolve || host.empty())
        return false;
    try {
        core::StrToIP(host);
        return true;
    } catch (const core::EDriverError&) {
        return false;
    }
}

bool CheckTcpPort(std::string_view text)
{
    std::int32_t port = 0;
    // The upper limit is 65534, so 65535 is refused.
    return ParseInt(text, port) && port >= 1 && port <= 65534;
}

// Works in three steps: the port text, the channel text, then the class chosen from both. Whenever
// it returns false, PortClass is None and ErrorText is set.
bool ExtractComPortParams(std::string_view portTextIn, std::string_view channelTextIn, TComPortParams& p)
{
    // Clears what an earlier call left, so a reused description can't mix two ports.
    p = TComPortParams{};
    const std::string portText = DelBlanks(portTextIn);
    const std::string channelText = DelBlanks(channelTextIn);
    if (portText.empty()) {
        p.ErrorText = "Не задан СОМ-порт или IP-адрес";
        return false;
    }
    std::int32_t number = 0;
    // "3" and "COM3" mean the same port and both give ComNumber 2. A text that is all digits is
    // therefore never tried as a host.
    const bool bare = ParseInt(portText, number);
    if (bare || StartsWithNoCase(portText, "COM")) {
        p.IsCom = true;
        if (!bare) {
            const std::string rest = portText.substr(3);
            // A bare "COM" leaves an empty rest, which ParseInt refuses.
            if (!ParseInt(rest, number)) {
                p.ErrorText = rtl::Format("\"%s\" не является правильным номером СОМ-порта", {rest});
                return false;
            }
        }
        if (!CheckComNumber(number, &p.ErrorText))
            return false;
        p.ComNumber = number - 1;
    } else {
        std::string text = portText;
        if (StartsWithNoCase(text, "tcp:")) {
            p.IsTcp = true;
            text.erase(0, 4);
        } else if (rtl::text::SameText(text, "v7prog")) {
            // Host and TCP port come from the settings, so the address parsing below is skipped.
            // IsVexa7 stays false, which exempts this endpoint from the lower channel limit
            // further down.
            p.IsVexa7Prog = true;
            p.Host = Vexa7FactoryAddress();
            p.TcpPort = kVexa7ProgTcpPort;
        }
        if (!p.IsVexa7Prog) {
            std::string tcpPortText;
            const std::size_t colon = text.find(':');
            if (colon == std::string::npos) {
                p.Host = text;
                // Raises instead of returning false, so callers that only test the result must
                // also expect an exception.
                if (p.IsTcp)
                    core::Raise(rtl::Exception("Не задан порт для TCP-сокета"));
                tcpPortText = "3000";
            } else {
                p.Host = text.substr(0, colon);
                tcpPortText = text.substr(colon + 1);
            }
            // Host names are resolved only for "tcp:" texts; a multiplexer must be given as a
            // numeric address.
            if (!CheckIpAddress(p.Host, p.IsTcp)) {
                p.ErrorText = p.IsTcp ? "Не удалось определить IP-адрес хоста " + p.Host
                                      : rtl::Format("\"%s\" не является правильным IP-адресом", {p.Host});
                return false;
            }
            std::int32_t tcpPort = 0;
            // Parsed separately from CheckTcpPort to tell two errors apart: "abc" is reported as
            // no number, 70000 as a number out of range.
            if (!ParseInt(tcpPortText, tcpPort)) {
                p.ErrorText = rtl::Format("\"%s\" не является правильным значением TCP-порта", {tcpPortText});
                return false;
            }
            if (!CheckTcpPort(tcpPortText)) {
                p.ErrorText = rtl::Format("Неправильный номер TCP-порта (%d)", {tcpPort});
                return false;
            }
            p.TcpPort = tcpPort;
            if (!p.IsTcp)
                p.IsVexa7 = true;
        }
    }

    // Works on a copy, because the error messages quote channelText as entered.
    std::string channel = channelText;
    std::int32_t channelNumber = 0;
    if (!ParseInt(channel, channelNumber)) {
        // An empty or named dedicated line becomes channel 0. "V4-12" is cut to "12" and "V3-2a"
        // to "2"; "V4-" leaves nothing and fails the second parse.
        if (channel.empty() || channel == "0" || rtl::text::SameText(channel, "Выделенный")) {
            channel = "0";
        } else if (StartsWithNoCase(channel, "V3-") || StartsWithNoCase(channel, "V4-")) {
            std::string digits;
            for (std::size_t i = 3; i < channel.size() && channel[i] >= '0' && channel[i] <= '9'; ++i)
                digits += channel[i];
            channel = digits;
        }
        if (!ParseInt(channel, channelNumber)) {
            p.ErrorText = rtl::Format("\"%s\" не является правильным обозначением СОМ-канала", {channelText});
            return false;
        }
    }
    // A negative channel names no line at all.
    if (channelNumber < 0) {
        p.ErrorText = rtl::Format("\"%s\" не является правильным обозначением СОМ-канала", {channelText});
        return false;
    }
    p.Channel = channelNumber;
    // Channels 0 to 3 don't exist on a network multiplexer. The upper limit is checked once the
    // class is known.
    if (p.IsVexa7 && p.Channel <= 3) {
        p.ErrorText = rtl::Format("Задан неправильный номер канала коммутатора (%d)", {p.Channel});
        return false;
    }
    // On a COM port the channel picks the class: 0 a line of its own, 1 to 3 a shared port, 4 and
    // up a multiplexer. For TCP the channel has no influence on the class.
    if (p.IsCom)
        p.PortClass = p.Channel == 0   ? TPortClass::ComPort
                      : p.Channel <= 3 ? TPortClass::SharedComPort
                                       : TPortClass::Vexa4Port;
    else if (p.IsTcp)
        p.PortClass = TPortClass::ClientSocket;
    else
        p.PortClass = TPortClass::Vexa7Port;
    // Multiplexers have channels 4..35 only.
    if (IsMuxClass(p.PortClass) && p.Channel > kLastMuxChannel) {
        p.ErrorText = rtl::Format("Задан неправильный номер канала коммутатора (%d)", {p.Channel});
        // The class was already assigned, so it is reset to keep refused descriptions at None.
        p.PortClass = TPortClass::None;
        return false;
    }
    return true;
}

// The two network classes return from inside the switch, since they have no COM number. The other
// classes share the settings at the end. A successful parse never yields None, so port is set by
// then.
std::unique_ptr<core::TComPort> CreateComPort(std::string_view portText, std::string_view channelText)
{
    TComPortParams p;
    if (!ExtractComPortParams(portText, channelText, p))
        core::Raise(rtl::Exception(p.ErrorText));
    std::unique_ptr<core::TComPort> port;
    switch (p.PortClass) {
    case TPortClass::ComPort: port = std::make_unique<core::TComPort>(); break;
    case TPortClass::SharedComPort: port = std::make_unique<core::TSharedComPort>(); break;
    case TPortClass::Vexa4Port: port = std::make_unique<TVexa4Port>(); break;
    case TPortClass::ClientSocket: {
        // The narrowing cast loses nothing: the parser has already limited the TCP port to 65534.
        auto socket = std::make_unique<core::TComPortClientSocket>(p.Host, static_cast<std::uint16_t>(p.TcpPort));
        // Whatever channel the text named, a TCP client uses channel 0 without mirror.
        socket->SetChannelNumber(0);
        socket->SetHasMirror(false);
        return socket;
    }
    case TPortClass::Vexa7Port: {
        auto net = std::make_unique<TVexa7Port>();
        net->SetHost(p.Host);
        net->SetTcpPort(static_cast<std::uint16_t>(p.TcpPort));
        net->SetChannelNumber(p.Channel);
        return net;
    }
    case TPortClass::None: break;
    }
    port->SetComNumber(p.ComNumber);
    port->SetChannelNumber(p.Channel);
    // Only channel 1 echoes what is sent.
    port->SetHasMirror(p.Channel == 1);
    return port;
}

std::unique_ptr<core::TComPort> CreateComPort(std::string_view portText, std::int32_t channel)
{
    return CreateComPort(portText, std::to_string(channel));
}

// A later registration replaces the earlier one.
void RegisterComPort4Creator(ComPort4Creator creator)
{
    std::lock_guard<std::mutex> l(Shared().lock);
    Shared().comPort4 = std::move(creator);
}

// The channel is examined before the kind of port, so channels 0 to 3 give the plain or shared
// class even with useComPort4 set. A COM number isn't stored in the new port.
std::unique_ptr<core::TComPort> CreateChannelPort(std::int32_t comNumberOrId, std::int32_t channel, bool useComPort4)
{
    const bool isSwitch = comNumberOrId >= kVexa7IdFirst && comNumberOrId <= kVexa7IdLast;
    // Refused up front, because the branches for channels 0 to 3 below would otherwise build a COM
    // port for a network identifier.
    if (isSwitch && channel < 4)
        core::Raise(rtl::Exception(rtl::Format("Неправильный номер канала (%d) для ВЕКСА7", {channel})));
    std::unique_ptr<core::TComPort> port;
    if (channel == 0)
        return std::make_unique<core::TComPort>();
    if (channel >= 1 && channel <= 3) {
        port = std::make_unique<core::TSharedComPort>();
    } else if (useComPort4) {
        ComPort4Creator creator;
        {
            // Only the copy is made under the lock. The creator runs after its release, so it may
            // itself call functions that take this non-recursive mutex.
            std::lock_guard<std::mutex> l(Shared().lock);
            creator = Shared().comPort4;
        }
        if (!creator)
            core::Raise(rtl::Exception("Канал коммутатора ВЕКСА4 второго вида недоступен в этой программе"));
        port = creator();
    } else if (isSwitch) {
        std::string host;
        std::int32_t timeout = kDefaultSwitchTimeoutMs;
        // The identifier must have been registered beforehand. The message shows its low byte:
        // 0x1000005 appears as #5.
        if (!GetVexa7Switch(comNumberOrId, host, timeout))
            core::Raise(rtl::Exception(
                rtl::Format("Коммутатор ВЕКСА7 #%d не зарегистрирован", {comNumberOrId & 0xFF})));
        auto net = std::make_unique<TVexa7Port>();
        net->SetHost(host);
        // The registry holds no TCP port, so the default one applies.
        net->SetTcpPort(kVexa7DefaultTcpPort);
        net->SetRcvTimeout(timeout);
        port = std::move(net);
    } else {
        port = std::make_unique<TVexa4Port>();
    }
    port->SetChannelNumber(channel);
    return port;
}

std::unique_ptr<core::TComPort> CreateDriverComPort(std::int32_t comNumberOrId, std::int32_t channel)
{
    // Passing false sends multiplexer identifiers to the registry lookup rather than to the
    // registered creator.
    auto port = CreateChannelPort(comNumberOrId, channel, false);
    port->SetLineModeFlag(true);
    return port;
}

// Compares the exact class with typeid where a subclass must not match: the shared and multiplexer
// ports also derive from TComPort. For a plain COM port the channel isn't compared.
bool PortMatchesParams(const core::TComPort& port, const TComPortParams& params)
{
    switch (params.PortClass) {
    case TPortClass::ComPort:
        return typeid(port) == typeid(core::TComPort) && port.ComNumber() == params.ComNumber;
    case TPortClass::SharedComPort:
        return typeid(port) == typeid(core::TSharedComPort) && port.ComNumber() == params.ComNumber &&
               port.GetChannelNumber() == params.Channel;
    case TPortClass::Vexa4Port:
        return typeid(port) == typeid(TVexa4Port) && port.ComNumber() == params.ComNumber &&
               port.GetChannelNumber() == params.Channel;
    case TPortClass::Vexa7Port: {
        const auto* net = dynamic_cast<const TVexa7Port*>(&port);
        return net && typeid(port) == typeid(TVexa7Port) && net->GetChannelNumber() == params.Channel &&
               net->Host() == params.Host && net->TcpPort() == params.TcpPort;
    }
    case TPortClass::ClientSocket: {
        const auto* socket = dynamic_cast<const core::TComPortClientSocket*>(&port);
        // Here the cast alone decides the class, so a subclass of the socket port would match too.
        return socket && socket->MatchesEndpoint(params.Host, static_cast<std::uint16_t>(params.TcpPort));
    }
    case TPortClass::None: break;
    }
    return false;
}

bool IsComPortExists(std::int32_t n)
{
    return os::ComPortExists(n);
}

std::int32_t EnumComPorts(const std::function<bool(const TComPortInfo&)>& callback)
{
    std::int32_t count = 0;
    for (std::int32_t n = 1; n <= kMaxComNumber; ++n) {
        if (!os::ComPortExists(n))
            continue;
        // Counted before the callback runs, so the port at which it stops is included: with ports
        // 1, 3 and 5 and a stop at 3, the result is 2.
        ++count;
        const TComPortInfo info{os::ComPortDevicePath(n), "COM" + std::to_string(n), n};
        if (!callback(info))
            break;
    }
    return count;
}

// Appends to the list without clearing it. The callback returns true throughout, so the scan runs
// to the end.
void GetComPortNames(std::vector<std::int32_t>& list)
{
    EnumComPorts([&](const TComPortInfo& info) {
        list.push_back(info.Number);
        return true;
    });
}

// An unknown identifier returns false and leaves both output parameters unchanged.
bool GetVexa7Switch(std::int32_t id, std::string& host, std::int32_t& receiveTimeout)
{
    std::string text;
    {
        std::lock_guard<std::mutex> l(Shared().lock);
        const auto it = Shared().switches.find(id);
        if (it == Shared().switches.end())
            return false;
        // Copied so that the splitting below can run without the lock.
        text = it->second;
    }
    const std::size_t semicolon = text.find(';');
    receiveTimeout = kDefaultSwitchTimeoutMs;
    if (semicolon == std::string::npos) {
        host = text;
        return true;
    }
    host = text.substr(0, semicolon);
    std::int32_t timeout = 0;
    // An empty or unreadable timeout keeps the default of 50 set above.
    if (ParseInt(text.substr(semicolon + 1, 4), timeout))
        receiveTimeout = timeout;
    return true;
}

void RegisterVexa7Switch(std::int32_t id, std::string_view host, std::int32_t receiveTimeout)
{
    std::lock_guard<std::mutex> l(Shared().lock);
    // emplace does nothing when the identifier exists. Changing an entry therefore takes
    // FreeVexa7List first, which drops the others as well.
    Shared().switches.emplace(id, std::string(host) + ";" + std::to_string(receiveTimeout));
}

// Clears the switches only; the factory address and the registered creator stay. CreateChannelPort
// then refuses identifiers on its registry path until they are registered again.
void FreeVexa7List()
{
    std::lock_guard<std::mutex> l(Shared().lock);
    Shared().switches.clear();
}

}  // namespace serial
