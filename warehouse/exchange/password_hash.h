// The stored form of a warehouse user's password, in the pwd_hash column
// of access_subjects.
//
// The column first held the bare MD5 digest of the password as 32
// upper-case hex digits (the empty text for an empty password): unsalted,
// so one table of common passwords opens every station's users. Passwords
// set now are stored as
//
//   pbkdf2-sha256$<iterations>$<salt: 32 hex digits>$<key: 64 hex digits>
//
// (117 characters, within the column's 128), PBKDF2 with HMAC-SHA256 over a
// random 16-byte salt. A stored text of exactly 32 hex digits is the old
// form: it still matches its password, and the login that proves it
// replaces it with the new form. The empty text stays an empty password,
// which auto-login relies on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace warehouse {

inline constexpr std::uint32_t kPasswordHashIterations = 10000;
// A stored count beyond this is damage or a trap that would hold the login:
// a few times the count written leaves room to raise it later without
// letting a planted count run for seconds (millions took 3.6 s).
inline constexpr std::uint32_t kMaxPasswordHashIterations = 8 * kPasswordHashIterations;

// "" for an empty password, else the salted form (a fresh salt each call).
std::string MakePasswordHash(std::string_view password);
// The same with a given salt and count (tests pin vectors with it).
std::string MakePasswordHash(std::string_view password, std::string_view salt, std::uint32_t iterations);
// The old form: the password's MD5 digest as 32 upper-case hex digits.
std::string LegacyPasswordHash(std::string_view password);
bool IsLegacyPasswordHash(std::string_view stored);

struct TPasswordCheck {
    bool matches = false;
    // The stored text is the old form and should be replaced.
    bool outdated = false;
};
// Whether the password matches the stored text: both empty, the old form
// compared exactly (as it always was), or the salted form. A text of any
// other shape matches nothing.
TPasswordCheck CheckPassword(std::string_view password, std::string_view stored);

// PBKDF2-HMAC-SHA256 (RFC 8018), length bytes of key.
std::string Pbkdf2HmacSha256(std::string_view password, std::string_view salt, std::uint32_t iterations,
                             std::size_t length);

}  // namespace warehouse
