/*
 * Turns one statement of the desktop tables' SQL into SQLite statements and runs them. Tokenize
 * cuts up the text; Translate looks at the leading words and either builds steps for CREATE, DROP
 * and ALTER or hands the whole statement to Render, which rewrites names, literals and casts.
 * Execute sends a plain statement straight to the connection; a schema change is first checked
 * against the catalogue by CheckNames and then run in one transaction together with the index
 * metadata table. A step that drops columns carries their names instead of SQL, and DropColumns
 * rebuilds the table for it.
 */
#include "platform/db/desk_sql.h"

#include <cctype>

#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace db {

namespace {

// Quotes are removed from the text, so the kind alone tells a quoted name from a keyword: Is
// matches Word tokens only, and a column written "PRIMARY" in quotes is never taken for the key
// clause.
enum class Kind { Word, Quoted, String, Number, Punct };

struct Token {
    Kind kind;
    std::string text;  // Quoted/String: the content without quotes
};

// Bytes from 0x80 up count as letters, so a Cyrillic name in UTF-8 stays one word without being
// decoded.
bool IsWordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80; }

// Spaces and "--" comments leave no token, and a character that fits no other class becomes Punct.
// For example, a<=1.5 gives Word a, Punct <= and Number 1.5. Throws when a quote is still open at
// the end of the text.
std::vector<Token> Tokenize(const std::string& sql)
{
    std::vector<Token> out;
    size_t i = 0;
    const size_t n = sql.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(sql[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n')
                ++i;
        } else if (c == '\'' || c == '"') {
            std::string text;
            size_t j = i + 1;
            bool closed = false;
            while (j < n) {
                if (sql[j] == static_cast<char>(c)) {
                    // A doubled quote stands for one quote inside the text: 'O''Neil' yields
                    // O'Neil. Quote and QuoteIdent double it again on output.
                    if (j + 1 < n && sql[j + 1] == static_cast<char>(c)) {
                        text += static_cast<char>(c);
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                text += sql[j++];
            }
            if (!closed)
                throw EDatabaseError(c == '\'' ? "Незакрытая строковая константа в SQL" : "Незакрытое имя в кавычках в SQL");
            out.push_back({c == '\'' ? Kind::String : Kind::Quoted, text});
            i = j + 1;
        } else if (std::isdigit(c)) {
            size_t j = i;
            while (j < n && (std::isdigit(static_cast<unsigned char>(sql[j])) || sql[j] == '.'))
                ++j;
            out.push_back({Kind::Number, sql.substr(i, j - i)});
            i = j;
        } else if (IsWordChar(c)) {
            size_t j = i;
            while (j < n && IsWordChar(static_cast<unsigned char>(sql[j])))
                ++j;
            out.push_back({Kind::Word, sql.substr(i, j - i)});
            i = j;
        } else {
            std::string p(1, static_cast<char>(c));
            // Two-character operators must stay one token, because Writer::Add puts a space
            // between pieces and "< =" is no operator in SQLite.
            if (i + 1 < n && ((c == '<' && (sql[i + 1] == '>' || sql[i + 1] == '=')) || (c == '>' && sql[i + 1] == '=') ||
                              (c == '!' && sql[i + 1] == '=') || (c == '|' && sql[i + 1] == '|')))
                p += sql[i + 1];
            out.push_back({Kind::Punct, p});
            i += p.size();
        }
    }
    return out;
}

bool Is(const Token& t, const char* word) { return t.kind == Kind::Word && rtl::text::SameText(t.text, word); }
bool IsP(const Token& t, const char* p) { return t.kind == Kind::Punct && t.text == p; }

// CLIENTS.DB becomes CLIENTS; a name that is nothing but the extension is left alone, so the
// result is never empty because of the cut.
std::string StripExt(const std::string& name)
{
    if (name.size() > 3 && rtl::text::SameText(name.substr(name.size() - 3), ".db"))
        return name.substr(0, name.size() - 3);
    return name;
}

std::string Quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

// 'dd.mm.yyyy[ hh:nn[:ss[.zzz]]]' or 'mm/dd/yyyy[ …]' as the stored form;
// other text unchanged.
std::string StoredLiteral(const std::string& s)
{
    // Reads count digits at pos into v; false when they would run past the end or another
    // character is among them.
    auto digits = [&](size_t pos, size_t count, int& v) {
        if (pos + count > s.size())
            return false;
        v = 0;
        for (size_t k = pos; k < pos + count; ++k) {
            if (!std::isdigit(static_cast<unsigned char>(s[k])))
                return false;
            v = v * 10 + (s[k] - '0');
        }
        return true;
    };
    int a = 0, b = 0, y = 0;
    // The length test comes first: it makes s[2] and s[5] below valid to read. The separators then
    // decide which number is the day: 31.12.1999 and 12/31/1999 both give d=31, m=12 and the
    // stored form 1999-12-31.
    if (s.size() < 10 || !digits(0, 2, a) || !digits(3, 2, b) || !digits(6, 4, y))
        return s;
    int d, m;
    if (s[2] == '.' && s[5] == '.') {
        d = a;
        m = b;
    } else if (s[2] == '/' && s[5] == '/') {
        m = a;
        d = b;
    } else {
        return s;
    }
    rtl::TDateTime date;
    // A text shaped like a date that names no real day, such as 31.02.2000, is passed on as
    // ordinary text.
    if (!rtl::TryEncodeDate(y, m, d, date))
        return s;
    if (s.size() == 10)
        return StoredDate(date);
    rtl::TDateTime full;
    char buf[40];  // room for any int, so the compiler can see no cut
    // Only the date part is rewritten before parsing; the tail keeps its leading space. 05.03.2001
    // 14:30 is parsed as 2001-03-05 14:30 and comes back as 2001-03-05 14:30:00.000, so it
    // compares correctly as text with stored values.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    if (s[10] != ' ' || !ParseStoredDateTime(std::string(buf) + s.substr(10), full))
        return s;
    return StoredDateTime(full);
}

// Collects output pieces. Add decides on a space from the last character written and the new
// piece; Glue never adds one. COUNT, (, * and ) come out as COUNT (*).
struct Writer {
    std::string out;
    void Add(const std::string& piece)
    {
        if (!out.empty() && out.back() != '(' && out.back() != '.' && piece != "," && piece != ")" && piece != ".")
            out += ' ';
        out += piece;
    }
    void Glue(const std::string& piece) { out += piece; }
};

// Declared ahead because Render and RenderCast call each other: the expression inside a CAST may
// hold names, dates and further casts that need the same treatment.
std::string Render(const std::vector<Token>& t, size_t from, size_t to);

// The closing bracket of the one opened at t[open], or to when unclosed.
size_t MatchingClose(const std::vector<Token>& t, size_t open, size_t to)
{
    // The bracket at open itself raises the depth to 1, so the first return to 0 is its partner.
    int depth = 0;
    for (size_t k = open; k < to; ++k) {
        if (IsP(t[k], "("))
            ++depth;
        else if (IsP(t[k], ")") && --depth == 0)
            return k;
    }
    return to;
}

// CAST(expr AS type) with a desktop type. SQLite casts by affinity, which
// reads a date's text as the number of its year and does not cut a string
// to its size; so dates and times stay text, strings are cut to their
// declared length as the desktop engine stores them, and the rest take the
// affinity of their stored column.
std::string RenderCast(const std::vector<Token>& t, size_t open, size_t close)
{
    // close serves as "not found". Only an AS outside inner brackets counts, so in CAST(CAST(a AS
    // CHAR(5)) AS INTEGER) the inner AS is passed over at depth 1.
    size_t as = close;
    int depth = 0;
    for (size_t k = open + 1; k < close; ++k) {
        if (IsP(t[k], "("))
            ++depth;
        else if (IsP(t[k], ")"))
            --depth;
        else if (depth == 0 && Is(t[k], "AS"))
            as = k;
    }
    if (as == close || as + 1 >= close || t[as + 1].kind != Kind::Word)
        throw EDatabaseError("В CAST ожидалось выражение AS тип");
    const std::string expr = Render(t, open + 1, as);
    const Token& type = t[as + 1];
    std::string size;
    size_t after = as + 2;
    if (after < close && IsP(t[after], "(")) {
        size_t end = MatchingClose(t, after, close);
        for (size_t k = after + 1; k < end; ++k)
            size += t[k].text;
        after = end < close ? end + 1 : end;
    }
    // The type, with its optional size, must reach exactly to the closing bracket; a type of two
    // words is therefore refused.
    if (after != close)
        throw EDatabaseError("В CAST ожидалось выражение AS тип");
    if (Is(type, "CHAR") || Is(type, "VARCHAR") || Is(type, "ALPHA") || Is(type, "CHARACTER")) {
        const std::string text = "CAST(" + expr + " AS TEXT)";
        // Only a size made of digits cuts the text: CAST(a AS CHAR(20)) becomes SUBSTR(CAST(a AS
        // TEXT), 1, 20), while CAST(a AS CHAR) stays CAST(a AS TEXT).
        bool digits = !size.empty();
        for (char c : size)
            digits = digits && std::isdigit(static_cast<unsigned char>(c));
        return digits ? "SUBSTR(" + text + ", 1, " + size + ")" : text;
    }
    // A size given with these types is dropped: NUMERIC(10,2) becomes REAL. An unlisted type
    // raises an error, since SQLite itself would accept any type name and choose an affinity by
    // its letters.
    std::string target;
    if (Is(type, "DATE") || Is(type, "TIME") || Is(type, "TIMESTAMP") || Is(type, "MEMO"))
        target = "TEXT";
    else if (Is(type, "FLOAT") || Is(type, "MONEY") || Is(type, "NUMERIC") || Is(type, "DECIMAL") || Is(type, "NUMBER") ||
             Is(type, "DOUBLE"))
        target = "REAL";
    else if (Is(type, "INTEGER") || Is(type, "INT") || Is(type, "SMALLINT") || Is(type, "SHORT") || Is(type, "LONG") ||
             Is(type, "BOOLEAN") || Is(type, "LOGICAL") || Is(type, "AUTOINC"))
        target = "INTEGER";
    else
        throw EDatabaseError("Неизвестный тип в CAST: " + type.text);
    return "CAST(" + expr + " AS " + target + ")";
}

// Renders tokens [from, to) in general form: names without extension,
// literals in stored form.
std::string Render(const std::vector<Token>& t, size_t from, size_t to)
{
    Writer w;
    for (size_t i = from; i < to; ++i) {
        const Token& k = t[i];
        // CAST counts as the operator only before a bracket and not after a dot, so a column
        // called CAST can still be named as T.CAST.
        if (Is(k, "CAST") && i + 1 < to && IsP(t[i + 1], "(") && !(i > from && IsP(t[i - 1], "."))) {
            const size_t close = MatchingClose(t, i + 1, to);
            if (close == to)
                throw EDatabaseError("В CAST не закрыта скобка");
            w.Add(RenderCast(t, i + 1, close));
            // RenderCast has consumed everything up to the closing bracket; the loop's increment
            // then steps past it.
            i = close;
            continue;
        }
        switch (k.kind) {
        case Kind::Quoted: w.Add(QuoteIdent(StripExt(k.text))); break;
        // Dates are stored as text, so a date literal has to take the stored form before it is
        // compared or written.
        case Kind::String: w.Add(Quote(StoredLiteral(k.text))); break;
        case Kind::Number: w.Add(k.text); break;
        case Kind::Punct:
            if (k.text == ".")
                w.Glue(".");
            else
                w.Add(k.text);
            break;
        case Kind::Word:
            // Handles an unquoted CLIENTS.DB: the dot has already been written when DB arrives, so
            // it is taken back and the extension is skipped. A DB followed by another dot is kept
            // as part of the name.
            if (i > from && IsP(t[i - 1], ".") && rtl::text::SameText(k.text, "DB") &&
                !(i + 1 < to && IsP(t[i + 1], "."))) {
                w.out.pop_back();  // the "." before the extension
            } else if (Is(k, "TRUE") || Is(k, "FALSE")) {
                // SQLite keeps truth values as the integers 1 and 0.
                w.Add(Is(k, "TRUE") ? "1" : "0");
            } else if (i > from && IsP(t[i - 1], ".")) {
                w.Glue(k.text);
            } else {
                w.Add(k.text);
            }
            break;
        }
    }
    return w.out;
}

// A table name at t[i] (bare, bare with .DB, or quoted); advances i.
std::string TableName(const std::vector<Token>& t, size_t& i)
{
    if (i >= t.size() || (t[i].kind != Kind::Word && t[i].kind != Kind::Quoted))
        throw EDatabaseError("В SQL ожидалось имя таблицы");
    std::string name = t[i].kind == Kind::Quoted ? StripExt(t[i].text) : t[i].text;
    ++i;
    // Steps over the dot and the extension of an unquoted name. In DROP INDEX CLIENTS.DB.BYNAME
    // this leaves i at the second dot, where the caller expects the index name to follow. A quoted
    // name carries its extension inside the quotes, and StripExt has removed it.
    if (t[i - 1].kind == Kind::Word && i + 1 < t.size() && IsP(t[i], ".") && Is(t[i + 1], "DB"))
        i += 2;
    return name;
}

// Any word is accepted, keywords included: the callers quote the name on output, so a column may
// be called Date.
std::string Name(const Token& k)
{
    if (k.kind != Kind::Word && k.kind != Kind::Quoted)
        throw EDatabaseError("В SQL ожидалось имя поля");
    return k.text;
}

// One column definition t[i..end): name, type, the rest. Returns the
// SQLite form; autoinc tells whether the type was AUTOINC.
std::string ColumnDef(const std::vector<Token>& t, size_t i, size_t end, bool& autoinc)
{
    // Set on entry, so the early returns leave the caller a defined value.
    autoinc = false;
    if (i >= end)
        throw EDatabaseError("Пустое описание поля в SQL");
    std::string out = QuoteIdent(Name(t[i++]));
    if (i >= end)
        return out;
    const Token& type = t[i++];
    std::string size;
    // Joins the tokens between the brackets, which removes any spaces: (10, 2) gives 10,2.
    if (i < end && IsP(t[i], "(")) {
        size_t j = i + 1;
        while (j < end && !IsP(t[j], ")"))
            ++j;
        for (size_t k = i + 1; k < j; ++k)
            size += t[k].text;
        i = j < end ? j + 1 : j;
    }
    // The declared type serves two readers: SQLite derives the column's affinity from the words in
    // it, and TDeskRows::DeclTypes hands the same text to callers. MONEY REAL thus gets real
    // affinity yet still says MONEY, and MEMO TEXT works the same way.
    std::string sized = size.empty() ? "" : "(" + size + ")";
    // RU is not one of SQLite's built-in collations, so a connection must have it registered
    // before it can compare or index these columns. ALPHA(20) becomes CHAR(20) COLLATE RU; the
    // other text types keep their own name.
    if (Is(type, "CHAR") || Is(type, "VARCHAR") || Is(type, "ALPHA") || Is(type, "CHARACTER"))
        out += " " + rtl::text::Upper(type.text == "ALPHA" || Is(type, "ALPHA") ? "CHAR" : type.text) + sized + " COLLATE RU";
    else if (Is(type, "AUTOINC")) {
        // SQLite allows AUTOINCREMENT only on an INTEGER PRIMARY KEY column, so the key is
        // declared here and CreateTable must not add a second key clause.
        out += " INTEGER PRIMARY KEY AUTOINCREMENT";
        autoinc = true;
    } else if (Is(type, "MONEY"))
        out += " MONEY REAL";
    else if (Is(type, "NUMERIC") || Is(type, "DECIMAL") || Is(type, "FLOAT") || Is(type, "NUMBER") || Is(type, "DOUBLE"))
        out += " FLOAT";
    else if (Is(type, "MEMO") || (Is(type, "BLOB") && size.size() >= 3 && size.substr(size.size() - 2) == ",1"))
        out += " MEMO TEXT";
    else if (Is(type, "BLOB") || Is(type, "GRAPHIC") || Is(type, "BYTES"))
        out += " BLOB";
    else if (Is(type, "SHORT") || Is(type, "SMALLINT"))
        out += " SMALLINT";
    else if (Is(type, "LONG") || Is(type, "INTEGER") || Is(type, "INT"))
        out += " INTEGER";
    else if (Is(type, "LOGICAL") || Is(type, "BOOLEAN"))
        out += " BOOLEAN";
    else
        out += " " + rtl::text::Upper(type.text) + sized;
    // What follows the type, such as NOT NULL or a default, goes through Render, so a date given
    // as a default also gets the stored form.
    if (i < end)
        out += " " + Render(t, i, end);
    return out;
}

// Splits [from, to) at top-level commas.
std::vector<std::pair<size_t, size_t>> SplitTop(const std::vector<Token>& t, size_t from, size_t to)
{
    // Commas inside brackets do not split: A CHAR(5), B NUMERIC(10,2) gives two parts. Each part
    // is a half-open token range and may be empty, as an empty input gives one part with equal
    // ends; callers test a < b before reading t[a].
    std::vector<std::pair<size_t, size_t>> parts;
    int depth = 0;
    size_t start = from;
    for (size_t i = from; i < to; ++i) {
        if (IsP(t[i], "("))
            ++depth;
        else if (IsP(t[i], ")"))
            --depth;
        else if (depth == 0 && IsP(t[i], ",")) {
            parts.emplace_back(start, i);
            start = i + 1;
        }
    }
    parts.emplace_back(start, to);
    return parts;
}

// Takes every word and quoted name in the range, keywords too, so callers must start past words
// such as PRIMARY KEY. Commas, brackets and numbers are skipped.
std::vector<std::string> NameList(const std::vector<Token>& t, size_t from, size_t to)
{
    std::vector<std::string> names;
    for (size_t i = from; i < to; ++i)
        if (t[i].kind == Kind::Word || t[i].kind == Kind::Quoted)
            names.push_back(t[i].text);
    return names;
}

std::string JoinQuoted(const std::vector<std::string>& names)
{
    std::string s;
    for (const auto& n : names)
        s += (s.empty() ? "" : ", ") + QuoteIdent(n);
    return s;
}

// Collects the column definitions and the key clause separately, because the final text depends on
// both: an AUTOINC column brings its own key, any other key is appended as a clause.
std::vector<DeskSql::Step> CreateTable(const std::vector<Token>& t, size_t i)
{
    std::string table = TableName(t, i);
    if (i >= t.size() || !IsP(t[i], "("))
        throw EDatabaseError("В CREATE TABLE нет списка полей");
    size_t close = t.size();
    int depth = 0;
    for (size_t k = i; k < t.size(); ++k) {
        if (IsP(t[k], "("))
            ++depth;
        else if (IsP(t[k], ")") && --depth == 0) {
            close = k;
            break;
        }
    }
    if (close == t.size())
        throw EDatabaseError("В CREATE TABLE не закрыт список полей");
    std::vector<std::string> defs;
    std::vector<std::string> key;
    std::string autoincName;
    for (auto [a, b] : SplitTop(t, i + 1, close)) {
        if (a < b && Is(t[a], "PRIMARY")) {
            size_t p = a;
            while (p < b && !IsP(t[p], "("))
                ++p;
            // Starts at the bracket, which keeps the words PRIMARY KEY out of the list of fields.
            key = NameList(t, p, b);
            continue;
        }
        bool autoinc = false;
        defs.push_back(ColumnDef(t, a, b, autoinc));
        if (autoinc)
            autoincName = t[a].text;
    }
    // True when the key is exactly the AUTOINC column; its definition already says PRIMARY KEY, so
    // the separate clause is left out. An AUTOINC column without any key clause becomes the key by
    // the same definition.
    bool keyIsAutoinc = !key.empty() && key.size() == 1 && rtl::text::SameText(key[0], autoincName);
    std::string sql = "CREATE TABLE " + QuoteIdent(table) + " (";
    for (size_t k = 0; k < defs.size(); ++k)
        sql += (k ? ", " : "") + defs[k];
    if (!key.empty() && !keyIsAutoinc) {
        if (!autoincName.empty())
            throw EDatabaseError("Поле AUTOINC таблицы " + table + " должно быть её ключом");
        sql += ", PRIMARY KEY (" + JoinQuoted(key) + ")";
    }
    sql += ")";
    // With its own key the table is stored in key order and needs no hidden row number. SQLite
    // forbids this for AUTOINCREMENT tables and for tables without a primary key, so both keep the
    // rowid.
    if (!key.empty() && !keyIsAutoinc)
        sql += " WITHOUT ROWID";
    DeskSql::Step step{.Sql = sql, .Table = table};
    step.CreatesTable = true;
    return {step};
}

}  // namespace

// SQLite wants index names unique across the whole database, while here they belong to a table.
// BYNAME of CLIENTS becomes CLIENTS.BYNAME; creating, checking and dropping must all build the
// name here. The dot makes quoting necessary.
std::string DeskSql::IndexSqlName(const std::string& table, const std::string& name) { return table + "." + name; }

// Dispatches on the first words. Steps come back in the order they must run; a step with Table or
// DropTable set is a schema change, and one with neither is a plain statement.
std::vector<DeskSql::Step> DeskSql::Translate(const std::string& sql)
{
    std::vector<Token> t = Tokenize(sql);
    while (!t.empty() && IsP(t.back(), ";"))
        t.pop_back();
    if (t.empty())
        throw EDatabaseError("Пустой SQL-запрос");
    size_t i = 0;
    if (Is(t[0], "CREATE") && t.size() > 2 && Is(t[1], "TABLE"))
        return CreateTable(t, 2);
    if (Is(t[0], "CREATE") && t.size() > 2 && (Is(t[1], "INDEX") || (Is(t[1], "UNIQUE") && Is(t[2], "INDEX")))) {
        bool unique = Is(t[1], "UNIQUE");
        i = unique ? 3 : 2;
        std::string name = Name(t.at(i++));
        if (i >= t.size() || !Is(t[i], "ON"))
            throw EDatabaseError("В CREATE INDEX нет ON");
        ++i;
        std::string table = TableName(t, i);
        std::vector<std::string> fields = NameList(t, i, t.size());
        std::string s = std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " +
                        QuoteIdent(IndexSqlName(table, name)) + " ON " + QuoteIdent(table) + " (";
        std::string list;
        for (size_t k = 0; k < fields.size(); ++k) {
            s += (k ? ", " : "") + QuoteIdent(fields[k]);
            // The field list for the metadata is joined with ";", the separator by which
            // DropColumns later splits it.
            list += (k ? ";" : "") + fields[k];
        }
        s += ")";
        return {Step{.Sql = s, .Table = table, .IndexName = name, .IndexFields = list}};
    }
    if (Is(t[0], "DROP") && t.size() > 2 && Is(t[1], "INDEX")) {
        i = 2;
        std::string table = TableName(t, i);
        // TableName has moved i to the dot between table and index; without that dot there is no
        // index to name.
        if (i + 1 >= t.size() || !IsP(t[i], "."))
            throw EDatabaseError("В DROP INDEX ожидалось Таблица.Индекс");
        std::string name = Name(t[i + 1]);
        return {Step{.Sql = "DROP INDEX " + QuoteIdent(IndexSqlName(table, name)),
                     .Table = table,
                     .IndexName = name,
                     .DropsIndex = true}};
    }
    if (Is(t[0], "DROP") && t.size() > 2 && Is(t[1], "TABLE")) {
        i = 2;
        const std::string table = TableName(t, i);
        Step step{.Sql = "DROP TABLE " + QuoteIdent(table)};
        // The name goes into DropTable and Table stays empty, which is why Execute recognises this
        // step by its SQL text.
        step.DropTable = table;
        return {step};
    }
    if (Is(t[0], "ALTER") && t.size() > 3 && Is(t[1], "TABLE")) {
        i = 2;
        std::string table = TableName(t, i);
        std::vector<Step> steps;
        std::vector<std::string> drops;
        for (auto [a, b] : SplitTop(t, i, t.size())) {
            if (a < b && Is(t[a], "ADD")) {
                size_t c = a + 1;
                if (c < b && Is(t[c], "COLUMN"))
                    ++c;
                bool autoinc = false;
                std::string def = ColumnDef(t, c, b, autoinc);
                // SQLite cannot add a PRIMARY KEY column to an existing table, and the AUTOINC
                // form always contains one.
                if (autoinc)
                    throw EDatabaseError("Поле AUTOINC нельзя добавить к существующей таблице " + table);
                Step step{.Sql = "ALTER TABLE " + QuoteIdent(table) + " ADD COLUMN " + def, .Table = table};
                step.AddColumn = Name(t[c]);
                steps.push_back(step);
            } else if (a < b && Is(t[a], "DROP")) {
                size_t c = a + 1;
                if (c < b && Is(t[c], "COLUMN"))
                    ++c;
                if (c >= b)
                    throw EDatabaseError("В ALTER TABLE DROP не указано поле");
                drops.push_back(Name(t[c]));
            } else {
                throw EDatabaseError("Неподдерживаемое изменение таблицы " + table);
            }
        }
        // All drops of the statement form one last step, so the table is rebuilt once, after the
        // additions: ADD A, DROP B, ADD C runs as ADD A, ADD C, then the rebuild without B.
        if (!drops.empty()) steps.push_back(Step{.Sql = {}, .Table = table, .DropColumns = drops});
        return steps;
    }
    return {Step{.Sql = Render(t, 0, t.size())}};
}

// Gives the translation as text without running it. A rebuild has no single statement, so it
// appears as an SQL comment, for example -- rebuild CLIENTS drop A,B.
std::vector<std::string> DeskSql::TranslateText(const std::string& sql)
{
    std::vector<std::string> out;
    for (const Step& s : Translate(sql)) {
        if (!s.Sql.empty()) {
            out.push_back(s.Sql);
        } else {
            std::string cols;
            for (const auto& c : s.DropColumns)
                cols += (cols.empty() ? "" : ",") + c;
            out.push_back("-- rebuild " + s.Table + " drop " + cols);
        }
    }
    return out;
}

// Creates the table that remembers each index's own name and fields. It may be called repeatedly,
// and must run before any statement that reads or writes that table. The NOCASE key makes names
// differing only in the case of Latin letters share one row.
void DeskSql::EnsureMetadata(IDeskConnection& connection)
{
    connection.Exec(std::string("CREATE TABLE IF NOT EXISTS ") + QuoteIdent(kDeskIndexTable) +
                    " (table_name TEXT NOT NULL COLLATE NOCASE, index_name TEXT NOT NULL COLLATE NOCASE,"
                    " fields TEXT NOT NULL, PRIMARY KEY (table_name, index_name)) WITHOUT ROWID");
}

namespace {

bool TableExists(IDeskConnection& connection, const std::string& table)
{
    return !connection
                .Query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE",
                       {rtl::Variant(table)})
                .Rows.empty();
}

bool ColumnExists(IDeskConnection& connection, const std::string& table, const std::string& column)
{
    for (const auto& row : connection.Query("PRAGMA table_info(" + QuoteIdent(table) + ")").Rows)
        if (row.size() > 1 && rtl::text::SameText(rtl::VarToStr(row[1]), column))
            return true;
    return false;
}

[[noreturn]] void Refuse(const std::string& message, int code) { throw EDBEngineError(message, code); }

// Refuses a statement whose object exists already or is missing, before
// any of its steps runs: a half-applied several-column ADD, or a failed
// step inside the statement's own transaction, would otherwise leave the
// caller's transaction doomed or the table half changed.
void CheckNames(IDeskConnection& connection, const std::vector<DeskSql::Step>& steps)
{
    // Every step is compared with the database as it stands before the statement. ADD X, DROP X on
    // a table without X is therefore refused, because X does not exist yet when the drop is
    // checked.
    for (const DeskSql::Step& s : steps) {
        if (s.CreatesTable && TableExists(connection, s.Table))
            Refuse("Таблица " + s.Table + " уже существует", kDeskNameExists);
        if (!s.DropTable.empty() && !TableExists(connection, s.DropTable))
            Refuse("Таблица " + s.DropTable + " не найдена", kDeskNameMissing);
        // DROP INDEX is left out here: when its table is missing the index is missing too, and the
        // message below names the index.
        if (!s.AddColumn.empty() || !s.DropColumns.empty() || (!s.IndexName.empty() && !s.DropsIndex)) {
            if (!TableExists(connection, s.Table))
                Refuse("Таблица " + s.Table + " не найдена", kDeskNameMissing);
        }
        if (!s.AddColumn.empty() && ColumnExists(connection, s.Table, s.AddColumn))
            Refuse("Поле " + s.AddColumn + " уже есть в таблице " + s.Table, kDeskNameExists);
        for (const std::string& c : s.DropColumns)
            if (!ColumnExists(connection, s.Table, c))
                Refuse("Поле " + c + " не найдено в таблице " + s.Table, kDeskNameMissing);
        if (!s.IndexName.empty()) {
            const bool exists =
                !connection
                     .Query("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ? COLLATE NOCASE",
                            {rtl::Variant(DeskSql::IndexSqlName(s.Table, s.IndexName))})
                     .Rows.empty();
            if (!s.DropsIndex && exists)
                Refuse("Индекс " + s.IndexName + " таблицы " + s.Table + " уже существует", kDeskNameExists);
            if (s.DropsIndex && !exists)
                Refuse("Индекс " + s.IndexName + " таблицы " + s.Table + " не найден", kDeskNameMissing);
        }
    }
    // Two ADDs of one column in one statement.
    for (size_t a = 0; a < steps.size(); ++a)
        for (size_t b = a + 1; b < steps.size(); ++b)
            if (!steps[a].AddColumn.empty() && rtl::text::SameText(steps[a].AddColumn, steps[b].AddColumn))
                Refuse("Поле " + steps[a].AddColumn + " добавляется дважды в таблицу " + steps[a].Table,
                       kDeskNameExists);
}

}  // namespace

std::int64_t DeskSql::Execute(IDeskConnection& connection, const std::string& sql, const std::vector<rtl::Variant>& params)
{
    std::vector<Step> steps = Translate(sql);
    // A plain statement is a single step without a table. DROP TABLE also leaves Table empty,
    // hence the test of its text, which Translate always begins in this way.
    bool schema = steps.size() > 1 || !steps[0].Table.empty() || steps[0].Sql.rfind("DROP TABLE", 0) == 0;
    if (!schema)
        return connection.Exec(steps[0].Sql, params).RowsAffected;
    CheckNames(connection, steps);
    // Opened after the checks, so that a refusal touches no transaction. Inside a caller's
    // transaction this only adds a level; the work is final when the outermost level commits.
    TDeskTransaction tr(connection);
    EnsureMetadata(connection);
    std::int64_t changed = 0;
    for (const Step& s : steps) {
        if (!s.DropColumns.empty()) {
            DropColumns(connection, s.Table, s.DropColumns);
            continue;
        }
        // The result is the count of the last statement executed here; bookkeeping statements and
        // rebuilds do not change it.
        changed = connection.Exec(s.Sql, params).RowsAffected;
        // The metadata follows the index within the same transaction, so the two cannot part when
        // a later step fails.
        if (!s.IndexName.empty() && s.DropsIndex)
            connection.Exec("DELETE FROM " + QuoteIdent(kDeskIndexTable) + " WHERE table_name = ? AND index_name = ?",
                            {rtl::Variant(s.Table), rtl::Variant(s.IndexName)});
        else if (!s.IndexName.empty())
            connection.Exec("INSERT OR REPLACE INTO " + QuoteIdent(kDeskIndexTable) + " VALUES (?, ?, ?)",
                            {rtl::Variant(s.Table), rtl::Variant(s.IndexName), rtl::Variant(s.IndexFields)});
        else if (s.Sql.rfind("DROP TABLE", 0) == 0) {
            size_t q = s.Sql.find('"');
            // Cuts the name out between the outer quotes: DROP TABLE "A" has 14 characters with
            // the first quote at 11, so the length is 14 - 11 - 2 = 1. Inner quotes are still
            // doubled and are undone below. SQLite drops the table's indexes itself; only their
            // metadata is left to delete.
            std::string table = s.Sql.substr(q + 1, s.Sql.size() - q - 2);
            connection.Exec("DELETE FROM " + QuoteIdent(kDeskIndexTable) + " WHERE table_name = ?",
                            {rtl::Variant(rtl::text::ReplaceAll(table, "\"\"", "\""))});
        }
    }
    tr.Commit();
    return changed;
}

// Builds a new table from the stored definition without the dropped columns, copies the rows, and
// puts it in the old one's place with its indexes, number sequence and metadata. It opens its own
// transaction level, so a failure at any point leaves the old table as it was.
void DeskSql::DropColumns(IDeskConnection& connection, const std::string& table, const std::vector<std::string>& columns)
{
    TDeskTransaction tr(connection);
    EnsureMetadata(connection);
    TDeskRows master = connection.Query("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE",
                                        {rtl::Variant(table)});
    if (master.Rows.empty())
        throw EDatabaseError("Таблица " + table + " не найдена");
    std::string createSql = rtl::VarToStr(master.Rows[0][0]);
    TDeskRows info = connection.Query("PRAGMA table_xinfo(" + QuoteIdent(table) + ")");
    auto dropped = [&](const std::string& name) {
        for (const auto& c : columns)
            if (rtl::text::SameText(c, name))
                return true;
        return false;
    };
    for (const auto& c : columns) {
        bool found = false;
        for (const auto& row : info.Rows)
            found = found || rtl::text::SameText(rtl::VarToStr(row[1]), c);
        if (!found)
            throw EDatabaseError("Поле " + c + " не найдено в таблице " + table);
    }
    // Rebuild from the stored definition: re-tokenize it and keep every
    // column definition whose name is not dropped, and the key when none of
    // its fields is.
    std::vector<Token> t = Tokenize(createSql);
    // The definition is found by its first bracket token; a bracket inside a quoted table name is
    // part of that name's token and cannot mislead the search.
    size_t open = 0;
    while (open < t.size() && !IsP(t[open], "("))
        ++open;
    int depth = 0;
    size_t close = open;
    for (size_t k = open; k < t.size(); ++k) {
        if (IsP(t[k], "("))
            ++depth;
        else if (IsP(t[k], ")") && --depth == 0) {
            close = k;
            break;
        }
    }
    std::string defs, kept;
    for (auto [a, b] : SplitTop(t, open + 1, close)) {
        if (a >= b)
            continue;
        if (Is(t[a], "PRIMARY")) {
            bool keep = true;
            // The range starts two tokens in, past PRIMARY and KEY. Losing one field of the key
            // would change which rows count as duplicates, so the whole statement is refused.
            for (const auto& n : NameList(t, a + 2, b))
                keep = keep && !dropped(n);
            if (!keep)
                throw EDatabaseError("Нельзя удалить ключевое поле таблицы " + table);
        } else if (dropped(t[a].text)) {
            continue;
        } else {
            // The same list names the target and the source columns of the copy, so values meet
            // their columns by name.
            kept += (kept.empty() ? "" : ", ") + QuoteIdent(t[a].text);
        }
        std::string piece;
        for (size_t k = a; k < b; ++k) {
            const Token& x = t[k];
            // Quotes removed by Tokenize are put back. Literals do not pass through StoredLiteral,
            // so a stored default returns unchanged.
            std::string s = x.kind == Kind::Quoted ? QuoteIdent(x.text) : x.kind == Kind::String ? Quote(x.text) : x.text;
            // "CHAR(20)" stays one word: the declared type is read back by
            // its text, and "CHAR (20)" would lose its size.
            piece += (piece.empty() || s == ")" || s == "," || s == "(" || piece.back() == '(' ? "" : " ") + s;
        }
        defs += (defs.empty() ? "" : ", ") + piece;
    }
    // Keeps what stands after the column list, such as WITHOUT ROWID.
    std::string tail;
    for (size_t k = close + 1; k < t.size(); ++k)
        tail += " " + t[k].text;
    // Must be read before the old table is dropped, as its indexes vanish with it. Indexes SQLite
    // makes by itself for keys have no SQL text and come back with the new table.
    TDeskRows indexes = connection.Query(
        "SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? COLLATE NOCASE AND sql IS NOT NULL",
        {rtl::Variant(table)});
    std::vector<std::string> keepIndexes;
    for (const auto& row : indexes.Rows) {
        std::string s = rtl::VarToStr(row[0]);
        std::vector<Token> it = Tokenize(s);
        size_t p = 0;
        while (p < it.size() && !IsP(it[p], "("))
            ++p;
        bool keep = true;
        // Starting at the bracket leaves out the index and table names, which might equal a
        // dropped column's name. An index using any dropped column is not recreated.
        for (const auto& n : NameList(it, p, it.size()))
            keep = keep && !dropped(n);
        if (keep)
            keepIndexes.push_back(s);
    }
    // An AUTOINC table must not hand out numbers of deleted rows again after
    // the rebuild, so its sequence is carried over.
    const bool hasSequence =
        !connection.Query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence'").Rows.empty();
    rtl::Variant sequence = rtl::Variant::Null();
    if (hasSequence) {
        TDeskRows seq = connection.Query("SELECT seq FROM sqlite_sequence WHERE name = ?", {rtl::Variant(table)});
        if (!seq.Rows.empty())
            sequence = seq.Rows[0][0];
    }
    // A temporary name, since the old table has to exist until its rows are copied.
    const std::string tmp = table + "$rebuild";
    connection.Exec("CREATE TABLE " + QuoteIdent(tmp) + " (" + defs + ")" + tail);
    connection.Exec("INSERT INTO " + QuoteIdent(tmp) + " (" + kept + ") SELECT " + kept + " FROM " + QuoteIdent(table));
    connection.Exec("DROP TABLE " + QuoteIdent(table));
    // The renaming comes before the indexes are recreated, because their saved statements refer to
    // the table by its old name.
    connection.Exec("ALTER TABLE " + QuoteIdent(tmp) + " RENAME TO " + QuoteIdent(table));
    for (const auto& s : keepIndexes)
        connection.Exec(s);
    if (!sequence.IsNull()) {
        // The copy has set the sequence to the highest number still present. If 10 numbers were
        // given out and rows 9 and 10 deleted, it stands at 8; restoring 10 makes the next row 11.
        // The delete comes first because sqlite_sequence has no unique key to replace by.
        connection.Exec("DELETE FROM sqlite_sequence WHERE name = ?", {rtl::Variant(table)});
        connection.Exec("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)", {rtl::Variant(table), sequence});
    }
    // Index names that lost their index leave the metadata too.
    TDeskRows meta = connection.Query("SELECT index_name, fields FROM " + QuoteIdent(kDeskIndexTable) +
                                      " WHERE table_name = ?", {rtl::Variant(table)});
    // Applies the same rule as for the indexes themselves: with CITY dropped, the entry NAME;CITY
    // goes and the entry NAME stays.
    for (const auto& row : meta.Rows) {
        bool keep = true;
        for (const auto& f : rtl::text::Split(rtl::VarToStr(row[1]), ';'))
            keep = keep && !dropped(f);
        if (!keep)
            connection.Exec("DELETE FROM " + QuoteIdent(kDeskIndexTable) + " WHERE table_name = ? AND index_name = ?",
                            {rtl::Variant(table), row[0]});
    }
    tr.Commit();
}

}  // namespace db
