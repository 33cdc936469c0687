/*
 * Turns the status vector that a failed isc_ call leaves behind into a typed C++ exception.
 * WalkCodes is the one place that steps through the clusters; both the classification and the list
 * of error codes are built on it. CheckErr decides whether a result is ignored, handed to the
 * virtual HandleConnectionLossage as a lost connection, or raised through Signal. The exception
 * holds its own message, SQL code and error codes, so it stays valid after a later call overwrites
 * status_.
 */
#include "data/firebird/ib_component.h"

#include "data/firebird/ib_api.h"
#include "platform/rtl/codec.h"

namespace data {
namespace {

// Calls visit(code) for every type-1 cluster within the first words; stops
// when visit returns true.
template <class Visit>
void WalkCodes(const ISC_STATUS* sv, size_t words, Visit visit)
{
    const size_t limit = words < ISC_STATUS_LENGTH ? words : ISC_STATUS_LENGTH;
    size_t i = 0;
    while (i < limit) {
        const ISC_STATUS type = sv[i];
        if (type == isc_arg_end)
            return;
        if (type == isc_arg_gds) {
            // A code type in the last word of the range has no code after it, so the walk ends
            // instead of reading past limit.
            if (i + 1 >= limit)
                return;
            if (visit(static_cast<std::int32_t>(sv[i + 1])))
                return;
            i += 2;
        } else if (type == isc_arg_cstring) {
            // A counted string takes three words: type, length, pointer. Stepping by two would
            // read the pointer as the next type.
            i += 3;
        } else {
            i += 2;
        }
    }
}

IbErrorClass ClassOf(std::int32_t code, bool& found)
{
    found = true;
    switch (code) {
    case kIscDeadlock:
    case kIscLockConflict: return IbErrorClass::LockingError;
    case kIscNoDup:
    case kIscUniqueKeyViolation: return IbErrorClass::KeyViolation;
    case kIscForeignKey: return IbErrorClass::ForeignKeyViolation;
    case kIscExcept: return IbErrorClass::UserException;
    default: found = false; return IbErrorClass::Plain;
    }
}

std::string MessageFrom(const ISC_STATUS* sv)
{
    // isc_interprete advances its own copy of the pointer; the vector itself
    // stays as it was.
    std::string message;
    std::string buffer(32001, '\0');
    auto* cursor = const_cast<ISC_STATUS*>(sv);
    bool first = true;
    while (true) {
        buffer.assign(32001, '\0');
        // Each call writes one line and moves cursor on; 0 means no clusters are left.
        if (Ib().isc_interprete(buffer.data(), &cursor) == 0)
            break;
        std::string line(buffer.c_str());
        line = rtl::codec::IsValidUtf8(line) ? line : rtl::codec::ToUtf8(line);
        if (!first)
            message += "\r\n";
        message += AddDot(std::move(line));
        first = false;
    }
    return message;
}

}  // namespace

IbErrorClass ClassifyStatusVector(const ISC_STATUS* sv, size_t words)
{
    IbErrorClass result = IbErrorClass::Plain;
    // The first known code wins: {1, 335544517, 1, 335544665, 0} gives UserException, because
    // returning true stops the walk before the key code.
    WalkCodes(sv, words, [&](std::int32_t code) {
        bool found = false;
        const IbErrorClass c = ClassOf(code, found);
        if (found)
            result = c;
        return found;
    });
    return result;
}

std::vector<std::int32_t> StatusVectorCodes(const ISC_STATUS* sv, size_t words)
{
    std::vector<std::int32_t> codes;
    WalkCodes(sv, words, [&](std::int32_t code) {
        codes.push_back(code);
        return false;
    });
    return codes;
}

std::string AddDot(std::string line)
{
    if (line.empty())
        return line;
    size_t end = line.size();
    // Control characters at the end are cut before the dot is added: "abc\r\n" becomes "abc.". A
    // line that already ends in a sentence mark is returned as it came, line break included.
    while (end > 1 && static_cast<unsigned char>(line[end - 1]) < 32)
        --end;
    const char last = line[end - 1];
    if (last == '.' || last == '!' || last == '?')
        return line;
    line.resize(end);
    line += '.';
    return line;
}

EInterbaseError::EInterbaseError(const ISC_STATUS* sv)
    : EDatabaseError(MessageFrom(sv)), sqlCode_(Ib().isc_sqlcode(sv)), errorCodes_(StatusVectorCodes(sv))
{
}

EInterbaseError::EInterbaseError(std::string message, std::int32_t sqlCode, std::vector<std::int32_t> errorCodes)
    : EDatabaseError(std::move(message)), sqlCode_(sqlCode), errorCodes_(std::move(errorCodes))
{
}

bool EInterbaseError::HasErrorCode(std::int32_t code1, std::int32_t code2) const
{
    for (std::int32_t c : errorCodes_) {
        if (c == code1 || c == code2)
            return true;
    }
    return false;
}

void EInterbaseError::Signal(const ISC_STATUS* sv, std::int32_t)
{
    // Built before the class is chosen, so each subclass carries the same message, SQL code and
    // codes.
    EInterbaseError base(sv);
    switch (ClassifyStatusVector(sv)) {
    case IbErrorClass::KeyViolation: throw EibcKeyViolation(base);
    case IbErrorClass::LockingError: throw EibcLockingError(base);
    case IbErrorClass::ForeignKeyViolation: throw EibcForeignKeyViolation(base);
    case IbErrorClass::UserException: throw EibcUserException(base);
    case IbErrorClass::Plain: break;
    }
    throw base;
}

bool IsConnectionLossCode(std::int32_t code)
{
    return code == kIscLostDbConnection || code == kIscNetReadErr || code == kIscNetWriteErr;
}

void TibcComponent::HandleConnectionLossage()
{
    const std::vector<std::int32_t> codes = StatusVectorCodes(status_);
    if (!codes.empty() && codes.front() != kIscLostDbConnection)
        EInterbaseError::Signal(status_, codes.front());
}

void TibcComponent::CheckErr(ISC_STATUS code, bool raise)
{
    if (!raise || code == 0)
        return;
    if (IsConnectionLossCode(static_cast<std::int32_t>(code))) {
        HandleConnectionLossage();
        // Reached only when the handler returned normally, and the caller then goes on as after a
        // success. The override in TibcDatabase returns that way only while loss handling is
        // already running.
        return;
    }
    EInterbaseError::Signal(status_, static_cast<std::int32_t>(code));
}

}  // namespace data
