// The end of an event file after a writer died in the middle of an append.
//
// An append is one write of a whole frame under the append lock, so a file
// can only end torn: the whole records, then the first bytes of one frame.
// A reader skips such a fragment as damage, but a writer that appended after
// it would leave a gap in the middle of the file that never goes away. So
// before the first append, an opening writer cuts the fragment off.
//
// Only the file's last bytes are read: the walk goes backwards from the end
// and stops at the first record that ends where the file ends (nothing is
// torn) or at the last whole record that a torn frame follows. Frames count
// as whole when their CRC matches (record version 74 and up, which every
// writer of these files has used since); a frame found inside another
// record's data is not taken for the last record unless a whole record ends
// right before it.
//
// Rules a reader must know:
//  1. Nothing is cut unless the bytes after the last whole record are the
//     start of a frame cut short (a header cut, or a Length past the end).
//     Other damage stays for the readers to skip.
//  2. A window holding no whole record at all says nothing, unless it starts
//     at the first record: then a torn first record is cut back to the
//     header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace os {
class TFileStream;
}

namespace data {

// The bytes TrimTornTail reads from the end of a file at first, and at most.
inline constexpr std::int64_t kTornTailFirstWindow = 64 * 1024;
inline constexpr std::int64_t kTornTailLastWindow = 17 * 1024 * 1024;

// Where the file should end. tail holds the file from offset tailStart to
// its end; the records begin at offset firstRecord. Returns the file's size
// when nothing is torn, the offset to cut back to when a torn frame follows
// the last whole record (firstRecord when the first record is the torn
// one), or -1 when the window cannot tell.
std::int64_t WholeRecordsEnd(std::string_view tail, std::int64_t tailStart, std::int64_t firstRecord);

// Cuts a torn tail off an open event file whose records begin at
// firstRecord, reading a growing window from its end. Returns the number of
// bytes cut (0 when none); raises rtl::EOSError when the file cannot be read
// or cut. The caller holds the file's append lock.
std::int64_t TrimTornTail(os::TFileStream& file, std::int64_t firstRecord);

}  // namespace data
