// The base of every device driver and communication channel, and the one
// exception they all raise. Callers anywhere (pump controllers, fiscal
// registers, the user interface) catch EDriverError, show its message to the
// operator unchanged and branch on ErrorCode, so the message layout below is
// a contract:
//
//   <driver name>": "<text>[" (LastError="<n>")"]
//
// where the name is the owner's when OwnerDriver is set, the text is the
// caller's message or, when that is empty, StrError of the code, and the
// suffix appears when the operating-system error folded in is above 0.
// RaiseOsErr puts the failed call and the system's text in front of that
// suffix: "<name>: <message or code text>: <context>: <system text> (Код <n>)
// (LastError=<n>)".
//
// What a reader must know before changing this:
//  1. The short RaiseException forms fold in the calling thread's last OS
//     error (os::GetLastError), so a driver error raised after any failed
//     system call of the same thread carries that number even when the
//     failure is not a system one. Drivers rely on this to show why a port
//     failed; clear the last error first when that is not wanted.
//  2. Only the full RaiseException form is virtual; every other raising
//     operation ends in it, so overriding that one covers them all (a
//     subclass that overrides it adds `using TNirtDriver::RaiseException;`
//     to keep the short forms visible).
//  3. The exception class is chosen by a DriverErrorClass: a function that
//     builds and throws one exception type. DriverErrorClassOf<E> gives it
//     for any E derived from EDriverError with the (message, code)
//     constructor; nullptr means the driver's DefaultErrorType.
//  4. OS error numbers are errno values here; Win32ErrorMessage keeps its
//     name because the whole system calls it by that name.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/base/system/crash_trace.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

namespace core {

// Driver error codes every driver shares; channels use 256 and up, device
// drivers their own ranges.
constexpr std::int32_t kDrvErrUnsupported = 0;
constexpr std::int32_t kDrvErrCrc = 1;
constexpr std::int32_t kDrvErrCollision = 2;
constexpr std::int32_t kDrvErrBadData = 3;
constexpr std::int32_t kDrvErrNoAnswer = 4;
constexpr std::int32_t kDrvErrExchange = 5;

class EDriverError : public rtl::Exception {
public:
    EDriverError(std::string message, std::int32_t code) : Exception(std::move(message)), errorCode_(code) {}

    // The message formatted from format and arguments (rtl::Format rules).
    static EDriverError CreateFmt(std::string_view format, std::initializer_list<rtl::FormatArg> args,
                                  std::int32_t code)
    {
        return EDriverError(rtl::Format(format, args), code);
    }

    // Raises a plain EDriverError (never a subclass) with the formatted
    // message and no driver name, for code that has no driver object. It
    // is inlined so that the crash trace records the caller's location.
    [[noreturn, gnu::always_inline]] static inline void Signal(std::int32_t code, std::string_view format,
                                                                std::initializer_list<rtl::FormatArg> args)
    {
        core::Raise(EDriverError(rtl::Format(format, args), code));
    }

    std::int32_t ErrorCode() const noexcept { return errorCode_; }
    // The OS error folded into the message; 0 when created directly.
    std::int32_t LastError() const noexcept { return lastError_; }
    void SetLastError(std::int32_t value) noexcept { lastError_ = value; }

private:
    std::int32_t errorCode_;
    std::int32_t lastError_ = 0;
};

// Builds an exception of one class from (message, code, last error) and
// throws it.
using DriverErrorClass = void (*)(std::string message, std::int32_t code, std::int32_t lastError);

template <class E>
[[noreturn]] void ThrowDriverErrorOf(std::string message, std::int32_t code, std::int32_t lastError)
{
    E e(std::move(message), code);
    e.SetLastError(lastError);
    throw e;
}

template <class E>
inline constexpr DriverErrorClass DriverErrorClassOf = &ThrowDriverErrorOf<E>;

class TNirtDriver {
public:
    TNirtDriver() = default;
    TNirtDriver(const TNirtDriver&) = delete;
    TNirtDriver& operator=(const TNirtDriver&) = delete;
    virtual ~TNirtDriver() = default;

    // The driver whose name and error texts this one's errors carry (not
    // owned); nullptr after construction.
    TNirtDriver* OwnerDriver() const { return ownerDriver_; }
    void SetOwnerDriver(TNirtDriver* owner) { ownerDriver_ = owner; }

    // The class raised when the raiser names none: EDriverError here.
    virtual DriverErrorClass DefaultErrorType() const;
    // The display name, a fixed Russian text in every concrete driver.
    virtual std::string DriverName() const = 0;
    // The text of a driver error code. Subclasses answer their own codes and
    // hand every other to the inherited version.
    virtual std::string StrError(std::int32_t code) const;

    // Builds the message (see the top of this file) and raises errorClass
    // (DefaultErrorType when nullptr) with ErrorCode = code and LastError =
    // lastError; lastError -1 means the calling thread's last OS error.
    [[noreturn]] virtual void RaiseException(std::int32_t code, std::string_view message, DriverErrorClass errorClass,
                                             std::int32_t lastError) const;
    // With the calling thread's last OS error.
    [[noreturn]] void RaiseException(std::int32_t code, std::string_view message, DriverErrorClass errorClass) const;
    // With DefaultErrorType as well.
    [[noreturn]] void RaiseException(std::int32_t code, std::string_view message = {}) const;
    // The message formatted by rtl::Format.
    [[noreturn]] void RaiseException(std::int32_t code, std::string_view format,
                                     std::initializer_list<rtl::FormatArg> args) const;

    // The form for a failed system call: context names it ("connect",
    // "ReadFile"), osError 0 means the calling thread's last OS error.
    [[noreturn]] void RaiseOsErr(std::int32_t code, std::string_view message, std::string_view context,
                                 std::int32_t osError = 0, DriverErrorClass errorClass = nullptr) const;

private:
    TNirtDriver* ownerDriver_ = nullptr;
};

// The system's text of an error code, trimmed. A code without a text gives
// "Ошибка Windows <code>" when defaultTextWanted (and then no code suffix),
// else the empty text; appendCode adds " (Код <code>)". Never raises.
std::string Win32ErrorMessage(std::int32_t code, bool defaultTextWanted, bool appendCode);

}  // namespace core
