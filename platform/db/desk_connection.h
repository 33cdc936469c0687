// The statement interface the desktop tables run on: SQL text with bound
// values in, rows or a change count out, and transactions. TDeskTable, the
// desktop adapter and the station database unit speak only this interface,
// so the main computer runs them over its own SQLite file and the other
// workstations over the SQLite server, with the same code.
//
// Values cross as Variants: null, integers, floats, texts (UTF-8) and blobs
// (raw bytes in a string Variant). Dates are texts in the one stored form of
// StoredDateTime below; callers that know a column is a date convert before
// binding, and a bare date-time Variant is bound in the full form.
//
// Transactions nest by count: the outermost BeginTransaction starts a real
// one (BEGIN IMMEDIATE, so two writers queue on the busy time-out instead of
// failing half-way), the outermost Commit commits. A Rollback at any depth
// dooms the whole transaction: the outermost level then rolls back, and its
// Commit reports the failure instead of pretending the work was recorded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/db_error.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

namespace db {

// The desktop engine's code for a duplicate key, which callers test for.
constexpr int kDeskKeyViolation = 9729;

struct TDeskRows {
    std::vector<std::string> Columns;
    // The declared type of each column that is a table column ("CHAR(20)",
    // "MONEY"), empty for expressions; may be empty as a whole when the
    // connection cannot tell.
    std::vector<std::string> DeclTypes;
    std::vector<std::vector<rtl::Variant>> Rows;
};

struct TDeskExecResult {
    std::int64_t RowsAffected = 0;
    std::int64_t LastInsertId = 0;
};

class IDeskConnection {
public:
    virtual ~IDeskConnection() = default;
    virtual TDeskRows Query(const std::string& sql, const std::vector<rtl::Variant>& params = {}) = 0;
    virtual TDeskExecResult Exec(const std::string& sql, const std::vector<rtl::Variant>& params = {}) = 0;
    virtual void BeginTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual int TransactionDepth() const = 0;
};

// Begins on construction; rolls back on destruction unless committed, so an
// exception between two writes leaves neither behind.
class TDeskTransaction {
public:
    explicit TDeskTransaction(IDeskConnection& connection) : connection_(connection) { connection_.BeginTransaction(); }
    ~TDeskTransaction();
    TDeskTransaction(const TDeskTransaction&) = delete;
    TDeskTransaction& operator=(const TDeskTransaction&) = delete;
    void Commit();

private:
    IDeskConnection& connection_;
    bool done_ = false;
};

// An identifier in double quotes with inner quotes doubled.
std::string QuoteIdent(std::string_view name);

// Stored forms of dates and times: "yyyy-mm-dd", "hh:nn:ss.zzz" and
// "yyyy-mm-dd hh:nn:ss.zzz". Text in these forms sorts in time order. A
// value outside 0001-01-01 .. 9999-12-31 (or no number) raises
// EDatabaseError with a Russian message naming the range.
std::string StoredDate(rtl::TDateTime value);
std::string StoredTime(rtl::TDateTime value);
std::string StoredDateTime(rtl::TDateTime value);
// Reads any of the three forms (a date alone, a time alone, or both); false
// for other text.
bool ParseStoredDateTime(std::string_view text, rtl::TDateTime& out);

}  // namespace db
