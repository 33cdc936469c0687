// TFileStream: a stream over a file opened with a share mode (file_share.h).
//
// The constructor raises EFOpenError "Cannot open file "<name>". <reason>"
// or, for fmCreate, EFCreateError "Cannot create file "<name>". <reason>",
// the reason being the system's text (or the sharing-violation text). The
// stream owns its descriptor and closes it, which also releases its share
// markers. Read and Write move what they can and return the count (the last
// error set on a failure); a stream opened with fmOpenWrite refuses reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/file_share.h"
#include "platform/rtl/stream.h"

namespace os {

class TFileStream : public rtl::TStream {
public:
    TFileStream(std::string_view fileName, std::uint32_t mode);
    // Adopts a descriptor opened by OpenFileShared with the given mode.
    TFileStream(int handle, std::string fileName, std::uint32_t mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    // The new position, or -1 with the last error set.
    std::int64_t Seek(std::int64_t offset, rtl::SeekOrigin origin) override;
    std::int64_t Size() override;
    // Raises EOSError when the file cannot be resized.
    void SetSize(std::int64_t newSize) override;

    // Writes the file's data to the disk (fsync); raises EWriteError on failure.
    void Flush();
    int Handle() const { return fd_; }
    const std::string& FileName() const { return fileName_; }

private:
    int fd_ = -1;
    std::string fileName_;
    bool canRead_ = true;
};

}  // namespace os
