// Fuzz target for the station link past its frame decoder: whatever a peer
// sends, the accepting side's handshake (hello, refusal, the proof it waits
// for), the connecting side's handshake, the answers a client reads and the
// requests an answer thread serves end in an answer or an exception, never
// in a crash, a hang or an accepted peer that holds no key. The first byte
// picks the side; the rest is what the peer sends. A peer that has sent
// everything closes the connection, as a socket's far end does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/channels/com_channel.h"
#include "core/link/fuzz/peer_bytes.h"
#include "core/link/nw_link_comm.h"
#include "core/link/nw_link_frame.h"

namespace {

// Odd bursts, so that frames split across reads too.
class PeerBytes : public core::fuzzing::PeerBytes {
public:
    PeerBytes(const std::uint8_t* data, std::size_t size)
        : core::fuzzing::PeerBytes(data, size, 61, "the peer closed the connection")
    {
    }
};

// A client whose connection is already open and unsealed, so that the
// answers it reads are the input's frames.
class OpenClient : public core::TNetworkRequestor {
public:
    explicit OpenClient(std::unique_ptr<core::TComChannel> channel)
    {
        connection_ = std::make_unique<core::TLinkConnection>(std::move(channel));
    }
};

// The base answer thread on an unsealed connection, run on this thread.
class Answers : public core::TAnswerThread {
public:
    explicit Answers(std::unique_ptr<core::TComChannel> channel) : TAnswerThread(std::move(channel), core::TLinkSeal())
    {
    }
    ~Answers() override { Stop(); }
    int requests = 0;

protected:
    void HandleRequest(const core::TLinkFrame& request) override
    {
        ++requests;
        TAnswerThread::HandleRequest(request);
    }
    std::string LogSource() const override { return "fuzz"; }
    void DoDataExchange(const std::string& payload) override { SendAnswer(payload.substr(0, 16)); }
    void HandleException(const std::exception&) override {}
    bool ShouldTerminate() const override { return requests > 64 || TAnswerThread::ShouldTerminate(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    auto peer = std::make_unique<PeerBytes>(data + 1, size - 1);
    core::TLinkLimits limits;
    limits.SyncPollMs = 1;
    try {
        switch (data[0] % 4) {
        case 0: {
            core::TLinkAcceptor acceptor(std::move(peer), "station key", 1000);
            const core::TLinkHello hello = acceptor.ReadHello();
            // No proof can come from bytes made without the key.
            if (acceptor.RefuseUnfitHello(hello).empty() && acceptor.Prove(hello)) std::abort();
            break;
        }
        case 1: {
            core::TNetworkRequestor client;
            std::uint8_t wsid = 0;
            const auto result = client.Open(std::move(peer), wsid, 1, "station key", 1000);
            // Nor can the server's proof.
            if (result.Outcome == core::TLinkOpenResult::Accepted) std::abort();
            break;
        }
        case 2: {
            OpenClient client(std::move(peer));
            client.SetLimits(limits);
            for (int i = 0; i < 16; ++i) {
                switch (i % 5) {
                case 0: (void)client.ReceiveAnswerStream(1000); break;
                case 1: (void)client.ReceiveByteAnswer(1000); break;
                case 2: {
                    char buffer[32];
                    if (client.ReceiveAnswer(buffer, sizeof buffer, 1000) > sizeof buffer) std::abort();
                    break;
                }
                case 3: (void)client.Ping(); break;
                default: (void)client.GetServerRudPath(); break;
                }
            }
            break;
        }
        default: {
            Answers answers(std::move(peer));
            answers.SetLimits(limits);
            answers.Execute();
            break;
        }
        }
    } catch (const rtl::Exception&) {
    }
    return 0;
}
