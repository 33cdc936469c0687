// Workstation discovery: a small UDP request/answer protocol on the
// station's network that finds the computer running a given station's
// main workstation and its name. The office relay asks it too, so its bytes
// stay as they are; only the addresses come from the settings.
//
// Packet (little-endian):
//
//   offset size field
//   0      1    version, 2 in requests; an answer repeats the request's
//   1      2    station number of the sender
//   3      2    WSID of the sender
//   5      1    kind: 1 presence, 2 presence and name, 3 accepted but not
//               answered; an answer carries the negated kind (FF, FE, FD)
//   6      4    sequence number, repeated in the answer
//   10     4    (request) the station wanted, 0 any
//   10     1    (answer to kind 2) name length n
//   11     n    (answer to kind 2) the computer's name, 1251
//
// Example: a kind-2 request of station 7, WSID 1, sequence 5 for any
// station is 02 07 00 01 00 02 05 00 00 00 00 00 00 00; the main
// workstation of station 7 on "POS" answers 02 07 00 00 00 FE 05 00 00 00
// 03 50 4F 53.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace core {

class TUDPChannel;

inline constexpr std::size_t kDiscoveryHeadBytes = 10;
inline constexpr std::uint8_t kDiscoveryVersion = 2;

struct TDiscoveryHead {
    std::uint8_t Version = kDiscoveryVersion;
    std::uint16_t Station = 0;
    std::uint16_t Wsid = 0;
    std::int8_t Kind = 0;
    std::uint32_t Sequence = 0;
};

std::string EncodeDiscoveryHead(const TDiscoveryHead& head);
// False for fewer than 10 bytes.
bool DecodeDiscoveryHead(std::string_view packet, TDiscoveryHead& head);
bool IsDiscoveryRequest(std::string_view packet);
bool IsDiscoveryAnswer(std::string_view packet);
bool IsDiscoveryAnswerTo(std::string_view answer, std::string_view request);
std::string EncodeDiscoveryRequest(const TDiscoveryHead& head, std::uint32_t wantedStation);
// The answer of a workstation to a request, or nothing when it does not
// answer it (not a request, kind 3, another station wanted). The name is
// 1251, cut to 255 bytes.
std::optional<std::string> DiscoveryReply(std::string_view request, std::uint16_t station, std::uint16_t wsid,
                                          std::string_view computerName);
// The name of a kind-2 answer; false when it runs past the packet's end.
bool DiscoveryAnswerName(std::string_view answer, std::string& name);

struct TDiscoverySettings {
    std::int32_t ServerPort = 39546;  // the answering side receives here
    std::int32_t ClientPort = 39547;  // the asking side receives here
    // Where answers and requests are broadcast.
    std::string BroadcastAddress = "255.255.255.255";
    std::uint16_t Station = 0;
    std::uint16_t Wsid = 0;
    std::string ComputerName;  // 1251
    // The answering side looks for a request this often while none waits;
    // waiting requests are answered one after another.
    std::int32_t PollMs = 250;
};

// The answering side on the main workstation: a thread that answers
// presence requests.
class TDiscoveryServer {
public:
    using Log = std::function<void(const std::string&)>;
    TDiscoveryServer(TDiscoverySettings settings, Log log = {});
    ~TDiscoveryServer();
    // Binds and starts; raises when the port cannot be had.
    void Start();
    void Stop();
    std::int32_t ReceivePort() const;

private:
    void Run();
    TDiscoverySettings settings_;
    Log log_;
    std::unique_ptr<TUDPChannel> channel_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The asking side: one channel, one exchange at a time.
class TDiscoveryClient {
public:
    explicit TDiscoveryClient(TDiscoverySettings settings);
    ~TDiscoveryClient();
    // Binds the receive port (up to 5 consecutive ones); returns it.
    std::int32_t Initialize();
    // Sends the request of this kind (the caller's bytes from offset 10
    // stay) until an answer to it comes or timeoutMs passes; the answer
    // replaces packet. An answer longer than answerLimit gives false and
    // length minus its length.
    bool SendReceive(std::int8_t kind, std::string& packet, std::int32_t& length, bool loopback,
                     const std::function<void()>& idle, std::int32_t timeoutMs, std::int32_t answerLimit);
    // The name of the computer running the station's main workstation.
    bool GetComputerNameByRudID(std::uint16_t station, std::string& name, std::int32_t timeoutMs = 3000);
    // The dotted address the last answer taken came from; "" before one.
    // A name needs a name service to be reached, the address does not.
    std::string LastAnswerAddress();

private:
    TDiscoverySettings settings_;
    std::unique_ptr<TUDPChannel> channel_;
    std::uint32_t sequence_ = 0;
    std::uint32_t answerAddress_ = 0;  // network byte order
    std::mutex lock_;
};

}  // namespace core
