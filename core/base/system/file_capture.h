// Taking files whole: opening a file exclusively while others may still hold
// it, and reading a file into memory (optionally emptying it) for the office
// link's exchange files.
//
// Both wait for a file that someone else holds by retrying every 50 ms. The
// pause between tries goes through SetRetryPause so tests can release the
// holder from inside it instead of sleeping. Share modes are those of
// platform/os/file_share.h: they bind our own programs, not outside ones.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/os/file_stream.h"
#include "platform/rtl/stream.h"

namespace core::sysutil {

// The milliseconds between tries.
constexpr int kRetryPauseMs = 50;
// How long CaptureFileContentsInto waits for a held file by default.
constexpr int kCaptureMaxWaitMs = 30000;

// Called between tries with kRetryPauseMs; the default sleeps. An empty
// function restores the default. Returns the previous one.
using RetryPause = std::function<void(int milliseconds)>;
RetryPause SetRetryPause(RetryPause pause);

// Until seconds have passed (at least one try is made): an existing file is
// opened with the open mode's access and exclusive sharing; a missing file is
// created exclusively unless the mode is plain reading, in which case the
// result is nullptr at once. Returns a stream owning the file, or nullptr
// after the deadline. A negative number of seconds waits without limit.
std::unique_ptr<os::TFileStream> OpenFileExclusively(std::string_view name, std::uint32_t openMode, int seconds);

// While the file exists: opens it (read-write and exclusive when it is to be
// emptied, else for reading while others may read but not write), retrying
// a held file; appends its bytes to the stream at the stream's position and
// leaves the position at the stream's end; empties and flushes the file when
// asked. True when the file was read; false when it does not exist (or
// disappeared, or stayed held for maxWaitMs).
bool CaptureFileContentsInto(std::string_view name, rtl::TMemoryStream& stream, bool emptyAfterwards,
                             int maxWaitMs = kCaptureMaxWaitMs);
// A new memory stream holding the whole file, positioned at 0, or nullptr
// when CaptureFileContentsInto fails.
std::unique_ptr<rtl::TMemoryStream> CaptureFileContents(std::string_view name, bool emptyAfterwards);

}  // namespace core::sysutil
