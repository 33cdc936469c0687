// The transaction data blocks of discount (LNR) and bank cards that the
// host keeps between an operation and its refund or completion: the LNR
// block of 54 bytes (and the older one of 36 it still hands back), and the
// bank block of 71 bytes and the client name, whose PAN digits 7 to 12 are
// hidden. All fields little-endian whatever the machine.
//
// Hiding the PAN digits: the stored form only needs one call that both
// hides and shows them; a generator whose constants sit in the library
// gives them to anyone holding a copy of it. The digits are XORed with the
// first bytes of an HMAC-SHA256, under the station's secret, of the block's
// own transaction id, quantity, amount, authorisation code and reference
// number, so a block is read back only where the secret is known. The secret
// is the machine-wide setting "Proccard\PanSecret"; without one a built-in
// default applies and the driver's log says so once.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/proccard/proccard_driver.h"

namespace proccard {

#pragma pack(push, 1)
struct TLnrTranData {
    std::uint8_t form;  // 1
    std::int32_t emitter;
    std::uint8_t cardLength;
    char cardNumber[16];
    std::int32_t stationCode;  // host product; money: -1 or -2, the purse's content
    std::int32_t quantity;     // ml
    std::int32_t field30;      // fuel: terminal product code; money: purse number
    std::int32_t field34;      // fuel: purse number; money: terminal product code
    std::uint8_t unused[16];
};
struct TLnrTranDataOld {
    std::int32_t emitter;
    char cardNumber[16];
    std::int32_t unused;
    std::int32_t quantity;
    std::int32_t field30;
    std::int32_t field34;
};
struct TMpsTranBlock {
    std::uint8_t unused[2];
    std::int32_t tranId;
    std::int32_t termCode;
    std::int32_t quantity;  // 1/100 l
    std::int32_t amount;    // kopecks
    std::int32_t cardType;
    char pan[20];
    char authCode[6];
    char referenceNumber[12];
    char terminalReference[10];
    std::uint8_t nameLength;
    // the client name follows
};
#pragma pack(pop)
static_assert(sizeof(TLnrTranData) == 54, "the LNR block is 54 bytes");
static_assert(offsetof(TLnrTranData, stationCode) == 22 && offsetof(TLnrTranData, field34) == 34,
              "the LNR block's fields keep their offsets");
static_assert(sizeof(TLnrTranDataOld) == 36, "the older LNR block is 36 bytes");
static_assert(sizeof(TMpsTranBlock) == 71, "the bank block is 71 bytes and the name");
static_assert(offsetof(TMpsTranBlock, pan) == 22 && offsetof(TMpsTranBlock, nameLength) == 70,
              "the bank block's fields keep their offsets");

// What the LNR block holds; form 0 for a block read from the older form.
struct TLnrStored {
    int form = 1;
    int emitter = 0;
    std::string cardNumber;  // up to 16 characters
    int stationCode = -1;
    int quantity = 0;
    int field30 = 0;
    int field34 = 0;
};
std::array<std::uint8_t, 54> EncodeLnrData(const TLnrStored& s);
// A 54- or 36-byte block; -21 for any other length.
TLnrStored DecodeLnrData(const void* data, std::int32_t length);

// The machine's secret of the hidden PAN digits ("Proccard\PanSecret"), or
// the built-in default.
inline constexpr const char* kPanSecretSetting = "Proccard\\PanSecret";
inline constexpr const char* kBuiltInPanSecret = "Nirtek-Proccard-PAN";
std::string PanSecretSetting();

// XORs the PAN characters 7 to 12 (from 0) of the 20-byte field with the
// keystream of the block's values: the same call hides and shows them.
void EncodePan(char pan[20], std::string_view secret, std::int32_t tranId, std::int32_t quantity,
               std::int32_t amount, const char authCode[6], const char referenceNumber[12]);

// The block of a bank transaction (71 bytes and the client name, at most
// 255 of it) with its PAN hidden, and back. Decoding raises -21 for a block
// shorter than 71 or than its name.
std::vector<std::uint8_t> EncodeMpsBlock(const TMpsTranData& d, std::int32_t tranId, std::string_view secret);
TMpsTranData DecodeMpsBlock(const void* data, std::int32_t length, std::string_view secret,
                            std::int32_t* tranId = nullptr);

}  // namespace proccard
