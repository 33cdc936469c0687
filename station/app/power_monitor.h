// The power monitor's shared block: the service (installed apart from this
// system) leaves its notices in a POSIX shared-memory segment of 816 bytes,
// three slots of 272:
//   0    state: 0 a notice waits, anything else relayed (free)
//   1    message name: length byte, up to 255 characters
//   257  3 bytes padding
//   260  message number (ours: written when still 0)
//   264  first parameter, 268 second parameter (little-endian 32 bits)
// The program takes each waiting notice, marks its slot relayed and hands it
// to the application object. Without the segment there are no notices and
// no errors.
//
// The segment is outside input: it is read only when it belongs to root or
// to the monitor's user and nobody else may write it, so another local user
// cannot fake a power alarm that shuts the station down.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace station {

inline constexpr std::size_t kMonitorBlockSize = 816;
inline constexpr std::size_t kMonitorSlotSize = 272;
inline constexpr const char* kMonitorSegmentName = "/NRPM_A686685356BC";

enum class TMonitorMessage : std::uint8_t { Power = 1, Key = 2, Temperature = 3 };
// Our numbers for the three names, written into slots that carry none.
inline constexpr std::uint32_t kMonitorMessageBase = 0xC0A0;

struct TMonitorNotice {
    TMonitorMessage message = TMonitorMessage::Power;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    bool operator==(const TMonitorNotice&) const = default;
};

// The message of a slot's name: "WM_NR_POWER_NOTIFY", "WM_NR_IBUTTON_NOTIFY",
// "WM_NR_TEMPERATURE_NOTIFY"; nullopt for any other.
std::optional<TMonitorMessage> MonitorMessageOf(const std::string& name);

// Takes the waiting notices of a block (in slot order), marking their slots
// relayed and filling in missing message numbers. A slot with an unknown
// name is marked relayed and dropped. A block of another size gives nothing
// and is left alone. Answers whether the block changed.
bool TakeMonitorNotices(std::span<std::uint8_t> block, std::vector<TMonitorNotice>& out);

// Whether a segment of this owner and mode may be trusted.
bool MonitorSegmentTrusted(uid_t owner, mode_t mode, uid_t monitorUid);

// The segment, mapped once; Poll every 200 ms.
// The monitor service's user: "nrpmon" when it exists, else root only.
uid_t MonitorServiceUid();

class TPowerMonitorBlock {
public:
    // monitorUid: the monitor service's user (root always counts). A folder
    // given: the block is the file of that name there (tests), else the
    // shared-memory segment.
    TPowerMonitorBlock(std::string name, uid_t monitorUid, std::string folder = {});
    ~TPowerMonitorBlock();
    TPowerMonitorBlock(const TPowerMonitorBlock&) = delete;
    TPowerMonitorBlock& operator=(const TPowerMonitorBlock&) = delete;

    // Opens the segment the first time; false (and quiet) without one or
    // when it is not trusted. The reason is kept for the log.
    bool Open();
    const std::string& Refusal() const { return refusal_; }
    // The waiting notices; none without the segment.
    std::vector<TMonitorNotice> Poll();

private:
    std::string name_;
    uid_t monitorUid_;
    std::string folder_;
    std::uint8_t* view_ = nullptr;
    bool tried_ = false;
    std::string refusal_;
};

}  // namespace station
