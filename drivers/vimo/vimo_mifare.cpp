// MIFARE access through the Vimo terminal (see the header).
#include "drivers/vimo/vimo_mifare.h"

#include <cstring>

#include "core/base/system/crash_trace.h"
#include "drivers/vimo/vimo_nr_card.h"
#include "platform/rtl/format.h"

namespace vimo {

namespace {

[[noreturn]] void RangeError(const char* format, std::int32_t value)
{
    core::Raise(rtl::Exception(rtl::Format(format, {value})));
}

void CheckSector(std::int32_t sector)
{
    if (sector < 0 || sector > 15) RangeError("Invalid mifare sector number (%d)", sector);
}

void CheckBlock(std::int32_t block)
{
    if (block < 0 || block > 3) RangeError("Invalid mifare block number (%d)", block);
}

std::uint16_t SectorDescriptor(const TVimoReadWriteSectorParams& s, std::uint8_t mode)
{
    return static_cast<std::uint16_t>((s.KeyNumber() & 0x0F) | ((s.Sector() & 0x0F) << 4) | (s.BlockMask(mode) << 8));
}

void SetUid(TNirtFrameExt& f, std::int32_t pos, std::uint32_t uid)
{
    for (std::int32_t i = 0; i < 4; ++i) f.SetDataByte(pos + i, static_cast<std::uint8_t>(uid >> (8 * (3 - i))));
}

}  // namespace

TVimoReadWriteBlockParams::TVimoReadWriteBlockParams(std::int32_t block) : block_(block) { CheckBlock(block); }

TVimoReadWriteSectorParams::TVimoReadWriteSectorParams(std::int32_t sector, std::int32_t keyNumber)
    : sector_(sector), keyNumber_(keyNumber)
{
    CheckSector(sector);
    for (std::int32_t i = 0; i < 4; ++i)
        blocks_[static_cast<std::size_t>(i)] = std::make_unique<TVimoReadWriteBlockParams>(i);
}

TVimoReadWriteBlockParams& TVimoReadWriteSectorParams::GetBlock(std::int32_t index)
{
    if (index < 0 || index > 3) RangeError("Block number out of bounds (%d)", index);
    return *blocks_[static_cast<std::size_t>(index)];
}

const TVimoReadWriteBlockParams& TVimoReadWriteSectorParams::GetBlock(std::int32_t index) const
{
    return const_cast<TVimoReadWriteSectorParams*>(this)->GetBlock(index);
}

std::int32_t TVimoReadWriteSectorParams::GetBlockCount(std::uint8_t mode) const
{
    std::int32_t n = 0;
    for (const auto& b : blocks_) n += b->Mode == mode ? 1 : 0;
    return n;
}

std::uint8_t TVimoReadWriteSectorParams::BlockMask(std::uint8_t mode) const
{
    std::uint8_t mask = 0;
    for (std::int32_t i = 0; i < 4; ++i)
        if (blocks_[static_cast<std::size_t>(i)]->Mode == mode) mask = static_cast<std::uint8_t>(mask | (1u << i));
    return mask;
}

TVimoReadWriteBlockParams& TVimoReadWriteCardParams::SetBlockParams(std::int32_t keyNumber, std::int32_t sector,
                                                                    const std::uint8_t* data, std::uint8_t mode,
                                                                    std::int32_t block)
{
    CheckSector(sector);
    CheckBlock(block);
    TVimoReadWriteSectorParams* entry = nullptr;
    for (auto& s : sectors_)
        if (s->Sector() == sector && s->KeyNumber() == keyNumber) entry = s.get();
    if (!entry) {
        sectors_.push_back(std::make_unique<TVimoReadWriteSectorParams>(sector, keyNumber));
        entry = sectors_.back().get();
    }
    TVimoReadWriteBlockParams& b = entry->GetBlock(block);
    b.Mode = mode;
    if (data) std::memcpy(b.Data.data(), data, b.Data.size());
    return b;
}

TVimoReadWriteBlockParams* TVimoReadWriteCardParams::FindBlock(std::int32_t sector, std::int32_t block)
{
    CheckSector(sector);
    CheckBlock(block);
    for (auto& s : sectors_)
        if (s->Sector() == sector) return &s->GetBlock(block);
    return nullptr;
}

TVimoReadWriteSectorParams& TVimoReadWriteCardParams::GetSector(std::int32_t index)
{
    if (index < 0 || index >= GetSectorCount()) RangeError("Sector index out of bounds (%d)", index);
    return *sectors_[static_cast<std::size_t>(index)];
}

std::int32_t TVimoReadWriteCardParams::GetBlockCount(std::uint8_t mode) const
{
    std::int32_t n = 0;
    for (const auto& s : sectors_) n += s->GetBlockCount(mode);
    return n;
}

void TVimoReadWriteCardParams::Clear()
{
    ResultCode = 0;
    ResultExtra = 0;
    UidMode = kUidAny;
    sectors_.clear();
}

void ParseReadResult(const TNirtFrameExt& answer, TVimoReadWriteCardParams& params, bool uidAsked)
{
    const std::int32_t length = answer.GetDataLength();
    params.ResultCode = length > 1 ? answer.GetDataByte(1) : 0;
    params.ResultExtra = length > 2 ? answer.GetDataByte(2) : 0;
    if (params.ResultCode != 0) return;
    if (length <= 5) {
        params.ResultCode = -1;
        return;
    }
    std::int32_t pos = 3;
    while (length - pos > 4) {
        const std::uint8_t descriptor = answer.GetDataByte(pos++);
        const std::int32_t sector = descriptor >> 4;
        for (std::int32_t block = 0; block < 4; ++block) {
            if ((descriptor & (1u << block)) == 0) continue;
            if (length - pos < 16) core::Raise(EVimoError(kVimoErrProtocol, kVimoBadAnswerData));
            // Only a block asked for takes data: a block the terminal sends
            // unasked must not overwrite one waiting to be written.
            TVimoReadWriteBlockParams* b = params.FindBlock(sector, block);
            if (b && b->Mode == kBlockToRead) {
                std::memcpy(b->Data.data(), answer.GetDataBytePtr(pos), 16);
                b->Mode = kBlockDone;
            }
            pos += 16;
        }
    }
    if (uidAsked && length - pos == 4) {
        std::uint32_t uid = 0;
        for (std::int32_t i = 0; i < 4; ++i) uid = (uid << 8) | answer.GetDataByte(pos + i);
        params.UidMode = kUidConfirmed;
        params.Uid = uid;
    }
}

std::vector<std::int32_t> NextSectorBatch(TVimoReadWriteCardParams& params, std::uint8_t mode, std::int32_t& from)
{
    std::vector<std::int32_t> batch;
    std::int32_t blocks = 0;
    while (from < params.GetSectorCount()) {
        const std::int32_t n = params.GetSector(from).GetBlockCount(mode);
        if (n == 0) {
            ++from;
            continue;
        }
        if (!batch.empty() && blocks + n > kBlocksPerRequest) break;
        batch.push_back(from++);
        blocks += n;
    }
    return batch;
}

TNirtFrameExt& TVimoMfCardConnection::NewCardRequest(std::uint8_t sub)
{
    TNirtFrameExt& r = connection_.NewRequest(kCmdCardReader);
    r.SetDataLength(1);
    r.SetDataByte(0, sub);
    return r;
}

std::uint8_t TVimoMfCardConnection::ReaderState()
{
    const TNirtFrameExt& a = Answer();
    return a.GetCommand() == kAnsStatus && a.GetDataLength() > 1 ? a.GetDataByte(1) : 0xFF;
}

void TVimoMfCardConnection::StoreCardKey(std::uint8_t keyNumber, std::uint8_t keyType, std::uint64_t key)
{
    TNirtFrameExt& r = NewCardRequest(kCrSetCardKey);
    r.SetDataLength(9);
    r.SetDataByte(1, keyNumber);
    r.SetDataByte(2, keyType);
    for (std::int32_t i = 0; i < 6; ++i) r.SetDataByte(3 + i, static_cast<std::uint8_t>(key >> (8 * i)));
    DoRequest();
}

std::uint32_t TVimoMfCardConnection::ReadCardUID()
{
    NewCardRequest(kCrGetCardUid);
    DoRequest();
    return GetLastCardUID();
}

std::uint32_t TVimoMfCardConnection::GetLastCardUID()
{
    const TNirtFrameExt& a = Answer();
    if (a.GetCommand() != kAnsCardReader || a.GetDataLength() < 5 || a.GetDataByte(0) != (kCrGetCardUid | 0x80))
        return 0;
    std::uint32_t uid = 0;
    for (std::int32_t i = 1; i <= 4; ++i) uid = (uid << 8) | a.GetDataByte(i);
    return uid;
}

void TVimoMfCardConnection::WaitCard(std::uint8_t mode)
{
    TNirtFrameExt& r = NewCardRequest(kCrWaitCard);
    r.SetDataLength(2);
    r.SetDataByte(1, mode);
    DoRequest();
}

void TVimoMfCardConnection::BeginReadCard(TVimoReadWriteCardParams& params)
{
    TNirtFrameExt& r = NewCardRequest(kCrReadCard);
    r.SetDataLength(5);
    SetUid(r, 1, params.UidMode == kUidSelect ? params.Uid : 0);
    std::int32_t length = 5;
    for (std::int32_t i = 0; i < params.GetSectorCount(); ++i) {
        const TVimoReadWriteSectorParams& s = params.GetSector(i);
        if (s.GetBlockCount(kBlockToRead) == 0) continue;
        r.SetDataLength(length + 2);
        r.SetDataWord(length, SectorDescriptor(s, kBlockToRead));
        length += 2;
    }
    DoRequest();
}

void TVimoMfCardConnection::GetReadResult(TVimoReadWriteCardParams& params,
                                          const std::vector<std::int32_t>& sectorIndexes)
{
    TNirtFrameExt& r = NewCardRequest(kCrGetReadResult);
    const bool uidAsked = params.UidMode == kUidSelect;
    r.SetDataLength(2 + static_cast<std::int32_t>(sectorIndexes.size()));
    r.SetDataByte(1, uidAsked ? 1 : 0);
    std::int32_t pos = 2;
    for (std::int32_t index : sectorIndexes)
        r.SetDataByte(pos++, static_cast<std::uint8_t>(params.GetSector(index).Sector()));
    DoRequest();
    if (Answer().GetCommand() == kAnsCardReader) ParseReadResult(Answer(), params, uidAsked);
}

void TVimoMfCardConnection::BeginWriteCard(TVimoReadWriteCardParams& params,
                                           const std::vector<std::int32_t>& sectorIndexes)
{
    TNirtFrameExt& r = NewCardRequest(kCrWriteCard);
    r.SetDataLength(5);
    SetUid(r, 1, params.UidMode == kUidSelect ? params.Uid : 0);
    std::int32_t length = 5;
    for (std::int32_t index : sectorIndexes) {
        const TVimoReadWriteSectorParams& s = params.GetSector(index);
        r.SetDataLength(length + 2);
        r.SetDataWord(length, SectorDescriptor(s, kBlockToWrite));
        length += 2;
        for (std::int32_t block = 0; block < 4; ++block) {
            const TVimoReadWriteBlockParams& b = s.GetBlock(block);
            if (b.Mode != kBlockToWrite) continue;
            r.SetDataLength(length + 16);
            r.SetDataArray(length, 16, b.Data.data());
            length += 16;
        }
    }
    DoRequest();
}

void TVimoMfCardConnection::GetWriteResult(TVimoReadWriteCardParams& params, bool last)
{
    NewCardRequest(kCrGetWriteResult);
    DoRequest();
    const TNirtFrameExt& a = Answer();
    if (a.GetCommand() == kAnsCardReader && a.GetDataLength() >= 3) {
        params.ResultCode = a.GetDataByte(1);
        params.ResultExtra = a.GetDataByte(2);
    }
    if (last && params.ResultCode == 0)
        for (std::int32_t i = 0; i < params.GetSectorCount(); ++i)
            for (std::int32_t block = 0; block < 4; ++block) {
                TVimoReadWriteBlockParams& b = params.GetSector(i).GetBlock(block);
                if (b.Mode == kBlockToWrite) b.Mode = kBlockDone;
            }
}

void TVimoMfCardConnection::ReadCard(TVimoReadWriteCardParams& params)
{
    if (params.GetBlockCount(kBlockToRead) == 0)
        core::Raise(EVimoError(kVimoErrProtocol, kVimoBadParameter, 0, "Не задано ни одного блока для чтения"));
    BeginReadCard(params);
    const std::int64_t deadline = connection_.Clock() + kReadWaitMs;
    while (ReaderState() == kReaderReading) {
        if (connection_.Clock() > deadline) core::Raise(EVimoError(kVimoErrCardRead, 4));
        connection_.NewRequest(kCmdGetExStatus);
        DoRequest();
    }
    std::int32_t from = 0;
    for (;;) {
        const std::vector<std::int32_t> batch = NextSectorBatch(params, kBlockToRead, from);
        if (batch.empty()) break;
        GetReadResult(params, batch);
    }
    connection_.NewRequest(kCmdGetExStatus);
    DoRequest();
    if (params.ResultCode > 0) core::Raise(EVimoError(kVimoErrCard, params.ResultCode, params.ResultExtra));
    if (params.ResultCode < 0) core::Raise(EVimoError(kVimoErrCardRead, 1));
    if (params.GetBlockCount(kBlockToRead) > 0) core::Raise(EVimoError(kVimoErrCardRead, 3));
}

void TVimoMfCardConnection::WriteCard(TVimoReadWriteCardParams& params)
{
    if (params.GetBlockCount(kBlockToWrite) == 0)
        core::Raise(EVimoError(kVimoErrProtocol, kVimoBadParameter, 0, "Не задано ни одного блока для записи"));
    std::int32_t from = 0;
    std::vector<std::int32_t> batch = NextSectorBatch(params, kBlockToWrite, from);
    while (!batch.empty()) {
        std::int32_t peek = from;
        const bool last = NextSectorBatch(params, kBlockToWrite, peek).empty();
        BeginWriteCard(params, batch);
        const std::int64_t deadline = connection_.Clock() + kWriteWaitMs;
        while (ReaderState() == kReaderWriting && connection_.Clock() <= deadline) {
            connection_.NewRequest(kCmdGetExStatus);
            DoRequest();
        }
        GetWriteResult(params, last);
        connection_.NewRequest(kCmdGetExStatus);
        DoRequest();
        if (params.ResultCode > 0) core::Raise(EVimoError(kVimoErrCard, params.ResultCode, params.ResultExtra));
        batch = NextSectorBatch(params, kBlockToWrite, from);
    }
}

TMfVimoConnection::TMfVimoConnection()
    : MfCardConnection(std::make_unique<TVimoMfCardConnection>(*this)),
      NrCardConnection(std::make_unique<TVimoNrCardConnection>(*this))
{
}

TMfVimoConnection::~TMfVimoConnection() = default;

}  // namespace vimo
