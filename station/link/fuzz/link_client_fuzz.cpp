// Fuzz target for a secondary workstation's client of the station link
// past the handshake: arbitrary bytes as the main workstation's answer
// frames to the client's requests (the administrator flag, the system
// state, the output block, a valve, the ware exchange and its sale lock,
// a pump request and a capture), on an open connection without a seal.
// Each request ends in its answer or the link's loss, never in a crash or
// a read past an answer; a lost link is reported to the main thread.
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
#include "platform/rtl/headless_dispatcher.h"
#include "station/link/link_client.h"

namespace {

class ServerBytes : public core::fuzzing::PeerBytes {
public:
    ServerBytes(const std::uint8_t* data, std::size_t size)
        : core::fuzzing::PeerBytes(data, size, 53, "the main workstation closed the connection")
    {
    }
};

struct MainThread : station::IClientLinkHandlers {
    int lost = 0;
    void LinkLost(const std::string&) override { ++lost; }
};

class OpenClient : public station::TRudClient {
public:
    using TRudClient::TRudClient;
    void Attach(std::unique_ptr<core::TComChannel> channel)
    {
        connection_ = std::make_unique<core::TLinkConnection>(std::move(channel));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    rtl::HeadlessDispatcher dispatcher;
    MainThread handlers;
    station::TRudClientSettings settings;
    settings.Host = "127.0.0.1";
    settings.Limits.SyncPollMs = 1;
    OpenClient client(settings, handlers, dispatcher);
    client.Attach(std::make_unique<ServerBytes>(data, size));
    client.SetLimits(settings.Limits);
    for (int step = 0; step < 9; ++step) {
        try {
            switch (step) {
            case 0: (void)client.GetAdminFlag(); break;
            case 1: (void)client.GetStats(); break;
            case 2: (void)client.GetOutputBlockStatus(); break;
            case 3: (void)client.SetValveState(3, 1); break;
            case 4: (void)client.WareExchange(1, "ware"); break;
            case 5: {
                std::string refusal;
                if (client.LockWareSells(7, "Инвентаризация", refusal) && !refusal.empty()) std::abort();
                break;
            }
            case 6: (void)client.PumpRequest(std::string("\x01\x01\x04", 3)); break;
            case 7: (void)client.Capture(1); break;
            default: (void)client.UnlockWareSells(); break;
            }
        } catch (const rtl::Exception&) {
        } catch (const std::exception&) {
        }
    }
    dispatcher.ProcessPending();
    return 0;
}
