// The Vimo terminal's secured payload (see the header).
#include "devices/terminals/vimo/vimo_payload.h"

#include <cstring>

#include "core/base/system/random_source.h"
#include "core/checksums/crc16.h"
#include "core/checksums/tea_cypher.h"
#include "core/drivers/nirt_driver.h"

namespace vimo {

namespace {

std::int32_t FirstSecured(std::int32_t method) { return method == kSecureAfterSubCommand ? 1 : 0; }

bool Secured(std::int32_t method) { return method == kSecureAll || method == kSecureAfterSubCommand; }

void Cipher(std::uint8_t* bytes, std::int32_t count, const std::uint8_t* key, bool encrypt)
{
    core::TTeaCypher tea;
    tea.SetKeyData(key, kProtectionKeySize);
    if (encrypt)
        tea.Encrypt(bytes, count);
    else
        tea.Decrypt(bytes, count);
}

}  // namespace

std::uint16_t UpdateFCS(std::uint16_t fcs, std::uint8_t byte)
{
    std::uint16_t x = static_cast<std::uint8_t>(byte ^ fcs);
    for (int i = 0; i < 8; ++i)
        x = (x & 1) ? static_cast<std::uint16_t>((x >> 1) ^ 0x8408) : static_cast<std::uint16_t>(x >> 1);
    return static_cast<std::uint16_t>((fcs >> 8) ^ x);
}

std::uint16_t Vimo_CalcFCS(const void* bytes, std::int32_t count)
{
    // The same sum as the contactless readers' frames: one routine for both.
    return core::CalcCRC16X25(bytes, count);
}

void EncodeFrame(const TNirtFrameExt& source, TNirtFrameExt& target, const std::uint8_t* key, std::int32_t method,
                 const TPaddingFill& fill)
{
    if (!Secured(method)) {
        target.Assign(source);
        return;
    }
    // Source and target may be one frame.
    const TNirtFrameExt in = source;
    const std::int32_t n = std::max(in.GetDataLength() - 1, 0);
    const std::int32_t s = FirstSecured(method);
    const std::int32_t padding = (8 - (n + 2 - s + 2) % 8) % 8;
    if (n + 2 + padding + 2 > kFrameExtMaxData)
        core::Raise(core::EDriverError(rtl::Format("Слишком длинные данные для защищенного запроса (%d)", {n}),
                                       core::kDrvErrBadData));
    target = TNirtFrameExt(in.Sync());
    target.HasCRC = in.HasCRC;
    target.FillCRC = in.FillCRC;
    target.Clear();
    target.SetAddress(in.GetAddress());
    target.SetCommand(in.GetCommand());
    target.SetDataByte(0, in.GetDataLength() > 0 ? in.GetDataByte(0) : 0);
    target.SetDataByte(1, static_cast<std::uint8_t>(n));
    if (n > 0) target.SetDataArray(2, n, in.GetDataBytePtr(1));
    std::int32_t length = n + 2;
    if (padding > 0) {
        std::uint8_t pad[8] = {};
        if (fill)
            fill(pad, padding);
        else
            core::RngBytes(pad, static_cast<std::size_t>(padding));
        target.SetDataArray(length, padding, pad);
        length += padding;
    }
    target.SetDataWord(length, Vimo_CalcFCS(target.GetDataBytePtr(s), length - s));
    length += 2;
    target.SetDataLength(length);
    Cipher(target.GetDataBytePtr(s), length - s, key, true);
}

std::int32_t DecodeFrame(const TNirtFrameExt& source, TNirtFrameExt& target, const std::uint8_t* key,
                         std::int32_t method)
{
    if (!Secured(method)) {
        target.Assign(source);
        return kDecodeOk;
    }
    const std::int32_t s = FirstSecured(method);
    const std::int32_t area = source.GetDataLength() - s;
    // An empty area holds no block and no FCS.
    if (area <= 0 || area % 8 != 0) return kDecodeBadLength;
    target.Assign(source);
    Cipher(target.GetDataBytePtr(s), area, key, false);
    const std::int32_t end = source.GetDataLength();
    if (Vimo_CalcFCS(target.GetDataBytePtr(s), area - 2) != target.GetDataWord(end - 2)) return kDecodeBadFcs;
    const std::int32_t n = target.GetDataByte(1);
    // The payload must lie before the FCS.
    if (n + 2 > end - 2) return kDecodeBadFcs;
    std::memmove(target.GetDataBytePtr(1), target.GetDataBytePtr(2), static_cast<std::size_t>(n));
    target.SetDataLength(n + 1);
    return kDecodeOk;
}

}  // namespace vimo
