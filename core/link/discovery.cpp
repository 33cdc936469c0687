/*
 * Packs and reads the discovery packets and runs both ends of the exchange. The answering thread
 * takes one datagram at a time, has DiscoveryReply build the answer from it and sends that to the
 * broadcast address. The asking side repeats one unchanged request and drops whatever does not
 * match its kind and sequence, because broadcasts bring foreign packets too. Initialize must come
 * before SendReceive, which gives false without a channel. On the asking side one mutex covers the
 * channel, the sequence and the last address, so exchanges run one after another.
 */
#include "core/link/discovery.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstring>

#include "core/channels/udp_channel.h"
#include "core/link/nw_link_comm.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace core {

namespace {

constexpr std::int32_t kMaxDatagram = 8192;

std::uint32_t AddressOf(const std::string& text)
{
    in_addr a{};
    if (::inet_pton(AF_INET, text.c_str(), &a) != 1) throw rtl::Exception("Неверный адрес рассылки: " + text);
    // Stays in network byte order, the form in which sendto gets it and answerAddress_ is kept.
    return a.s_addr;
}

void Nap(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

std::string EncodeDiscoveryHead(const TDiscoveryHead& head)
{
    std::string out(kDiscoveryHeadBytes, '\0');
    out[0] = static_cast<char>(head.Version);
    rtl::PutU16LE(out.data() + 1, head.Station);
    rtl::PutU16LE(out.data() + 3, head.Wsid);
    out[5] = static_cast<char>(head.Kind);
    rtl::PutU32LE(out.data() + 6, head.Sequence);
    return out;
}

bool DecodeDiscoveryHead(std::string_view packet, TDiscoveryHead& head)
{
    if (packet.size() < kDiscoveryHeadBytes) return false;
    head.Version = static_cast<std::uint8_t>(packet[0]);
    head.Station = rtl::GetU16LE(packet.data() + 1);
    head.Wsid = rtl::GetU16LE(packet.data() + 3);
    // Signed on purpose: the byte FE must read as -2, or no packet would pass as an answer.
    head.Kind = static_cast<std::int8_t>(packet[5]);
    head.Sequence = rtl::GetU32LE(packet.data() + 6);
    return true;
}

bool IsDiscoveryRequest(std::string_view packet)
{
    TDiscoveryHead h;
    return DecodeDiscoveryHead(packet, h) && h.Kind >= 1 && h.Kind <= 3;
}

bool IsDiscoveryAnswer(std::string_view packet)
{
    TDiscoveryHead h;
    return DecodeDiscoveryHead(packet, h) && h.Kind >= -3 && h.Kind <= -1;
}

bool IsDiscoveryAnswerTo(std::string_view answer, std::string_view request)
{
    TDiscoveryHead a, r;
    // A request of kind 2 and sequence 5 is matched only by kind -2 and sequence 5, so a late
    // answer to an earlier request is dropped.
    return IsDiscoveryAnswer(answer) && IsDiscoveryRequest(request) && DecodeDiscoveryHead(answer, a) &&
           DecodeDiscoveryHead(request, r) && a.Kind == -r.Kind && a.Sequence == r.Sequence;
}

std::string EncodeDiscoveryRequest(const TDiscoveryHead& head, std::uint32_t wantedStation)
{
    std::string out = EncodeDiscoveryHead(head);
    out.resize(kDiscoveryHeadBytes + 4);
    rtl::PutU32LE(out.data() + kDiscoveryHeadBytes, wantedStation);
    return out;
}

std::optional<std::string> DiscoveryReply(std::string_view request, std::uint16_t station, std::uint16_t wsid,
                                          std::string_view computerName)
{
    TDiscoveryHead r;
    if (!IsDiscoveryRequest(request) || !DecodeDiscoveryHead(request, r)) return std::nullopt;
    if (r.Kind != 1 && r.Kind != 2) return std::nullopt;
    // A request of the bare 10-byte head names no station and counts as 0, any.
    const std::uint32_t wanted =
        request.size() >= kDiscoveryHeadBytes + 4 ? rtl::GetU32LE(request.data() + kDiscoveryHeadBytes) : 0;
    // Compared in 32 bits: a wanted 65543 matches no station instead of being cut down to 7.
    if (wanted != 0 && wanted != station) return std::nullopt;
    TDiscoveryHead a;
    a.Version = r.Version;
    a.Station = station;
    a.Wsid = wsid;
    a.Kind = static_cast<std::int8_t>(-r.Kind);
    a.Sequence = r.Sequence;
    std::string out = EncodeDiscoveryHead(a);
    if (r.Kind == 2) {
        // The length goes into one byte, so a longer name is cut to what that byte can say.
        const std::string_view name = computerName.substr(0, 255);
        out.push_back(static_cast<char>(name.size()));
        out.append(name);
    }
    return out;
}

bool DiscoveryAnswerName(std::string_view answer, std::string& name)
{
    if (answer.size() < kDiscoveryHeadBytes + 1) return false;
    const std::size_t n = static_cast<std::uint8_t>(answer[kDiscoveryHeadBytes]);
    // The check above guarantees at least 11 bytes, so the subtraction cannot wrap. A 14-byte
    // answer leaves 3 bytes for the name: n = 3 passes, n = 4 is refused and name stays as it was.
    if (answer.size() - kDiscoveryHeadBytes - 1 < n) return false;
    name.assign(answer.substr(kDiscoveryHeadBytes + 1, n));
    return true;
}

// ---- answering side ----

TDiscoveryServer::TDiscoveryServer(TDiscoverySettings settings, Log log)
    : settings_(std::move(settings)), log_(std::move(log))
{
}

TDiscoveryServer::~TDiscoveryServer() { Stop(); }

void TDiscoveryServer::Start()
{
    // The two sides pass the ports in opposite order: each sends to the port on which the other
    // receives.
    channel_ = std::make_unique<TUDPChannel>(settings_.ClientPort, settings_.ServerPort, 1);
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void TDiscoveryServer::Stop()
{
    stop_ = true;
    // The thread uses channel_ without a lock, so it must have ended before the channel is
    // destroyed. Stop may be called again, or without Start: there is then nothing to join.
    if (thread_.joinable()) thread_.join();
    channel_.reset();
}

std::int32_t TDiscoveryServer::ReceivePort() const { return channel_ ? channel_->BoundReceivePort() : -1; }

void TDiscoveryServer::Run()
{
    const std::uint32_t target = AddressOf(settings_.BroadcastAddress);
    std::string buffer(kMaxDatagram, '\0');
    while (!stop_) {
        try {
            const std::int32_t n = channel_->Receive(buffer.data(), kMaxDatagram);
            if (n > 0) {
                const std::string_view packet(buffer.data(), static_cast<std::size_t>(n));
                if (log_) log_("incoming message");
                if (const auto reply = DiscoveryReply(packet, settings_.Station, settings_.Wsid, settings_.ComputerName))
                    channel_->sendto(target, reply->data(), static_cast<std::int32_t>(reply->size()));
                // Skips the nap, so that a queue of requests is worked off without a pause between
                // them.
                continue;
            }
        } catch (const std::exception& e) {
            // A network error is logged and the loop goes on after the nap, so one failed receive
            // or send does not end the answering.
            if (log_) log_(std::string("Ошибка сети: ") + e.what());
        }
        Nap(settings_.PollMs);
    }
}

// ---- asking side ----

TDiscoveryClient::TDiscoveryClient(TDiscoverySettings settings) : settings_(std::move(settings)) {}
TDiscoveryClient::~TDiscoveryClient() = default;

std::int32_t TDiscoveryClient::Initialize()
{
    std::lock_guard<std::mutex> g(lock_);
    // Later calls keep the channel and its running sequence; GetComputerNameByRudID relies on this
    // and calls Initialize each time.
    if (!channel_) {
        channel_ = std::make_unique<TUDPChannel>(settings_.ServerPort, settings_.ClientPort, 5);
        sequence_ = 0;
    }
    return channel_->BoundReceivePort();
}

bool TDiscoveryClient::SendReceive(std::int8_t kind, std::string& packet, std::int32_t& length, bool loopback,
                                   const std::function<void()>& idle, std::int32_t timeoutMs, std::int32_t answerLimit)
{
    std::lock_guard<std::mutex> g(lock_);
    if (!channel_) return false;
    TDiscoveryHead head;
    head.Station = settings_.Station;
    head.Wsid = settings_.Wsid;
    head.Kind = kind;
    // One number for the whole exchange: the repeats carry it too, so an answer to any of them is
    // accepted.
    head.Sequence = ++sequence_;
    if (packet.size() < kDiscoveryHeadBytes) packet.resize(kDiscoveryHeadBytes, '\0');
    packet.replace(0, kDiscoveryHeadBytes, EncodeDiscoveryHead(head));
    // A copy, because packet is overwritten by the answer while request is still what gets sent
    // and compared.
    const std::string request = packet;
    const std::uint32_t target = AddressOf(loopback ? std::string("127.0.0.1") : settings_.BroadcastAddress);
    const std::int64_t deadline = LinkNowMs() + timeoutMs;
    std::int64_t lastSend = 0;
    bool first = true;
    std::string buffer(kMaxDatagram, '\0');
    for (;;) {
        // Sent at once, then again when more than 100 ms have passed, since a datagram may get
        // lost.
        if (first || LinkNowMs() - lastSend > 100) {
            channel_->sendto(target, request.data(), static_cast<std::int32_t>(request.size()));
            lastSend = LinkNowMs();
            first = false;
        }
        const std::int32_t n = channel_->Receive(buffer.data(), kMaxDatagram - 1);
        if (n > 0) {
            const std::string_view answer(buffer.data(), static_cast<std::size_t>(n));
            if (IsDiscoveryAnswerTo(answer, request)) {
                // With a limit of 2048, an answer of 3000 bytes gives false and length -3000;
                // packet still holds the request.
                if (n > answerLimit) {
                    length = -n;
                    return false;
                }
                packet.assign(answer);
                length = n;
                answerAddress_ = channel_->LastSenderAddress();
                return true;
            }
        }
        // Without a timeout there is one send and one look for an answer, with no waiting.
        if (timeoutMs <= 0) return false;
        if (LinkNowMs() >= deadline) return false;
        if (idle) idle();
        // Only when nothing came: after a foreign packet the next one is read at once, yet the
        // deadline is still checked in between.
        if (n <= 0) Nap(20);
    }
}

bool TDiscoveryClient::GetComputerNameByRudID(std::uint16_t station, std::string& name, std::int32_t timeoutMs)
{
    Initialize();
    std::string packet = EncodeDiscoveryRequest({}, station);
    std::int32_t length = static_cast<std::int32_t>(packet.size());
    if (!SendReceive(2, packet, length, false, {}, timeoutMs, 2048)) return false;
    TDiscoveryHead head;
    // The result needs no check: SendReceive accepts only answers that hold a whole head.
    DecodeDiscoveryHead(packet, head);
    return head.Station == station && DiscoveryAnswerName(packet, name);
}

std::string TDiscoveryClient::LastAnswerAddress()
{
    std::lock_guard<std::mutex> g(lock_);
    // 0 means that no answer has been taken yet.
    if (answerAddress_ == 0) return {};
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = answerAddress_;
    return ::inet_ntop(AF_INET, &a, text, sizeof text) ? std::string(text) : std::string();
}

}  // namespace core
