/*
 * Turns card transaction values into the byte blocks the host stores, and back. Fields are written
 * and read one by one at the offsets of the packed structures, which serve only as a map and are
 * never laid over the host's memory. The length the host passes selects the discount card's form
 * and guards the bank block before any field is read. Both directions of the bank block run
 * through EncodePan, so they must give it the same secret and the same stored values. Blocks that
 * do not fit raise a driver error.
 */
#include "drivers/proccard/proccard_blocks.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/base/system/reg_vars.h"
#include "core/base/system/station_key.h"
#include "drivers/proccard/proccard_log.h"
#include "drivers/proccard/proccard_term.h"
#include "platform/rtl/format.h"

namespace proccard {

namespace {

// The value is shifted as unsigned, lowest byte first: 0x01020304 is stored as 04 03 02 01, and -1
// as four FF bytes. Writing bytes also avoids unaligned access, since the packed fields start at
// any offset.
void Put32(std::uint8_t* b, std::size_t at, std::int32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}

std::int32_t Get32(const std::uint8_t* b, std::size_t at)
{
    std::uint32_t v = 0;
    // Each byte is widened to unsigned before the shift, as a top byte of 0x80 or more would not
    // fit a signed int once moved up by 24 bits.
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
    return static_cast<std::int32_t>(v);
}

// A text into a fixed field: cut to the width, the rest zero bytes.
void PutText(std::uint8_t* b, std::size_t at, std::size_t width, std::string_view text)
{
    const std::size_t n = std::min(width, text.size());
    std::memcpy(b + at, text.data(), n);
    std::memset(b + at + n, 0, width - n);
}

std::string GetText(const std::uint8_t* b, std::size_t at, std::size_t width)
{
    const char* s = reinterpret_cast<const char*>(b + at);
    // A text that fills its field has no closing zero, such as a six-character authorisation code,
    // so the width bounds the search.
    return std::string(s, strnlen(s, width));
}

}  // namespace

std::array<std::uint8_t, 54> EncodeLnrData(const TLnrStored& s)
{
    std::array<std::uint8_t, 54> b{};
    // The form is always written as 1, whatever the structure passed in says; the unused bytes
    // stay zero from the initialiser.
    b[offsetof(TLnrTranData, form)] = 1;
    Put32(b.data(), offsetof(TLnrTranData, emitter), s.emitter);
    // The stored length is that of the cut number: 20 characters are kept as the first 16 with
    // length 16.
    const std::size_t n = std::min<std::size_t>(16, s.cardNumber.size());
    b[offsetof(TLnrTranData, cardLength)] = static_cast<std::uint8_t>(n);
    PutText(b.data(), offsetof(TLnrTranData, cardNumber), 16, s.cardNumber);
    Put32(b.data(), offsetof(TLnrTranData, stationCode), s.stationCode);
    Put32(b.data(), offsetof(TLnrTranData, quantity), s.quantity);
    Put32(b.data(), offsetof(TLnrTranData, field30), s.field30);
    Put32(b.data(), offsetof(TLnrTranData, field34), s.field34);
    return b;
}

TLnrStored DecodeLnrData(const void* data, std::int32_t length)
{
    const auto* b = static_cast<const std::uint8_t*>(data);
    TLnrStored s;
    // Only the length tells the two forms apart, so it must match exactly. A null pointer falls
    // through to the error at the end.
    if (b != nullptr && length == static_cast<std::int32_t>(sizeof(TLnrTranData))) {
        s.form = b[offsetof(TLnrTranData, form)];
        s.emitter = Get32(b, offsetof(TLnrTranData, emitter));
        // The length byte comes from the host and can say up to 255, so it is capped at the
        // field's 16 characters.
        const std::size_t n = std::min<std::size_t>(16, b[offsetof(TLnrTranData, cardLength)]);
        s.cardNumber.assign(reinterpret_cast<const char*>(b + offsetof(TLnrTranData, cardNumber)), n);
        s.stationCode = Get32(b, offsetof(TLnrTranData, stationCode));
        s.quantity = Get32(b, offsetof(TLnrTranData, quantity));
        s.field30 = Get32(b, offsetof(TLnrTranData, field30));
        s.field34 = Get32(b, offsetof(TLnrTranData, field34));
        return s;
    }
    if (b != nullptr && length == static_cast<std::int32_t>(sizeof(TLnrTranDataOld))) {
        // The older form has neither a length byte nor a station code: all 16 characters are
        // taken, zero bytes included, and the station code becomes -1.
        s.form = 0;
        s.emitter = Get32(b, offsetof(TLnrTranDataOld, emitter));
        s.cardNumber.assign(reinterpret_cast<const char*>(b + offsetof(TLnrTranDataOld, cardNumber)), 16);
        s.stationCode = -1;
        s.quantity = Get32(b, offsetof(TLnrTranDataOld, quantity));
        s.field30 = Get32(b, offsetof(TLnrTranDataOld, field30));
        s.field34 = Get32(b, offsetof(TLnrTranDataOld, field34));
        return s;
    }
    RaiseTermError(-21, rtl::Format("Неизвестный формат данных транзакции ЛНР (%d байт)", {length}));
}

std::string PanSecretSetting()
{
    static std::atomic<bool> told{false};
    std::string secret = core::ReadGlobalNrRegVar(kPanSecretSetting);
    if (!secret.empty()) return secret;
    // The exchange lets a single caller see false, so the notice is logged once per process even
    // if several threads ask together.
    if (!told.exchange(true))
        Log(kLogEvents, kTag,
            "Не задан секрет номеров банковских карт (Proccard\\PanSecret): номера скрыты встроенным ключом");
    return kBuiltInPanSecret;
}

void EncodePan(char pan[20], std::string_view secret, std::int32_t tranId, std::int32_t quantity,
               std::int32_t amount, const char authCode[6], const char referenceNumber[12])
{
    // The numbers enter the keystream as little-endian bytes, and the two codes at full field
    // width with their zero padding. Change any of them between hiding and showing and the digits
    // come out wrong.
    std::uint8_t values[12];
    Put32(values, 0, tranId);
    Put32(values, 4, quantity);
    Put32(values, 8, amount);
    const std::string stream = core::HmacSha256(
        secret, {std::string_view("proccard-pan"), std::string_view(reinterpret_cast<const char*>(values), 12),
                 std::string_view(authCode, 6), std::string_view(referenceNumber, 12)});
    // XOR undoes itself: '5' (0x35) with a stream byte 0xA1 is stored as 0x94, and 0x94 with 0xA1
    // is '5' again. The characters outside 7 to 12 stay readable.
    for (int i = 0; i < 6; ++i) pan[7 + i] = static_cast<char>(pan[7 + i] ^ stream[static_cast<std::size_t>(i)]);
}

std::vector<std::uint8_t> EncodeMpsBlock(const TMpsTranData& d, std::int32_t tranId, std::string_view secret)
{
    // The name's length is kept in one byte, hence the limit of 255.
    const std::size_t nameLength = std::min<std::size_t>(255, d.clientName.size());
    std::vector<std::uint8_t> b(sizeof(TMpsTranBlock) + nameLength, 0);
    const std::int32_t quantity = static_cast<std::int32_t>(CentilitresOf(d.quantityMl));
    const std::int32_t amount = static_cast<std::int32_t>(d.amount);
    Put32(b.data(), offsetof(TMpsTranBlock, tranId), tranId);
    Put32(b.data(), offsetof(TMpsTranBlock, termCode), d.product);
    Put32(b.data(), offsetof(TMpsTranBlock, quantity), quantity);
    Put32(b.data(), offsetof(TMpsTranBlock, amount), amount);
    Put32(b.data(), offsetof(TMpsTranBlock, cardType), d.cardType);
    PutText(b.data(), offsetof(TMpsTranBlock, pan), 20, d.pan);
    PutText(b.data(), offsetof(TMpsTranBlock, authCode), 6, d.authCode);
    PutText(b.data(), offsetof(TMpsTranBlock, referenceNumber), 12, d.referenceNumber);
    PutText(b.data(), offsetof(TMpsTranBlock, terminalReference), 10, d.terminalReference);
    b[offsetof(TMpsTranBlock, nameLength)] = static_cast<std::uint8_t>(nameLength);
    std::memcpy(b.data() + sizeof(TMpsTranBlock), d.clientName.data(), nameLength);
    auto* p = reinterpret_cast<char*>(b.data());
    // Hiding comes last because the keystream is drawn from the authorisation code and reference
    // number as they lie in the block, cut and padded, which is how decoding will find them.
    EncodePan(p + offsetof(TMpsTranBlock, pan), secret, tranId, quantity, amount,
              p + offsetof(TMpsTranBlock, authCode), p + offsetof(TMpsTranBlock, referenceNumber));
    return b;
}

TMpsTranData DecodeMpsBlock(const void* data, std::int32_t length, std::string_view secret, std::int32_t* tranId)
{
    const auto* in = static_cast<const std::uint8_t*>(data);
    constexpr auto kFixed = static_cast<std::int32_t>(sizeof(TMpsTranBlock));
    // The order matters: the name's length is read only once the fixed part is known to be there.
    // With a five-byte name 76 bytes are needed and 75 are refused; extra bytes at the end are
    // accepted.
    if (in == nullptr || length < kFixed || length < kFixed + in[offsetof(TMpsTranBlock, nameLength)])
        RaiseTermError(-21, rtl::Format("Неизвестный формат данных транзакции по банковской карте (%d байт)",
                                        {length}));
    // A copy: the host's block stays as it stored it.
    std::vector<std::uint8_t> b(in, in + length);
    auto* p = reinterpret_cast<char*>(b.data());
    const std::int32_t id = Get32(b.data(), offsetof(TMpsTranBlock, tranId));
    const std::int32_t quantity = Get32(b.data(), offsetof(TMpsTranBlock, quantity));
    const std::int32_t amount = Get32(b.data(), offsetof(TMpsTranBlock, amount));
    // The quantity goes in as stored, in hundredths of a litre, before it is turned into
    // millilitres below.
    EncodePan(p + offsetof(TMpsTranBlock, pan), secret, id, quantity, amount, p + offsetof(TMpsTranBlock, authCode),
              p + offsetof(TMpsTranBlock, referenceNumber));
    // The block keeps no terminal or host result, so those fields hold their defaults until a
    // command fills them.
    TMpsTranData d;
    d.product = Get32(b.data(), offsetof(TMpsTranBlock, termCode));
    // A stored 1000 is 10 litres, or 10000 ml; anything finer than 10 ml does not survive the
    // block.
    d.quantityMl = static_cast<std::int64_t>(quantity) * 10;
    d.amount = amount;
    d.cardType = Get32(b.data(), offsetof(TMpsTranBlock, cardType));
    d.pan = GetText(b.data(), offsetof(TMpsTranBlock, pan), 20);
    d.authCode = GetText(b.data(), offsetof(TMpsTranBlock, authCode), 6);
    d.referenceNumber = GetText(b.data(), offsetof(TMpsTranBlock, referenceNumber), 12);
    d.terminalReference = GetText(b.data(), offsetof(TMpsTranBlock, terminalReference), 10);
    d.clientName.assign(p + kFixed, b[offsetof(TMpsTranBlock, nameLength)]);
    if (tranId != nullptr) *tranId = id;
    return d;
}

}  // namespace proccard
