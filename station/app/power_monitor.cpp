/*
 * Collects notices from a shared memory block that the monitor service fills. The first Poll
 * opens, checks and maps the block. Each Poll copies it, lets TakeMonitorNotices gather the fresh
 * slots from the copy and mark them, then writes number and state back to the shared block. A
 * first byte of 0 means a fresh slot and 1 a taken one, so a notice is not reported again until
 * that byte returns to 0.
 */
#include "station/app/power_monitor.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace station {

// Without the service account the result is 0, root, and MonitorSegmentTrusted then accepts a
// block of root's only.
uid_t MonitorServiceUid()
{
    if (const passwd* pw = getpwnam("nrpmon"))
        return pw->pw_uid;
    return 0;
}

namespace {

// Slot layout: the state at byte 0, the name's length at 1, its characters from 2, then three
// 32-bit numbers. The longest name ends at byte 256, before the first number at 260.
constexpr std::size_t kNameOffset = 1;
constexpr std::size_t kNumberOffset = 260;
constexpr std::size_t kFirstOffset = 264;
constexpr std::size_t kSecondOffset = 268;

// Built byte by byte, lowest first, so neither alignment nor the machine's byte order matters: 01
// 02 00 00 reads as 513. Each byte is widened before the shift to keep the top one out of the sign
// bit of an int.
std::uint32_t Get32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void Put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

std::optional<TMonitorMessage> MonitorMessageOf(const std::string& name)
{
    if (name == "WM_NR_POWER_NOTIFY")
        return TMonitorMessage::Power;
    if (name == "WM_NR_IBUTTON_NOTIFY")
        return TMonitorMessage::Key;
    if (name == "WM_NR_TEMPERATURE_NOTIFY")
        return TMonitorMessage::Temperature;
    return std::nullopt;
}

bool TakeMonitorNotices(std::span<std::uint8_t> block, std::vector<TMonitorNotice>& out)
{
    // The exact size is required because the slot offsets below are not checked again.
    if (block.size() != kMonitorBlockSize)
        return false;
    bool changed = false;
    for (std::size_t i = 0; i < kMonitorBlockSize / kMonitorSlotSize; ++i) {
        std::uint8_t* slot = block.data() + i * kMonitorSlotSize;
        if (slot[0] != 0)
            continue;
        // Marked before the name is looked up, so a slot with an unknown name is also used up and
        // not examined on every poll.
        slot[0] = 1;
        changed = true;
        // The length byte can name at most the 255 characters that follow it.
        const std::size_t length = slot[kNameOffset];
        const std::string name(reinterpret_cast<const char*>(slot + kNameOffset + 1), length);
        const auto message = MonitorMessageOf(name);
        if (!message)
            continue;
        // A number already in the slot is kept; only a zero is replaced, by the base plus the
        // message's enum value.
        if (Get32(slot + kNumberOffset) == 0)
            Put32(slot + kNumberOffset, kMonitorMessageBase + static_cast<std::uint32_t>(*message));
        out.push_back({*message, Get32(slot + kFirstOffset), Get32(slot + kSecondOffset)});
    }
    return changed;
}

// The owner must be root or the monitor, and neither group nor others may write: mode 0644 passes,
// 0664 does not.
bool MonitorSegmentTrusted(uid_t owner, mode_t mode, uid_t monitorUid)
{
    return (owner == 0 || owner == monitorUid) && (mode & (S_IWGRP | S_IWOTH)) == 0;
}

TPowerMonitorBlock::TPowerMonitorBlock(std::string name, uid_t monitorUid, std::string folder)
    : name_(std::move(name)), monitorUid_(monitorUid), folder_(std::move(folder))
{
}

TPowerMonitorBlock::~TPowerMonitorBlock()
{
    if (view_)
        munmap(view_, kMonitorBlockSize);
}

bool TPowerMonitorBlock::Open()
{
    // The first call decides. A failure is remembered with its text in refusal_, and another
    // attempt takes a new object.
    if (tried_)
        return view_ != nullptr;
    tried_ = true;
    // Neither call creates anything: the block has to exist already. O_NOFOLLOW refuses a symbolic
    // link in its place. A non-empty folder selects an ordinary file instead of shared memory.
    const int fd = folder_.empty() ? shm_open(name_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0)
                                   : open((folder_ + name_).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        refusal_ = "нет блока монитора питания";
        return false;
    }
    struct stat st {};
    // fstat looks at the opened descriptor, so the checks apply to the same object that is mapped
    // below. The size matters because touching mapped pages beyond the end of the file would kill
    // the process with SIGBUS.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(kMonitorBlockSize) ||
        !MonitorSegmentTrusted(st.st_uid, st.st_mode, monitorUid_)) {
        refusal_ = "блок монитора питания не принадлежит монитору или доступен для записи другим";
        close(fd);
        return false;
    }
    void* p = mmap(nullptr, kMonitorBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping outlives the descriptor; the destructor unmaps it.
    close(fd);
    if (p == MAP_FAILED) {
        refusal_ = "блок монитора питания не отображается в память";
        return false;
    }
    view_ = static_cast<std::uint8_t*>(p);
    return true;
}

std::vector<TMonitorNotice> TPowerMonitorBlock::Poll()
{
    std::vector<TMonitorNotice> out;
    if (!Open())
        return out;
    // Work on a copy: the service writes the block at any time.
    std::array<std::uint8_t, kMonitorBlockSize> copy;
    std::memcpy(copy.data(), view_, kMonitorBlockSize);
    std::vector<TMonitorNotice> taken;
    if (!TakeMonitorNotices(copy, taken))
        return out;
    // Only the slots we took change: state and number.
    for (std::size_t i = 0; i < kMonitorBlockSize / kMonitorSlotSize; ++i) {
        const std::size_t at = i * kMonitorSlotSize;
        if (view_[at] == 0 && copy[at] != 0) {
            std::memcpy(view_ + at + kNumberOffset, copy.data() + at + kNumberOffset, 4);
            view_[at] = copy[at];
        }
    }
    return taken;
}

}  // namespace station
