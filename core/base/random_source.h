// The process-wide random source of the device code: one RC4 generator
// behind a lock, keyed at start from the clock (the date-time day count and
// the monotonic nanoseconds), for message numbers and padding that must
// merely differ between runs. It is not a source of secrets: session
// identifiers and keys come from getrandom (chacha20.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace core {

// Creates and keys the generator; a second call does nothing. Programs call
// it at start; the first use calls it too.
void InitRng();
// Frees the generator (program end); a later use keys a new one.
void FiniRng();
// count bytes of the generator's stream, under its lock.
void RngBytes(void* buffer, std::size_t count);
// A number 0 <= n < range (0 for a range of 0 or less).
std::int32_t RngRandom(std::int32_t range);

}  // namespace core
