// The UDP endpoint of discovery and broadcasts (see udp_channel.h).
#include "core/channels/udp_channel.h"

#include "core/channels/com_channel.h"
#include "core/channels/network_channel.h"
#include "platform/os/last_error.h"
#include "platform/os/socket.h"

namespace core {

namespace {

// bind() takes a 16-bit port; a fall-back past 65535 must fail, not wrap.
bool BindPort(int fd, std::uint32_t address, std::int32_t port)
{
    // Cast to 16 bits, 65536 would become 0, which bind() takes as "any free port" and accepts. No
    // system call is made here, so the error number is set by hand for the caller's message.
    if (port < 0 || port > 65535) {
        os::SetLastError(EINVAL);
        return false;
    }
    return os::Bind(fd, address, static_cast<std::uint16_t>(port));
}

}  // namespace

TUDPChannel::TUDPChannel(std::int32_t sendPort, std::int32_t receivePort, std::int32_t bindAttempts,
                         std::string_view bindAddress)
    : sendPort_(sendPort), receivePort_(receivePort)
{
    if (!os::SocksAvailable())
        EDriverError::Signal(kChErrOpen, "WINSOCK не доступен", {});
    try {
        if (receivePort_ != -1) {
            receiveSocket_ = os::NewUdpSocket();
            if (receiveSocket_ < 0)
                EDriverError::Signal(kChErrOpen, "Не удалось создать сокет (%d)", {os::GetLastError()});
        }
        if (sendPort_ != -1) {
            sendSocket_ = os::NewUdpSocket();
            if (sendSocket_ < 0)
                EDriverError::Signal(kChErrOpen, "Не удалось создать сокет (%d)", {os::GetLastError()});
        }
        // Address reuse has to be set before the bind to have an effect on it. Non-blocking mode
        // is what lets Receive return 0 at once when no datagram waits.
        if (receiveSocket_ != -1 &&
            (!os::SetReuseAddress(receiveSocket_, true) || !os::SetNonBlocking(receiveSocket_, true)))
            EDriverError::Signal(kChErrOpen, "Не удалось проинициализировать сокет (%d)", {os::GetLastError()});
        // Without this option the system refuses to send to a broadcast address, and send() does
        // nothing else.
        if (sendSocket_ != -1 && !os::SetBroadcast(sendSocket_, true))
            EDriverError::Signal(kChErrOpen, "Не удалось проинициализировать сокет (%d)", {os::GetLastError()});

        const std::uint32_t address = bindAddress.empty() ? os::kAnyAddress : StrToIP(bindAddress);
        if (receiveSocket_ != -1 && bindAttempts >= 1) {
            // A socket bound to a unicast address hears no broadcasts here;
            // tied to that address's interface and bound to every address,
            // it hears what arrives there, as the workstations expect.
            if (address != os::kAnyAddress && !os::BindToInterfaceOf(receiveSocket_, address))
                EDriverError::Signal(kChErrOpen, "Ошибка привязки сокета к порту (%d)", {os::GetLastError()});
            // With port 5000 and 3 attempts this tries 5000, 5001 and 5002, and raises when the
            // third fails. receivePort_ moves only when another try follows, so after success it
            // names the port that was passed to the bind. Any bind failure uses up an attempt, not
            // just a taken port.
            for (std::int32_t attemptsLeft = bindAttempts;;) {
                if (BindPort(receiveSocket_, os::kAnyAddress, receivePort_))
                    break;
                if (--attemptsLeft <= 0)
                    EDriverError::Signal(kChErrOpen, "Ошибка привязки сокета к порту (%d)", {os::GetLastError()});
                ++receivePort_;
            }
        }
        // Port 0 lets the system pick the source port. Unlike the receive socket, this one is
        // bound to the address itself, which receivers then see as the sender.
        if (sendSocket_ != -1 && !os::Bind(sendSocket_, address, 0))
            EDriverError::Signal(kChErrOpen, "Ошибка привязки сокета к порту (%d)", {os::GetLastError()});
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the sockets
        // opened so far are closed here.
        CloseSockets();
        throw;
    }
}

TUDPChannel::~TUDPChannel() { CloseSockets(); }

void TUDPChannel::CloseSockets()
{
    // Either member may still be -1 here, in a one-way channel or after a constructor that failed
    // early.
    DestroySock(receiveSocket_);
    DestroySock(sendSocket_);
}

// Asks the system instead of returning receivePort_. A receive socket that was never bound gives
// 0, and a failed query gives -1 just as a missing socket does.
std::int32_t TUDPChannel::BoundReceivePort() const
{
    std::uint16_t port = 0;
    if (receiveSocket_ == -1 || !os::LocalPort(receiveSocket_, port))
        return -1;
    return port;
}

std::int32_t TUDPChannel::Receive(void* buffer, std::int32_t size)
{
    std::uint32_t from = 0;
    std::uint16_t fromPort = 0;
    const ssize_t got =
        os::ReceiveFrom(receiveSocket_, buffer, size < 0 ? 0 : static_cast<std::size_t>(size), from, fromPort);
    if (got < 0) {
        // Only "would block" counts as an idle socket; every other fault is raised.
        if (os::ClassifySocketError(os::GetLastError()) == os::SocketFault::WouldBlock)
            return 0;
        EDriverError::Signal(kChErrRead, "Ошибка получения собщения через сокет (%d)", {os::GetLastError()});
    }
    // Reached only after a successful receive, so an idle or failed call keeps the previous
    // sender. An empty datagram also returns 0 but does update these fields.
    lastSenderAddress_ = from;
    lastSenderPort_ = fromPort;
    return static_cast<std::int32_t>(got);
}

void TUDPChannel::sendto(std::uint32_t address, const void* data, std::int32_t length)
{
    // Checked before the cast below, which would turn -1 into port 65535.
    const bool portOk = sendPort_ >= 0 && sendPort_ <= 65535;
    // SendTo is skipped for a bad port, so the number for the message is set here: EBADF when
    // there is no send socket, EINVAL when the port is out of range.
    if (!portOk)
        os::SetLastError(sendSocket_ == -1 ? EBADF : EINVAL);
    if (!portOk || os::SendTo(sendSocket_, data, length < 0 ? 0 : static_cast<std::size_t>(length), address,
                              static_cast<std::uint16_t>(sendPort_)) < 0)
        EDriverError::Signal(kChErrWrite, "Ошибка отправки сообщения через сокет (%d)", {os::GetLastError()});
}

void TUDPChannel::send(const void* data, std::int32_t length) { sendto(os::kBroadcastAddress, data, length); }

}  // namespace core
