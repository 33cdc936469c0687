// MIFARE Classic access through the Vimo terminal's built-in reader: the
// parameter objects that say which 16-byte blocks to read or write under
// which key slot, and the card-reader command group (0x38, always secured)
// that carries them: card keys, the card UID, waiting for a card, reading
// and writing blocks with their result polling.
//
// A request carries at most 4 blocks: sectors are taken whole, in order,
// as many as fit, so three sectors of three blocks take three requests.
//
// Sector descriptor word (little-endian): bits 0..3 key slot, 4..7 sector,
// 8..11 block mask. Block descriptor byte of a read result: bits 4..7
// sector, 0..3 block mask, followed by 16 bytes per block in the mask.
//
// What a reader must know before changing this:
//  1. ParseReadResult takes its bytes from the terminal: a descriptor that
//     promises more blocks than the answer holds is refused as bad answer
//     data, never read past the frame.
//     Only blocks asked for take data from it.
//  2. The parameter objects keep the state reached when a read or write
//     fails (blocks read stay done), so a caller can see how far it got.
//  3. Waiting for the reader goes by the connection's clock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "drivers/vimo/vimo_connection.h"

namespace vimo {

constexpr std::uint8_t kBlockIdle = 0;
constexpr std::uint8_t kBlockToRead = 1;
constexpr std::uint8_t kBlockToWrite = 2;
constexpr std::uint8_t kBlockDone = 3;

constexpr std::uint8_t kUidAny = 0;
constexpr std::uint8_t kUidSelect = 1;
constexpr std::uint8_t kUidConfirmed = 3;

// The reader's state in status byte 1.
constexpr std::uint8_t kReaderReading = 3;
constexpr std::uint8_t kReaderWriting = 6;

constexpr std::int32_t kReadWaitMs = 5000;
constexpr std::int32_t kWriteWaitMs = 500;
constexpr std::int32_t kBlocksPerRequest = 4;

class TVimoReadWriteBlockParams {
public:
    // A block outside 0..3 raises "Invalid mifare block number (%d)".
    explicit TVimoReadWriteBlockParams(std::int32_t block);

    std::int32_t Block() const { return block_; }
    std::uint8_t Mode = kBlockIdle;
    std::array<std::uint8_t, 16> Data{};

private:
    std::int32_t block_;
};

class TVimoReadWriteSectorParams {
public:
    TVimoReadWriteSectorParams(std::int32_t sector, std::int32_t keyNumber);

    std::int32_t Sector() const { return sector_; }
    std::int32_t KeyNumber() const { return keyNumber_; }
    // Outside 0..3: "Block number out of bounds (%d)".
    TVimoReadWriteBlockParams& GetBlock(std::int32_t index);
    const TVimoReadWriteBlockParams& GetBlock(std::int32_t index) const;
    std::int32_t GetBlockCount(std::uint8_t mode) const;
    // Bit j set for block j in the mode.
    std::uint8_t BlockMask(std::uint8_t mode) const;

private:
    std::int32_t sector_;
    std::int32_t keyNumber_;
    std::array<std::unique_ptr<TVimoReadWriteBlockParams>, 4> blocks_;
};

class TVimoReadWriteCardParams {
public:
    // The block of the sector entry with this sector and key slot (appended
    // when missing) in the mode, with the data when given.
    TVimoReadWriteBlockParams& SetBlockParams(std::int32_t keyNumber, std::int32_t sector, const std::uint8_t* data,
                                              std::uint8_t mode, std::int32_t block);
    // The block of the first entry with the sector; nullptr when none.
    // Raises for a sector outside 0..15 or a block outside 0..3.
    TVimoReadWriteBlockParams* FindBlock(std::int32_t sector, std::int32_t block);
    std::int32_t GetSectorCount() const { return static_cast<std::int32_t>(sectors_.size()); }
    // Outside the list: "Sector index out of bounds (%d)".
    TVimoReadWriteSectorParams& GetSector(std::int32_t index);
    std::int32_t GetBlockCount(std::uint8_t mode) const;
    void Clear();

    std::int32_t ResultCode = 0;
    std::int32_t ResultExtra = 0;
    std::uint8_t UidMode = kUidAny;
    std::uint32_t Uid = 0;

private:
    std::vector<std::unique_ptr<TVimoReadWriteSectorParams>> sectors_;
};

// Reads one GET_READ_RESULT answer into the parameters (result code and
// extra, blocks, the UID trailer when asked). Raises EVimoError type 0
// code 3 for blocks promised past the end of the answer.
void ParseReadResult(const TNirtFrameExt& answer, TVimoReadWriteCardParams& params, bool uidAsked);

// Indexes of the sectors of the next request: from `from` on, those with
// blocks in the mode, whole, at most 4 blocks together; `from` moves past
// them (and past the skipped ones).
std::vector<std::int32_t> NextSectorBatch(TVimoReadWriteCardParams& params, std::uint8_t mode, std::int32_t& from);

class TVimoMfCardConnection : public TVimoSubConnection {
public:
    using TVimoSubConnection::TVimoSubConnection;

    void StoreCardKey(std::uint8_t keyNumber, std::uint8_t keyType, std::uint64_t key);
    std::uint32_t ReadCardUID();
    std::uint32_t GetLastCardUID();
    void WaitCard(std::uint8_t mode);
    void BeginReadCard(TVimoReadWriteCardParams& params);
    void GetReadResult(TVimoReadWriteCardParams& params, const std::vector<std::int32_t>& sectorIndexes);
    void BeginWriteCard(TVimoReadWriteCardParams& params, const std::vector<std::int32_t>& sectorIndexes);
    void GetWriteResult(TVimoReadWriteCardParams& params, bool last);
    void ReadCard(TVimoReadWriteCardParams& params);
    void WriteCard(TVimoReadWriteCardParams& params);

private:
    TNirtFrameExt& NewCardRequest(std::uint8_t sub);
    std::uint8_t ReaderState();
};

class TVimoNrCardConnection;

class TMfVimoConnection : public TVimoConnection {
public:
    TMfVimoConnection();
    ~TMfVimoConnection() override;
    std::unique_ptr<TVimoMfCardConnection> MfCardConnection;
    std::unique_ptr<TVimoNrCardConnection> NrCardConnection;
};

}  // namespace vimo
