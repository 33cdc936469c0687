// The block-backed card stream and the sector trailer builder.
#include "devices/terminals/mifare/card_file.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "devices/terminals/shared/card_records.h"

namespace terminals {

TCardFile::TCardFile(std::uint32_t blockSize, Mode mode, std::uint32_t blockCount)
    : mode_(mode), blockSize_(blockSize == 0 ? 1 : blockSize), blockCount_(blockCount)
{
    if (mode_ != kWriteOnly) loaded_.assign(blockCount_, false);
    if (mode_ != kReadOnly) dirty_.assign(blockCount_, false);
    buffer_.assign(std::size_t(blockSize_) * blockCount_, 0);
}

void TCardFile::LoadRange(std::int64_t from, std::int64_t count)
{
    const auto first = static_cast<std::uint32_t>(from / blockSize_);
    const auto last = static_cast<std::uint32_t>((from + count - 1) / blockSize_);
    for (std::uint32_t b = first; b <= last; ++b) {
        if (loaded_[b]) continue;
        ReadBlock(b, buffer_.data() + std::size_t(b) * blockSize_);
        loaded_[b] = true;
    }
}

std::int64_t TCardFile::Read(void* buffer, std::int64_t count)
{
    if (mode_ == kWriteOnly)
        ECardError::Signal(kCardErrBadFileAccess, "Попытка чтения из файла открытого только для записи");
    // Reading past the end means the record lengths on the card are bad, so
    // it is reported as damaged data (5), which callers treat as corruption.
    if (count < 0 || position_ + count > FileSize()) ECardError::Signal(kCardErrBadVersion);
    if (count == 0) return 0;
    LoadRange(position_, count);
    std::memcpy(buffer, buffer_.data() + position_, static_cast<std::size_t>(count));
    position_ += count;
    return count;
}

std::int64_t TCardFile::Write(const void* buffer, std::int64_t count)
{
    if (mode_ == kReadOnly)
        ECardError::Signal(kCardErrBadFileAccess, "Попытка записи в файл открытый только для чтения");
    // A negative count is refused like one past the end rather than moving
    // the position backwards.
    if (count < 0 || position_ + count > FileSize()) ECardError::Signal(kCardErrOutOfFile);
    if (count == 0) return 0;
    if (mode_ == kReadWrite) LoadRange(position_, count);
    const auto first = static_cast<std::uint32_t>(position_ / blockSize_);
    const auto last = static_cast<std::uint32_t>((position_ + count - 1) / blockSize_);
    for (std::uint32_t b = first; b <= last; ++b) dirty_[b] = true;
    std::memcpy(buffer_.data() + position_, buffer, static_cast<std::size_t>(count));
    position_ += count;
    return count;
}

std::int64_t TCardFile::Seek(std::int64_t offset, rtl::SeekOrigin origin)
{
    std::int64_t base = 0;
    if (origin == rtl::SeekOrigin::Current) base = position_;
    else if (origin == rtl::SeekOrigin::End) base = FileSize();
    const std::int64_t target = base + offset;
    if (target < 0 || target > FileSize()) ECardError::Signal(kCardErrBadValue);
    position_ = target;
    return position_;
}

bool TCardFile::Flush(bool verify)
{
    if (mode_ == kReadOnly) return false;
    bool wrote = false;
    for (std::uint32_t b = 0; b < blockCount_; ++b) {
        if (!dirty_[b]) continue;
        WriteBlock(b, buffer_.data() + std::size_t(b) * blockSize_);
        wrote = true;
    }
    if (verify && wrote) {
        std::vector<std::uint8_t> back(blockSize_);
        for (std::uint32_t b = 0; b < blockCount_; ++b) {
            if (!dirty_[b]) continue;
            ReadBlock(b, back.data());
            if (std::memcmp(back.data(), buffer_.data() + std::size_t(b) * blockSize_, blockSize_) != 0)
                ECardError::Signal(kCardErrVerify);
        }
    }
    std::fill(dirty_.begin(), dirty_.end(), false);
    return wrote;
}

bool TCardFile::Modified() const { return std::find(dirty_.begin(), dirty_.end(), true) != dirty_.end(); }

bool TCardFile::IsBlockDirty(std::uint32_t index) const { return index < dirty_.size() && dirty_[index]; }

std::uint32_t TCardFile::SeekBlock(std::uint32_t n)
{
    Seek(std::int64_t(n) * blockSize_, rtl::SeekOrigin::Begin);
    return static_cast<std::uint32_t>(position_ / blockSize_);
}

void TCardFile::AlignToBlock()
{
    const std::int64_t rest = position_ % blockSize_;
    if (rest != 0) position_ += blockSize_ - rest;
}

void TCardFile::CheckBlockIndex(std::int64_t n) const
{
    if (n < 0 || n >= blockCount_) ECardError::Signal(kCardErrBadRecordNumber, std::to_string(n));
}

void BuildSectorTrailer(std::uint8_t trailer[16], std::uint64_t keyA, std::uint64_t keyB, std::uint8_t block0,
                        std::uint8_t block1, std::uint8_t block2, std::uint8_t block3, std::uint8_t userByte)
{
    const std::uint8_t conditions[4] = {block0, block1, block2, block3};
    std::uint8_t bits[3] = {0, 0, 0};  // C1, C2, C3: bit k belongs to block k
    for (int n = 0; n < 3; ++n)
        for (int k = 0; k < 4; ++k)
            if (conditions[k] >> n & 1) bits[n] = static_cast<std::uint8_t>(bits[n] | 1 << k);
    for (int i = 0; i < 6; ++i) {
        trailer[i] = static_cast<std::uint8_t>(keyA >> (8 * i));
        trailer[10 + i] = static_cast<std::uint8_t>(keyB >> (8 * i));
    }
    trailer[6] = static_cast<std::uint8_t>((~bits[1] & 0x0F) << 4 | (~bits[0] & 0x0F));
    trailer[7] = static_cast<std::uint8_t>(bits[0] << 4 | (~bits[2] & 0x0F));
    trailer[8] = static_cast<std::uint8_t>(bits[2] << 4 | bits[1]);
    trailer[9] = userByte;
}

}  // namespace terminals
