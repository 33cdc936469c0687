// Desktop table utilities over SQLite.
#include "data/db/desk_table_utils.h"

#include <algorithm>
#include <cctype>

#include "data/db/desk_query.h"
#include "data/db/station_db.h"
#include "platform/db/desk_sql.h"
#include "platform/db/desk_table.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

using rtl::Variant;

namespace {

// CopyTable writes to this schema name, and BackupDeskTables attaches and detaches the backup file
// under it, so it is valid only between those two steps.
constexpr const char* kBackupSchema = "nr_backup";
// Prefix of the temporary table in ChangeField: Wares is rebuilt as nr_rebuild_Wares, which takes
// the original name before the transaction commits.
constexpr const char* kRebuildPrefix = "nr_rebuild_";

// One lexeme of a stored CREATE statement.
struct Lexeme {
    // A half-open range of byte offsets. Callers cut pieces out of the original text with it, so
    // quoting and spacing survive a rewrite.
    size_t begin, end;  // in the text
    std::string word;   // unquoted identifier or keyword; empty for punctuation and literals
    // Zero for words and for string literals, so a bracket or comma inside quotes never counts as
    // structure.
    char punct = 0;
};

// Splits SQL text into identifiers (quoted or bare), literals and single
// punctuation characters; enough to find column definitions in the
// statements SQLite keeps in its schema.
std::vector<Lexeme> Scan(const std::string& s)
{
    std::vector<Lexeme> out;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isspace(c)) {
            ++i;
            continue;
        }
        Lexeme p{i, i, {}, 0};
        if (c == '"' || c == '`' || c == '[' || c == '\'') {
            char close = c == '[' ? ']' : static_cast<char>(c);
            size_t j = i + 1;
            std::string text;
            for (;;) {
                // A quote that is never closed raises instead of giving a cut-off lexeme.
                if (j >= s.size())
                    throw db::EDatabaseError("Не удалось разобрать описание таблицы");
                if (s[j] == close) {
                    // A doubled quote stands for one quote character, so "a""b" reads as a"b.
                    // Square brackets have no such escape and end at the first "]".
                    if (close != ']' && j + 1 < s.size() && s[j + 1] == close) {
                        text += close;
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += s[j++];
            }
            p.end = j + 1;
            // String literals get no word, so a default such as 'CHECK' is not taken for a
            // keyword. An empty quoted identifier becomes a space, because an empty word would
            // mark it as a literal.
            if (c != '\'')
                p.word = text.empty() ? std::string(" ") : text;
        } else if (std::isalnum(c) || c == '_' || c >= 0x80) {
            // Bytes from 0x80 up count as letters, which keeps UTF-8 names whole. Digits count as
            // well, so the 20 in VARCHAR(20) is a word of its own.
            size_t j = i;
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' ||
                                    static_cast<unsigned char>(s[j]) >= 0x80))
                ++j;
            p.end = j;
            p.word = s.substr(i, j - i);
        } else {
            p.end = i + 1;
            p.punct = static_cast<char>(c);
        }
        out.push_back(p);
        i = p.end;
    }
    return out;
}

// These words end a column's type in RewriteCreate, and they also keep a table constraint such as
// PRIMARY KEY (...) from being taken for a column. The comparison ignores case.
bool IsConstraintWord(const std::string& w)
{
    static const char* const kWords[] = {"CONSTRAINT", "PRIMARY", "NOT",   "NULL",      "UNIQUE", "CHECK",
                                         "DEFAULT",    "COLLATE", "REFERENCES", "GENERATED", "AS"};
    for (const char* k : kWords)
        if (rtl::text::SameText(w, k))
            return true;
    return false;
}

// The position of the column list's "(" and its matching ")".
std::pair<size_t, size_t> ColumnList(const std::vector<Lexeme>& p)
{
    // The pair returned holds indexes into p, not text offsets. Nesting is counted, so the ")" of
    // VARCHAR(20) does not end the list. Text without "(" or without its match ends in the
    // exception.
    size_t open = 0;
    while (open < p.size() && p[open].punct != '(')
        ++open;
    int depth = 0;
    for (size_t k = open; k < p.size(); ++k) {
        if (p[k].punct == '(')
            ++depth;
        else if (p[k].punct == ')' && --depth == 0)
            return {open, k};
    }
    throw db::EDatabaseError("Не удалось разобрать описание таблицы");
}

// A declared type with its first size replaced (or added).
std::string Resized(const std::string& type, int length)
{
    // Only the first number changes: with length 12, DECIMAL(10,2) becomes DECIMAL(12,2). A bare
    // VARCHAR becomes VARCHAR(12).
    size_t open = type.find('(');
    if (open == std::string::npos)
        return rtl::text::Trim(type) + "(" + std::to_string(length) + ")";
    size_t numEnd = open + 1;
    while (numEnd < type.size() && type[numEnd] != ',' && type[numEnd] != ')')
        ++numEnd;
    return type.substr(0, open + 1) + std::to_string(length) + type.substr(numEnd);
}

// The stored CREATE TABLE text with one column's declared type replaced,
// and under another name.
std::string RewriteCreate(const std::string& createSql, const std::string& newName, const std::string& field,
                          const TDeskFieldChange& change, bool& found)
{
    // Column definitions are taken one by one in their original order. The matching one is rebuilt
    // from name, new type and remaining constraints, and the others are copied verbatim. With
    // Length 40, Name VARCHAR(20) NOT NULL comes out as Name VARCHAR(40) NOT NULL.
    std::vector<Lexeme> p = Scan(createSql);
    auto [open, close] = ColumnList(p);
    std::string defs;
    size_t start = open + 1;
    int depth = 0;
    found = false;
    // Takes the lexemes from a up to but not including b, which form one column definition or
    // table constraint.
    auto emit = [&](size_t a, size_t b) {
        if (a >= b)
            return;
        std::string column = createSql.substr(p[a].begin, p[b - 1].end - p[a].begin);
        // The first lexeme decides, compared without case and without its quotes.
        if (!p[a].word.empty() && !IsConstraintWord(p[a].word) && rtl::text::SameText(p[a].word, field)) {
            found = true;
            size_t typeEnd = a + 1;
            int d = 0;
            // The type runs up to the first constraint word outside brackets. For Name VARCHAR(20)
            // NOT NULL it covers VARCHAR, (, 20 and ), and stops at NOT.
            while (typeEnd < b && (d > 0 || p[typeEnd].word.empty() || !IsConstraintWord(p[typeEnd].word))) {
                if (p[typeEnd].punct == '(')
                    ++d;
                else if (p[typeEnd].punct == ')')
                    --d;
                ++typeEnd;
            }
            std::string type = a + 1 < typeEnd
                                   ? createSql.substr(p[a + 1].begin, p[typeEnd - 1].end - p[a + 1].begin)
                                   : std::string();
            // The type is replaced before the length is applied, so Type CHAR with Length 30 gives
            // CHAR(30). With only a length, the old type is kept and resized.
            if (!change.Type.empty())
                type = change.Type;
            if (change.Length > 0)
                type = Resized(type, change.Length);
            std::string rest = typeEnd < b ? createSql.substr(p[typeEnd].begin, p[b - 1].end - p[typeEnd].begin)
                                           : std::string();
            // The name is cut from the original text, so it keeps its quotes.
            column = createSql.substr(p[a].begin, p[a].end - p[a].begin) + " " + type + (rest.empty() ? "" : " " + rest);
        }
        defs += (defs.empty() ? "" : ", ") + column;
    };
    for (size_t k = open + 1; k < close; ++k) {
        // Only commas outside inner brackets separate definitions, so DECIMAL(10,2) stays in one
        // piece.
        if (p[k].punct == '(')
            ++depth;
        else if (p[k].punct == ')')
            --depth;
        else if (p[k].punct == ',' && depth == 0) {
            emit(start, k);
            start = k + 1;
        }
    }
    // The last definition has no comma after it and is emitted here.
    emit(start, close);
    // Whatever follows the list, such as WITHOUT ROWID, is carried over unchanged.
    std::string tail = createSql.substr(p[close].end);
    return "CREATE TABLE " + db::QuoteIdent(newName) + " (" + defs + ")" + tail;
}

// The table's own spelling in the schema, and its CREATE text; empty when
// there is no such table.
std::pair<std::string, std::string> FindTable(db::IDeskConnection& c, const std::string& table,
                                              const std::string& schema = "main")
{
    // A schema name cannot be a bound parameter, so it is joined into the text, while the table
    // name is bound. NOCASE folds ASCII letters only.
    db::TDeskRows r = c.Query("SELECT name, sql FROM " + schema +
                                  ".sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE",
                              {Variant(DeskTableName(table))});
    if (r.Rows.empty())
        return {};
    // Callers go on with the name as the schema spells it, since later lookups such as the one in
    // IndexSqls compare it exactly.
    return {rtl::VarToStr(r.Rows[0][0]), rtl::VarToStr(r.Rows[0][1])};
}

std::vector<std::string> IndexSqls(db::IDeskConnection& c, const std::string& table)
{
    // The indexes SQLite makes itself for UNIQUE and PRIMARY KEY have no SQL text. They are left
    // out because they come back with the CREATE TABLE statement.
    db::TDeskRows r = c.Query(
        "SELECT sql FROM main.sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL", {Variant(table)});
    std::vector<std::string> out;
    for (const auto& row : r.Rows)
        out.push_back(rtl::VarToStr(row[0]));
    return out;
}

bool HasSequenceTable(db::IDeskConnection& c, const std::string& schema)
{
    // SQLite creates sqlite_sequence only once a table with AUTOINCREMENT exists; selecting from
    // it before that would fail.
    return !c.Query("SELECT 1 FROM " + schema + ".sqlite_master WHERE name = 'sqlite_sequence'").Rows.empty();
}

void RenameInIndexMetadata(db::IDeskConnection& c, const std::string& table, const std::string& from,
                           const std::string& to)
{
    // The metadata table must exist before it is read. SQLite's RENAME COLUMN adjusts the indexes
    // themselves but knows nothing of the field lists kept as text here.
    db::DeskSql::EnsureMetadata(c);
    db::TDeskRows r = c.Query("SELECT index_name, fields FROM " + db::QuoteIdent(db::kDeskIndexTable) +
                                  " WHERE table_name = ?",
                              {Variant(table)});
    for (const auto& row : r.Rows) {
        // Lists may be separated by commas or semicolons; a changed one is written back with
        // semicolons. Renaming B to C turns "A, B" into "A;C".
        std::vector<std::string> names =
            rtl::text::Split(rtl::text::ReplaceAll(rtl::VarToStr(row[1]), ",", ";"), ';');
        bool changed = false;
        std::string joined;
        for (auto& n : names) {
            std::string t = rtl::text::Trim(n);
            if (rtl::text::SameText(t, from)) {
                t = to;
                changed = true;
            }
            joined += (joined.empty() ? "" : ";") + t;
        }
        // Lists that do not mention the field are left exactly as they were.
        if (changed)
            c.Exec("UPDATE " + db::QuoteIdent(db::kDeskIndexTable) + " SET fields = ? WHERE table_name = ? AND index_name = ?",
                   {Variant(joined), Variant(table), row[0]});
    }
}

}  // namespace

std::string DeskTableName(const std::string& name)
{
    // Both "Wares.db" and " Wares.DB " give Wares, while "Wares.v2" keeps its ending. A bare ".db"
    // gives an empty name, which callers have to handle.
    std::string t = rtl::text::Trim(name);
    size_t dot = t.rfind('.');
    if (dot != std::string::npos && rtl::text::SameText(t.substr(dot), ".db"))
        t.resize(dot);
    return t;
}

bool DeskTableExists(db::IDeskConnection& connection, const std::string& table)
{
    if (DeskTableName(table).empty())
        return false;
    return !FindTable(connection, table).first.empty();
}

void ChangeField(db::IDeskConnection& connection, const std::string& table, const std::string& field,
                 const TDeskFieldChange& change)
{
    // Rename, rebuild and metadata changes share one transaction that is committed only at the
    // very end, so no half-changed table is ever committed.
    db::TDeskTransaction tr(connection);
    auto [name, createSql] = FindTable(connection, table);
    if (name.empty())
        throw db::EDBEngineError("Таблица " + table + " не найдена", kDeskTableMissing);
    std::string column;
    // Column 1 of table_info is the name. The table's own spelling is kept, because the caller's
    // may differ in case.
    for (const auto& row : connection.Query("PRAGMA table_info(" + db::QuoteIdent(name) + ")").Rows)
        if (rtl::text::SameText(rtl::VarToStr(row[1]), field))
            column = rtl::VarToStr(row[1]);
    if (column.empty())
        throw db::EDatabaseError("Поле " + field + " не найдено в таблице " + name);

    // This comparison is case-sensitive, unlike the lookup above, so a change of letter case alone
    // is still carried out as a rename.
    if (!change.Name.empty() && change.Name != column) {
        connection.Exec("ALTER TABLE " + db::QuoteIdent(name) + " RENAME COLUMN " + db::QuoteIdent(column) + " TO " +
                        db::QuoteIdent(change.Name));
        RenameInIndexMetadata(connection, name, column, change.Name);
        // The rebuild below looks for the column under its new name, so the CREATE text is read
        // again after SQLite has rewritten it. With the old text RewriteCreate would not find the
        // field.
        column = change.Name;
        createSql = FindTable(connection, name).second;
    }
    // SQLite has no statement that changes a column's type, so a new table is created, filled and
    // put in place of the old one. A pure rename skips this.
    if (!change.Type.empty() || change.Length > 0) {
        const std::string scratch = kRebuildPrefix + name;
        bool found = false;
        std::string rebuilt = RewriteCreate(createSql, scratch, column, change, found);
        if (!found)
            throw db::EDatabaseError("Поле " + column + " не найдено в описании таблицы " + name);
        // Index texts and the AUTOINCREMENT counter must be read now, because DROP TABLE removes
        // both.
        std::vector<std::string> indexes = IndexSqls(connection, name);
        Variant sequence = Variant::Null();
        if (HasSequenceTable(connection, "main")) {
            db::TDeskRows s = connection.Query("SELECT seq FROM sqlite_sequence WHERE name = ?", {Variant(name)});
            if (!s.Rows.empty())
                sequence = s.Rows[0][0];
        }
        connection.Exec(rebuilt);
        // Values are copied by position, which works because RewriteCreate keeps the column order.
        connection.Exec("INSERT INTO " + db::QuoteIdent(scratch) + " SELECT * FROM " + db::QuoteIdent(name));
        connection.Exec("DROP TABLE " + db::QuoteIdent(name));
        // The old table has to be dropped first to free its name.
        connection.Exec("ALTER TABLE " + db::QuoteIdent(scratch) + " RENAME TO " + db::QuoteIdent(name));
        // The index texts refer to the original table name, so they can run only after the rename.
        for (const std::string& index : indexes)
            connection.Exec(index);
        // The copy sets the counter from the rows present, which may be lower than before. If the
        // counter stood at 50 and the largest key is 40, the next key would be 41 instead of 51.
        // The rename has already moved the counter's row to the final name.
        if (!sequence.IsNull())
            connection.Exec("UPDATE sqlite_sequence SET seq = ? WHERE name = ?", {sequence, Variant(name)});
    }
    tr.Commit();
}

void SetFieldSize(db::IDeskConnection& connection, const std::string& table, const std::string& field, int size)
{
    // ChangeField reads a Length of zero or less as "leave the size alone", so such a size would
    // otherwise pass without any effect or message.
    if (size <= 0)
        throw db::EDatabaseError("Неверный размер поля " + field + ": " + std::to_string(size));
    TDeskFieldChange change;
    change.Length = size;
    ChangeField(connection, table, field, change);
}

void ChangeField(db::TDeskTable& table, const std::string& field, const TDeskFieldChange& change)
{
    if (!table.Active())
        db::DatabaseError("Table must be opened to restructure");
    // The table is closed before its structure changes and is left closed; the caller opens it
    // again.
    table.Close();
    ChangeField(table.Connection(), table.TableName, field, change);
}

void SetFieldSize(db::TDeskTable& table, const std::string& field, int size)
{
    // Unlike ChangeField for a table object, this does not require the table to be open. It is
    // left closed here too, even when the size is then refused.
    table.Close();
    SetFieldSize(table.Connection(), table.TableName, field, size);
}

bool PackTableFile(db::IDeskConnection& connection, const std::string& table, bool ignoreErrors)
{
    try {
        // The table name serves only for this check and the messages: VACUUM rebuilds the whole
        // database file, not one table.
        if (!DeskTableExists(connection, table))
            throw db::EDBEngineError("Таблица " + table + " не найдена", kDeskTableMissing);
        // SQLite refuses VACUUM inside a transaction; checking first gives a message that names
        // the table.
        if (connection.TransactionDepth() > 0)
            throw db::EDatabaseError("Сжатие таблицы " + table + " невозможно внутри транзакции");
        connection.Exec("VACUUM");
        return true;
    } catch (const db::EDatabaseError&) {
        // With ignoreErrors a database error becomes a result of false, and this includes a
        // missing table and an open transaction.
        if (!ignoreErrors)
            throw;
        return false;
    }
}

void SyncTableFile(db::IDeskConnection& connection, const std::string& table)
{
    try {
        // A passive checkpoint moves what it can from the write-ahead log into the database file
        // without waiting for readers or writers. It covers the whole database, and database
        // errors are dropped, so callers cannot tell whether it ran.
        if (DeskTableExists(connection, table) && connection.TransactionDepth() == 0)
            connection.Query("PRAGMA wal_checkpoint(PASSIVE)");
    } catch (const db::EDatabaseError&) {
    }
}

void RefreshTableFile(db::IDeskConnection& connection, const std::string& table)
{
    // Every read already sees the last commit; only the table's presence
    // is checked, so a missing one is skipped like the old engine did.
    try {
        (void)DeskTableExists(connection, table);
    } catch (const db::EDatabaseError&) {
    }
}

std::string BackupErrorText(int code)
{
    // Codes not listed share the default text; BackupDeskTables appends the number, so they can
    // still be told apart.
    switch (code) {
    case 8967: return "Файл участников повреждён";
    case 9986: return "Не указана таблица-источник или таблица-приёмник";
    case 9987: return "В качестве имени таблицы указана пустая строка или некорректное значение";
    case 9990: return "Неверный хэндл БД";
    case 10024:
    case 11010:
    case 11011: return "Таблица отсутствует";
    case 10241: return "Таблица заблокирована другим пользователем";
    case 10498: return "У пользователя нет разрешения на удаление существующей таблицы-приёмника";
    case 10499: return "У пользователя нет прав на идентификацию участников";
    case 13057: return "Таблица-приёмник уже существует, и флаг Overwrite не был установлен";
    default: return "Неизвестная ошибка БДЕ";
    }
}

namespace {

// SQLite's busy and locked codes (with their extended forms) are the old
// engine's "locked by another user".
int BackupCode(int code)
{
    // An extended SQLite code keeps its primary code in the low byte: 261 is 0x105, which gives 5
    // and counts as locked.
    if ((code & 0xFF) == 5 || (code & 0xFF) == 6)
        return kDeskTableLocked;
    return code & 0xFFFF;
}

void CopyTable(db::IDeskConnection& c, const std::string& requested)
{
    if (DeskTableName(requested).empty())
        throw db::EDBEngineError("Не указано имя таблицы", kDeskNoTableName);
    // Each table has a transaction of its own, so a failure here leaves the tables copied earlier
    // in the backup.
    db::TDeskTransaction tr(c);
    auto [name, createSql] = FindTable(c, requested);
    if (name.empty())
        throw db::EDBEngineError("Таблица " + requested + " не найдена", kDeskTableMissing);
    const std::string target = std::string(kBackupSchema) + "." + db::QuoteIdent(name);
    // An earlier copy is replaced as a whole, and dropping it also removes its indexes, whose
    // names are then free for the new ones.
    c.Exec("DROP TABLE IF EXISTS " + target);
    std::vector<Lexeme> p = Scan(createSql);
    size_t open = ColumnList(p).first;
    // Everything from the "(" on is reused as it stands, so constraints and table options match
    // the source and the positional copy below fits.
    c.Exec("CREATE TABLE " + target + " " + createSql.substr(p[open].begin));
    c.Exec("INSERT INTO " + target + " SELECT * FROM main." + db::QuoteIdent(name));
    for (const std::string& index : IndexSqls(c, name)) {
        // CREATE [UNIQUE] INDEX name ON table (...): the schema goes on the
        // index name.
        std::vector<Lexeme> ip = Scan(index);
        size_t k = 0;
        while (k < ip.size() && !rtl::text::SameText(ip[k].word, "INDEX"))
            ++k;
        // A text without INDEX and a name after it is skipped.
        if (k + 1 >= ip.size())
            continue;
        // CREATE INDEX ByName ON Wares (Name) becomes CREATE INDEX nr_backup.ByName ON Wares
        // (Name). The table stays unqualified because SQLite looks for it in the schema of the
        // index.
        c.Exec(index.substr(0, ip[k + 1].begin) + kBackupSchema + "." + index.substr(ip[k + 1].begin));
    }
    // The main metadata table is read below, so it has to exist even if no index was ever
    // recorded.
    db::DeskSql::EnsureMetadata(c);
    c.Exec(std::string("CREATE TABLE IF NOT EXISTS ") + kBackupSchema + "." + db::QuoteIdent(db::kDeskIndexTable) +
           " (table_name TEXT NOT NULL COLLATE NOCASE, index_name TEXT NOT NULL COLLATE NOCASE,"
           " fields TEXT NOT NULL, PRIMARY KEY (table_name, index_name)) WITHOUT ROWID");
    // Rows from an earlier backup go first; they would clash with the primary key or describe
    // indexes that no longer exist.
    c.Exec(std::string("DELETE FROM ") + kBackupSchema + "." + db::QuoteIdent(db::kDeskIndexTable) +
               " WHERE table_name = ?",
           {Variant(name)});
    c.Exec(std::string("INSERT INTO ") + kBackupSchema + "." + db::QuoteIdent(db::kDeskIndexTable) +
               " SELECT * FROM main." + db::QuoteIdent(db::kDeskIndexTable) + " WHERE table_name = ?",
           {Variant(name)});
    tr.Commit();
}

}  // namespace

int BackupDeskTables(db::IDeskConnection& connection, const std::vector<std::string>& tables, int lastIndex,
                     const TBackupResultEvent& onResult, const TBackupStartEvent& onStart,
                     const std::string& folder)
{
    std::string dir = folder;
    // An empty folder stays empty, which leaves a bare file name; otherwise "/" is added unless a
    // separator is already there.
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\')
        dir += '/';
    // lastIndex is inclusive and cut to the list: with 5 tables, 9 becomes 4. An empty list or a
    // negative index means the loop does not run and the result is 0.
    const int last = std::min(lastIndex, static_cast<int>(tables.size()) - 1);
    // Zero means the backup file is attached. Any other value is reported for each table in the
    // range, and no copy is tried.
    int attachCode = 0;
    std::string attachError;
    // Copies made inside the caller's transaction would vanish with its
    // rollback after being reported as made.
    if (connection.TransactionDepth() > 0)
        attachCode = kDeskBackupOtherError;
    else try {
        // The path is bound as a parameter, so quotes in a folder name need no escaping.
        connection.Exec(std::string("ATTACH DATABASE ? AS ") + kBackupSchema,
                        {Variant(dir + stationdb::kStationDbFileName)});
    } catch (const db::EDBEngineError& e) {
        attachCode = BackupCode(e.ErrorCode());
        attachError = e.what();
    }
    int copied = 0;
    for (int i = 0; i <= last; ++i) {
        const std::string& name = tables[static_cast<size_t>(i)];
        if (onStart)
            onStart(name);
        // Starting from the attach result keeps the callbacks coming in pairs, start and then
        // result, even when nothing can be copied.
        int code = attachCode;
        if (!code) {
            try {
                CopyTable(connection, name);
            } catch (const db::EDBEngineError& e) {
                // A failed table is only recorded, and the loop goes on with the next one.
                code = BackupCode(e.ErrorCode());
            } catch (const db::EDatabaseError&) {
                code = kDeskBackupOtherError;
            }
        }
        if (!code) {
            ++copied;
            if (onResult)
                onResult(name, true, std::string(), 0);
        } else if (onResult) {
            onResult(name, false, BackupErrorText(code) + " (код: " + std::to_string(code) + ")", code);
        }
    }
    // Detached only if the attach succeeded, so that the next backup can use the schema name
    // again. A failure is ignored because the copies are already committed.
    if (!attachCode) {
        try {
            connection.Exec(std::string("DETACH DATABASE ") + kBackupSchema);
        } catch (const db::EDatabaseError&) {
        }
    }
    return copied;
}

// ---------------------------------------------------------------------------
// TDeskMemTableDataProvider

void TDeskMemTableDataProvider::SetDatabase(db::IDeskConnection* database)
{
    // A cached query holds a reference to the connection it was made with and cannot be moved to
    // another, so the cache is emptied before the switch.
    ClearCache();
    database_ = database;
}

db::TDataSet* TDeskMemTableDataProvider::OpenDataSet(TSqlMemTable& table, bool forDefinitions)
{
    // Passing the table along lets Open take parameter values from it.
    return Open(GetSelectStatement(table), forDefinitions, &table);
}

db::TDataSet* TDeskMemTableDataProvider::OpenStatement(const std::string& statement, bool forDefinitions)
{
    // With no table there is no source of parameter values, so Open fills in none.
    return Open(statement, forDefinitions, nullptr);
}

db::TDataSet* TDeskMemTableDataProvider::Open(const std::string& statement, bool forDefinitions, TSqlMemTable* table)
{
    if (!database_)
        throw rtl::Exception("Не указана база данных");
    std::unique_ptr<db::TDataSet> owned = TakeCached();
    // A cached data set is reused only if it is a TDeskQuery; the static_cast below depends on
    // this. Any other is destroyed and replaced by a new query.
    if (!owned || !dynamic_cast<TDeskQuery*>(owned.get())) {
        auto q = std::make_unique<TDeskQuery>(*database_);
        q->Unidirectional = true;
        owned = std::move(q);
    }
    auto* query = static_cast<TDeskQuery*>(owned.get());
    // Ownership passes to Keep, and query stays a plain pointer to the same object. From here on a
    // failure must go through ReleaseDataSet.
    db::TDataSet* kept = Keep(std::move(owned));
    try {
        query->SetSQL(statement);
        // For definitions alone the query stays closed and no values are taken from the table.
        if (forDefinitions) {
            query->FetchFieldDefs();
            return kept;
        }
        if (table) {
            // SetSQL has to come before this, since it builds the parameter list, and Open after
            // it, since that is when values are bound. Names the statement does not use are
            // skipped.
            if (db::TParams* params = table->Params())
                for (int i = 0; i < params->Count(); ++i)
                    if (db::TParam* p = query->Params().FindParam((*params)[i].Name))
                        p->AssignValue((*params)[i]);
            db::TDataSet* values = table->ParamsDataSet;
            // The current record of ParamsDataSet is applied second, so it wins where a name
            // occurs in both sources. A closed or empty data set changes nothing.
            if (values && values->Active() && !values->IsEmpty())
                for (int i = 0; i < values->FieldCount(); ++i)
                    if (db::TParam* p = query->Params().FindParam(values->Fields(i).FieldName))
                        p->SetValue(values->Fields(i).AsVariant());
        }
        query->Open();
    } catch (...) {
        ReleaseDataSet(kept);
        throw;
    }
    return kept;
}

void PostTable(db::TDataSet& table) { table.CheckBrowseMode(); }

void ApplyTable(db::TDeskTable& table)
{
    // CheckBrowseMode comes first, so that an edit in progress is dealt with before the updates
    // are applied. A closed table skips this step but still gets ApplyUpdates.
    if (table.Active())
        table.CheckBrowseMode();
    table.ApplyUpdates();
}

}  // namespace data
