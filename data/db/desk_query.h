// TDeskQuery: an SQL statement of the desktop dialect over the statement
// interface, as a data set. The adapters hand these out as their query
// objects: a select opens into rows held in memory (it is an in-memory
// table underneath, so navigation, searches, blob streams and copies work
// as they do there); any other statement runs with ExecSQL.
//
// Parameters are ":name" markers (unless ParamCheck is off, as for the
// adapters' select query, whose texts may hold colons of their own); their
// values are bound, never pasted into the text. Every text goes through
// DeskSql first, so "Wares.db", TRUE and dd.mm.yyyy dates work as callers
// wrote them for the old engine.
//
// Field types come from the declared column types the connection reports;
// a column that is an expression takes the type its values have (integer,
// float, text; bytes that are not UTF-8 make a blob). Rows are a snapshot:
// the result is read-only, and edits raise rather than vanish on close.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/db/mem_table.h"
#include "platform/db/desk_connection.h"
#include "platform/db/params.h"

namespace data {

class TDeskQuery : public TCustomMemTable {
public:
    explicit TDeskQuery(db::IDeskConnection& connection);
    ~TDeskQuery() override;

    db::IDeskConnection& Connection() const { return connection_; }

    // Set before SetSQL: whether ":name" markers are parameters.
    bool ParamCheck = true;
    // A select that is read once from start to end (informational here:
    // the rows are held either way).
    bool Unidirectional = false;

    const std::string& SQL() const { return sql_; }
    // Closes the query, forgets the field definitions and re-parses the
    // parameters (values of names that stay are kept).
    void SetSQL(const std::string& text);
    db::TParams& Params() { return params_; }
    db::TParam& ParamByName(const std::string& name) { return params_.ParamByName(name); }

    bool Prepared() const { return prepared_; }
    // Translates the text once; later opens and executions reuse it.
    void Prepare();
    void UnPrepare() { prepared_ = false; translated_.clear(); }

    // Runs a statement that returns no rows; the rows it changed.
    std::int64_t ExecSQL();
    std::int64_t RowsAffected() const { return rowsAffected_; }
    // Reads the field definitions of a select without fetching its rows.
    void FetchFieldDefs();

    // The bound values in marker order (dates of date parameters in the
    // stored date form).
    std::vector<rtl::Variant> BoundValues() const;

    std::unique_ptr<TCustomMemTable> NewInstance() const override
    {
        return std::make_unique<TDeskQuery>(connection_);
    }

    // Field definitions from a result: declared types where known, else
    // from the values.
    static void DefsFromRows(const db::TDeskRows& rows, db::TFieldDefs& defs);

protected:
    void InternalOpen() override;
    void InternalClose() override;
    void InternalInitFieldDefs() override;
    void InternalFillRecords() override;
    void DoBeforeInsert() override;
    void DoBeforeEdit() override;
    void DoBeforeDelete() override;

private:
    // The translated statement to run (one SQLite statement).
    std::string RunnableText();

    db::IDeskConnection& connection_;
    std::string sql_;
    std::string positional_;  // sql_ with "?" for each marker
    std::vector<std::string> markerNames_;
    db::TParams params_;
    bool prepared_ = false;
    std::string translated_;
    std::int64_t rowsAffected_ = 0;
    db::TDeskRows pending_;
    bool havePending_ = false;
};

}  // namespace data
