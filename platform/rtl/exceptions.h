// The exception tree every layer raises and catches.
//
// Messages are UTF-8 (Russian where the operator sees them). Subclasses exist
// only where callers tell errors apart; the rest raise rtl::Exception itself.
// EAbort is the silent abort: top-level handlers drop it unshown and unlogged.
#pragma once

#include <exception>
#include <string>

namespace rtl {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }
    void SetMessage(std::string message) { message_ = std::move(message); }

private:
    std::string message_;
};

// Base may be qualified (rtl::Exception): the alias keeps the inheriting
// constructor declaration valid.
#define NR_DECLARE_EXCEPTION(Name, Base)            \
    class Name : public Base {                      \
        using InheritedBase = Base;                 \
                                                    \
    public:                                         \
        using InheritedBase::InheritedBase;         \
    }

// Ends a user operation without a message.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
    using Exception::Exception;
};

NR_DECLARE_EXCEPTION(EConvertError, Exception);
NR_DECLARE_EXCEPTION(EMathError, Exception);
NR_DECLARE_EXCEPTION(EIntOverflow, EMathError);
NR_DECLARE_EXCEPTION(EZeroDivide, EMathError);
NR_DECLARE_EXCEPTION(ERangeError, Exception);
NR_DECLARE_EXCEPTION(EListError, Exception);
NR_DECLARE_EXCEPTION(ENotSupported, Exception);

NR_DECLARE_EXCEPTION(EStreamError, Exception);
NR_DECLARE_EXCEPTION(EReadError, EStreamError);
NR_DECLARE_EXCEPTION(EWriteError, EStreamError);
NR_DECLARE_EXCEPTION(EFOpenError, EStreamError);
NR_DECLARE_EXCEPTION(EFCreateError, EStreamError);

NR_DECLARE_EXCEPTION(EVariantError, Exception);
NR_DECLARE_EXCEPTION(EVariantTypeCast, EVariantError);
NR_DECLARE_EXCEPTION(EVariantInvalidOp, EVariantError);
NR_DECLARE_EXCEPTION(EVariantOverflow, EVariantError);

// An operating-system call failed; Code is the errno value.
class EOSError : public Exception {
public:
    EOSError(std::string message, int code) : Exception(std::move(message)), code_(code) {}
    int Code() const noexcept { return code_; }

private:
    int code_;
};

}  // namespace rtl
