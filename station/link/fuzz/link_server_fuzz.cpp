// Fuzz target for the request handlers of the station link's server on the
// main workstation: requests decoded from the input (command, payload) go
// through the dispatch an answer thread of the server runs for a proved
// client, below the seal, with the smallest window the link tests use and
// a ware port that may answer, fail or be missing. Every request ends in an
// answer, a posted call or the link's loss; never a crash, a read past a
// payload or a wait without end. The back-connection a ready client asks
// for is refused at once (port 0), as a client whose answer port is gone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/channels/com_channel.h"
#include "core/link/fuzz/peer_bytes.h"
#include "core/channels/fuzz/byte_fed_port.h"
#include "core/link/nw_link_comm.h"
#include "core/link/nw_link_frame.h"
#include "platform/rtl/headless_dispatcher.h"
#include "station/link/link_server.h"

namespace {

// The client's side: the requests' frames, then the connection closes.
// The requests, kept for as long as the server reads them.
struct RequestText {
    std::string bytes;
};
class RequestBytes : private RequestText, public core::fuzzing::PeerBytes {
public:
    explicit RequestBytes(std::string bytes)
        : RequestText{std::move(bytes)},
          core::fuzzing::PeerBytes(reinterpret_cast<const std::uint8_t*>(this->bytes.data()), this->bytes.size(), 0,
                                   "the peer closed the connection")
    {
    }
};

// The network window as the link tests stand it in: some pumps and
// channels known, others not.
class Window : public station::ILinkHandlers {
public:
    std::string DataExchange(std::uint8_t wsid, const std::string& request) override
    {
        return "x" + std::to_string(wsid) + request.substr(0, 8);
    }
    std::optional<std::string> PumpState(std::int32_t pump) override
    {
        if (pump != 3) return std::nullopt;
        return std::string("rec3");
    }
    std::optional<std::string> PumpRequest(std::uint8_t, const std::string& record) override
    {
        if (record[0] == 3) return record.substr(0, 4);
        return std::nullopt;
    }
    std::optional<std::string> CapturePump(std::uint8_t, std::int32_t pump) override
    {
        return pump == 3 ? std::optional<std::string>("rec3") : std::nullopt;
    }
    std::string SystemState() override { return std::string(12, '\1'); }
    std::string ProgramFolder() override { return "/opt/азс"; }
    bool OutputBlocked() override { return true; }
    std::optional<std::uint8_t> SetValve(std::uint16_t valve, std::uint8_t state) override
    {
        if (valve > 8) return std::nullopt;
        return static_cast<std::uint8_t>(valve + state);
    }
    std::optional<std::string> LmState(std::int32_t channel) override
    {
        return channel == 1 ? std::optional<std::string>("lm1") : std::nullopt;
    }
    std::string LmStates() override { return "lm"; }
    std::optional<std::string> CcdStates() override { return std::string("ccd"); }
    std::vector<std::string> PumpStateRecords() override { return {"rec1", "rec3"}; }
    void RecordEvent(std::uint8_t, const std::string& record) override { recorded += record.size(); }
    std::size_t recorded = 0;
};

// Answers the ware operations from their message, or refuses them.
class Wares : public data::IWareOperations {
public:
    std::string Perform(std::uint8_t kind, std::string_view message, std::uint8_t) override
    {
        if (kind % 2 == 1) throw std::runtime_error("Склад недоступен");
        return std::string(message.substr(0, 4));
    }
};

// command, length, payload; again while the input lasts.
std::string RequestFrames(const std::uint8_t* data, std::size_t size)
{
    std::string frames;
    std::size_t at = 0;
    while (at + 2 <= size) {
        const auto command = static_cast<core::TNetworkCommand>(data[at] % core::ncLast);
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        at += 2;
        frames += core::RequestFrame(command, {}, std::string_view(reinterpret_cast<const char*>(data + at), length));
        at += length;
    }
    return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    core::fuzzing::NoCrashTraces();
    // The first byte: the client's protocol version and whether a ware port
    // is there; the second its WSID.
    const std::uint8_t version = static_cast<std::uint8_t>(data[0] % (core::kLinkProtocolVersion + 1));
    const bool withWares = (data[0] & 0x80) != 0;
    const std::uint8_t wsid = data[1];
    rtl::HeadlessDispatcher dispatcher;
    Window window;
    Wares wares;
    station::TRudServerSettings settings;
    settings.Key = "station key";
    settings.BackConnectMs = 0;
    settings.AnswerPort = [](std::uint8_t, std::uint8_t) -> std::uint16_t { return 0; };
    settings.Now = [] { return 46020.5; };
    settings.Limits.SyncPollMs = 1;
    station::TRudServer server(settings, window, dispatcher, withWares ? &wares : nullptr);
    station::ServeProvedConnection(server, std::make_unique<RequestBytes>(RequestFrames(data + 2, size - 2)),
                                   core::TLinkSeal(), wsid, station::kWkstStation, version);
    // What the requests posted for the main thread.
    dispatcher.ProcessPending();
    return 0;
}
