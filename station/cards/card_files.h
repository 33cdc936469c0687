// Opening the card record files (registered debits, payment-card
// operations) and the seam through which tests hold a file or fill the
// disk. Records are written in place by several threads of one process and
// by the station's other programs, so every open takes the file alone and
// retries until a time-out instead of failing on the first refusal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/stream.h"

namespace station {

constexpr std::int32_t kCardFileTimeoutMs = 10000;

// Opens a file without sharing; while it is refused, retries every 10 ms
// until timeoutMs have passed since the first attempt (0: one attempt).
// With mustExist a missing file gives up at once. Returns the descriptor or
// -1 with the last error set.
int OpenFileWithTimeout(std::string_view path, std::uint32_t access, bool mustExist, std::int32_t timeoutMs);

// The card record files' way to the disk.
class ICardFileOpener {
public:
    virtual ~ICardFileOpener() = default;
    // The file opened alone for reading and writing, created when missing;
    // null with the reason in error when it stays held past timeoutMs or
    // cannot be made.
    virtual std::unique_ptr<rtl::TStream> OpenForUpdate(const std::string& path, std::int32_t timeoutMs,
                                                        std::string& error) = 0;
};

// The real files (OpenFileWithTimeout over the station's file layer).
ICardFileOpener& DiskCardFileOpener();

}  // namespace station
