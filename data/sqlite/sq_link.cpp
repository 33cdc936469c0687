#include "data/sqlite/sq_link.h"

#include <algorithm>
#include <cstring>

#include "core/channels/tcp_helpers.h"
#include "platform/os/socket.h"

namespace data {

namespace nk = core::netkit;

int SendSealed(int socket, TSqLinkSeal& seal, std::string_view message, int timeoutMs)
{
    // One send for message and tag: two small sends would wait on each
    // other's acknowledgement.
    std::string bytes(message);
    bytes += seal.Seal(message);
    return nk::SendAll(socket, bytes.data(), static_cast<std::int32_t>(bytes.size()), timeoutMs);
}

int SendSealedFrame(int socket, TSqLinkSeal& seal, core::TByteSlice& frame, int timeoutMs)
{
    const std::int32_t length = frame.len;
    const std::string tag =
        seal.Seal(std::string_view(reinterpret_cast<const char*>(frame.bytes.data()), static_cast<std::size_t>(length)));
    core::TByteWriter::WriteBytes(frame, tag.data(), static_cast<std::int32_t>(tag.size()));
    int rc = nk::SendAll(socket, frame.bytes.data(), frame.len, timeoutMs);
    frame.len = length;
    return rc;
}

int ReceiveTag(int socket, TSqLinkSeal& seal, std::string_view message, int timeoutMs)
{
    char tag[kSqTagBytes];
    int rc = nk::ReceiveAll(socket, tag, static_cast<std::int32_t>(sizeof tag), timeoutMs);
    if (rc != 0) return rc;
    return seal.Check(message, std::string_view(tag, sizeof tag)) ? 0 : kSqBadTag;
}

int ReceiveTagRest(int socket, TSqLinkSeal& seal, std::string_view message, const char* tag, std::size_t have,
                   int timeoutMs)
{
    char whole[kSqTagBytes];
    have = std::min(have, sizeof whole);
    std::memcpy(whole, tag, have);
    if (have < sizeof whole) {
        int rc = nk::ReceiveAll(socket, whole + have, static_cast<std::int32_t>(sizeof whole - have), timeoutMs);
        if (rc != 0) return rc;
    }
    return seal.Check(message, std::string_view(whole, sizeof whole)) ? 0 : kSqBadTag;
}

std::size_t TakeArrived(int socket, void* buffer, std::size_t n)
{
    if (n == 0) return 0;
    const ssize_t got = os::Receive(socket, buffer, n, true);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

int ReceiveSealed(int socket, TSqLinkSeal& seal, std::string& message, std::size_t n, int timeoutMs)
{
    message.assign(n, '\0');
    int rc = nk::ReceiveAll(socket, message.data(), static_cast<std::int32_t>(n), timeoutMs);
    if (rc != 0) return rc;
    return ReceiveTag(socket, seal, message, timeoutMs);
}

}  // namespace data
