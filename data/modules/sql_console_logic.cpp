/*
 * Runs SQL typed at a console on the station or the shop database and returns rows or an affected
 * count. TSqlConsole::Run picks the statement, records it in the history, classifies it and passes
 * it to a TSqlTarget, a callable that hides which database is behind it. For the shop database,
 * TFirebirdSqlConnection opens the connection on demand and delegates to FirebirdSqlTarget, which
 * handles the transaction. Targets capture their connection by reference or pointer, so it must
 * outlive them.
 */
#include "data/modules/sql_console_logic.h"

#include "core/base/system/install_folders.h"
#include "data/firebird/fb_local_server.h"
#include "data/firebird/fb_settings.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/ib_query.h"
#include "data/modules/workstation_dbm.h"
#include "platform/rtl/exceptions.h"
#include "data/firebird/ib_transaction.h"
#include "platform/db/field.h"
#include "platform/rtl/text.h"

namespace configurator {

TSqlTarget DeskSqlTarget(db::IDeskConnection& connection)
{
    return [&connection](const std::string& sql, bool select) {
        TSqlResult r;
        r.select = select;
        if (select)
            r.rows = connection.Query(sql);
        else
            r.affected = connection.Exec(sql).RowsAffected;
        return r;
    };
}

TSqlTarget FirebirdSqlTarget(data::TibcDatabase& database, data::TibcTransaction& transaction)
{
    return [&database, &transaction](const std::string& sql, bool select) {
        // Remembers who started the transaction: one that was already active is neither committed
        // nor rolled back here, but left to its owner.
        const bool started = !transaction.Active();
        if (started)
            transaction.Start();
        TSqlResult r;
        r.select = select;
        try {
            data::TibcQuery query;
            query.SetDatabase(&database);
            query.SetTransaction(&transaction);
            query.SetSelectSQL(sql);
            if (select) {
                query.Open();
                // Column names are collected before the row loop, so a select that finds nothing
                // still returns its headings.
                for (int i = 0; i < query.FieldCount(); ++i)
                    r.rows.Columns.push_back(query.Fields(i).FieldName);
                for (; !query.Eof(); query.Next()) {
                    std::vector<rtl::Variant> row;
                    for (int i = 0; i < query.FieldCount(); ++i)
                        row.push_back(query.Fields(i).AsVariant());
                    r.rows.Rows.push_back(std::move(row));
                }
                query.Close();
            } else {
                query.ExecSQL();
                r.affected = query.RowsAffected;
            }
        } catch (...) {
            if (started && transaction.Active())
                transaction.Rollback();
            throw;
        }
        if (started && transaction.Active())
            transaction.Commit();
        return r;
    };
}

TFirebirdSqlConnection::TFirebirdSqlConnection(std::function<void(data::TibcDatabase&)> setUp)
    : setUp_(std::move(setUp))
{
}

TFirebirdSqlConnection::~TFirebirdSqlConnection()
{
    // An exception leaving a destructor would end the program, so errors are swallowed. The
    // rollback comes first because it needs the open connection.
    try {
        if (transaction_ && transaction_->Active())
            transaction_->Rollback();
        if (database_ && database_->Connected())
            database_->Close();
    } catch (...) {
        // Closing at exit: nothing is left to tell.
    }
}

bool TFirebirdSqlConnection::Connected() const { return database_ && database_->Connected(); }

TSqlTarget TFirebirdSqlConnection::Target()
{
    return [this](const std::string& sql, bool select) {
        if (!Connected()) {
            // The old transaction refers to the old database object, so it is dropped before that
            // object is replaced.
            transaction_.reset();
            database_ = std::make_unique<data::TibcDatabase>();
            database_->ConnectParams().SetCharacterSet("WIN1251");
            try {
                setUp_(*database_);
                database_->Open();
            } catch (const std::exception& e) {
                // With the pointer empty, Connected() stays false and the next statement builds a
                // fresh database object. Errors from setUp_ take this path too.
                database_.reset();
                throw rtl::Exception(std::string("Не удалось подключиться к БД Firebird: ") + e.what());
            }
            transaction_ = std::make_unique<data::TibcTransaction>();
            transaction_->SetDatabase(database_.get());
        }
        return FirebirdSqlTarget(*database_, *transaction_)(sql, select);
    };
}

std::unique_ptr<TFirebirdSqlConnection> InstallationFirebirdSqlConnection()
{
    // A failure while looking for the settings counts as not configured and gives nullptr.
    bool configured = false;
    try {
        configured = core::FirebirdParamsIniExists();
    } catch (const std::exception&) {
    }
    if (!configured)
        return nullptr;
    // The lambda runs at each attempt to connect, not here, so a network path is reported as the
    // error of the statement being run.
    return std::make_unique<TFirebirdSqlConnection>([](data::TibcDatabase& database) {
        const std::string path = rtl::text::Trim(core::GetFirebirdDBParams(true));
        if (data::IsNetworkDatabasePath(path))
            throw rtl::Exception("Сетевые пути к БД не поддерживаются. Укажите локальный для сервера БД путь к файлу. "
                                 "Неправильный путь: " + path);
        database.ConnectParams().SetPath(data::SharedDatabasePath(path));
        data::ApplyFirebirdLogin(database, data::ReadInstallationFirebirdSettings());
    });
}

bool TSqlConsole::IsSelect(const std::string& statement)
{
    // A bare "select" has exactly six characters and is refused, while "SELECT 1" passes. Leading
    // blanks would defeat the comparison; Run trims them beforehand.
    if (statement.size() <= 6)
        return false;
    std::string head = statement.substr(0, 6);
    for (char& c : head)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return head == "select";
}

TSqlResult TSqlConsole::Run(const std::string& text, const std::string& selection, const TSqlTarget& target)
{
    const std::string statement = rtl::text::Trim(selection.empty() ? text : selection);
    // Compared with the entry being shown, not the newest. With A, B, C and the position on B,
    // running B again adds nothing, while running A appends it as a fourth entry and moves the
    // position there. The empty test must come first, as it guards the index.
    if (history_.empty() || history_[current_] != statement) {
        current_ = history_.size();
        history_.push_back(statement);
    }
    return target(statement, IsSelect(statement));
}

bool TSqlConsole::Back(std::string& statement)
{
    if (history_.empty() || current_ == 0)
        return false;
    statement = history_[--current_];
    return true;
}

bool TSqlConsole::Forward(std::string& statement)
{
    // With three entries and the position at 2, 2 + 1 >= 3 ends the walk and leaves the caller's
    // statement untouched.
    if (history_.empty() || current_ + 1 >= history_.size())
        return false;
    statement = history_[++current_];
    return true;
}

}  // namespace configurator
