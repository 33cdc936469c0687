// The byte channel base: the channel error texts, the whole-block helpers
// on top of the subclasses' Read and Write, and the descriptor handling that
// every descriptor-backed channel shares. See com_channel.h for the rules
// subclasses rely on.
#include "core/channels/com_channel.h"

#include <termios.h>
#include <unistd.h>

#include <vector>

namespace core {

TComChannel::~TComChannel()
{
    // Only this class's Close runs here (see the header).
    TComChannel::Close();
}

std::string TComChannel::StrError(std::int32_t code) const
{
    // The texts are the ones operators know, byte for byte: 259 has a
    // Cyrillic "СОМ", 260 a Latin "c" in "удалаcь" and "СOM" with Cyrillic С.
    switch (code) {
    case kChErrBadComNumber:
        return "Неправильный номер COM-порта.";
    case kChErrNotOpened:
        return "COM-порт не открыт.";
    case kChErrOpen:
        return "Ошибка открытия СОМ-порта";
    case kChErrInit:
        return "Не удалаcь проинициализировать СOM-порт.";
    case kChErrPurge:
        return "Не удалось очистить COM-порт.";
    case kChErrRead:
        return "Не удалось прочитать из COM-порта.";
    case kChErrWrite:
        return "Не удалось записать в COM-порт.";
    case kChErrNoAnswer:
        return "Нет ответа от запрашиваемого устройства.";
    case kChErrTransfer:
        return "Не удалось передать данные";
    case kChErrNotInitialized:
        return "COM-порт не проинициализирован";
    default:
        return TNirtDriver::StrError(code);
    }
}

void TComChannel::ReadBuffer(void* buffer, std::int32_t count, std::int32_t timeout)
{
    if (Read(buffer, count, timeout) < count)
        RaiseException(kChErrNoAnswer);
}

std::uint8_t TComChannel::ReadByte(std::int32_t timeout)
{
    std::uint8_t value = 0;
    ReadBuffer(&value, 1, timeout);
    return value;
}

void TComChannel::WriteBuffer(const void* buffer, std::int32_t count, std::int32_t timeout)
{
    if (Write(buffer, count, timeout) != count)
        RaiseException(kChErrTransfer);
    Flush();
}

void TComChannel::WriteByte(std::uint8_t value, std::int32_t timeout)
{
    WriteBuffer(&value, 1, timeout);
}

std::int32_t TComChannel::ClearPendingInput(std::int32_t timeout)
{
    std::vector<std::uint8_t> block(kClearPendingInputBlock);
    std::int32_t total = 0;
    for (;;) {
        const std::int32_t got = Read(block.data(), kClearPendingInputBlock, timeout);
        if (got <= 0)
            return total;
        total += got;
    }
}

void TComChannel::FreeHandle()
{
    if (handle_ != -1)
        ::close(handle_);
    handle_ = -1;
}

int TComChannel::GetHandle() const
{
    return handle_;
}

void TComChannel::SetHandle(int value)
{
    handle_ = value;
}

int TComChannel::ChannelType() const
{
    if (IsVexa7())
        return kChannelVexa7;
    if (IsVexa4())
        return kChannelVexa4;
    if (IsPipe())
        return kChannelPipe;
    if (IsSocket())
        return kChannelSocket;
    if (IsTapiLine())
        return kChannelTapiLine;
    return kChannelPlain;
}

bool TComChannel::IsOpened() const
{
    return GetHandle() != -1;
}

void TComChannel::Close()
{
    if (IsOpened())
        FreeHandle();
}

void TComChannel::Flush()
{
    const int fd = GetHandle();
    if (fd != -1 && ::isatty(fd) == 1)
        ::tcdrain(fd);
}

void TComChannel::CloseGracefully(std::int32_t /*timeout*/)
{
    Close();
}

void TComChannel::BreakLink()
{
    RaiseException(kDrvErrUnsupported);
}

void TComChannel::AcquireAccess(bool /*purge*/) {}

void TComChannel::ReleaseAccess() {}

}  // namespace core
