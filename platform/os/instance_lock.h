// The named lock that keeps a second copy of a program from running against
// the same installation: in place of a named mutex, a lock file named after
// the mutex and held with flock. The kernel drops the lock when the process
// dies, however it dies, so a crashed copy never blocks the next start.
//
// Lock files live in a folder of the current user only (UserRuntimeFolder):
// a folder another user can write to would let that user hold our lock, or
// swap the file under us. Whatever goes wrong on the way (the folder is not
// ours, cannot be created, the file cannot be opened) is reported as Failed,
// never as Acquired: callers treat a failure like a running copy, so a broken
// set-up can never let two copies run side by side.
//
// What a reader must know before changing this:
//  1. The lock file is never deleted. Unlinking it while another process
//     waits on it would let a third process lock a new file of the same name
//     and run beside the second.
//  2. A lock belongs to an open file description: two InstanceLock objects
//     of one process exclude each other like two processes do. The file is
//     opened close-on-exec, so programs we start do not inherit the lock.
//  3. Lock names come partly from the command line; LockFileName turns any
//     name into one safe file name of bounded length inside the folder.
#pragma once

#include <string>
#include <string_view>

namespace os {

// The folder for this user's lock files, without a final "/":
// $XDG_RUNTIME_DIR when set, else /run/user/<uid> when it exists, else
// /tmp/nirtek-<uid> (created with mode 0700 when missing). The folder must be
// a real folder (not a link) owned by the effective user without group or
// other access; otherwise the empty text, with the last error set (EPERM for
// a folder that is not private to us).
std::string UserRuntimeFolder();

// True when the path is a real folder owned by the effective user with no
// group or other permission bits; the last error is set when it is not.
bool IsPrivateFolder(std::string_view path);

// The lock file's name for a lock name: "/", "%", control characters and a
// leading "." written as "%XX"; a long name is cut and followed by "~" and a
// 64-bit hash of the whole name; ".lock" appended. Distinct names give
// distinct file names (up to the hash), and the result is at most 230 bytes.
std::string LockFileName(std::string_view lockName);

class InstanceLock {
public:
    enum class Status {
        NotTried,       // TryAcquire has not run (or Release ran)
        Acquired,       // we hold the lock
        HeldElsewhere,  // another process (or another lock object) holds it
        Failed,         // the lock could not be tried; see ErrorCode
    };

    // An empty folder means UserRuntimeFolder(), looked up by TryAcquire.
    explicit InstanceLock(std::string lockName, std::string folder = {});
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Tries once without waiting. Calling it while the lock is held keeps it.
    Status TryAcquire();
    // Gives the lock up (closing the file); nothing when it is not held.
    void Release();
    // The lock file's text, read or replaced while the lock is held (a
    // holder's note, such as its process number); "" / false otherwise.
    std::string ReadNote() const;
    bool WriteNote(std::string_view text);

    Status GetStatus() const { return status_; }
    bool Owns() const { return status_ == Status::Acquired; }
    // The errno value behind Failed (0 otherwise).
    int ErrorCode() const { return error_; }
    // The lock file's full path once TryAcquire has found the folder.
    const std::string& Path() const { return path_; }
    const std::string& LockName() const { return name_; }

private:
    Status Fail(int error);

    std::string name_;
    std::string folder_;
    std::string path_;
    int fd_ = -1;
    int error_ = 0;
    Status status_ = Status::NotTried;
};

}  // namespace os
