// Opening files with Windows share modes, which the station's file exchange
// relies on (a reader that denies writers, a writer that holds a file
// exclusively while it empties it).
//
// Linux has no share modes, so each open takes shared open-file-description
// locks (fcntl F_OFD_SETLK) on four marker bytes far past any real file end:
// "has read", "has write", "denies read", "denies write". An open first sets
// its own markers, then tests the opposite ones of every other open; on a
// conflict it lets go and fails with a sharing violation. Setting before
// testing means two racing opens may both fail but never both succeed.
// Markers live with the file description, so closing the descriptor (or the
// process dying) releases them; two opens in one process conflict like two
// processes do.
//
// Rules a reader must know:
//  1. Share modes bind only programs that open through here; other programs
//     see an ordinary file (the locks are advisory).
//  2. The markers are read locks, which need a readable descriptor; a file
//     opened for writing is therefore opened read-write underneath, and must
//     be readable by us.
//  3. A file system without record locks (ENOLCK, EOPNOTSUPP) opens without
//     share checks rather than refusing every open.
//  4. fmCreate never truncates before the share check passed, so creating
//     over a file someone holds fails without destroying its contents.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace os {

// Open modes: one access value, optionally or-ed with one share value.
constexpr std::uint32_t fmOpenRead = 0x0000;
constexpr std::uint32_t fmOpenWrite = 0x0001;
constexpr std::uint32_t fmOpenReadWrite = 0x0002;
constexpr std::uint32_t fmShareCompat = 0x0000;     // as exclusive
constexpr std::uint32_t fmShareExclusive = 0x0010;  // others may neither read nor write
constexpr std::uint32_t fmShareDenyWrite = 0x0020;  // others may read
constexpr std::uint32_t fmShareDenyRead = 0x0030;   // others may write
constexpr std::uint32_t fmShareDenyNone = 0x0040;   // others may read and write
// Creates (or empties) the file, opened read-write; exclusive unless a share
// value is or-ed in.
constexpr std::uint32_t fmCreate = 0xFF00;

// The permissions of every file created here. Station files hold card
// numbers, logs and settings: they are for the owner and the station's group
// only, never for other users. The umask may take more away, never add.
constexpr unsigned kStationFileMode = 0660;

// The error code of a share-mode conflict (the last error after a refused open).
constexpr int kSharingViolation = 16;  // EBUSY

// Opens (or creates, with fmCreate) the file with the mode's access and share
// rules. Returns the descriptor (close-on-exec), or -1 with the last error
// set (kSharingViolation on a conflict, EISDIR for a folder).
int OpenFileShared(std::string_view path, std::uint32_t mode);
// Creates a file that must not exist yet (O_EXCL), with the share rules of
// the mode's share value; -1 with EEXIST when it exists.
int CreateNewFileShared(std::string_view path, std::uint32_t shareMode);

// Creates an empty file with kStationFileMode unless the path (taken as
// written, not translated) exists, for files another library goes on to fill (SQLite would create a database
// readable by every user). False when nothing could be created; the caller
// then leaves the error to that library.
bool CreateStationFileIfMissing(std::string_view path);

bool IsSharingViolation(int code);
// The text to show for an error of a file operation: the system's text, or
// "The file is in use by another process" for a sharing violation.
std::string FileErrorText(int code);

}  // namespace os
