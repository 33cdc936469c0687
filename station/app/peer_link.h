// The four private messages between two copies of the workstation program
// on one computer (two installations, each with its own instance lock):
//   45006 select a pump in the other copy (first parameter its number),
//   45007 come to the front (second parameter the sender, 0 none),
//   45008 hand the foreground to the sender,
//   45009 identify: every copy answers with the same value.
// Each copy listens on a Unix-domain socket in the user's private runtime
// folder named after its instance lock ("nrpeer-" and a hash of the lock's
// name); a copy finds another by asking every other such socket to
// identify itself, giving up on one that does not answer in time. Only
// connections of our own user are served.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace station {

inline constexpr std::int32_t kMsgSelectPump = 45006;
inline constexpr std::int32_t kMsgComeToFront = 45007;
inline constexpr std::int32_t kMsgTakeForeground = 45008;
inline constexpr std::int32_t kMsgIdentify = 45009;
inline constexpr std::int32_t kPeerIdentification = 0x4E525446;

// The socket path of a lock name in the folder.
std::string PeerSocketPath(const std::string& folder, const std::string& lockName);

class TPeerLink {
public:
    // folder empty: the user's runtime folder.
    TPeerLink(std::string lockName, std::string folder = {});
    ~TPeerLink();
    TPeerLink(const TPeerLink&) = delete;
    TPeerLink& operator=(const TPeerLink&) = delete;

    // Starts listening; false when the socket cannot be made.
    bool Listen();
    const std::string& Path() const { return path_; }
    int ListenFd() const { return listen_; }

    // Serves the connections waiting now (main thread; never blocks longer
    // than the read limit per connection).
    void Poll();
    // Handlers of the messages (second parameter: the sender's path).
    std::function<void(std::int32_t pump)> onSelectPump;
    std::function<void(const std::string& sender)> onComeToFront;
    std::function<void(const std::string& sender)> onTakeForeground;

    // The first other copy that identifies itself within the limit; "" none.
    std::string FindPeer(std::int32_t limitMs = 2000) const;
    // Posts a message to a peer (no answer awaited); false when it cannot.
    bool Post(const std::string& peer, std::int32_t message, std::int32_t param) const;
    // Selects a pump in a second copy: find, then 45006.
    bool SelectPumpInPeer(std::int32_t pump) const;

private:
    std::vector<std::string> Candidates() const;

    std::string name_;
    std::string folder_;
    std::string path_;
    int listen_ = -1;
};

}  // namespace station
