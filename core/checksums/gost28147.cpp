// GOST 28147-89 rounds over four combined substitution tables: each table
// covers one byte of the round input (two 4-bit boxes) and already holds the
// boxes' outputs moved into place and rotated left by 11, so the round
// function is four look-ups and three XORs. The tables are built at compile
// time from the eight boxes below.
#include "core/checksums/gost28147.h"

#include <array>
#include <cstring>

#include "core/checksums/sha.h"
#include "platform/rtl/stream.h"

namespace core {

namespace {

// Box k applies to bits 4(k-1)..4k-1 of the word: the test parameter set of
// GOST R 34.11-94 (RFC 4357, id-GostR3411-94-TestParamSet).
constexpr std::uint8_t kBoxes[8][16] = {
    {4, 10, 9, 2, 13, 8, 0, 14, 6, 11, 1, 12, 7, 15, 5, 3},
    {14, 11, 4, 12, 6, 13, 15, 10, 2, 3, 8, 1, 0, 7, 5, 9},
    {5, 8, 1, 13, 10, 3, 4, 2, 14, 15, 12, 7, 6, 0, 9, 11},
    {7, 13, 10, 1, 0, 8, 9, 15, 14, 4, 6, 12, 11, 2, 5, 3},
    {6, 12, 7, 1, 5, 15, 13, 8, 4, 10, 9, 14, 0, 3, 11, 2},
    {4, 11, 10, 0, 7, 2, 1, 13, 3, 6, 8, 5, 9, 12, 15, 14},
    {13, 11, 4, 1, 3, 15, 5, 9, 0, 10, 14, 7, 6, 8, 2, 12},
    {1, 15, 13, 0, 5, 7, 10, 4, 9, 2, 3, 14, 6, 11, 8, 12},
};

using Tables = std::array<std::array<std::uint32_t, 256>, 4>;

// Entry v of table `byte` sends the low four bits of v through box 2 * byte and the high four
// through the next box. For byte 0, v = 0 the boxes give 4 and 14, so out is 0xE4 and the rotated
// entry is 0x72000.
constexpr Tables MakeTables() {
    Tables t{};
    for (int byte = 0; byte < 4; ++byte)
        for (unsigned v = 0; v < 256; ++v) {
            const std::uint32_t out = static_cast<std::uint32_t>(kBoxes[2 * byte][v & 15]) |
                                      (static_cast<std::uint32_t>(kBoxes[2 * byte + 1][v >> 4]) << 4);
            const std::uint32_t placed = out << (8 * byte);
            // Rotating here instead of after the look-ups is sound because each table fills its
            // own eight bits, and a rotation of the whole word moves them independently.
            t[byte][v] = (placed << 11) | (placed >> 21);
        }
    return t;
}

constexpr Tables kTables = MakeTables();

inline std::uint32_t F(std::uint32_t x) {
    return kTables[0][x & 0xFF] ^ kTables[1][(x >> 8) & 0xFF] ^ kTables[2][(x >> 16) & 0xFF] ^
           kTables[3][x >> 24];
}

// The digest is used as 32 raw bytes, not as hexadecimal text.
void KeyFromText(std::string_view keyText, std::uint8_t (&key)[32]) {
    const std::string digest = SHA256(keyText);
    std::memcpy(key, digest.data(), 32);
}

}  // namespace

// ---------------------------------------------------------------------------
// TGostCipher

TGostCipher::~TGostCipher() { explicit_bzero(key_, sizeof key_); }

// Sets key_ alone. On a TGostCipherCBC the vector and the chain stay as they were, so a raw key
// there needs SetIV as well.
void TGostCipher::SetRawKey(const std::uint8_t (&key)[32]) {
    for (int i = 0; i < 8; ++i) key_[i] = rtl::GetU32LE(key + 4 * i);
}

void TGostCipher::SetKey(std::string_view keyText) {
    // The qualified name bypasses the virtual call and wipes key_ only; the CBC SetKey has already
    // wiped its own vector and chain before it comes here.
    TGostCipher::Burn();
    std::uint8_t key[32];
    KeyFromText(keyText, key);
    SetRawKey(key);
    explicit_bzero(key, sizeof key);
}

void TGostCipher::Burn() { explicit_bzero(key_, sizeof key_); }

// Each loop step does two rounds with the halves changing roles, so nothing is swapped between
// rounds. The additions wrap modulo 2^32. Both halves are read before anything is written, which
// is what lets source and destination coincide.
void TGostCipher::EncryptECB(const void* source, void* destination) const {
    const auto* in = static_cast<const std::uint8_t*>(source);
    std::uint32_t n1 = rtl::GetU32LE(in);
    std::uint32_t n2 = rtl::GetU32LE(in + 4);
    // 24 rounds: K0 to K7 in order, three times over.
    for (int pass = 0; pass < 3; ++pass)
        for (int k = 0; k < 8; k += 2) {
            n2 ^= F(n1 + key_[k]);
            n1 ^= F(n2 + key_[k + 1]);
        }
    // The last eight rounds take the keys backwards, K7 down to K0.
    for (int k = 7; k > 0; k -= 2) {
        n2 ^= F(n1 + key_[k]);
        n1 ^= F(n2 + key_[k - 1]);
    }
    auto* out = static_cast<std::uint8_t*>(destination);
    // With n2 written first, DecryptECB loads the halves already exchanged, and its first round,
    // also with K0, undoes the last round here.
    rtl::PutU32LE(out, n2);
    rtl::PutU32LE(out + 4, n1);
}

// The same rounds as EncryptECB with the key order reversed: K0 to K7 once, then K7 to K0 three
// times. A change to either schedule must be mirrored in the other.
void TGostCipher::DecryptECB(const void* source, void* destination) const {
    const auto* in = static_cast<const std::uint8_t*>(source);
    std::uint32_t n1 = rtl::GetU32LE(in);
    std::uint32_t n2 = rtl::GetU32LE(in + 4);
    for (int k = 0; k < 8; k += 2) {
        n2 ^= F(n1 + key_[k]);
        n1 ^= F(n2 + key_[k + 1]);
    }
    for (int pass = 0; pass < 3; ++pass)
        for (int k = 7; k > 0; k -= 2) {
            n2 ^= F(n1 + key_[k]);
            n1 ^= F(n2 + key_[k - 1]);
        }
    auto* out = static_cast<std::uint8_t*>(destination);
    rtl::PutU32LE(out, n2);
    rtl::PutU32LE(out + 4, n1);
}

void TGostCipher::EncryptBlock(const void* source, void* destination) {
    EncryptECB(source, destination);
}

void TGostCipher::DecryptBlock(const void* source, void* destination) {
    DecryptECB(source, destination);
}

// ---------------------------------------------------------------------------
// TGostCipherCBC

TGostCipherCBC::~TGostCipherCBC() {
    // Only the members of this class; the base destructor runs afterwards and wipes key_.
    explicit_bzero(iv_, sizeof iv_);
    explicit_bzero(chain_, sizeof chain_);
}

void TGostCipherCBC::SetKey(std::string_view keyText) {
    Burn();
    TGostCipher::SetKey(keyText);
    std::uint8_t reversed[32];
    // Needs key_ already filled by the base SetKey. The order of the words is reversed, not the
    // bytes inside them: bytes 0-3 here are bytes 28-31 of the key.
    for (int i = 0; i < 8; ++i) rtl::PutU32LE(reversed + 4 * i, key_[7 - i]);
    const auto sha = TSHA::CreateForBits(256);
    sha->Update(reversed, sizeof reversed);
    const std::string digest = sha->Final();
    explicit_bzero(reversed, sizeof reversed);
    std::memcpy(iv_, digest.data(), 8);
    // Burn left chain_ at zero; without this the first block would be mixed with zeros instead of
    // the vector.
    Reset();
}

void TGostCipherCBC::Burn() {
    explicit_bzero(iv_, sizeof iv_);
    explicit_bzero(chain_, sizeof chain_);
    TGostCipher::Burn();
}

void TGostCipherCBC::SetIV(const std::uint8_t (&iv)[8]) {
    std::memcpy(iv_, iv, 8);
    Reset();
}

void TGostCipherCBC::Reset() { std::memcpy(chain_, iv_, 8); }

// Mixes the block with the previous ciphertext, or with the vector at the start of a message, then
// enciphers it. The mix is made in a local copy, so source is changed only when it is also the
// destination.
void TGostCipherCBC::EncryptBlock(const void* source, void* destination) {
    const auto* in = static_cast<const std::uint8_t*>(source);
    std::uint8_t mixed[8];
    for (int i = 0; i < 8; ++i) mixed[i] = in[i] ^ chain_[i];
    EncryptECB(mixed, destination);
    std::memcpy(chain_, destination, 8);
}

// Uses the same chain_ as EncryptBlock, so an object that has just enciphered a message needs
// Reset or SetIV before it can decipher that message.
void TGostCipherCBC::DecryptBlock(const void* source, void* destination) {
    // Keep the ciphertext first: source and destination may be one buffer.
    std::uint8_t kept[8];
    std::memcpy(kept, source, 8);
    auto* out = static_cast<std::uint8_t*>(destination);
    DecryptECB(kept, out);
    for (int i = 0; i < 8; ++i) out[i] ^= chain_[i];
    // Taken from the copy, because an in-place call has by now overwritten the ciphertext with
    // plain text.
    std::memcpy(chain_, kept, 8);
}

}  // namespace core
