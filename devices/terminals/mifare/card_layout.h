// Where this system's card records live on a MIFARE Classic 1K card (16
// sectors of 4 blocks, block 3 of each the sector trailer). One table for
// every reader that lays cards out: the desktop readers' card interface
// and the card terminals' drivers read and write the same cards.
//
//   sector 0   block 0 manufacturer (UID), blocks 1..2 "NRC1" + common header
//   sector 1   client card header (3 blocks)
//   sector 2   access cards: security codes (3 blocks) / issuer code (1)
//   sector 3   volatile data, primary block 0, mirror block 1
//   sector 4   extended volatile data, primary 0, mirror 1
//   5..10      purse 0..5: header block 0, data block 1, mirror block 2
//   sector 11  bonus purse: header 0, data 1, mirror 2
//   sector 12  bonus payments, two copies, set up on first write
//
// A file descriptor is bits 0..7 block count, 8..15 first block, 16..23
// sector, bit 24 the sector is set up on first write.
#pragma once

#include <cstdint>

namespace terminals {

constexpr std::uint32_t FileDescriptor(std::uint8_t sector, std::uint8_t firstBlock, std::uint8_t blocks,
                                       bool setUp = false)
{
    return std::uint32_t(sector) << 16 | std::uint32_t(firstBlock) << 8 | blocks | (setUp ? 1u << 24 : 0u);
}
constexpr std::uint8_t FileDescriptorSectorNumber(std::uint32_t d) { return static_cast<std::uint8_t>(d >> 16); }
constexpr std::uint8_t FileDescriptorFirstBlockNumber(std::uint32_t d) { return static_cast<std::uint8_t>(d >> 8); }
constexpr std::uint8_t FileDescriptorBlockCount(std::uint32_t d) { return static_cast<std::uint8_t>(d); }
constexpr std::uint32_t PurseFileDescriptor(std::uint32_t index) { return (index << 16) + 0x50003; }

// The first four bytes of the card header file of a formatted card.
inline constexpr char kNrCardSignature[4] = {'N', 'R', 'C', '1'};
inline constexpr int kNrCardMaxPurses = 6;

inline constexpr std::uint32_t kCardUidFile = FileDescriptor(0, 0, 1);
inline constexpr std::uint32_t kCardHeaderFile = FileDescriptor(0, 1, 2);
inline constexpr std::uint32_t kCardClientHeaderFile = FileDescriptor(1, 0, 3);
inline constexpr std::uint32_t kCardAccessFile = FileDescriptor(2, 0, 3);
inline constexpr std::uint32_t kCardVolatileFile = FileDescriptor(3, 0, 2);
inline constexpr std::uint32_t kCardVolatileExFile = FileDescriptor(4, 0, 2);
inline constexpr std::uint32_t kCardBonusFile = FileDescriptor(11, 0, 3);
inline constexpr std::uint32_t kCardPaymentsFile = FileDescriptor(12, 0, 3, true);

enum class TNrCardRecordKind : std::uint8_t {
    ClientHeader,
    SecurityCodes,
    EmitentCode,
    VolatileData,
    VolatileDataEx,
    PurseHeader,
    PurseData,
    BonusHeader,
    BonusData,
};

// The blocks of one copy of a record.
struct TNrCardRecordPlace {
    std::uint8_t sector = 0;
    std::uint8_t firstBlock = 0;
    std::uint8_t blocks = 0;
    bool mirrored = false;
};

// The primary copy; purseIndex counts only for the purse records (0..5).
constexpr TNrCardRecordPlace NrCardRecordPlace(TNrCardRecordKind kind, int purseIndex = 0)
{
    const auto purseSector = static_cast<std::uint8_t>(
        FileDescriptorSectorNumber(PurseFileDescriptor(static_cast<std::uint32_t>(purseIndex))));
    switch (kind) {
        case TNrCardRecordKind::ClientHeader:
            return {1, 0, 3, false};
        case TNrCardRecordKind::SecurityCodes:
            return {2, 0, 3, false};
        case TNrCardRecordKind::EmitentCode:
            return {2, 0, 1, false};
        case TNrCardRecordKind::VolatileData:
            return {3, 0, 1, true};
        case TNrCardRecordKind::VolatileDataEx:
            return {4, 0, 1, true};
        case TNrCardRecordKind::PurseHeader:
            return {purseSector, 0, 1, false};
        case TNrCardRecordKind::PurseData:
            return {purseSector, 1, 1, true};
        case TNrCardRecordKind::BonusHeader:
            return {11, 0, 1, false};
        case TNrCardRecordKind::BonusData:
            return {11, 1, 1, true};
    }
    return {};
}

// The mirror copy: as many blocks right after the primary one.
constexpr TNrCardRecordPlace NrCardRecordMirrorPlace(TNrCardRecordKind kind, int purseIndex = 0)
{
    TNrCardRecordPlace p = NrCardRecordPlace(kind, purseIndex);
    p.firstBlock = static_cast<std::uint8_t>(p.firstBlock + p.blocks);
    return p;
}

}  // namespace terminals
