// Whatever a peer sends the SQLite server, from its first byte on, the
// server answers or closes, and goes on serving others. The first input
// byte chooses the peer: even, the rest is its raw byte stream (hello,
// proof and all); odd, the peer makes the keyed handshake properly and the
// rest is a series of messages (u16 length, bytes) it sends sealed with the
// link's tags: the URI, then request frames, so that the bytes reach past
// the tags into the URI check and the request handlers. One server on
// loopback serves all inputs from a folder of its own.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "cmake/fuzz/scratch_folder.h"
#include "core/channels/tcp_helpers.h"
#include "data/sqlite/sq_server.h"
#include "platform/os/socket.h"
#include "platform/rtl/stream.h"

namespace {

using namespace data;
namespace nk = core::netkit;

const std::string kKey = "server-link-fuzz-station-key";

TSqliteServer& Server()
{
    static std::unique_ptr<TSqliteServer> server = [] {
        TSqServerSettings s;
        s.DatabaseFolder = nr_fuzz::ScratchPath("sq_server_link_fuzz").string();
        s.AnyFreePort = true;
        s.StationKey = kKey;
        s.ResumeTimeMs = 0;
        s.HandshakeTimeoutMs = 300;
        s.FrameTimeoutMs = 300;
        s.MaxFrameBytes = 1 << 20;
        s.SessionLogLevel = 9;
        return std::make_unique<TSqliteServer>(s);
    }();
    return *server;
}

// The keyed handshake as a client makes it; false when the server refused.
bool Greet(int fd, TSqLinkSeal& seal)
{
    TSqClientHello hello;
    hello.ClientNonce = NewNonce();
    std::string first = EncodeClientHello(hello);
    if (nk::SendAll(fd, first.data(), static_cast<std::int32_t>(first.size()), 1000) != 0) return false;
    std::string challenge(kSqChallengeBytes, '\0');
    if (nk::ReceiveAll(fd, challenge.data(), static_cast<std::int32_t>(challenge.size()), 1000) != 0) return false;
    const std::string serverNonce = challenge.substr(0, kSqNonceBytes);
    seal = TSqLinkSeal(SessionKey(kKey, hello.ClientNonce, serverNonce), false);
    std::string id(8, '\0');
    std::string proof = ClientProof(kKey, serverNonce, hello.ClientNonce) + id + seal.Seal(id);
    if (nk::SendAll(fd, proof.data(), static_cast<std::int32_t>(proof.size()), 1000) != 0) return false;
    std::string answer(8 + kSqTagBytes, '\0');
    return nk::ReceiveAll(fd, answer.data(), static_cast<std::int32_t>(answer.size()), 1000) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TSqliteServer& server = Server();
    int fd = -1;
    if (nk::TcpConnect("127.0.0.1", server.Port(), 1000, fd) != 0) return 0;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const bool keyed = !input.empty() && (input[0] & 1);
    if (!input.empty()) input.remove_prefix(1);
    TSqLinkSeal seal;
    if (!keyed) {
        nk::SendAll(fd, input.data(), static_cast<std::int32_t>(input.size()), 1000);
    } else if (Greet(fd, seal)) {
        while (input.size() >= 2) {
            std::size_t n = std::min<std::size_t>(rtl::GetU16LE(input.data()), input.size() - 2);
            std::string message(input.substr(2, n));
            input.remove_prefix(2 + n);
            message += seal.Seal(message);
            if (nk::SendAll(fd, message.data(), static_cast<std::int32_t>(message.size()), 1000) != 0) break;
        }
    }
    ::shutdown(fd, SHUT_WR);
    // Whatever the server answers, until it closes.
    char sink[4096];
    for (int i = 0; i < 1000; ++i) {
        std::int32_t n = sizeof sink;
        if (nk::ReceiveSome(fd, sink, n, 1000) != 0 || n == 0) break;
    }
    os::CloseSocket(fd);
    // The next input starts on a server with nothing left of this one.
    for (int i = 0; i < 500 && (server.ThreadCount() != 0 || server.SessionCount() != 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return 0;
}
