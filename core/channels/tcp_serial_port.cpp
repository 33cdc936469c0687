// Serial ports carried over TCP (see tcp_serial_port.h).
#include "core/channels/tcp_serial_port.h"

namespace core {

namespace {

constexpr std::int32_t kConnectTimeoutMs = 1000;
// Added to a write's time-out for the wait after the send.
constexpr std::int32_t kWriteWaitExtraMs = 500;

}  // namespace

// --- TComPortSocket -----------------------------------------------------

TComPortSocket::~TComPortSocket() { TComPortSocket::Close(); }

TClientSocket& TComPortSocket::Socket()
{
    if (!socket_)
        socket_ = std::make_unique<TClientSocket>();
    socket_->SetOwnerDriver(OwnerDriver());
    return *socket_;
}

void TComPortSocket::Open(std::int32_t /*comNumber*/)
{
    open_ = true;
    OpenSock();
}

void TComPortSocket::Reopen()
{
    if (socket_)
        socket_->Close();
    OpenSock();
}

void TComPortSocket::Close()
{
    open_ = false;
    if (socket_)
        socket_->Close();
}

bool TComPortSocket::IsOpened() const { return socket_ && socket_->IsOpened(); }

void TComPortSocket::CheckOpened()
{
    if (!open_)
        RaiseException(kChErrNotOpened, std::string_view());
    if (!socket_ || !socket_->IsOpened())
        OpenSock();
}

void TComPortSocket::CloseOn(const EDriverError& error, std::int32_t code1, std::int32_t code2)
{
    if (error.ErrorCode() == code1 || error.ErrorCode() == code2)
        socket_->Close();
}

std::int32_t TComPortSocket::Read(void* buffer, std::int32_t count, std::int32_t timeout)
{
    CheckOpened();
    try {
        return Socket().Read(buffer, count, timeout);
    } catch (const EDriverError& e) {
        CloseOn(e, kChErrConnectionLost, kChErrRead);
        throw;
    }
}

std::int32_t TComPortSocket::ReadImmediate(void* buffer, std::int32_t count)
{
    CheckOpened();
    return Socket().Read(buffer, count, 0);
}

std::int32_t TComPortSocket::Write(const void* buffer, std::int32_t count, std::int32_t timeout)
{
    CheckOpened();
    try {
        return Socket().Write(buffer, count, timeout + kWriteWaitExtraMs);
    } catch (const EDriverError& e) {
        CloseOn(e, kChErrConnectionLost, kChErrWrite);
        throw;
    }
}

void TComPortSocket::PurgeComm()
{
    CheckOpened();
    Socket().ClearPendingInput(0);
}

void TComPortSocket::ClearInputBuffer()
{
    CheckOpened();
    Socket().ClearPendingInput(0);
}

// --- TComPortClientSocket -----------------------------------------------

void TComPortClientSocket::OpenSock()
{
    TClientSocket& socket = Socket();
    if (socket.IsOpened())
        return;
    if (host_.empty())
        RaiseException(kChErrOpen, "Не задан IP-адрес");
    if (port_ == 0)
        RaiseException(kChErrOpen, "Не задан TCP-порт");
    socket.connect(host_, port_, kConnectTimeoutMs);
}

std::string TComPortClientSocket::Endpoint() const { return "tcp:" + host_ + ":" + std::to_string(port_); }

bool TComPortClientSocket::MatchesEndpoint(std::string_view host, std::uint16_t port) const
{
    return host == host_ && port == port_;
}

}  // namespace core
