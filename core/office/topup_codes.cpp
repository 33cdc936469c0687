#include "core/office/topup_codes.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>

#include "core/base/runtime/log.h"
#include "core/base/convert/utils_text.h"
#include "core/checksums/crc16.h"
#include "core/checksums/des_coder.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/text.h"

namespace core {

namespace {

constexpr std::string_view kLogTag = "TopUpCodes";

std::mutex keyLock;
std::string topUpKey(kBuiltInTopUpKey);
bool keyIsBuiltIn = true;
std::atomic<bool> builtInWarned{false};

// The key to use now; the first use of the built-in one is logged.
std::string KeyForUse()
{
    std::lock_guard lock(keyLock);
    if (keyIsBuiltIn && !builtInWarned.exchange(true))
        core::Log(kLogTag, "warning: top-up codes use the built-in key; set the station's own key in the settings");
    return topUpKey;
}

void Crypt(std::string& bytes, bool decrypt)
{
    core::TDESCoder des;
    des.SetKey(KeyForUse());
    if (decrypt)
        des.Decrypt(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    else
        des.Encrypt(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

std::uint16_t Check(const std::string& block, std::size_t count)
{
    return core::CalcCRC16(block.data(), static_cast<std::int64_t>(count), 0xFFFF);
}

}  // namespace

void SetTopUpKey(std::string_view key)
{
    if (rtl::text::Length(key) != 8) throw rtl::Exception("Ключ кодов пополнения должен состоять из 8 символов");
    std::lock_guard lock(keyLock);
    topUpKey = std::string(key);
    keyIsBuiltIn = key == kBuiltInTopUpKey;
    if (keyIsBuiltIn) builtInWarned = false;
}

std::string TopUpKey()
{
    std::lock_guard lock(keyLock);
    return topUpKey;
}

bool TopUpKeyIsBuiltIn()
{
    std::lock_guard lock(keyLock);
    return keyIsBuiltIn;
}

ETopUpCodeError::ETopUpCodeError(TopUpCodeKind kind)
    : rtl::Exception(kind == TopUpCodeKind::Card ? kBadCardTopUpText : kBadBonusTopUpText), kind_(kind)
{
}

std::string EncodeDelayedCardAdd(std::int32_t goodsCode, std::int32_t intAmount, double floatAmount)
{
    std::string block(24, '\0');
    rtl::PutU32LE(&block[0], static_cast<std::uint32_t>(goodsCode));
    rtl::PutU32LE(&block[4], static_cast<std::uint32_t>(intAmount));
    rtl::PutU64LE(&block[8], std::bit_cast<std::uint64_t>(floatAmount));
    rtl::PutU16LE(&block[16], Check(block, 16));
    Crypt(block, false);
    return core::utils::EncodeHex(block, false);
}

TDelayedCardAdd DecodeDelayedCardAdd(std::string_view text, bool longForm)
{
    const std::size_t size = longForm ? 24 : 8;
    std::string block = core::utils::DecodeHex(text, size);
    if (block.size() != size) throw ETopUpCodeError(TopUpCodeKind::Card);
    Crypt(block, true);
    TDelayedCardAdd add;
    add.goodsCode = static_cast<std::int32_t>(rtl::GetU32LE(&block[0]));
    add.intAmount = static_cast<std::int32_t>(rtl::GetU32LE(&block[4]));
    if (!longForm) {
        add.checked = false;
        core::Logf(kLogTag, "unchecked short-form card top-up code used: goods code %d, amount %d",
                   {add.goodsCode, add.intAmount});
        return add;
    }
    if (rtl::GetU16LE(&block[16]) != Check(block, 16)) throw ETopUpCodeError(TopUpCodeKind::Card);
    add.floatAmount = std::bit_cast<double>(rtl::GetU64LE(&block[8]));
    // The check is no proof of origin: an amount no purse can take is
    // refused here rather than deep inside the card arithmetic.
    if (!std::isfinite(add.floatAmount)) throw ETopUpCodeError(TopUpCodeKind::Card);
    return add;
}

std::string EncodeDelayedBonusAdd(std::int32_t bonuses)
{
    std::string block(8, '\0');
    rtl::PutU32LE(&block[0], static_cast<std::uint32_t>(bonuses));
    rtl::PutU16LE(&block[4], Check(block, 4));
    Crypt(block, false);
    return core::utils::EncodeHex(block, false);
}

std::int32_t DecodeDelayedBonusAdd(std::string_view text)
{
    std::string block = core::utils::DecodeHex(text, 8);
    if (block.size() != 8) throw ETopUpCodeError(TopUpCodeKind::Bonus);
    Crypt(block, true);
    if (rtl::GetU16LE(&block[4]) != Check(block, 4)) throw ETopUpCodeError(TopUpCodeKind::Bonus);
    return static_cast<std::int32_t>(rtl::GetU32LE(&block[0]));
}

}  // namespace core
