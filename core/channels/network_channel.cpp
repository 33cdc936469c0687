// The network channel base and the helpers of the TCP and pipe channels
// (see network_channel.h).
#include "core/channels/network_channel.h"

#include "platform/os/socket.h"

namespace core {

std::string TNetworkComChannel::DriverName() const { return "Драйвер сетевого соединения"; }

std::string TNetworkComChannel::StrError(std::int32_t code) const
{
    switch (code) {
    case kChErrNotOpened:
        return "Сетевое соединение не открыто.";
    case kChErrOpen:
        return "Ошибка открытия сетевого соединения";
    case kChErrInit:
        // The "c" of "удалаcь" is Latin: operators and log searches know it so.
        return "Не удалаcь проинициализировать сетевое соединение.";
    case kChErrRead:
        return "Не удалось прочитать с помощью сетевого соединения.";
    case kChErrWrite:
        return "Не удалось записать с помощью сетевого соединения.";
    case kChErrNoAnswer:
        return "Таймаут приема данных.";
    case kChErrConnectionLost:
        return "Соединение прервано";
    default:
        return TComChannel::StrError(code);
    }
}

void TNetworkComChannel::ConnectionLost()
{
    Close();
    // The handle is reset before the raise, because the exception leaves this method and nothing
    // after it would run.
    SetHandle(-1);
    RaiseException(kChErrConnectionLost, std::string_view());
}

std::uint32_t StrToIP(std::string_view host)
{
    std::uint32_t address = 0;
    // The resolver is asked only when the text does not parse as a dotted address.
    if (os::ParseIPv4(host, address) || os::ResolveIPv4(host, address))
        return address;
    EDriverError::Signal(kChErrOpen, "не удалось определить IP-адрес хоста %s", {host});
}

timeval TimeoutToTimeval(std::int32_t milliseconds)
{
    timeval tv{};
    if (milliseconds < 0) {
        // Every negative limit, not just -1, becomes the mark that WaitLimit turns into nullptr.
        tv.tv_sec = -1;
    } else if (milliseconds == 0) {
        tv.tv_usec = 1;
    } else {
        tv.tv_sec = milliseconds / 1000;
        // 1500 ms gives 1 s and 500 * 1000 = 500000 us; taking the remainder first keeps this
        // field below one million.
        tv.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
    }
    return tv;
}

void SetupRwSock(int socket)
{
    os::SetLinger(socket, false, 0);
    os::SetKeepAlive(socket, true);
    // Without this, small writes such as an acknowledgement block could be held back to be merged
    // with later data.
    os::SetNoDelay(socket, true);
}

int NewSock() { return os::NewTcpSocket(); }

void DestroySock(int& socket)
{
    if (socket != -1)
        os::CloseSocket(socket);
    // The caller's own variable is overwritten, so a second call closes nothing, not even a new
    // socket that has received the same number.
    socket = -1;
}

}  // namespace core
