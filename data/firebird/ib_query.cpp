// The query: its select text, field definitions without opening, and
// statements run without opening (ExecSQL).
#include "data/firebird/ib_query.h"

#include "platform/rtl/text.h"

namespace data {

TibcCustomQuery::TibcCustomQuery() { SetReadOnly(true); }

// An open cursor already has its columns described, so they are taken from it. Otherwise the text
// is prepared just long enough to read the columns and unprepared again, without being executed.
void TibcCustomQuery::InternalInitFieldDefs()
{
    if (IsCursorOpen()) {
        DoInitFieldDefs(*selectStatement_);
        return;
    }
    CheckDatabaseAndTransaction();
    const std::string sql = rtl::text::Trim(GetSelectSQL(true));
    if (sql.empty())
        db::DatabaseError("SQL Property is not assigned");
    selectStatement_->SetSQL(sql);
    selectStatement_->Prepare();
    DoInitFieldDefs(*selectStatement_);
    selectStatement_->UnPrepare();
}

void TibcQuery::SetSelectSQL(const std::string& text)
{
    CheckInactive();
    // Leaving early for the same text keeps the field definitions and the parameter list as they
    // are.
    if (text == selectSQL_)
        return;
    selectSQL_ = text;
    FieldDefs().SetUpdated(false);
    RefreshParams();
}

// Splits at line feeds and drops a carriage return before each: "a\r\nb" gives "a" and "b". An
// empty text gives no lines, while a text that ends in a line feed gives a last empty line.
std::vector<std::string> TibcQuery::SQL() const
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= selectSQL_.size() && !selectSQL_.empty()) {
        const size_t end = selectSQL_.find('\n', start);
        std::string line = selectSQL_.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

void TibcQuery::SetSQL(const std::vector<std::string>& lines)
{
    CheckInactive();
    std::string text;
    for (const auto& l : lines)
        text += l + "\n";
    SetSelectSQL(rtl::text::Trim(text));
}

void TibcQuery::Prepare()
{
    selectStatement_->SetSQL(selectSQL_);
    selectStatement_->Prepare();
}

void TibcQuery::UnPrepare()
{
    // The cursor belongs to the statement, so the data set closes first.
    if (Active())
        Close();
    selectStatement_->UnPrepare();
}

void TibcQuery::ExecSQL()
{
    CheckDatabaseAndTransaction();
    Prepare();
    CheckRefreshParams();
    SetSelectQueryParams(false);
    selectStatement_->InternalExec(false);
    // Read before the Close below, while the statement is still as executed.
    RowsAffected = selectStatement_->InternalGetRowsAffected();
    // A statement without a cursor is never closed, so the transaction
    // hears of it here: auto-commit and auto-finish then treat it as they
    // treat any executed statement.
    const bool cursor = selectStatement_->IsOpen();
    selectStatement_->Close(true);
    if (!cursor)
        Transaction()->StatementExecuted(*selectStatement_);
}

// An empty value goes on to the base class, so clearing a filter works; other text raises an
// error.
void TibcQuery::SetFilterText(const std::string& value)
{
    if (!value.empty())
        db::DatabaseError("Filters is not supported in TibcQuery");
    TibcCustomQuery::SetFilterText(value);
}

}  // namespace data
