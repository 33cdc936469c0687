// TCardFile: a byte stream over a run of fixed-size card blocks. Blocks are
// read lazily, at most once a file, and written back block by block on
// Flush, optionally read back and compared. The card layer derives from it
// and supplies the block transfers (a Mifare file reads and writes 16-byte
// card blocks through the reader).
//
// What a caller must know:
//  1. Bounds and mode errors are card errors raised before any block is
//     touched: reading a write-only file 25, reading past the end 5, writing
//     a read-only file 25, writing past the end 24, seeking outside
//     0..size 20 (the position stays), a block index outside the file 17.
//  2. In read-write mode a write first loads the blocks it overlaps, so the
//     untouched bytes of a partly written block are the card's own.
//  3. A failing block transfer passes its exception through. Blocks already
//     written keep their dirty bits, so a second Flush writes them again; a
//     read-back difference raises card error 16 with the dirty bits kept.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/stream.h"

namespace terminals {

class TCardFile : public rtl::TStream {
public:
    enum Mode : std::uint8_t { kReadWrite = 0, kReadOnly = 1, kWriteOnly = 2 };

    TCardFile(std::uint32_t blockSize, Mode mode, std::uint32_t blockCount);

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, rtl::SeekOrigin origin) override;
    std::int64_t Size() override { return FileSize(); }

    // Writes the dirty blocks in index order; true when any was written.
    bool Flush(bool verify);
    bool Modified() const;
    bool IsBlockDirty(std::uint32_t index) const;
    // Position = n * BlockSize; returns the block index of the new position.
    std::uint32_t SeekBlock(std::uint32_t n);
    // Moves forward to the next block boundary when inside a block.
    void AlignToBlock();
    void CheckBlockIndex(std::int64_t n) const;

    Mode FileMode() const { return mode_; }
    std::uint32_t BlockSize() const { return blockSize_; }
    std::uint32_t BlockCount() const { return blockCount_; }
    std::int64_t FileSize() const { return std::int64_t(blockSize_) * blockCount_; }

protected:
    virtual void ReadBlock(std::uint32_t index, std::uint8_t* buffer) = 0;
    virtual void WriteBlock(std::uint32_t index, const std::uint8_t* buffer) = 0;

private:
    void LoadRange(std::int64_t from, std::int64_t count);

    Mode mode_;
    std::uint32_t blockSize_;
    std::uint32_t blockCount_;
    std::vector<bool> loaded_;  // empty in write-only mode
    std::vector<bool> dirty_;   // empty in read-only mode
    std::int64_t position_ = 0;
    std::vector<std::uint8_t> buffer_;
};

// The 16-byte trailer block of a Mifare Classic sector: key A, the access
// bits of blocks 0..3 (each condition 0..7: bit 0 C1, bit 1 C2, bit 2 C3) in
// the standard inverted-and-plain layout, the user byte and key B. Keys are
// 48-bit values whose low byte is key byte 0.
void BuildSectorTrailer(std::uint8_t trailer[16], std::uint64_t keyA, std::uint64_t keyB, std::uint8_t block0,
                        std::uint8_t block1, std::uint8_t block2, std::uint8_t block3, std::uint8_t userByte);

}  // namespace terminals
