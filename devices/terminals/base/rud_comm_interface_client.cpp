/*
 * Forwards the operations of a serial channel to functions in the host's table, with one handle as
 * the shared state. Open obtains that handle from the virtual OpenChannel, where the COM and
 * network variants differ, and Close gives it back. Transfers, commands, line queries and access
 * locks first pass RequireOpen, so they need a successful Open before them. Failures leave through
 * Fail as exceptions. The factory at the end picks the variant from the port text and returns a
 * client that is not yet open.
 */
#include "devices/terminals/base/rud_comm_interface_client.h"

#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"

namespace terminals {

namespace {

constexpr std::int32_t kVersionCom = 3;
constexpr std::int32_t kVersionVexa7 = 4;

// The level is made signed so that a null table, reported as -1, compares below every required
// version.
std::int32_t Version(const NrPortServices* s) { return s ? static_cast<std::int32_t>(s->header.level) : -1; }

}  // namespace

const NrPortServices* HostPortServices(const NrCardInterface* record)
{
    // Each link of the chain may be absent, and the result may still be null. A client can be
    // built on null: it then fails in OpenChannel instead of at construction.
    if (record == nullptr || record->hostInterface == nullptr) return nullptr;
    const auto* intf = static_cast<const NrHostInterface*>(record->hostInterface);
    if (intf->serialPorts == nullptr) return nullptr;
    return static_cast<const NrPluginHost*>(intf->serialPorts)->ports;
}

TRudCommInterfaceClient::~TRudCommInterfaceClient() { Close(); }

std::string TRudCommInterfaceClient::DriverName() const { return "Драйвер интерфейса СОМ-порта"; }

void TRudCommInterfaceClient::Fail(std::int32_t code, const std::string& text) const
{
    RaiseException(code, text, nullptr, 0);
    // The raise is a virtual call, which the compiler cannot see never
    // returns; an override that returned still ends in a raise here.
    throw core::EDriverError("Driver error " + std::to_string(code), code);
}

NrHostPort* TRudCommInterfaceClient::OpenChannel()
{
    if (services_ == nullptr) Fail(core::kChErrOpen, "Не задан интерфейс СОМ-порта");
    if (Version(services_) < kVersionCom || services_->OpenPort == nullptr)
        Fail(core::kChErrOpen, "Устаревшая версия интерфейса СОМ-порта");
    // The port's number counts from 0, the table's COM number from 1
    // (COM3 is 3): the host opens COM number - 1.
    return services_->OpenPort(ComNumber() + 1, channel_, MirrorFlag() & 0x7F, BaudRate(), Parity(), DataBits(),
                               StopBits());
}

void TRudCommInterfaceClient::Open(std::int32_t comNumber)
{
    // The number is stored before the old handle is closed, so a failed open leaves the client
    // closed but with the new number, and a later Reopen tries that one.
    SetComNumber(comNumber);
    if (handle_ != nullptr) Close();
    NrHostPort* h = OpenChannel();
    if (h == nullptr) Fail(core::kChErrOpen, "Не удалось получить доступ к СОМ-порту");
    handle_ = h;
    wasOpened_ = true;
}

void TRudCommInterfaceClient::Close()
{
    // The handle is forgotten even when the host offers no close function, so a second Close, such
    // as the destructor's, does nothing.
    if (handle_ != nullptr && services_ != nullptr && services_->ClosePort != nullptr) services_->ClosePort(handle_);
    handle_ = nullptr;
}

void TRudCommInterfaceClient::Reopen()
{
    if (handle_ != nullptr) Close();
    Open(ComNumber());
}

bool TRudCommInterfaceClient::IsOpened() const { return services_ != nullptr && handle_ != nullptr; }

void TRudCommInterfaceClient::RequireOpen() const
{
    // OpenChannel has checked the table before a handle can exist, so this one test covers both
    // the table and the handle.
    if (IsOpened()) return;
    Fail(core::kChErrNotOpened, services_ != nullptr ? "Доступ к СОМ-порту не открыт" : "Не задан интерфейс СОМ-порта");
}

std::int32_t TRudCommInterfaceClient::Read(void* buffer, std::int32_t count, std::int32_t timeout)
{
    RequireOpen();
    // A negative timeout is passed as 0. Fewer bytes than asked for, even none, is a normal
    // return; just a negative result raises.
    const std::int32_t r = services_->ReadPort(handle_, buffer, count, timeout < 0 ? 0 : timeout);
    if (r < 0) Fail(core::kChErrRead, {});
    return r;
}

std::int32_t TRudCommInterfaceClient::Write(const void* buffer, std::int32_t count, std::int32_t)
{
    RequireOpen();
    // The count goes in as the requested length and comes back as the host's own figure, which is
    // what the caller receives on success.
    std::int32_t n = count;
    const std::int32_t r = services_->WritePort(handle_, buffer, &n);
    switch (r) {
    case NR_PORT_OK:
        return n;
    case NR_PORT_SHORT_WRITE:
        // Fail does not return, so these cases need no break.
        Fail(core::kChErrWrite, {});
    case NR_PORT_ECHO_SHORT:
        Fail(core::kDrvErrNoAnswer, "Нет ответа зеркала");
    case NR_PORT_ECHO_DIFFERS:
        Fail(core::kDrvErrCollision, {});
    default:
        Fail(core::kChErrWrite, rtl::Format("%s %d", {"Ошибка передачи", r}));
    }
}

void TRudCommInterfaceClient::Control(std::int32_t code)
{
    RequireOpen();
    services_->PortCommand(handle_, code);
}

bool TRudCommInterfaceClient::Line(std::int32_t line)
{
    RequireOpen();
    // Any answer other than 1, error codes included, reads as an inactive line.
    return services_->QueryLineState(handle_, line) == 1;
}

void TRudCommInterfaceClient::AcquireAccess(bool purge)
{
    RequireOpen();
    services_->PortAcquireAccess(handle_, purge ? 1 : 0);
}

void TRudCommInterfaceClient::ReleaseAccess()
{
    RequireOpen();
    services_->PortReleaseAccess(handle_);
}

void TRudCommInterfaceClient::SetChannelNumber(std::int32_t number)
{
    if (number == channel_) return;
    channel_ = number;
    // The channel is an argument of the open call, so an open port has to be reopened to move to
    // it. On a closed one the number just waits for the next Open.
    if (IsOpened()) Reopen();
}

void TRudDodi7InterfaceClient::Open(std::int32_t comNumber)
{
    // Tested before the base Open runs, so a missing address leaves the stored number and any open
    // handle untouched.
    if (address_.empty()) Fail(core::kChErrOpen, "Не задан IP-адрес");
    TRudCommInterfaceClient::Open(comNumber);
}

NrHostPort* TRudDodi7InterfaceClient::OpenChannel()
{
    if (services_ == nullptr) Fail(core::kChErrOpen, "Не задан интерфейс СОМ-порта");
    if (Version(services_) < kVersionVexa7 || services_->OpenVexa7Port == nullptr)
        Fail(core::kChErrOpen, "Устаревшая версия интерфейса СОМ-порта");
    // The converted text stays in a local so that the pointer from c_str is valid throughout the
    // host call.
    const std::string address = rtl::codec::FromUtf8(address_);
    return services_->OpenVexa7Port(address.c_str(), endpointPort_, channel_, MirrorFlag() & 0x7F, BaudRate(),
                                    Parity(), DataBits(), StopBits());
}

std::unique_ptr<TRudCommInterfaceClient> CreateRudCommInterfaceClient(const NrPortServices* services,
                                                                      const std::string& portText,
                                                                      std::int32_t channel)
{
    std::string rest = portText;
    const bool com = rest.size() >= 3 && (rest[0] == 'C' || rest[0] == 'c') && (rest[1] == 'O' || rest[1] == 'o') &&
                     (rest[2] == 'M' || rest[2] == 'm');
    if (com) rest = rest.substr(3);
    // Nine digits at most keep std::stoi within 32 bits: 999999999 still fits.
    bool number = !rest.empty() && rest.size() <= 9;
    for (char c : rest) number = number && c >= '0' && c <= '9';
    std::unique_ptr<TRudCommInterfaceClient> client;
    if (com && number) {
        client = std::make_unique<TRudCommInterfaceClient>(services);
        client->SetComNumber(std::stoi(rest) - 1);
    } else {
        // The whole text is split here, not the part after "COM", so a host name that begins with
        // those letters stays intact. Without a colon all of it is the address.
        const std::size_t colon = portText.find(':');
        const std::string address = portText.substr(0, colon);
        int port = 0;
        if (colon != std::string::npos) {
            const std::string p = portText.substr(colon + 1);
            bool digits = !p.empty() && p.size() <= 5;
            for (char c : p) digits = digits && c >= '0' && c <= '9';
            if (digits) port = std::stoi(p);
            // Five digits can still exceed a port number: 70000 becomes 0 here instead of being
            // cut to 4464 by the 16-bit cast.
            if (port > 65535) port = 0;
        }
        client = std::make_unique<TRudDodi7InterfaceClient>(services, address, static_cast<std::uint16_t>(port));
    }
    client->SetChannelNumber(channel);
    return client;
}

}  // namespace terminals
