/*
 * Turns a password into the text stored for it and later checks a typed password against that
 * text. Making the salted form draws a salt, derives a 32-byte key and joins tag, count, salt and
 * key with dollar signs. Checking reads the count and salt back out of the stored text, derives
 * the key again and compares, so both directions depend on the same tag, key length and
 * derivation. A bare MD5 text takes a shorter path and is only reported as outdated; replacing it
 * is left to the caller. No state is kept between calls.
 */
#include "warehouse/exchange/password_hash.h"

#include <cctype>

#include "core/base/system/station_key.h"
#include "core/checksums/chacha20.h"
#include "core/checksums/md5.h"

namespace warehouse {

namespace {

constexpr std::string_view kTag = "pbkdf2-sha256";
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kKeyBytes = 32;
constexpr std::uint32_t kMaxIterations = kMaxPasswordHashIterations;

std::string Hex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The unsigned type keeps bytes from 0x80 up from becoming negative indexes; 0xA7 splits into
    // 10 and 7 and gives a7.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Digits of either case are read in pairs: 3F gives 3 * 16 + 15 = 63. After a bad digit out holds
// the bytes read so far, so it may be used only when the result is true.
bool FromHex(std::string_view text, std::string& out)
{
    if (text.size() % 2 != 0)
        return false;
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int v = 0;
        for (int k = 0; k < 2; ++k) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + k])));
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else
                return false;
            v = v * 16 + d;
        }
        out += static_cast<char>(v);
    }
    return true;
}

}  // namespace

std::string Pbkdf2HmacSha256(std::string_view password, std::string_view salt, std::uint32_t iterations,
                             std::size_t length)
{
    // The keyed state after the pads is made once and copied per round.
    const core::THmacSha256 keyed(password);
    std::string out;
    // Blocks are numbered from 1 and add 32 bytes each: a length of 32 takes one block, 40 takes
    // two, cut back from 64 at the end.
    for (std::uint32_t block = 1; out.size() < length; ++block) {
        const char index[4] = {static_cast<char>(block >> 24), static_cast<char>(block >> 16),
                               static_cast<char>(block >> 8), static_cast<char>(block)};
        core::THmacSha256 first(keyed);
        first.Update(salt);
        first.Update(std::string_view(index, 4));
        std::string u = first.Final();
        std::string t = u;
        // The salted round above is the first iteration, so a count of 1 skips this loop.
        for (std::uint32_t i = 1; i < iterations; ++i) {
            core::THmacSha256 round(keyed);
            round.Update(u);
            u = round.Final();
            for (std::size_t k = 0; k < t.size(); ++k)
                t[k] = static_cast<char>(t[k] ^ u[k]);
        }
        out += t;
    }
    out.resize(length);
    return out;
}

std::string MakePasswordHash(std::string_view password, std::string_view salt, std::uint32_t iterations)
{
    if (password.empty())
        return {};
    return std::string(kTag) + "$" + std::to_string(iterations) + "$" + Hex(salt) + "$" +
           Hex(Pbkdf2HmacSha256(password, salt, iterations, kKeyBytes));
}

std::string MakePasswordHash(std::string_view password)
{
    std::string salt(kSaltBytes, '\0');
    core::FillRandom(salt.data(), salt.size());
    return MakePasswordHash(password, salt, kPasswordHashIterations);
}

std::string LegacyPasswordHash(std::string_view password)
{
    return password.empty() ? std::string() : core::MD5HEX(password);
}

bool IsLegacyPasswordHash(std::string_view stored)
{
    if (stored.size() != 32)
        return false;
    for (char c : stored)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

TPasswordCheck CheckPassword(std::string_view password, std::string_view stored)
{
    TPasswordCheck r;
    if (stored.empty()) {
        r.matches = password.empty();
        return r;
    }
    // An empty password is stored as empty text, so it cannot match a text that holds something.
    if (password.empty())
        return r;
    if (IsLegacyPasswordHash(stored)) {
        r.matches = core::ConstantTimeEqual(core::MD5HEX(password), stored);
        r.outdated = r.matches;
        return r;
    }
    // tag $ iterations $ salt $ key
    const std::size_t a = stored.find('$');
    // A missing separator carries npos through to the last position, so one test covers all three.
    // In a text with count 10000 and a 16-byte salt they stand at 13, 19 and 52.
    const std::size_t b = a == std::string_view::npos ? a : stored.find('$', a + 1);
    const std::size_t c = b == std::string_view::npos ? b : stored.find('$', b + 1);
    if (c == std::string_view::npos || stored.substr(0, a) != kTag)
        return r;
    const std::string_view count = stored.substr(a + 1, b - a - 1);
    // Eight digits give at most 99999999, which fits 32 bits, so the sum below cannot wrap before
    // the limit is tested.
    if (count.empty() || count.size() > 8)
        return r;
    std::uint32_t iterations = 0;
    for (char ch : count) {
        if (ch < '0' || ch > '9')
            return r;
        iterations = iterations * 10 + static_cast<std::uint32_t>(ch - '0');
    }
    std::string salt, key;
    if (iterations == 0 || iterations > kMaxIterations || !FromHex(stored.substr(b + 1, c - b - 1), salt) ||
        !FromHex(stored.substr(c + 1), key) || key.size() != kKeyBytes)
        return r;
    r.matches = core::ConstantTimeEqual(Pbkdf2HmacSha256(password, salt, iterations, kKeyBytes), key);
    return r;
}

}  // namespace warehouse
