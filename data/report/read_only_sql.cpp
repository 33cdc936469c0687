/*
 * Scans a statement once, left to right, and names the first reason to refuse it, or gives an
 * empty string when it finds none. Comments and quoted pieces are stepped over, so only bare words
 * count: the first must be SELECT or WITH, and none after it may be on the list of writing words.
 * RequireReadOnlySql turns a reason into an exception that quotes the statement.
 */
#include "data/report/read_only_sql.h"

#include <array>
#include <string>


namespace report {

namespace {

// Words that change data or the schema, run code or end a transaction, in
// the dialects of SQLite and Firebird.
constexpr std::array<std::string_view, 26> kWritingWords = {
    "INSERT",  "UPDATE",   "DELETE",  "MERGE",    "INTO",   "UPSERT",   "CREATE", "DROP",    "ALTER",
    "RECREATE", "TRUNCATE", "ATTACH",  "DETACH",   "PRAGMA", "VACUUM",   "REINDEX", "ANALYZE", "BEGIN",
    "COMMIT",  "ROLLBACK", "SAVEPOINT", "RELEASE", "GRANT",  "REVOKE",   "EXECUTE", "DECLARE"};

// Bytes from 0x80 up count as word characters, so a UTF-8 name stays in one piece and no ASCII
// part of it is compared alone.
bool IsWordChar(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c >= 0x80;
}

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string UpperAscii(std::string_view word)
{
    std::string out(word);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

std::string ReadOnlySqlFault(std::string_view sql)
{
    bool sawWord = false;
    bool ended = false;  // a ";" closed the statement
    std::size_t i = 0;
    const std::size_t n = sql.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(sql[i]);
        if (IsBlank(c)) {
            ++i;
            continue;
        }
        if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const std::size_t close = sql.find("*/", i + 2);
            if (close == std::string_view::npos) return "незакрытый комментарий";
            i = close + 2;
            continue;
        }
        if (c == ';') {
            // Blanks, comments and further semicolons may follow; anything else counts as a second
            // statement.
            ended = true;
            ++i;
            continue;
        }
        if (ended) return "больше одного оператора";
        // Quoted text is skipped whole, so 'DELETE' as a value or "update" as a column name
        // passes.
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : static_cast<char>(c);
            const std::size_t end = sql.find(close, i + 1);
            if (end == std::string_view::npos) return "незакрытая строка или имя";
            if (!sawWord) return "не запрос SELECT";
            i = end + 1;  // a doubled quote reopens at once and is skipped alike
            continue;
        }
        if (IsWordChar(c)) {
            const std::size_t start = i;
            while (i < n && IsWordChar(static_cast<unsigned char>(sql[i]))) ++i;
            // Whole words are compared without regard to ASCII case: "delete" is refused, while
            // "UPDATE_DATE" passes.
            const std::string word = UpperAscii(sql.substr(start, i - start));
            if (!sawWord) {
                if (word != "SELECT" && word != "WITH") return "не запрос SELECT";
                sawWord = true;
                continue;
            }
            for (std::string_view w : kWritingWords)
                if (word == w) return "изменяющее слово " + word;
            continue;
        }
        // A symbol before the first word is refused, so "(SELECT 1)" fails.
        if (!sawWord) return "не запрос SELECT";
        ++i;
    }
    if (!sawWord) return "пустой оператор";
    return {};
}

void RequireReadOnlySql(std::string_view sql)
{
    const std::string fault = ReadOnlySqlFault(sql);
    if (!fault.empty())
        throw EReportStatementRefused("Шаблон отчета может только читать данные, оператор отклонен (" + fault +
                                      "): " + std::string(sql));
}

}  // namespace report
