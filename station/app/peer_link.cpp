/*
 * Exchanges small fixed-size messages between program copies over Unix sockets. Listen has to
 * succeed before Poll does anything; Poll then takes the waiting connections one by one, reads one
 * message from each, runs its handler and closes it. The sending side scans the folder for other
 * sockets, asks each to identify itself on one connection, and posts the actual message on a new
 * one.
 */
#include "station/app/peer_link.h"

#include <dirent.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>

#include "platform/os/instance_lock.h"
#include "platform/os/socket.h"

namespace station {

namespace {

constexpr const char* kPrefix = "nrpeer-";

// Sent as its raw memory image, so every copy of the program has to agree on field order and
// sizes: 4 + 4 + 108 = 116 bytes.
struct TPeerMessage {
    std::int32_t message = 0;
    std::int32_t param = 0;
    char sender[108] = {};
};

// Unsigned arithmetic wraps modulo 2^64, which the hash relies on. Reading the characters as
// unsigned keeps bytes above 127 from being sign-extended into the upper bits.
std::uint64_t Fnv1a(const std::string& s)
{
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Splits milliseconds into whole seconds and microseconds: 2000 gives 2 s and 0 us, 200 gives 0 s
// and 200000 us.
timeval Limit(std::int32_t ms) { return timeval{ms / 1000, (ms % 1000) * 1000}; }

}  // namespace

std::string PeerSocketPath(const std::string& folder, const std::string& lockName)
{
    // Sixteen zero-padded hex digits and the terminating zero.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(lockName)));
    return folder + "/" + kPrefix + hash + ".sock";
}

TPeerLink::TPeerLink(std::string lockName, std::string folder) : name_(std::move(lockName)), folder_(std::move(folder))
{
    // Without a runtime folder path_ stays empty: Listen then returns false and Candidates finds
    // nothing.
    if (folder_.empty())
        folder_ = os::UserRuntimeFolder();
    if (!folder_.empty())
        path_ = PeerSocketPath(folder_, name_);
}

TPeerLink::~TPeerLink()
{
    // The socket file is removed only by an object that listens on it, so one that failed to
    // listen leaves the file at that path alone.
    if (listen_ >= 0) {
        os::CloseSocket(listen_);
        os::RemoveUnixSocketFile(path_);
    }
}

bool TPeerLink::Listen()
{
    if (path_.empty())
        return false;
    listen_ = os::ListenUnix(path_, true, 8);
    return listen_ >= 0;
}

void TPeerLink::Poll()
{
    if (listen_ < 0)
        return;
    for (;;) {
        // A zero limit only asks whether a connection is waiting, so the loop ends once the queue
        // is empty.
        const timeval none = Limit(0);
        if (os::WaitReadable(listen_, &none) != os::WaitResult::Ready)
            return;
        const int fd = os::Accept(listen_);
        if (fd < 0)
            return;
        TPeerMessage m;
        const timeval readLimit = Limit(200);
        // The user check comes first, so nothing is read from another user's process. A client
        // that stays silent is dropped after 200 ms, and a short message is discarded whole.
        const bool ok = os::PeerIsSameUser(fd) && os::WaitReadable(fd, &readLimit) == os::WaitResult::Ready &&
                        os::Receive(fd, &m, sizeof m, true) == static_cast<ssize_t>(sizeof m);
        if (ok) {
            // The bytes come from another process and may lack a terminator, which the conversion
            // to std::string below needs.
            m.sender[sizeof m.sender - 1] = 0;
            switch (m.message) {
            case kMsgIdentify: {
                const std::int32_t answer = kPeerIdentification;
                os::Send(fd, &answer, sizeof answer, true);
                break;
            }
            case kMsgSelectPump:
                if (onSelectPump)
                    onSelectPump(m.param);
                break;
            case kMsgComeToFront:
                if (onComeToFront)
                    onComeToFront(m.sender);
                break;
            case kMsgTakeForeground:
                if (onTakeForeground)
                    onTakeForeground(m.sender);
                break;
            default: break;
            }
        }
        os::CloseSocket(fd);
    }
}

std::vector<std::string> TPeerLink::Candidates() const
{
    std::vector<std::string> out;
    if (folder_.empty())
        return out;
    DIR* dir = ::opendir(folder_.c_str());
    if (!dir)
        return out;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        // rfind at position 0 tests the beginning of the name only. The length test stands before
        // the subtraction because size() is unsigned and would wrap on a shorter name.
        if (name.rfind(kPrefix, 0) != 0 || name.size() < 5 || name.compare(name.size() - 5, 5, ".sock") != 0)
            continue;
        const std::string path = folder_ + "/" + name;
        // Our own socket is left out: asking ourselves would only run into the time limit, as Poll
        // cannot answer while FindPeer waits on the same thread.
        if (path != path_)
            out.push_back(path);
    }
    ::closedir(dir);
    return out;
}

std::string TPeerLink::FindPeer(std::int32_t limitMs) const
{
    // A socket file that nobody serves fails to connect and is passed over. The limit counts for
    // each candidate separately, so three silent ones can take about 6 s at the default of 2000
    // ms.
    for (const std::string& candidate : Candidates()) {
        const int fd = os::ConnectUnix(candidate, true);
        if (fd < 0)
            continue;
        TPeerMessage m;
        m.message = kMsgIdentify;
        // Copying one byte less than the array keeps its last zero, so a longer path is cut but
        // still terminated.
        std::strncpy(m.sender, path_.c_str(), sizeof m.sender - 1);
        std::int32_t answer = 0;
        const timeval limit = Limit(limitMs);
        const bool identified = os::Send(fd, &m, sizeof m, true) == static_cast<ssize_t>(sizeof m) &&
                                os::WaitReadable(fd, &limit) == os::WaitResult::Ready &&
                                os::Receive(fd, &answer, sizeof answer, true) == sizeof answer &&
                                answer == kPeerIdentification;
        os::CloseSocket(fd);
        if (identified)
            return candidate;
    }
    return {};
}

bool TPeerLink::Post(const std::string& peer, std::int32_t message, std::int32_t param) const
{
    const int fd = os::ConnectUnix(peer, true);
    if (fd < 0)
        return false;
    TPeerMessage m;
    m.message = message;
    m.param = param;
    std::strncpy(m.sender, path_.c_str(), sizeof m.sender - 1);
    // True means that the whole message was handed to the socket, not that the peer has acted on
    // it.
    const bool sent = os::Send(fd, &m, sizeof m, true) == static_cast<ssize_t>(sizeof m);
    os::CloseSocket(fd);
    return sent;
}

bool TPeerLink::SelectPumpInPeer(std::int32_t pump) const
{
    const std::string peer = FindPeer();
    return !peer.empty() && Post(peer, kMsgSelectPump, pump);
}

}  // namespace station
