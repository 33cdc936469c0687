// The hexadecimal dump that device logs use for frames: each byte in upper
// case, padded to a minimum number of digits, optionally one blank between
// bytes. Log readers and support scripts grep these lines, so the form
// stays exactly as it is.
#pragma once

#include <cstdint>
#include <string>

namespace core {

// count bytes from buffer; each byte as at least `digits` hexadecimal digits
// (0 or 1: as few as the value needs, "0" for zero), a blank between bytes
// when separated (none after the last). A count of 0 or less gives "".
std::string BytesToHex(const void* buffer, std::int32_t count, std::int32_t digits, bool separated);

}  // namespace core
