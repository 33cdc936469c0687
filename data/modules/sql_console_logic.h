// The SQL console page without a display: the statement run (the selected
// part of the text, else all of it), its history, and the result — the
// rows of a select or the affected row count of any other statement — on
// the station database or, ticked "Firebird", on the shop database.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/desk_connection.h"

namespace data {
class TibcDatabase;
class TibcTransaction;
}

namespace configurator {

struct TSqlResult {
    bool select = false;
    db::TDeskRows rows;         // a select's rows
    std::int64_t affected = 0;  // "Затронуто рядов" of any other statement
};

// A database the console runs on: a select gives rows, anything else the
// affected row count. Errors pass on to the caller.
using TSqlTarget = std::function<TSqlResult(const std::string& sql, bool select)>;
TSqlTarget DeskSqlTarget(db::IDeskConnection& connection);
// The shop database on Firebird, in its read-write transaction: started
// for the statement when it is not running, and then committed (rolled
// back on failure), so that a change typed at the console is kept.
TSqlTarget FirebirdSqlTarget(data::TibcDatabase& database, data::TibcTransaction& transaction);

// The console's own connection to the shop database on Firebird (config
// keeps no shop storage of its own): set up by setUp (file and login) and
// opened at the first statement, so a database that is down never holds up
// the configurator's start; a failed open is that statement's error and is
// tried again at the next.
class TFirebirdSqlConnection {
public:
    explicit TFirebirdSqlConnection(std::function<void(data::TibcDatabase&)> setUp);
    ~TFirebirdSqlConnection();
    TFirebirdSqlConnection(const TFirebirdSqlConnection&) = delete;
    TFirebirdSqlConnection& operator=(const TFirebirdSqlConnection&) = delete;
    // Valid while the connection lives.
    TSqlTarget Target();
    bool Connected() const;

private:
    std::function<void(data::TibcDatabase&)> setUp_;
    std::unique_ptr<data::TibcDatabase> database_;
    std::unique_ptr<data::TibcTransaction> transaction_;
};
// The connection to the installation's trade database (its Firebird
// settings' file and login, through the station-local server when the
// process shares through it); nullptr when it has no Firebird settings.
std::unique_ptr<TFirebirdSqlConnection> InstallationFirebirdSqlConnection();

class TSqlConsole {
public:
    // "select" and at least one character more, letter case aside.
    static bool IsSelect(const std::string& statement);
    // The statement of the text or its selection (trimmed), added to the
    // history unless it is the current entry, then run; an error passes on
    // with the statement already in the history.
    TSqlResult Run(const std::string& text, const std::string& selection, const TSqlTarget& target);
    // "<<" and ">>": the entry to show, or false when there is none.
    bool Back(std::string& statement);
    bool Forward(std::string& statement);
    const std::vector<std::string>& History() const { return history_; }

private:
    std::vector<std::string> history_;
    std::size_t current_ = 0;
};

}  // namespace configurator
