// The base of every Firebird object (database, transaction, statement,
// event alerter, generator, coordinator) and the Firebird error tree.
//
// A component owns the status vector its isc_ calls fill and turns a failed
// call into an EInterbaseError (or a subclass callers tell apart: duplicate
// key, lock conflict, foreign key, user exception). A lost connection
// (isc_lost_db_connection) is not raised at once: the component hands it to
// its database, which closes in loss mode, tells its listeners and then
// raises.
//
// Status vector (ibase.h): clusters, each a type word and its arguments.
// Type 0 ends it; type 1 (isc_arg_gds) is followed by one Firebird error
// code; type 3 (isc_arg_cstring) by a length and a pointer; every other
// type by one word. Only the first 20 words are ever examined.
//   example: {1, 335544665, 2, <"PK_T">, 0} -> EibcKeyViolation, codes {335544665}
#pragma once

#include <ibase.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "data/firebird/ib_util.h"

namespace data {

inline constexpr std::int32_t kIscLostDbConnection = 335544741;
inline constexpr std::int32_t kIscDeadlock = 335544336;
inline constexpr std::int32_t kIscLockConflict = 335544345;
inline constexpr std::int32_t kIscNoDup = 335544349;
inline constexpr std::int32_t kIscUniqueKeyViolation = 335544665;
inline constexpr std::int32_t kIscForeignKey = 335544466;
inline constexpr std::int32_t kIscExcept = 335544517;
inline constexpr std::int32_t kIscStreamEof = 335544374;
inline constexpr std::int32_t kIscLogin = 335544472;
inline constexpr std::int32_t kIscNetReadErr = 335544726;
inline constexpr std::int32_t kIscNetWriteErr = 335544727;

// A Firebird 3 client reports a server that died or went away as a failed
// read or write on the connection, never as isc_lost_db_connection; both
// mean the attachment is gone, so they take the same loss handling.
bool IsConnectionLossCode(std::int32_t code);

class EInterbaseError : public EDatabaseError {
public:
    // The message from isc_interprete, the SQL code from isc_sqlcode.
    explicit EInterbaseError(const ISC_STATUS* statusVector);
    EInterbaseError(std::string message, std::int32_t sqlCode, std::vector<std::int32_t> errorCodes);

    std::int32_t SQLCode() const { return sqlCode_; }
    const std::vector<std::int32_t>& ErrorCodes() const { return errorCodes_; }
    bool HasErrorCode(std::int32_t code1, std::int32_t code2) const;
    bool IsKeyViolation() const { return HasErrorCode(kIscUniqueKeyViolation, kIscNoDup); }

    // Builds the error of the class the status vector asks for and raises it.
    [[noreturn]] static void Signal(const ISC_STATUS* statusVector, std::int32_t resultCode);

private:
    std::int32_t sqlCode_ = 0;
    std::vector<std::int32_t> errorCodes_;
};

#define NR_IBC_ERROR(Name)                                                  \
    class Name : public EInterbaseError {                                   \
    public:                                                                 \
        using EInterbaseError::EInterbaseError;                             \
        explicit Name(const EInterbaseError& built) : EInterbaseError(built) {} \
    }
NR_IBC_ERROR(EibcKeyViolation);
NR_IBC_ERROR(EibcLockingError);
NR_IBC_ERROR(EibcForeignKeyViolation);
NR_IBC_ERROR(EibcUserException);
#undef NR_IBC_ERROR

enum class IbErrorClass { Plain, KeyViolation, LockingError, ForeignKeyViolation, UserException };

// Pure walks over a status vector of `words` words (at most 20 are read).
IbErrorClass ClassifyStatusVector(const ISC_STATUS* statusVector, size_t words = ISC_STATUS_LENGTH);
std::vector<std::int32_t> StatusVectorCodes(const ISC_STATUS* statusVector, size_t words = ISC_STATUS_LENGTH);
// The sentence-end rule of error lines.
std::string AddDot(std::string line);

class TibcComponent {
public:
    TibcComponent() = default;
    virtual ~TibcComponent() = default;
    TibcComponent(const TibcComponent&) = delete;
    TibcComponent& operator=(const TibcComponent&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    ISC_STATUS* pstatus() { return status_; }
    // After every isc_ call: nothing when !raise or code == 0; a lost
    // connection (IsConnectionLossCode) goes to HandleConnectionLossage;
    // anything else is raised.
    void CheckErr(ISC_STATUS code, bool raise = true);

protected:
    // The base absorbs isc_lost_db_connection and raises a broken read or
    // write as a plain error: a component without a database to close must
    // not make a dead connection look like success.
    virtual void HandleConnectionLossage();

    ISC_STATUS_ARRAY status_{};

private:
    std::string name_;
};

class TLockableIbcComponent : public TibcComponent {
public:
    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }
    std::recursive_mutex& Mutex() { return mutex_; }

private:
    std::recursive_mutex mutex_;
};

}  // namespace data
