// Standard RC4: key schedule and output generation as first described; see
// the header for what depends on it.
#include "core/checksums/rc4.h"

#include <cstring>
#include <string>
#include <utility>

#include "platform/rtl/codec.h"

namespace core {

// Holds a 256-byte permutation and two indices that Init builds and each output byte advances, so
// the keystream is continuous: a message split over several Crypt calls comes out as in one call,
// while Next calls in between shift what follows. To decipher, start from Init with the same key
// and consume the same count of bytes.
TRc4::~TRc4() { Burn(); }

void TRc4::Init(const void* key, std::size_t length) {
    for (int n = 0; n < 256; ++n) s_[n] = static_cast<std::uint8_t>(n);
    if (length > 0) {
        const auto* k = static_cast<const std::uint8_t*>(key);
        std::uint8_t j = 0;
        for (std::size_t n = 0; n < 256; ++n) {
            // The key repeats over the 256 steps through n % length, which the length > 0 test
            // keeps from dividing by zero. Key bytes past the 256th are not read.
            j = static_cast<std::uint8_t>(j + k[n % length] + s_[n]);
            std::swap(s_[n], s_[j]);
        }
    }
    i_ = 0;
    j_ = 0;
}

void TRc4::Init(std::string_view keyText) {
    std::string bytes = rtl::codec::FromUtf8(keyText);
    Init(bytes.data(), bytes.size());
    explicit_bzero(bytes.data(), bytes.size());
}

std::uint8_t TRc4::Next() {
    i_ = static_cast<std::uint8_t>(i_ + 1);
    j_ = static_cast<std::uint8_t>(j_ + s_[i_]);
    std::swap(s_[i_], s_[j_]);
    return s_[static_cast<std::uint8_t>(s_[i_] + s_[j_])];
}

void TRc4::Next(void* buffer, std::size_t count) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (std::size_t n = 0; n < count; ++n) out[n] = Next();
}

void TRc4::Crypt(const void* source, void* destination, std::size_t count) {
    const auto* in = static_cast<const std::uint8_t*>(source);
    auto* out = static_cast<std::uint8_t*>(destination);
    for (std::size_t n = 0; n < count; ++n) out[n] = in[n] ^ Next();
}

void TRc4::Crypt(void* buffer, std::size_t count) { Crypt(buffer, buffer, count); }

void TRc4::Burn() {
    explicit_bzero(s_, sizeof s_);
    i_ = 0;
    j_ = 0;
}

}  // namespace core
