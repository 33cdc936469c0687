// The byte channel every device driver talks through: one open line (a
// serial port, a TCP or UDP socket, a pipe, a multiplexer channel) that
// reads and writes byte blocks with time-outs and reports failures as driver
// errors with the channel codes below. Drivers choose a concrete channel
// through the port factories and then use only these operations, so every
// contract here binds all subclasses.
//
// What a reader must know before changing this:
//  1. Handle is a file descriptor, -1 while closed. Subclasses that keep
//     their line elsewhere (a shared serial line) override FreeHandle,
//     GetHandle, SetHandle and IsOpened together.
//  2. Read and Write return the number of bytes moved; fewer than asked is
//     not an error there. ReadBuffer and WriteBuffer turn a short transfer
//     into codes 264 and 266.
//  3. A time-out of -1 means the channel's own default.
//  4. The destructor closes only what this class knows how to close:
//     virtual calls from a destructor reach no subclass, so a subclass that
//     overrides Close or FreeHandle calls Close in its own destructor.
//  5. Raising goes through TNirtDriver, so messages carry the channel's
//     driver name (or its owner's) and the calling thread's last OS error.
#pragma once

#include <cstdint>
#include <string>

#include "core/drivers/nirt_driver.h"

namespace core {

// Channel error codes (StrError answers them; 265 has no text of its own).
constexpr std::int32_t kChErrBadComNumber = 257;
constexpr std::int32_t kChErrNotOpened = 258;
constexpr std::int32_t kChErrOpen = 259;
constexpr std::int32_t kChErrInit = 260;
constexpr std::int32_t kChErrPurge = 261;
constexpr std::int32_t kChErrRead = 262;
constexpr std::int32_t kChErrWrite = 263;
constexpr std::int32_t kChErrNoAnswer = 264;
constexpr std::int32_t kChErrTransfer = 266;
constexpr std::int32_t kChErrNotInitialized = 267;

// Codes answered by ChannelType (2 is not used).
constexpr int kChannelPlain = 0;
constexpr int kChannelSocket = 1;
constexpr int kChannelPipe = 3;
constexpr int kChannelTapiLine = 4;
constexpr int kChannelVexa4 = 5;
constexpr int kChannelVexa7 = 6;

// Block size ClearPendingInput reads with.
constexpr std::int32_t kClearPendingInputBlock = 2001;

class TComChannel : public TNirtDriver {
public:
    TComChannel() = default;
    ~TComChannel() override;

    std::string StrError(std::int32_t code) const override;

    // Read; fewer than count bytes raise 264.
    void ReadBuffer(void* buffer, std::int32_t count, std::int32_t timeout);
    std::uint8_t ReadByte(std::int32_t timeout);
    // Write; a result other than count raises 266; then Flush.
    void WriteBuffer(const void* buffer, std::int32_t count, std::int32_t timeout);
    void WriteByte(std::uint8_t value, std::int32_t timeout);
    // Reads blocks of up to 2001 bytes with the time-out until a read
    // returns 0; returns the number of bytes thrown away.
    std::int32_t ClearPendingInput(std::int32_t timeout);

    // Closes the descriptor and sets the handle to -1.
    virtual void FreeHandle();
    virtual int GetHandle() const;
    virtual void SetHandle(int value);
    virtual bool IsComPort() const { return false; }
    virtual bool IsPipe() const { return false; }
    virtual bool IsSocket() const { return false; }
    virtual bool IsTapiLine() const { return false; }
    virtual bool IsTCP() const { return false; }
    virtual bool IsUDP() const { return false; }
    // The code of the first true of IsVexa7, IsVexa4, IsPipe, IsSocket,
    // IsTapiLine; else kChannelPlain.
    virtual int ChannelType() const;
    // Text naming the line ("COM3", "10.0.0.5:3000"); empty here.
    virtual std::string Endpoint() const { return {}; }
    virtual bool IsOpened() const;
    // FreeHandle when open.
    virtual void Close();
    // Waits until written data has left (a terminal's output queue drains);
    // nothing for descriptors without such a queue.
    virtual void Flush();
    virtual void CloseGracefully(std::int32_t timeout);
    // Up to count bytes within the time-out (ms, -1 the default); returns
    // the number moved.
    virtual std::int32_t Read(void* buffer, std::int32_t count, std::int32_t timeout) = 0;
    virtual std::int32_t Write(const void* buffer, std::int32_t count, std::int32_t timeout) = 0;
    virtual bool IsVexa4() const { return false; }
    virtual bool IsVexa7() const { return false; }
    // False: the caller switches the RS-485 direction itself (RTS).
    virtual bool AutoRS485() const { return false; }
    // Raises code 0 (unsupported command) here.
    virtual void BreakLink();
    virtual bool IsReliableConnection() const { return false; }
    // Exclusive use of a shared line begins and ends here in subclasses.
    virtual void AcquireAccess(bool purge);
    virtual void ReleaseAccess();

protected:
    int handle_ = -1;
};

}  // namespace core
